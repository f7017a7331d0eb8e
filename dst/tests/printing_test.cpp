#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "kuip/cmdargs.hpp"
#include "bridges/block_printer.hpp"
#include "dst/dst.hpp"
#include "dst/tests/fixture.hpp"
#include "testing/golden.hpp"
#include "gfx/out.hpp"
#include "dst/qg.hpp"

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
  void ecal(int n, float e, int nctr, float theta = fortran::pi<float> / 2, int ihca = 0, int npre = 0, float whca = 0.0f) {
    std::array<int32_t, 8> iw{};
    std::array<float, 17> rw{};
    rw[QGERPA.JEE - 1] = e;
    rw[QGERPA.JETHET - 1] = theta;
    rw[QGERPA.JEWHCA - 1] = whca;
    iw[QGEIPA.JENCTR - 1] = nctr;
    iw[QGEIPA.JEIHCA - 1] = ihca;
    iw[QGEIPA.JENPRE - 1] = npre;
    int a, b;
    QGSBLK("ECAL", n, 8, iw.data(), a, 17, rw.data(), b);
  }
  // sin THET = 0.6, cos THET = 0.8, PHI = 0: clean momentum components.
  static constexpr float kTheta = 0.64350111f;
  void hcal(int n, float e, int nctr, int neca) {
    std::array<int32_t, 10> iw{};
    std::array<float, 16> rw{};
    rw[QGHRPA.JHE - 1] = e;
    rw[QGHRPA.JHTHET - 1] = kTheta;
    iw[QGHIPA.JHNCTR - 1] = nctr;
    iw[QGHIPA.JHNECA - 1] = neca;
    int a, b;
    QGSBLK("HCAL", n, 10, iw.data(), a, 16, rw.data(), b);
  }
  void pres(int n, int ieca, float mult) {
    std::array<int32_t, 3> iw{};
    std::array<float, 9> rw{};
    iw[QGPIPA.JPIECA - 1] = ieca;
    rw[QGPRPA.JPMULT - 1] = mult;
    int a, b;
    QGSBLK("PRES", n, 3, iw.data(), a, 9, rw.data(), b);
  }
};

TEST_F(Printing, TerseTrackLines) {
  track(1, 3.0f, 4.0f, 12.0f, -1, 0, -1, 2, 1.3f);
  out.clear();
  QGPSUM("CTRK", 0, 0.0f, 0.0f, 0.0f);
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0], " it  q    px     py     pz     p     Ecal   Hcal  We   Wmu  Wpi  Wk   Wp   Tof  Ps Mu");
  EXPECT_EQ(l[1], "  1  -   3.00   4.00  12.00  13.00   -            0.50 0.50 0.50 0.50 0.50 120  -   2");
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

TEST_F(Printing, MonteCarloViewsGoToTheDisplayPrinter) {
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -9, "MC", 4, 4, 1, 2, 0);
  RCLINK.I(lk::kMC) = LQ(RCLINK.I(lk::kREV) - 9);
  MZBOOK(ixevent(), l, RCLINK.I(lk::kMC), -1, "GENE", 3, 3, 6, 2, 0);
  int lg = LQ(RCLINK.I(lk::kMC) - 1);
  IQ(lg + 1) = 1, IQ(lg + 3) = 1, IQ(lg + 5) = 22, IQ(lg + 6) = 8;
  MZBOOK(ixevent(), l, lg, -1, "TREE", 0, 0, 22, 2, 0);
  MZBOOK(ixevent(), l, lg, -2, "JETS", 0, 0, 8, 2, 0);
  MZBOOK(ixevent(), l, lg, -3, "XTRA", 0, 0, 12, 3, 0);
  IQ(LQ(lg - 1) + 2) = 7;   // TREE IPAR
  Q(LQ(lg - 2) + 8) = 0.5f;  // JETS MASS
  Q(LQ(lg - 3) + 10) = 2.5f;
  gQGpbSwitch = 1;
  struct Case {
    const char* name;
    int ni, nr;
    const char *iname, *rname;
    int ipos, rpos;
    float value;
  } cases[] = {{"TREE", 10, 12, "PID ", "PX  ", 2, 0, 7.0f},
               {"JETS", 3, 5, "FLAV", "PX  ", 0, 5, 0.5f},
               {"XTRA", 0, 10, "", "", 0, 10, 2.5f}};
  for (const Case& c : cases) {
    gNumberIntQG = gNumberRealQG = -1;
    QGPBLK(c.name, 0);
    EXPECT_EQ(gNumberIntQG, c.ni) << c.name;
    EXPECT_EQ(gNumberRealQG, c.nr) << c.name;
    if (c.ni > 0) {
      EXPECT_EQ(gIntName[0], c.iname) << c.name;
    }
    if (*c.rname) {
      EXPECT_EQ(gRealName[0], c.rname) << c.name;
    }
    if (c.ipos > 0) {
      EXPECT_EQ(gIntQG[c.ipos - 1], static_cast<int>(c.value)) << c.name;
    }
    if (c.rpos > 0) {
      EXPECT_EQ(gRealQG[c.rpos - 1], c.value) << c.name;
    }
  }
  gQGpbSwitch = 0;
  RCLINK.I(lk::kMC) = 0;
}

// A generator count far beyond the TREE bank: printing all particles stops
// after the last one the bank holds (the display's printer is told of each
// block number tried).
TEST_F(Printing, TreeCountBeyondItsBank) {
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -9, "MC", 4, 4, 1, 2, 0);
  RCLINK.I(lk::kMC) = LQ(RCLINK.I(lk::kREV) - 9);
  MZBOOK(ixevent(), l, RCLINK.I(lk::kMC), -1, "GENE", 3, 3, 6, 2, 0);
  int lg = LQ(RCLINK.I(lk::kMC) - 1);
  IQ(lg + 1) = 100000, IQ(lg + 5) = 22;
  MZBOOK(ixevent(), l, lg, -1, "TREE", 0, 0, 44, 2, 0);
  gfx::OutCapture cap;
  QGPBLK("TREE", 0);
  EXPECT_LE(gBlockNumber, 3);
  int heads = 0;
  for (const std::string& s : cap.out) heads += s.rfind("Integer data for:", 0) == 0;
  EXPECT_EQ(heads, 2);
  gBlockNumber = 0;
  RCLINK.I(lk::kMC) = 0;
}

TEST_F(Printing, MassDialogueWithoutPrompts) {
  out.clear();
  QGPMAS();
  EXPECT_EQ(lines(), (std::vector<std::string>{" Invariant mass :    0.000 GeV"}));
}

TEST_F(Printing, TerseClusterTables) {
  ecal(1, 5.0f, 0, kTheta, 1, 2);
  ecal(2, 10.0f, 0, kTheta, -1);
  ecal(3, 0.5f, 0, kTheta);  // below the energy cut
  ecal(4, 6.0f, 1, kTheta, 2);
  hcal(1, 2.0f, 0, 1);
  hcal(2, 3.0f, 1, 1);  // has a track: marked and not summed on the ECAL line
  pres(1, 1, 1.4f);
  pres(2, 4, 9.0f);
  pres(3, 1, 2.3f);
  out.clear();
  QGPSUM("ECAL", 0, 0.0f, 1.0f, 0.0f);
  // The heading, clusters 1, 2 and 4 (4 with a track: marked and not summed),
  // the dashes and the totals.
  EXPECT_GOLDEN(lines(), "printing/terse_ecal.txt");
  out.clear();
  QGPSUM("HCAL", 0, 0.0f, 0.0f, 2.5f);
  EXPECT_GOLDEN(lines(), "printing/terse_hcal.txt");
  // A cluster asked for by number is listed whatever its energy, without totals.
  out.clear();
  QGPSUM("ECAL", 3, 0.0f, 1.0f, 0.0f);
  EXPECT_GOLDEN(lines(), "printing/terse_ecal_by_number.txt");
}

TEST_F(Printing, TerseAllGrandTotal) {
  track(1, 3.0f, 0.0f, 4.0f, 1, -1, 0, 0, 0.0f);
  ecal(1, 2.0f, 1);                  // the track's cluster: on the track line only
  ecal(2, 5.0f, 0, kTheta, 1);       // a neutral cluster with its HCAL cluster
  hcal(1, 1.5f, 0, 1);               // on the ECAL line only
  hcal(2, 2.0f, 0, 0);               // alone
  out.clear();
  QGPSUM("ALL ", 0, 0.0f, 0.0f, 0.0f);
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 6u);
  EXPECT_EQ(l[1].substr(0, 48), "  1  -   3.00   0.00   4.00   5.00   2.00   -   ");
  EXPECT_EQ(l[2], "  2      3.00   0.00   4.00          5.00   1.50");
  EXPECT_EQ(l[3], "  2      1.20   0.00   1.60                 2.00");
  EXPECT_EQ(l[5], "         7.20   0.00   9.60   5.00   7.00   3.50  Total");
}

TEST_F(Printing, TerseBadReferencesAndShortBlocks) {
  track(1, 1.0f, 2.0f, 2.0f, 7, 3, 9, 0, 0.0f);  // no such cluster or PRES block
  // Only the momentum along x set; the block takes the bank's word counts.
  std::vector<float> rw(74, 0.0f);
  rw[QGCRPA.JCPX - 1] = 6.0f;
  int a, b;
  QGSBLK("CTRK", 2, 0, nullptr, a, QGCRPA.JCPX, rw.data(), b);
  out.clear();
  QGPSUM("CTRK", 0, 0.0f, 0.0f, 0.0f);
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[1], "  1  -   1.00   2.00   2.00   3.00" + std::string(16, ' ') + "0.50 0.50 0.50 0.50 0.50");
  EXPECT_EQ(l[2].substr(0, 34), "  2  +   6.00   0.00   0.00   6.00");
  EXPECT_EQ(l[4], "         7.00   2.00   2.00   9.00   0.00   0.00  Total");
  // A track number beyond the event: the heading only.
  out.clear();
  QGPSUM("CTRK", 5, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(lines().size(), 1u);
}

// Words far out of range: the velocity column is capped, a multiplicity
// that is no number shows 0.
TEST_F(Printing, TerseWordsOutOfRange) {
  track(1, 3.0f, 4.0f, 12.0f, -1, 0, 1, 0, 1.0e30f);
  pres(1, 0, std::numeric_limits<float>::quiet_NaN());
  out.clear();
  QGPSUM("CTRK", 1, 0.0f, 0.0f, 0.0f);
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[1].substr(75, 7), "120   0") << l[1];
}

TEST_F(Printing, BlocksPrintedWithTheirNamesAndFormats) {
  pres(1, 4, 1.4f);
  gfx::OutCapture cap;
  gBlockName = "PRES";
  gBlockNumber = 1;
  QGPBLK("PRES", 1);
  EXPECT_GOLDEN(cap.out, "printing/pres_block.txt");
  // No such block, no such type: nothing.
  cap.out.clear();
  QGPBLK("PRES", 2);
  QGPBLK("XYZW", 0);
  QGPBLK("CTRK", 0);
  EXPECT_TRUE(cap.out.empty());
  gBlockNumber = 0;
}

TEST_F(Printing, WholeEventInBlockOrder) {
  pres(1, 0, 1.0f);
  ecal(1, 1.0f, 0);
  hcal(1, 1.0f, 0, 0);
  track(1, 1.0f, 0.0f, 0.0f, 0, 0, 0, 0, 0.0f);
  std::vector<int32_t> giw(QGGIPA.NGI);
  std::vector<float> grw(QGGRPA.NGR);
  int a, b;
  QGSBLK("GNRL", 1, QGGIPA.NGI, giw.data(), a, QGGRPA.NGR, grw.data(), b);
  gfx::OutCapture cap;
  QGPEVT();
  // The first integer word name of each block printed.
  std::vector<std::string> first;
  for (std::size_t k = 0; k + 2 < cap.out.size(); ++k)
    if (cap.out[k].rfind("Integer data for:", 0) == 0) first.push_back(cap.out[k + 2].substr(0, 4));
  std::vector<std::string> want;
  for (const char* t : {"GNRL", "CTRK", "PRES", "ECAL", "HCAL"})
    want.push_back(qg::int_name(qg::type_index(t), 1));
  EXPECT_EQ(first, want);
}

TEST_F(Printing, EventPrintHeadsEachBlockWithItsNameAndNumber) {
  pres(1, 0, 1.0f);
  pres(2, 0, 2.0f);
  track(1, 1.0f, 0.0f, 0.0f, 0, 0, 0, 0, 0.0f);
  gBlockName = "ECAL";  // left by an earlier print of the display
  gBlockNumber = 7;
  gfx::OutCapture cap;
  QGPEVT();
  std::vector<std::string> heads;
  for (const std::string& l : cap.out)
    if (l.rfind("Integer data for:", 0) == 0) heads.push_back(l);
  EXPECT_EQ(heads, (std::vector<std::string>{"Integer data for: CTRK track/hit: 1",
                                             "Integer data for: PRES track/hit: 1",
                                             "Integer data for: PRES track/hit: 2"}));
  gBlockNumber = 0;
}

}  // namespace
