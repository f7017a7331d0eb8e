// Test main: one widget application on the offscreen platform for all
// tests, and the display application built once on the job.
#include <gtest/gtest.h>

#include <QApplication>

#include "display_app/tests/shell_fixture.hpp"
#include "gfx/app.hpp"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  unsetenv("XTAVO");
  QApplication app(argc, argv);
  gfx::App::instance();
  shelltest::ensure_app();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
