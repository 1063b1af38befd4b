// vx8cli history: the records the window and vx8cli keep, newest first, a
// page at a time; or the configuration kept with one entry.
#include <QJsonDocument>
#include <cstdio>

#include "cli/Commands.h"
#include "cli/DeviceSettings.h"
#include "model/ValueRules.h"
#include "platform/FileChecks.h"
#include "settings/Q_SettingsFile.h"
#include "store/Store.h"

namespace {

// Rows fetched per query; a page shorter than this ends the listing.
constexpr int kPage = 500;

// The first line gives the id, time, program, operation, serial and outcome. A second line joins
// the non-empty details with ", ". Then come one line per change and the optional hash and
// firmware lines.
std::string Describe(const TJournalRow& row) {
  const TJournalEntry& e = row.Entry;
  std::string text = "#" + std::to_string(row.Id) + "  " + e.Time + "  " + e.Program + "  " +
                     e.Operation + "  " +
                     (e.Serial.empty() ? std::string("(no serial)") : Shown(e.Serial)) + "  " +
                     (e.Ok ? std::string("ok")
                           : "failed" + (e.Result.empty() ? "" : ": " + DescribeResult(e.Result)));
  std::string about;
  for (const std::string& part :
       {Shown(e.Device), Shown(e.Version), e.Port.empty() ? std::string() : "port " + Shown(e.Port),
        e.Groups.empty() ? std::string() : "groups " + e.Groups,
        row.Configuration.isEmpty() ? std::string() : std::string("configuration kept")})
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

// Device texts are bytes of the device's code page.
void Print(const std::string& text) {
  // Each byte is taken as one Latin-1 character before ForTerminal prepares the line.
  std::fprintf(stdout, "%s\n", ForTerminal(Latin1(text), true).c_str());
}

// The generation a configuration belongs to: its entry's, else the one
// whose map holds a code the other lacks.
int GenerationOfConfiguration(const TJournalEntry& entry, const TConfiguration& configuration) {
  // A nonzero generation from the entry's version wins outright.
  if (const int generation = GenerationOf(entry.Version)) return generation;
  for (const auto& [code, value] : configuration)
    if (FindValueRule(code, 2) && !FindValueRule(code, 1)) return 2;
  return 1;
}

int ShowConfiguration(const TCliOptions& o, TRecords& records, const TOutput& out) {
  const std::string entryName = "#" + std::to_string(o.Show);
  TJournalRow row;
  bool found = false;
  QString error;
  // An unreadable store gives ExitFileUnreadable, while an absent entry or one with nothing kept
  // gives ExitUsage.
  if (!records.Entry(o.Show, row, found, error))
    return out.Fail(ExitFileUnreadable, "the records cannot be read: " + error.toStdString());
  if (!found)
    return out.Fail(ExitUsage, "the records hold no entry " + entryName + " (in " +
                                   records.Shown().toStdString() + ")");
  const TJournalEntry& e = row.Entry;
  const std::string what = e.Operation + " of " +
                           (e.Serial.empty() ? std::string("(no serial)") : Shown(e.Serial)) +
                           " at " + e.Time;
  TConfiguration configuration;
  if (!records.History(true).Configuration(row, configuration, error))
    return out.Fail(ExitFileUnreadable, "the records cannot be read: " + error.toStdString());
  if (configuration.empty())
    return out.Fail(ExitUsage, "entry " + entryName + " (the " + what +
                                   ") keeps no configuration: only successful reads, writes, "
                                   "restores and provisioning keep one");
  const int generation = GenerationOfConfiguration(e, configuration);
  // The settings as read --out writes them: groups 0, 1, 3 and 4 in map
  // order, the device's lists and what it only shows left out.
  TPacketArray packets(1);
  packets[0].Command = "F3";
  for (const auto& [code, value] : configuration)
    if (!code.empty() && code[0] >= '0' && code[0] <= '5') packets[0].Data.push_back({code, value});
  TDeviceSettings settings(generation);
  settings.Store(packets);
  const TPacketArray groups = settings.Groups();
  // count holds only what Groups kept, while the JSON configuration below holds every code kept
  // with the entry.
  int count = 0;
  for (const TPacket& g : groups) count += static_cast<int>(g.Data.size());
  QJsonObject items;
  for (const auto& [code, value] : configuration) items[Latin1(code)] = Latin1(value);
  QJsonObject result{{"entry", o.Show},
                     {"serial", Latin1(e.Serial)},
                     {"time", Latin1(e.Time)},
                     {"operation", Latin1(e.Operation)},
                     {"configuration", items}};
  // With --out the settings go into a file instead of the listing; a path that is not a regular
  // file is refused before anything is saved.
  if (!o.Out.isEmpty()) {
    if (!MayReplaceFile(o.Out))
      return out.Fail(ExitFileUnreadable, o.Out.toStdString() +
                                              " is not a regular file; a settings file replaces "
                                              "only a regular file");
    if (!TSettingsFile().Save(o.Out, groups))
      return out.Fail(ExitFileUnreadable, "cannot write " + o.Out.toStdString());
    result["file"] = o.Out;
    result["settings"] = count;
    result["text"] = QString("wrote %1 settings of the %2 (entry %3) into %4")
                         .arg(count)
                         .arg(Latin1(what), Latin1(entryName), o.Out);
    out.Result(result);
    return ExitOk;
  }
  std::string text = "configuration kept with the " + what + " (entry " + entryName + ", VX8 v" +
                     std::to_string(generation) + ".x):";
  for (const TPacket& group : groups)
    for (const TPacketData& item : group.Data) {
      const std::string name = TDeviceSettings::NameOf(item.Code);
      text +=
          "\n  " + item.Code + (name.empty() ? "" : " " + name) + ": \"" + Shown(item.Value) + "\"";
    }
  result["text"] = Latin1(text);
  out.Result(result);
  return ExitOk;
}

}  // namespace

int RunHistory(const TCliOptions& o, TRecords& records, const TOutput& out) {
  // --show for one entry takes a separate path; any nonzero id selects it.
  if (o.Show != 0) return ShowConfiguration(o, records, out);
  // A page at a time: a journal of any length costs one page of memory.
  TJournalSource& source = records.History(true);
  const QString serial = Latin1(o.Serial);
  std::vector<qint64> ids;
  std::vector<TJournalRow> page;
  QString error;
  bool any = false;
  // JSON is streamed by hand: the opening and the entries first, then the ids array and the
  // closing members, so no page needs to stay in memory.
  if (out.Json()) std::fputs("{\"entries\":[", stdout);
  // The first page starts with no cursor; each later one starts after the last row of the page
  // before.
  for (const TJournalRow* after = nullptr;; after = &page.back()) {
    std::vector<TJournalRow> next;
    // A failed page ends the loop with error set; entries already printed stay printed.
    if (!source.Page(serial, after, kPage, next, error)) break;
    page = std::move(next);
    for (const TJournalRow& row : page) {
      if (out.Json()) {
        TStoredEntry stored;
        stored.Entry = row.Entry;
        std::fputs(any ? "," : "", stdout);
        std::fputs(HistoryJsonLine(stored).constData(), stdout);
        ids.push_back(row.Id);
      } else {
        Print(Describe(row));
      }
      any = true;
    }
    // A full page might not be the last, so one more query follows, which may come back empty.
    if (static_cast<int>(page.size()) < kPage) break;
  }
  // Built even when error is empty; it is used only if error was set.
  const std::string problem = "the records cannot be read: " + error.toStdString();
  if (out.Json()) {
    // Each entry's number, for --show, in the same order.
    std::fputs("],\"ids\":[", stdout);
    for (std::size_t i = 0; i < ids.size(); ++i)
      std::fprintf(stdout, "%s%lld", i ? "," : "", static_cast<long long>(ids[i]));
    QJsonObject rest{{"journal", records.Shown()}, {"ok", error.isEmpty()}};
    if (!error.isEmpty()) {
      rest["error"] = QString::fromStdString(problem);
      rest["exit"] = ExitFileUnreadable;
    }
    // The members after the entries.
    std::fprintf(stdout, "],%s\n",
                 QJsonDocument(rest).toJson(QJsonDocument::Compact).mid(1).constData());
  } else if (!any && error.isEmpty()) {
    // Said only when nothing was listed and nothing failed.
    Print(o.Serial.empty() ? "the journal holds no entry"
                           : "the journal holds no entry for " + Shown(o.Serial));
  }
  std::fflush(stdout);
  // On a failure, JSON output already carries the error and the exit status, and the plain text
  // goes to stderr; either way the status is ExitFileUnreadable.
  if (error.isEmpty()) return ExitOk;
  std::fprintf(stderr, "vx8cli: %s\n", ForTerminal(problem, true).c_str());
  return ExitFileUnreadable;
}
