// The CG parameter printout: once a run, its conditional blocks, the peak
// shape rule, its formatted lines and the split between the two units.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "addons/zandiv.hpp"
#include "fortran/units.hpp"

// The header only declares these blocks extern, so the test program defines them. ZANDIV reads and
// writes these same objects, which lets the tests set its input by plain assignment.
fortran::Common<514> CGFFRD;
fortran::Common<1> CGGLOB;
fortran::Common<657> CGCNTR;

namespace {

// getline drops each newline and gives nothing after a final one, so the vector's size is the
// number of records written.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

class Zandiv : public ::testing::Test {
 protected:
  void SetUp() override {
    CGFFRD.clear();
    CGCNTR.clear();
    CGGLOB.I(1) = 17;
    // Each word's value tells its number: word 244 holds 61.0, so a line printed from the wrong
    // word shows a wrong value.
    for (int k = 1; k <= 514; ++k) CGFFRD.R(k) = 0.25f * k;
    for (int k = 302; k <= 511; ++k) CGFFRD.R(k) = 0.0625f * (k - 300);
    // Integer words are stored after the real fill, which runs over all 514 words and would
    // otherwise overwrite them.
    for (int k : {4, 5, 15, 84, 106, 110, 142, 153, 185, 226, 227, 228, 229, 230, 231, 232, 245, 246, 251})
      CGFFRD.I(k) = k;
    // The fill also wrote to word 154; a positive value there makes ZANDIV return at once.
    CGFFRD.I(154) = 0;
    // The fill leaves 44 here, which would print the conversion cuts. Exactly 3.0 is the largest
    // value that leaves them out.
    CGFFRD.R(176) = 3.0f;
    for (int i = 1; i <= 11; ++i) CGCNTR.R(620 + i) = 1.5f * (i - 1);
    for (int k = 646; k <= 657; ++k) CGCNTR.R(k) = 0.125f * (k - 640);
    // Unit 17 matches the number put in CGGLOB above, so the printout lands in one string and the
    // unit 6 headings in the other.
    fortran::ucapture(17, &file);
    fortran::ucapture(6, &screen);
  }
  void TearDown() override {
    // Both captures are detached while the strings they write to still exist.
    fortran::ucapture(17, nullptr);
    fortran::ucapture(6, nullptr);
  }
  std::string file, screen;
};

TEST_F(Zandiv, OncePerRunOnTwoUnits) {
  ZANDIV();
  ZANDIV();
  EXPECT_EQ(CGFFRD.I(cgffrd::kPrinted), 1);
  const auto f = lines(file), s = lines(screen);
  // The sections add up as 45 + 68 + 29 + 10 + 74 + 24 + 19 lines; a second printout would double
  // the total.
  ASSERT_EQ(f.size(), 269u);
  EXPECT_EQ(s, (std::vector<std::string>{" --- Parameters for activation function (G)",
                                          " --- Parameters for activation function (P,E)"}));
  EXPECT_EQ(f[0], " ");
  EXPECT_EQ(f[1], " ----------------------------------------------");
  EXPECT_EQ(f[2], " --- CG will use the following parameters:  ---");
  EXPECT_EQ(f[5], " CGSTEER(1) ( NumIts        ) =           4");
  EXPECT_EQ(f[17], " CGRECON(1) ( Reconstruction ) =         245");
  EXPECT_EQ(f[18], " CGDKCHAIN(1:7) ( MC TREE Reconstruction ) =");
  // The decay chain over two lines, seven columns each.
  EXPECT_EQ(f[19], " Decay :    226 ->     227    228    229");
  EXPECT_EQ(f[20], std::string(19, ' ') + " ->     230    231    232");
  EXPECT_EQ(f.back(), " ");
  EXPECT_EQ(f[f.size() - 2], " ----------------------------------------------");
  EXPECT_EQ(f[f.size() - 3], "  Energy bins   10  13.500  15.000");
  EXPECT_EQ(f[f.size() - 12], "  Energy bins    1   0.000   1.500");
  EXPECT_EQ(f[f.size() - 13], "        Side band :    2.00000000       2.12500000    ");
  EXPECT_EQ(f[f.size() - 18], " Mass bin for pi0 :    0.75000000       0.87500000    ");
}

TEST_F(Zandiv, FormattedNetworkLinesFollowTheirHeading) {
  ZANDIV();
  const auto f = lines(file);
  std::size_t k = 0;
  while (k < f.size() && f[k] != " CGPIPRO(12) (Coff prob 5)  =   61.0000000    ") ++k;
  // The network headings go to unit 6, so in this file the first row of numbers directly follows
  // the CGPIPRO(12) line.
  ASSERT_LT(k + 27, f.size()) << file;
  // Words 488-494 first, nine to a line at most.
  EXPECT_EQ(f[k + 1], "  11.7500 11.8125 11.8750 11.9375 12.0000 12.0625 12.1250");
  EXPECT_EQ(f[k + 3], "  11.3750 11.4375 11.5000 11.5625 11.6250 11.6875");
  EXPECT_EQ(f[k + 4], "   0.1250  0.1875  0.2500  0.3125  0.3750  0.4375  0.5000  0.5625  0.6250");
  EXPECT_EQ(f[k + 27], "  12.9375 13.0000 13.0625 13.1250 13.1875");
  EXPECT_EQ(f[k + 28], " --- Cuts on pairs of peaks to VETO pi0");
}

TEST_F(Zandiv, AlreadyPrintedChangesNothing) {
  CGFFRD.I(cgffrd::kPrinted) = 1;
  CGFFRD.R(111) = 99.0f;
  ZANDIV();
  EXPECT_TRUE(file.empty());
  EXPECT_TRUE(screen.empty());
  // Word 111 at 99 would have zeroed word 118; its filled value, 0.25 * 118 = 29.5, shows that the
  // early return comes before that step.
  EXPECT_FLOAT_EQ(CGFFRD.R(118), 29.5f);
}

TEST_F(Zandiv, PeakShapeConversionAndTrackBlocks) {
  struct Case {
    float w111, w176;
    int w245;
    std::size_t n;
    float w118;
  };
  // 98.6 rounds to 99 and clears word 118, 98.4 rounds to 98 and keeps it. The conversion cuts add
  // 15 lines, the SIGMA+ version 21.
  for (const Case& c : {Case{98.6f, 3.0f, 0, 269, 0.0f}, Case{98.4f, 3.0f, 0, 269, 29.5f},
                        Case{27.75f, 3.5f, 0, 284, 29.5f}, Case{27.75f, 3.0f, 9, 290, 29.5f}}) {
    // Refilling the blocks also resets the printed flag, without which every case after the first
    // would print nothing.
    SetUp();
    file.clear();
    CGFFRD.R(111) = c.w111;
    CGFFRD.R(176) = c.w176;
    CGFFRD.I(245) = c.w245;
    ZANDIV();
    const auto f = lines(file);
    EXPECT_EQ(f.size(), c.n) << c.w111 << " " << c.w176 << " " << c.w245;
    EXPECT_FLOAT_EQ(CGFFRD.R(118), c.w118);
    bool conv = false, plain = false, sigma = false, spcut = false;
    std::string pk8;
    for (const auto& l : f) {
      conv |= l == " --- Conversion CUTS (* -> if R<50 only)";
      plain |= l == " --- Charged track selection";
      sigma |= l == " --- Charged track selection, SIGMA+ VERSION";
      spcut |= l.rfind(" CGSPCUT(20) ( Lifetime prob. ) =", 0) == 0;
      if (l.rfind(" CGPKPAR(8)", 0) == 0) pk8 = l;
    }
    EXPECT_EQ(conv, c.w176 > 3.0f);
    EXPECT_EQ(plain, c.w245 != 9);
    EXPECT_EQ(sigma, c.w245 == 9);
    EXPECT_EQ(spcut, c.w245 == 9);
    EXPECT_EQ(pk8, c.w118 == 0.0f ? " CGPKPAR(8)   =    0.00000000    " : " CGPKPAR(8)   =    29.5000000    ");
  }
}

}  // namespace
