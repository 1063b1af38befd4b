#pragma once
// What went wrong with the records' database, in a form the caller can show
// (Text, English, never a password) or translate (Kind).

#include <QString>

struct TStoreError {
  enum class TKind {
    None,
    BadUrl,       // the database URL cannot be read
    NoDriver,     // this build has no driver for the engine (PostgreSQL on Windows)
    Unreachable,  // the server or the file cannot be reached now
    NewerSchema,  // made by a newer program: left alone
    Conflict,     // the request contradicts what is kept (a batch of that name with other rows)
    Failed,       // anything else the database said
  };
  TKind Kind = TKind::None;
  QString Text;
  // A lost connection, a busy database: the same work may succeed if run again.
  bool Transient = false;

  explicit operator bool() const { return Kind != TKind::None; }
  static TStoreError Of(TKind kind, QString text) { return {kind, std::move(text)}; }
};
