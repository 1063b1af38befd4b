#pragma once
// What the running window does when the program is started again: it comes
// to the front and opens the settings file that start was given, as Open
// does (asking first about unsaved values). While a command or a dialog is
// under way the file waits for it.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class TMainFormFrm;

class TSecondStarts : public QObject {
  Q_OBJECT

 public:
  explicit TSecondStarts(TMainFormFrm& window);
  // The files a second start named; none: it only wants the window shown.
  void Take(const QStringList& files);
  // A file waits for the command or dialog under way.
  bool Waiting() const { return !FPending.isEmpty(); }

 private:
  void OpenWhenIdle();

  TMainFormFrm& FWindow;
  QString FPending;
  QTimer FRetry;
};
