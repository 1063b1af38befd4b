/*
 * Loads the texts of one language from the language file into Texts and puts them onto forms by
 * the names of their components. LoadLanguage reads the file, parses it, picks the language from
 * the registry value or else the desktop's languages, and only then replaces Texts and the
 * language names. A registered form is translated at once and again on each TranslateForm, which
 * walks the object tree depth first: children before their parent, each component through
 * TranslateOwn by its type. Translate stores each missing key with its "?" + key + "?" text, so
 * Texts grows with the keys asked for.
 */
#include "i18n/Q_Language.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QTreeWidget>

#include "i18n/LanguageFile.h"
#include "i18n/TreeItemKey.h"
#include "platform/GridColumn.h"
#include "platform/StyledLabel.h"
#include "platform/TabSheet.h"
#include "platform/Text.h"

namespace {

// Checked against the file's size before readAll, so a file far too large is never read into
// memory.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

// Controls that hold no translated components of their own.
bool IsLeaf(const QObject* o) {
  // QScrollArea is left out so the widgets it scrolls are walked; other scroll areas, such as item
  // views and text edits, count as leaves.
  return qobject_cast<const QAbstractButton*>(o) || qobject_cast<const QLabel*>(o) ||
         qobject_cast<const QLineEdit*>(o) || qobject_cast<const QAbstractSpinBox*>(o) ||
         qobject_cast<const QComboBox*>(o) || qobject_cast<const QProgressBar*>(o) ||
         (qobject_cast<const QAbstractScrollArea*>(o) && !qobject_cast<const QScrollArea*>(o));
}

// Only items carrying a key in kTreeItemKeyRole get a new column-0 text; the others keep theirs,
// but their children are still walked.
void TranslateTreeItem(TQLanguage& language, QTreeWidgetItem* item) {
  const QString key = item->data(0, kTreeItemKeyRole).toString();
  if (!key.isEmpty()) item->setText(0, language.TranslateToQ(FromQ(key)));
  for (int i = 0; i < item->childCount(); ++i) TranslateTreeItem(language, item->child(i));
}

// The language of the file that speaks the first of the desktop's languages
// (or else English), by the "QtLocale" text each language gives; else 0.
std::size_t SystemLanguageIndex(const TLanguageFileData& data, const QStringList& system) {
  // AnyLanguage stays for a language with no QtLocale text, and such a language never matches,
  // since AnyLanguage is skipped among the wanted ones below.
  std::vector<QLocale::Language> spoken(data.Names.size(), QLocale::AnyLanguage);
  for (const TLanguageEntry& entry : data.Entries) {
    if (QString::fromStdString(entry.Key).compare("QtLocale", Qt::CaseInsensitive) != 0) continue;
    for (std::size_t i = 0; i < spoken.size() && i < entry.Texts.size(); ++i)
      spoken[i] = QLocale(QString::fromStdString(entry.Texts[i])).language();
    // Only the first QtLocale entry counts.
    break;
  }
  QStringList wanted = system;
  wanted << "en";
  for (const QString& name : wanted) {
    const QLocale::Language language = QLocale(name).language();
    // A name QLocale cannot place, such as "C", would otherwise match files with odd locale texts.
    if (language == QLocale::C || language == QLocale::AnyLanguage) continue;
    for (std::size_t i = 0; i < spoken.size(); ++i)
      if (spoken[i] == language) return i;
  }
  return 0;
}

}  // namespace

TQLanguage::TQLanguage(TMessageService& messages, QString programDir, TRegistryHive& hive)
    : FMessages(messages),
      FProgramDir(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir),
      FHive(hive) {}

bool TQLanguage::LoadLanguage(const std::string& fileName) {
  const QString name = QString::fromLocal8Bit(fileName.c_str());
  const QString path = QFileInfo(name).isAbsolute() ? name : FProgramDir + "/" + name;
  if (!QFileInfo::exists(path)) {
    FMessages.ShowMessage("Language file not found");
    return false;
  }
  auto damaged = [&](const std::string& reason) {
    FMessages.ShowMessage("Language file damaged (" + fileName + ": " + reason + ")");
    return false;
  };
  QFile file(path);
  // isFile turns away folders and other non-regular paths with the same reason as an unreadable
  // file.
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
    return damaged("it cannot be read");
  if (file.size() > kMaxFileSize) return damaged("it is larger than any language file");
  const QByteArray bytes = file.readAll();
  // A read that stops part way is reported instead of parsing the bytes that came.
  if (file.error() != QFileDevice::NoError) return damaged("it cannot be read");

  TLanguageFileData data;
  std::string error;
  if (!ParseLanguageFile(bytes.toStdString(), data, error)) return damaged(error);

  std::string chosen;
  TRegistry registry(FHive);
  if (registry.OpenKey(kRegistryKey, false))
    chosen = registry.ReadString(kRegistryValue).value_or("");
  // A chosen name that matches no language leaves index 0, the file's first; if two languages
  // share the chosen name, the later one wins, as the loop does not stop.
  std::size_t index = chosen.empty() ? SystemLanguageIndex(data, SystemLanguages) : 0;
  for (std::size_t i = 0; i < data.Names.size(); ++i)
    if (data.Names[i] == chosen) index = i;

  // Cleared only after the parse succeeded, so every failure above keeps the texts held before.
  Texts.Clear();
  LanguageNames = data.Names;
  if (!data.Names.empty()) LanguageName = data.Names[index];
  for (TLanguageEntry& entry : data.Entries)
    if (index < entry.Texts.size()) Texts.Add(entry.Key, {std::move(entry.Texts[index])});
  return true;
}

std::string TQLanguage::Translate(const std::string& key) {
  const int index = Texts.IndexOf(key);
  if (index >= 0) return Texts.At(index).Item.Text;
  const std::string missing = "?" + key + "?";
  // Remembering the placeholder makes later lookups of the same key find it in Texts.
  Texts.Add(key, {missing});
  return missing;
}

QString TQLanguage::TranslateToQ(const std::string& key) {
  return ToQ(Translate(key));
}

std::string TQLanguage::ComponentKey(const QString& name) {
  // "ReadBtn" has 7 characters and keeps the first 4, "Read"; a name of 3 characters or fewer
  // gives an empty key.
  return FromQ(name.left(std::max<qsizetype>(0, name.size() - 3)));
}

void TQLanguage::RegisterForm(QWidget* form) {
  // Forms are keyed by object name, so a second form with a name already held is neither added nor
  // translated here.
  if (!form || Forms.IndexOf(FromQ(form->objectName())) >= 0) return;
  Forms.Add(FromQ(form->objectName()), form);
  TranslateForm(form);
}

void TQLanguage::UnregisterForm(QWidget* form) {
  if (!form) return;
  // Removes whatever entry holds that name, which need not be this very widget.
  const int index = Forms.IndexOf(FromQ(form->objectName()));
  if (index >= 0) Forms.Delete(index);
}

void TQLanguage::TranslateForm(QWidget* form) {
  form->setWindowTitle(TranslateToQ(ComponentKey(form->objectName())));
  TranslateChildren(form);
}

void TQLanguage::TranslateChildren(QObject* control) {
  for (QObject* child : control->children()) TranslateComponent(child);
}

void TQLanguage::TranslateComponent(QObject* component) {
  // Non-leaf widgets are walked before their own caption is set; objects that are not widgets,
  // such as actions, take the other branch.
  if (component->isWidgetType() && !IsLeaf(component)) {
    TranslateChildren(component);
  } else {
    // Leaves own nothing translated but the columns of a grid.
    for (QObject* child : component->children())
      if (qobject_cast<TGridColumn*>(child)) TranslateComponent(child);
  }
  const QString name = component->objectName();
  if (name.isEmpty() || name.startsWith("qt_")) return;  // Qt's own inner parts
  TranslateOwn(component);
}

void TQLanguage::TranslateOwn(QObject* c) {
  const QString name = c->objectName();
  const std::string key = ComponentKey(name);
  // The casts are tried in this order and the first that matches decides the branch, so one
  // component gets at most one caption.
  if (auto* styled = qobject_cast<TStyledLabel*>(c)) {
    styled->setText(TranslateToQ(key));
  } else if (auto* label = qobject_cast<QLabel*>(c)) {
    if (name != "NewEventBlinkLabel" && !name.startsWith("NoLang"))
      label->setText(TranslateToQ(key));
  } else if (auto* button = qobject_cast<QAbstractButton*>(c)) {
    button->setText(TranslateToQ(key));  // buttons, check boxes, radio and speed buttons
  } else if (auto* group = qobject_cast<QGroupBox*>(c)) {
    // A group box whose name gives the key "NoText", such as "NoTextGrp", keeps its title.
    if (key != "NoText" && !name.startsWith("NoLang")) group->setTitle(TranslateToQ(key));
  } else if (auto* page = qobject_cast<TTabSheet*>(c)) {
    page->SetCaption(TranslateToQ(key));
  } else if (auto* tree = qobject_cast<QTreeWidget*>(c)) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      TranslateTreeItem(*this, tree->topLevelItem(i));
  } else if (auto* menu = qobject_cast<QMenu*>(c)) {
    menu->setTitle(TranslateToQ(key));
  } else if (auto* action = qobject_cast<QAction*>(c)) {
    // Separators, and actions whose text is "-", keep their text.
    if (!action->isSeparator() && action->text() != "-") action->setText(TranslateToQ(key));
  } else if (auto* column = qobject_cast<TGridColumn*>(c)) {
    // Columns of kind Other keep the header they have.
    if (column->Kind() != TGridColumn::TKind::Other) column->SetHeader(TranslateToQ(key));
  }
}
