#include <gtest/gtest.h>

#include <array>

#include "dst.hpp"
#include "fixture.hpp"

namespace {

using dsttest::Event;

class Outer : public Event {
 protected:
  int book(int32_t& lsup, int jb, const char* id, int nl, int nd) {
    int32_t l = 0;
    MZBOOK(QVBANK.I(1), l, lsup, -jb, id, nl, nl, nd, 2, 0);
    return LQ(lsup - jb);
  }
};

TEST_F(Outer, TofBlocksInChainOrder) {
  RCLINK.I(29) = book(RCLINK.I(10), 1, "TB", 1, 30);
  for (int k = 0; k < 2; ++k) {
    int h = book(RCLINK.I(29), 1, "TBHT", 0, 46);
    IQ(h + 2) = 0x10 + k;
    Q(h + 9) = 1500.0f + k;
    Q(h + 46) = 2.5f;
  }
  QGTOF();
  int n = 0;
  QGNBLK("TOF ", n);
  EXPECT_EQ(n, 2);
  int v, oki, okr;
  float r;
  QGFWRD("TOF", 1, QGTIPA.JTFLAG, v, oki, QGTRPA.JTTOF, r, okr);
  EXPECT_EQ(v, 0x11);  // the last hit booked heads the chain
  EXPECT_FLOAT_EQ(r, 1.501f);
  QGFWRD("TOF", 2, 0, v, oki, QGTRPA.JTDTHT, r, okr);
  EXPECT_FLOAT_EQ(r, 2.5f);
  QGTQUA(4 | 256);
  EXPECT_EQ(QGQTOF.I(1), 0);
  EXPECT_EQ(QGQTOF.I(2), 1);
  EXPECT_EQ(QGQTOF.I(3), 0);
  EXPECT_EQ(QGQTOF.I(4), 1);
  EXPECT_EQ(QGQTOF.I(5), 0);
}

TEST_F(Outer, HcalAndMuonBlocks) {
  int lhm = book(RCLINK.I(11), 4, "HM", 3, 0);
  RCLINK.I(38) = lhm;
  for (int i : {1, 3}) {
    int l = book(RCLINK.I(38), i, "HMCL", 0, 30);
    IQ(l + 1) = 11;       // integer words that follow
    IQ(l + 6) = i == 3 ? 2048 : 512;
    IQ(l + 11) = 7;       // NSTR
    Q(l + 13) = 4.0f * i;  // R(1) = E
    Q(l + 15) = 1.0f;      // R(3) = THET
    Q(l + 17) = 2.0f;      // R(5) = PHI
    IQ(l - 5) = i;
  }
  QGHCAL();
  int n = 0;
  QGNBLK("HCAL", n);
  EXPECT_EQ(n, 3);
  int v, oki, okr;
  float r;
  QGFWRD("HCAL", 3, QGHIPA.JHSOUR, v, oki, QGHRPA.JHE, r, okr);
  EXPECT_EQ(v, 2048);
  EXPECT_FLOAT_EQ(r, 12.0f);
  QGFWRD("HCAL", 2, QGHIPA.JHSOUR, v, oki, QGHRPA.JHE, r, okr);
  EXPECT_EQ(v, 0);  // empty link: block left clear

  RCLINK.I(41) = book(RCLINK.I(12), 3, "MM", 1, 0);
  int m = book(RCLINK.I(41), 1, "MMCD", 6, 40);
  IQ(m + 1) = 122;
  Q(m + 26) = -1.0f;
  int pole = book(LQ(RCLINK.I(41) - 1), 5, "MMHP", 1, 11);
  Q(pole + 1) = 7.0f;
  Q(pole + 4) = 1.0f;
  Q(pole + 6) = 2.0f;
  Q(pole + 10) = 0.3f;
  book(LQ(LQ(RCLINK.I(41) - 1) - 5), 1, "HMRF", 0, 1);
  QGMUON();
  QGFWRD("MUON", 1, QGMIPA.JMSOUR, v, oki, QGMRPA.JMPHI, r, okr);
  EXPECT_EQ(v, 24576);
  EXPECT_FLOAT_EQ(r, 6.2831855f - 1.0f);
  QGFWRD("MUON", 1, QGMIPA.JMIHCA, v, oki, QGMRPA.JMCHHB, r, okr);
  EXPECT_EQ(v, 3);
  EXPECT_FLOAT_EQ(r, 0.3f);
  QGFWRD("MUON", 1, QGMIPA.JMKODE, v, oki, 0, r, okr);
  EXPECT_EQ(v, 122);
}

}  // namespace
