// A test main with a Qt Gui application (fonts, documents, PDF) and no
// widgets, on the offscreen platform by default, in folders of its own.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "support/OwnFolders.h"

int main(int argc, char** argv) {
  TOwnFolders folders;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
