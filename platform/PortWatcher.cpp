/*
 * Polls the lister on a timer and keeps its ports sorted, so a new order alone raises no signal; a
 * failed listing keeps the old list.
 */
#include "platform/PortWatcher.h"

TPortWatcher::TPortWatcher(TPortLister& lister, QObject* parent)
    : QObject(parent), FLister(lister) {
  if (const auto ports = FLister.ListPorts()) {
    FPorts = *ports;
    FPorts.sort();
  }
  connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
  FTimer.start(kPollIntervalMs);
}

void TPortWatcher::Poll() {
  std::optional<QStringList> ports = FLister.ListPorts();
  if (!ports) return;
  ports->sort();
  if (*ports == FPorts) return;
  FPorts = *ports;
  emit PortsChanged(FPorts);
}

void TPortWatcher::Pause() {
  FTimer.stop();
}

void TPortWatcher::Resume() {
  // A running timer is left alone, so Resume without Pause neither restarts it nor looks early.
  if (FTimer.isActive()) return;
  FTimer.start(kPollIntervalMs);
  Poll();
}
