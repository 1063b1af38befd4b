#include "platform/EventPump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <climits>

void TQtEventPump::ProcessEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TQtEventPump::WaitForEvents(unsigned milliseconds) {
  if (!QAbstractEventDispatcher::instance()) {
    // A thread without an event loop has no events to wait for.
    QThread::msleep(std::min(milliseconds, 1u));
    return;
  }
  // The time-out is one more event: it ends the sleep when nothing else does.
  // Precise, as a coarse timer may come late by a twentieth of a long wait.
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
#ifdef Q_OS_WIN
  // Wine does not always wake a sleeping thread for a timer that fell due
  // meanwhile: a sleep of at most a tenth of a second bounds how late such a
  // timer runs, for ten wake-ups a second.
  milliseconds = std::min(milliseconds, 100u);
#endif
  deadline.start(static_cast<int>(std::min<unsigned>(milliseconds, INT_MAX)));
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TQtEventPump::Wake() {
  // A dispatcher that has just run posted events may go to sleep next: woken
  // now, it returns instead.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    dispatcher->wakeUp();
}

void TQtEventPump::Sleep(unsigned milliseconds) {
  QThread::msleep(milliseconds);
}

std::uint32_t TQtEventPump::Ticks() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return static_cast<std::uint32_t>(clock.elapsed());
}
