/*
 * Builds the named controls and frames that the parameter maps refer to, all as children of one
 * Root widget. Each member initializer calls Make, which creates the widget with Root as its Qt
 * parent and gives it its object name, so the widgets can be found by name under Root and are
 * deleted when Root is. Numeric and Spin then set limits, starting text or value, and tag.
 */
#pragma once
// Every control and frame the parameter maps name, under one root widget and
// with their component names, as the main window holds them.

#include <QLineEdit>
#include <QWidget>

#include "editors/NumEdit.h"
#include "editors/PGMModeFrame.h"
#include "editors/PanelTypeFrame.h"
#include "editors/SMSTextFrame.h"
#include "editors/SmsLanguageFrame.h"
#include "editors/TelephonesForReportingFrame.h"
#include "editors/notificationsFram.h"
#include "platform/Panel.h"
#include "platform/SpinEdit.h"

struct TMapEditors {
  template <class T, class... A>
  T* Make(const char* name, A... args) {
    // The parent goes last, after any extra arguments, so each widget type needs a constructor
    // that takes its parent as its final argument.
    auto* w = new T(args..., &Root);
    w->setObjectName(name);
    return w;
  }
  TIntEdit* Numeric(const char* name, int length, int max, const char* text = "") {
    auto* e = Make<TIntEdit>(name);
    e->SetMaxLength(length);
    e->SetMaxValue(max);
    e->setText(text);
    return e;
  }
  // Sets the range before the value, so the value is clamped to the new bounds rather than the
  // spin box's defaults.
  TSpinEdit* Spin(const char* name, int min, int max, int value, int tag) {
    auto* s = Make<TSpinEdit>(name);
    s->setRange(min, max);
    s->setValue(value);
    s->Tag = tag;
    return s;
  }

  // Must stay declared before every pointer member: members are initialized in declaration order,
  // and each initializer passes &Root as the parent.
  QWidget Root;
  TPanel* StatusDevPanel = Make<TPanel>("StatusDevPanel");
  TPanel* StatusSNPanel = Make<TPanel>("StatusSNPanel");
  TPanel* StatusVerPanel = Make<TPanel>("StatusVerPanel");
  TIntEdit* SimCardPinEdt = Numeric("SimCardPinEdt", 8, 99999999);
  TIntEdit* AccessCodeEdt = Numeric("AccessCodeEdt", 4, 9999);
  TIntEdit* AccountNrEdt = Numeric("AccountNrEdt", 4, 9999, "0000");
  TIntEdit* AccountNrEd1 = Numeric("AccountNrEd1", 4, 9999, "0000");
  TIntEdit* AccessCodeEd1 = Numeric("AccessCodeEd1", 4, 9999);
  QLineEdit* AccountNameEdt = Make<QLineEdit>("AccountNameEdt");
  QLineEdit* AccountNameEd2 = Make<QLineEdit>("AccountNameEd2");
  TSpinEdit* TestTimeSpn = Spin("TestTimeSpn", 0, 240, 24, 3);
  TSpinEdit* TestTimeSp1 = Spin("TestTimeSp1", 0, 240, 24, 3);
  TSpinEdit* callTimesSpn = Spin("callTimesSpn", 1, 9, 1, 2);
  TPanelTypeFra* PanelTypeFra1 = Make<TPanelTypeFra>("PanelTypeFra1");
  TPanelTypeFra* PanelTypeFra2 = Make<TPanelTypeFra>("PanelTypeFra2");
  // The cast makes the parameter pack deduce TQLanguage* rather than std::nullptr_t.
  TPGMModeFra* PGMModeFra1 = Make<TPGMModeFra>("PGMModeFra1", static_cast<TQLanguage*>(nullptr));
  TPGMModeFra* PGMModeFra2 = Make<TPGMModeFra>("PGMModeFra2", static_cast<TQLanguage*>(nullptr));
  TSmsLanguageFrm* SmsLanguageFrm1 = Make<TSmsLanguageFrm>("SmsLanguageFrm1");
  TSmsLanguageFrm* SmsLanguageFrm2 = Make<TSmsLanguageFrm>("SmsLanguageFrm2");
  TTelephonesForReportingFra* TelephonesForReportingFra =
      Make<TTelephonesForReportingFra>("TelephonesForReportingFra");
  TSMSTextFra* SMSTextFra = Make<TSMSTextFra>("SMSTextFra");
  TnotificationsFrame* notificationsFrame1 =
      Make<TnotificationsFrame>("notificationsFrame1", static_cast<TQLanguage*>(nullptr));
};
