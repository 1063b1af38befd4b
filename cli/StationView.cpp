/*
 * Shows a station's progress in one of three modes: a JSON event per line, plain lines, or a live
 * block of one line per port plus a summary line that is redrawn in place. The public calls take
 * the mutex, update the port's line and the counters, then print; Print, Redraw and Emit expect
 * that lock to be held. In live mode FDrawn counts the block's lines, so that Print can clear the
 * block before a lasting line and Redraw can move back up over it.
 */
#include "cli/StationView.h"

#include <QJsonDocument>
#include <cstdio>

#include "cli/Output.h"

TStationView::TStationView(TMode mode, const QStringList& ports) : FMode(mode), FPorts(ports) {
  FClock.start();
  for (const QString& port : ports) FLines[port] = TPortLine{"", "starting", "-", 0};
}

std::string TStationView::Prefix(const QString& port) const {
  // A port is named only when there is more than one.
  return FPorts.size() > 1 && !port.isEmpty() ? port.toStdString() + ": " : std::string();
}

void TStationView::Emit(QJsonObject event) {
  // Flushed at once, so a program reading the pipe sees each event as it happens.
  std::fprintf(stdout, "%s\n", QJsonDocument(event).toJson(QJsonDocument::Compact).constData());
  std::fflush(stdout);
}

void TStationView::Print(const std::string& line) {
  if (FMode == TMode::Live && FDrawn) {
    // Up over the live lines, which are drawn again below the new one.
    std::fprintf(stdout, "\x1b[%dA\x1b[J", FDrawn);
    // The escape moved the cursor up FDrawn lines and cleared to the end of the screen; zero now,
    // since the block is gone.
    FDrawn = 0;
  }
  std::fprintf(stdout, "%s\n", Shown(line, true).c_str());
  std::fflush(stdout);
}

void TStationView::Redraw() {
  if (FMode != TMode::Live) return;
  std::string text;
  // Back up over the last block so it is overwritten in place; each line clears itself first.
  if (FDrawn) text += "\x1b[" + std::to_string(FDrawn) + "A";
  for (const QString& port : FPorts) {
    const TPortLine& l = FLines[port];
    text += "\r\x1b[2K" + Shown(port.toStdString()) + "  " +
            (l.Serial.empty() ? std::string("-") : Shown(l.Serial)) + "  " +
            (l.Progress ? "[" + std::to_string(l.Progress) + "/" + std::to_string(kSteps) + "] "
                        : std::string()) +
            Shown(l.Step) + "  last: " + Shown(l.Last) + "\n";
  }
  text += "\r\x1b[2K" + SummaryText() + "\n";
  // The ports plus the summary line: three ports give 4.
  FDrawn = static_cast<int>(FPorts.size()) + 1;
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

std::string TStationView::SummaryText() const {
  const double hours = static_cast<double>(FClock.elapsed()) / 3600000.0;
  // Rounded: 10 units in half an hour gives 20; no time elapsed gives 0.
  const int perHour = hours > 0 ? static_cast<int>(FDone / hours + 0.5) : 0;
  return "units done " + std::to_string(FDone) + ", failed " + std::to_string(FFailed) +
         (FRowsLeft >= 0 ? ", rows left " + std::to_string(FRowsLeft) : std::string()) +
         ", units per hour " + std::to_string(perHour);
}

void TStationView::Step(const QString& port, const std::string& serial, const std::string& step,
                        const std::string& event, int progress) {
  std::lock_guard<std::mutex> guard(FMutex);
  FLines[port].Serial = serial;
  FLines[port].Step = step;
  FLines[port].Progress = progress;
  if (FMode == TMode::Json)
    Emit({{"event", QString::fromStdString(event)},
          {"port", port},
          {"serial", Latin1(serial)},
          {"step", Latin1(step)},
          {"progress", progress ? QJsonValue(progress) : QJsonValue()}});
  else if (FMode == TMode::Plain)
    Print(Prefix(port) + step);
  else
    Redraw();
}

void TStationView::Note(const QString& port, const std::string& text, const std::string& event) {
  std::lock_guard<std::mutex> guard(FMutex);
  if (FMode == TMode::Json) {
    Emit({{"event", QString::fromStdString(event)}, {"port", port}, {"text", Latin1(text)}});
    return;
  }
  // In plain mode Redraw returns at once.
  Print(Prefix(port) + text);
  Redraw();
}

void TStationView::Unit(const QString& port, const QJsonObject& result, bool ok) {
  std::lock_guard<std::mutex> guard(FMutex);
  ++(ok ? FDone : FFailed);
  const std::string word = result["result"].toString().toStdString();
  // The serial and the first 40 characters of the result.
  FLines[port].Last = result["serial"].toString().toStdString() + " " + word.substr(0, 40);
  if (FMode == TMode::Json) {
    QJsonObject event = result;
    event["event"] = "unit";
    event["port"] = port;
    event["ok"] = ok;
    Emit(event);
  } else if (FMode == TMode::Live) {
    // Only live mode prints a line for a unit here; plain mode prints none.
    Print(port.toStdString() + ": " + result["serial"].toString().toStdString() + " row " +
          (result["row"].isNull() ? std::string("-") : std::to_string(result["row"].toInt())) +
          ": " + word);
    Redraw();
  }
}

void TStationView::Summary() {
  std::lock_guard<std::mutex> guard(FMutex);
  if (FMode == TMode::Json) {
    const double hours = static_cast<double>(FClock.elapsed()) / 3600000.0;
    // Units per hour is left unrounded here, unlike in SummaryText.
    Emit({{"event", "summary"},
          {"done", FDone},
          {"failed", FFailed},
          {"rows_left", FRowsLeft >= 0 ? QJsonValue(FRowsLeft) : QJsonValue()},
          {"units_per_hour", hours > 0 ? FDone / hours : 0.0}});
    return;
  }
  if (FMode == TMode::Live) {
    Redraw();  // the summary is its last line
    // The block stays on screen, and anything printed later starts below it.
    FDrawn = 0;
    return;
  }
  std::fprintf(stdout, "%s\n", SummaryText().c_str());
  std::fflush(stdout);
}
