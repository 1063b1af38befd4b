// Appends entries to a journal as fast as it can, for the test of two
// programs appending at once: journal_append FILE TAG COUNT. Exit 1 when an
// entry cannot be appended.
#include <QCoreApplication>

#include "journal/Journal.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 4) return 2;
  TJournal journal(QString::fromLocal8Bit(argv[1]));
  const int count = std::atoi(argv[3]);
  for (int i = 0; i < count; ++i) {
    TJournalEntry e;
    e.Time = JournalNow();
    e.Program = argv[2];
    e.Operation = "write";
    e.Serial = std::to_string(i);
    // Long lines, so an unlocked write split by the system would show.
    e.Changes.push_back({"010", std::string(3000, 'o'), std::string(3000, argv[2][0]), true});
    if (!journal.Append(e)) return 1;
  }
  return 0;
}
