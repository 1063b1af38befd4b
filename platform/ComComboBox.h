#pragma once
// A list bound to one property of a serial port: it lists the values the
// property can take, shows the port's current value, and writes its choice
// back into the port on request. Pick-only, except the port name: a device
// path can be typed there too (an adapter's stable name, a simulator's link).

#include <QComboBox>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include "platform/SerialPort.h"

class TComComboBox : public QComboBox {
  Q_OBJECT

 public:
  enum class TProperty { PortName, BaudRate, DataBits, StopBits, Parity, FlowControl };

  explicit TComComboBox(TProperty property, QWidget* parent = nullptr);
  TProperty Property() const { return FProperty; }

  // Binds to a port (or none); a bound list shows the port's value at once.
  void SetComPort(TSerialPort* port);
  TSerialPort* ComPort() const { return FPort; }
  // The ports to choose from; the port name list only. Each shows its
  // adapter's name when descriptions has one ("COM3 — USB Serial Port");
  // the port chosen is still "COM3". The shown choice is the port's name
  // again: picked when listed, else as typed text. Text the user is typing
  // meanwhile stays.
  void SetPortNames(const QStringList& names, const QHash<QString, QString>& descriptions = {});
  // The port name list's choice: the listed port picked, else the typed text.
  QString ChosenPortName() const;
  // Shows the bound port's current value; no choice when the list lacks it
  // (the port name list shows the name as text).
  void UpdateSettings();
  // Writes the choice into the bound port; nothing when unbound or when
  // nothing is chosen.
  void ApplySettings();

 private:
  // The port's current value as one of this list's texts.
  QString PortValue() const;
  void ShowPortValue();

  TProperty FProperty;
  QPointer<TSerialPort> FPort;
};
