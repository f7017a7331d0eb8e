// The simulation's crossing records: their check, the crossing at a radius
// (exact, interpolated across +-pi, along the helix), the central hits
// generated and smeared from them; the truth behind a silicon hit.
#include <gtest/gtest.h>

#include <cmath>

#include "fortran/intrinsics.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/tests/cs_fixture.hpp"
#include "tracking/silicon/silicon.hpp"

namespace {

using xtavo_test::SiEvent;
using zebra::bank::chain_length;
using zebra::bank::link;
using zebra::bank::live;

constexpr float kPi = fortran::pi<float>;

// A positive track from the origin along azimuth a0 with transverse
// momentum pt and dip tanl, turning clockwise in the field b (kG).
struct Helix {
  float a0 = 0.3f, pt = 3.0f, tanl = 0.4f, b = 4.35f;
  float rho() const { return pt / (0.00029979f * b); }
  // Turning angle, point and direction at radius r.
  float theta(float r) const { return 2 * std::asin(r / (2 * rho())); }
  void at(float r, float* x, float* p) const {
    const float t = theta(r), a = a0 - t, c[2] = {rho() * std::sin(a0), -rho() * std::cos(a0)};
    x[0] = c[0] - rho() * std::sin(a), x[1] = c[1] + rho() * std::cos(a), x[2] = rho() * t * tanl;
    p[0] = pt * std::cos(a), p[1] = pt * std::sin(a), p[2] = pt * tanl;
  }
  float phi(float r) const {
    float x[3], p[3];
    at(r, x, p);
    return std::atan2(x[1], x[0]);
  }
};

class CsCrossings : public xtavo_test::CsGeometryTest {
 protected:
  void SetUp() override {
    CsGeometryTest::SetUp();
    field = CTOCR.R(ctocr::kField);
    CTOCR.R(ctocr::kField) = 4.35f;
  }
  void TearDown() override {
    CTOCR.R(ctocr::kField) = field;
    CsGeometryTest::TearDown();
  }
  // EX > MC > CHEA (21 links) > CS truth > the header of ntrk chains.
  static void truth(int ntrk) {
    int32_t& rev = RCLINK.I(lk::kREV);
    RCLINK.I(lk::kEX) = SiEvent::bank(rev, 1, "EX  ", 3, 1);
    RCLINK.I(lk::kMC) = SiEvent::bank(RCLINK.I(lk::kEX), 2, "MC  ", 4, 10);
    const int chea = SiEvent::bank(RCLINK.I(lk::kMC), 4, "CHEA", 21, 1);
    const int t = SiEvent::bank(chea, 21, "CSBH", 2, 1);
    SiEvent::bank(t, 2, "CSBH", ntrk, 1);
  }
  static int crossing_header() { return link(link(link(RCLINK.I(lk::kMC), 4), 21), 2); }
  // One crossing record of simulated track k.
  static void record(int k, const float* x, const float* p, float r, float phi, int mult = 1, float q = 1) {
    const int l = SiEvent::bank(crossing_header(), k, "CSBP", 0, 18);
    IQ(l + 1) = k;
    for (int j = 0; j < 3; ++j) Q(l + 2 + j) = x[j], Q(l + 5 + j) = p[j];
    Q(l + 10) = float(mult), Q(l + 11) = float(k), Q(l + 16) = r, Q(l + 17) = phi, Q(l + 18) = q;
  }
  static void helix_records(int k, const Helix& h, float r1, float r2, float step, float q = 1) {
    for (float r = r1; r <= r2 + 1e-3f; r += step) {
      float x[3], p[3];
      h.at(r, x, p);
      record(k, x, p, r, std::atan2(x[1], x[0]), 1, q);
    }
  }
  float field = 0;
};

TEST_F(CsCrossings, CrossingAtARadius) {
  float phi = 0, z = 0;
  int ierr = 0;
  CSBPIP(1, 8, phi, z, ierr);
  EXPECT_EQ(ierr, 1) << "no truth: silent";
  EXPECT_EQ(out, "");
  truth(3);
  const float p[3] = {1, 0, 0};
  auto at = [&](float r) {
    out.clear();
    CSBPIP(1, r, phi, z, ierr);
    return ierr;
  };
  // Two records on either side of +-pi.
  float x6[3] = {-6, 0.3f, 1}, x10[3] = {-10, -0.5f, 2};
  record(1, x6, p, 6, kPi - 0.05f);
  record(1, x10, p, 10, -kPi + 0.05f);
  EXPECT_EQ(at(8), 0);
  EXPECT_NEAR(phi, kPi, 1e-5f) << "between the two, not through 0";
  EXPECT_FLOAT_EQ(z, 1.5f);
  EXPECT_EQ(at(9.9995f), 0);
  EXPECT_FLOAT_EQ(phi, -kPi + 0.05f) << "within 0.001 cm: the record itself";
  EXPECT_FLOAT_EQ(z, 2);
  EXPECT_EQ(at(6.0005f), 0);
  EXPECT_FLOAT_EQ(z, 1) << "within 0.001 cm of the record below";
  EXPECT_EQ(at(9.995f), 0);
  EXPECT_NEAR(z, 1 + 3.995f / 4, 1e-5f) << "0.005 cm off: interpolated";
  EXPECT_EQ(at(12), 1);
  EXPECT_TRUE(printed("Error for track  1 at radius  12.00: r1,r2=   10.000    0.000")) << out;
  EXPECT_EQ(at(6), 1);
  EXPECT_TRUE(printed("Error for track  1 at radius   6.00: r1,r2=    0.000    6.000")) << out;
  out.clear();
  CSBPIP(2, 8, phi, z, ierr);
  EXPECT_TRUE(printed("No CSBP banks found for track  2")) << out;

  // Along the helix from the nearer record: the true crossing.
  const Helix h{.pt = 0.5f};
  helix_records(3, h, 6, 10, 4);
  csff_i(csff::kSmear, 7) = 1;
  CSBPIP(3, 7.5f, phi, z, ierr);
  csff_i(csff::kSmear, 7) = 0;
  ASSERT_EQ(ierr, 0) << out;
  float xt[3], pt[3];
  h.at(7.5f, xt, pt);
  EXPECT_NEAR(phi, std::atan2(xt[1], xt[0]), 1e-4f);
  EXPECT_NEAR(z, xt[2], 1e-4f);
}

TEST_F(CsCrossings, RecordCheck) {
  truth(2);
  const float x[3] = {1, 0, 5}, p[3] = {0, 3, 4};
  record(1, x, p, 10, 0, 1);
  record(1, x, p, 20, 0, 2);
  record(2, x, p, 10, 0);
  const int l = SiEvent::bank(crossing_header(), 2, "CSBP", 0, 18);
  Q(l + 10) = 1, Q(l + 11) = 9, Q(l + 16) = 30;
  CRO.I(cro::kDebug) = 2;
  CSBPCH();
  CRO.I(cro::kDebug) = 0;
  EXPECT_TRUE(printed(" Track    1, two NTMULTs found:     2     1, mom=  5.000  5.000 GeV, rad=  20.0   0.0 cm, z=   5.0   5.0 cm"))
      << out;
  EXPECT_TRUE(printed("CSBP screwup: IGTRAK,IGTRKS=     9     2")) << out;
  EXPECT_TRUE(printed("Found    4 CSBP banks from   2 KINE tracks")) << out;
  EXPECT_TRUE(printed("Found    1 KINE tracks with two or more NTMULTs")) << out;
  EXPECT_EQ(CSLINC.I(cslk::kMcTruth), link(link(RCLINK.I(lk::kMC), 4), 21));
}

class CsSmearHits : public CsCrossings {
 protected:
  // CS tracks 1..n, simulated track k = t, each with one CJ hit at 50 cm.
  void tracks(int n) {
    IQ(RCLINK.I(lk::kCS) + 1) = n;
    for (int t = 1; t <= n; ++t) {
      const int ct = SiEvent::track(t);
      IQ(ct + 7) = t;
      const int l = SiEvent::bank(ct, 3, "CSTT", 0, 19);
      IQ(l + 1) = 2010005, Q(l + 5) = 50;
    }
    truth(n);
    CSBPCH();
  }
  static void cards(int cv, int cw, int cj, int cz) {
    csff_i(csff::kSmear, 2) = cv, csff_i(csff::kSmear, 3) = cw, csff_i(csff::kSmear, 4) = cj,
    csff_i(csff::kSmear, 5) = cz;
  }
  static std::vector<int> bank_words(int t, int w) {
    std::vector<int> v;
    for (int l : zebra::bank::chain(link(SiEvent::track(t), 3))) v.push_back(IQ(l + w));
    return v;
  }
};

TEST_F(CsSmearHits, GeneratedHitsAtTheirRadiiThenSmeared) {
  tracks(2);
  const Helix h;
  helix_records(1, h, 5, 195, 1);
  cards(10, 5, 3, 3);
  CRO.I(cro::kDebug) = 2;
  CSCTSM();
  CRO.I(cro::kDebug) = 0;
  EXPECT_TRUE(printed("Generated   10   5   3   3 CV,CW,CJ,CZ hits for   2 tracks")) << out;
  const int ct = SiEvent::track(1);
  ASSERT_EQ(chain_length(link(ct, 3)), 21);
  EXPECT_EQ(IQ(ct + 3), 21);
  EXPECT_EQ(IQ(ct + 4), 510);
  EXPECT_EQ(IQ(ct + 5), 3);
  EXPECT_EQ(IQ(ct + 6), 3);
  std::vector<int> codes = bank_words(1, 1);
  EXPECT_EQ(codes.front(), 1010001);
  EXPECT_EQ(codes[10], 1370001);
  EXPECT_EQ(codes[15], 2000001);
  EXPECT_EQ(codes.back(), 3000003);
  const float radii[] = {10.1f, 10.1f + 6.0f / 9, 16.1f, 18.8f, 21.4f, 26.0f, 103.5f, 181.0f, 188.8f, 191.5f};
  const int at[] = {0, 1, 9, 10, 14, 15, 16, 17, 18, 20};
  int k = 0;
  std::vector<int> ls;
  for (int l : zebra::bank::chain(link(ct, 3))) ls.push_back(l);
  for (int i : at) EXPECT_NEAR(Q(ls[i] + 5), radii[k++], 1e-4f) << i;
  // Each hit: on its radius, its truth the helix's, its offsets g1 and g2
  // times the kind's resolution.
  for (int l : ls) {
    const float r = Q(l + 5);
    EXPECT_NEAR(std::hypot(Q(l + 2), Q(l + 3)), r, 1e-3f);
    EXPECT_NEAR(Q(l + 18), h.phi(r), 2e-4f) << r;
    const bool cz = IQ(l + 1) >= 3000000, cj = IQ(l + 1) >= 2000000 && !cz, cw = IQ(l + 1) >= 1370000 && !cz && !cj;
    const float sig = cz ? 1.5f : cj ? 0.016f : cw ? 0.25f : 0.005f, sigz = cz ? 0.024f : cj ? 3.5f : cw ? 0.086f : 3.5f;
    EXPECT_NEAR(std::remainder(std::atan2(Q(l + 3), Q(l + 2)) - Q(l + 18), 2 * kPi) * r, Q(l + 15) * sig, 2e-3f * r);
    EXPECT_NEAR(Q(l + 4) - Q(l + 19), Q(l + 16) * sigz, 1e-4f);
    EXPECT_NEAR(Q(l + 6) + Q(l + 10), sig * sig, 1e-6f) << "the r-phi error in the plane";
    EXPECT_FLOAT_EQ(Q(l + 14), sigz * sigz);
  }
  EXPECT_EQ(IQ(ct) & 1, 1);
  EXPECT_FLOAT_EQ(Q(ct + 19), 21);
  // Track 2's particle left no crossings: its hits go, with the warning.
  EXPECT_TRUE(printed("Track  2 (IGTRAK    2) gave 21 errors")) << out;
  EXPECT_EQ(IQ(SiEvent::track(2) + 3), 0);
  EXPECT_EQ(IQ(SiEvent::track(2) + 4), 0);
  EXPECT_FALSE(live(link(SiEvent::track(2), 3)));
  EXPECT_TRUE(printed("  1 tracks smeared")) << out;

  // A smeared track is not smeared again.
  const float before = Q(ls[3] + 2);
  cards(-1, -1, -1, -1);
  CSCTSM();
  EXPECT_EQ(Q(ls[3] + 2), before);
}

TEST_F(CsSmearHits, CardCasesAndRefusals) {
  struct Case {
    int cv, cw, cj, cz;
    int nhits;
    float first_radius;
  } cases[] = {
      {1, 0, 0, 0, 1, 10.1f},   // one hit: at the first radius, no division by zero
      {3, -1, 0, 2, 5, 10.1f},  // a negative count among positive ones generates none
      {0, 0, 0, 2, 2, 188.8f},
  };
  for (const Case& c : cases) {
    xtavo_test::new_event();
    header(7, 100);
    CSZEBR();
    tracks(1);
    helix_records(1, Helix{}, 5, 195, 1);
    cards(c.cv, c.cw, c.cj, c.cz);
    CSCTSM();
    const int ct = SiEvent::track(1);
    EXPECT_EQ(chain_length(link(ct, 3)), c.nhits) << c.cv;
    EXPECT_FLOAT_EQ(Q(link(ct, 3) + 5), c.first_radius) << c.cv;
    EXPECT_EQ(IQ(ct + 3), c.nhits);
  }
  cards(-1, -1, -1, -1);
  csff_i(csff::kInput, 1) = 2;
  out.clear();
  CSCTSM();
  EXPECT_TRUE(printed("DST mode in use: smearing not possible")) << out;
  csff_i(csff::kInput, 1) = 1;
  CSLINC.I(cslk::kMcTruth) = 0;
  CSCTSM();
  EXPECT_TRUE(printed("No CS cheat info available")) << out;
}

class CsHitTruth : public CsCrossings {};

TEST_F(CsHitTruth, CheatHitBehindASiliconHit) {
  int icheat = 0, kine = 0, itrk = 0, iwrong = 0;
  CSTTRU(2103, icheat, kine, itrk, iwrong);
  EXPECT_EQ(icheat, -1);
  EXPECT_EQ(iwrong, -1);
  EXPECT_EQ(out, "") << "real data: no truth, no message";

  header(1007, 100);
  truth(3);
  int32_t& chea = LQ(RCLINK.I(lk::kMC) - 4);
  SILINK.I(silk::kSimc) = SiEvent::bank(chea, 20, "SIMC", 1, 1);
  RCLINK.I(lk::kSI) = SiEvent::bank(RCLINK.I(lk::kCD), 8, "SI  ", 5, 1);
  const int sige = SILINK.I(silk::kSige);
  IQ(sige + 3) = 3 * IQ(sige + 2), IQ(sige + 4) = 1;  // three detectors a ladder, fast simulation
  auto sihi = [](int code, int ladder, int det) {
    const int l = SiEvent::bank(RCLINK.I(lk::kSI), 1, "SIHI", 0, 15);
    IQ(l + 1) = code, IQ(l + 2) = ladder, IQ(l + 3) = det;
  };
  sihi(102105, 102, 1);
  sihi(2103, 2, 1);
  // The cheat hit of the z hit lies on detector 2; it came from particle 7.
  const int ch = SiEvent::bank(SILINK.I(silk::kSimc), 1, "SICH", 0, 20);
  IQ(ch + 1) = 7, IQ(ch + 2) = 102, IQ(ch + 3) = 2, Q(ch + 14) = 102105, Q(ch + 15) = 17;
  IQ(RCLINK.I(lk::kCS) + 1) = 3;
  for (int t = 1; t <= 3; ++t) IQ(SiEvent::track(t) + 7) = 4 + t;
  out.clear();
  struct Case {
    int hit, icheat, kine, itrk, iwrong;
  } cases[] = {{102105, 17, 7, 3, 1}, {2103, 0, 0, 0, 0}, {3101, -1, -1, -1, -1}};
  for (const Case& c : cases) {
    CSTTRU(c.hit, icheat, kine, itrk, iwrong);
    EXPECT_EQ(icheat, c.icheat) << c.hit << out;
    EXPECT_EQ(kine, c.kine) << c.hit;
    EXPECT_EQ(itrk, c.itrk) << c.hit;
    EXPECT_EQ(iwrong, c.iwrong) << c.hit;
  }
  EXPECT_TRUE(printed("SI hit   3101 not found")) << out;
  SILINK.I(silk::kSimc) = 0;
}

}  // namespace
