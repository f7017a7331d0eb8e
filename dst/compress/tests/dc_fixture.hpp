// A job with the compressed-DST tables of the program's QG version defined
// and every message printed.
#pragma once
#include "dst/compress/dc.hpp"
#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "testing/job_fixture.hpp"

namespace dc_test {

class TablesTest : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
    DCCOM.clear();
    dc::reset_state();
    dc::define_fixed_groups();
    int v = qg::kProgramVersion;
    DCDEFI(v);
    out.clear();
  }
};

}  // namespace dc_test
