/*
 * Fills the list with the fixed texts of its property, or with the system's ports for the port
 * name list, and moves values between the list and a bound TSerialPort. SetComPort and
 * UpdateSettings show the port's value through PortValue and ShowPortValue with signals blocked,
 * so showing a value never reads as a user's choice; ApplySettings goes the other way and turns
 * the chosen text back into a setting. For stop bits, parity and flow control, a text's position
 * in its list here is the enum's value in both directions.
 */
#include "platform/ComComboBox.h"

#include <QCompleter>
#include <QLineEdit>

#include "platform/PortNames.h"

namespace {

// Only these rates can be picked; a port rate outside the list makes findText give -1, so no
// choice is shown.
const QStringList kBaudRates = {"110",   "300",   "600",    "1200",   "2400",
                                "4800",  "9600",  "14400",  "19200",  "38400",
                                "56000", "57600", "115200", "128000", "256000"};
const QStringList kDataBits = {"5", "6", "7", "8"};
const QStringList kStopBits = {"1", "1.5", "2"};
const QStringList kParities = {"None", "Odd", "Even", "Mark", "Space"};
const QStringList kFlowControls = {"None", "Hardware", "Software"};

}  // namespace

TComComboBox::TComComboBox(TProperty property, QWidget* parent)
    : QComboBox(parent), FProperty(property) {
  // Only the port name list is editable, so ShowPortValue's setEditText branch runs for it alone.
  setEditable(property == TProperty::PortName);
  switch (property) {
    case TProperty::PortName:
      // Filled from the system's ports; a typed path is no item of the list.
      setInsertPolicy(QComboBox::NoInsert);
      completer()->setCaseSensitivity(Qt::CaseSensitive);  // device names are
      break;
    case TProperty::BaudRate:
      addItems(kBaudRates);
      break;
    case TProperty::DataBits:
      addItems(kDataBits);
      break;
    case TProperty::StopBits:
      addItems(kStopBits);
      break;
    case TProperty::Parity:
      addItems(kParities);
      break;
    case TProperty::FlowControl:
      addItems(kFlowControls);
      break;
  }
  // Nothing chosen until a port is bound; ApplySettings then leaves a fixed list's port alone.
  setCurrentIndex(-1);
}

void TComComboBox::SetComPort(TSerialPort* port) {
  FPort = port;
  UpdateSettings();
}

void TComComboBox::SetPortNames(const QStringList& names,
                                const QHash<QString, QString>& descriptions) {
  if (FProperty != TProperty::PortName) return;
  const QSignalBlocker quiet(this);  // not the user's choice
  // Taken before clear() and ShowPortValue, which would otherwise replace what the user is typing
  // in the focused editor.
  const bool typing = lineEdit()->hasFocus() && lineEdit()->isModified();
  const QString typed = lineEdit()->text();
  clear();
  // The item's text is the label and its data the bare name; ChosenPortName and ShowPortValue
  // match on the data.
  for (const QString& name : names) addItem(PortLabel(name, descriptions.value(name)), name);
  ShowPortValue();
  if (typing) setEditText(typed);
}

QString TComComboBox::ChosenPortName() const {
  const QString text = currentText();
  // A label the list shows stands for its port; anything else was typed.
  const int at = findText(text);
  // Example: item "COM3 — USB Serial Port" with data "COM3" gives "COM3"; typed " /dev/ttyUSB0 "
  // matches no label and gives "/dev/ttyUSB0".
  return at >= 0 ? itemData(at).toString() : text.trimmed();
}

void TComComboBox::ShowPortValue() {
  const QString value = PortValue();
  // The port name is found by item data (the bare name), every other value by its text, e.g. baud
  // 9600 by "9600".
  setCurrentIndex(FProperty == TProperty::PortName ? findData(value) : findText(value));
  if (isEditable() && currentIndex() < 0) setEditText(value);
}

QString TComComboBox::PortValue() const {
  if (!FPort) return {};
  const TLineSettings s = FPort->LineSettings();
  switch (FProperty) {
    case TProperty::PortName:
      return FPort->PortName();
    case TProperty::BaudRate:
      return QString::number(s.BaudRate);
    case TProperty::DataBits:
      return QString::number(s.DataBits);
    case TProperty::StopBits:
      // QStringList::value gives an empty string for an index outside the list, which then matches
      // no item.
      return kStopBits.value(static_cast<int>(s.StopBits));
    case TProperty::Parity:
      return kParities.value(static_cast<int>(s.Parity));
    case TProperty::FlowControl:
      return kFlowControls.value(static_cast<int>(s.FlowControl));
  }
  return {};
}

void TComComboBox::UpdateSettings() {
  if (!FPort) return;
  const QSignalBlocker quiet(this);
  ShowPortValue();
}

void TComComboBox::ApplySettings() {
  // Handled before the index check: a typed path leaves currentIndex at -1 yet is still applied;
  // an empty name is skipped.
  if (FPort && FProperty == TProperty::PortName) {
    const QString name = ChosenPortName();
    if (!name.isEmpty()) FPort->SetPortName(name);
    return;
  }
  if (!FPort || currentIndex() < 0) return;
  const QString choice = currentText();
  TLineSettings s = FPort->LineSettings();
  switch (FProperty) {
    case TProperty::BaudRate:
      s.BaudRate = choice.toInt();
      break;
    case TProperty::DataBits:
      s.DataBits = choice.toInt();
      break;
    case TProperty::StopBits:
      // indexOf gives the text's position, cast back to the enum, the reverse of PortValue.
      s.StopBits = static_cast<TLineSettings::TStopBits>(kStopBits.indexOf(choice));
      break;
    case TProperty::Parity:
      s.Parity = static_cast<TLineSettings::TParity>(kParities.indexOf(choice));
      break;
    case TProperty::FlowControl:
      s.FlowControl = static_cast<TLineSettings::TFlowControl>(kFlowControls.indexOf(choice));
      break;
    case TProperty::PortName:
      break;
  }
  // Only a changed setting is written back to the port.
  if (!(s == FPort->LineSettings())) FPort->SetLineSettings(s);
}
