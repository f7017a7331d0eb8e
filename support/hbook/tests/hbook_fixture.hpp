// The fixture of the HBOOK tests: a fresh store of 200,000 words for each
// test, the messages printed on unit 6 captured in msgs.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "hbook/hbook.hpp"
#include "testing/print.hpp"

namespace hbook_test {

struct HbookTest : ::testing::Test {
  std::string msgs;
  xtavo_test::PrintCapture capture{msgs};
  void SetUp() override {
    hbook::reset_all();
    HLIMIT(-200000);
  }
  // The current directory.
  std::string pwd() {
    std::string p;
    HCDIR(p, "R");
    return p;
  }
};

}  // namespace hbook_test
