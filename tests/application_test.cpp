// What escapes an event handler is shown, and the program goes on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <stdexcept>

#include "app/Application.h"
#include "support/OwnFolders.h"

namespace {

class TFailingHandler : public QObject {
 protected:
  // Two user event types throw, one a std::runtime_error and one an int, so both the exception's
  // text and the fallback wording get reported; other events go to QObject::event.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::runtime_error("the handler failed");
    if (e->type() == QEvent::User + 1) throw 42;
    return QObject::event(e);
  }
};

// Collects each reported text in order, for the comparison at the end.
QStringList gReported;

}  // namespace

TEST(Application, AFailureInAnEventHandlerIsShownNotFatal) {
  // The cast holds because main constructs a TApplication before any test runs.
  auto* app = static_cast<TApplication*>(QCoreApplication::instance());
  app->Report = [](const QString& what) { gReported << what; };
  TFailingHandler handler;
  QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
  QCoreApplication::postEvent(&handler, new QEvent(static_cast<QEvent::Type>(QEvent::User + 1)));
  // Delivers both posted events; reaching the check afterwards shows neither throw ended the
  // program.
  QCoreApplication::processEvents();
  EXPECT_EQ(gReported, (QStringList{"the handler failed", "An unknown error occurred."}));
}

int main(int argc, char** argv) {
  TOwnFolders folders;
  // Uses the offscreen platform only when none is set, so the tests run without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
