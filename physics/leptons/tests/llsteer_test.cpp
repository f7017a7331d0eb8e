// LL set-up and event driver: the steering options, the version, the tau
// ntuple stop, the beam-energy scaling of the cuts, the selection order
// with and without SKIP, the statistics histogram and the ntuple rows.
#include <algorithm>
#include <string>
#include <vector>

#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "kernlib/kernlib.hpp"
#include "physics/leptons/tests/ll_fixture.hpp"

namespace {

using lltest::LlTest;

class LlSteer : public LlTest {};

TEST_F(LlSteer, OptionsSetTheirSwitches) {
  using namespace llc;
  struct Case {
    const char* cards;
    std::vector<int> on;
    std::vector<int> ntuples;
  };
  const std::vector<Case> cases = {
      {"LLSTEER 'NULL'", {kNull}, {}},
      {"", {kFill, kSele, kVeto, kClas, kSkip, kStat, kJoin}, {}},
      {"LLSTEER 'SKIP'", {kSkip}, {}},
      {"LLSTEER 'JOIN' 'JOIZ'", {kJoiz}, {}},
      {"LLSTEER 'CONZ' 'STAT' 'CONV'", {kConz, kStat}, {}},
      {"LLSTEER 'VETO' 'HOTC'", {kVeto, kFill, kHotc}, {}},
      {"LLSTEER 3='SELE'\nLLNTUP 'DATA'", {kSele, kFill, kNtup}, {lln::kData}},
      {"LLSTEER 'NOUT' 'CLAS'\nLLNTUP 'NCMP' 'NCBH'", {kNout, kNtup, kClas, kFill}, {lln::kNcbh, lln::kNcmp}},
  };
  for (const Case& c : cases) {
    SetUp();
    setup(c.cards);
    for (int w = 17; w <= 32; ++w) {
      const bool want = std::find(c.on.begin(), c.on.end(), w) != c.on.end();
      EXPECT_EQ(LLCONS.I(w), want ? 1 : 0) << c.cards << " word " << w;
    }
    for (int w = 17; w <= 22; ++w) {
      const bool want = std::find(c.ntuples.begin(), c.ntuples.end(), w) != c.ntuples.end();
      EXPECT_EQ(LLNTUP.I(w), want ? 1 : 0) << c.cards << " ntuple word " << w;
    }
    TearDown();
  }
}

TEST_F(LlSteer, NullAloneAndTheDefaultMessage) {
  setup("LLSTEER 'NULL'");
  EXPECT_TRUE(has_line(message("LLSETR", 1, 'I', "LL processing switched off by NULL option on LLSTEER")));
  EXPECT_FALSE(printed("Summary of cuts and options"));
  EXPECT_FALSE(HEXIST(1));
  SetUp();
  setup("");
  EXPECT_TRUE(has_line(message("LLSETR", 2, 'I', "Using default options for LL event selection")));
  EXPECT_TRUE(has_line("1>>>>>>>>>> Summary of cuts and options for LL207 <<<<<<<<<<"));
  EXPECT_TRUE(has_line(" FILL : fill the PTRAK common block"));
  EXPECT_TRUE(has_line(" JOIN : try to join up split tracks"));
  EXPECT_FALSE(printed(" NTUP :"));
  EXPECT_TRUE(has_line(std::string(130, '=')));
  EXPECT_TRUE(hbook::has_directory("LL"));
  HCDIR("//PAWC/LL", " ");
  EXPECT_TRUE(HEXIST(1));
}

std::string pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

TEST_F(LlSteer, SummaryOfCutsAndOptions) {
  setup("LLSTEER 'SKIP' 'JOIZ' 'CONZ'\nLLCUCO 13=9");
  // JOIZ and CONZ print the lines of JOIN and CONV; nothing was performed.
  const std::vector<std::string> want = {
      "1>>>>>>>>>> Summary of cuts and options for LL207 <<<<<<<<<<",
      " ",
      " " + std::string(60, '*'),
      " *   " + pad("Options specified on LLSTEER card", 54) + " *",
      " " + std::string(60, '*'),
      " SKIP : stop the selection of uninteresting events early",
      " JOIN : try to join up split tracks",
      " CONV : find photon conversions",
      " ",
      " Event preselection was not performed -",
      "   specify the 'SELE' option on the LLSTEER card to perform it",
      " ",
      " Event veto was not performed -",
      "   specify the 'VETO' option on the LLSTEER card to perform it",
      " ",
      " Event classification was not performed -",
      "   specify the 'CLAS' option on the LLSTEER card to perform it",
      std::string(130, '='),
  };
  std::vector<std::string> got = lines();
  ASSERT_GE(got.size(), want.size());
  got.erase(got.begin(), got.end() - want.size());
  EXPECT_EQ(got, want);
  // The cosmic option out of range is flagged in the veto box.
  SetUp();
  setup("LLSTEER 'VETO'\nLLCUCO 13=9");
  EXPECT_TRUE(has_line(" *** Warning *** option out of range -"));
  EXPECT_TRUE(has_line(" No cosmic cuts are applied"));
  EXPECT_TRUE(has_line(" minimum pt" + std::string(48, ' ') + "     0.100"));
}

// The electron-pair and muon-pair groups of the classification box, with
// the card defaults, line by line.
TEST_F(LlSteer, PairClassCutsInTheSummary) {
  setup("LLSTEER 'CLAS'");
  auto v = [](const char* label, const std::string& values) { return pad(std::string(" ") + label, 59) + values; };
  const std::string f4z = "     0.820     0.770     0.710     0.000";
  const std::vector<std::string> want = {
      " Barrel Electron Pair classification cuts",
      v("Maximum number of e.m. clusters", "         8"),
      v("Maximum number of tracks", "         8"),
      v("Analysis option", "         0"),
      v("NTUPL filling", "        25"),
      v("Maximum |cos| of em cluster", "     0.970"),
      v("|cos| acceptance for barrel e-pair", "     0.700"),
      v("|cos| zones for em energy cut", f4z),
      v("Ecl cut for E1", "     0.400     0.400     0.400     0.400"),
      v("Ecl cut for E2", "     0.200     0.200     0.200     0.200"),
      v("E   cut for Total em energy", "   999.000   999.000   999.000     0.800"),
      v("Cut for total E**2+P**2", "     0.700     0.700     0.700   999.000"),
      v("Cut on acollinearity of e-pair (deg)", "    10.000"),
      v("Minimum energy(GeV) for e candidate", "     2.000"),
      v("Minimum PT(GeV) for e track", "     0.200"),
      v("cluster-track matching in Phi  (deg)", "     5.000"),
      v("in Theta(deg)", "    10.000"),
      v("For MC events: Energy rescaling", "     1.000"),
      v("Energy smearing", "     0.000"),
      " ",
      " Muon pair classification cuts",
      v("minimum number of muon candidates", "         2"),
      v("maximum cosine of phi diff between muons", "     0.950"),
      v("maximum cos(theta) for mu to be counted", "   999.000"),
      v("minimum number of muons in MB.ME acceptnce", "         0"),
      v("maximum acolinearity angle between muons", "   999.000"),
      v("minimum sum P(muons) + E(cluster) / Ecm ", "     0.600"),
      v("asymmetry measurement option ", "         1"),
      " require CV stereo and CZ hits for barrel tracks",
      v("minimum sum E(clusters) ", "  -999.000"),
      v("Number of tracks (high pt quality cuts) <=", "       999"),
      v("strategy for filling ntuple ", "         1"),
      " require at least one muon candidate to fill ntuple",
      v("maximum MUACOL for btb classification ", "     0.030"),
      v("maximum ECACOL for btb classification ", "     0.050"),
      v("maximum PSACOL for btb classification ", "     0.050"),
      " ",
      " Tau pair classification cuts",
      v("muon flag limit", "         0"),
      v("Bhabha rejection: ECAL upper limit", "     0.800"),
  };
  const std::vector<std::string> got = lines();
  const auto at = std::find(got.begin(), got.end(), want.front());
  ASSERT_NE(at, got.end());
  ASSERT_GE(got.end() - at, std::ptrdiff_t(want.size()));
  EXPECT_EQ(std::vector<std::string>(at, at + want.size()), want);
  EXPECT_TRUE(has_line(v("ntuple strategy", "         4")));
  EXPECT_FALSE(printed("pair cut "));
}

TEST_F(LlSteer, VersionRecord) {
  EXPECT_EQ(CRVER.I(149), 214);
  EXPECT_EQ(CRVER.I(150), 1);
  EXPECT_EQ(CRVER.I(151), 130314);
  EXPECT_EQ(CRVER.I(152), 20626);
  EXPECT_EQ(LLDEFC.I(5), 20);
  EXPECT_FLOAT_EQ(LLDEFC.R(32), 0.0165f);
  EXPECT_EQ(LLCUCO.I(13), 6);
  EXPECT_EQ(LLCTTP.I(lltp::kModes + 16), 1);
  EXPECT_EQ(std::string(LLNAME, 12), "HISTO       ");
}

using LlSteerDeath = LlSteer;
TEST_F(LlSteerDeath, TauNtupleStopsTheJob) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* cards : {"LLSTEER 'NTUP'", "LLSTEER 'CLAS'\nLLNTUP 'NCTP'"}) {
    EXPECT_EXIT(
        {
          setup(cards);
        },
        ::testing::ExitedWithCode(255), "") << cards;
  }
}

TEST_F(LlSteer, BeamEnergyScalesTheCuts) {
  setup("LLSTEER 'SELE'");
  struct Case {
    int mev;
    float ptmnch, echhec, emedec;
    int messages;  // new-value messages of this event
  };
  const Case cases[] = {
      {40000, 0.7f, 6.0f, 2.0f, 0},      // refused: the defaults stay
      {40001, 0.7f, 6.0f, 2.0f, 0},      // below 50 GeV: the fixed values
      {50000, 0.825f, 7.5f, 7.5f, 3},    // the scaled branch
      {50000, 0.825f, 7.5f, 7.5f, 0},    // same energy: no messages
      {49999, 0.7f, 6.0f, 2.0f, 0},
      {100000, 1.65f, 15.0f, 15.0f, 3},
  };
  int evt = 0;
  for (const Case& c : cases) {
    out.clear();
    event(1005, 1000, ++evt, c.mev);
    LLBAT();
    EXPECT_NEAR(LLDEFC.R(6), c.ptmnch, 1e-5) << c.mev;
    EXPECT_NEAR(LLDEFE.R(1), c.echhec, 1e-5) << c.mev;
    EXPECT_NEAR(LLDEFE.R(2), c.emedec, 1e-5) << c.mev;
    EXPECT_EQ(count_lines(" LLSETC-   "), c.messages + (c.mev <= 40000 ? 1 : 0)) << c.mev;
    EXPECT_EQ(has_line(message("LLSETC", 1, 'E', "Weird beam energy, can not set cuts")), c.mev <= 40000) << c.mev;
  }
  event(1005, 1000, ++evt, 50000);
  out.clear();
  LLBAT();
  EXPECT_TRUE(has_line(message("LLSETC", 1, 'I', "New value for PTMNCH:      0.825")));
  EXPECT_TRUE(has_line(message("LLSETC", 3, 'I', "New value for EMEDEC:      7.500")));
}

// The bits each selection routine sets in the test, and the event-class word
// and calls that follow.
struct Chain {
  const char* steer;
  std::vector<std::pair<const char*, int32_t>> bits;
  int32_t code;
  const char* calls;
};

TEST_F(LlSteer, SelectionOrderAndSkip) {
  auto b = [](int k) { return int32_t(1u << (k - 1)); };
  const std::vector<Chain> cases = {
      // SKIP and no preselection bit: nothing after the preselections.
      {"'SELE' 'VETO' 'CLAS' 'SKIP'", {}, 0, "LLSCD LLSEC LLSME LLSUS "},
      // Without SKIP every routine runs.
      {"'SELE' 'VETO' 'CLAS'", {{"LLVQQ", b(5)}, {"LLCMP", b(9)}}, b(5) | b(9),
       "LLSCD LLSEC LLSME LLSUS LLVQQ LLVCO LLVUS LLCBH LLCEP LLCMP LLCTP LLCLL LLCUS "},
      // The multihadron veto stops everything after it.
      {"'SELE' 'VETO' 'CLAS' 'SKIP'", {{"LLSCD", b(1)}, {"LLVQQ", b(5)}}, b(1) | b(5),
       "LLSCD LLSEC LLSME LLSUS LLVQQ "},
      // The cosmic veto lets the Bhabha and electron-pair classes run.
      {"'SELE' 'VETO' 'CLAS' 'SKIP'",
       {{"LLSCD", b(1)}, {"LLVCO", b(6)}, {"LLCBH", b(8)}, {"LLCEP", b(13) | b(14) | b(15)}, {"LLCMP", b(9)}},
       b(1) | b(6) | b(8) | b(13) | b(14) | b(15), "LLSCD LLSEC LLSME LLSUS LLVQQ LLVCO LLVUS LLCBH LLCEP "},
      // The user veto stops the classes.
      {"'VETO' 'CLAS' 'SKIP'", {{"LLVUS", b(7)}, {"LLCBH", b(8)}}, b(7), "LLVQQ LLVCO LLVUS "},
      // The user preselection bit is cleared by a muon pair, and by the
      // cosmic veto when the user veto runs.
      {"'SELE' 'CLAS'", {{"LLSUS", b(12) | b(2)}, {"LLCMP", b(9)}}, b(2) | b(9),
       "LLSCD LLSEC LLSME LLSUS LLCBH LLCEP LLCMP LLCTP LLCLL LLCUS "},
      {"'SELE' 'VETO'", {{"LLSUS", b(12) | b(3)}, {"LLVCO", b(6)}}, b(3) | b(6),
       "LLSCD LLSEC LLSME LLSUS LLVQQ LLVCO LLVUS "},
  };
  for (const Chain& c : cases) {
    SetUp();
    setup(std::string("LLSTEER ") + c.steer);
    auto& a = ll::selection_answers();
    for (const auto& [name, bits] : c.bits) a.bits[ll::selection_index(name)] = bits;
    event(1005, 1000, 1, 45600);
    LLCODE() = 0;
    LLSELE();
    EXPECT_EQ(LLCODE(), c.code) << c.steer;
    EXPECT_EQ(a.calls, c.calls) << c.steer;
    // The next event's record holds its own calls only.
    LLCODE() = 0;
    LLSELE();
    EXPECT_EQ(a.calls, c.calls) << c.steer << " (the next event)";
    TearDown();
  }
}

TEST_F(LlSteer, NullLeavesTheWordClear) {
  setup("LLSTEER 'NULL'");
  LLCODE() = 77;
  LLBAT();
  EXPECT_EQ(LLCODE(), 0);
  EXPECT_TRUE(ll::selection_answers().calls.empty());
}

TEST_F(LlSteer, StatisticsBins) {
  setup("LLSTEER 'SELE' 'VETO' 'STAT'");
  auto& a = ll::selection_answers();
  a.bits[ll::selection_index("LLSEC")] = bit(2);
  a.bits[ll::selection_index("LLVCO")] = bit(6);
  LLBAT();
  a.bits = {};
  LLBAT();
  HCDIR("//PAWC/LL", " ");
  const float want[19] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1};
  for (int x = 1; x <= 18; ++x) EXPECT_EQ(HI(1, x), want[x]) << x;
}

TEST_F(LlSteer, RowsOnlyWithNout) {
  // The flags are up but no row goes out without NOUT: the ntuples do not
  // exist, so a write would be reported.
  setup("LLSTEER 'CLAS' 'VETO'\nLLNTUP 'NCBH'");
  LLCCBH.I(1) = 1;
  LLNVET.I(1) = 1;
  LLCODE() = 5;
  out.clear();
  LLNFIL();
  EXPECT_EQ(out, "");
  // With NOUT the columns of the event-class word are filled.
  SetUp();
  setup("LLSTEER 'CLAS' 'VETO' 'NOUT'\nLLNTUP 'NCBH'");
  HCDIR("//PAWC/LL", " ");
  auto tags = [](int n) {
    std::vector<std::string> t;
    for (int k = 1; k <= n; ++k) t.push_back("C" + std::to_string(k));
    return t;
  };
  HBOOKN(800, "LL Bhabha", 94, " ", 100, tags(94));
  HBOOKN(500, "LL veto", 18, " ", 100, tags(18));
  LLCCBH.I(1) = 1;
  LLCCBH.I(4) = 3;
  LLNVET.I(1) = 1;
  LLCODE() = 129;
  LLNFIL();
  EXPECT_EQ(LLCCBH.R(8), 129.0f);
  EXPECT_EQ(LLCCBH.R(9), 3.0f);
  EXPECT_EQ(LLNVET.R(8), 129.0f);
  int n800 = 0, n500 = 0;
  HNOENT(800, n800);
  HNOENT(500, n500);
  EXPECT_EQ(n800, 1);
  EXPECT_EQ(n500, 1);
}

}  // namespace
