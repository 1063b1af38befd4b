#pragma once
// What a provisioning station shows: on a terminal one live line per port and
// a summary line, the units' results scrolling above them; plain lines when
// the output is a file or a pipe; one JSON object per event with --json.
// Every worker reports here, one at a time.

#include <QElapsedTimer>
#include <QJsonObject>
#include <QStringList>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class TStationView {
 public:
  enum class TMode { Plain, Live, Json };
  TStationView(TMode mode, const QStringList& ports);

  // The unit a port works on (empty: none), the step it is at, and how far
  // through a unit's kSteps steps that is (0: none).
  static constexpr int kSteps = 4;
  void Step(const QString& port, const std::string& serial, const std::string& step,
            const std::string& event, int progress = 0);
  // A line for a person that stays (and with --json an event of its own).
  void Note(const QString& port, const std::string& text, const std::string& event);
  // A unit's outcome: its record line's fields; ok only for a unit that
  // holds its row as verified (a script counts it as provisioned).
  void Unit(const QString& port, const QJsonObject& result, bool ok);
  void RowsLeft(int rows) {
    std::lock_guard<std::mutex> guard(FMutex);
    FRowsLeft = rows;
  }
  // The closing summary, printed once.
  void Summary();
  std::string SummaryText() const;

 private:
  struct TPortLine {
    std::string Serial, Step, Last;
    int Progress = 0;
  };
  void Print(const std::string& line);  // a line that stays
  void Emit(QJsonObject event);
  void Redraw();
  std::string Prefix(const QString& port) const;

  TMode FMode;
  QStringList FPorts;
  std::map<QString, TPortLine> FLines;
  std::mutex FMutex;
  int FDone = 0, FFailed = 0, FRowsLeft = -1;
  int FDrawn = 0;  // live lines on the screen
  QElapsedTimer FClock;
};
