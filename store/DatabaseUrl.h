#pragma once
// Where the records are kept: a SQLite file on this PC, or a PostgreSQL
// database named by a URL that several PCs share.

#include <QString>
#include <map>

struct TDatabaseUrl {
  enum class TEngine { Sqlite, Postgres };
  TEngine Engine = TEngine::Sqlite;
  QString Path;  // SQLite: the file
  // PostgreSQL: what the URL names; empty parts are left to libpq (its
  // defaults, PGHOST, service files).
  QString User, Password, Host, Name;
  int Port = -1;
  // Query options, passed to libpq as they are ("host" set Host, a Unix
  // socket's folder).
  std::map<QString, QString> Options;

  bool IsPostgres() const { return Engine == TEngine::Postgres; }
  // The URL as it may be shown or stored: any password is masked.
  QString Shown() const;
  // libpq's connection options beyond host, port, name, user and password.
  QString ConnectOptions() const;
};

// Reads "postgresql://user[:password]@host[:port]/name[?key=value&...]"
// (also "postgres://"), "sqlite:PATH" or a plain file path. False with the
// reason (which never holds the password).
bool ParseDatabaseUrl(const QString& text, TDatabaseUrl& url, QString& error);
