// VX8config: configures VX8 communicators over a serial port.
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <exception>

#include "app/Application.h"
#include "app/Main.h"
#include "app/Q_About.h"
#include "app/SecondStarts.h"
#include "link/DeviceSession.h"
#include "platform/AnySerialPort.h"
#include "platform/EventPump.h"
#include "platform/PortPreference.h"
#include "platform/RunningMark.h"
#include "platform/SingleInstance.h"
#include "platform/SystemSerialPort.h"
#include "platform/WidgetMessageService.h"

int main(int argc, char** argv) {
  const TRunningMark running;  // the uninstaller waits for it
  // The program-wide objects of the link come first.
  CreateLinkObjects();
  TApplication app(argc, argv);
  TApplication::setApplicationName("VX8config");
  // A settings file named at start: Windows Explorer and the Linux file
  // managers open a .qst so. A window runs already: it takes the file.
  QStringList files;
  for (const QString& arg : TApplication::arguments().mid(1))
    if (!arg.isEmpty()) files << QFileInfo(arg).absoluteFilePath();
  TSingleInstance instance(DefaultInstanceName());
  if (instance.HandOver(files)) return 0;
  instance.Listen();  // when it cannot, this window runs on its own
  TWidgetMessageService messages;
  TExecModalRunner modal;
  TAnySerialPort port;  // a serial port, or one on a device server by its URL
  TLineSettings line;   // 9600 8N1, no flow control
  port.SetLineSettings(line);
  TSystemPortLister lister;
  // Until the preferences name one: a port the system has, never one made up.
  port.SetPortName(PresentPortName("COM40", lister.ListPorts()));
  TQtEventPump pump;
  try {
    TMainFormFrm window(
        {&messages, &modal, &port, &lister, &pump, QString(), QLocale::system().uiLanguages()});
    messages.SetParent(&window);
    auto* secondStarts = new TSecondStarts(window);
    QObject::connect(&instance, &TSingleInstance::Received, secondStarts, &TSecondStarts::Take);
    QAboutFrm = new TQAboutFrm();  // hidden until the menu asks for it
    window.show();
    if (!files.isEmpty())
      QTimer::singleShot(0, &window,
                         [&window, name = files.front()] { window.OpenSettingsFile(name); });
    const int result = app.exec();
    delete QAboutFrm.data();
    return result;
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "VX8config", e.what());
    return 1;
  }
}
