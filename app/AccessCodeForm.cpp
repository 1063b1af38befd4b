/*
 * A dialog that asks for the access code in a masked numeric field. SetAccessCode fills the field
 * through AccessCodeAsTyped and GetAccessCode reads it back through AccessCodeAsSent. OKBtnClick
 * closes the dialog only when the typed length fits; otherwise it shows a translated message and
 * the dialog stays open.
 */
#include "app/AccessCodeForm.h"

#include <QVBoxLayout>

#include "codec/Protocol.h"
#include "i18n/Q_Language.h"
#include "platform/Refusal.h"
#include "platform/Text.h"

TAccessCodeFrm::TAccessCodeFrm(TQLanguage& language, TMessageService& messages, QWidget* parent)
    : QDialog(parent),
      AccessCodeLbl(new QLabel(this)),
      AccessCodeEdt(new TIntEdit(this)),
      RememberChk(new QCheckBox(this)),
      OKBtn(new QPushButton(this)),
      FLanguage(language),
      FMessages(messages) {
  setObjectName("AccessCodeFrm");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  AccessCodeLbl->setObjectName("AccessCodeLbl");
  AccessCodeEdt->setObjectName("AccessCodeEdt");
  RememberChk->setObjectName("RememberChk");
  OKBtn->setObjectName("OKBtn");
  AccessCodeLbl->hide();
  AccessCodeLbl->setBuddy(AccessCodeEdt);
  // A length of six and a maximum of 999999 together keep the field to at most six digits.
  AccessCodeEdt->SetMaxLength(6);
  AccessCodeEdt->SetMaxValue(999999);
  AccessCodeEdt->setEchoMode(QLineEdit::Password);
  AccessCodeEdt->setStyleSheet("lineedit-password-character: 42");  // "*"
  // The field starts as "0", which is one character long, so OK refuses it until a code is typed.
  AccessCodeEdt->setText("0");
  // What the field refuses is said in the dialog's language.
  SetRefusalWords(*this,
                  [&language](const std::string& key) { return language.TranslateToQ(key); });
  OKBtn->setDefault(true);
  OKBtn->setAutoDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 12);
  layout->setSpacing(10);
  layout->addWidget(AccessCodeLbl);
  layout->addWidget(AccessCodeEdt);
  layout->addWidget(RememberChk);
  layout->addWidget(OKBtn, 0, Qt::AlignHCenter);
  setMinimumSize(173, 116);
}

void TAccessCodeFrm::SetAccessCode(const std::string& code) {
  // An empty code shows as "0" rather than as an empty field.
  AccessCodeEdt->setText(code.empty() ? QString("0") : ToQ(AccessCodeAsTyped(code)));
}

std::string TAccessCodeFrm::GetAccessCode() const {
  return AccessCodeAsSent(FromQ(AccessCodeEdt->text()));
}

void TAccessCodeFrm::OKBtnClick() {
  const auto length = AccessCodeEdt->text().size();
  // This counts characters, not the value: "1234" and "123456" are accepted, while "12345" is
  // refused and the message is shown.
  if (length == 4 || length == 6) {
    accept();
    return;
  }
  FMessages.ShowMessage(FLanguage.Translate("WrongAccessCodeLength"));
}
