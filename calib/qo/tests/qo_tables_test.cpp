// Paths, key vectors, time stamps, files and top directories, and the
// message filter.
#include <vector>

#include "calib/qo/detail/qo_internal.hpp"
#include "calib/qo/tests/qo_fixture.hpp"

using namespace qo_test;

namespace {

struct Tables : QoTest {};

TEST_F(Tables, Paths) {
  create(41, "CAL");
  struct Case {
    const char* path;
    int code;
    const char *top, *l1, *l2;
  } cases[] = {
      {"//CAL/CV/TIMING", 0, "CAL", "CV", "TIMING"},
      {" //CAL/CV/TIMING", 0, "CAL", "CV", "TIMING"},
      {"CV/TIMING", 0, "CAL", "CV", "TIMING"},
      {"/CV/TIMING", 0, "CAL", "CV", "TIMING"},
      {"//cal/cv/timing", 0, "CAL", "CV", "TIMING"},
      {"//CAL", 0, "CAL", "", ""},
      {"//CAL/CV", 0, "CAL", "CV", ""},
      {"//C", 0, "C", "", ""},
      {"//CAL/", 23, "", "", ""},
      {"//", 23, "", "", ""},
      {"", 23, "", "", ""},
      {"//CALIB/X/Y", 24, "", "", ""},
      {"//CALIB", 24, "", "", ""},
      {"//CAL/ABCDEFGHIJKLMNOPQ/X", 23, "", "", ""},
      {"//CAL/A/B/C", 23, "", "", ""},
      {"//CAL/A/B/", 23, "", "", ""},
  };
  for (const Case& c : cases) {
    QOPARZ(c.path);
    EXPECT_EQ(QOFLAG.I(qoflag::kError), c.code) << c.path;
    EXPECT_EQ(std::string(fortran::trim(QOCOMC.top)), c.top) << c.path;
    EXPECT_EQ(std::string(fortran::trim(QOCOMC.level1)), c.l1) << c.path;
    EXPECT_EQ(std::string(fortran::trim(QOCOMC.level2)), c.l2) << c.path;
    EXPECT_EQ(QOCOM.I(6), static_cast<int>(std::string(c.l2).size())) << c.path;
  }
  // a relative path needs exactly one open top directory
  create(42, "TWO");
  QOPARZ("CV/TIMING");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 23);
}

TEST_F(Tables, KeyVectors) {
  struct Case {
    int32_t keys[9];
    int iopt, code;
  } cases[] = {
      {{2, 100, 1, 0, 99, 0, 0}, 0, 27},   {{2, 100, 5, 0, 100, 3, 0}, 0, 27},
      {{2, 100, 5, 0, 100, 0, 0}, 0, 0},   {{2001, 1, 1, 0, 0, 0, 0}, 0, 37},
      {{-1, 1, 1, 0, 0, 0, 0}, 0, 37},     {{2, 1, 0, 0, 0, 0, 0}, 0, 27},
      {{2, 1000000, 1, 0, 0, 0, 0}, 0, 27}, {{2, 1, 1, 0, 0, -1, 0}, 0, 27},
      {{2, 1, 1, 2001, 0, 0, 0}, 1, 37},   {{2, 1, 1, 2001, 0, 0, 0}, 0, 0},
      {{2, 1, 1, 3, 5, 0, 0}, 1, 0},
  };
  for (const Case& c : cases) {
    QOCKPV(c.keys, c.iopt);
    EXPECT_EQ(QOFLAG.I(qoflag::kError), c.code) << c.keys[0] << " " << c.keys[1] << " " << c.keys[4];
  }
  // the end point of a key vector
  struct End {
    int32_t keys[9];
    int iopt, rune, sube;
  } ends[] = {
      {{3, 1, 1, 0, 20, 4}, 0, 3000020, 4},        {{3, 1, 1, 0, 0, 0}, 0, 3999999, 2147483647},
      {{3, 1, 1, 0, 20, 4}, 1, 0, 0},              {{3, 1, 1, 5, 0, 0}, 1, 5999999, 2147483647},
      {{3, 1, 1, 5, 20, 4}, 1, 5000020, 4},        {{3, 1, 1, 5, 20, 0}, 1, 5000020, 2147483647},
  };
  for (const End& e : ends) {
    int r = -5, s = -5;
    QODPOV(e.keys, r, s, e.iopt);
    EXPECT_EQ(r, e.rune) << e.keys[3] << " " << e.keys[4];
    EXPECT_EQ(s, e.sube) << e.keys[3] << " " << e.keys[4];
  }
}

TEST_F(Tables, TimeStampsRoundTrip) {
  struct Case {
    int date, time;
  } cases[] = {{19861231, 2359}, {19991231, 0}, {20010203, 1234}, {20161231, 2359}, {19900101, 1}, {19950228, 1200}};
  for (const Case& c : cases) {
    int32_t p = 0;
    int d = c.date, t = c.time;
    QODATE(p, d, t, 3);
    EXPECT_EQ(p & 0xFF, 0);
    int d2 = 0, t2 = 0;
    QODATE(p, d2, t2, 1);
    EXPECT_EQ(d2, c.date);
    EXPECT_EQ(t2, c.time);
  }
  // the largest stamp: 25 March 2017, 20:15
  int32_t top = static_cast<int32_t>(0xFFFFFF00u);
  int d = 0, t = 0;
  QODATE(top, d, t, 1);
  EXPECT_EQ(d, 20170325);
  EXPECT_EQ(t, 2015);
}

TEST_F(Tables, DirectoriesAdded) {
  create(43, "CAL");
  QOLOG("ALL", 6);
  QOADR("//CAL/CV/TIMING", "P");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 0);
  out.clear();
  QOADR("//CAL/CV/TIMING", " ");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 46);
  EXPECT_FALSE(printed("IENADR")) << out;
  QOADR("//CAL/CV/TIMING", "L");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 46);
  RZCDIR(std::string("//CAL/CV/TIMING"), " ");
  EXPECT_EQ(QOSDIR("LOGGING"), 1);
  EXPECT_EQ(QOSDIR("P"), 1);
  EXPECT_EQ(QOSDIR("EM"), 0);
  // a level-1 directory alone; the level-2 directory's keys
  QOADR("//CAL/MU", " ");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 0);
  RZCDIR(std::string("//CAL/CV/TIMING"), " ");
  std::string form;
  std::vector<std::string> tags;
  int nw = 0;
  RZKEYD(nw, form, tags);
  EXPECT_EQ(nw, 11);
  EXPECT_EQ(form, "IIIIIIIIIII");
  EXPECT_EQ(tags[0], "TSTAMP  ");
  EXPECT_EQ(tags[10], "STATUS  ");
  RZCDIR(std::string("//CAL/CV/TIMING/LOGGING"), " ");
  RZKEYD(nw, form, tags);
  EXPECT_EQ(nw, 8);
  EXPECT_EQ(form, "IHHHHIII");
}

TEST_F(Tables, FilesAndTopDirectories) {
  create(44, "cal");
  EXPECT_GT(QOFTOP("CAL"), 0);
  // the same name, or the same unit, is refused
  QOINI(45, "CAL", "X", "Y", " ");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 10);
  QOINI(44, "OTHR", "X", "Y", " ");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 10);
  QOINI(46, "ABCDE", "X", "Y", " ");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 24);
  QOINI(47, "NONE", " ", "Y", "UI");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 20);
  EXPECT_LT(QOFTOP("NONE"), 0);
  // the modification date of the top directory
  int d = 0, t = 0;
  QOMOD("CAL", d, t);
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 0);
  EXPECT_GT(d, 19860000);
  QOMOD("ABCDE", d, t);
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 24);
  // logging levels: per top directory, and the default for later files
  QOLOG("CAL", 3);
  int l = 0;
  QOQLG("CAL", l);
  EXPECT_EQ(l, 3);
  QOQLG("NOPE", l);
  EXPECT_EQ(l, 1);
  QOLOG(" ", 5);
  QOQLG("NOPE", l);
  EXPECT_EQ(l, 5);
  QOQLG("CAL", l);
  EXPECT_EQ(l, 5);
  QOLOG("NOPE", 2);
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 58);
  // closing: W refused while another file stays open
  create(48, "SECD");
  QOEND("CAL", "W");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 12);
  EXPECT_LT(QOFTOP("CAL"), 0);
  EXPECT_GT(QOFTOP("SECD"), 0);
  QOEND("CAL", " ");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 58);
  QOEND(" ", "AW");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 0);
  EXPECT_EQ(QOLINK.I(qo::kLkMaster), 0);
  QOEND(" ", " ");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 35);
  QOMOD("CAL", d, t);
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 35);
}

TEST_F(Tables, HistoricalDates) {
  create(49, "CAL");
  QOLOG("ALL", 1);
  struct Case {
    int date, widened;
    const char* text;
    char severity;
  } cases[] = {
      {10203, 20010203, "INPUT DATE NOT ZELM Y2K COMPLIANT", 'E'},
      {1, 20000001, "INPUT DATE NOT ZELM Y2K COMPLIANT", 'E'},
      {849999, 20849999, "INPUT DATE NOT ZELM Y2K COMPLIANT", 'E'},
      {850000, 19850000, nullptr, ' '},
      {999999, 19999999, nullptr, ' '},
      {1000000, 1000000, "INPUT DATE NOT ZELM Y2K COMPLIANT", 'W'},
      {19999999, 19999999, "INPUT DATE NOT ZELM Y2K COMPLIANT", 'W'},
      {20000000, 20000000, nullptr, ' '},
      {950101, 19950101, nullptr, ' '},
      {1950101, 1950101, "INPUT DATE NOT ZELM Y2K COMPLIANT", 'W'},
      {19950101, 19950101, "INPUT DATE NOT ZELM Y2K COMPLIANT", 'W'},
      {20010101, 20010101, nullptr, ' '},
      {20170101, 20170101, nullptr, ' '},
      {20400101, 20400101, nullptr, ' '},
      {99991231, 99991231, nullptr, ' '},
      {0, 0, nullptr, ' '},
  };
  for (const Case& c : cases) {
    out.clear();
    int d = c.date;
    QOSHR("//CAL", d, 1200);
    EXPECT_EQ(d, c.widened) << c.date;
    if (c.text) {
      EXPECT_TRUE(printed(std::string("QOSHR -   1- ") + c.severity)) << out;
      EXPECT_TRUE(printed(c.text)) << out;
    } else {
      EXPECT_TRUE(out.empty()) << out;
    }
  }
  // beyond the database's range: a crash-severity message
  int told = 0;
  auto keep = zebra::user_exits().ztelus;
  zebra::user_exits().ztelus = [&] {
    told = ZTELLC.I(1);
    ZTELLC.I(2) = 0;
  };
  int d = 100000101;
  QOSHR("//CAL", d, 0);
  zebra::user_exits().ztelus = keep;
  RCNTRL.I(rc::kEndStatus) = 0;
  EXPECT_EQ(told, 102);
  EXPECT_EQ(d, 100000101);
  EXPECT_TRUE(printed("QOSHR -   3- C")) << out;
  EXPECT_TRUE(printed("INPUT DATE BEYOND VNCAL VALIDITY 9999")) << out;
  // a path with no directory bank
  d = 19950101;
  QOSHR("//CAL/CV/NONE", d, 0);
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 66);
  QOEND(" ", "A");
  QOSHR(" ", d, 0);
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 10);
}

TEST_F(Tables, MessageFilter) {
  struct Case {
    int level;
    const char* routine;
    const char* severity;
    bool printed;
  } cases[] = {
      {-1, "QOPUT", "ERROR", false},      {0, "QOPUT", "ERROR", true},       {1, "QOPUT", "ERROR", true},
      {1, "QOPUT", "WARNING", false},     {1, "QOFNDB", "ERROR", false},     {1, "QOGET", "INFORMATION", false},
      {2, "QOGET", "WARNING", true},      {2, "QOGET", "INFORMATION", false}, {3, "QOGET", "INFORMATION", true},
      {3, "QOFNDB", "ERROR", false},      {4, "QOGET", "INFORMATION", true}, {4, "QOFNDB", "ERROR", true},
      {4, "QOFNDB", "WARNING", false},    {5, "QOFNDB", "WARNING", true},    {5, "QOFNDB", "INFORMATION", false},
      {6, "QOFNDB", "INFORMATION", true},
  };
  for (const Case& c : cases) {
    QOLOG("ALL", c.level);
    out.clear();
    QOREPT(c.routine, 6, c.severity);
    EXPECT_EQ(printed("IENOBP: No valid base-record found"), c.printed)
        << c.level << " " << c.routine << " " << c.severity << "\n" << out;
  }
  // a top directory's own level, or the master level when it is 0
  create(50, "CAL");
  QOLOG("ALL", 1);
  QOLOG("CAL", 4);
  RZCDIR(std::string("//CAL"), " ");
  out.clear();
  QOREPT("QOFNDB", 6, "ERROR");
  EXPECT_TRUE(printed("IENOBP")) << out;
  QOLOG("CAL", 0);
  out.clear();
  QOREPT("QOFNDB", 6, "ERROR");
  EXPECT_FALSE(printed("IENOBP")) << out;
  // the text of code 35
  QOLOG("ALL", 1);
  QOEND(" ", "A");
  QOEND(" ", " ");
  EXPECT_EQ(std::string(fortran::trim(RCREP)), "IENQOF: No vncal file in use");
}

}  // namespace

namespace {

TEST_F(Tables, ProcessorEntries) {
  QOEND(" ", "AW");
  QOLOG("ALL", 1);
  QOEND(" ", "AW");
  QOINIT();
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 0);
  EXPECT_EQ((std::vector<int32_t>{CRVER.I(105), CRVER.I(106), CRVER.I(107), CRVER.I(108)}),
            (std::vector<int32_t>{520, 1, 130314, 20626}));
  EXPECT_GT(QOLINK.I(qo::kLkMaster), 0) << "the master bank is booked";
  EXPECT_EQ(QOFFR.I(qof::kLogLevel), 1);
  // the cards: a level for one top directory, a date of historical retrieval
  create(60, "CAL");
  QOADR("//CAL/CV/T0", " ");
  QOCDIR("//CAL/CV/T0", "C");
  QOFFR.I(qof::kLogLevel) = 4;
  QOFFR.I(qof::kLogLevel + 1) = fortran::hollerith("cal");
  QOFFR.I(qof::kHistor) = 950101;
  QOFFR.I(qof::kHistor + 1) = 1200;
  QOFFR.I(qof::kHistor + 2) = fortran::hollerith("CAL ");
  QOSETR();
  int l = 0;
  QOQLG("CAL", l);
  EXPECT_EQ(l, 4);
  int32_t want = 0;
  int d = 19950101, t = 1200;
  QODATE(want, d, t, 3);
  EXPECT_EQ(IQ(QOFTOP("CAL") + 1), want);
  QOPARZ("//CAL/CV/T0");
  EXPECT_EQ(IQ(QOFDIR(QOFTOP("CAL")) + 1), want);
}

TEST_F(Tables, WindowHitsTouchNoFile) {
  int32_t& s = QOTLINK.I(1);
  int32_t& got = QOTLINK.I(2);
  create(61, "CAL");
  QOADR("//CAL/CV/T0", " ");
  make_structure(s, 1);
  int32_t keys[9] = {3, 1, 1, 0, 100, 0, 0, 0, 0};
  QOPUT(ixcons(), s, "//CAL/CV/T0", keys, "N");
  int32_t req[9] = {3, 50, 1, 0, 0, 0, 0, 0, 0};
  QOGET(ixcons(), got, 1, "//CAL/CV/T0", req, "D");
  ASSERT_EQ(QOFLAG.I(qoflag::kReadLast), 1);
  RZEND("CAL");  // the file goes behind the package's back
  req[1] = 60;
  QOGET(ixcons(), got, 1, "//CAL/CV/T0", req, "D");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 0);
  EXPECT_EQ(QOFLAG.I(qoflag::kReadLast), 0);
  EXPECT_EQ(flatten(got), flatten(s));
  req[1] = 150;
  QOGET(ixcons(), got, 1, "//CAL/CV/T0", req, "D");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 1);
}

}  // namespace
