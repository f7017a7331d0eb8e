// The fresh-job fixture of the test programs: the start-up of its level
// once per process, the first-call state forgotten and unit 6 captured into
// out for each test. Folders derive their own fixtures from it.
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
    start_job(level_);
    reset_first_calls();
    PrintTest::SetUp();
  }

 private:
  Start level_;
};

}  // namespace xtavo_test
