#pragma once
// The system's serial ports, listed once while the window starts: the port
// selectors of both generations and the port watcher all ask then, and each
// listing is a scan of the system's devices. Afterwards every question lists
// anew.

#include "platform/PortLister.h"

class TStartPortLister : public TPortLister {
 public:
  explicit TStartPortLister(TPortLister* lister) : FLister(lister) {}
  std::optional<QStringList> ListPorts() override {
    if (!FLister) return std::nullopt;
    if (!FStarting) return FLister->ListPorts();
    if (!FListed) {
      FPorts = FLister->ListPorts();
      FListed = true;
    }
    return FPorts;
  }
  QHash<QString, QString> Descriptions() const override {
    return FLister ? FLister->Descriptions() : QHash<QString, QString>();
  }
  void Started() {
    FStarting = false;
    FPorts.reset();
  }

 private:
  TPortLister* FLister;
  bool FStarting = true;
  bool FListed = false;
  std::optional<QStringList> FPorts;
};
