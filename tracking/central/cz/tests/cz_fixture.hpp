// The CZ tests' fixture: a job with the framework's trees, CZ's cards set
// up once, an event with DA and CD, and helpers that book raw banks and a
// calibration structure by hand.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fortran/fortran.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/cz_state.hpp"
#include "testing/job_fixture.hpp"
#include "tracking/central/cz/cz.hpp"
#include "zebra/zebra.hpp"

namespace czt {

inline int lq(int l, int k) { return l > 0 && IQ(l - 2) >= k ? LQ(l - k) : 0; }

class CzTest : public xtavo_test::JobTest {
 protected:
  CzTest() : JobTest(xtavo_test::Start::Framework, "XTAVO_SHOW_CZ") {}

  void SetUp() override {
    JobTest::SetUp();
    xtavo_test::reset_z_chambers();
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
    for (int k : {cro::kExperiment, cro::kRun, cro::kEvent, cro::kDebug, cro::kEventsRead}) CRO.I(k) = 0;
    CRO.I(cro::kExperiment) = 5;
    CRO.I(cro::kRun) = 5000;
    CRO.I(cro::kEvent) = 10;
    drop_dac_link3();
    RCLINK.I(cz::kCzsLink) = 0;
    CZSETR();
    event();
    out.clear();
  }

  // A fresh event: REV with its tree and an empty DA at REV link 3.
  static void event() {
    xtavo_test::new_event();
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -3, "DA  ", 23, 23, 23, 2, 0);
    RCLINK.I(lk::kDA) = l;
  }

  // CZRA at DA link 3 with its data words from 1 (the rest zero).
  static int czra(const std::vector<uint32_t>& words = {}) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -3, "CZRA", 4, 4, 25, 2, 0);
    for (std::size_t i = 0; i < words.size(); ++i) IQ(l + 1 + static_cast<int>(i)) = static_cast<int32_t>(words[i]);
    return l;
  }

  static void drop_dac_link3() {
    const int ldac = RCLINK.I(lk::kDAC);
    if (lq(ldac, 3) > 0) MZDROP(ixstor(), LQ(ldac - 3), " ");
  }

  // A calibration structure at DAC link 3 with the sub-structures asked
  // for (1 CZCA, 2 CZGE, 3 CZMX, 4 CZGO, 5 CZCF). Returns CZCT.
  static int calibration(std::vector<int> subs = {1, 2, 3, 4, 5}, int npart = 2) {
    drop_dac_link3();
    int32_t lct = 0;
    MZBOOK(ixcons(), lct, RCLINK.I(lk::kDAC), -3, "CZCT", 5, 5, 50, 2, 0);
    IQ(lct + 10) = 12;
    IQ(lct + 11) = npart;
    IQ(lct + 12) = 4;
    for (int s : subs) {
      static const char* names[6] = {"", "CZCA", "CZGE", "CZMX", "CZGO", "CZCF"};
      static const int nl[6] = {0, 24, 24, 12, 0, 0};
      static const int nd[6] = {0, 10, 10, 0, 100, 17};
      int32_t l = 0;
      MZBOOK(ixcons(), l, LQ(RCLINK.I(lk::kDAC) - 3), -s, names[s], nl[s], nl[s], nd[s], 3, 0);
    }
    return LQ(RCLINK.I(lk::kDAC) - 3);
  }
};

}  // namespace czt
