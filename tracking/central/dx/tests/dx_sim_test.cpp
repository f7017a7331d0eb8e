// DX on simulated events: the simulated track behind every hit from the
// cheat words of the jet-chamber digits, the expected loss of those tracks
// in the resolution rescaling, CTDT, and the pass without cheat words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "fortran/hollerith.hpp"
#include "hbook/hbook.hpp"
#include "tracking/central/dx/tests/dx_fixture.hpp"
#include "tracking/jet/jc/jc.hpp"

namespace {

using xtavo_test::book;

using dxt::lq;
using dxt::nd;

// A generated particle: its simulated track number, code, momentum, mass
// and charge.
struct Particle {
  int kine, pdg;
  float px, py, pz, mass, q;
};

class DxSimTest : public dxt::DxTest {
 protected:
  void SetUp() override {
    DxTest::SetUp();
    CRO.I(cro::kExperiment) = 1005;
    CJDPAR.R(56) = 0.0f;   // no drift angle
    CJDPAR.R(182) = 1.0f;  // charge scale 1
  }

  // The simulated run with a hand-made structure: only the resolution
  // rescaling, whose smearing is not needed (intrinsic resolution above
  // the wanted one), sin(theta) squared.
  void sim_run() {
    DXSETR();
    calibration(dx::kMcSmear);
    const int gn = DXLICO.I(dx::kDXGN);
    Q(gn + 33) = 1.0f, Q(gn + 34) = 0.5f, Q(gn + 36) = 2.0f;
    DXCALR();
    out.clear();
  }

  // The Monte-Carlo header below EX with the particle table and, unless
  // told otherwise, the cheat words of sector 1 (one per digit).
  void truth(const std::vector<Particle>& parts, const std::vector<int32_t>& cheat, bool with_cheat = true) {
    const int rev = RCLINK.I(lk::kREV);
    if (lq(rev, 1) <= 0) book(rev, 1, "EX  ", 3, 3);
    const int mc = book(lq(RCLINK.I(lk::kREV), 1), 2, "MC  ", 6, 20);
    IQ(mc + 7) = 150;
    const int gene = book(mc, 1, "GENE", 3, 6);
    IQ(gene + 1) = static_cast<int>(parts.size());
    IQ(gene + 5) = 22;
    const int tree = book(gene, 1, "TREE", 0, 22 * static_cast<int>(parts.size()), {.iod = 3});
    for (size_t i = 0; i < parts.size(); ++i) {
      const Particle& p = parts[i];
      const int b = tree + 22 * static_cast<int>(i);
      IQ(b + 1) = p.pdg, IQ(b + 7) = p.kine;
      Q(b + 11) = p.px, Q(b + 12) = p.py, Q(b + 13) = p.pz, Q(b + 15) = p.mass, Q(b + 16) = p.q;
    }
    mc_link() = lq(lq(RCLINK.I(lk::kREV), 1), 2);
    if (!with_cheat) return;
    const int chea = book(mc_link(), 4, "CHEA", 23, 23);
    const int cjch = book(chea, 2, "CJCH", 8, 8, {.iod = 3});
    const int cjce = book(cjch, 3, "CJCE", 24, 2);
    const int sh = book(cjce, 1, "CJSH", 11, 10);
    IQ(sh + 1) = static_cast<int>(cheat.size());
    const int c2 = book(sh, 2, "CJC2", 0, static_cast<int>(cheat.size()));
    for (size_t k = 0; k < cheat.size(); ++k) IQ(c2 + 1 + static_cast<int>(k)) = cheat[k];
    mc_link() = lq(lq(RCLINK.I(lk::kREV), 1), 2);
  }
  static int32_t& mc_link() { return RCLINK.I(lk::kMC); }

  // The expected loss with DX's constants in /CJDX/.
  static float expected(const Particle& p) {
    float save[10];
    for (int k = 0; k < 10; ++k) save[k] = CJDX.R(k + 1), CJDX.R(k + 1) = dx::con(dx::kDXGN, k + 1);
    const float e = CJDEDX(std::sqrt(p.px * p.px + p.py * p.py + p.pz * p.pz), p.mass, p.q);
    for (int k = 0; k < 10; ++k) CJDX.R(k + 1) = save[k];
    return std::min(e, 250.0f);
  }

  // A track of sector 1 dipping at cos(theta) = 0.6.
  static dxt::Track dipping(const std::vector<float>& q) {
    dxt::Track t = line_track(q);
    t.tanl = 0.75f;
    return t;
  }
};

const Particle kPion{1, 211, 0.3f, 0.0f, 0.4f, 0.139568f, 1.0f};
const Particle kProton{2, 2212, 0.4f, 0.0f, 0.3f, 0.93828f, 1.0f};

// The rescaled mean (m - E) max(0.2, sin^2) + E with E the mean expected
// loss of the hits whose simulated track is known, and CTDT with the track
// of every hit and the dominant one.
TEST_F(DxSimTest, ExpectedLossOfTheSimulatedTracksRescalesTheMean) {
  const std::vector<float> q = {31, 7, 19, 12, 55, 9, 14, 8, 23, 11};
  struct Case {
    std::vector<int32_t> cheat;
    int dominant, count;
  } cases[] = {
      {{1, 1, 1, 1, 1, 1, 1, 1, 2, 2}, 1, 8},
      {{2, 2, 2, 2, 2, 2, 1, 1, 1, 1}, 2, 6},
      {{1, 1, 0, 0, 77, 77, 77, 0, 0, 0}, 77, 3},  // unknown tracks carry no expected loss
  };
  for (const Case& c : cases) {
    sim_run();
    event({dipping(q)});
    truth({kPion, kProton}, c.cheat);
    DXBAT();
    const int de = ctde(1);
    ASSERT_GT(de, 0) << out;
    double e = 0;
    int known = 0;
    for (int32_t k : c.cheat)
      if (k == 1 || k == 2) e += expected(k == 1 ? kPion : kProton), ++known;
    e /= known;
    std::vector<float> s = q;
    std::sort(s.begin(), s.end());
    const double mean = std::accumulate(s.begin(), s.begin() + 7, 0.0) / 7;
    EXPECT_NEAR(Q(de + 1), (mean - e) * 0.64 + e, 2e-4 * mean) << c.dominant;
    EXPECT_EQ(IQ(de + 13) & dx::kMcSmear, dx::kMcSmear);
    const int dt = lq(de, 5);
    ASSERT_EQ(nd(dt), 12);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(IQ(dt + 1 + k), c.cheat[k]);
    EXPECT_EQ(IQ(dt + 11), c.dominant);
    EXPECT_EQ(IQ(dt + 12), c.count);
    EXPECT_EQ(count_lines("DX aborts."), 0) << out;
  }
}

// Without cheat words (or without the particle table) the pass ends at the
// first track measured with its one message; simulated data without a
// header gets no CTDT.
TEST_F(DxSimTest, PassWithoutCheatWordsEnds) {
  const std::vector<float> q = {10, 11, 12, 13, 14};
  for (int variant = 0; variant < 3; ++variant) {
    sim_run();
    event({dipping(q), dipping(q)});
    if (variant == 0) truth({kPion}, {}, false);
    if (variant == 1) truth({}, {1, 1, 1, 1, 1});
    if (variant == 2) {
      // Still packed: the chamber's unpacking did not run.
      truth({kPion}, {1, 1, 1, 1, 1});
      const int32_t l = lq(lq(lq(lq(lq(mc_link(), 4), 2), 3), 1), 2);
      IQ(l - 4) = fortran::hollerith("CJCP");
    }
    DXBAT();
    EXPECT_EQ(count_lines("Cheat words NOT available for rescaling. DX aborts."), 1) << variant << out;
    EXPECT_EQ(count_lines("DX aborts."), 1) << out;
    if (ctde(1) > 0) {
      EXPECT_EQ(Q(ctde(1) + 1), 0.0f);
    }
    EXPECT_LE(ctde(2), 0);
  }
}

// With histograms the dominant simulated track's species (a pi+, 3) is
// filled against the measured one.
TEST_F(DxSimTest, GeneratedAgainstMeasuredSpecies) {
  DXFFRD.I(dx::kHist) = 1;
  sim_run();
  event({dipping({31, 7, 19, 12, 55, 9, 14, 8, 23, 11})});
  truth({kPion, kProton}, {1, 1, 1, 1, 1, 1, 1, 2, 2, 2});
  DXBAT();
  ASSERT_GT(ctde(1), 0) << out;
  HCDIR("//PAWC/DX", " ");
  int n4 = 0;
  HNOENT(4, n4);
  HRESET(0, " ");  // the next test books into empty histograms
  HCDIR("//PAWC", " ");
  DXFFRD.I(dx::kHist) = 0;
  EXPECT_EQ(n4, 1);
}

}  // namespace
