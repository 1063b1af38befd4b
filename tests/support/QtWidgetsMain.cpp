// A test main with a widget application, on the offscreen platform by default,
// in folders of its own.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/OwnFolders.h"

int main(int argc, char** argv) {
  TOwnFolders folders;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
