// A test main with a Qt application object, for tests that need an event loop,
// in folders of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "support/OwnFolders.h"

int main(int argc, char** argv) {
  TOwnFolders folders;
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
