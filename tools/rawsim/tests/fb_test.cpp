// The forward tube chambers and the gamma catcher as chambers of the
// simulation program: a gun's electrons and photons near the beam give the
// FD raw tree with the FB tube counts and the FE diode counts, and the
// truth per crossing and photon.
#include <gtest/gtest.h>

#include <cmath>

#include "testing/scratch.hpp"
#include "tools/rawsim/fb.hpp"
#include "tools/rawsim/fe.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/rawsim/tests/sim_test.hpp"

using namespace rawsim;
using rawsim_test::down;

namespace {

class FbFe : public rawsim_test::StoresTest {
 protected:
  xtavo_test::ScratchDir dir_{true};
};

TEST_F(FbFe, GunParticlesIntoTheForwardChambers) {
  // The segment and quadrant geometry the chambers work with.
  struct Case {
    double phi;
    int quadrant, segment;
  } cases[] = {{10, 1, 7}, {100, 2, 1}, {200, 3, 3}, {300, 4, 5}, {359, 4, 6}};
  for (const Case& c : cases) {
    EXPECT_EQ(fb::quadrant_of(c.phi), c.quadrant) << c.phi;
    EXPECT_EQ(fe::segment_of(c.phi), c.segment) << c.phi;
  }
  for (int pid : {11, 22}) {
    RunConfig rc;
    rc.events = 4;
    // Before the calorimeter: the FD raw tree is booked once for all three.
    rc.chambers = {"FB", "FE", "FK"};
    // 3.5 degrees: about 158 mm at the calorimeter, on the FE ring.
    rc.gun = {.on = true, .pid = pid, .lo = 40, .hi = 40, .theta_lo = 3.5, .theta_hi = 3.5, .phi_lo = 30,
              .phi_hi = 30, .multiplicity = 1};
    RunResult w = write_raw("fbfe.fz", rc);
    ASSERT_EQ(w.ierr, 0) << w.message;
    const int n = rawsim_test::read_events("fbfe.fz", [pid] {
      const int da = down(RCLINK.I(lk::kREV), 3);
      const int fdra = down(da, 14);
      ASSERT_GT(fdra, 0);
      const int side = down(down(fdra, 1), 1), left = down(down(fdra, 2), 1);
      ASSERT_GT(side, 0);
      ASSERT_GT(left, 0);
      const int fbr = down(side, 4), fer = down(side, 1);
      ASSERT_EQ(IQ(fbr - 1), 193);
      ASSERT_EQ(IQ(fer - 1), 16);
      EXPECT_GT(down(side, 5), 0) << "the FK bank beside them";
      // Tubes above the baseline: an electron's three planes, a photon none.
      int hit = 0;
      for (int k = 2; k <= 193; ++k)
        for (int half : {IQ(fbr + k) >> 16 & 0xFFF, IQ(fbr + k) & 0xFFF}) hit += half > 600;
      // The photon's segment (7 at 30 degrees) takes 40 GeV over 0.1 GeV a count.
      const int d13 = static_cast<int>(static_cast<uint32_t>(IQ(fer + 13)) >> 16);
      const int lex = down(RCLINK.I(lk::kREV), 1), chea = down(down(lex, 2), 4);
      const int fbmt = down(chea, fb::kTruthLink), femt = down(chea, fe::kTruthLink);
      ASSERT_GT(fbmt, 0);
      ASSERT_GT(femt, 0);
      if (pid == 11) {
        EXPECT_GE(hit, 3);
        EXPECT_LT(d13, 200);
        ASSERT_EQ(Q(fbmt + 1), 1.0f);
        EXPECT_EQ(Q(fbmt + 2), 1.0f) << "side";
        EXPECT_EQ(Q(fbmt + 3), 1.0f) << "quadrant";
        EXPECT_EQ(Q(fbmt + 4), 1.0f) << "inside";
        EXPECT_NEAR(Q(fbmt + 8), 2580 * std::tan(3.5 / 57.29578), 3.0);
        EXPECT_NEAR(Q(fbmt + 9), 30.0f, 0.5f);
        EXPECT_EQ(Q(femt + 1), 0.0f);
      } else {
        EXPECT_EQ(hit, 0);
        EXPECT_NEAR(d13, 500, 100);
        EXPECT_EQ(Q(fbmt + 1), 0.0f);
        ASSERT_EQ(Q(femt + 1), 1.0f);
        EXPECT_EQ(Q(femt + 3), 7.0f) << "segment";
        EXPECT_EQ(Q(femt + 4), 40.0f);
      }
    });
    EXPECT_EQ(n, 4);
  }
}

}  // namespace
