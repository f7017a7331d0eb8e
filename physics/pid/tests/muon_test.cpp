// Muon identification: the match of a track with its segment against
// closed forms, the event passes, the weights, and the cut groups.
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "physics/pid/detail/helpers.hpp"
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

// The muon dE/dx weight of data of version 1233 or below takes the quality
// factor of the dE/dx set-up, not the track's QEFF word.
TEST_F(Muon, DedxWeightWithTheSetUpsQualityFactor) {
  event(1, 1, 77);
  put("CTRK", 1, {{"NHDE", 100}}, {{"P", 3.0}, {"DEDX", 8.0}, {"DDED", 0.6}, {"QEFF", 9000.0}, {"WDMU", 0.5}});
  QGFUNS();
  CRO.I(cro::header(hword::kPver)) = 1000;  // release 402
  const int dxver = DXPAR.I(dxp::kCurVersion);
  DXPAR.I(dxp::kCurVersion) = 105;
  DXPAR.R(223 + 1) = 100.0f;
  IDMUFL(1);
  const float got = w(26);
  const float want = id::detail::IDDXFL("MU", 1, 402, 1000, 105, 999, 1, 8.0f, 0.6f, 100.0f, 3.0f, 0.5f).wout;
  const float with_qeff = id::detail::IDDXFL("MU", 1, 402, 1000, 105, 999, 1, 8.0f, 0.6f, 9000.0f, 3.0f, 0.5f).wout;
  DXPAR.I(dxp::kCurVersion) = dxver;
  ASSERT_LT(want, 0.0f);
  ASSERT_NE(want, with_qeff);
  EXPECT_FLOAT_EQ(got, want >= 0 ? 1.0f : std::fabs(want));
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

// The Idmu90 code of one track on each side of every cut: the clean (+1)
// and good (+10) hadron-calorimeter segment, the chamber match (+2), the
// direction (+20), both (+300) and the best track of its segment (+1000).
TEST_F(Muon, Idmu90CutsAtTheirEdges) {
  struct Case {
    const char* what;
    uint32_t nl14, nl58;  // HCAL layers 1-4 and 5-8, one byte each
    double nstr, chhb, hcal_dphi;
    uint32_t mmsk;
    double thhc, phhc;      // 0: the track's own
    int kode, nmbh;
    double chi2m;           // from the segment's position in phi (MB) or theta (ME)
    double dphm, dd2;       // the track's phi error at the chambers; dd^2 / vd of the direction
    int code;
  };
  const uint32_t l8 = 0x01010101;
  const uint32_t mm = 0xF | 3u << 18;
  const Case cases[] = {
      {"all passes", l8, l8, 8, 5, 0, mm, 0, 0, 2, 0, 0, 0.001, 0, 1333},
      {"4 layers to layer 6", 0x01010000, 0x0101, 4, 5, 0, mm, 0, 0, 2, 0, 0, 0.001, 0, 1022},
      {"5 layers to layer 6: clean, not good", 0x01010100, 0x0101, 5, 5, 0, mm, 0, 0, 2, 0, 0, 0.001, 0, 1323},
      {"5 layers to layer 5", 0x01010101, 0x01, 5, 5, 0, mm, 0, 0, 2, 0, 0, 0.001, 0, 1022},
      {"6 layers to layer 6: good", 0x01010101, 0x0101, 6, 5, 0, mm, 0, 0, 2, 0, 0, 0.001, 0, 1333},
      {"17 strips in 8 layers", l8, l8, 17, 5, 0, mm, 0, 0, 2, 0, 0, 0.001, 0, 1022},
      {"16 strips in 8 layers", l8, l8, 16, 5, 0, mm, 0, 0, 2, 0, 0, 0.001, 0, 1333},
      {"CHHB 20.5", l8, l8, 8, 20.5, 0, mm, 0, 0, 2, 0, 0, 0.001, 0, 1022},
      {"CHHB 10.5: clean, not good", l8, l8, 8, 10.5, 0, mm, 0, 0, 2, 0, 0, 0.001, 0, 1323},
      {"CHHB 9.5", l8, l8, 8, 9.5, 0, mm, 0, 0, 2, 0, 0, 0.001, 0, 1333},
      // chi2 of the HCAL match: dphi^2 / (0.01^2 + 0.01^2).
      {"HCAL chi2 20.5", l8, l8, 8, 5, std::sqrt(20.5 * 2e-4), mm, 0, 0, 2, 0, 0, 0.001, 0, 1022},
      {"HCAL chi2 15.5: clean, not good", l8, l8, 8, 5, std::sqrt(15.5 * 2e-4), mm, 0, 0, 2, 0, 0, 0.001, 0, 1323},
      {"|cos| 0.45 to layer 8", l8, l8, 8, 5, 0, mm, std::acos(0.45), 0, 2, 0, 0, 0.001, 0, 1323},
      {"|cos| 0.48", l8, l8, 8, 5, 0, mm, std::acos(0.48), 0, 2, 0, 0, 0.001, 0, 1333},
      {"one MB layer to HCAL layer 7", l8, 0x010101, 8, 5, 0, 0xF | 1u << 18, 0, 0, 2, 0, 0, 0.001, 0, 1323},
      {"four ME layers", l8, 0x010101, 8, 5, 0, 0xF | 1u << 18 | 0xFu << 23, 0, 0, 2, 0, 0, 0.001, 0, 1333},
      {"three ME layers", l8, 0x010101, 8, 5, 0, 0xF | 1u << 18 | 0x7u << 23, 0, 0, 2, 0, 0, 0.001, 0, 1323},
      {"one MB layer to HCAL layer 8", l8, l8, 8, 5, 0, 0xF | 1u << 18, 0, 0, 2, 0, 0, 0.001, 0, 1333},
      // MB chamber chi2: dphi^2 / (DPHM^2 + 6.25e-6).
      {"MB chi2 19.5", l8, l8, 8, 5, 0, mm, 0, 0, 2, 0, 19.5, 0.001, 0, 1313},
      {"MB chi2 20.3", l8, l8, 8, 5, 0, mm, 0, 0, 2, 0, 20.3, 0.001, 0, 1011},
      {"MB chi2 3.9", l8, l8, 8, 5, 0, mm, 0, 0, 2, 0, 3.9, 0.001, 0, 1333},
      {"MB chi2 4.1", l8, l8, 8, 5, 0, mm, 0, 0, 2, 0, 4.1, 0.001, 0, 1313},
      // ME chamber chi2 from the theta of the segment: (dtheta)^2 / (DTHM^2 + 0.001024).
      {"ME chi2 10.5", l8, l8, 8, 5, 0, mm, 0, 0, 20, 0, 10.5, 0.001, 0, 1313},
      {"ME chi2 9.5", l8, l8, 8, 5, 0, mm, 0, 0, 20, 0, 9.5, 0.001, 0, 1333},
      // Direction: dd^2 / ((1.732 DPHM)^2 + 0.000676, 0.000144 from 4 MB hits).
      {"direction 16.2", l8, l8, 8, 5, 0, mm, 0, 0, 2, 0, 0, 0.01, 16.2, 1313},
      {"direction 15.8", l8, l8, 8, 5, 0, mm, 0, 0, 2, 0, 0, 0.01, 15.8, 1333},
      {"direction 16.2 with 4 MB hits", l8, l8, 8, 5, 0, mm, 0, 0, 2, 4, 0, 0.01, 16.2, 1313},
      {"direction 15.8 with 4 MB hits", l8, l8, 8, 5, 0, mm, 0, 0, 2, 4, 0, 0.01, 15.8, 1333},
      // The hadron barrel's crack: PHHC modulo 0.2618 in 0.03..0.23 and
      // |cos| up to 0.69 needs more than 3 hadron-barrel layers.
      {"in the crack, 2 HB layers", l8, l8, 8, 5, 0, 0x3 | 3u << 18, 0, 8 * 0.2618 + 0.225, 2, 0, 0, 0.001, 0, 1313},
      {"beside the crack, 2 HB layers", l8, l8, 8, 5, 0, 0x3 | 3u << 18, 0, 8 * 0.2618 + 0.235, 2, 0, 0, 0.001, 0,
       1333},
      {"below the crack, 2 HB layers", l8, l8, 8, 5, 0, 0x3 | 3u << 18, 0, 8 * 0.2618 + 0.02, 2, 0, 0, 0.001, 0,
       1333},
      {"crack at |cos| 0.685", l8, l8, 8, 5, 0, 0x3 | 3u << 18, std::acos(0.685), 8 * 0.2618 + 0.1, 2, 0, 0, 0.001,
       0, 1313},
      {"no crack at |cos| 0.695", l8, l8, 8, 5, 0, 0x3 | 3u << 18, std::acos(0.695), 8 * 0.2618 + 0.1, 2, 0, 0,
       0.001, 0, 1333},
  };
  for (const Case& c : cases) {
    event(1005, 4, 100 + int(&c - cases));
    MuonPair m;
    m.th = 0.9;
    const double thhc = c.thhc != 0 ? c.thhc : m.th, phhc = c.phhc != 0 ? c.phhc : m.ph;
    const double x = m.r * std::sin(m.th) * std::cos(m.ph), y = m.r * std::sin(m.th) * std::sin(m.ph);
    const double r2 = x * x + y * y;
    // The chamber chi2 from the segment's position.
    double sph = m.ph, sth = m.th;
    if (c.chi2m > 0) {
      if (c.kode == 2) sph += std::sqrt(c.chi2m * (c.dphm * c.dphm + 6.25e-6));
      else sth += std::sqrt(c.chi2m * (0.001 * 0.001 + 0.001024));
    }
    const double sx = m.r * std::sin(sth) * std::cos(sph), sy = m.r * std::sin(sth) * std::sin(sph);
    const double sz = m.r * std::cos(sth);
    const double vd = std::pow(1.732 * c.dphm, 2) + (c.nmbh < 4 ? 0.000676 : 0.000144);
    put("CTRK", 1, {{"IMUO", 1}, {"MMSK", double(c.mmsk)}},
        {{"P", 3.0}, {"PZ", 3.0 * std::cos(m.th)}, {"PHI0", m.ph}, {"THMU", m.th}, {"PHMU", m.ph}, {"THDM", m.th},
         {"PHDM", m.ph}, {"RMUO", m.r}, {"VTMU", 1.0}, {"VPMU", 1e-4}, {"THHC", thhc}, {"PHHC", phhc},
         {"DTHH", 0.01}, {"DPHH", 0.01}, {"DTHM", 0.001}, {"DPHM", c.dphm}});
    (void)r2;
    put("MUON", 1, {{"KODE", double(c.kode)}, {"IHCA", 1}, {"NMBH", double(c.nmbh)}},
        {{"X", sx}, {"Y", sy}, {"Z", sz}, {"PHI", m.ph + std::sqrt(c.dd2 * vd)}, {"MTHE", m.th}, {"CHHB", c.chhb},
         {"DX", 1}, {"DY", 1}, {"DZ", 1}});
    put("HCAL", 1, {{"NSTR", c.nstr}, {"NL14", double(c.nl14)}, {"NL58", double(c.nl58)}},
        {{"THET", thhc}, {"PHI", phhc + c.hcal_dphi}, {"DTHE", 0.01}, {"DPHI", 0.01}});
    QGFUNS();
    IDMUFL(1);
    EXPECT_EQ(iw(2), c.code) << c.what;
  }
}

// The HCAL segment tests of IDMUHC by region of |cos THHC| and mode.
TEST_F(Muon, HcalSegmentByRegionAndMode) {
  struct Case {
    const char* what;
    double c, phi, chhb, dphi;
    uint32_t nl14, nl58;
    int mode, ipass, ierr;
  } cases[] = {
      {"A: 5 layers to 8", 0.6, 2.0, 4, 0, 0x01010100, 0x01010000, 1, 1, 0},
      {"A: 4 layers to 8", 0.6, 2.0, 4, 0, 0x01010000, 0x01010000, 1, 0, 0},
      {"A: 6 layers to 7", 0.6, 2.0, 4, 0, 0x01010101, 0x00010100, 1, 0, 0},
      {"A: CHHB 5", 0.6, 2.0, 5, 0, 0x01010101, 0x01010101, 1, 0, 0},
      {"A: phi 0.012 off", 0.6, 2.0, 4, 0.012, 0x01010101, 0x01010101, 1, 0, 0},
      {"A loose: no layers", 0.6, 2.0, 4, 0, 0, 0, 2, 1, 0},
      {"B: 4 layers to 7", 0.655, 2.0, 4, 0, 0x01010000, 0x00010100, 1, 1, 0},
      {"B: 3 layers to 7", 0.655, 2.0, 4, 0, 0x01000000, 0x00010100, 1, 0, 0},
      {"B: 4 layers to 6", 0.675, 2.0, 4, 0, 0x01010100, 0x00000100, 1, 0, 0},
      {"C: only a negative CHHB", 0.8, 2.0, -1, 0.005, 0, 0, 1, 1, 0},
      {"C: phi 0.5 off", 0.8, 2.0, -1, 0.5, 0, 0, 1, 0, 0},
      {"D: phi 0.5 off", 0.855, 2.0, -1, 0.5, 0, 0, 1, 1, 0},
      {"D: |cos phi| 0.28", 0.9, std::acos(0.28), -1, 0.5, 0, 0, 1, 1, 0},
      {"beyond D: |cos phi| 0.24", 0.9, std::acos(0.24), -1, 0.5, 0, 0, 1, 0, 1},
      {"beyond 0.926", 0.93, 2.0, -1, 0, 0, 0, 2, 0, 1},
      {"mode 3", 0.6, 2.0, 4, 0, 0, 0, 3, 0, 2},
  };
  for (const Case& c : cases) {
    event(1005, 5, 100 + int(&c - cases));
    const double th = std::acos(c.c);
    put("CTRK", 1, {{"IMUO", 1}}, {{"P", 3.0}, {"THHC", th}, {"PHHC", c.phi}});
    put("MUON", 1, {{"KODE", 2}, {"IHCA", 1}}, {{"CHHB", c.chhb}});
    put("HCAL", 1, {{"NL14", double(c.nl14)}, {"NL58", double(c.nl58)}}, {{"THET", th}, {"PHI", c.phi + c.dphi}});
    QGFUNS();
    int ipass = -1, ierr = -1;
    IDMUHC(1, c.mode, ipass, ierr);
    EXPECT_EQ(ipass, c.ipass) << c.what;
    EXPECT_EQ(ierr, c.ierr) << c.what;
  }
}

// The best segment is looked for within 0.5 rad in phi of the track; the
// hadron-barrel weight above 15 GeV takes the track's and the scattering's
// phi variance; an iron step of more than 100 cm is refused.
TEST_F(Muon, BestSegmentWindowAndHadronBarrelWeights) {
  for (double off : {0.45, 0.55}) {
    event(1005, 6, 100 + int(off * 100));
    MuonPair m;
    put_muon_track(1, 0, m);
    MuonPair s = m;
    s.ph += off;
    put_segment(1, s);
    QGFUNS();
    IDMUFL(1);
    EXPECT_EQ(iw(39), off < 0.5 ? 1 : 0) << off;
  }
  auto hb_weight = [&](double p, double thhc, int& ierr) {
    event(1005, 7, 100 + int(p * 10 + thhc * 1000));
    MuonPair m;
    put_muon_track(1, 1, m, p);
    put_segment(1, m, 200);
    QGFUNS();
    for (const auto& [word, v] : {std::pair<const char*, double>{"THHC", thhc}, {"PHHC", m.ph - 0.01}}) {
      int oki = 0, okr = 0;
      QGSWRD("CTRK", 1, 0, 0, oki, qg::real_pos(qg::kCTRK, word), float(v), okr);
    }
    float w = -1;
    ierr = -1;
    IDMUWT(1, 1, 1, w, ierr);
    return w;
  };
  int ierr = 0;
  EXPECT_NEAR(hb_weight(15.0, 1.2, ierr), std::exp(-5.0), 1e-3 * std::exp(-5.0)) << "VPHI = VPMU/10 up to 15 GeV";
  EXPECT_GT(hb_weight(15.5, 1.2, ierr), 0.5f) << "beyond: the track's own variance";
  EXPECT_EQ(ierr, 0);
  // Steps of ((P - 5) 0.375 + 100) / (150 sin THHC) cm: 106.7 and 96.0 at 3 GeV.
  hb_weight(3.0, 0.0065, ierr);
  EXPECT_EQ(ierr, 11);
  hb_weight(3.0, 0.0072, ierr);
  EXPECT_EQ(ierr, 0);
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

// The muon cards' defaults and the default status requirements.
TEST_F(Muon, CardDefaults) {
  const struct {
    int word, value;
  } ints[] = {{1, 1168}, {2, 3}, {3, 1010}, {4, 9999}, {6, 4}, {7, 6}, {8, 1}, {14, 20}, {17, 1}, {19, 21},
              {27, 10}, {25, 0}};
  for (const auto& x : ints) EXPECT_EQ(IDMUCT.I(x.word), x.value) << "word " << x.word;
  const struct {
    int word;
    float value;
  } reals[] = {{9, 3.0f}, {10, 3.0f}, {13, 0.05f}, {15, -3.0f}, {16, 0.01f}, {20, 0.3f}, {22, 3.0f}, {24, 0.5f}};
  for (const auto& x : reals) EXPECT_EQ(IDMUCT.R(x.word), x.value) << "word " << x.word;
  for (int w : {5, 11, 12, 18, 21, 23, 26}) EXPECT_NE(IDMUCT.I(w), 0) << "logical word " << w;
  for (int w = 3088; w <= 3098; ++w) EXPECT_NE(IDMUCT.I(w), 0) << "status switch " << w;
  // CJ HS MB ME of groups 1-11; experiment 2 wants CJ 2.
  const int rows[12][4] = {{0, 0, 0, 0}, {3, 3, 3, 2}, {3, 3, 3, 2}, {3, 0, 3, 2}, {3, 0, 0, 0}, {3, 0, 0, 0},
                           {3, 0, 3, 2}, {3, 0, 3, 2}, {3, 0, 3, 2}, {3, 3, 0, 0}, {3, 0, 3, 2}, {3, 3, 0, 0}};
  const int dets[4] = {iddet::kCJ, iddet::kHS, iddet::kMB, iddet::kME};
  for (int e = 1; e <= 15; ++e)
    for (int g = 0; g < 12; ++g)
      for (int k = 1; k <= 15; ++k) {
        int want = 0;
        for (int d = 0; d < 4; ++d)
          if (dets[d] == k) want = rows[g][d];
        if (e == 2 && k == iddet::kCJ && want != 0) want = 2;
        EXPECT_EQ(IDMUCT.I(idmu::stst(k, g, e)), want) << "experiment " << e << " group " << g << " detector " << k;
      }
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
      {"HCAL flag 10", 2048, [] { good(); IDMUVR.I(53) = 10; }, 1},
      {"HCAL flag 9", 2048, [] { good(); IDMUVR.I(53) = 9; }, 0},
      {"kaon weight low, 20 samples", 16, [] { good(); IDMUVR.R(26) = 0.01f; IDMUVR.I(27) = 20; }, 0},
      {"kaon weight 0.05", 16, [] { good(); IDMUVR.R(26) = 0.05f; }, 1},
      {"4 HCAL layers", 4, [] { good(); IDMUVR.I(5) = 4; }, 1},
      {"3 HCAL layers", 4, [] { good(); IDMUVR.I(5) = 3; }, 0},
      {"run test -3", 32, [] { good(); IDMUVR.R(28) = -3.0f; }, 1},
      {"run test -3.05", 32, [] { good(); IDMUVR.R(28) = -3.05f; }, 0},
      {"weight 0.01", 64, [] { good(); IDMUVR.R(30) = 0.01f; }, 1},
      {"weight 0.009", 64, [] { good(); IDMUVR.R(30) = 0.009f; }, 0},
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
