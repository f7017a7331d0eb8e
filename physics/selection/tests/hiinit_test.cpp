// The express line's set-up: the option cards, the defaults it gives the
// lepton-pair and muon packages, the steering box, the end-of-job summary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ffread/ffread.hpp"
#include "framework/blocks.hpp"
#include "hbook/hbook.hpp"
#include "physics/eflow/eflow.hpp"
#include "physics/leptons/leptons.hpp"
#include "physics/pid/pid.hpp"
#include "physics/selection/hi.hpp"
#include "testing/cards.hpp"
#include "testing/job_fixture.hpp"

namespace {

class HiSetup : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    FFINIT(0);
    FFSET("SIZE", 12);
    hi::reset();
    LLCONS.clear();
    IDMUCT.clear();
    GCCOM.clear();
  }
  void TearDown() override {
    hi::reset();
    GCCOM.clear();
    hbook::reset_all();
    JobTest::TearDown();
  }
  void setup(const std::string& cards) {
    HIINIT();
    if (!cards.empty()) {
      ASSERT_TRUE(xtavo_test::read_cards(cards));
    }
    out.clear();
    HISETR();
  }
  // The box lines (from the first frame line to the last), after the
  // set-up lines of the energy flow and the b-tagging.
  std::vector<std::string> box() const {
    std::vector<std::string> b;
    bool in = false;
    std::vector<std::string> all = lines();
    for (size_t k = 0; k < all.size(); ++k) {
      if (all[k].find("Higgs / Supersymmetry Plaftorm") == std::string::npos) continue;
      all.erase(all.begin(), all.begin() + (k >= 2 ? k - 2 : 0));
      break;
    }
    for (const auto& l : all) {
      const bool fr = l.rfind(" +---", 0) == 0;
      if (fr) in = !in || b.empty();
      if (in || fr) b.push_back(l);
      if (fr && b.size() > 1) break;
    }
    return b;
  }
  static std::string framed(const std::string& s) {
    std::string l = " |" + s;
    if (l.size() < 78) l.resize(78, ' ');
    l[77] = '|';
    return l;
  }
};

TEST_F(HiSetup, DefaultSteeringBox) {
  setup("");
  const std::vector<std::string> b = box();
  ASSERT_EQ(b.size(), 39u);
  EXPECT_EQ(b[0], " +" + std::string(90, '-') + "+");
  EXPECT_EQ(b[2], framed("               Higgs / Supersymmetry Plaftorm. Version HI207/01"));
  EXPECT_EQ(b[4], framed(" Events being studied: 0   ALL "));
  EXPECT_EQ(b[5], framed(" Max fraction of ECAL energy beyond |cos(theta)|=0.90:0.00 ditto for Eflow:0.00"));
  EXPECT_EQ(b[10], framed(" Preferred energy flow calculation : 2   GCE+++ Full  "));
  EXPECT_EQ(b[11], framed(" Second preferred energy flow      : 1   GCE+++ Ecal  "));
  EXPECT_EQ(b[12], framed(" Preferred jet splitting algorithm : 2   Durham  "));
  EXPECT_EQ(b[13], framed(" Use matching method with MT for ECAL and GCE for the rest quality cuts"));
  EXPECT_EQ(b[26], framed(" 3 Isolation angles: 0.9695 0.9397 0.8660 Used for l-id:   2"));
  EXPECT_EQ(b[36], framed(" GCE energy scale: 1.00  DE=  1.15 * sqrE"));
  EXPECT_EQ(b[38], b[0]);
  EXPECT_EQ(CRVER.I(181), 207);
  EXPECT_EQ(CRVER.I(184), 20403);
}

TEST_F(HiSetup, OptionCards) {
  struct Case {
    const char* cards;
    int preflo, second, ljeflo, jetm, asel;
    const char* error;  // a message text expected, "" none
  };
  const Case cases[] = {
      {"HIPREFLO 'ME'", 3, 4, 2, 2, 0, ""},
      {"HIPREFLO 'MF'", 4, 3, 2, 2, 0, ""},
      {"HIPREFLO 'XX'", 2, 1, 2, 2, 0, "\"XX\" is an invalid energy flow method"},
      {"HILJEFLO 'GE'", 2, 1, 1, 2, 0, ""},
      {"HILJEFLO 'Q'", 2, 1, 2, 2, 0, "\"Q \" is an invalid LJ energy flow method"},
      {"HIPRJETM 'D'", 2, 1, 2, 2, 0, "\"D \" is an invalid jet splitting method"},
      {"HIASEL 'gpmh'", 2, 1, 2, 2, 3, ""},
      {"HIASEL 'HIMS'", 2, 1, 2, 2, 0, "Invalid class of events to be studied"},
  };
  for (const Case& c : cases) {
    SetUp();
    setup(c.cards);
    EXPECT_EQ(HIFLAG.I(hif::kPreflo), c.preflo) << c.cards;
    EXPECT_EQ(HIFLAG.I(hif::kPreflo2), c.second) << c.cards;
    EXPECT_EQ(HIFLAG.I(hif::kLjeflo), c.ljeflo) << c.cards;
    EXPECT_EQ(HIFLAG.I(hif::kJetm), c.jetm) << c.cards;
    EXPECT_EQ(HIFLAG.I(hif::kAsel), c.asel) << c.cards;
    if (*c.error) EXPECT_EQ(count_lines(c.error), 1) << c.cards << "\n" << out;
    else EXPECT_EQ(count_lines(" HISETR-"), 0) << c.cards << "\n" << out;
    TearDown();
  }
}

TEST_F(HiSetup, InvalidMatchingQualityAndSecondCalls) {
  setup("HIMTMT 7");
  EXPECT_EQ(HIFLAG.I(hif::kMtmt), 2);
  EXPECT_EQ(count_lines("Invalid HIMTMT parameter:   7; reset to default"), 1);
  EXPECT_EQ(count_lines("Use matching method"), 0);
  out.clear();
  HISETR();
  HIINIT();
  EXPECT_EQ(count_lines("Why two calls to HISETR?"), 1);
  EXPECT_EQ(count_lines("Why two calls to HIINIT?"), 1);
}

TEST_F(HiSetup, SetsUpEnergyFlowAndBTagging) {
  HIINIT();
  EXPECT_EQ(GCCOM.I(gccom::kInitDone), gccom::kInitMark);
  out.clear();
  HISETR();
  EXPECT_EQ(GCCOM.I(gccom::kSetrDone), gccom::kSetrMark);
  EXPECT_EQ(count_lines(" Cut summary for BT "), 1) << out;
  EXPECT_EQ(count_lines("GC library is not loaded"), 0);
  // An energy flow already set up is left alone; the b-tagging always runs.
  hi::reset();
  HIINIT();
  out.clear();
  HISETR();
  EXPECT_EQ(count_lines("Why two calls to GCSETR?"), 0);
  EXPECT_EQ(count_lines("Why two calls to GCINIT?"), 0);
  EXPECT_EQ(count_lines(" Cut summary for BT "), 1);
}

TEST_F(HiSetup, DefaultsForTheOtherPackages) {
  LLINIT();
  HIINIT();
  // Later cards win over the express line's values.
  ASSERT_TRUE(xtavo_test::read_cards("LLDEFC 21=0.3\nHILNCTM 4"));
  for (int w : {llc::kSele, llc::kVeto, llc::kClas, llc::kSkip, llc::kStat, llc::kFdcl, llc::kJoin, llc::kConv})
    EXPECT_EQ(LLCONS.I(w), 1) << w;
  EXPECT_EQ(LLCONS.I(llc::kNtup), 0);
  EXPECT_FLOAT_EQ(LLDEFC.R(21), 0.3f);
  EXPECT_FLOAT_EQ(LLCUMP.R(3), 0.99f);
  EXPECT_EQ(IDMUCT.I(idmu::kSel) & (256 | 1024 | 2048), 256 | 1024 | 2048);
  EXPECT_FLOAT_EQ(IDMUCT.R(idmu::kCbsH), 4.0f);
  EXPECT_EQ(IDMUCT.I(idmu::kHcal), 1);
  EXPECT_EQ(HIEPAR.I(hiep::kLnctm), 4);
  EXPECT_EQ(HILOFF.I(hilo::kNparts), 150);
  EXPECT_EQ(std::string(HINTUH[12], 24), "LOWM" + std::string(20, ' '));
  EXPECT_EQ(HINTUP.I(487), 1);
  EXPECT_EQ(HINTUP.I(503), 0);
}

TEST_F(HiSetup, EndOfJobSummary) {
  setup("");
  out.clear();
  HIFIN();
  EXPECT_EQ(count_lines("Express line"), 0);  // no event rejected: no summary
  HIEPAR.I(2) = 5, HIEPAR.I(3) = 2, HIEPAR.I(4) = 1;
  HIEPAR.I(5) = 4, HIEPAR.I(16) = 1, HIEPAR.I(19) = 2;
  HIFIN();
  EXPECT_TRUE(has_line(" ++++++++ Express line: total     8 loose     3 tight     1"));
  EXPECT_TRUE(has_line(" Rejected Reason"));
  EXPECT_EQ(count_lines("     4   Charged multiplicity"), 1);
  EXPECT_EQ(count_lines("     1   Tight (ECAL+HCAL): Pt min."), 1);
  EXPECT_EQ(count_lines("Energy in backward cone"), 2);
}

}  // namespace

namespace {

class HiNtuples : public HiSetup {
 protected:
  // The flags of block j (1-16) in variants 0-4 of ntuple 1, as one string
  // of five digits.
  static std::string flags(int j) {
    std::string s;
    for (int r = 0; r <= 4; ++r) s += char('0' + HINTUP.I(87 + 5 * (j - 1) + r));
    return s;
  }
  void define(const std::string& text, int id = 7) {
    setup("HINTM1 " + std::to_string(id) + (text.empty() ? "" : " '" + text + "'"));
  }
};

TEST_F(HiNtuples, SelectionOfBlocksAndVariants) {
  // Variants: 0 basic, 1 GE, 2 GF, 3 ME, 4 MF; preferred GF, second GE.
  struct Case {
    const char* text;
    std::vector<std::pair<int, const char*>> want;  // block, flags
    bool booked;
  };
  const Case cases[] = {
      {"", {{1, "10000"}, {3, "01111"}, {4, "01100"}, {5, "10100"}, {7, "00100"}, {12, "00100"}, {13, "01100"}, {15, "10000"}}, true},
      {"LEPT", {{1, "00000"}, {6, "10100"}, {3, "00000"}}, true},
      {"+EFLO GE", {{1, "10000"}, {3, "01000"}, {9, "11111"}}, true},
      {"-BTAG", {{12, "00000"}, {5, "10100"}}, true},
      {"lept mf ME gf", {{6, "10111"}, {1, "00000"}}, true},
      {"GAMM GE XX", {}, false},
      {"ADMI GE", {}, false},
  };
  for (const Case& c : cases) {
    SetUp();
    define(c.text);
    for (const auto& [j, f] : c.want) EXPECT_EQ(flags(j), f) << c.text << " block " << j;
    EXPECT_EQ(HINTUP.I(82), c.booked ? 7 : 0) << c.text;
    EXPECT_EQ(HINTUP.I(1), c.booked ? 1 : 0) << c.text;
    if (!c.booked) { EXPECT_EQ(count_lines("Error in describing NT id=    7: "), 1) << c.text << "\n" << out; }
    TearDown();
  }
}

TEST_F(HiNtuples, TitleTableAndNothingWithoutIdentifiers) {
  setup("");
  EXPECT_EQ(HINTUP.I(1), 0);
  EXPECT_EQ(count_lines(" Id:"), 0);
  SetUp();
  define("", 12);
  // An identifier of two digits books as well (its title digit an asterisk).
  EXPECT_EQ(HINTUP.I(82), 12);
  hbook::reset_all();
  SetUp();
  define("BTAG GF");
  EXPECT_EQ(count_lines(" Id:    7     ADMI GNPR EFLO SHAP GAMM LEPT"), 1) << out;
  // BTAG in variant 0 is booked but not marked.
  EXPECT_EQ(flags(12), "00100");
  std::string gf = " GCE+++ Full  ";
  gf += std::string(80, ' ');
  gf[14 + 5 * 11 + 1] = '+';
  gf.erase(gf.find_last_not_of(' ') + 1);
  EXPECT_EQ(count_lines(gf), 1) << out;
  EXPECT_EQ(count_lines(" Basic quan.  "), 0) << out;
  SetUp();
  define("", -3);
  EXPECT_EQ(count_lines("Error in describing NT id=   -3: Invalid ID"), 1);
}

}  // namespace

namespace {

class HiAngles : public xtavo_test::JobTest {};

TEST_F(HiAngles, AgainstClosedForms) {
  const float a[3] = {1, 2, 3}, b[3] = {-2, 0.5f, 1}, zero[3] = {0, 0, 0}, up[3] = {0, 0, 4};
  const double ab = 1 * -2 + 2 * 0.5 + 3 * 1, na = std::sqrt(14.0), nb = std::sqrt(5.25);
  EXPECT_NEAR(HICOS3(a, b), ab / (na * nb), 1e-6);
  EXPECT_NEAR(HICOS2(a, b), (-2 + 1) / (std::sqrt(5.0) * std::sqrt(4.25)), 1e-6);
  EXPECT_NEAR(HICOSZ(a), 3 / na, 1e-6);
  EXPECT_NEAR(HIACOL(a, b), 180 - std::acos(ab / (na * nb)) * 180 / M_PI, 1e-3);
  EXPECT_NEAR(HIACOP(a, b), 180 - std::acos((-2 + 1) / (std::sqrt(5.0) * std::sqrt(4.25))) * 180 / M_PI, 1e-3);
  float c = 0, ang = 0;
  int ierr = 5;
  HIANG3(a, b, c, ang, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(ang, std::acos(ab / (na * nb)), 1e-6);
  // Zero vectors: 180 degrees without a message for the acollinearity and
  // acoplanarity, -2 with the message for the cosines.
  out.clear();
  EXPECT_EQ(HIACOP(a, up), 180.0f);
  EXPECT_EQ(HIACOL(zero, a), 180.0f);
  EXPECT_EQ(count_lines("Zero length"), 0);
  EXPECT_EQ(HICOS2(a, up), -2.0f);
  EXPECT_EQ(HICOSZ(zero), -2.0f);
  EXPECT_EQ(count_lines("Zero length 2-d vector"), 1);
  EXPECT_EQ(count_lines("Zero length 3-d vector"), 1);
  HIANG3(zero, a, c, ang, ierr);
  EXPECT_EQ(ierr, -1);
  EXPECT_EQ(c, -2.0f);
  EXPECT_EQ(ang, -10.0f);
  EXPECT_EQ(count_lines("One of the vectors has zero length"), 1);
  out.clear();
  HIENTE("HIGCE", 3);
  HIEXIT("HIMTDF");
  EXPECT_EQ(lines(), (std::vector<std::string>{" ---> Entering HIGCE(  3 )", " ---> Exiting HIMTDF"}));
}

}  // namespace
