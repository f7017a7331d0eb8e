// The package frame: version and cards at initialisation, the switches and
// the framed settings table, the raw-data sizes and the end-of-job tables.
#include "fortran/hollerith.hpp"
#include "raw/tests/dd_fixture.hpp"
#include "testing/golden.hpp"

using ddt::DdTest;
using xtavo_test::book_words;

namespace {

class Frame : public DdTest {
 protected:
  void SetUp() override {
    DdTest::SetUp();
    DDINIT();
    const int32_t blank = fortran::hollerith("    ");
    for (int first : {dd::kPkDet, dd::kUpDet, dd::kSPkDet, dd::kSUpDet})
      for (int i = 0; i < dd::kCodes; ++i) DDCONS.I(first + i) = blank;
    RCNTRL.I(rc::kDdPack) = 1;
    RCNTRL.I(rc::kDdUnpack) = 1;
  }
  static void card(int first, std::initializer_list<const char*> codes) {
    int i = 0;
    for (const char* c : codes) DDCONS.I(first + i++) = fortran::hollerith((std::string(c) + "  ").c_str());
  }
  std::vector<std::string> framed() const { return grep("    Dd"); }
  static std::vector<int> switches(int first) {
    std::vector<int> v;
    for (int k = 1; k <= dd::kCodes; ++k) v.push_back(DDCONS.I(first + k));
    return v;
  }
};

const std::string kTop = std::string("    DdDdDdDdDdDdDdDdDdDdDdDdDdDdD") + "dDdDdDdDdDdDdDdDdDdDdDdDdD";
const std::string kEmpty = "    Dd                                                   dD";

}  // namespace

TEST_F(Frame, SettingsTable) {
  struct Case {
    const char* what;
    std::vector<const char*> pk, spk;
    int pack;
    std::vector<std::string> lines;
    std::vector<int> pack_switches;  // codes on
    bool illegal;
  } cases[] = {
      {"DDPKDET with DDSPKDET",
       {"CV", "CJ"},
       {"SI"},
       1,
       {"    Dd      Subdetectors to pack : CV (DDPKDET card)     dD",
        "    Dd      Subdetectors to pack : CJ (DDPKDET card)     dD"},
       {1, 2},
       true},
      {"DDSPKDET FD",
       {},
       {"FD"},
       1,
       {"    Dd       Supress packing for : FD (DDSPKDET card)    dD"},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21},
       false},
      {"packing off", {"CV"}, {}, 0, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    int i = 0;
    for (const char* p : c.pk) DDCONS.I(dd::kPkDet + i++) = fortran::hollerith((std::string(p) + "  ").c_str());
    i = 0;
    for (const char* p : c.spk) DDCONS.I(dd::kSPkDet + i++) = fortran::hollerith((std::string(p) + "  ").c_str());
    RCNTRL.I(rc::kDdPack) = c.pack;
    out.clear();
    DDSETR();
    std::vector<std::string> want = {
        kTop, kEmpty,
        c.pack ? "    Dd                DD packing : enabled               dD"
               : "    Dd                DD packing : disabled              dD",
        "    Dd              DD unpacking : enabled               dD"};
    want.insert(want.end(), c.lines.begin(), c.lines.end());
    for (const char* l : {"    Dd    Subdetectors to unpack : ALL (default)         dD",
                          "    Dd     OVERRIDEing of RAWD : disabled (default)      dD",
                          "    Dd            PRINTING level : 0 (default)           dD",
                          "    Dd                MONITORING : disabled (default)    dD"})
      want.push_back(l);
    want.push_back(kEmpty);
    want.push_back(kTop);
    EXPECT_EQ(framed(), want);
    EXPECT_TRUE(printed(" DdDdDdD -- Initialising DD package -- DdDdDdD"));
    EXPECT_EQ(printed("ILLEGAL FFREAD combination: DDPKDET and DDSPKDET"), c.illegal) << out;
    std::vector<int> on;
    for (int k = 1; k <= dd::kCodes; ++k)
      if (DDCONS.I(dd::kPackSw + k)) on.push_back(k);
    EXPECT_EQ(on, c.pack_switches);
  }
}

TEST_F(Frame, SettingsOfTheOtherCards) {
  DDPARM.I(dd::kOverride) = 1;
  DDPRTC.I(dd::kLogLevel) = 3;
  DDMCN.I(dd::kMonitor) = 2;
  card(dd::kSUpDet, {"TR"});
  out.clear();
  DDSETR();
  const auto f = framed();
  const std::vector<std::string> tail(f.begin() + 4, f.end());
  const std::vector<std::string> want = {
      "    Dd      Subdetectors to pack : ALL (default)         dD",
      "    Dd     Supress unpacking for : TR (DDSUPDET card)    dD",
      "    Dd     OVERRIDEing of RAWD : enabled (DDOVERID card) dD",
      "    Dd            PRINTING level : 3 (DDLOGLEV card)     dD",
      "    Dd                MONITORING : enabled (DDMONI card) dD",
      "    Dd                MONITORING : level 2               dD",
      kEmpty,
      kTop};
  EXPECT_EQ(tail, want);
  EXPECT_EQ(DDCONS.I(dd::kUnpackSw + 15), 0);
  EXPECT_EQ(DDCONS.I(dd::kUnpackSw + 16), 1);
}

TEST_F(Frame, VersionWords) {
  DDINIT();
  EXPECT_EQ((std::vector<int32_t>{CRVER.I(93), CRVER.I(94), CRVER.I(95), CRVER.I(96)}),
            (std::vector<int32_t>{215, 1, 130314, 20626}));
}

TEST_F(Frame, RawSizeOfAStructure) {
  int32_t ltb = book_words("TBRA", da(), 4, {1, 2, 3, 4, 5, 6, 7}, 2);
  book_words("TBSA", ltb, 1, {1, 2, 3});
  ltb = da_link(4);
  book_words("TBSB", ltb, 2, {1, 2, 3, 4, 5});
  auto nio = [](int l) { return (IQ(l) >> 18) & 31; };
  ltb = da_link(4);
  const int want = (7 + 2 + nio(ltb)) + (3 + nio(LQ(ltb - 1))) + (5 + nio(LQ(ltb - 2))) + 30;
  int n = 0, ierr = -1;
  DDRSIZ(4, n, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(n, want);
  DDRSIZ(5, n, ierr);
  EXPECT_EQ(ierr, 1);
  // SI, SW and TE hang from links 20, 22 and 23 of DA
  for (const auto& [code, link] : {std::pair{19, 20}, std::pair{20, 22}, std::pair{21, 23}}) {
    DDRSIZ(code, n, ierr);
    EXPECT_EQ(ierr, 1) << code;
    book_words("TEST", da(), link, {1, 2, 3});
    DDRSIZ(code, n, ierr);
    EXPECT_EQ(ierr, 0) << code;
    EXPECT_EQ(n, 3 + 10 + (IQ(da_link(link)) >> 18 & 31)) << code;
  }
}

TEST_F(Frame, EndOfJobTables) {
  DDMCN.I(2) = 2;  // packed
  DDMCN.I(dd::kRawPacked) = 4;  // unpacked
  // TB (code 4): raw size at packing 100 words over 2 events, class 1;
  // SC (17): DD size at unpacking 30 words over 3 events, class 2.
  DDMCN.I(dd::kRawPacked + 4) = 100;
  DDMCN.I(dd::kRawPacked + 4 + dd::kCountOffset) = 2;
  DDMCN.I(dd::kDdUnpacked + 21 + 17) = 30;
  DDMCN.I(dd::kDdUnpacked + 21 + 17 + dd::kCountOffset) = 3;
  DDCPU.R(4) = 9.0f;
  DDCPU.R(21 + 17) = 13.0f;
  // Level 1: the class of all events; level 3: all six classes, each row
  // with its four counts.
  for (int level : {1, 3}) {
    SCOPED_TRACE(level);
    DDMCN.I(dd::kMonitor) = level;
    out.clear();
    DDFIN();
    EXPECT_GOLDEN(lines(), "job_end/dd_tables_level" + std::to_string(level) + ".txt");
  }
  // The BXRSA class shows the SC size of its own sums.
  DDMCN.I(dd::kMonitor) = 2;
  out.clear();
  DDFIN();
  const auto sc = grep(" Dd | SC |");
  ASSERT_EQ(sc.size(), 6u);
  EXPECT_EQ(sc[1], " Dd | SC |       40 |        0 |    3 |        0 |        0 |    0 | dD");
  EXPECT_EQ(grep(" Dd | To |")[0], " Dd | To |        0 |        0 |    3 |      200 |        0 |    4 | dD");
}
