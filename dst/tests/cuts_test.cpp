#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "dst/dst.hpp"
#include "dst/tests/fixture.hpp"
#include "dst/qg.hpp"

namespace {

using dsttest::Event;

class Cuts : public Event {
 protected:
  struct Track {
    float px = 1.0f, py = 0.0f, pz = 0.0f, p = 1.0f, d0 = 0.0f, z0 = 0.0f, tlam = 0.0f, chir = 1.0f, r1 = 30.0f;
    int nhcj = 80, nhcv = 0, cvht = 0;  // 79 hits needed at small dip
  };
  void store(int n, const Track& t) {
    std::array<int32_t, 21> iw{};
    std::array<float, 74> rw{};
    rw[QGCRPA.JCPX - 1] = t.px;
    rw[QGCRPA.JCPY - 1] = t.py;
    rw[QGCRPA.JCPZ - 1] = t.pz;
    rw[QGCRPA.JCP - 1] = t.p;
    rw[QGCRPA.JCD0 - 1] = t.d0;
    rw[QGCRPA.JCZ0 - 1] = t.z0;
    rw[QGCRPA.JCTLAM - 1] = t.tlam;
    rw[QGCRPA.JCCHIR - 1] = t.chir;
    rw[QGCRPA.JCR1 - 1] = t.r1;
    iw[QGCIPA.JCNHCJ - 1] = t.nhcj;
    iw[QGCIPA.JCNHCV - 1] = t.nhcv;
    iw[QGCIPA.JCCVHT - 1] = t.cvht;
    int a, b;
    QGSBLK("CTRK", n, 21, iw.data(), a, 74, rw.data(), b);
  }
};

TEST_F(Cuts, TrackCuts) {
  struct Case {
    Track t;
    bool loose, tight;
  };
  Track good;
  Track slow = good;
  slow.px = 0.12f;
  slow.p = 0.12f;
  Track steep = good;
  steep.pz = 4.0f;
  steep.p = std::sqrt(17.0f);
  Track far = good;
  far.d0 = 3.0f;
  Track few = good;
  few.nhcj = 39;
  Track dip = good;  // |TLAM| = 2: 30 jet-chamber hits needed
  dip.tlam = 2.0f;
  dip.nhcj = 30;
  Track dip29 = dip;
  dip29.nhcj = 29;
  const Case cases[] = {{good, true, true},   {slow, false, true}, {steep, false, false}, {far, true, false},
                        {few, false, false},  {dip, false, true},  {dip29, false, false}};
  int n = 0;
  for (const Case& c : cases) store(++n, c.t);
  QGFUNS();
  for (int k = 1; k <= n; ++k) {
    EXPECT_EQ(QGGBLK("CTRK", k), cases[k - 1].loose) << k;
    EXPECT_EQ(QGGBLH("CTRK", k), cases[k - 1].tight) << k;
  }
  EXPECT_FALSE(QGGBLK("MUON", 1));
  EXPECT_FALSE(QGGBLH("VRTX", 1));
}

// A dip word that is no number asks for the full jet-chamber hit count.
TEST_F(Cuts, DipThatIsNoNumber) {
  Track t;
  t.tlam = std::numeric_limits<float>::quiet_NaN();
  t.nhcj = 79;
  store(1, t);
  t.nhcj = 78;
  store(2, t);
  QGFUNS();
  EXPECT_TRUE(QGGBLH("CTRK", 1));
  EXPECT_FALSE(QGGBLH("CTRK", 2));
}

TEST_F(Cuts, ClusterCuts) {
  struct E {
    int sour, nctr, nblo;
    float e, eraw;
    bool loose, tight;
  };
  const E cases[] = {{128, 0, 1, 0.15f, 0.2f, true, true},  {128, 1, 1, 0.15f, 0.2f, false, true},
                     {0, 0, 1, 0.3f, 0.3f, false, true},    {0, 0, 2, 0.3f, 0.2f, true, false},
                     {128, 0, 1, 0.05f, 0.1f, false, false}};
  int n = 0;
  for (const E& c : cases) {
    std::array<int32_t, 8> iw{};
    std::array<float, 17> rw{};
    iw[QGEIPA.JESOUR - 1] = c.sour;
    iw[QGEIPA.JENCTR - 1] = c.nctr;
    iw[QGEIPA.JENBLO - 1] = c.nblo;
    rw[QGERPA.JEE - 1] = c.e;
    rw[QGERPA.JEERAW - 1] = c.eraw;
    int a, b;
    QGSBLK("ECAL", ++n, 8, iw.data(), a, 17, rw.data(), b);
  }
  std::array<int32_t, 10> hi{};
  std::array<float, 16> hr{};
  hi[QGHIPA.JHSOUR - 1] = 512;
  hr[QGHRPA.JHE - 1] = 0.5f;
  hr[QGHRPA.JHEUNC - 1] = 0.7f;
  int a, b;
  QGSBLK("HCAL", 1, 10, hi.data(), a, 16, hr.data(), b);
  QGFUNS();
  for (int k = 1; k <= n; ++k) {
    EXPECT_EQ(QGGBLK("ECAL", k), cases[k - 1].loose) << k;
    EXPECT_EQ(QGGBLH("ECAL", k), cases[k - 1].tight) << k;
  }
  EXPECT_TRUE(QGGBLK("HCAL", 1));
  EXPECT_TRUE(QGGBLH("HCAL", 1));
}

TEST_F(Cuts, FirstMeasuredRadius) {
  Track t;
  store(1, t);
  t.nhcv = 4;
  t.cvht = 0x2004;  // first hit bit 3
  store(2, t);
  t.cvht = 0x20000;  // bit 18
  store(3, t);
  QGFUNS();
  EXPECT_FLOAT_EQ(QGRAD1(1), 30.0f);
  EXPECT_FLOAT_EQ(QGRAD1(2), 11.3924f);
  EXPECT_FLOAT_EQ(QGRAD1(3), 21.6f);
  EXPECT_FLOAT_EQ(QGR1SI(1), 30.0f);
  out.clear();
  EXPECT_FLOAT_EQ(QGRAD1(0), -1.0f);
  EXPECT_TRUE(printed("QGRAD1-   1- E"));
  EXPECT_TRUE(printed("Track number     0 out of range 1 to     3"));
  EXPECT_FLOAT_EQ(QGR1SI(4), -1.0f);
}

TEST_F(Cuts, PackedListMessages) {
  QGUPNG();
  EXPECT_TRUE(printed("No QG structure. No blocks unpacked"));
  std::array<int32_t, 88> iw{};
  std::array<float, 55> rw{};
  int a, b;
  QGSBLK("GNRL", 1, 88, iw.data(), a, 55, rw.data(), b);
  QGUPNG();
  EXPECT_TRUE(printed("No packed blocks exist"));
  int32_t& lg = LQ(RCLINK.I(lk::kQG) - 1);
  MZPUSH(GCBANK.I(gcbank::IXSTOR), lg, 2, 0, "I");
  int32_t l = 0;
  MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kQG) - 1), -2, "QGCE", 0, 0, 3, 2, 0);
  IQ(LQ(LQ(RCLINK.I(lk::kQG) - 1) - 2) + 1) = -1;
  QGUPNG();
  EXPECT_TRUE(printed("Unknown packing code     -1"));
}

}  // namespace
