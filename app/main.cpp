// VX8config: configures VX8 communicators over a serial port.
#include <QMessageBox>
#include <QTimer>
#include <exception>

#include "app/Application.h"
#include "app/Main.h"
#include "app/Q_About.h"
#include "link/DeviceSession.h"
#include "platform/AnySerialPort.h"
#include "platform/EventPump.h"
#include "platform/RunningMark.h"
#include "platform/SystemSerialPort.h"
#include "platform/WidgetMessageService.h"

int main(int argc, char** argv) {
  const TRunningMark running;  // the uninstaller waits for it
  // The program-wide objects of the link come first.
  CreateLinkObjects();
  TApplication app(argc, argv);
  TApplication::setApplicationName("VX8config");
  TWidgetMessageService messages;
  TExecModalRunner modal;
  TAnySerialPort port;  // a serial port, or one on a device server by its URL
  TLineSettings line;   // 9600 8N1, no flow control
  port.SetLineSettings(line);
  port.SetPortName("COM40");
  TSystemPortLister lister;
  TQtEventPump pump;
  try {
    TMainFormFrm window({&messages, &modal, &port, &lister, &pump, QString()});
    messages.SetParent(&window);
    QAboutFrm = new TQAboutFrm();  // hidden until the menu asks for it
    window.show();
    // A settings file named at start: Windows Explorer opens a .qst so.
    const QStringList args = TApplication::arguments();
    if (args.size() > 1)
      QTimer::singleShot(0, &window,
                         [&window, name = args.at(1)] { window.OpenSettingsFile(name); });
    const int result = app.exec();
    delete QAboutFrm.data();
    return result;
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "VX8config", e.what());
    return 1;
  }
}
