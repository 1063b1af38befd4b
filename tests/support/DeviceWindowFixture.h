#pragma once
// The main window with the simulated device on a real pseudo-terminal (the
// device on a thread of its own, the real port class), the dialogs scripted.

#include <QTimer>
#include <atomic>
#include <thread>

#include "app/AccessCodeForm.h"
#include "platform/QtSerialPort.h"
#include "platform/Text.h"
#include "sim/PtyHost.h"
#include "support/SimOnPty.h"
#include "support/WindowFixture.h"

class DeviceWindowFixture : public ::testing::Test {
 protected:
  DeviceWindowFixture() {
    FSavedConfig = qgetenv(kRegistryFileVariable);
    qputenv(kRegistryFileVariable, (FDir.path() + "/VX8config/registry.reg").toLocal8Bit());
  }
  ~DeviceWindowFixture() override {
    Window.reset();
    StopDevice();
    qputenv(kRegistryFileVariable, FSavedConfig);
  }
  QString LinkPath() const { return FDir.path() + "/ttyVX8"; }

  void StartDevice(TSimConfig config = {}, std::vector<std::pair<int, TSimFault>> faults = {},
                   TPtyHostOptions options = {}) {
    Sim.Start(config, std::move(faults), options);
  }
  void StopDevice() { Sim.Stop(); }
  void Prefer(const char* name, std::uint32_t value) {
    TRegistry r;
    ASSERT_TRUE(r.OpenKey("Software\\VX8config", true));
    ASSERT_TRUE(r.WriteInteger(name, value));
  }
  void Prefer(const char* name, const std::string& value) {
    TRegistry r;
    ASSERT_TRUE(r.OpenKey("Software\\VX8config", true));
    ASSERT_TRUE(r.WriteString(name, value));
  }
  // The installer's usual profile: the code remembered, the settings read
  // right after connecting.
  void PreferRememberedCode(const std::string& code = "375100") {
    Prefer("Remember", 1);
    Prefer("AccessCode", code);
    Prefer("ReadAfterConnect", 1);
  }
  // With storedPort false the profile stays empty (a first run) and the port
  // is named before the window takes it over.
  void StartWindow(bool storedPort = true) {
    if (storedPort) {
      TRegistry r;
      ASSERT_TRUE(r.OpenKey("Software\\VX8config\\MainComport", true));
      ASSERT_TRUE(r.WriteString("Port", LinkPath().toStdString()));
    } else {
      Port.SetPortName(LinkPath());
    }
    Window = std::make_unique<TMainFormFrm>(
        TMainFormServices{&Messages, &Modal, &Port, &Lister, &Pump,
                          QFileInfo(VX8_LANGUAGE_FILE).absolutePath(), QStringList()});
    Window->Session().SetAnswerTimeoutMs(1500);
    Window->show();
    QApplication::setActiveWindow(Window.get());
  }
  void Key(Qt::Key key) { QTest::keyClick(Window->windowHandle(), key); }
  std::string Tr(const char* key) { return Window->Language().Translate(key); }
  // The window as the user meets it.
  TWindowDriver Ui() { return TWindowDriver(*Window); }
  // A line of a write's verdict naming the groups (by their letters).
  std::string Says(const char* key, const std::vector<char>& letters) {
    const char order[] = {'0', '1', '3', '4'};
    QStringList names;
    for (char letter : letters)
      names << Window->Language()
                   .TranslateToQ("WriteGroupName")
                   .arg(static_cast<int>(std::find(order, order + 4, letter) - order) + 1)
                   .arg(QLatin1Char(letter));
    return FromQ(Window->Language().TranslateToQ(key).arg(names.join(", ")));
  }
  // A button's own state: the wait window locks the toolbar for a moment
  // after each command.
  static bool Enabled(const QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); }
  int Count(const std::string& text) {
    return static_cast<int>(std::count(Messages.Messages.begin(), Messages.Messages.end(), text));
  }
  // Lets late bytes arrive and the wait window go.
  void Settle(int ms = 300) { QTest::qWait(ms); }

  // Dialog steps: what the access code dialog showed, then what the user does.
  std::function<void(QDialog&)> Type(const QString& digits, bool remember = false) {
    return [this, digits, remember](QDialog& d) {
      auto& dialog = static_cast<TAccessCodeFrm&>(d);
      Prefilled.push_back(dialog.AccessCodeEdt->text());
      dialog.AccessCodeEdt->clear();
      QTest::keyClicks(dialog.AccessCodeEdt, digits);
      dialog.RememberChk->setChecked(remember);
      dialog.OKBtn->click();
    };
  }
  std::function<void(QDialog&)> CloseBox() {
    return [this](QDialog& d) {
      Prefilled.push_back(static_cast<TAccessCodeFrm&>(d).AccessCodeEdt->text());
      d.reject();
    };
  }

  QTemporaryDir FDir;
  QByteArray FSavedConfig;
  TSimOnPty Sim{LinkPath()};
  std::unique_ptr<TSimDevice>& Device = Sim.Device;
  std::atomic<int>& Requests = Sim.Requests;

  TFakeMessageService Messages;
  TScriptedModal Modal;
  TQtSerialPort Port;
  TQtEventPump Pump;
  TListedPorts Lister;
  std::unique_ptr<TMainFormFrm> Window;
  QStringList Prefilled;
};
