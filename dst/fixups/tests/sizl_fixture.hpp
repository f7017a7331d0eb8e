// The silicon-improvement tests' job: messages of every code shown, the
// QGSIZL, QGSIZR and QGSIZV cards at their defaults, the job's improvement
// state new; the cards restored after the test.
#pragma once
#include "dst/fixups/fixups.hpp"
#include "dst/qg.hpp"
#include "testing/job_fixture.hpp"

namespace fixuptest {

class SizlTest : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    RECNTL.I(1) = 0;
    for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 1000000;
    saved_ = QGSIZC;
    for (int k = 1; k <= 10; ++k) QGSIZC.I(k) = 0;
    for (int k = 11; k <= 110; ++k) QGSIZC.R(k) = -99.0f;
    QGSIZC.I(112) = 0;
    qgsizl::forget();
    qgsizs::forget();
    qgsizo::forget();
  }
  void TearDown() override {
    QGSIZC = saved_;
    qgsizl::forget();
    qgsizo::forget();
    JobTest::TearDown();
  }

 private:
  decltype(QGSIZC) saved_;
};

}  // namespace fixuptest
