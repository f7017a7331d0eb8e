// The fixture of the silicon lookup tests: a fresh job and event with the
// two-barrel geometry booked under DAC, dropped again after each test.
#pragma once
#include <cstdint>

#include "framework/blocks.hpp"
#include "testing/job.hpp"
#include "testing/job_fixture.hpp"
#include "testing/si_geometry.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace xtavo_test {

class SiGeometryTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    new_event();
    g.book();
    out.clear();
  }
  void TearDown() override {
    if (int32_t l = zebra::bank::down(RCLINK.I(lk::kDAC), 20)) MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
    JobTest::TearDown();
  }
  SiGeometry g;
};

}  // namespace xtavo_test
