// A settings file handed over by a second start of the program (a double
// click on a .qst while the window runs).
#include "app/Main.h"

void TMainFormFrm::OpenHandedOverFile(const QString& name) {
  TCommandScope command(*this);
  if (!MayDropChanges(TDropKind::Replaced)) return;
  OpenSettingsFile(name);
}
