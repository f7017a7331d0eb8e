// The CS set-up: banner, card defaults and I/O characteristics, the process
// selection, the track source handed to CX, the parameter printout and the
// two built-in constant sets of association algorithm 4.
#include <gtest/gtest.h>

#include <algorithm>

#include "tracking/siassoc/tests/cs_fixture.hpp"

namespace {

using fortran::hollerith;

class CsSetup : public xtavo_test::CsJobTest {
 protected:
  void setr() {
    cs::state().setr_calls = 0;
    CSSETR();
  }
  // The number of filled entries of the CSPAT4 table.
  static int entries() {
    int n = 0;
    while (n < 142 && CSFFRD.I(csff::kPat4 + 7 * n) != 0) ++n;
    return n;
  }
};

TEST_F(CsSetup, BannerDefaultsAndDuplicateCalls) {
  EXPECT_EQ(CRVER.I(145), 217);
  EXPECT_EQ(CRVER.I(146), 1);
  EXPECT_EQ(CRVER.I(147), 130314);
  EXPECT_EQ(CRVER.I(148), 20626);
  EXPECT_EQ(csff_i(csff::kFlags, 14), 1);
  EXPECT_EQ(csff_i(csff::kBat, 1), hollerith("    "));
  EXPECT_EQ(csff_i(csff::kPrint, 2), 5);
  EXPECT_EQ(csff_i(csff::kPrint, 5), hollerith("CSTK"));
  EXPECT_EQ(csff_i(csff::kPrint, 20), hollerith("    "));
  EXPECT_FLOAT_EQ(csff_r(csff::kRes, 11), 15.0f);
  EXPECT_EQ(csff_i(csff::kHist, 16), 5);
  EXPECT_EQ(csff_i(csff::kHist, 17), 0);
  EXPECT_FLOAT_EQ(csff_r(csff::kQual, 4), 0.15f);
  EXPECT_EQ(csff_i(csff::kKeep, 1), hollerith("CSQG"));
  EXPECT_EQ(csff_i(csff::kFits, 3), hollerith("CVJZ"));
  EXPECT_EQ(csff_i(csff::kFits, 6), 3);
  EXPECT_EQ(csff_i(csff::kSmear, 5), -1);
  EXPECT_FLOAT_EQ(csff_r(csff::kSmear, 8), 0.001f);
  EXPECT_EQ(csff_i(csff::kExtrap, 6), 5);
  EXPECT_EQ(csff_i(csff::kDump, 25), hollerith("    "));
  EXPECT_FLOAT_EQ(csff_r(csff::kStats, 5), 1.0f);
  EXPECT_FLOAT_EQ(csff_r(csff::kOcsy, 11), 0.007f);
  EXPECT_EQ(CSZBIO.I(cszb::kCsc), 2);
  EXPECT_EQ(CSZBIO.I(cszb::kCsst), 2);
  for (int w : {cszb::kCscf, cszb::kCsxt, cszb::kCssj}) EXPECT_NE(CSZBIO.I(w), 0) << w;

  const fortran::Common<1456> before = CSFFRD;
  CSINIR();
  EXPECT_TRUE(printed("Duplicate call to CSINIR ignored")) << out;
  EXPECT_TRUE(std::equal(before.w, before.w + 1456, CSFFRD.w));
  setr();
  out.clear();
  CSLOGI.clear();
  CSSETR();
  EXPECT_TRUE(printed("Duplicate call to CSSETR ignored")) << out;
  EXPECT_EQ(CSLOGI.I(cslogi::kFitt), 0) << "the second call selects nothing";
}

TEST_F(CsSetup, ProcessSelection) {
  using namespace cslogi;
  struct Case {
    std::vector<const char*> words;
    std::vector<int> on;
    std::string message;
    bool invalid;
  } cases[] = {
      {{}, {kFitt, kXtrp, kPatr, kCtrk, kOutp}, "FITT XTRP PATR CTRK OUTP processes selected (default)", false},
      {{"DFLT", "HIST"}, {kFitt, kXtrp, kPatr, kHist, kCtrk, kOutp}, "FITT XTRP PATR HIST CTRK OUTP processes selected",
       false},
      {{"FITT", "XXXX"}, {kFitt}, "FITT processes selected", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    words(csff::kBat, 20, c.words);
    out.clear();
    setr();
    for (int k = 1; k <= 11; ++k) EXPECT_EQ(CSLOGI.I(k), std::count(c.on.begin(), c.on.end(), k) ? 1 : 0) << k;
    EXPECT_TRUE(printed(c.message)) << out;
    EXPECT_EQ(printed("(default)"), c.words.empty());
    EXPECT_EQ(printed("Invalid process XXXX requested"), c.invalid) << out;
  }
  // Words pushed beyond the twentieth by an expansion are lost.
  std::vector<const char*> full(20, "HIST");
  full[0] = "DFLT";
  words(csff::kBat, 20, full);
  setr();
  EXPECT_EQ(csff_i(csff::kBat, 5), hollerith("OUTP"));
  EXPECT_EQ(csff_i(csff::kBat, 20), hollerith("HIST"));
}

TEST_F(CsSetup, TrackSourceForCx) {
  struct Case {
    int input, vertex, source;
  } cases[] = {{1, 0, 1}, {1, 2, 5}, {1, -1, 0}, {2, 0, 0}, {2, 2, 4}, {2, -1, 0}, {3, 2, 0}};
  for (const Case& c : cases) {
    csff_i(csff::kInput, 1) = c.input;
    csff_i(csff::kFits, 5) = c.vertex;
    setr();
    EXPECT_EQ(CSCXUS.input, c.source) << c.input << " " << c.vertex;
  }
  CSCXUS.input = 1;
}

TEST_F(CsSetup, ProcessingParameters) {
  csff_i(csff::kTrksel, 1) = 0;
  csff_i(csff::kScan, 1) = 10;
  csff_r(csff::kScan, 2) = 1.0f, csff_r(csff::kScan, 3) = 2.5f;
  words(csff::kBat, 20, {"SMEA"});
  csff_i(csff::kSmear, 2) = 0;
  setr();
  EXPECT_FALSE(printed("Track quality cuts :-")) << "cuts only when they are applied";
  EXPECT_EQ(block("     Track selection ...", 6).back(), "     Track extrapolations ...");
  const std::vector<std::string> smear = {
      "     SI hits will be smeared             :    0.0010    0.0010   15.0000",
      "     CW hits will be smeared             :    0.2500    0.0860",
      "     CJ hits will be smeared             :    0.0160    3.5000",
      "     CZ hits will be smeared             :    1.5000    0.0240",
      "     maximum nsigma to smear             :      0.00",
      "     interpolation option                :         0",
      "     Min track energy, SI cheat hits     :    0.0010",
      "     A momentum scan will be made:",
      "           10    1.00    2.50    0.00    0.00    0.00    0.00    0.00    0.00    0.00    0.00",
      " ",
  };
  const auto l = lines();
  ASSERT_GE(l.size(), smear.size() + 1) << out;
  EXPECT_EQ(std::vector<std::string>(l.end() - long(smear.size()), l.end()), smear) << out;
  EXPECT_FALSE(printed("CV hits will be smeared")) << out;
}

TEST_F(CsSetup, ConstantSetsOfAlgorithm4) {
  struct Step {
    int word1, exp, run;
    int set;   // 0: nothing loaded, -1 the card's own table, -99 refused
    float max_dz;
    int entries;
  } steps[] = {
      {0, 7, 8663, 1, 1.2f, 53},    {0, 7, 8663, 0, 1.2f, 53},   {0, 7, 8664, 2, 2.0f, 28},
      {0, 1009, 100, 1, 1.2f, 53},  {0, 1010, 100, 2, 2.0f, 28}, {2, 7, 1, 0, 2.0f, 28},
      {1, 7, 9999, 1, 1.2f, 53},    {3, 7, 1, -99, 1.2f, 53},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << s.word1 << " " << s.exp << " " << s.run);
    CSFFRD.I(csff::kPat4Copy) = s.word1;
    header(s.exp, s.run);
    out.clear();
    GoOnAfterCrash go_on;
    CSSEP4();
    if (s.set > 0) {
      EXPECT_TRUE(printed(fortran::format("Constants set", fortran::I(2, s.set), " will be used for ISI=4"))) << out;
      EXPECT_TRUE(printed("Parameters for ISI=4")) << out;
    } else {
      EXPECT_FALSE(printed("will be used")) << out;
    }
    EXPECT_EQ(printed("Constants set           3 not valid"), s.set == -99) << out;
    EXPECT_EQ(csff_i(csff::kPatrec, 1), 4);
    EXPECT_FLOAT_EQ(csff_r(csff::kPatrec, 3), s.max_dz);
    EXPECT_EQ(entries(), s.entries);
  }
  // Last pass of set 1: RZ 3 1500 5 10000 aUvG ge.
  CSFFRD.I(csff::kPat4Copy) = 1;
  CSSEP4();
  const int w = csff::kPat4 + 7 * 52;
  EXPECT_EQ(CSFFRD.I(w), hollerith("RZ  "));
  EXPECT_FLOAT_EQ(CSFFRD.R(w + 4), 10000.0f);
  EXPECT_EQ(CSFFRD.I(w + 5), hollerith("aUvG"));
  EXPECT_EQ(CSFFRD.I(w + 6), hollerith("ge  "));
}

TEST_F(CsSetup, OwnPassTableAndAssociationPrintout) {
  for (int k = 0; k < 1000; ++k) CSFFRD.I(csff::kPat4 + k) = 0;
  CSP4IT("XY", 2, 100, 10, 1000, "aUv", "");
  CSP4IT("RZ", 3.5f, 600, 5, 10000, "aUvG", "ge");
  CSFFRD.I(csff::kPat4Copy) = CSFFRD.I(csff::kPat4);
  csff_i(csff::kPatrec, 1) = 24;
  csff_r(csff::kPatrec, 2) = 0.3f;
  CSSEP4();
  EXPECT_TRUE(printed("ISI=4 constants taken directly from CSPAT4 card")) << out;
  EXPECT_TRUE(printed("Constants set-1 will be used for ISI=4")) << out;
  const std::vector<std::string> want = {
      "               CS Processor:  hit association parameters",
      "               -----------------------------------------",
      "     Hit association algorithm(s)        :        24",
      "     Max ds to xy hit                    :    0.3000",
      "     Max dz to  z hit                    :    0.0000",
      "     Max nsigma in s to xy hit           :      0.00",
      "     Max nsigma in z to  z hit           :      0.00",
      "     Max trk error in s for phi gaps     :    0.0000",
      "     Max trk error in z for z gaps       :    0.0000",
      "     Max trk error in z for z edges      :    0.0000",
      "     Parameters for ISI=4",
      "          XY        2.00    100.00     10.00   1000.00    aUv",
      "          RZ        3.50    600.00      5.00  10000.00    aUvGge",
      " ",
  };
  EXPECT_EQ(block(want[0], want.size()), want) << out;
  EXPECT_FLOAT_EQ(csff_r(csff::kPatrec, 2), 0.3f) << "the card values stay";

  // Without the digit 4 no table; a full table refuses the 143rd pass.
  csff_i(csff::kPatrec, 1) = 25;
  out.clear();
  CSSEPR(2);
  EXPECT_FALSE(printed("Parameters for ISI=4"));
  for (int k = 2; k < 142; ++k) CSP4IT("XY", 1, 1, 1, 1, "a", "");
  out.clear();
  GoOnAfterCrash go_on;
  CSP4IT("XY", 9, 9, 9, 9, "a", "");
  EXPECT_TRUE(printed("No spare iteration found")) << out;
  EXPECT_EQ(entries(), 142);
  EXPECT_EQ(CSFFRD.I(csff::kPat4 + 994), 0) << "nothing written past the last entry";
}

TEST(CsName, HitCountCodes) {
  struct Case {
    int code;
    const char* name;
  } cases[] = {{3010501, "SICVCJCZ"}, {10001, "CVCZ    "}, {10011, "CVCJCZ  "}, {400, "CJ      "}, {2000000, "SI      "}, {0, "        "}};
  for (const Case& c : cases) {
    std::string n;
    CSNAME(c.code, n);
    EXPECT_EQ(n, c.name) << c.code;
  }
}

}  // namespace
