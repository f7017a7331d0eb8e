#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "dst.hpp"
#include "fixture.hpp"
#include "hollerith.hpp"
#include "qg.hpp"

void QGCTRK();

namespace {

using dsttest::Event;

class Ctrk : public Event {
 protected:
  void SetUp() override {
    Event::SetUp();
    RCLINK.I(19) = 0;
    RCLINK.I(17) = 0;
    int32_t l = 0;
    MZBOOK(QVBANK.I(1), l, RCLINK.I(9), -4, "CT", 4, 4, 1, 2, 0);
    RCLINK.I(21) = LQ(RCLINK.I(9) - 4);
  }
  int ev() { return QVBANK.I(1); }
  int book(int32_t& lsup, int jb, const char* id, int nl, int nd) {
    int32_t l = 0;
    MZBOOK(ev(), l, lsup, -jb, id, nl, nl, nd, 2, 0);
    return LQ(lsup - jb);
  }
  // CTTS bank of track i with a helix and momentum.
  int track(int i, float kappa, float phi0) {
    IQ(RCLINK.I(21) + 1) = std::max(IQ(RCLINK.I(21) + 1), i);
    int l = book(RCLINK.I(21), i, "CTTS", 5, 48);
    IQ(l + 3) = 7;
    IQ(l + 5) = 203;
    IQ(l + 6) = 120;
    IQ(l + 9) = 0x15;
    Q(l + 11) = kappa;
    Q(l + 12) = phi0;
    Q(l + 13) = -0.25f;
    Q(l + 14) = 0.5f;
    Q(l + 15) = 1.5f;
    for (int k = 16; k <= 30; ++k) Q(l + k) = 0.001f * (k - 15);
    Q(l + 31) = 12.0f;
    Q(l + 32) = 3.0f;
    Q(l + 34) = 3.0f;
    Q(l + 35) = 4.0f;
    Q(l + 36) = 12.0f;
    Q(l + 40) = -1.0f;
    Q(l + 46) = 999.0f;
    Q(l + 47) = -5.0f;
    Q(l + 48) = 1.04f;
    return l;
  }
  // An extrapolation point of detector name at (x, y, z).
  void point(int itrk, const char* name, float x, float y, float z) {
    int32_t& lctts = LQ(RCLINK.I(21) - itrk);
    if (LQ(lctts - 5) == 0) book(lctts, 5, "CTTE", 1, 0);
    int32_t l = 0;
    MZBOOK(ev(), l, LQ(lctts - 5), -1, "CTEX", 0, 0, 16, 3, 0);
    l = LQ(LQ(lctts - 5) - 1);
    IQ(l + 1) = fortran::hollerith(name);
    Q(l + 3) = x;
    Q(l + 4) = y;
    Q(l + 5) = z;
    Q(l + 6) = 1.0f;
    Q(l + 7) = 0.0f;
    Q(l + 8) = 1.0f;
    Q(l + 15) = 0.01f;
  }
  struct Block {
    std::array<int32_t, 22> iw{};
    std::array<float, 79> rw{};
    int I(int p) const { return iw[p - 1]; }
    float R(int p) const { return rw[p - 1]; }
  };
  Block fetch(int n) {
    Block b;
    int ni = 0, nr = 0;
    QGFBLK("CTRK", n, 22, b.iw.data(), ni, 79, b.rw.data(), nr);
    EXPECT_EQ(ni, 21);
    return b;
  }
};

TEST_F(Ctrk, NoCentralTracks) {
  RCLINK.I(21) = 0;
  QGCTRK();
  EXPECT_TRUE(printed("QGCTRK-   1- I"));
  EXPECT_TRUE(printed("No CT header bank found."));
}

TEST_F(Ctrk, WordsFromTheTrackBank) {
  track(1, 0.0f, 1.0f);  // no momentum and no CJ: skipped
  track(2, 0.004f, -1.0f);
  QGCTRK();
  EXPECT_TRUE(printed("No CT momentum, no CJ bank, skip track."));
  int n = 0;
  QGNBLK("CTRK", n);
  EXPECT_EQ(n, 2);
  Block z = fetch(1);
  EXPECT_EQ(z.I(QGCIPA.JCFTYP), 0);
  Block b = fetch(2);
  EXPECT_EQ(b.I(QGCIPA.JCFTYP), 7);
  EXPECT_EQ(b.I(QGCIPA.JCNHCV), 203);
  EXPECT_EQ(b.I(QGCIPA.JCNHCJ), 120);
  EXPECT_EQ(b.I(QGCIPA.JCCVHT), 0x15);
  EXPECT_FLOAT_EQ(b.R(QGCRPA.JCPHI0), -1.0f + 6.2831855f);
  EXPECT_FLOAT_EQ(b.R(QGCRPA.JCEM41), 0.007f);
  EXPECT_FLOAT_EQ(b.R(QGCRPA.JCEM44), 0.010f);
  EXPECT_FLOAT_EQ(b.R(QGCRPA.JCEM55), 0.015f);
  EXPECT_FLOAT_EQ(b.R(QGCRPA.JCQ), -1.0f);
  EXPECT_FLOAT_EQ(b.R(QGCRPA.JCP), 13.0f);
  double v = 169.0 / (0.004 * 0.004) * 0.001 + std::pow(12.0, 4) / 169.0 / 0.25 * 0.010;
  EXPECT_NEAR(b.R(QGCRPA.JCDP), std::sqrt(v), 1e-3 * std::sqrt(v));
  EXPECT_EQ(b.I(QGCIPA.JCMLLH), 1023 + 1024 * 0 + 1048576 * 33);
  EXPECT_FLOAT_EQ(b.R(QGCRPA.JCR1), 0.25f);
  // Every pointer word says: not extrapolated.
  for (int p : {QGCIPA.JCIPRE, QGCIPA.JCIECA, QGCIPA.JCITOF, QGCIPA.JCIHCA, QGCIPA.JCIMUO})
    EXPECT_EQ(b.I(p), -1);
}

// Pointer words: -1 not extrapolated, 0 extrapolated but not associated,
// n associated with block n.
TEST_F(Ctrk, ExtrapolationAndAssociationPointers) {
  for (int i = 1; i <= 3; ++i) track(i, 0.004f, 1.0f);
  point(2, "EB  ", 100.0f, 0.0f, 20.0f);
  point(2, "HB  ", 200.0f, 0.0f, 40.0f);
  point(3, "EB  ", 100.0f, 0.0f, 20.0f);
  point(3, "EE  ", 50.0f, 50.0f, 150.0f);
  point(3, "HE  ", 100.0f, 100.0f, 300.0f);
  // Track 3: associations to HCAL object 7, muon object 4 and a TOF hit
  // with zero time.
  int32_t& lctts = LQ(RCLINK.I(21) - 3);
  int lti = book(lctts, 4, "CTTI", 5, 10);
  (void)lti;
  int32_t& cti = LQ(LQ(RCLINK.I(21) - 3) - 4);
  int lhc = book(cti, 4, "CTHC", 1, 7);
  Q(lhc + 7) = 0.75f;
  int lobj = book(LQ(LQ(LQ(RCLINK.I(21) - 3) - 4) - 4), 1, "HCLU", 0, 1);
  IQ(lobj - 5) = 7;
  int32_t& cti2 = LQ(LQ(RCLINK.I(21) - 3) - 4);
  int lmu = book(cti2, 5, "CTMU", 1, 7);
  Q(lmu + 7) = 0.5f;
  int lm = book(LQ(LQ(LQ(RCLINK.I(21) - 3) - 4) - 5), 1, "MUCL", 0, 1);
  IQ(lm - 5) = 4;
  int32_t& cti3 = LQ(LQ(RCLINK.I(21) - 3) - 4);
  int ltof = book(cti3, 2, "CTOF", 2, 7);
  Q(ltof + 7) = 0.25f;
  int lhit = book(LQ(LQ(LQ(RCLINK.I(21) - 3) - 4) - 2), 1, "TBHT", 0, 10);
  IQ(lhit - 5) = 2;
  QGCTRK();

  struct Expect {
    int track, ipre, ieca, itof, ihca, imuo;
  };
  const Expect cases[] = {{1, -1, -1, -1, -1, -1}, {2, 0, 0, 0, 0, -1}, {3, 0, 0, 2, 7, 4}};
  for (const Expect& e : cases) {
    SCOPED_TRACE(e.track);
    Block b = fetch(e.track);
    EXPECT_EQ(b.I(QGCIPA.JCIPRE), e.ipre);
    EXPECT_EQ(b.I(QGCIPA.JCIECA), e.ieca);
    EXPECT_EQ(b.I(QGCIPA.JCITOF), e.itof);
    EXPECT_EQ(b.I(QGCIPA.JCIHCA), e.ihca);
    EXPECT_EQ(b.I(QGCIPA.JCIMUO), e.imuo);
  }
  Block b2 = fetch(2);
  EXPECT_NEAR(b2.R(QGCRPA.JCTHEC), std::acos(20.0 / std::sqrt(10400.0)), 1e-5);
  EXPECT_NEAR(b2.R(QGCRPA.JCRECA), std::sqrt(10400.0), 1e-3);
  EXPECT_NEAR(b2.R(QGCRPA.JCPHHC), 0.0, 1e-6);
  Block b3 = fetch(3);
  // The end-cap point overrides the barrel one.
  EXPECT_NEAR(b3.R(QGCRPA.JCPHEC), 0.7853982, 1e-5);
  EXPECT_NEAR(b3.R(QGCRPA.JCTHHC), std::acos(300.0 / std::sqrt(110000.0)), 1e-5);
  EXPECT_FLOAT_EQ(b3.R(QGCRPA.JCWHCA), 0.75f);
  EXPECT_FLOAT_EQ(b3.R(QGCRPA.JCWMUO), 0.5f);
  EXPECT_FLOAT_EQ(b3.R(QGCRPA.JCWTOF), 0.25f);
  EXPECT_EQ(b3.R(QGCRPA.JCBETA), 0.0f);
}

}  // namespace
