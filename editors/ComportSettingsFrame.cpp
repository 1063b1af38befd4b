/*
 * Builds a grid of labelled selectors for a serial port's name and line settings plus a
 * description field, and moves values between them and a bound TSerialPort. SetComPort binds the
 * port and fills the port list from the lister. ApplySettings writes every selector into the port,
 * copies the description edit into FDescription and saves the port's name, while UpdateSettings
 * runs the other way. Picking a port, or finishing a typed one, applies everything at once. Only
 * the port row is shown; the other rows are built but hidden.
 */
#include "editors/ComportSettingsFrame.h"

#include <QGridLayout>

#include "platform/PortPreference.h"

namespace {

const char kPortKeyName[] = "MainComport";

}  // namespace

TComportSettingsFra::TComportSettingsFra(QWidget* parent)
    : QFrame(parent),
      PortLa2(new QLabel(this)),
      ComportPortCmb(new TComComboBox(TComComboBox::TProperty::PortName, this)),
      BaudRateLab(new QLabel(this)),
      ComportBaudRateCmb(new TComComboBox(TComComboBox::TProperty::BaudRate, this)),
      DataBitsLab(new QLabel(this)),
      ComportDataBitsCmb(new TComComboBox(TComComboBox::TProperty::DataBits, this)),
      StopBitsLab(new QLabel(this)),
      ComportStopBitsCmb(new TComComboBox(TComComboBox::TProperty::StopBits, this)),
      ParityLab(new QLabel(this)),
      ComportParityCmb(new TComComboBox(TComComboBox::TProperty::Parity, this)),
      FlowControlLab(new QLabel(this)),
      ComportFlowControlCmb(new TComComboBox(TComComboBox::TProperty::FlowControl, this)),
      NameLab(new QLabel(this)),
      ConnectionSettingsForLab(new QLabel(this)),
      ComportNameEdt(new QLineEdit(this)) {
  setObjectName("ComportSettingsFra");
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // One entry per grid row, top to bottom; a null Field, as in the caption row, leaves column 1
  // empty and links no buddy.
  const struct {
    QLabel* Label;
    const char* LabelName;
    QWidget* Field;
    const char* FieldName;
  } rows[] = {
      {ConnectionSettingsForLab, "ConnectionSettingsForLab", nullptr, nullptr},
      {NameLab, "NameLab", ComportNameEdt, "ComportNameEdt"},
      {PortLa2, "PortLa2", ComportPortCmb, "ComportPortCmb"},
      {BaudRateLab, "BaudRateLab", ComportBaudRateCmb, "ComportBaudRateCmb"},
      {DataBitsLab, "DataBitsLab", ComportDataBitsCmb, "ComportDataBitsCmb"},
      {StopBitsLab, "StopBitsLab", ComportStopBitsCmb, "ComportStopBitsCmb"},
      {ParityLab, "ParityLab", ComportParityCmb, "ComportParityCmb"},
      {FlowControlLab, "FlowControlLab", ComportFlowControlCmb, "ComportFlowControlCmb"},
  };
  int row = 0;
  for (const auto& r : rows) {
    r.Label->setObjectName(r.LabelName);
    layout->addWidget(r.Label, row, 0);
    if (r.Field) {
      r.Field->setObjectName(r.FieldName);
      layout->addWidget(r.Field, row, 1);
      r.Label->setBuddy(r.Field);
    }
    // Only the port is offered; the rest is the port's own.
    const bool visible = r.Label == PortLa2;
    // Hidden rows stay in the ApplySettings and UpdateSettings loops, so their lists still carry
    // the port's values.
    r.Label->setVisible(visible);
    if (r.Field) r.Field->setVisible(visible);
    ++row;
  }
  PortLa2->setMinimumWidth(140);
  ComportPortCmb->setMinimumWidth(200);
  layout->setColumnStretch(1, 1);
  // activated is emitted for user choices only, not for programmatic index changes.
  connect(ComportPortCmb, &QComboBox::activated, this, [this] { ComportPortCmbChange(); });
  // A typed device path takes effect when the user presses Enter or leaves
  // the field; an emptied field shows the port's name again.
  connect(ComportPortCmb->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    // Example: with the port bound and the user typing a different name and pressing Enter, the
    // names differ and ApplySettings writes the new one; retyping the current name, or having no
    // bound port, applies nothing.
    const QString typed = ComportPortCmb->ChosenPortName();
    if (typed.isEmpty())
      ComportPortCmb->UpdateSettings();
    else if (ComPort && typed != ComPort->PortName())
      ComportPortCmbChange();
  });
}

void TComportSettingsFra::SetComPort(TSerialPort* port) {
  ComPort = port;
  // Without a lister, or when the listing tests false, the list keeps its current entries.
  if (FLister) {
    if (const auto ports = FLister->ListPorts())
      ComportPortCmb->SetPortNames(*ports, FLister->Descriptions());
  }
  for (TComComboBox* selector : {ComportPortCmb, ComportBaudRateCmb, ComportDataBitsCmb,
                                 ComportParityCmb, ComportFlowControlCmb})
    selector->SetComPort(port);
}

void TComportSettingsFra::ApplySettings() {
  // The description edit is read into FDescription only here, so typing that is not applied is
  // lost on the next UpdateSettings.
  for (TComComboBox* selector : {ComportPortCmb, ComportBaudRateCmb, ComportDataBitsCmb,
                                 ComportStopBitsCmb, ComportParityCmb, ComportFlowControlCmb})
    selector->ApplySettings();
  FDescription = ComportNameEdt->text();
  // Saved after the selectors have written the port, so the stored name is the one just applied.
  if (ComPort) SavePortName(*ComPort, kPortKeyName);
}

void TComportSettingsFra::UpdateSettings() {
  for (TComComboBox* selector : {ComportPortCmb, ComportBaudRateCmb, ComportDataBitsCmb,
                                 ComportStopBitsCmb, ComportParityCmb, ComportFlowControlCmb})
    selector->UpdateSettings();
  ComportNameEdt->setText(FDescription);
}

void TComportSettingsFra::SetDescription(const QString& description) {
  FDescription = description;
  ComportNameEdt->setText(description);
}

void TComportSettingsFra::RefreshPortList(const QStringList& ports) {
  ComportPortCmb->SetPortNames(ports, FLister ? FLister->Descriptions() : QHash<QString, QString>());
}

// Applies the whole frame, not only the name, so the hidden line settings and the description are
// written too.
void TComportSettingsFra::ComportPortCmbChange() {
  ApplySettings();
}
