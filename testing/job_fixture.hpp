// The fresh-job fixture of the test programs: for each test a fresh job of
// its level (the job's whole state reset, then its start-up) and unit 6
// captured into out. Folders derive their own fixtures from it.
#pragma once
#include <gtest/gtest.h>

#include "testing/job.hpp"
#include "testing/print_fixture.hpp"

namespace xtavo_test {

class JobTest : public PrintTest {
 protected:
  // show: an environment variable that, when set, lets the printing through.
  explicit JobTest(Start level = Start::Framework, const char* show = nullptr) : PrintTest(show), level_(level) {}

  void SetUp() override {
    fresh_job(level_);
    PrintTest::SetUp();
  }

 private:
  Start level_;
};

}  // namespace xtavo_test
