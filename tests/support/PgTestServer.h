#pragma once
// The build's private PostgreSQL server for the tests (scripts/lib/pg-test-server,
// started and stopped by CTest's fixture): its URL, stopping and starting it,
// and a database of a test's own on it.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <memory>

#include "store/DatabaseUrl.h"

inline QString ServerDir() {
  return qEnvironmentVariable("VX8_TEST_PG_DIR");
}

// The test server: VX8_TEST_PG_URL, else the one the build started.
inline QString ServerUrl() {
  if (qEnvironmentVariableIsSet("VX8_TEST_PG_URL")) return qEnvironmentVariable("VX8_TEST_PG_URL");
  QFile file(ServerDir() + "/url");
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// Stops, starts or restarts the build's server; false when it cannot.
inline bool ServerControl(const QString& command) {
  const QString script = VX8_PG_SERVER;
  if (ServerDir().isEmpty()) return false;
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start(script, {command, ServerDir()});
  return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline TDatabaseUrl Parsed(const QString& text) {
  TDatabaseUrl url;
  QString error;
  EXPECT_TRUE(ParseDatabaseUrl(text, url, error)) << error.toStdString();
  return url;
}

// Makes and drops the tests' own databases on the server.
class TPgAdmin {
 public:
  TPgAdmin() {
    const TDatabaseUrl url = Parsed(ServerUrl());
    FDb = QSqlDatabase::addDatabase("QPSQL", "vx8test.admin");
    FDb.setHostName(url.Host);
    FDb.setPort(url.Port);
    FDb.setUserName(url.User);
    FDb.setDatabaseName(url.Name);
  }
  ~TPgAdmin() {
    FDb.close();
    FDb = QSqlDatabase();
    QSqlDatabase::removeDatabase("vx8test.admin");
  }
  bool Run(const QString& sql) {
    if (!FDb.isOpen() && !FDb.open()) return false;
    QSqlQuery q(FDb);
    if (q.exec(sql)) return true;
    // A server restarted by an earlier test cut this connection.
    FDb.close();
    if (!FDb.open()) return false;
    QSqlQuery again(FDb);
    const bool ok = again.exec(sql);
    EXPECT_TRUE(ok) << sql.toStdString() << ": " << again.lastError().text().toStdString();
    return ok;
  }

 private:
  QSqlDatabase FDb;
};

// A database of its own on the test server for as long as it lives; no
// server: Url() is empty.
class TPgDatabase {
 public:
  TPgDatabase() {
    if (ServerUrl().isEmpty()) return;
    FAdmin = std::make_unique<TPgAdmin>();
    FName = "t" + QString::number(QRandomGenerator::global()->generate64(), 16);
    if (!FAdmin->Run("CREATE DATABASE " + FName)) FName.clear();
  }
  ~TPgDatabase() {
    if (!FName.isEmpty()) FAdmin->Run("DROP DATABASE IF EXISTS " + FName + " WITH (FORCE)");
  }
  // As a program is given it: postgresql://user@host:port/name.
  QString Url() const {
    if (FName.isEmpty()) return QString();
    TDatabaseUrl url = Parsed(ServerUrl());
    url.Name = FName;
    return url.Shown();
  }

 private:
  std::unique_ptr<TPgAdmin> FAdmin;
  QString FName;
};
