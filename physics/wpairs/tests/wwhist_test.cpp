// The W-pair set-up tables and histograms: the l nu l nu cut table and its
// ntuple, the bookings of the likelihood qq l nu histograms by switch, the
// selection-efficiency monitor, the finished-event histograms, the
// variable-optimisation counts and the two-lepton rejections' histograms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dst/blk.hpp"
#include "fortran/hollerith.hpp"
#include "hbook/hbook.hpp"
#include "physics/wpairs/tests/ww_fixture.hpp"
#include "physics/wpairs/wwql.hpp"
#include "testing/scratch.hpp"
#include "tools/samples/samples.hpp"

namespace {

using wwtest::WwTest;

class WwHist : public WwTest {
 protected:
  void SetUp() override {
    WwTest::SetUp();
    hbook::reset_all();
    HLIMIT(-20000000);
    wwbook::reset();
    for (int k = 1; k <= 27; ++k) WWHIST.I(k) = 0;
    std::memset(&WWREF, 0, sizeof WWREF);
    PPREF = {};
    TRUELP.clear(), WWQQLV.clear(), WWLKS.clear(), OPTO.clear(), EVVARS.clear();
    BESTE.clear(), BESTM.clear(), BESTT.clear(), SECBES.clear(), WBLOBS.clear();
    out.clear();
  }
  void TearDown() override {
    for (int k = 1; k <= 27; ++k) WWHIST.I(k) = 0;
    hbook::reset_all();
    wwbook::reset();
    WwTest::TearDown();
  }
  // The card WWHIST with these keys, evaluated.
  static void keys(const std::vector<const char*>& k) {
    for (int w = 1; w <= 13; ++w) WWHIST.I(w) = fortran::hollerith("    ");
    for (size_t w = 0; w < k.size(); ++w) WWHIST.I(int(w) + 1) = fortran::hollerith(k[w]);
    WWBOOK();
  }
  static int entries(int id) {
    int n = 0;
    HNOENT(id, n);
    return n;
  }
  static void qqlv() { HCDIR("//PAWC/WW/QQLV", " "); }
  // The identifiers of the current directory.
  static std::set<int> ids() {
    std::set<int> s;
    for (hbook::Hist* h : hbook::objects()) s.insert(h->id);
    return s;
  }
  static float& like(int c) { return WWLKS.R(wwlks::kLike + c); }
  // Class c passing (or not) its likelihood cut 0.5.
  static void rated(int c, bool preok, float l) {
    WWREF.preok(c) = preok ? 1 : 0;
    WWREF.prenps(c) = preok ? 25 : 0;
    WWREF.refcut(c) = 0.5f;
    like(c) = l;
  }
  static void select_tracks(std::initializer_list<int> dst) {
    int n = 0;
    for (int t : dst) WWTRKS.I(wwt::kCtDst + ++n) = t, WWTRKS.I(wwt::kCtOf + t) = n;
    WWTRKS.I(wwt::kNct) = n;
  }
};

// ---------------------------------------------------------------- l nu l nu set-up

TEST_F(WwHist, LnuLnuCutTableWithAndWithoutItsNtuple) {
  out.clear();
  WWQCPR(4);
  const std::vector<std::string> box = lines();
  ASSERT_GT(box.size(), 30u);
  const std::vector<std::string> table = {
      " | WWLNLN Multiplicity cuts:                      |",
      " | ========================                       |",
      " |       1 <= N_ch <=   8                         |",
      " |      N_ch + N_clus  <=   15                    |",
      " |      N_jet  <=    3                            |",
      " | WWLNLN selection cuts:                         |",
      " | ========================                       |",
  };
  const std::map<int, std::string> rows = {
      {1, " |  ACOP        0.000     0.000     0.000     0.000     0.000     0.000    10.000     0.000   |"},
      {12, " |  COSA        0.998     0.998     0.998     0.998     0.998     0.998     0.998     0.998   |"},
      {16, " |  SPMA     -999.000  -999.000  -999.000  -999.000  -999.000  -999.000  -999.000  -999.000   |"},
      {21, " |  XA          0.022     0.022     0.022     0.022     0.022     0.022     0.022     0.022   |"},
  };
  const std::vector<std::string> tail = {
      " |    0.100E-04 <= CV OPMX <= 3.05433             |",
      " |  max(Eclus) (GeV) >   0.400                    |",
      " |  Bhabha cut  max(xclus) <   0.800              |",
      " +------------------------------------------------+",
  };
  static const char* const kLabel[21] = {"ACOP", "ACOL", "X1", "X2", "RSUM", "XT", "AMAX", "AMIN", "MVIS", "BTB", "COSP",
                                         "COSA", "ZCUT", "RGAM", "SPMI", "SPMA", "SPAC", "EXTR", "JNTR", "Q1Q2", "XA"};
  for (bool lnln : {false, true}) {
    SCOPED_TRACE(lnln ? "LNLN" : "no key");
    hbook::reset_all();
    HLIMIT(-20000000);
    wwbook::reset();
    keys(lnln ? std::vector<const char*>{"LNLN"} : std::vector<const char*>{});
    out.clear();
    HCDIR("//PAWC", " ");
    WWLLSR();
    EXPECT_EQ(hbook::memory_path(), "//PAWC");
    const std::vector<std::string> l = lines();
    ASSERT_EQ(l.size(), box.size() + table.size() + 21 + tail.size()) << out;
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + long(box.size())), box);
    EXPECT_EQ(std::vector<std::string>(l.begin() + long(box.size()), l.begin() + long(box.size() + table.size())), table);
    for (int r = 1; r <= 21; ++r) {
      const std::string& row = l[box.size() + table.size() + size_t(r) - 1];
      EXPECT_EQ(row.size(), 95u) << row;
      EXPECT_EQ(row.substr(0, 11), std::string(" |  ") + kLabel[r - 1] + std::string(7 - std::strlen(kLabel[r - 1]), ' '));
      if (rows.count(r)) { EXPECT_EQ(row, rows.at(r)); }
      // The cards' defaults, one value per class, class 7 its own.
      static const float kDefault[21][2] = {{0, 10},       {5, 359},       {0, 0.15f},     {0, 0},
                                            {0, 0},        {0.05f, 0.1f},  {1.01f, 0.9f},  {1.01f, 0.8f},
                                            {0, 0},        {90, 90},       {0.95f, 0.95f}, {0.9982f, 0.9982f},
                                            {-1, -1},      {999, 999},     {999, 999},     {-999, -999},
                                            {15, 15},      {0.5f, 0.5f},   {0.5f, 0.5f},   {0.5f, 0.5f},
                                            {0.022f, 0.022f}};
      std::string want = row.substr(0, 11);
      for (int k = 1; k <= 8; ++k) {
        char v[16];
        std::snprintf(v, sizeof v, "%10.3f", double(kDefault[r - 1][k == 7 ? 1 : 0]));
        want += v;
      }
      EXPECT_EQ(row, want + "   |");
    }
    EXPECT_EQ(std::vector<std::string>(l.end() - long(tail.size()), l.end()), tail);
    // Ntuple 2 only with the key.
    EXPECT_EQ(hbook::has_directory("WW/LNLN"), lnln);
    if (lnln) {
      HCDIR("//PAWC/WW/LNLN", " ");
      const hbook::Hist* h = hbook::find(2);
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(h->nvar, 130);
      EXPECT_EQ(h->title, "WW (lnu lnu)");
      EXPECT_EQ(h->rzpath, "//HISTO/WW/LNLN");
      ASSERT_EQ(h->tags.size(), 130u);
      EXPECT_EQ(h->tags[0].substr(0, 3), "RUN");
      EXPECT_EQ(h->tags[129].substr(0, 6), "NTUPLE");
    } else {
      EXPECT_EQ(hbook::find_anywhere(2), nullptr);
    }
  }
  // Row r holds words 8 r - 7 to 8 r; a value too wide for its field
  // prints asterisks; the G field of a value in [0.1, 1000) is fixed.
  for (int k = 1; k <= 8; ++k) WWLLCT.R(8 + k) = float(k) + 0.25f;
  WWLLCT.R(16) = 123456.0f;
  WWLLCT.R(wwc::kOpmx) = 0.5f, WWLLCT.R(wwc::kOpmx + 1) = 1.5f;
  WWLLSE.I(1) = 1000;
  out.clear();
  WWLLSR();
  EXPECT_TRUE(has_line(
      " |  ACOL        1.250     2.250     3.250     4.250     5.250     6.250     7.250  ********   |"))
      << out;
  EXPECT_TRUE(has_line(" |    0.500     <= CV OPMX <= 1.50000             |")) << out;
  EXPECT_TRUE(has_line(" |     *** <= N_ch <=   8                         |")) << out;
}

// Ntuples 1 and 2 of their groups, written with the histogram file as the
// end of the job writes it, read back row for row.
TEST_F(WwHist, NtuplesWrittenWithTheHistogramFile) {
  xtavo_test::ScratchDir dir;
  const std::string path = dir.path("histo.rz");
  int lrecl = 1024, istat = 0;
  HROPEN(20, "HISTO", path, "NP", lrecl, istat);
  ASSERT_EQ(istat, 0);
  keys({"QQLN", "LNLN"});
  WWLNSR();
  WWLLSR();
  float x1[20], x2[130], x3[130];
  for (int k = 0; k < 20; ++k) x1[k] = 0.5f * float(k) - 3.0f;
  for (int k = 0; k < 130; ++k) x2[k] = float(k * k) + 0.25f, x3[k] = -x2[k];
  HCDIR("//PAWC/WW/QQLN", " ");
  ASSERT_TRUE(HEXIST(1));
  HFN(1, x1);
  HCDIR("//PAWC/WW/LNLN", " ");
  ASSERT_TRUE(HEXIST(2));
  HFN(2, x2);
  HFN(2, x3);
  HCDIR("//PAWC", " ");
  HCDIR("//HISTO", " ");
  int icycle = 0;
  HROUT(0, icycle, "NT");
  HREND("HISTO");
  hbook::reset_all();
  HLIMIT(-200000);
  HROPEN(21, "BACK", path, " ", lrecl, istat);
  ASSERT_EQ(istat, 0);
  struct Case {
    const char* dir;
    int id, nvar, rows;
    const float* row;
    const char *title, *first, *last;
  };
  for (const Case& c : {Case{"WW/QQLN", 1, 20, 1, x1, "WW (qq lnu, 'default')", "Run", "Rphot"},
                        Case{"WW/LNLN", 2, 130, 2, x2, "WW (lnu lnu)", "RUN", "NTUPLE"}}) {
    SCOPED_TRACE(c.id);
    hbook::enter_directory(c.dir);
    HCDIR(std::string("//BACK/") + c.dir, " ");
    HRIN(c.id, 9999, 0);
    HCDIR(std::string("//PAWC/") + c.dir, " ");
    const hbook::Hist* h = hbook::find(c.id);
    ASSERT_NE(h, nullptr) << out;
    EXPECT_EQ(h->title, c.title);
    EXPECT_EQ(h->nvar, c.nvar);
    ASSERT_EQ(int(h->tags.size()), c.nvar);
    EXPECT_EQ(std::string(fortran::trim(h->tags.front())), c.first);
    EXPECT_EQ(std::string(fortran::trim(h->tags.back())), c.last);
    EXPECT_EQ(entries(c.id), c.rows);
    std::vector<float> back(size_t(c.nvar));
    int idn = 0, ierr = 0;
    HGN(c.id, idn, 1, back.data(), ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(back, std::vector<float>(c.row, c.row + c.nvar));
  }
  HREND("BACK");
}

// ---------------------------------------------------------------- bookings

TEST_F(WwHist, LikelihoodBookingsFollowTheSwitches) {
  struct Case {
    const char* what;
    std::vector<int> words;  // switches set by hand (card keys below otherwise)
    std::vector<const char*> card;
    size_t count;
    std::vector<int> present, absent;
  };
  // With every switch: S6 60, Q4 60, always 330, S7 350, S1 2220, S2 3060,
  // S5 870, S3 2880, S4 940 and the four-fermion set 2370.
  const std::vector<Case> cases = {
      {"off", {}, {}, 0, {}, {50000}},
      {"master alone", {17}, {}, 330, {50000, 50001, 50002, 50300, 50800, 50900, 50929, 59010, 59299},
       {10, 710, 100, 1160, 50400, 59300}},
      {"with QQQQ", {17, 26}, {}, 390, {710, 719, 769}, {10, 69, 770}},
      {"QLV1", {17, 18}, {}, 2550, {100, 200, 117, 127, 217, 227, 316, 626, 1160, 1169, 7299, 13510, 17539},
       {317, 627, 11010, 12510}},
      {"QLV8", {}, {"QLV8"}, 2700, {200000, 211090, 211099, 220829, 230320, 320409, 530140, 520900, 530239}, {1160}},
      {"everything", {}, {"QQLV", "QQQQ"}, 13140,
       {10, 769, 51050, 51220, 52339, 53239, 1910, 7999, 115299, 115909, 21010, 36259, 41010, 43299, 17509, 60010,
        80299},
       {36220, 21220, 51170, 51270, 627, 50400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hbook::reset_all();
    HLIMIT(-20000000);
    wwbook::reset();
    keys(c.card);
    for (int w : c.words) WWHIST.I(w) = 1;
    out.clear();
    HCDIR("//PAWC", " ");
    WWLVSR();
    EXPECT_EQ(hbook::memory_path(), "//PAWC");  // the caller's directory
    EXPECT_EQ(hbook::has_directory("WW/QQLV"), c.count > 0);
    if (c.count == 0) {
      EXPECT_EQ(hbook::find_anywhere(50000), nullptr);
      continue;
    }
    qqlv();
    const std::set<int> s = ids();
    EXPECT_EQ(s.size(), c.count);
    for (int id : c.present) EXPECT_TRUE(s.count(id)) << id;
    for (int id : c.absent) EXPECT_FALSE(s.count(id)) << id;
  }
  // The print: the qq l nu quality-cut box, two framing lines and a blank
  // line, whatever the switches.
  out.clear();
  WWQCPR(3);
  std::vector<std::string> want = lines();
  want.push_back(" |                                                |");
  want.push_back(" +------------------------------------------------+");
  want.push_back("");
  for (bool s : {false, true}) {
    WWHIST.I(17) = s;
    out.clear();
    WWLVSR();
    EXPECT_EQ(lines(), want) << s;
  }
}

TEST_F(WwHist, TitlesAndBinningOfTheBookings) {
  keys({"QQLV", "QQQQ"});
  WWLVSR();
  qqlv();
  struct Case {
    int id;
    const char* title;
    int nx;
    float lo, hi;
    int ny;
  };
  for (const Case& c : {Case{1165, " Electron : Plept", 50, 0, 25, 0},
                        Case{2010, " Muon     : Elept", 20, 0, 100, 0},
                        Case{5040, " Tau-->h  : NCT", 40, 0, 80, 0},
                        Case{17030, " Selected WWqqev Events : prob l", 20, -20, 0, 0},
                        Case{59070, " Zee : rvis", 20, 0.2f, 1.2f, 0},
                        Case{50000, " L1  generated selected", 10, 0, 10, 15},
                        Case{50500, " L1 generated selected", 10, 0, 10, 15},
                        Case{110, " Ee", 20, 0, 100, 0},
                        Case{125, " Ce selected", 50, 0, 1, 0},
                        Case{324, " Cm presel", 50, 0, 1, 0},
                        Case{35240, "    SUMT", 200, 310, 360, 0},
                        Case{13513, " Special : Elept", 20, 0, 100, 0},
                        Case{17530, " Electron : prob l", 20, -20, 0, 0},
                        Case{41160, " Selected qqev : Plept", 50, 0, 25, 0},
                        Case{15505, " THSUM", 100, 335, 360, 0},
                        Case{52130, " Sep", 200, -1, 1, 0},
                        Case{52030, " Sep", 20, -1, 1, 0},
                        Case{300040, " mom     2nd e", 50, 0, 100, 0},
                        Case{211040, " mom  2nd m", 50, 0, 100, 0},
                        Case{201050, " PR1+2ndm", 40, -20, 0, 0},
                        Case{310100, " Mjj Mll", 30, 0, 120, 30},
                        Case{211100, " Mjj Mll", 40, 0, 120, 40},
                        Case{320150, " mjj", 50, 0, 200, 0},
                        Case{220150, " mjj", 20, 0, 200, 0},
                        Case{320180, " catt", 40, -1, 1, 0},
                        Case{510140, " Wev : acol", 36, 0, 180, 0},
                        Case{530220, " JJ ACOP", 90, 0, 180, 0},
                        Case{16, "qqev optimization", 32, -1.5f, 30.5f, 0},
                        Case{765, "qq3h optimization", 32, -1.5f, 30.5f, 0}}) {
    const hbook::Hist* h = hbook::find(c.id);
    ASSERT_NE(h, nullptr) << c.id;
    EXPECT_EQ(h->title, c.title) << c.id;
    EXPECT_EQ(h->nx, c.nx) << c.id;
    EXPECT_FLOAT_EQ(h->xmin, c.lo) << c.id;
    EXPECT_FLOAT_EQ(h->xmax, c.hi) << c.id;
    EXPECT_EQ(h->kind == hbook::Kind::H2 ? h->ny : 0, c.ny) << c.id;
  }
}

// ---------------------------------------------------------------- efficiency monitor

TEST_F(WwHist, EfficiencyMonitorStages) {
  keys({"QLV1"});
  WWLVSR();
  qqlv();
  struct Case {
    const char* what;
    std::function<void()> set;
    int h;                   // histogram hundreds
    std::vector<int> stages;
  };
  // A true lepton of class c, DST track 7 (energy 42 GeV, |cos| 0.5),
  // selected as track 2; its class's best candidate, preselection and
  // likelihood passed; the event's class and status.
  auto lepton = [](int c) {
    TRUELP.I(truelp::kClass) = c, TRUELP.I(truelp::kTrack) = 7;
    TRUELP.R(truelp::kP4 + 2) = -21.0f, TRUELP.R(truelp::kP4 + 3) = 42.0f;
    select_tracks({3, 7, 9, 11});
    BESTE.I(4) = BESTM.I(4) = BESTT.I(7) = BESTT.I(8) = BESTT.I(9) = 2;
    PPREF.PPQLIN = 1.0f;
    if (c > 0) rated(c, true, 0.9f);
    WWQQLV.I(wwqqlv::kStatus) = 1, WWQQLV.I(wwqqlv::kClass) = c;
  };
  auto prongs = [](int a, int b, int c) {
    BESTT.I(1626) = 3, BESTT.I(1627) = 9, BESTT.I(1628) = 11;
    BESTT.I(10) = a, BESTT.I(11) = b, BESTT.I(12) = c;
  };
  const std::vector<Case> cases = {
      {"real data", [&] { lepton(0); }, 1, {}},
      {"electron selected", [&] { lepton(1); }, 1, {0, 1, 2, 3, 4, 5}},
      {"electron reclassified, another best candidate",
       [&] { lepton(1), BESTE.I(4) = 3, WWQQLV.I(wwqqlv::kStatus) = 2; }, 1, {0, 1, 2, 6}},
      {"electron track not selected", [&] { lepton(1), select_tracks({3, 9}); }, 1, {0, 1}},
      {"muon without a track from a blob",
       [&] { lepton(2), TRUELP.I(truelp::kTrack) = 0, WWQQLV.I(wwqqlv::kStatus) = 3; }, 2, {0, 6}},
      {"muon below its cut", [&] { lepton(2), rated(2, true, 0.4f), WWQQLV.I(wwqqlv::kClass) = 0; }, 2,
       {0, 1, 2, 3, 4}},
      {"tau to e without its daughter", [&] { lepton(3), PPREF.PPQLIN = 0; }, 3, {0}},
      {"tau to mu reached by the event's class", [&] { lepton(4), rated(4, false, -1.0f); }, 4,
       {0, 1, 2, 3, 4, 5}},
      {"one-prong tau failing its preselection", [&] { lepton(6), rated(6, false, -1.0f), WWQQLV.I(wwqqlv::kClass) = 0; }, 5,
       {0, 1, 2, 3}},
      {"three prongs in another order", [&] { lepton(7), prongs(2, 1, 3); }, 6, {0, 1, 2}},
      {"three prongs in order", [&] { lepton(7), prongs(1, 3, 4); }, 6, {0, 1, 2, 3, 4, 5}},
      {"a prong without track", [&] { lepton(7), prongs(1, 3, 4), BESTT.I(1627) = 0; }, 6, {0}},
      {"no energy", [&] { lepton(1), TRUELP.R(truelp::kP4 + 3) = 0; }, 1, {}},
      {"switch off", [&] { lepton(1), WWHIST.I(18) = 0; }, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (hbook::Hist* h : hbook::objects()) HRESET(h->id, " ");
    TRUELP.clear(), BESTT.clear(), WWTRKS.clear();
    std::memset(&WWREF, 0, sizeof WWREF);
    WWHIST.I(18) = 1;
    c.set();
    WWSMON();
    WWHIST.I(18) = 1;
    int total = 0;
    for (hbook::Hist* h : hbook::objects()) total += h->entries;
    EXPECT_EQ(total, 2 * int(c.stages.size()));
    for (int s : c.stages) {
      EXPECT_EQ(entries(100 * c.h + 10 + s), 1) << s;
      EXPECT_EQ(HI(100 * c.h + 10 + s, 9), 1.0f) << s;   // 42 GeV in [40, 45)
      EXPECT_EQ(HI(100 * c.h + 20 + s, 26), 1.0f) << s;  // 0.5 in [0.50, 0.52)
    }
  }
}

// ---------------------------------------------------------------- finished event

TEST_F(WwHist, CategoryAgainstTruthEveryLevelOnce) {
  keys({"QQLV"});
  WWLVSR();
  struct Case {
    int t, status, cat;
    std::vector<int> zero;  // levels 1-4 holding the event as not selected
  };
  for (const Case& c : {Case{1, 1, 1, {}}, Case{0, -1, 0, {}}, Case{6, 2, 6, {1}}, Case{6, 4, 8, {1, 2, 3}},
                        Case{5, 3, 6, {1, 2}}, Case{7, 2, 1, {1}}}) {
    SCOPED_TRACE(c.t * 100 + c.status * 10 + c.cat);
    qqlv();
    for (hbook::Hist* h : hbook::objects()) HRESET(h->id, " ");
    TRUELP.I(truelp::kClass) = c.t;
    WWQQLV.I(wwqqlv::kStatus) = c.status, WWQQLV.I(wwqqlv::kClass) = c.cat;
    WWLVHS(c.cat >= 1 && c.cat <= 7 ? 1 : 0);
    const auto tau = [](int v) { return v == 3 || v == 4 || v == 6 || v == 7 ? 3 : v; };
    for (int l = 1; l <= 4; ++l) {
      const bool zero = std::find(c.zero.begin(), c.zero.end(), l) != c.zero.end();
      const int id = 50000 + 100 * (l - 1);
      EXPECT_EQ(entries(id), 1) << l;
      EXPECT_EQ(entries(id + 500), 1) << l;
      EXPECT_EQ(HIJ(id, c.t + 1, (zero ? 0 : c.cat) + 1), 1.0f) << l;
      EXPECT_EQ(HIJ(id + 500, tau(c.t) + 1, (zero ? 0 : tau(c.cat)) + 1), 1.0f) << l;
    }
  }
}

TEST_F(WwHist, PreselectionLikelihoodAndVariables) {
  keys({"QQLV"});
  WWLVSR();
  qqlv();
  const int t = 2;
  TRUELP.I(truelp::kClass) = t;
  EVVARS.R(evvars::kAngles) = 350.0f;
  for (int c : {1, 2, 3, 4, 6, 7})
    for (int k = 1; k <= 25; ++k) WWREF.preval(k, c) = float(k), WWREF.precut(k, c) = 1;
  for (int i = 1; i <= 29; ++i) WWREF.refvar(i, 1) = 1.0f, WWREF.refvar(i, 2) = 2.0f;
  // Class 1: all but cut 5 passed, above its likelihood cut. Class 2:
  // every cut passed and the larger likelihood. The one-prong tau is the
  // event's category.
  rated(1, false, 0.7f);
  WWREF.prenps(1) = 24, WWREF.precut(5, 1) = 0;
  rated(2, true, 0.93f);
  for (int c : {3, 4, 6, 7}) like(c) = -1.0f, WWREF.refcut(c) = 0.5f;
  WWQQLV.I(wwqqlv::kStatus) = 1, WWQQLV.I(wwqqlv::kClass) = 6;
  WWLVHS(1);
  // All-but-one: only the failed quantity of class 1.
  for (int k = 1; k <= 25; ++k) {
    if (k == 22) continue;  // not booked
    EXPECT_EQ(entries(1000 + t + 20000 + 10 * k), k == 5 ? 1 : 0) << k;
    EXPECT_EQ(entries(1000 + t + 30000 + 10 * k), 0) << k;
    EXPECT_EQ(entries(2000 + t + 20000 + 10 * k), 1) << k;
    EXPECT_EQ(entries(2000 + t + 30000 + 10 * k), 1) << k;
  }
  EXPECT_EQ(HI(1000 + t + 20050, 2), 1.0f);  // PREVAL 5 = 5 in [5, 10) of "  E FORW"
  // Likelihood and variables of the classes that passed their preselection.
  EXPECT_EQ(entries(1900 + t), 0);
  EXPECT_EQ(entries(2900 + t), 1);
  EXPECT_EQ(entries(2990 + t), 1);
  EXPECT_EQ(entries(2000 + t + 160), 1);
  EXPECT_EQ(entries(12000 + t + 10), 1);
  EXPECT_EQ(entries(12500 + t), 1);  // the angle sum
  EXPECT_EQ(entries(11000 + t + 10), 0);
  // The largest passing likelihood: class 2.
  EXPECT_EQ(entries(7900 + t), 1);
  EXPECT_EQ(HI(7990 + t, 19), 1.0f);  // 0.93 in [0.90, 0.95)
  EXPECT_EQ(HI(7000 + t + 10, 1), 1.0f);  // Elept 2 GeV
  // The selected event's variables: a tau category takes the passing muon.
  EXPECT_EQ(entries(43000 + t + 10), 1);
  EXPECT_EQ(HI(43000 + t + 160, 5), 1.0f);  // Plept 2 GeV in [2, 2.5)
  EXPECT_EQ(entries(41000 + t + 10), 0);
  EXPECT_EQ(entries(42000 + t + 10), 0);
  // Not selected: no selected-event variables.
  for (hbook::Hist* h : hbook::objects()) HRESET(h->id, " ");
  WWLVHS(-1);
  EXPECT_EQ(entries(43000 + t + 10), 0);
  EXPECT_EQ(entries(7900 + t), 1);
}

TEST_F(WwHist, OptimisationCounts) {
  keys({"QLV6"});
  WWLVSR();
  qqlv();
  const int t = 4;
  TRUELP.I(truelp::kClass) = t;
  for (int c : {1, 2, 3, 4, 6, 7}) rated(c, false, -1.0f);
  auto opto = [](int c, int i) -> float& { return OPTO.R(c + 10 * (i - 1)); };
  // Class 2 passes with variables 3 and 17 above the cut when toggled;
  // class 1 has no preselection.
  rated(2, true, 0.8f);
  opto(2, 3) = 0.6f, opto(2, 17) = 0.7f, opto(2, 5) = 0.5f;
  rated(3, true, 0.9f);
  WWLVHS(0);
  EXPECT_EQ(entries(t + 10), 1);
  EXPECT_EQ(HI(t + 10, 1), 1.0f);  // -1 in the first channel
  EXPECT_EQ(entries(t + 20), 3);
  for (int ch : {2, 5, 19}) EXPECT_EQ(HI(t + 20, ch), 1.0f) << ch;  // 0, 3 and 17
  EXPECT_EQ(entries(t + 30), 0);  // the tau classes only without e or mu
  // Neither e nor mu passes: the tau classes are counted.
  for (hbook::Hist* h : hbook::objects()) HRESET(h->id, " ");
  rated(2, true, 0.4f);
  WWLVHS(0);
  EXPECT_EQ(entries(t + 20), 2);  // 3 and 17, not the likelihood itself
  EXPECT_EQ(entries(t + 30), 1);
  EXPECT_EQ(HI(t + 30, 2), 1.0f);
  for (int id : {t + 40, t + 50, t + 60}) EXPECT_EQ(HI(id, 1), 1.0f) << id;
  // Switch off: nothing.
  for (hbook::Hist* h : hbook::objects()) HRESET(h->id, " ");
  WWHIST.I(23) = 0;
  WWLVHS(0);
  EXPECT_EQ(entries(t + 10), 0);
}

}  // namespace

namespace {

// The two-lepton rejections' histograms on a hand-made event: seven tracks
// and nine clusters, tracks 1 and 2 the lepton pair.
class WwHistPair : public WwHist {
 protected:
  static void track(int t, float p, float th, float ph, int ieca, float q) {
    put("CTRK", t, {{"IECA", ieca}, {"NHDE", 50}},
        {{"P", p},
         {"DP", 1},
         {"Q", q},
         {"PX", p * std::sin(th) * std::cos(ph)},
         {"PY", p * std::sin(th) * std::sin(ph)},
         {"PZ", p * std::cos(th)},
         {"THEC", th},
         {"PHEC", ph},
         {"PHI0", ph},
         {"DEDX", 10},
         {"DDED", 1}});
  }
  static void cluster(int k, float e, float th, float ph) {
    put("ECAL", k, {{"NCTR", 1}}, {{"E", e}, {"ERAW", e}, {"THET", th}, {"PHI", ph}});
  }
  // The pair of momenta p1, p2 at azimuths 0 and angle, charges q1, q2;
  // their clusters of other energies.
  void pair(float p1, float p2, float angle, float q1, float q2) {
    track(1, p1, 1.5708f, 0.0f, 1, q1);
    track(2, p2, 1.5708f, angle, 2, q2);
    for (int t = 3; t <= 7; ++t) track(t, 5, 0.8f, 1.0f + 0.5f * float(t), 0, 1);
    cluster(1, p1 + 10, 1.5708f, 0.0f);
    cluster(2, p2 + 5, 1.5708f, angle);
    for (int k = 3; k <= 9; ++k) cluster(k, 3, 2.4f, 0.7f * float(k));
    WWTRKS.clear();
    for (int n = 1; n <= 7; ++n) {
      WWTRKS.I(wwt::kCtDst + n) = n, WWTRKS.I(wwt::kCtOf + n) = n, WWTRKS.I(wwt::kCtFlag + n) = 1;
      qg::Blk c;
      c.fetch("CTRK", n);
      const float p = c.R(QGCRPA.JCP);
      const float v[5] = {c.R(QGCRPA.JCPX), c.R(QGCRPA.JCPY), c.R(QGCRPA.JCPZ), std::sqrt(p * p + 0.0195f), 0.1396f};
      for (int w = 0; w < 5; ++w) WWTRKS.R(wwt::kCtP + 5 * n + w) = v[w];
    }
    WWTRKS.I(wwt::kNct) = 7;
    for (int n = 1; n <= 9; ++n) {
      WWTRKS.I(wwt::kEcDst + n) = n, WWTRKS.I(wwt::kEcOf + n) = n, WWTRKS.I(wwt::kEcFlag + n) = 1;
      qg::Blk e;
      e.fetch("ECAL", n);
      const float en = e.R(QGERPA.JEE), th = e.R(QGERPA.JETHET), ph = e.R(QGERPA.JEPHI);
      const float v[5] = {en * std::sin(th) * std::cos(ph), en * std::sin(th) * std::sin(ph), en * std::cos(th), en, 0};
      for (int w = 0; w < 5; ++w) WWTRKS.R(wwt::kEcP + 5 * n + w) = v[w];
    }
    WWTRKS.I(wwt::kNec) = WWTRKS.I(wwt::kNecFree) = 9;
    EVVARS.R(evvars::kEcm) = 189;
    BESTE.I(1) = 1, BESTE.I(2) = 2, BESTE.I(3) = 2, BESTE.I(4) = 1;
    BESTM.I(1) = 1, BESTM.I(2) = 2, BESTM.I(3) = 2, BESTM.I(4) = 1;
    BESTE.R(25 + 1) = -2, BESTM.R(24 + 1) = -2;
    BESTE.R(539) = 3.5f, BESTM.R(537) = 4.5f;
    for (int w = 1; w <= 8; ++w) SECBES.R(w) = 1;
    SECBES.R(3) = SECBES.R(4) = -3;
    WWQQLV.clear();
  }
  // The identifiers of the current directory at or above 200000 that hold
  // entries, offset by the true class removed.
  static std::set<int> filled(int t) {
    std::set<int> s;
    for (hbook::Hist* h : hbook::objects())
      if (h->id >= 200000 && h->entries > 0) s.insert(h->id - t);
    return s;
  }
};

TEST_F(WwHistPair, QqllFillsEachStepItsCutsPass) {
  keys({"QLV8"});
  WWLVSR();
  qqlv();
  const int t = 3;
  TRUELP.I(truelp::kClass) = t;
  const std::set<int> pair_e = {300000, 300010, 300020, 300030, 300040, 300050, 300060};
  const std::set<int> pair_m = {310000, 310010, 310020, 310030, 310040, 310050, 310060};
  struct Case {
    const char* what;
    float q2, elike;
    std::set<int> extra;
    int cls;
  };
  const std::vector<Case> cases = {
      {"opposite electrons", -1, -2,
       {301000, 301010, 301020, 301030, 301040, 301050, 301060, 301070, 301080, 301100, 301110}, 8},
      {"electrons of one sign, then muons", 1, -2,
       {301000, 301010, 301020, 301030, 301040, 301050, 301060, 301070, 301080, 301100, 301110, 311050, 311010,
        311020, 311030, 311000, 311040, 311060, 311070, 311080, 311100, 311110},
       0},
      {"an electron pair unlike a pair, opposite muons", -1, -20,
       {311050, 311010, 311020, 311030, 311000, 311040, 311060, 311070, 311080, 311100, 311110}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (hbook::Hist* h : hbook::objects()) HRESET(h->id, " ");
    pair(30, 20, 2.0f, 1, c.q2);
    BESTE.R(26) = c.elike;
    WWQQLL();
    EXPECT_EQ(WWQQLV.I(wwqqlv::kClass), c.cls);
    std::set<int> want = pair_e;
    want.insert(c.extra.begin(), c.extra.end());
    if (c.cls != 8) want.insert(pair_m.begin(), pair_m.end());
    EXPECT_EQ(filled(t), want);
    for (int id : want) EXPECT_EQ(entries(t + id), 1) << id;
  }
  // Spot values: the smaller count (7 tracks), the best's cone energy and
  // the charge product.
  EXPECT_EQ(HI(t + 311070, 8), 1.0f);
  EXPECT_EQ(HI(t + 311080, 5), 1.0f);
  EXPECT_EQ(HI(t + 311110, 5), 1.0f);
}

TEST_F(WwHistPair, SecondLeptonTestsOfASelectedEvent) {
  keys({"QLV8"});
  WWLVSR();
  qqlv();
  const int t = 1;
  TRUELP.I(truelp::kClass) = t;
  // An electron event with a second electron back to back: the pair mass
  // above 70 GeV, so the second isolation alternative is tried.
  for (hbook::Hist* h : hbook::objects()) HRESET(h->id, " ");
  pair(60, 40, 3.1f, 1, -1);
  SECBES.R(5) = 6;
  WWQQLV.I(wwqqlv::kStatus) = 1, WWQQLV.I(wwqqlv::kClass) = 1;
  rated(1, true, 0.9f);
  WWREF.refvar(7, 1) = 0.8f;
  like(2) = -1.0f;
  WWZZRJ();
  std::set<int> want = {200000, 200010, 200020, 200030, 200040, 201020, 201000, 201010, 201030,
                        201040, 201050, 201060, 201080, 201100, 201110};
  if (WWQQLV.I(wwqqlv::kClass) == 1) want.insert(201120);  // a good fit
  EXPECT_EQ(filled(t), want);
  EXPECT_EQ(HI(t + 201110, 5), 1.0f);  // charge product -1
  EXPECT_EQ(HI(t + 201080, 4), 1.0f);  // cone energy 3.5 GeV
  // A muon event whose second muon is back to back: rejected above 60 GeV.
  for (hbook::Hist* h : hbook::objects()) HRESET(h->id, " ");
  pair(30, 20, 3.1f, 1, -1);
  WWQQLV.I(wwqqlv::kStatus) = 1, WWQQLV.I(wwqqlv::kClass) = 2;
  rated(1, false, -1.0f);
  rated(2, true, 0.9f);
  WWREF.refvar(7, 2) = 0.8f;
  WWZZRJ();
  EXPECT_EQ(WWQQLV.I(wwqqlv::kClass), 9);
  EXPECT_EQ(filled(t), (std::set<int>{210000, 210010, 210020, 210030, 210040, 211000, 211040, 211010, 211030, 211050,
                                      211060, 211080, 211100, 211110}));
  EXPECT_EQ(HI(t + 211050, 31), 1.0f);  // pair log-likelihood -5 in [-5, -4.5)
  // With the key off only the histograms filled in any case remain.
  for (hbook::Hist* h : hbook::objects()) HRESET(h->id, " ");
  WWHIST.I(25) = 0;
  pair(60, 40, 3.1f, 1, -1);
  SECBES.R(5) = 6;
  WWQQLV.I(wwqqlv::kStatus) = 1, WWQQLV.I(wwqqlv::kClass) = 1;
  rated(1, true, 0.9f);
  rated(2, false, -1.0f);
  WWZZRJ();
  want = {200010};
  if (WWQQLV.I(wwqqlv::kClass) == 1) want.insert(201120);
  EXPECT_EQ(filled(t), want);
}

}  // namespace

namespace {

// The driver on generated W pairs with one W to a lepton, reference tables
// flat in every variable (each class likelihood its expected signal
// fraction), the monitor's histograms on.
class WwHistDriver : public WwHist {
 protected:
  void SetUp() override {
    WwHist::SetUp();
    flat_reference_tables();
  }
  void TearDown() override {
    CROSSX.clear();
    std::memset(&WWREF, 0, sizeof WWREF);
    WwHist::TearDown();
  }
};

// The stage counts of the true electrons and muons of the preselected
// events, from the generator's particles and tracks for stages 0 and 1
// (the lepton energy channel by channel) and from the selection's blocks
// after each event for the others, equal the monitor's histograms entry
// for entry; so do the ratios of the stages.
TEST_F(WwHistDriver, StageHistogramsCountTheTrueLeptons) {
  WWLHCM.I(kWwNomEcm) = 189;
  keys({"QQLV"});
  WWLVSR();
  samples::Config cfg;
  cfg.ecm = 189.0;
  cfg.seed = 6131;
  cfg.decays = samples::Decays::SemiLeptonic;
  samples::Generator g(cfg);
  int n[3][7] = {};
  int energy[3][22] = {};
  int skipped = 0;
  for (int e = 0; e < 120; ++e) {
    const samples::Event ev = g.next(samples::Kind::WPairs);
    samples::book_current(ev);
    QGFUNS();
    int isel = 0, ierr = 0;
    float alike = 0;
    WWQLLK(isel, alike, ierr, 1);
    // The charged lepton of the W and its track.
    int h = 0, lep = 0;
    for (size_t i = 0; i < ev.tree.size(); ++i) {
      const samples::Particle& p = ev.tree[i];
      if (p.parent <= 0 || std::abs(ev.tree[size_t(p.parent) - 1].pid) != 24) continue;
      if (std::abs(p.pid) == 11) h = 1, lep = int(i) + 1;
      if (std::abs(p.pid) == 13) h = 2, lep = int(i) + 1;
    }
    // The monitor sees the events of the driver's loose preselection
    // (here more than four selected tracks and clusters suffice: the
    // visible energy of these events is far above its cut).
    if (h == 0 || WWTRKS.I(wwt::kNct) <= 4 || WWTRKS.I(wwt::kNec) <= 4) {
      ++skipped;
      continue;
    }
    const double el = ev.tree[size_t(lep) - 1].p.e;
    ++n[h][0];
    ++energy[h][std::min(21, int(el / 5) + 1)];
    int dst = 0;
    for (size_t k = 0; k < ev.tracks.size(); ++k)
      if (ev.tracks[k].itree == lep) dst = int(k) + 1;
    const int cls = WWQQLV.I(wwqqlv::kClass), st = WWQQLV.I(wwqqlv::kStatus);
    if (cls == h && st > 1) ++n[h][6];
    if (dst == 0) continue;
    ++n[h][1];
    int place = 0;
    for (int k = 1; k <= WWTRKS.I(wwt::kNct); ++k)
      if (WWTRKS.I(wwt::kCtDst + k) == dst) place = k;
    if (place == 0) continue;
    ++n[h][2];
    if ((h == 1 ? BESTE.I(4) : BESTM.I(4)) != place) continue;
    ++n[h][3];
    if (WWREF.preok(h) == 0) continue;
    ++n[h][4];
    if (WWLKS.R(wwlks::kLike + h) > WWREF.refcut(h)) ++n[h][5];
  }
  qqlv();
  EXPECT_LT(skipped, 60);  // the taus and the odd event below the preselection
  for (int h : {1, 2}) {
    SCOPED_TRACE(h);
    EXPECT_GT(n[h][0], 25);
    EXPECT_GT(n[h][3], n[h][0] / 2);
    for (int s = 0; s <= 6; ++s) {
      EXPECT_EQ(entries(100 * h + 10 + s), n[h][s]) << s;
      EXPECT_EQ(entries(100 * h + 20 + s), n[h][s]) << s;
      EXPECT_FLOAT_EQ(HSUM(100 * h + 10 + s) / HSUM(100 * h + 10), float(n[h][s]) / float(n[h][0])) << s;
    }
    for (int ch = 1; ch <= 20; ++ch) EXPECT_EQ(HI(100 * h + 10, ch), float(energy[h][ch])) << ch;
  }
}

}  // namespace
