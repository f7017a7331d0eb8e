// The ANAL process: the sector selection, the track classes, the sums of
// the hit deviations on simulated muon pairs and the resolution summary.
#include <cmath>
#include <random>

#include "fortran/intrinsics.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;


class CvAnal : public cvtest::CvTest {
 protected:
  void SetUp() override {
    CvTest::SetUp();
    job();
  }
  void sectors(std::initializer_list<float> v) {
    for (int k = 0; k < 10; ++k) CVFFRD.R(cvf::CVASECT + k) = -1;
    reals(cvf::CVASECT, v);
  }
  // Simulated muon pairs through HITS, PATR, MATC and ANAL.
  void run(int events, unsigned seed = 9) {
    for (const auto& words : simulate(events, seed)) {
      chain(words, kMatc);
      CVANAL();
      ASSERT_EQ(kill_code(), 0);
    }
  }
  static std::vector<std::vector<int32_t>> simulate(int events, unsigned seed) {
    std::vector<std::vector<int32_t>> out;
    rawsim::CvChamber cv(rawsim::CvCalib::defaults(), rawsim::CvConfig{});
    const rawsim::SwimConfig sc = cvtest::chamber_swim();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    for (int e = 0; e < events; ++e) {
      const double phi = 2 * fortran::pi<double> * u(rng), c = 1.6 * u(rng) - 0.8, p = 3 + 5 * u(rng), s = std::sqrt(1 - c * c);
      std::vector<rawsim::Trajectory> tr;
      for (int k = 0; k < 2; ++k) {
        const double sg = k == 0 ? 1 : -1;
        tr.push_back(rawsim::swim_one({0, 0, 0}, {sg * p * s * std::cos(phi), sg * p * s * std::sin(phi), sg * p * c},
                                      sg, 1e30, sc));
      }
      rawsim::Counters cnt;
      cv.simulate(tr, cnt);
      out.push_back(cv.cvra_words());
    }
    return out;
  }
  // Count, sum and square of a CVAW word group summed over all wires of the axial sectors.
  std::array<double, 3> total(int word) {
    std::array<double, 3> t{};
    const int lat = CVLINK.I(cvl::LCVAT);
    for (int s = 1; s <= 36; ++s) {
      const int las = link(lat, s);
      for (int w = 1; live(las) && w <= zebra::bank::nl(las); ++w)
        for (int k = 0; k < 3; ++k) t[static_cast<size_t>(k)] += Q(link(las, w) + word + k);
    }
    return t;
  }
};

TEST_F(CvAnal, WithoutSectorsNothingIsAccumulated) {
  CVIANA();
  const int lat = CVLINK.I(cvl::LCVAT);
  ASSERT_TRUE(live(lat));
  EXPECT_EQ(IQ(lat + 1), 72);
  for (int s = 1; s <= 72; ++s) EXPECT_EQ(link(lat, s), 0) << s;
  run(2);
  EXPECT_EQ(IQ(lat + 2), 5);  // the run of the first event
  EXPECT_EQ(IQ(lat + 3), 2);
  out.clear();
  CVFANA();
  const auto l = lines();
  ASSERT_GE(l.size(), 7u);
  EXPECT_EQ(l[3], "                              ZELM Vertex Chamber Resolution Tables");
  EXPECT_EQ(l[6], "                    Run       5     Number of events analysed =        2");
  EXPECT_TRUE(printed(" Track Cuts for the Processor - Standard Analysis"));
  EXPECT_FALSE(printed("Resolution Summary"));
}

TEST_F(CvAnal, TrackClassesAddUp) {
  // Subcode 0 with the units digit; 1, 10 and 11 with the tens and
  // hundreds; any other subcode always.
  double n[4] = {};
  const float classes[4] = {1, 110, 111, 0};
  static const auto events = simulate(8, 4);
  for (int c = 0; c < 4; ++c) {
    CvTest::SetUp();
    job();
    CVFFRD.R(cvf::CVANAL + 1) = classes[c];
    sectors({1, 72});
    CVIANA();
    for (const auto& words : events) {
      chain(words, kMatc);
      CVANAL();
    }
    n[c] = total(253)[0] + total(256)[0];
  }
  EXPECT_GT(n[0], 100);
  EXPECT_DOUBLE_EQ(n[0] + n[1] - n[3], n[2]);
}

TEST_F(CvAnal, DeviationsOfSimulatedHitsAndTheSummary) {
  sectors({1, 36});
  CVIANA();
  run(30);
  // Both stagger sides of the r-phi deviations, in microns.
  const auto p = total(253), m = total(256);
  ASSERT_GT(p[0], 100);
  ASSERT_GT(m[0], 100);
  for (const auto& t : {p, m}) {
    const double mean = t[1] / t[0], spread = std::sqrt(t[2] / t[0] - mean * mean);
    EXPECT_GT(spread, 10);
    EXPECT_LT(spread, 200);
    EXPECT_LT(std::fabs(mean), spread / 3);
  }
  // Row 6 of the drift-distance block holds what its five bins hold.
  const auto all = total(31);
  double bins = 0;
  for (int b = 0; b < 5; ++b) bins += total(6 * b + 1)[0];
  EXPECT_DOUBLE_EQ(all[0], bins);
  out.clear();
  CVFANA();
  EXPECT_TRUE(printed(" Resolution Summary  -  number of hits in Sector"));
  EXPECT_FALSE(printed("Sector  37"));
}

TEST_F(CvAnal, ResolutionTablesOfASectorWithEnoughHits) {
  CVFFRD.R(cvf::CVANAL) = 2;
  sectors({1, 36});
  CVIANA();
  // Wire 4 of sector 1: 20 deviations of +-10 microns in bin 3 of the
  // drift-distance block (and its row 6), and hits enough for the tables.
  const int lat = CVLINK.I(cvl::LCVAT), law = link(link(lat, 1), 4);
  ASSERT_TRUE(live(law));
  Q(law + 31) = 20, Q(law + 32) = 0, Q(law + 33) = 20 * 100.0f;
  Q(law + 13) = 20, Q(law + 14) = 0, Q(law + 15) = 20 * 100.0f;
  Q(law + 253) = 120;
  out.clear();
  CVFANA();
  EXPECT_TRUE(printed(" R-PHI resolutions from fit in microns as function of drift distance in cm - Sector  1"));
  EXPECT_TRUE(printed("                        -1.50 - -0.60     -0.60 - -0.20     -0.20 -  0.20      0.20 -  0.60      0.60 -  1.50"));
  // Wire 4: 10 +- 10/sqrt(40) in row 6 and bin 3, nothing elsewhere.
  EXPECT_TRUE(printed("  4  10.0 +/-   1.6     0.0 +/-   0.0     0.0 +/-   0.0    10.0 +/-   1.6     0.0 +/-   0.0     0.0 +/-   0.0"));
  EXPECT_TRUE(printed("  1   0.0 +/-   0.0"));
  EXPECT_TRUE(printed("    Sample       20                 0                 0                20                 0                 0"));
  EXPECT_TRUE(printed("     Weighted means of table entries"));
  EXPECT_TRUE(printed(" Z resolutions from fit in cm as function of pulse height - Sector  1"));
  EXPECT_TRUE(printed(" Resolution Summary  -  number of hits in Sector   2  is less than  100"));
}

TEST_F(CvAnal, CardErrorsWarn) {
  sectors({0, 80, 3, -1});
  card(cvf::CVABINS, {"QQQQ"});
  CVIANA();
  EXPECT_TRUE(printed("Sectors    0  80 out of range on CVASECT card"));
  EXPECT_TRUE(printed(" QQQQ is not a recognised argument for a CVABINS card"));
  EXPECT_EQ(messages("CVIANA", 1), 1);
  EXPECT_EQ(messages("CVIANA", 2), 1);
  EXPECT_TRUE(live(link(CVLINK.I(cvl::LCVAT), 3)));
  EXPECT_FALSE(live(link(CVLINK.I(cvl::LCVAT), 4)));
}

}  // namespace
