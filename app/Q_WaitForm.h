#pragma once
// The wait window: a translated request to wait, inside the main window,
// while a device command runs, and below it what the command does and how
// far it is ("Reading the settings: 3 of 6"). It keeps the window's toolbar,
// tree and pages disabled and goes by itself once the link's command has
// returned. Its Cancel button ends the command that waits.

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "i18n/Q_Language.h"

class TQWaitFrm : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kCheckIntervalMs = 100;

  struct THost {
    std::function<bool()> LinkIdle;
    std::function<void(bool lock)> LockMainControls;
    std::function<void()> Cancel;
  };

  TQWaitFrm(THost host, TQLanguage* language, QWidget* mainWindow);
  ~TQWaitFrm() override;  // FormDestroy

  // Every 100 ms: once the link is idle, the window goes.
  void CheckStateTmrTimer();
  void FormDestroy();
  void CancelBtnClick();
  // Gives the controls back and lets the window go.
  void Dismiss();
  // What the command does now, in the user's language.
  void ShowActivity(const QString& text);

  QTimer* CheckStateTmr;
  QLabel* PleaseWaitLbl;
  QLabel* NoLangActivityLbl;
  QPushButton* CancelBtn;

 signals:
  void ActivityShown(const QString& text);

 private:
  THost FHost;
  TQLanguage* FLanguage;
  bool FDestroyed = false;
};

// The one wait window there is, or none.
extern QPointer<TQWaitFrm> QWaitFrm;
