#include <gtest/gtest.h>

#include <array>

#include "cmdargs.hpp"
#include "display_app.hpp"
#include "dst.hpp"
#include "fixture.hpp"
#include "qg.hpp"

void QGPBLK(const std::string& name, int n);
void QGPSUM(const std::string& block, int n, float pmin, float emin, float hmin);
void QGPMAS();
void QGINPR();

namespace {

using dsttest::Event;

class Printing : public Event {
 protected:
  void track(int n, float px, float py, float pz, int ieca, int ihca, int ipre, int imuo, float beta) {
    std::array<int32_t, 21> iw{};
    std::array<float, 74> rw{};
    rw[QGCRPA.JCPX - 1] = px;
    rw[QGCRPA.JCPY - 1] = py;
    rw[QGCRPA.JCPZ - 1] = pz;
    rw[QGCRPA.JCQ - 1] = -1.0f;
    rw[QGCRPA.JCBETA - 1] = beta;
    for (int p : {QGCRPA.JCWDE, QGCRPA.JCWDMU, QGCRPA.JCWDPI, QGCRPA.JCWDK, QGCRPA.JCWDP}) rw[p - 1] = 0.5f;
    rw[QGCRPA.JCWECA - 1] = 1.0f;
    iw[QGCIPA.JCIECA - 1] = ieca;
    iw[QGCIPA.JCIHCA - 1] = ihca;
    iw[QGCIPA.JCIPRE - 1] = ipre;
    iw[QGCIPA.JCIMUO - 1] = imuo;
    int a, b;
    QGSBLK("CTRK", n, 21, iw.data(), a, 74, rw.data(), b);
  }
  void ecal(int n, float e, int nctr) {
    std::array<int32_t, 8> iw{};
    std::array<float, 17> rw{};
    rw[QGERPA.JEE - 1] = e;
    rw[QGERPA.JETHET - 1] = 1.5707964f;
    iw[QGEIPA.JENCTR - 1] = nctr;
    int a, b;
    QGSBLK("ECAL", n, 8, iw.data(), a, 17, rw.data(), b);
  }
};

TEST_F(Printing, TerseTrackLines) {
  track(1, 3.0f, 4.0f, 12.0f, -1, 0, -1, 2, 1.3f);
  out.clear();
  QGPSUM("CTRK", 0, 0.0f, 0.0f, 0.0f);
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0], " it  q    px     py     pz     p     Ecal   Hcal We  Wmu Wpi Wk  Wp  Tof Ps Mu");
  EXPECT_EQ(l[1], "  1  -   3.00   4.00  12.00  13.00   -          0.500.500.500.500.50 120 -   2");
  EXPECT_EQ(l[2], " " + std::string(80, '-'));
  EXPECT_EQ(l[3], "         3.00   4.00  12.00  13.00   0.00   0.00  Total");
  // Below the momentum cut nothing is listed, unless asked for by number.
  out.clear();
  QGPSUM("CTRK", 0, 20.0f, 0.0f, 0.0f);
  EXPECT_EQ(lines().size(), 3u);
  out.clear();
  QGPSUM("CTRK", 1, 20.0f, 0.0f, 0.0f);
  EXPECT_EQ(lines().size(), 2u);
}

TEST_F(Printing, SharedClusterIsMarkedOnBothTracks) {
  ecal(1, 5.0f, 2);
  track(1, 1.0f, 0.0f, 0.0f, 1, -1, 0, 0, 0.0f);
  track(2, 0.0f, 1.0f, 0.0f, 1, -1, 0, 0, 0.0f);
  out.clear();
  QGPSUM("ALL ", 0, 0.0f, 0.0f, 0.0f);
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 5u);  // heading, two tracks, dashes, total: the cluster has tracks
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(l[k].substr(35, 6), "  5.00") << l[k];
    EXPECT_EQ(l[k][41], '*') << l[k];
  }
  EXPECT_EQ(l[4], "         1.00   1.00   0.00   2.00   0.00   0.00  Total");
}

TEST_F(Printing, BlocksGoToTheDisplayPrinter) {
  gQGpbSwitch = 1;
  gNumberIntQG = -1;
  QGPBLK("CTRK", 0);
  EXPECT_EQ(gNumberIntQG, -1);  // no tracks: nothing printed
  track(1, 3.0f, 4.0f, 12.0f, -1, 0, -1, 2, 1.3f);
  QGPBLK("CTRK", 1);
  EXPECT_EQ(gNumberIntQG, 21);
  EXPECT_EQ(gNumberRealQG, 74);
  EXPECT_EQ(gIntName[QGCIPA.JCIMUO - 1], "IMUO");
  EXPECT_EQ(gIntQG[QGCIPA.JCIMUO - 1], 2);
  EXPECT_EQ(gRealName[QGCRPA.JCRUNT - 1], "RUNT");
  EXPECT_EQ(gRealQG[QGCRPA.JCPZ - 1], 12.0f);
  gQGpbSwitch = 0;
}

TEST_F(Printing, MassDialogueWithoutPrompts) {
  out.clear();
  QGPMAS();
  EXPECT_EQ(lines(), (std::vector<std::string>{" Invariant mass :    0.000 GeV"}));
}

}  // namespace
