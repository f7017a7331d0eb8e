// The W-pair cards: the version, the default sets by energy and the
// WWDEFAULTS card, the quality-cut sets and their boxes, the set-up table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "physics/wpairs/tests/ww_fixture.hpp"
#include "testing/env.hpp"

namespace {

using wwtest::WwTest;

// A box line is 51 characters wide; the rows of the l nu l nu per-class
// cuts (a label and eight values) 95.
size_t box_width(const std::string& s) {
  static const char* const kRows[21] = {"ACOP", "ACOL", "X1  ", "X2  ", "RSUM", "XT  ", "AMAX", "AMIN", "MVIS", "BTB ", "COSP",
                                        "COSA", "ZCUT", "RGAM", "SPMI", "SPMA", "SPAC", "EXTR", "JNTR", "Q1Q2", "XA  "};
  for (const char* r : kRows)
    if (s.compare(0, 8, std::string(" |  ") + r) == 0) return 95;
  return 51;
}

std::string name16(const char* s) {
  std::string n = s;
  n.resize(16, ' ');
  return n;
}

TEST_F(WwTest, InitialisationVersionAndNewestSet) {
  EXPECT_EQ(CRVER.I(201), 115);
  EXPECT_EQ(CRVER.I(202), 5);
  EXPECT_EQ(CRVER.I(203), 130314);
  EXPECT_EQ(CRVER.I(204), 20626);
  EXPECT_EQ(WWLHCM.I(kWwNomEcm), 206);
  EXPECT_EQ(WW4QSE.I(12), 5);
  EXPECT_EQ(WWCHLH[1], name16("WWLHREF"));
  EXPECT_EQ(WWCHLH[5], name16("RL4Q206"));
  EXPECT_EQ(WWCHLH[7], name16("PC4JL189A"));
  EXPECT_EQ(WWTRKS.I(wwt::kMode), 1111);
  EXPECT_EQ(WWTRKS.I(wwt::kSetUsed), 0);
  EXPECT_EQ(WWTRKS.I(wwt::kSetNext), 1);
  // The per-set differences after the copies of the general set.
  EXPECT_EQ(WWTQU1.I(3), -1040);
  EXPECT_EQ(WWTQU2.I(3), -40);
  EXPECT_FLOAT_EQ(WWTQU3.R(10), 10.5f);
  EXPECT_EQ(WWTQU4.I(3), 20);
  EXPECT_FLOAT_EQ(WWTQU4.R(12), 25.0f);
  EXPECT_EQ(WWEQU4.I(6), 2);
  EXPECT_FLOAT_EQ(WWHQU4.R(1), 999.0f);
  EXPECT_FLOAT_EQ(WWFQU4.R(2), 5.0f);
  EXPECT_FLOAT_EQ(WWFQU3.R(2), 2.0f);
  EXPECT_FLOAT_EQ(WWLLCT.R(8 * 1 + 7), 359.0f);  // WWACOL class 7
  EXPECT_DOUBLE_EQ(WWFCTL.D(11), 1.05);

  WWI175();
  EXPECT_EQ(WWLHCM.I(kWwNomEcm), 171);
  EXPECT_EQ(WWCHLH[2], name16("LS4Q171"));
  EXPECT_EQ(WWCHLH[7], name16("PC4JL184A"));
  EXPECT_EQ(WW4QSE.I(12), 2);
  EXPECT_FLOAT_EQ(WWTQU3.R(2), 90.0f);
  EXPECT_FLOAT_EQ(WWHQU4.R(1), 999.0f);
  const std::vector<std::string> want = {message("WWI175", 7, 'W', "Initialising WW with 175 GeV values"),
                                         message("WWI175", 8, 'W', "Initialising WW likelihood selections for 175 GeV")};
  std::vector<std::string> got;
  for (const std::string& l : lines())
    if (l.find("WWI175") != std::string::npos) got.push_back(l);
  EXPECT_EQ(got, want);
}

TEST_F(WwTest, DefaultsCardChoosesAnEnergySet) {
  struct Case {
    const char* text;
    int nomecm;
    std::string line;
  };
  const Case cases[] = {
      {"THRESHOLD", 161, "Request to change WW defaults to threshold values"},
      {"threshold", 206, "There are no defaults for 'threshold'"},
      {"ECM=161", 161, "Request to change WW defaults to threshold values"},
      {"173", 171, "Request to change WW defaults to \"171 GeV\" values"},
      {"190", 189, "Request to change WW defaults to \"189 GeV\" values"},
      {"183", 184, "Request to change WW defaults to \"184 GeV\" values"},
      {"E=201", 200, "Request to change WW defaults to \"200 GeV\" values"},
      {"207", 206, "Request to change WW defaults to \"206 GeV\" values"},
      {"210", 206, "There are no defaults for '210'"},
      // Each group's first and last energy and the gaps beside them.
      {"175", 171, "Request to change WW defaults to \"171 GeV\" values"},
      {"171", 171, "Request to change WW defaults to \"171 GeV\" values"},
      {"170", 206, "There are no defaults for '170'"},
      {"181", 206, "There are no defaults for '181'"},
      {"182", 184, "Request to change WW defaults to \"184 GeV\" values"},
      {"186", 184, "Request to change WW defaults to \"184 GeV\" values"},
      {"187", 189, "Request to change WW defaults to \"189 GeV\" values"},
      {"195", 189, "Request to change WW defaults to \"189 GeV\" values"},
      {"196", 200, "Request to change WW defaults to \"200 GeV\" values"},
      {"203", 200, "Request to change WW defaults to \"200 GeV\" values"},
      {"204", 206, "Request to change WW defaults to \"206 GeV\" values"},
      {"209", 206, "Request to change WW defaults to \"206 GeV\" values"},
  };
  for (const Case& c : cases) {
    WWINIT();
    out.clear();
    ASSERT_TRUE(xtavo_test::read_cards(std::string("*WWDEFAULTS '") + c.text + "'")) << c.text;
    EXPECT_EQ(WWLHCM.I(kWwNomEcm), c.nomecm) << c.text;
    EXPECT_TRUE(printed(c.line)) << c.text << "\n" << out;
    // The request is applied once: the block is blank again.
    EXPECT_EQ(fortran::hollerith_unpack(WWDEFS.at(1), 80), std::string(80, ' ')) << c.text;
  }
  // The threshold set keeps its cuts under a later set; 190 reports code 3.
  WWINIT();
  ASSERT_TRUE(xtavo_test::read_cards("*WWDEFAULTS 'THRESHOLD'\n*WWDEFAULTS '206'"));
  EXPECT_EQ(WWLHCM.I(kWwNomEcm), 206);
  EXPECT_EQ(WW4QSE.I(1), 6);
  EXPECT_EQ(WW4QSE.I(12), 5);
  out.clear();
  ASSERT_TRUE(xtavo_test::read_cards("*WWDEFAULTS '190'"));
  EXPECT_TRUE(printed(" WWKEY -   3- I")) << out;
  // A blank text does nothing but blank the block; another key is refused.
  WWINIT();
  out.clear();
  for (int k = 1; k <= 20; ++k) WWDEFS.I(k) = fortran::hollerith("    ");
  int32_t key[3];
  fortran::hollerith_pack("WWDEFAULTS  ", key);
  int irc = -1;
  WWKEY(key, irc);
  EXPECT_EQ(irc, 0);
  EXPECT_TRUE(lines().empty()) << out;
  fortran::hollerith_pack("WWXYZ       ", key);
  WWKEY(key, irc);
  EXPECT_EQ(irc, 1);
}

// The data's beam energy against the loaded set: one warning per job, with
// the card that loads the data's set, only where the set is another band's.
TEST_F(WwTest, DataEnergyAgainstLoadedSet) {
  struct Case {
    void (*set)();
    int mev;           // the header's beam energy
    const char* text;  // the warning, or nullptr for none
  };
  const Case cases[] = {
      {WWI206, 94500, "Data at 189.0 GeV, reference set of 206 GeV loaded: "
                      "card *WWDEFAULTS '189' loads the 189 GeV set"},
      {WWI189, 94500, nullptr},
      {WWI206, 102000, nullptr},  // 204 GeV: the 206 set's band
      {WWI206, 101500, "Data at 203.0 GeV, reference set of 206 GeV loaded: "
                       "card *WWDEFAULTS '203' loads the 200 GeV set"},
      {WWI189, 97500, nullptr},  // 195 GeV: the 189 set's band
      {WWI189, 98000, "Data at 196.0 GeV, reference set of 189 GeV loaded: "
                      "card *WWDEFAULTS '196' loads the 200 GeV set"},
      {WWI184, 91500, nullptr},  // 183 GeV
      {WWI184, 89500, nullptr},  // 179 GeV: no set, 5 GeV off
      {WWI184, 89000, "Data at 178.0 GeV, reference set of 184 GeV loaded: no default set for this energy"},
      {WWI206, 74500, nullptr},  // 149 GeV: below the W pairs
      {WWI206, 45600, nullptr},  // the Z
      {WWI206, 0, nullptr},
  };
  for (const Case& c : cases) {
    WWINIT();
    c.set();
    event(1005, 1000, 7, c.mev);
    out.clear();
    WWSLCT();
    const std::vector<std::string> warned = [&] {
      std::vector<std::string> w;
      for (const std::string& l : lines())
        if (l.rfind(" WWSLCT-  14-", 0) == 0) w.push_back(l);
      return w;
    }();
    if (c.text) {
      ASSERT_EQ(warned.size(), 1u) << c.mev << "\n" << out;
      EXPECT_EQ(warned[0], message("WWSLCT", 14, 'W', c.text));
    } else {
      EXPECT_TRUE(warned.empty()) << c.mev << "\n" << out;
    }
    // Said once per job: the next event is quiet.
    event(1005, 1000, 8, c.mev);
    out.clear();
    WWSLCT();
    EXPECT_FALSE(printed(" WWSLCT-  14-")) << c.mev << "\n" << out;
  }
}

TEST_F(WwTest, QualityCutSets) {
  int ierr = -1;
  int& next = WWTRKS.I(wwt::kSetNext);
  struct Case {
    const char* opt;
    int next, ierr;
  };
  const Case cases[] = {{"qqlv", 3, 0}, {"QQLN", 3, 0}, {"lvlv", 4, 0}, {"QQQQ", 2, 0},
                        {" ", 1, 0},    {"RES", 1, 1},  {"QQQQQQQQX", 1, 1}};
  for (const Case& c : cases) {
    WWQCUT(c.opt, ierr);
    EXPECT_EQ(next, c.next) << c.opt;
    EXPECT_EQ(ierr, c.ierr) << c.opt;
  }
  EXPECT_TRUE(printed("Unknown option given: RES"));
  WWQCUT("QQQQ", ierr);
  WWQCUT("SAVE", ierr);
  WWQCUT("LNLN", ierr);
  EXPECT_EQ(next, 4);
  WWQCUT("RESTORE", ierr);
  EXPECT_EQ(next, 2);

  out.clear();
  WWQCUT("QUERY", ierr);
  EXPECT_EQ(lines(), std::vector<std::string>{" WWQCUT-   1- W 1005/ 1000/     1  Unknown quality cut set in /WWTRKS/  0"});

  // Per-set hit cleaning only while the general card is true.
  WWTID3.I(wwc::kTidyQqln) = 1;
  WWTID1.I(wwc::kTidy) = 0;
  out.clear();
  WWQCUT("LOAD", ierr);
  for (int c = 1; c <= 4; ++c) EXPECT_EQ(WWLQUA.I(c), 0) << c;
  EXPECT_TRUE(printed("WWTIDY card sets all selections at once"));
  WWTID1.I(wwc::kTidy) = 1;
  WWTID2.I(wwc::kTidyQqqq) = 0;
  WWQCUT("LOAD", ierr);
  EXPECT_EQ(WWLQUA.I(1), 1);
  EXPECT_EQ(WWLQUA.I(2), 0);
  EXPECT_TRUE(printed("WWTIDY behavior set for each selection individually"));

  out.clear();
  WWQCPR(5);
  EXPECT_EQ(lines(), std::vector<std::string>{" WWQCPR-   1- W 1005/ 1000/     1  Unknown set of quality cuts requested:  5"});
}

TEST_F(WwTest, CutSetBoxAndSetupTable) {
  xtavo_test::ScopedEnv db("ZELM_P_DB");
  db.unset();  // no reference file: the likelihood selections are warned off
  WWSETR();
  const std::vector<std::string> l = lines();
  // Every line of the boxes is 51 characters wide.
  int box = 0;
  for (const std::string& s : l)
    if (s.rfind(" |", 0) == 0 || s.rfind(" +", 0) == 0) {
      ++box;
      EXPECT_EQ(s.size(), box_width(s)) << "'" << s << "'";
    }
  EXPECT_GT(box, 80);
  auto has = [&](const std::string& s) {
    for (const std::string& x : l)
      if (x == s) return true;
    return false;
  };
  for (const char* s : {" | General WW Track Selection Cuts:               |",
                        " |      p_T >= 0.150 GeV/c                        |",
                        " |        p <=    120.     GeV/c                  |",
                        " |     NHCJ >= -1040                              |",
                        " | |tan lam|<=   0.100E+11                        |",
                        " |     16.0 <= phi15 <= -1.0                      |",
                        " |  WWTIDY is  enabled in WWSLCT                  |",
                        " |  E_FE    >= 5.000 GeV/c                        |",
                        " |   N_block < 15 25 35 20 goodEB, badEB, olap, EE|",
                        " |  Using reference distributions for  206  GeV   |",
                        " |      from directory //wwref/WW/RL4Q206         |",
                        " |   NITMAX  = 20                                 |",
                        " |    ALMIN  = 0.50E-01                           |",
                        " | WWFIX will call WWFIXX in scaling mode         |"})
    EXPECT_TRUE(has(s)) << "'" << s << "'\n" << out;
  EXPECT_TRUE(printed("Problem opening LHref file, likelihood event selections should not be used!"));
  // No ntuple without the QQTN group; a WWFIX mode outside 0-2.
  EXPECT_EQ(WWHIST.I(15), 0);
  out.clear();
  WWFIXC.I(wwc::kFixSmear) = 7;
  WWSETR();
  EXPECT_TRUE(has(" | WWFIX will call WWFIXX with ISMR=           7  |") || printed(" | WWFIX will call WWFIXX with ISMR=           7  |"));
}

}  // namespace

namespace {

using wwtest::WwTest;

TEST_F(WwTest, SetupTableOfTheThresholdSet) {
  WWI161();
  WWQESE.R(10) = 0.3105f;
  WWQTSE.R(7) = 15.0f;
  out.clear();
  WWSETR();
  std::vector<std::string> box;
  for (const std::string& s : lines())
    if (s.rfind(" |", 0) == 0 || s.rfind(" +", 0) == 0) {
      box.push_back(s);
      EXPECT_EQ(s.size(), box_width(s)) << "'" << s << "'";
    }
  auto has = [&](const std::string& s) { return std::find(box.begin(), box.end(), s) != box.end(); };
  for (const char* s : {" |     N_ch >=  6                                 |",
                        " | Must be flagged as TKMH                        |",
                        " |    R_miss <100.000                             |",
                        " | y34 (kT)  >0.0100                              |",
                        " |  Fit mass > 72.000 GeV                         |",
                        " | R_v+0.75R_m> 0.712                             |",
                        " | Lepton ID required                             |",
                        " | Z --> l rejection ON                           |",
                        " |   Energy cut is applied to track momentum for  |",
                        " |  |Ct_lep| >  0.900                             |",
                        " | IIMASK used  11101111                          |"})
    EXPECT_TRUE(has(s)) << "'" << s << "'";
}

}  // namespace
