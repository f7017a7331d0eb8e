// Muon identification: the match of a track with its segment against
// closed forms, the event passes, the weights, and the cut groups.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "physics/pid/detail/muon.hpp"
#include "physics/pid/tests/pid_fixture.hpp"

namespace {

using idtest::MuonPair;
using idtest::put;
using idtest::put_muon_track;
using idtest::put_segment;

class Muon : public idtest::Pid {
 protected:
  static float w(int k) { return IDMUVR.R(k); }
  static int iw(int k) { return IDMUVR.I(k); }
};

TEST_F(Muon, DifferencesErrorsAndPullsOfTheMatch) {
  const MuonPair m;
  const double d = 0.004;  // the segment further round in phi
  put_muon_track(1, 1, m);
  MuonPair s = m;
  s.ph += d;
  put_segment(1, s);
  IDMUFL(1);
  EXPECT_EQ(iw(24), 0);
  EXPECT_NEAR(w(12), d, 1e-5) << "position phi";
  EXPECT_NEAR(w(13), 0, 1e-5);
  EXPECT_NEAR(w(14), d, 1e-5) << "direction phi";
  EXPECT_NEAR(w(15), 0, 1e-5);
  // Position phi error: extrapolation, track angle, segment position.
  const double j = m.r * (std::cos(d) - 1), v1 = 1 + 1e-4 * j * j;
  const double rho_t = m.r * std::cos(d) * std::sin(m.th), rho_s = m.r * std::sin(m.th);
  const double sig = std::sqrt(v1 / (rho_t * rho_t) + 1e-6 + 1 / (rho_s * rho_s));
  EXPECT_NEAR(w(16), sig, 1e-6 + 1e-4 * sig);
  EXPECT_NEAR(w(20), d / sig, 1e-3 * d / sig);
  EXPECT_NEAR(w(10), d / sig, 1e-3 * d / sig) << "position chi";
  EXPECT_EQ(iw(39), 1) << "its best segment";
  EXPECT_NEAR(w(41), d, 1e-5);
}

TEST_F(Muon, WeightsOfBarrelEndcapAndHadronBarrelSegments) {
  struct Case {
    const char* what;
    int kode, izflag;
    double dz, dphi;
    std::function<bool(double)> want;
  } cases[] = {
      {"MB matched", 2, 1, 0, 0, [](double x) { return std::fabs(x - 1) < 1e-3; }},
      {"MB z offset, x-y only", 2, 0, 5, 0, [](double x) { return std::fabs(x - 1) < 1e-3; }},
      {"MB z offset, with z", 2, 1, 5, 0, [](double x) { return x < 0.5; }},
      {"ME matched", 20, 1, 0, 0, [](double x) { return std::fabs(x - 1) < 1e-3; }},
      // P <= 15 GeV: VPHI = VPMU / 10, chi2 = dphi^2 / VPHI = 10.
      {"HB", 200, 1, 0, 0.01, [](double x) { return std::fabs(x - std::exp(-5.0)) < 1e-3 * std::exp(-5.0); }},
  };
  for (const Case& c : cases) {
    id::reset();
    MuonPair m;
    put_muon_track(1, 1, m);
    MuonPair s = m;
    s.ph += c.dphi;
    put_segment(1, s, c.kode);
    if (c.dz != 0) put("MUON", 1, {{"KODE", double(c.kode)}}, {{"X", s.r * std::sin(s.th) * std::cos(s.ph)},
                                                              {"Y", s.r * std::sin(s.th) * std::sin(s.ph)},
                                                              {"Z", s.r * std::cos(s.th) + c.dz}, {"DX", 1.0},
                                                              {"DY", 1.0}, {"DZ", 1.0}, {"PHI", s.ph},
                                                              {"MTHE", s.th}, {"DPHI", 1e-4}, {"DCOT", 1e-4}});
    float weight = -1;
    int ierr = -1;
    IDMUWT(1, 1, c.izflag, weight, ierr);
    EXPECT_EQ(ierr, 0) << c.what;
    EXPECT_TRUE(c.want(weight)) << c.what << ": " << weight;
  }
}

// Track 1 through a clean hadron-calorimeter segment and a barrel chamber
// segment: 1 + 10 (clean, good) + 2 (chambers) + 20 (direction) + 300 +
// 1000 (best track of its segment).
TEST_F(Muon, Idmu90CodesAddUp) {
  MuonPair m;
  m.th = 0.9;  // |cos| above 0.46
  put_muon_track(1, 1, m);
  put("CTRK", 1, {{"IMUO", 1}, {"MMSK", double(0xF | 3 << 18)}},
      {{"P", 3.0}, {"PZ", 3.0 * std::cos(m.th)}, {"PHI0", m.ph}, {"THMU", m.th}, {"PHMU", m.ph}, {"THDM", m.th},
       {"PHDM", m.ph}, {"RMUO", m.r}, {"VTMU", 1.0}, {"VPMU", 1e-4}, {"THHC", m.th}, {"PHHC", m.ph},
       {"DTHH", 0.01}, {"DPHH", 0.01}, {"DTHM", 0.001}, {"DPHM", 0.001}});
  put_segment(1, m);
  put("MUON", 1, {{"KODE", 2}, {"IHCA", 1}},
      {{"X", m.r * std::sin(m.th) * std::cos(m.ph)}, {"Y", m.r * std::sin(m.th) * std::sin(m.ph)},
       {"Z", m.r * std::cos(m.th)}, {"PHI", m.ph}, {"MTHE", m.th}, {"CHHB", 5.0}, {"DX", 1}, {"DY", 1}, {"DZ", 1}});
  put("HCAL", 1, {{"NSTR", 8}, {"NL14", double(0x01010101)}, {"NL58", double(0x01010101)}},
      {{"THET", m.th}, {"PHI", m.ph}, {"DTHE", 0.01}, {"DPHI", 0.01}});
  // Track 2 points to a segment far off in phi: probability 0, yet the
  // best (and only) track of its segment.
  MuonPair f = m;
  f.ph = 4.0;
  put_muon_track(2, 2, f);
  MuonPair g = f;
  g.ph += 0.3;
  put_segment(2, g);
  // Track 3 points nowhere.
  put("CTRK", 3, {{"IMUO", 0}}, {{"P", 2.0}});
  IDMUFL(1);
  EXPECT_EQ(iw(2), 1333);
  EXPECT_EQ(iw(5), 8);
  EXPECT_EQ(iw(6), 8);
  EXPECT_EQ(iw(7), 4);
  EXPECT_EQ(iw(8), 2);
  EXPECT_FLOAT_EQ(w(3), 0.0f);
  IDMUFL(2);
  EXPECT_EQ(iw(2), 1000);
  IDMUFL(3);
  EXPECT_EQ(iw(2), 0);
  EXPECT_FLOAT_EQ(w(3), 0.0f);
  for (int k = 10; k <= 15; ++k) EXPECT_FLOAT_EQ(w(k), 9999.9f) << k;
  for (int k = 16; k <= 19; ++k) EXPECT_FLOAT_EQ(w(k), -1.0f) << k;
  EXPECT_EQ(iw(24), -1);
  EXPECT_EQ(iw(25), -1);
  EXPECT_EQ(iw(31), -1);
  EXPECT_FLOAT_EQ(w(30), -9999.9f);
}

TEST_F(Muon, EqualOpeningAnglesKeepTheFirstTrackAndTooManyTracksStopThePasses) {
  MuonPair m;
  put_muon_track(1, 1, m);
  put_muon_track(2, 1, m);
  put_segment(1, m);
  IDMUFL(2);
  EXPECT_EQ(iw(35), 0);
  IDMUFL(1);
  EXPECT_EQ(iw(35), 1) << "the first in index order";
  EXPECT_FLOAT_EQ(w(37), w(36)) << "the second's opening angle";

  event(1005, 2, 99);
  for (int n = 1; n <= 501; ++n) put_muon_track(n, 1, m);
  put_segment(1, m);
  IDMUFL(1);
  EXPECT_EQ(iw(4), 1);
  EXPECT_EQ(iw(2), 0);
  EXPECT_EQ(iw(39), 0);
  EXPECT_EQ(iw(40), 1);
  EXPECT_TRUE(has_message("IDMUOL", 1, 'W', "Too many CTRK blocks"));
  EXPECT_TRUE(has_message("IDMUMB", 1, 'W', "Too many CTRKs - analysis of event stopped"));
  int flag = 7;
  IDPART(501, "MU", 0, flag);
  EXPECT_EQ(flag, 0);
  EXPECT_TRUE(printed("outside the   500 CTRK blocks"));
}

// A track passing every group on its variables.
void good() {
  IDMUVR.clear();
  IDMUVR.I(1) = 1;
  IDMUVR.I(2) = 1333;
  IDMUVR.I(5) = 8;
  IDMUVR.I(6) = 8;
  IDMUVR.I(8) = 2;
  IDMUVR.R(10) = 0.5f;
  IDMUVR.R(11) = 0.5f;
  IDMUVR.R(26) = 1.0f;
  IDMUVR.I(27) = 50;
  IDMUVR.R(28) = 0.0f;
  IDMUVR.I(29) = 1;
  IDMUVR.R(30) = 0.8f;
  IDMUVR.R(34) = 1.0f;
  IDMUVR.I(35) = 1;
  IDMUVR.R(38) = 0.1f;
  IDMUVR.I(53) = 11;
}

TEST_F(Muon, CutGroups) {
  struct Case {
    const char* what;
    int isel;
    std::function<void()> set;
    int flag;
  } cases[] = {
      {"default 1168", 0, good, 1},
      {"default: kaon weight low with many samples", 0, [] { good(); IDMUVR.R(26) = 0.01f; }, 0},
      {"default: kaon weight low, few samples", 0, [] { good(); IDMUVR.R(26) = 0.01f; IDMUVR.I(27) = 19; }, 1},
      {"default: 21 close segments", 0, [] { good(); IDMUVR.I(32) = 21; }, 0},
      {"default: not the best track", 0, [] { good(); IDMUVR.I(35) = 0; }, 0},
      {"default: mis-association not cut", 0, [] { good(); IDMUVR.R(38) = 0.9f; }, 1},
      {"Idmu90 1010", 2, [] { good(); IDMUVR.I(2) = 1010; }, 1},
      {"Idmu90 1009", 2, [] { good(); IDMUVR.I(2) = 1009; }, 0},
      {"Idmu90 9999", 2, [] { good(); IDMUVR.I(2) = 9999; }, 0},
      {"acceptance", 1, [] { good(); IDMUVR.I(1) = 4; }, 0},
      {"layers", 4, [] { good(); IDMUVR.I(6) = 5; }, 0},
      {"Idmuma: z fit", 8, [] { good(); IDMUVR.I(25) = 1; }, 0},
      {"run test", 32, [] { good(); IDMUVR.R(28) = -4.0f; }, 0},
      {"run test without the word", 32, [] { good(); IDMUVR.R(28) = -4.0f; IDMUVR.I(29) = 0; }, 1},
      {"weight", 64, [] { good(); IDMUVR.R(30) = -9999.9f; }, 0},
      {"loose match without z fit", 256, [] { good(); IDMUVR.I(25) = 1; IDMUVR.R(10) = 5.0f; }, 1},
      {"hole", 512, [] { good(); IDMUVR.I(33) = 1; }, 0},
      {"HCAL flag", 2048, [] { good(); IDMUVR.I(53) = 1; }, 0},
      {"recorded data, MB status 2", 0,
       [] { good(); idtest::recorded(5, iddet::kMB, 2); },
       0},
      {"recorded data, MB status 2, MUST7S and MUSTAS false", 0,
       [] { good(); idtest::recorded(5, iddet::kMB, 2); IDMUCT.I(idmu::kStatusSwitch + 7) = 0; IDMUCT.I(idmu::kStatusSwitch + 10) = 0; },
       1},
      {"recorded data, experiment 2 wants CJ 2", 0,
       [] { good(); idtest::recorded(2, iddet::kCJ, 2); },
       1},
  };
  for (const Case& c : cases) {
    id::reset();
    CRO.I(cro::kExperiment) = 1005;
    c.set();
    int flag = -1;
    IDMUCU(c.isel, flag);
    EXPECT_EQ(flag, c.flag) << c.what;
  }
}

TEST_F(Muon, FirstCallListsTheSelectedCuts) {
  good();
  int flag = 0;
  IDSTFF(5, flag);
  IDMUCU(0, flag);
  const std::vector<std::string> want = {
      " MUON IDENTIFICATION - LIST OF SELECTED CUTS",
      " IDMUCU called with argument  IDSEL =         0",
      " Groups of cuts selected with MUSEL =      1168",
      " Status cuts are on:  IDSTON = T",
      " Bit 4 (decimal 16) of MUSEL set.",
      " Kaon rejection cuts:",
      "   Muon dE/dx weight to reject Kaons   >= MUWRKL =  0.050",
      "   Only cut when number of dE/dx hits  >= MUNDXL =     20",
      "   Demand status cuts                   ? MUST4S =      T",
      "   Detector Status demanded >= ",
      " CV CJ CZ TB PB EB PE EE HT HS HP MB ME FD SI",
      " 0 3 0 0 0 0 0 0 0 0 0 0 0 0 0",
      " Bit 7 (decimal 128) of MUSEL set.",
      " Idmuml cuts:",
      "   Number of segments close in angle    < MUMULH =     21",
      "   Flag (delta-phi search in radians)     MUMULF =  0.300",
      "   Demand status cuts                   ? MUST7S =      T",
      "   Detector Status demanded >= ",
      " CV CJ CZ TB PB EB PE EE HT HS HP MB ME FD SI",
      " 0 3 0 0 0 0 0 0 0 0 0 3 2 0 0",
      " Bit 10 (decimal 1024) of MUSEL set.",
      " Idmumb cuts:",
      "   Chi for best position match          < MUCBSH =    3.0",
      "   Best match flag cut on (MUBES = 1)   ? MUBESS =      T",
      "   Perform mis-association ratio cut    ? MUMISS =      F",
      "    Mis-association ratio (MUSEP/MUSEC) < MUMISH =    0.5",
      "   Track error flag cut on (MUEBS = 0)  ? MUEBSS =      T",
      "   Demand status cuts                   ? MUSTAS =      T",
      "   Detector Status demanded >= ",
      " CV CJ CZ TB PB EB PE EE HT HS HP MB ME FD SI",
      " 0 3 0 0 0 0 0 0 0 0 0 3 2 0 0",
      "",
  };
  auto l = lines();
  while (!l.empty() && l.front() != want.front()) l.erase(l.begin());
  EXPECT_EQ(l, want);
}

}  // namespace
