// Pole-tip muon candidates made by the pole-tip processor from a road of
// strips, through MM: the candidate track, its merge into the end-cap track
// along it, and the MUON block of the merged track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "calorimetry/hadron/hp.hpp"
#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "muon/mm/tests/mm_fixture.hpp"

using namespace mmtest;

namespace {

// A strip address: end, sector, layer, strip.
int saddr(int e, int s, int l, int k) { return e * 1000000 + s * 100000 + l * 100 + k; }

struct Candidate {
  int n = 0, code1 = 0, code2 = 0;
  float theta = 0, dtheta = 0, phi = 0, dphi = 0, z = 0, slope = 0, chi2 = 0;
};

class MmPoleTip : public MmTest {
 protected:
  void SetUp() override {
    MmTest::SetUp();
    HPINIT();
    HPCADF();
    HPTLIN.clear();
  }
  // The calibrated strips of one event under a fresh HP top bank, then the
  // pole-tip steps up to the muon candidates.
  static void pole_tip_event(const std::vector<int>& strips) {
    const int lhc = book(RCLINK.I(lk::kREV), 6, "HC  ", 4, 0);
    RCLINK.I(lk::kHC) = lhc;
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kHC), -3, "HP  ", 2, 2, 10, 2, 0);
    RCLINK.I(lk::kHP) = l;
    const int m = static_cast<int>(strips.size());
    const int ca = book(l, 1, "HPCA", 0, 2 + m, {.iod = 3});
    Q(ca + 1) = 0, Q(ca + 2) = static_cast<float>(m);
    for (int k = 0; k < m; ++k) Q(ca + 3 + k) = static_cast<float>(strips[static_cast<size_t>(k)]);
    HPTLIN.I(hp::kHpca) = ca;
    HPTCLU();
    HPSCLU();
    HPNOMU();
    HPMUBA();
  }
  static Candidate candidate(int k) {
    Candidate c;
    std::vector<float> a(500), b(500), z(500);
    HPFMUB(k, c.n, c.code1, c.code2, c.theta, c.dtheta, c.phi, c.dphi, c.z, c.slope, c.chi2, a.data(), b.data(),
           z.data());
    return c;
  }
  // An end-cap track through the origin along (theta, phi), its point at
  // the chambers' reference plane.
  static Line along(double theta, double phi) {
    const double st = std::sin(theta), ct = std::cos(theta), t = 539.55 / std::fabs(ct);
    return {{t * st * std::cos(phi), t * st * std::sin(phi), t * ct}, {st * std::cos(phi), st * std::sin(phi), ct}};
  }
  // One road on end cap 1 (-Z), leaning by one strip every two layers.
  static std::vector<int> road() {
    std::vector<int> r;
    for (int layer = 1; layer <= 10; ++layer) r.push_back(saddr(1, 4, layer, 20 + layer / 2));
    return r;
  }
};

TEST_F(MmPoleTip, CandidateFromStripsMergesIntoTheEndcapTrack) {
  new_event(false, true);
  pole_tip_event(road());
  int n = 0;
  HPFNMU(n);
  ASSERT_EQ(n, 1);
  const Candidate c = candidate(1);
  ASSERT_EQ(c.n, 10);
  EXPECT_LT(std::cos(c.theta), 0.0f);
  endcap_tracks({along(c.theta, c.phi)});
  MMBAT();
  // The candidate went into the end-cap track: one track of code 2020 with
  // the candidate's ten strips after the track's own records.
  EXPECT_EQ(codes(), (std::vector<int>{2020}));
  EXPECT_EQ(IQ(mm() + 5), 1);
  EXPECT_EQ(IQ(mms() + 35), 1);
  const int l = tracks()[0];
  EXPECT_EQ(IQ(l + 7), 10);
  EXPECT_EQ(nd(l), 30 + 16 + 40);
  EXPECT_NE(link(l, 5), 0);  // the HPMU bank
  QGMUON();
  int nmu = 0;
  QGNBLK("MUON", nmu);
  ASSERT_EQ(nmu, 1);
  int v = 0, oki = 0, okr = 0;
  float r = 0;
  QGFWRD("MUON", 1, QGMIPA.JMKODE, v, oki, QGMRPA.JMPHI, r, okr);
  EXPECT_EQ(v, 2020);
  EXPECT_FLOAT_EQ(r, Q(l + 26));
}

// A track pointing a quarter turn away keeps the candidate apart.
TEST_F(MmPoleTip, CandidateAwayFromTheTrackStaysAlone) {
  new_event(false, true);
  pole_tip_event(road());
  const Candidate c = candidate(1);
  endcap_tracks({along(c.theta, c.phi + 1.5)});
  MMBAT();
  std::vector<int> got = codes();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<int>{20, 2000}));
  EXPECT_EQ(IQ(mms() + 35), 0);
  QGMUON();
  int nmu = 0;
  QGNBLK("MUON", nmu);
  EXPECT_EQ(nmu, 2);
}

// The candidate's azimuth error is taken ten times the stored one, in its
// own track (word 27 its square) and in the merging, where a track turned
// away by 0.95 and by 1.05 times the azimuth difference that gives the cut's
// probability merges and does not.
TEST_F(MmPoleTip, AzimuthErrorTakenTenTimes) {
  new_event(false, true);
  pole_tip_event(road());
  const Candidate c = candidate(1);
  endcap_tracks({along(c.theta, c.phi + 1.5)});
  MMBAT();
  int lt = 0, lm = 0;
  for (int l : tracks()) (IQ(l + 1) == 2000 ? lt : lm) = l;
  ASSERT_GT(lt, 0);
  ASSERT_GT(lm, 0);
  const double f = 10.0 * c.dphi, th = c.theta, e = c.dtheta;
  EXPECT_NEAR(Q(lt + 27), f * f, 1e-6 * f * f);
  const double phi = Q(lt + 26), st = std::sin(th), ct = std::cos(th);
  EXPECT_NEAR(Q(lt + 23), std::hypot(st * std::sin(phi) * f, ct * std::cos(phi) * e), 1e-5);
  // The end-cap track's own azimuth error is the same at any azimuth.
  const double m27 = Q(lm + 27), cut = -2.0 * std::log(static_cast<double>(MMCUTS.R(mmc::kMergeHp)));
  ASSERT_GT(f * f, 5 * m27);
  for (const double k : {0.95, 1.05}) {
    new_event(false, true);
    pole_tip_event(road());
    const double dphi = std::sqrt(k * k * cut * (f * f + m27));
    endcap_tracks({along(c.theta, c.phi + dphi)});
    MMBAT();
    std::vector<int> got = codes();
    std::sort(got.begin(), got.end());
    const std::vector<int> want = k < 1 ? std::vector<int>{2020} : std::vector<int>{20, 2000};
    EXPECT_EQ(got, want) << k;
  }
}

}  // namespace
