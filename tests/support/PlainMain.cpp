// A test main without a Qt application object, in folders of its own.
#include <gtest/gtest.h>

#include "support/OwnFolders.h"

int main(int argc, char** argv) {
  TOwnFolders folders;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
