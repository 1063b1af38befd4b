#include "app/Q_WaitForm.h"

QPointer<TQWaitFrm> QWaitFrm;

TQWaitFrm::TQWaitFrm(THost host, TQLanguage* language, QWidget* mainWindow)
    : QFrame(mainWindow),
      CheckStateTmr(new QTimer(this)),
      PleaseWaitLbl(new QLabel(this)),
      NoLangActivityLbl(new QLabel(this)),
      CancelBtn(new QPushButton(this)),
      FHost(std::move(host)),
      FLanguage(language) {
  setObjectName("QWaitFrm");
  CheckStateTmr->setObjectName("CheckStateTmr");
  PleaseWaitLbl->setObjectName("PleaseWaitLbl");
  NoLangActivityLbl->setObjectName("NoLangActivityLbl");
  CancelBtn->setObjectName("CancelBtn");
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
  setAutoFillBackground(true);
  // Taller and wider than the bare request to wait: what the command does
  // and the Cancel button sit below it.
  resize(380, 130);
  PleaseWaitLbl->setGeometry(0, 8, 380, 25);
  PleaseWaitLbl->setAlignment(Qt::AlignCenter);
  NoLangActivityLbl->setGeometry(8, 34, 364, 38);
  NoLangActivityLbl->setAlignment(Qt::AlignCenter);
  NoLangActivityLbl->setWordWrap(true);
  CancelBtn->setGeometry(130, 88, 120, 30);
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  CheckStateTmr->setInterval(kCheckIntervalMs);
  connect(CheckStateTmr, &QTimer::timeout, this, [this] { CheckStateTmrTimer(); });
  CheckStateTmr->start();
}

TQWaitFrm::~TQWaitFrm() {
  FormDestroy();
}

void TQWaitFrm::CheckStateTmrTimer() {
  if (!FHost.LinkIdle || !FHost.LinkIdle()) return;
  Dismiss();
}

void TQWaitFrm::Dismiss() {
  // The controls come back now; the window itself goes once the event loop
  // is free to delete it.
  FormDestroy();
  if (QWaitFrm == this) QWaitFrm = nullptr;
  deleteLater();
}

void TQWaitFrm::ShowActivity(const QString& text) {
  NoLangActivityLbl->setText(text);
  NoLangActivityLbl->setAccessibleName(text);
  emit ActivityShown(text);
}

void TQWaitFrm::CancelBtnClick() {
  CancelBtn->setEnabled(false);  // once is enough; the command ends at its next look
  if (FHost.Cancel) FHost.Cancel();
}

void TQWaitFrm::FormDestroy() {
  if (FDestroyed) return;
  FDestroyed = true;
  CheckStateTmr->stop();
  hide();
  if (parentWidget() && FHost.LockMainControls) FHost.LockMainControls(false);
  if (FLanguage) FLanguage->UnregisterForm(this);
}
