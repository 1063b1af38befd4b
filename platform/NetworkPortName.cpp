/*
 * Takes a network port name apart into its mode, host and port, or fails with a reason written
 * into the caller's error text. The scheme is matched in any case, and the host either sits in
 * brackets and must look like an IPv6 address, or must hold no colon at all.
 */
#include "platform/NetworkPortName.h"

#include <QRegularExpression>

namespace {

const QString kRawScheme = "socket://";
const QString kRfc2217Scheme = "rfc2217://";

}  // namespace

QString TNetworkPortName::Server() const {
  // A host holding a colon is IPv6 and gets its brackets back: host "::1", port 2000 gives
  // "[::1]:2000".
  return (Host.contains(':') ? "[" + Host + "]" : Host) + ":" + QString::number(Port);
}

bool IsNetworkPortName(const QString& name) {
  return name.startsWith(kRawScheme, Qt::CaseInsensitive) ||
         name.startsWith(kRfc2217Scheme, Qt::CaseInsensitive);
}

std::optional<TNetworkPortName> ParseNetworkPortName(const QString& name, QString* error) {
  // The reason is stored only when the caller passed a place for it; the result is always empty.
  const auto fail = [&](const QString& why) -> std::optional<TNetworkPortName> {
    if (error)
      *error = name + " is no network port (" + why +
               "): write socket://HOST:PORT or rfc2217://HOST:PORT, an IPv6 address in brackets";
    return std::nullopt;
  };
  TNetworkPortName result;
  QString rest;
  if (name.startsWith(kRawScheme, Qt::CaseInsensitive)) {
    result.Mode = TNetworkPortName::TMode::Raw;
    rest = name.mid(kRawScheme.size());
  } else if (name.startsWith(kRfc2217Scheme, Qt::CaseInsensitive)) {
    result.Mode = TNetworkPortName::TMode::Rfc2217;
    rest = name.mid(kRfc2217Scheme.size());
  } else {
    return fail("it begins with neither socket:// nor rfc2217://");
  }
  QString portText;
  if (rest.startsWith('[')) {
    const int close = static_cast<int>(rest.indexOf(']'));
    if (close < 0) return fail("the IPv6 address has no closing bracket");
    result.Host = rest.mid(1, close - 1);
    static const QRegularExpression ipv6("^[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*(%[A-Za-z0-9_.-]+)?$");
    if (!ipv6.match(result.Host).hasMatch()) return fail(result.Host + " is no IPv6 address");
    // A ']' ending the name leaves an empty string here, which fails as a missing port.
    if (rest.mid(close + 1, 1) != ":") return fail("the port number is missing");
    portText = rest.mid(close + 2);
  } else {
    // The last colon splits host from port, so "a:b:80" leaves host "a:b" and fails below for
    // lacking brackets.
    const int colon = static_cast<int>(rest.lastIndexOf(':'));
    if (colon < 0) return fail("the port number is missing");
    result.Host = rest.left(colon);
    portText = rest.mid(colon + 1);
    if (result.Host.contains(':')) return fail("an IPv6 address needs brackets");
  }
  if (result.Host.isEmpty()) return fail("the host is missing");
  for (const QChar c : result.Host)
    if (c.isSpace() || c == '/' || c == '?' || c == '@' || c == '#' || c == '[' || c == ']')
      return fail("the host " + result.Host + " holds a character no host name has");
  bool ok = false;
  const uint port = portText.toUInt(&ok);
  // Each character must be a digit, so signs or spaces that toUInt might take are refused.
  for (const QChar c : portText)
    if (!c.isDigit()) ok = false;
  // The range check keeps the cast to quint16 lossless; "0" fails here.
  if (!ok || port < 1 || port > 65535) return fail("the port number is not one from 1 to 65535");
  result.Port = static_cast<quint16>(port);
  return result;
}
