// What the sets share: the dispatcher's card selects them and leaves
// //PAWC current; one number in two sets or two algorithm sub-directories
// is two histograms, booked and filled apart.
#include <gtest/gtest.h>

#include "fortran/hollerith.hpp"
#include "tracking/siassoc_monitor/tests/csmon_fixture.hpp"

namespace {

using xtavo_test::SiEvent;

class CsMonitorFrame : public xtavo_test::CsMonitorTest<xtavo_test::CsGeometryTest> {
 protected:
  void SetUp() override {
    CsMonitorTest::SetUp();
    framework::set_geant_constants();
  }
  SiEvent ev;
};

TEST_F(CsMonitorFrame, CardSelectsTheSetsAndOneNumberIsTwoHistograms) {
  ev.book(2);
  ev.association(2, {0, 0, 0, 0, 0, 0, 0, 0});
  ev.association(4, {0, 0, 0, 0, 0, 0, 0, 0});
  for (int t = 1; t <= 2; ++t) {
    const int ct = SiEvent::track(t);
    const int f = LQ(ct - 1);
    IQ(f + 2) = 11;
    // Track 1 with algorithm 2, track 2 with algorithm 4, at different pT.
    const int g = SiEvent::bank(ct, 2, "CSCF", 20, 98);
    IQ(g + 2) = (t == 1 ? 2000000 : 4000000) + 11;
    for (int l : {f, g}) {
      Q(l + 38) = Q(l + 39) = t == 1 ? 1.0f : 10.0f;
      Q(l + 21) = Q(l + 18) = Q(l + 30) = Q(l + 25) = Q(l + 89) = Q(l + 84) = 1e-6f;
    }
  }
  csff_i(csff::kHist, 1) = fortran::hollerith("137 ");
  HCDIR("//PAWC", " ");
  CSHIST();
  EXPECT_EQ(current(), "//PAWC");
  EXPECT_EQ(count("CSHIS1"), 40);
  EXPECT_EQ(count("CSHIS3"), 166);
  EXPECT_EQ(count("CSHIS6"), -1);
  // 401: 2-D in set 1, 1-D in set 3.
  EXPECT_EQ(hist("CSHIS1", 401)->kind, hbook::Kind::H2);
  EXPECT_EQ(hist("CSHIS3", 401)->kind, hbook::Kind::H1);
  EXPECT_EQ(hist("CSHIS3", 401)->title, "Radius, SI(x) cheat hits");
  // 1101 of ISI2 holds the fit of algorithm 2 only, that of ISI4 the fit
  // of algorithm 4 only, ISI0 both fits without silicon.
  EXPECT_EQ(entries("CSHIS7/ISI2", 1101), 1);
  EXPECT_EQ(entries("CSHIS7/ISI4", 1101), 1);
  EXPECT_EQ(entries("CSHIS7/ISI0", 1101), 2);
  EXPECT_NEAR(hist("CSHIS7/ISI2", 1101)->swx, 0, 1e-6);
  EXPECT_NEAR(hist("CSHIS7/ISI4", 1101)->swx, 1, 1e-6);
  EXPECT_EQ(entries("CSHIS7", 1001), 1);
  // A second event: set 1 no more, the others again.
  CSHIST();
  EXPECT_EQ(entries("CSHIS7/ISI4", 1101), 2);
  EXPECT_EQ(entries("CSHIS1", 401), 30);
}

}  // namespace
