#include "app/SecondStarts.h"

#include <QApplication>
#include <utility>

#include "app/Main.h"

namespace {
constexpr int kRetryMs = 200;
}

TSecondStarts::TSecondStarts(TMainFormFrm& window) : QObject(&window), FWindow(window) {
  FRetry.setSingleShot(true);
  FRetry.setInterval(kRetryMs);
  connect(&FRetry, &QTimer::timeout, this, [this] { OpenWhenIdle(); });
}

void TSecondStarts::Take(const QStringList& files) {
  FWindow.setWindowState(FWindow.windowState() & ~Qt::WindowMinimized);
  FWindow.show();
  FWindow.raise();
  FWindow.activateWindow();
  // One window shows one file: of several, the first, as at the first start.
  if (files.isEmpty()) return;
  FPending = files.front();
  OpenWhenIdle();
}

void TSecondStarts::OpenWhenIdle() {
  if (FPending.isEmpty()) return;
  // A file opened under a running command or over a question would change
  // the values that command or question is about.
  if (FWindow.CommandRunning() || QApplication::activeModalWidget()) {
    FRetry.start();
    return;
  }
  FWindow.OpenHandedOverFile(std::exchange(FPending, QString()));
}
