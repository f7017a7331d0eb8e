// Errors of single hits for the final fit: r-phi from the point's own
// resolution, the crossing angle, the charge and the flags; z from charge
// division and the time difference; dead and illegal wires.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/cj/tests/cjseg_fixture.hpp"

namespace {

using xtavo_test::book_words;

class CjHitErrors : public cjt::CjSegTest {
 protected:
  // The sector's digits: those of one track.
  virtual std::vector<cjt::Digit> sector_digits() { return digits(cjt::Helix{}); }
  void SetUp() override {
    CjSegTest::SetUp();
    book_tree();
    book_sector(kSector, sector_digits());
    CJFDBP(kSector);
    // Time differences (link 13 of the sector's digit bank) for the z errors.
    const int ds = CJLBKS.I(cjs::kDS) > 0 ? CJLBKS.I(cjs::kDS) : jc::link(jc::cjdg(), kSector);
    book_words("CJDD", ds, 13, std::vector<int32_t>(jc::word(ds, 1), 0));
    points(kSector);
    JCSTR.I(jcstr::kZMode) = 0;
  }
  static void set_hit(int hit, int q, int flags, int zmm) {
    IQ(CJLBKS.I(cjs::kDQ) + hit) = q;
    IQ(CJLBKS.I(cjs::kDF) + hit) = flags;
    IQ(CJLBKS.I(cjs::kDZ) + hit) = zmm;
  }
  static float rphi(int hit) {
    float s = -1;
    CJFAER(kSector, hit, 1, -CJSECT.R(3), s);
    return s;
  }
  static float z_error(int hit) {
    float s = -1;
    CJFAEZ(kSector, hit, s);
    return s;
  }
  static float& dead(int hit) { return CJCONS.R(530 + 160 * (kSector - 1) + IQ(CJLBKS.I(cjs::kDN) + hit) - 1); }
};

TEST_F(CjHitErrors, RphiErrorIsThePointResolutionScaledByChargeAndFlags) {
  // The crossing angle 0 in the drift frame: the angle factor at 0.
  float psi = 0;
  const float angle = CJLOPH(psi);
  // The point's own resolution, larger near the wire.
  for (int hit : {2, 40, 120}) {
    set_hit(hit, 100, 0, 0);
    EXPECT_NEAR(rphi(hit), angle * cjs::pr(cjs::kRF, hit), 1e-7) << hit;
  }
  const int hit = 60;
  set_hit(hit, 100, 0, 0);
  const float base = rphi(hit);
  ASSERT_GT(base, 0);
  struct Case {
    int q, flags;
    float factor;
  } cases[] = {
      {3200, 0, 1},          {3201, 0, 10},         {20, 0, 1},
      {19, 0, 2},            {100, 1, 10},          {100, 2, 10},
      {100, 1 << 20, 2.25f}, {100, 1 << 2, 1.28f},  {100, 1 << 15, 1.28f},
      {100, 1 << 18, 1.28f}, {100, (1 << 20) | (1 << 2), 2.25f}, {100, 1 << 4, 1},
      {3201, 2 | (1 << 20), 225},
  };
  for (const Case& c : cases) {
    set_hit(hit, c.q, c.flags, 0);
    EXPECT_NEAR(rphi(hit) / base, c.factor, 1e-5 * c.factor) << c.q << " " << c.flags;
  }
}

TEST_F(CjHitErrors, ZErrorCombinesChargeDivisionAndTimeDifference) {
  // Charge 100 at z = 0: the charge-division error (1100 / 100 + 2.8) *
  // 0.873 cm; the time difference 30 cm, 150 cm for a noise-flagged hit.
  const double eq = 13.8 * 0.873;
  struct Case {
    int flags;
    double expect;
  } cases[] = {
      {0, 1.0 / std::sqrt(1.0 / (eq * eq) + 1.0 / 900.0)},
      {1 << 15, 2 * eq},               // one end without time: no time difference, charge error doubled
      {1, 30.0},                       // amplitude overflow: no charge division
      {1 << 20, 150.0 / std::sqrt(2.0)},
      {1 | (1 << 15), 0.0},            // neither
  };
  const int hit = 60;
  for (const Case& c : cases) {
    set_hit(hit, 100, c.flags, 0);
    EXPECT_NEAR(z_error(hit), c.expect, 1e-4 * (1 + c.expect)) << c.flags;
  }
}

TEST_F(CjHitErrors, DeadAndIllegalWiresHaveNoError) {
  const int hit = 60;
  set_hit(hit, 100, 0, 0);
  dead(hit) = 1;
  EXPECT_EQ(rphi(hit), 0.0f);
  EXPECT_EQ(z_error(hit), 0.0f);
  dead(hit) = 0;
  EXPECT_GT(rphi(hit), 0.0f);
  EXPECT_GT(z_error(hit), 0.0f);
  EXPECT_TRUE(out.empty()) << out;

  IQ(CJLBKS.I(cjs::kDN) + 5) = 160;
  EXPECT_EQ(rphi(5), 0.0f);
  EXPECT_TRUE(printed("wire  160 out of range in sector  3 hit #    5")) << out;
  out.clear();
  IQ(CJLBKS.I(cjs::kDN) + 5) = 0;
  EXPECT_EQ(z_error(5), 0.0f);
  EXPECT_TRUE(printed("CJFAEZ")) << out;
  EXPECT_TRUE(printed("wire    0 out of range in sector  3 hit #    5")) << out;
}

TEST_F(CjHitErrors, BothErrorsOfAHitAreThoseOfTheTwoRoutines) {
  const int hit = 60;
  struct Case {
    int q, flags;
    bool dead;
  } cases[] = {{100, 0, false}, {3201, 1 << 20, false}, {19, 1 | (1 << 15), false}, {100, 1 << 2, true}};
  // Found afresh, then while the event keeps its z errors (the digit words
  // read once).
  for (bool keeping : {false, true}) {
    std::optional<cj::KeptZErrors> kept;
    if (keeping) kept.emplace();
    for (const Case& c : cases) {
      set_hit(hit, c.q, c.flags, 35);
      dead(hit) = c.dead ? 1.0f : 0.0f;
      for (float ang : {-0.3f, 0.0f, 0.4f}) {
        float r = -1, z = -1, sr = -1, sz = -1;
        CJFAER(kSector, hit, 1, ang, r);
        CJFAEZ(kSector, hit, z);
        cj::PointErrors(kSector).both(hit, ang, sr, sz);
        EXPECT_EQ(sr, r) << keeping << " " << c.q << " " << c.flags << " " << ang;
        EXPECT_EQ(sz, z) << keeping << " " << c.q << " " << c.flags << " " << ang;
        // The list form, either side's sign.
        const int32_t list[2] = {hit, -hit};
        const float angs[2] = {ang, ang};
        float lr[2] = {-1, -1}, lz[2] = {-1, -1};
        cj::PointErrors(kSector).both(list, angs, 2, lr, lz);
        for (int k = 0; k < 2; ++k) {
          EXPECT_EQ(lr[k], r) << keeping << " " << c.q << " " << c.flags << " " << ang << " list " << k;
          EXPECT_EQ(lz[k], z) << keeping << " " << c.q << " " << c.flags << " " << ang << " list " << k;
        }
      }
      // At the stored azimuth: the z error only where the r-phi one is not zero.
      float r = -1, z = 0, sr = -1, sz = -1;
      CJFAER(kSector, hit, 0, 0.0f, r);
      if (r > 0) CJFAEZ(kSector, hit, z);
      cj::PointErrors(kSector).rphi_and_z(hit, sr, sz);
      EXPECT_EQ(sr, r) << keeping << " " << c.q << " " << c.flags;
      EXPECT_EQ(sz, z) << keeping << " " << c.q << " " << c.flags;
    }
  }
  dead(hit) = 0;
  // A wire out of range: no errors, reported by both in turn.
  IQ(CJLBKS.I(cjs::kDN) + 5) = 160;
  float sr = -1, sz = -1;
  cj::PointErrors(kSector).both(5, 0.0f, sr, sz);
  EXPECT_EQ(sr, 0.0f);
  EXPECT_EQ(sz, 0.0f);
  const size_t r = out.find("CJFAER"), z = out.find("CJFAEZ");
  ASSERT_NE(r, std::string::npos) << out;
  ASSERT_NE(z, std::string::npos) << out;
  EXPECT_LT(r, z) << out;
}

TEST_F(CjHitErrors, KeptZErrorsFollowTheDigitWords) {
  // The z errors of a hit whose charge, flags and z change, first as found
  // afresh, then while the event keeps them: the same at every step.
  const int hit = 60;
  struct Case {
    int q, flags, zmm;
  } cases[] = {{100, 0, 0},         {100, 0, 1200}, {400, 0, 1200}, {400, 1 << 20, 1200},
               {400, 1 << 15, 1200}, {400, 0, -1500}, {100, 0, 0}};
  std::vector<float> fresh;
  for (const Case& c : cases) {
    set_hit(hit, c.q, c.flags, c.zmm);
    fresh.push_back(z_error(hit));
  }
  const cj::KeptZErrors kept;
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < std::size(cases); ++i) {
      set_hit(hit, cases[i].q, cases[i].flags, cases[i].zmm);
      EXPECT_EQ(z_error(hit), fresh[i]) << i;
      EXPECT_EQ(z_error(hit), fresh[i]) << i;  // as kept
      float sr = 0, sz = -1;
      cj::PointErrors(kSector).both(hit, 0.1f, sr, sz);
      EXPECT_EQ(sz, fresh[i]) << i;
    }
  // A wire turned dead has no error, kept or not.
  dead(hit) = 1;
  EXPECT_EQ(z_error(hit), 0.0f);
  dead(hit) = 0;
  EXPECT_EQ(z_error(hit), fresh.back());
}

// A sector with more hits than the event keeps z errors for.
class CjBusySector : public CjHitErrors {
 protected:
  std::vector<cjt::Digit> sector_digits() override {
    const std::vector<cjt::Digit> one = digits(cjt::Helix{});
    std::vector<cjt::Digit> d;
    for (int k = 0; static_cast<int>(d.size()) <= cj::kKeptZHits + 10; ++k)
      for (cjt::Digit x : one) d.push_back({x.wire, x.time + 40 * k, x.z + 30 * k});
    return d;
  }
};

TEST_F(CjBusySector, HitsPastTheKeptOnesHaveTheirZErrorsFoundEachTime) {
  const int n = jc::nd(CJLBKS.I(cjs::kDZ));
  ASSERT_GT(n, cj::kKeptZHits + 1);
  // Each hit its own charge and z, so that no two errors need agree.
  for (int hit = 1; hit <= n; ++hit) set_hit(hit, 40 + hit % 300, hit % 7 == 0 ? 1 << 20 : 0, 7 * hit % 2000 - 1000);
  const int probe[] = {1, cj::kKeptZHits - 1, cj::kKeptZHits, cj::kKeptZHits + 1, n};
  std::vector<float> fresh, changed;
  for (int hit : probe) fresh.push_back(z_error(hit));
  for (int hit : probe) {
    set_hit(hit, 900, 0, 1500);
    changed.push_back(z_error(hit));
  }
  const cj::KeptZErrors kept;
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < std::size(probe); ++i) {
      set_hit(probe[i], 40 + probe[i] % 300, probe[i] % 7 == 0 ? 1 << 20 : 0, 7 * probe[i] % 2000 - 1000);
      EXPECT_EQ(z_error(probe[i]), fresh[i]) << probe[i];
      EXPECT_EQ(z_error(probe[i]), fresh[i]) << probe[i];  // kept, or found again
      // A digit changed since: its own error, on either side of the bound.
      set_hit(probe[i], 900, 0, 1500);
      EXPECT_EQ(z_error(probe[i]), changed[i]) << probe[i];
      float sr = 0, sz = -1;
      cj::PointErrors(kSector).both(probe[i], 0.1f, sr, sz);
      EXPECT_EQ(sz, changed[i]) << probe[i];
    }
}

}  // namespace
