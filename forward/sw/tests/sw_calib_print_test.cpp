// Prints of the luminometer's calibration structure.
#include <functional>
#include <string>
#include <vector>

#include "forward/sw/tests/sw_fixture.hpp"

namespace {

using sw_test::SwTest;

class SwCalibPrint : public SwTest {
 protected:
  // SWCT with the banks at links k, their addresses where the calibration
  // keeps them.
  int ct = 0;
  void structure() {
    ct = book_swct();
    SWLCAL.I(1) = ct;
    const int ge = book_item(1, "SWGE", 8, 0, 2);
    for (int k = 1; k <= 6; ++k) IQ(ge + k) = std::vector<int>{2, 3, 12, 4, 32, 32}[k - 1];
    const int gd = book_item(2, "SWGD", 5);
    for (int k = 1; k <= 5; ++k) Q(gd + k) = std::vector<float>{1024.0f, 2.5f, 1450.0f, 900.0f, 7.75f}[k - 1];
    const int sv = book_item(3, "SWSV", 3);
    Q(sv + 1) = 240.125f, Q(sv + 2) = 6.2f, Q(sv + 3) = -0.0125f;
    const int ot = book_item(7, "SWOT", 4, 0, 2);
    for (int k = 1; k <= 4; ++k) IQ(ot + k) = std::vector<int>{1024, 3, 2, 1}[k - 1];
    for (int k = 1; k <= 10; ++k) SWLCAL.I(1 + k) = zebra::bank::down(ct, k);
  }
};

TEST_F(SwCalibPrint, HeaderWithTheSizesOfItsTrees) {
  SWPCT();
  EXPECT_NE(out.find("SWCT bank non-existent"), std::string::npos) << out;
  structure();
  out.clear();
  SWPCT();
  auto lines = split(out);
  ASSERT_EQ(lines.size(), 15u) << out;
  EXPECT_EQ(lines[1], " Bank  ID    Address   Length  Links    Tot Banks  Tot Size");
  EXPECT_EQ(lines[2], " ----  --   ---------  ------  -----    ---------  --------");
  // SWCT: 10 links, no data, a tree of five banks
  int nbank = 0, ndata = 0, nlink = 0, ntotal = 0;
  QVSIZE(ct, " ", nbank, ndata, nlink, ntotal);
  EXPECT_EQ(nbank, 5);
  EXPECT_EQ(lines[3], fortran::format(" SWCT  22", fortran::I(11, ct), "       0     10         5", fortran::I(14, ntotal)));
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5].substr(0, 20), " SWGE   1" + fortran::format(fortran::I(11, SWLCAL.I(2)))) << out;
  EXPECT_EQ(lines[5].substr(20), "       8      0         1            18");
  EXPECT_EQ(lines[8], " SWGA   -");
  EXPECT_EQ(lines[12], " SWPS   -");
  EXPECT_EQ(lines[13], "        -");  // the ninth link has no name
}

TEST_F(SwCalibPrint, ConstantBanksLineByLine) {
  struct Case {
    std::function<void()> print;
    std::vector<std::string> lines;
  } cases[] = {
      {SWPGE,
       {"", " Number of detectors                   :     2", " Number of bare layers / detector      :     3",
        " Number of 1-rad-len layers / detector :    12", " Number of 2-rad-len layers / detector :     4",
        " Number of wedges / layer              :    32", " Number of pads / wedge                :    32", ""}},
      {SWPGD,
       {"", " SW SZELM digitizer constants:", " Base pedestal value:            1024.00",
        " Pedestal width:                    2.50", " Gain factor:                    1450.00",
        " High gain threshold:             900.00", " High gain correction factor:       7.75", ""}},
      {SWPSV,
       {" Z of layer 0 - offset            :  240.1250 cm", " Inner r                          :    6.2000 cm",
        " Average position monitor offset  :   -0.0125 cm"}},
      {SWPOT,
       {"", " SW online thresholds:", " Digitizer base pedestal:   1024", " Minimum pad count:            3",
        " Minimum amplex count:         2", " Minimum wedge count:          1", ""}},
  };
  structure();
  for (const Case& c : cases) {
    out.clear();
    c.print();
    EXPECT_EQ(split(out), c.lines) << out;
  }
  // a missing bank, then a missing header
  int32_t ge = zebra::bank::down(ct, 1);
  MZDROP(ixstor(), ge, " ");
  out.clear();
  SWPGE();
  EXPECT_NE(out.find(" SWPGE -   2- E"), std::string::npos) << out;
  EXPECT_NE(out.find("SWGE bank non-existent"), std::string::npos) << out;
  drop_calibration();
  out.clear();
  SWPGD();
  EXPECT_NE(out.find("SW calibration bank SWCT doesn't exist"), std::string::npos) << out;
  EXPECT_EQ(out.find("SWGD bank"), std::string::npos) << out;
}

TEST_F(SwCalibPrint, ObituaryGainsAndCrosstalk) {
  structure();
  const int ob = book_item(6, "SWOB", 5, 0, 2);
  out.clear();
  SWPOB();  // no entry: nothing
  EXPECT_EQ(out, "");
  auto pad = [](uint32_t e, uint32_t j, uint32_t k, uint32_t r, uint32_t s) {
    return static_cast<int32_t>(e << 30 | j << 25 | k << 19 | r << 13 | s);
  };
  // status bytes 0 and 1 are dead, 2 and more noisy
  IQ(ob + 1) = 4, IQ(ob + 2) = pad(1, 18, 32, 1, 0), IQ(ob + 3) = pad(2, 0, 7, 30, 7);
  IQ(ob + 4) = pad(1, 3, 4, 5, 1), IQ(ob + 5) = pad(2, 6, 7, 8, 2);
  SWPOB();
  EXPECT_EQ(split(out), (std::vector<std::string>{"", " SW Pad obituary bank", "", " Index  End  Tower  Layer  Row  Status",
                                                  "    1    1     32     18     1  Dead",
                                                  "    2    2      7      0    30  Noisy",
                                                  "    3    1      4      3     5  Dead",
                                                  "    4    2      7      6     8  Noisy"}))
      << out;

  out.clear();
  SWPGA(0, 0);
  EXPECT_NE(out.find(" SWPGA -   2- I"), std::string::npos) << out;
  EXPECT_NE(out.find("SWGA bank non-existent - all gains are 1.0"), std::string::npos) << out;
  // gains of end 2, layers 0 and 5
  const int ga = book_item(4, "SWGA", 0, 2);
  const int e2 = xtavo_test::book(ga, 2, "SWGA", 19, 0);
  for (int j : {1, 6}) {
    const int lb = xtavo_test::book(e2, j, "SWGA", 0, 1024);
    for (int w = 1; w <= 1024; ++w) Q(lb + w) = 1.0f + 0.0001f * w;
  }
  out.clear();
  SWPGA(0, 1);  // layer 0 only
  auto lines = split(out);
  ASSERT_EQ(lines.size(), 1 + 1 + 1 + 1 + 64 + 1u) << out;
  EXPECT_EQ(lines[1], " Gain correction banks:");
  EXPECT_EQ(lines[3], "   End 2, Layer  0:");
  EXPECT_EQ(lines[4].substr(0, 21), "  1   1.0001  1.0002 ");
  EXPECT_EQ(lines[5].substr(0, 12), "      1.0017");
  out.clear();
  SWPGA(2, -1);  // every layer there is
  EXPECT_NE(out.find("   End 2, Layer  5:"), std::string::npos);

  // crosstalk: tower 0 gives towers 1 and 2
  const int xk = book_item(5, "SWXK", 256, 2);
  for (int w = 1; w <= 256; ++w) Q(xk + w) = w % 17 == 1 ? 1.0f : 0.0f;
  const int x1 = xtavo_test::book(xk, 1, "SWXK", 32, 0);
  for (int t : {1, 2, 3}) {
    const int tb = xtavo_test::book(x1, t, "SWXK", 19, 0);
    const int jb = xtavo_test::book(tb, 4, "SWXK", 2, 0);
    const int ab = xtavo_test::book(jb, 2, "SWXK", 0, 256);
    Q(ab + 1) = 0.015f * t;
  }
  out.clear();
  SWPXK(0, 0);
  lines = split(out);
  EXPECT_EQ(lines[1], " Default crosstalk correction matrix:");
  EXPECT_EQ(lines[2].substr(0, 17), "  1.00000 0.00000");
  EXPECT_NE(out.find(" Matrix for end 1, tower  1layer  3, amplex 2:"), std::string::npos) << out;
  EXPECT_NE(out.find(" Matrix for end 1, tower  2layer  3, amplex 2:"), std::string::npos) << out;
  EXPECT_EQ(out.find("tower  3"), std::string::npos) << out;
  EXPECT_NE(out.find("  0.03000"), std::string::npos) << out;
}

TEST_F(SwCalibPrint, SurveyedPads) {
  for (int j = 1; j <= 19; ++j) sws::R(j, 4, 2) = 6.25f, sws::PHI(j, 4, 2) = 1.5f, sws::Z(j, 4, 2) = -240.0f - j;
  SWPSRV(2, 4);
  const auto lines = split(out);
  ASSERT_EQ(lines.size(), 5u) << out;
  EXPECT_EQ(lines[0], " End Tow                                                        (R, Phi, Z)");
  const std::string t = " (6.2500,1.500,-241.000),";
  EXPECT_EQ(lines[1].substr(0, 7 + t.size()), "  2   4" + t);
  EXPECT_EQ(lines[4].size(), 7 + 4 * t.size() - 1);
  EXPECT_EQ(lines[4].substr(7 + 3 * t.size()), " (6.2500,1.500,-259.000)");
}

}  // namespace
