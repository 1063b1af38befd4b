#pragma once
// The History's entries as one database holds them.

#include "journal/JournalModel.h"
#include "store/Store.h"

class THistorySource : public TJournalSource {
 public:
  // wholeSerial: a serial matches only whole (the index finds it at once);
  // otherwise any part of it, in any case.
  explicit THistorySource(TStore& store, bool wholeSerial = false)
      : FStore(store), FWholeSerial(wholeSerial) {}
  bool Page(const QString& serial, const TJournalRow* after, int limit,
            std::vector<TJournalRow>& rows, QString& error) override;
  bool Configuration(const TJournalRow& row, TConfiguration& configuration,
                     QString& error) override;
  // One entry by its number in this database.
  bool Entry(qint64 id, TJournalRow& row, bool& found, QString& error);
  TStore& Store() const { return FStore; }

 private:
  TStore& FStore;
  const bool FWholeSerial;
};
