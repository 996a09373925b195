// The foreign-AP tests; with the program built they run inside one offscreen Qt application.
#include <gtest/gtest.h>

#include <cstdlib>

#ifdef WMXQV_FOREIGNAP_WINDOWS
#include <QApplication>
#endif

int main(int argc, char** argv) {
#ifdef WMXQV_FOREIGNAP_WINDOWS
  // Also when the test list is read, where the test's own environment is not set.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
#endif
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
