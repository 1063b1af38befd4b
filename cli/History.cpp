// vx8cli history: the journal the window and vx8cli keep, newest first.
#include <QFileInfo>
#include <QJsonDocument>
#include <cstdio>

#include "cli/Commands.h"
#include "journal/JournalModel.h"

namespace {

std::string Describe(const TJournalEntry& e) {
  std::string text = e.Time + "  " + e.Program + "  " + e.Operation + "  " +
                     (e.Serial.empty() ? std::string("(no serial)") : Shown(e.Serial)) + "  " +
                     (e.Ok ? std::string("ok")
                           : "failed" + (e.Result.empty() ? "" : ": " + DescribeResult(e.Result)));
  std::string about;
  for (const std::string& part :
       {Shown(e.Device), Shown(e.Version), e.Port.empty() ? std::string() : "port " + Shown(e.Port),
        e.Groups.empty() ? std::string() : "groups " + e.Groups})
    if (!part.empty()) about += (about.empty() ? "" : ", ") + part;
  if (!about.empty()) text += "\n  " + about;
  for (const TJournalChange& c : e.Changes) {
    text += "\n  " + c.Code + ": ";
    // Without a value read before, only the writing is known.
    if (c.Secret)
      text += c.OldKnown ? "changed" : "written";
    else if (c.OldKnown)
      text += "\"" + Shown(c.Old) + "\" -> \"" + Shown(c.New) + "\"";
    else
      text += "written \"" + Shown(c.New) + "\" (not read before)";
  }
  if (!e.Sha256.empty()) text += "\n  sha256 " + e.Sha256;
  if (!e.FirmwareTo.empty())
    text += "\n  firmware " + Shown(e.FirmwareFrom) + " -> " + Shown(e.FirmwareTo);
  return text;
}

}  // namespace

int RunHistory(const TCliOptions& o, const QString& journal, const TOutput& out) {
  TJournalReader reader;
  QJsonArray entries;
  std::string text;
  const bool open = reader.Open(journal);
  if (!open && QFileInfo::exists(journal))
    std::fprintf(stderr, "vx8cli: warning: the journal %s cannot be read (%s)\n",
                 journal.toLocal8Bit().constData(),
                 QFileInfo(journal).isFile() ? "no permission" : "it is not a regular file");
  if (open) {
    QByteArray line;
    while (reader.Previous(line)) {
      TJournalEntry entry;
      if (!ParseJournalLine(line, entry)) continue;  // a line cut short by a full disk
      if (!o.Serial.empty() && entry.Serial != o.Serial) continue;
      entries.append(QJsonDocument::fromJson(line).object());
      if (out.Json()) continue;
      text += Describe(entry) + "\n";
    }
  }
  if (text.empty())
    text = o.Serial.empty() ? "the journal holds no entry\n"
                            : "the journal holds no entry for " + Shown(o.Serial) + "\n";
  text.pop_back();
  out.Result({{"journal", journal}, {"entries", entries}, {"text", Latin1(text)}});
  return ExitOk;
}
