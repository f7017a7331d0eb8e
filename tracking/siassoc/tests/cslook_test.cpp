// Lookups in the CS results: extrapolation records by barrel cylinder,
// first detector crossing and hit ladder; association results by track and
// by hit.
#include <gtest/gtest.h>

#include "framework/blocks.hpp"
#include "testing/si_fixture.hpp"
#include "tracking/siassoc/detail/csstate.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "zebra/bank_reads.hpp"

namespace {

class CsLook : public xtavo_test::SiGeometryTest {
 protected:
  xtavo_test::SiEvent e;
  float xt[27];
  int ist = 0;
};

TEST_F(CsLook, ExtrapolationRecords) {
  CSGETE(1, -1, 0, xt, ist);
  EXPECT_EQ(ist, 1) << "no CS bank";
  e.book(2);
  e.extrapolation(1, -1, 0, 0, 6, 0, 1.5f);
  // Two crossings of barrel 1: the one first in word 18 picks the ladder;
  // of that ladder's records the one first in word 19 wins.
  e.extrapolation(1, 1, 3, 2, 6.1f, 0.1f, 2, 1e-4f, 1e-2f, 5.0f, 9.0f);
  e.extrapolation(1, 1, 2, 1, 6.2f, 0.2f, 3, 1e-4f, 1e-2f, 1.0f, 8.0f);
  e.extrapolation(1, 2, 2, 3, 6.3f, 0.3f, 4, 1e-4f, 1e-2f, 7.0f, 2.0f);
  e.extrapolation(1, 2, 102, 3, 6.4f, 0.4f, 5, 1e-4f, 1e-2f, 7.0f, 1.0f);
  struct Case {
    int track, code, hit, ist;
    float z;
  } cases[] = {
      {1, -1, 0, 0, 1.5f},   {1, -2, 0, -1, 0},      {1, 1, 0, 0, 4.0f},  {1, 0, 3000, 0, 2.0f},
      {1, 0, 2310, 0, 0},    {1, 0, 102300, 0, 5.0f}, {2, -1, 0, 1, 0},    {0, -1, 0, 1, 0},
      {1, 0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    CSGETE(c.track, c.code, c.hit, xt, ist);
    EXPECT_EQ(ist, c.ist) << c.track << " " << c.code << " " << c.hit;
    if (ist == 0 && c.z != 0) {
      EXPECT_FLOAT_EQ(xt[5], c.z) << c.code << " " << c.hit;
    }
    EXPECT_EQ(IQUEST(1) != 0, ist == 0);
  }
  // The detector digit of a hit picks ladder and detector together.
  CSGETE(1, 0, 2210, xt, ist);
  EXPECT_EQ(ist, -1);
  CSGETE(1, 0, 2100, xt, ist);
  EXPECT_EQ(ist, 0);
  EXPECT_FLOAT_EQ(xt[5], 3.0f);
  EXPECT_FLOAT_EQ(xt[0], 1.0f) << "integer words come back as reals";
}

TEST_F(CsLook, AssociationsByTrackAndByHit) {
  int itrk = 1, ihit = 0, ierr = 0;
  CSGASS(1, 1, itrk, ihit, 1, 1, ierr);
  EXPECT_EQ(ierr, -2) << "no CS bank";
  e.book(3);
  e.hit(1001, 1, 1, 0, 0.3f, 2);
  e.hit(1205, 101, 2, 0, 0.3f, 2);
  CSGASS(1, 1, itrk, ihit, 1, 1, ierr);
  EXPECT_EQ(ierr, -1) << "no results";
  // nt 3, nbar 2: rows b1 r-phi, b2 r-phi, b1 z, b2 z.
  e.association(2, {1001, 0, 1001, 0, 0, 0, 0, 1205, 1205, 0, 0, 0});
  CSGASS(0, 1, itrk = 3, ihit, 1, 1, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(ihit, 1001) << "ISI 0 takes the last algorithm with results";
  CSGASS(2, 1, itrk = 2, ihit, 2, 1, ierr);
  EXPECT_EQ(ihit, 1205);
  CSGASS(1, 1, itrk = 1, ihit, 1, 1, ierr);
  EXPECT_EQ(ierr, -1);
  ihit = 1001;
  CSGASS(2, 0, itrk, ihit, 0, 2, ierr);
  EXPECT_EQ(ierr, 2);
  EXPECT_EQ(itrk, 1);
  EXPECT_EQ(CSGASC.I(1), 2);
  EXPECT_EQ(CSGASC.I(3), 3);
  // A negative hit matches whatever the detector digit.
  ihit = -1005;
  CSGASS(2, 0, itrk, ihit, 0, 2, ierr);
  EXPECT_EQ(ierr, -2) << "no such hit";
  EXPECT_TRUE(printed("Hit     1005 does not exist")) << out;
  // A z hit (detector digit 2) is looked up in the z rows.
  ihit = 1205;
  CSGASS(2, 0, itrk, ihit, 0, 2, ierr);
  EXPECT_EQ(ierr, 2);
  EXPECT_EQ(itrk, 2) << out;
}

// The kept table gives what CSGASS gives, for sets with and without
// results, and leaves the count and save slot as CSGASS would.
TEST_F(CsLook, KeptAssociationTableReadsAsCsgass) {
  e.book(3);
  e.hit(1001, 1, 1, 0, 0.3f, 2);
  e.hit(1205, 101, 2, 0, 0.3f, 2);
  e.association(2, {1001, 0, 1001, 0, 0, 0, 0, 1205, 1205, 0, 0, 0});
  for (int set : {1, 2, 4}) {
    cs::AssignedHits kept(set);
    for (int t = 1; t <= 3; ++t)
      for (int b = 1; b <= 2; ++b)
        for (int v = 1; v <= 2; ++v) {
          int itrk = t, ihit = 0, ierr = 0;
          CSGASS(set, b, itrk, ihit, v, 1, ierr);
          CSGASC.I(1) = 7;
          CSLINC.I(cslk::kSaveCsct + 1) = -1;
          EXPECT_EQ(kept(t, b, v), ihit) << set << " " << t << " " << b << " " << v;
          EXPECT_EQ(CSGASC.I(1), 0);
          if (set == 2 && t == 1 && b == 1 && v == 1) {
            EXPECT_EQ(CSLINC.I(cslk::kSaveCsct + 1), CSLINC.I(cslk::kCsct)) << "save slot written";
          }
        }
  }
}

TEST_F(CsLook, NoResultsForAnyAlgorithm) {
  e.book(1);
  xtavo_test::SiEvent::bank(e.cs(), 8, "CSHH", 5, 0);
  int itrk = 1, ihit = 0, ierr = 0;
  CSGASS(0, 1, itrk, ihit, 1, 1, ierr);
  EXPECT_EQ(ierr, -1);
  EXPECT_TRUE(printed("No hit association results found: ISI=0")) << out;
}

// Residuals of hits from the track's extrapolation: z for a z hit, the
// signed transverse distance for an r-phi hit (across phi = +-pi too).
TEST_F(CsLook, HitResiduals) {
  float res = 0, sig = 0;
  int ierr = 0;
  CSTKHI(1, 2001, res, sig, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(res, 999.0f);
  EXPECT_TRUE(printed("Problem detected in call to CSGETE for track  1")) << out;

  e.book(2);
  const float pi = 3.14159265f;
  struct Case {
    int hit, ladder, det;
    float phi_track, phi_hit, z_track, z_hit, res, sig;
  } cases[] = {
      {102201, 102, 2, 0.5f, 0.5f, 1.5f, 1.7f, 0.2f, 0.2f / std::sqrt(1e-4f + 1e-2f)},
      {2001, 2, 0, 0.5f, 0.5f + 0.001f, 0, 0, 0.006f, 0.006f / std::sqrt(1e-6f + 1e-4f)},
      {3001, 3, 0, pi - 0.0005f, -pi + 0.0005f, 0, 0, 0.006f, 0.006f / std::sqrt(1e-6f + 1e-4f)},
      {3002, 3, 0, pi - 0.0005f, pi - 0.0015f, 0, 0, -0.006f, 0.006f / std::sqrt(1e-6f + 1e-4f)},
  };
  for (const Case& c : cases) {
    int32_t& cs = RCLINK.I(lk::kCS);
    if (int32_t& ct = LQ(cs - 3); zebra::bank::live(ct)) MZDROP(GCBANK.I(gcbank::IXSTOR), ct, "L");
    e.extrapolation(1, c.det ? 2 : 1, c.ladder, c.det, 6 * std::cos(c.phi_track), 6 * std::sin(c.phi_track),
                    c.z_track);
    e.hit(c.hit, c.ladder, c.det, c.z_hit, c.phi_hit, 2);
    const int h = LQ(e.si() - 1);
    Q(h + 4) = 6 * std::cos(c.phi_hit), Q(h + 5) = 6 * std::sin(c.phi_hit);
    Q(h + 13) = 0.001f, Q(h + 14) = 0.01f;
    CSTKHI(1, c.hit, res, sig, ierr);
    EXPECT_EQ(ierr, 0) << c.hit;
    EXPECT_NEAR(res, c.res, 2e-4) << c.hit;
    EXPECT_NEAR(sig, c.sig, 0.02f * c.sig) << c.hit;
  }
  out.clear();
  CSTKHI(1, 3009, res, sig, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(printed("Hit   3009 not found")) << out;
}

}  // namespace
