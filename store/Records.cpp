#include "store/Records.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "platform/Registry.h"
#include "store/HistorySource.h"

namespace {

constexpr char kPreferencesKey[] = "Software\\VX8config";
constexpr char kDatabaseValue[] = "Database";

// The reason alone: what the notice says anyway is taken off.
QString Reason(QString text, const QString& where) {
  if (text.endsWith(kKeptOnThisPc)) text.chop(static_cast<int>(qstrlen(kKeptOnThisPc)));
  const QString named = "the database " + where + " cannot be reached: ";
  if (text.startsWith(named)) text.remove(0, named.size());
  return text;
}

}  // namespace

// The History reads where the records are read now, and from this PC's
// file once the shared database fails it.
class TRecords::THistory : public TJournalSource {
 public:
  THistory(TRecords& records, bool wholeSerial) : FRecords(records), FWhole(wholeSerial) {}

  bool Page(const QString& serial, const TJournalRow* after, int limit,
            std::vector<TJournalRow>& rows, QString& error) override {
    const std::shared_ptr<TState> state = FRecords.Current();
    if (!state->Journal) {
      error = state->Problem;
      return false;
    }
    return Read(*state, error, [&](THistorySource& source, QString& e) {
      return source.Page(serial, after, limit, rows, e);
    });
  }

  bool Entry(qint64 id, TJournalRow& row, bool& found, QString& error) {
    const std::shared_ptr<TState> state = FRecords.Current();
    if (!state->Journal) {
      error = state->Problem;
      return false;
    }
    return Read(*state, error, [&](THistorySource& source, QString& e) {
      return source.Entry(id, row, found, e);
    });
  }

  bool Configuration(const TJournalRow& row, TConfiguration& configuration,
                     QString& error) override {
    const std::shared_ptr<TState> state = FRecords.Current();
    if (!state->Journal) {
      error = state->Problem;
      return false;
    }
    // Kept by its hash: the same wherever the entry was read.
    for (TStore* store : {&state->Journal->Reading(), &state->Journal->Local()}) {
      error.clear();
      if (THistorySource(*store).Configuration(row, configuration, error) && !configuration.empty())
        return true;
    }
    return error.isEmpty();
  }

 private:
  // Where the records are read now; once the shared database fails, it is
  // away (said once) and this PC's file is read.
  template <typename TRead>
  bool Read(TState& state, QString& error, const TRead& read) {
    TStore& store = state.Journal->Reading();
    THistorySource source(store, FWhole);
    if (read(source, error)) return true;
    if (&store == &state.Journal->Local()) return false;
    FRecords.SayAway(
        state, state.Journal->FoundAway(TStoreError::Of(TStoreError::TKind::Unreachable, error)),
        error);
    error.clear();
    THistorySource local(state.Journal->Local(), FWhole);
    return read(local, error);
  }

  TRecords& FRecords;
  const bool FWhole;
};

TRecords::TRecords(QString localPath, QString journalFile)
    : FLocalPath(std::move(localPath)),
      FFallback(std::move(journalFile)),
      FState(std::make_shared<TState>()) {
  FFallback.Unwritable = [this](const QString& file, const QString& reason) {
    Say(TNotice::Lost, file, reason);
  };
  FHistory = std::make_unique<THistory>(*this, false);
  FWholeHistory = std::make_unique<THistory>(*this, true);
}

TRecords::~TRecords() = default;

void TRecords::Say(TNotice notice, const QString& where, const QString& reason) {
  if (Said) Said(notice, where, reason);
}

void TRecords::SayAway(const TState& state, const TStoreError& toSay, const QString& reason) {
  // Said once while it is away.
  if (toSay && !FToldAway.exchange(true))
    Say(TNotice::Unreachable, state.Shown,
        Reason(reason.isEmpty() ? toSay.Text : reason, state.Shown));
}

std::shared_ptr<TRecords::TState> TRecords::Current() {
  std::lock_guard<std::mutex> guard(FMutex);
  if (!FStarted) StartLocked(QString());
  return FState;
}

void TRecords::Start(const QString& database) {
  std::lock_guard<std::mutex> guard(FMutex);
  StartLocked(database);
}

void TRecords::StartLocked(const QString& database) {
  FStarted = true;
  FToldAway = false;
  auto state = std::make_shared<TState>();
  TDatabaseUrl local;
  local.Path = FLocalPath;
  TDatabaseUrl shared;
  bool hasShared = false;
  const QString named = database.trimmed();
  if (!named.isEmpty()) {
    QString error;
    if (!ParseDatabaseUrl(named, shared, error)) {
      Say(TNotice::Unusable, WithoutPassword(named), error);
    } else if (const TStoreError unusable = TDatabase::Usable(shared); unusable) {
      Say(TNotice::Unusable, shared.Shown(), unusable.Text);
    } else if (shared.IsPostgres()) {
      hasShared = true;
    } else {
      local = shared;  // another file of this PC's
    }
  }
  state->Local = std::make_shared<TStore>(local);
  if (const TStoreError error = state->Local->Open(); error) {
    // No database keeps entries now: they go into the journal file.
    state->Problem = error.Text;
    state->Shown = local.Shown();
    Say(TNotice::Unkept, local.Shown(), error.Text);
    FToldUnkept = true;
    FState = state;
    return;
  }
  if (hasShared) state->Shared = std::make_shared<TStore>(shared);
  state->Journal = std::make_unique<TJournalStore>(state->Local, state->Shared);
  state->Journal->QueueFirst = SendLater;
  state->Shown = hasShared ? shared.Shown() : local.Shown();
  FState = state;

  // The journal file of earlier versions (or of a time the database could
  // not be used): once, entry for entry.
  const QString file = FFallback.FileName();
  if (QFileInfo::exists(file) || QFileInfo(file).isSymLink()) {
    int imported = 0;
    const TStoreError error = state->Journal->ImportJournal(file, imported);
    if (error && error.Kind != TStoreError::TKind::Unreachable && QFileInfo::exists(file))
      Say(TNotice::ImportFailed, file, error.Text);
    else if (error)
      SayAway(*state, TStoreError::Of(TStoreError::TKind::Unreachable, error.Text), error.Text);
  }
  if (hasShared && !SendLater) FlushState(*state);
}

void TRecords::Keep(const TJournalEntry& entry, const TConfiguration* configuration) {
  const std::shared_ptr<TState> state = Current();
  if (state->Journal) {
    const TStoreError error = state->Journal->Append(entry, configuration);
    if (!error) {
      if (!state->Journal->Away()) FToldAway = false;
      if (state->Shared && SendLater && Queued) Queued();
      return;
    }
    // Kept on this PC, to be sent later.
    if (error.Kind == TStoreError::TKind::Unreachable && state->Shared && state->Journal->Away()) {
      SayAway(*state, error, error.Text);
      return;
    }
    if (!FToldUnkept.exchange(true)) Say(TNotice::Unkept, state->Shown, error.Text);
  }
  FFallback.Append(entry);
}

bool TRecords::FlushState(TState& state) {
  if (!state.Journal || !state.Shared) return true;
  const TStoreError error = state.Journal->Flush();
  if (!error) {
    FToldAway = false;
    return true;
  }
  SayAway(state, error, error.Text);
  return false;
}

bool TRecords::Flush() {
  return FlushState(*Current());
}

int TRecords::Waiting() {
  const std::shared_ptr<TState> state = Current();
  return state->Journal && state->Shared ? state->Journal->Waiting() : 0;
}

bool TRecords::HasShared() {
  return Current()->Shared != nullptr;
}

QString TRecords::Shown() {
  return Current()->Shown;
}

TJournalSource& TRecords::History(bool wholeSerial) {
  return wholeSerial ? *FWholeHistory : *FHistory;
}

bool TRecords::Entry(qint64 id, TJournalRow& row, bool& found, QString& error) {
  return FWholeHistory->Entry(id, row, found, error);
}

QString TRecords::Words(TNotice notice, const QString& where, const QString& reason) {
  switch (notice) {
    case TNotice::Unreachable:
      return "the shared database " + where + " cannot be reached (" + reason +
             "): the records are kept on this PC and sent when it is back";
    case TNotice::Unusable:
      return "the database " + where + " cannot be used (" + reason +
             "); the records are kept on this PC";
    case TNotice::Unkept:
      return "the records cannot be kept in " + where + " (" + reason +
             "); they go into the journal file until it can be used again";
    case TNotice::ImportFailed:
      return "the journal of an earlier version cannot be taken into the records: " + reason +
             "; it stays where it is and is tried again at the next start";
    case TNotice::Lost:
      return "the journal " + where + " cannot be written (" + reason + ")";
  }
  return reason;
}

QString PreferredDatabase() {
  TRegistry registry;
  if (!registry.OpenKey(kPreferencesKey, false) || !registry.ValueExists(kDatabaseValue))
    return QString();
  const auto text = registry.ReadString(kDatabaseValue);
  return text ? QString::fromUtf8(QByteArray::fromStdString(*text)) : QString();
}

bool KeepPreferredDatabase(const QString& url) {
  TRegistry registry;
  return registry.OpenKey(kPreferencesKey, true) &&
         registry.WriteString(kDatabaseValue, WithoutPassword(url).toUtf8().toStdString());
}

QString WithoutPassword(const QString& url) {
  QString text = url.trimmed();
  const qsizetype scheme = text.indexOf("://");
  if (scheme >= 0) {
    // user:password@ in the authority, which ends at the first "/" or "?".
    const qsizetype from = scheme + 3;
    qsizetype end = text.size();
    for (const QChar stop : {QChar('/'), QChar('?')})
      if (const qsizetype at = text.indexOf(stop, from); at >= 0) end = std::min(end, at);
    const qsizetype at = text.lastIndexOf('@', end - 1);
    if (at >= from) {
      const qsizetype colon = text.indexOf(':', from);
      if (colon >= 0 && colon < at) text.remove(colon, at - colon);
    }
  }
  // ...&password=...: the option and its value.
  static const QRegularExpression option("([?&])password=[^&]*&?");
  text.replace(option, "\\1");
  while (text.endsWith('&') || text.endsWith('?')) text.chop(1);
  return text;
}
