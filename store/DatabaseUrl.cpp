#include "store/DatabaseUrl.h"

#include <QUrl>
#include <QUrlQuery>

namespace {

QString Decoded(const QString& part) {
  return QUrl::fromPercentEncoding(part.toUtf8());
}

// A value libpq reads as one word.
QString ConnValue(const QString& value) {
  if (!value.isEmpty() && !value.contains(' ') && !value.contains('\'') && !value.contains('\\'))
    return value;
  QString quoted = value;
  quoted.replace('\\', "\\\\").replace('\'', "\\'");
  return '\'' + quoted + '\'';
}

}  // namespace

QString TDatabaseUrl::Shown() const {
  if (!IsPostgres()) return "sqlite:" + Path;
  QString text = "postgresql://";
  if (!User.isEmpty() || !Password.isEmpty()) {
    text += QString::fromUtf8(QUrl::toPercentEncoding(User));
    if (!Password.isEmpty()) text += ":***";
    text += '@';
  }
  if (!Host.isEmpty() && !Host.startsWith('/'))
    text += Host.contains(':') ? '[' + Host + ']' : Host;
  if (Port >= 0) text += ':' + QString::number(Port);
  text += '/' + QString::fromUtf8(QUrl::toPercentEncoding(Name));
  QStringList query;
  if (Host.startsWith('/')) query << "host=" + Host;
  for (const auto& [key, value] : Options)
    query << key + '=' + (key == "password" ? QString("***") : value);
  if (!query.isEmpty()) text += '?' + query.join('&');
  return text;
}

QString TDatabaseUrl::ConnectOptions() const {
  QStringList options;
  for (const auto& [key, value] : Options)
    if (key != "password") options << key + '=' + ConnValue(value);
  // A server that does not answer is said within seconds, not minutes.
  if (!Options.count("connect_timeout")) options << "connect_timeout=5";
  return options.join(';');
}

bool ParseDatabaseUrl(const QString& text, TDatabaseUrl& url, QString& error) {
  url = TDatabaseUrl();
  const QString trimmed = text.trimmed();
  const qsizetype scheme = trimmed.indexOf("://");
  const QString prefix = scheme < 0 ? QString() : trimmed.left(scheme).toLower();
  if (trimmed.startsWith("sqlite:", Qt::CaseInsensitive)) {
    url.Path = trimmed.mid(7);
    if (url.Path.startsWith("//")) url.Path = url.Path.mid(2);
  } else if (scheme < 0) {
    url.Path = trimmed;
  } else if (prefix != "postgresql" && prefix != "postgres") {
    error =
        "a database URL starts with postgresql://, postgres:// or sqlite: (not " + prefix + "://)";
    return false;
  }
  if (!url.Path.isNull() || scheme < 0) {
    if (url.Path.isEmpty()) {
      error = "the SQLite database's file is not named";
      return false;
    }
    return true;
  }
  url.Engine = TDatabaseUrl::TEngine::Postgres;
  // Taken apart by hand: QUrl would take a socket folder or an empty host
  // for errors, and libpq's forms allow both.
  QString rest = trimmed.mid(scheme + 3);
  QString query;
  if (const qsizetype q = rest.indexOf('?'); q >= 0) {
    query = rest.mid(q + 1);
    rest.truncate(q);
  }
  QString authority = rest;
  if (const qsizetype slash = rest.indexOf('/'); slash >= 0) {
    authority = rest.left(slash);
    url.Name = Decoded(rest.mid(slash + 1));
  }
  if (const qsizetype at = authority.lastIndexOf('@'); at >= 0) {
    const QString user = authority.left(at);
    authority = authority.mid(at + 1);
    const qsizetype colon = user.indexOf(':');
    url.User = Decoded(colon < 0 ? user : user.left(colon));
    if (colon >= 0) url.Password = Decoded(user.mid(colon + 1));
  }
  QString port;
  if (authority.startsWith('[')) {
    const qsizetype close = authority.indexOf(']');
    if (close < 0) {
      error = "the database URL's host is not closed by \"]\"";
      return false;
    }
    url.Host = authority.mid(1, close - 1);
    if (authority.mid(close + 1).startsWith(':')) port = authority.mid(close + 2);
  } else {
    const qsizetype colon = authority.lastIndexOf(':');
    url.Host = Decoded(colon < 0 ? authority : authority.left(colon));
    if (colon >= 0) port = authority.mid(colon + 1);
  }
  if (!port.isEmpty()) {
    bool ok = false;
    url.Port = port.toInt(&ok);
    if (!ok || url.Port <= 0 || url.Port > 65535) {
      error = "the database URL's port \"" + port + "\" is no port number";
      return false;
    }
  }
  for (const QString& pair : query.split('&', Qt::SkipEmptyParts)) {
    const qsizetype eq = pair.indexOf('=');
    const QString key = Decoded(eq < 0 ? pair : pair.left(eq));
    const QString value = eq < 0 ? QString() : Decoded(pair.mid(eq + 1));
    if (key == "host")
      url.Host = value;
    else if (key == "port")
      url.Port = value.toInt();
    else if (key == "dbname")
      url.Name = value;
    else if (key == "user")
      url.User = value;
    else if (key == "password")
      url.Password = value;
    else
      url.Options[key] = value;
  }
  return true;
}
