#pragma once
// The names of ports on a serial device server: "socket://HOST:PORT" (raw
// TCP) and "rfc2217://HOST:PORT" (Telnet with RFC 2217's COM port control),
// HOST a name, an IPv4 address or an IPv6 address in brackets.

#include <QString>
#include <optional>

// A network port's name taken apart.
struct TNetworkPortName {
  enum class TMode { Raw, Rfc2217 };
  TMode Mode = TMode::Raw;
  QString Host;  // an IPv6 address without its brackets
  quint16 Port = 0;
  // "HOST:PORT" as the user wrote it ("[::1]:2000" for IPv6).
  QString Server() const;
};

// True when the name asks for a network port: it begins with "socket://" or
// "rfc2217://" (in any case).
bool IsNetworkPortName(const QString& name);
// Nothing, with the reason, when the name is no valid network port name.
std::optional<TNetworkPortName> ParseNetworkPortName(const QString& name, QString* error = nullptr);
