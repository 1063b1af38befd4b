// The journal file of an earlier version with 100,000 entries taken into the
// records (once, at a program's first start); then the History page opened
// on them (goal: under 50 ms), and filtered by a serial number found in
// every 5000th entry, which the database looks through whole.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/HistoryPage.h"
#include "store/Records.h"

namespace {

constexpr int kEntries = 100000;
constexpr int kRuns = 7;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString name = dir.path() + "/journal.jsonl";
  {
    // Writes of a few values each, as an installer's day leaves them.
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    QByteArray all;
    for (int i = 0; i < kEntries; ++i) {
      TJournalEntry e;
      e.Time = "2026-12-12T10:00:00Z";
      e.Program = i % 2 ? "VX8config" : "vx8cli";
      e.Port = "/dev/ttyUSB0";
      e.Device = "VX8";
      e.Serial = "VX8-" + std::to_string(i % 5000);
      e.Version = "VX8 Ver: 2.05";
      e.Operation = "write";
      e.Ok = true;
      e.Groups = "0134";
      e.Sha256 = std::string(64, 'a');
      e.Changes = {{"100", "Bakery", "Bakery Main St", true},
                   {"011", "7", "8", true},
                   {"012", "", "", false, true}};
      all += FormatJournalLine(e) + '\n';
    }
    file.write(all);
    std::printf("journal: %d entries, %.1f MB\n", kEntries, all.size() / 1e6);
  }
  TRecords records(dir.path() + "/records.sqlite", name);
  QElapsedTimer import;
  import.start();
  records.Start({});  // takes the journal file in
  std::printf("taken into the records in %.1f s\n", import.elapsed() / 1000.0);
  std::vector<double> open, filter;
  for (int run = 0; run < kRuns; ++run) {
    THistoryPage page;
    page.resize(655, 520);
    page.SetSource(&records.History());
    QElapsedTimer t;
    t.start();
    page.show();  // reads the newest page
    page.repaint();
    open.push_back(t.nsecsElapsed() / 1e6);
    t.restart();
    page.HistoryFilterEdt->setText("VX8-4999");
    page.repaint();
    filter.push_back(t.nsecsElapsed() / 1e6);
    if (page.Model.rowCount() == 0) return 1;
  }
  std::printf("History page opened and drawn: %.1f ms median of %d (goal < 50 ms)\n", Median(open),
              kRuns);
  std::printf("filtered by a serial number in every 5000th entry: %.1f ms median of %d\n",
              Median(filter), kRuns);
  return 0;
}
