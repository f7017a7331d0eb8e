#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "display/display.hpp"
#include "display/qh_bundles.hpp"
#include "bridges/phigs_bridge.hpp"
#include "fortran/units.hpp"
#include "kuip/cmdargs.hpp"
#include "testing/commands.hpp"
#include "testing/job_fixture.hpp"

namespace {

class Bundles : public xtavo_test::JobTest {
 protected:
  // Every message shown, however often the job has said it before.
  void SetUp() override {
    JobTest::SetUp();
    saved_recntl_ = RECNTL;
    for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 1000000;
    qhbundles::reset_all();
    qhbundles::set_colour_display(true);
  }
  void TearDown() override {
    qhbundles::reset_all();
    qhbundles::set_colour_display(false);
    RECNTL = saved_recntl_;
    JobTest::TearDown();
  }
  decltype(RECNTL) saved_recntl_;
  // The lines QHAMPP writes, through a scratch file.
  std::string saved() {
    const char* f = "qhampp.txt";
    std::filesystem::remove(f);
    fortran::OpenSpec spec;
    spec.file = f;
    fortran::uopen(71, spec);
    QHAMPP(71);
    fortran::uclose(71);
    std::ifstream in(f);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void linestyle(const char* name, const char* word, float width, int colour) {
    xtavo_test::run_command("LINESTYLE", QHSERE, {.texts = {name, word}, .ints = {colour}, .reals = {width}});
  }
};

TEST_F(Bundles, LookupsByNameAndAbbreviation) {
  struct Case {
    const char* name;
    int colour;
    int ierr;
  } lines[] = {{"cvrecline", 2, 0}, {"CVR", 2, 0}, {"CVRecLine   ", 2, 0}, {"MEHITLINE", 5, 0},
               {"MEH", 1, 0}, {"NoSuchLine", 0, 1}};
  int ierr = 0;
  std::string n;
  QHQPLN(19, n, ierr);
  EXPECT_EQ(n, "MEHitline      ");
  QHQPLN(39, n, ierr);
  EXPECT_EQ(n, "MEHitLine      ");
  for (const Case& c : lines) {
    int lt = 0, col = 0;
    float w = 0;
    QHQPLR(c.name, lt, w, col, ierr);
    EXPECT_EQ(ierr, c.ierr) << c.name;
    if (c.ierr == 0) {
      EXPECT_EQ(col, c.colour) << c.name;
    }
  }
  // Slot 19 by name, slot 39 only by its abbreviation: change one, see which.
  QHSPLR("MEHITLINE", 4, 2.0f, 9, ierr);
  int lt = 0, col = 0;
  float w = 0;
  QHQPLR("MEH", lt, w, col, ierr);
  EXPECT_EQ(col, 1);
  QHQPLR("MEHitline", lt, w, col, ierr);
  EXPECT_EQ(col, 9);
  EXPECT_TRUE(printed("String not found .... NoSuchLine"));
  QHQPLN(93, n, ierr);
  EXPECT_EQ(ierr, 1);
  int nl = 0, nm = 0, nt = 0, nf = 0;
  QHQMPL(nl), QHQMPM(nm), QHQMTX(nt), QHQMFA(nf);
  EXPECT_EQ(nl, 92);
  EXPECT_EQ(nm, 38);
  EXPECT_EQ(nt, 26);
  EXPECT_EQ(nf, 25);
}

// The name and abbreviation entries of the four tables, through one table
// of cases: slot 1, the last defined slot, one beyond; a name to its
// abbreviation and back; a name of another table not found.
TEST_F(Bundles, NameAndAbbreviationEntriesOfEveryTable) {
  using SlotFn = void (*)(int, std::string&, int&);
  using NameFn = void (*)(const std::string&, std::string&, int&);
  struct Kind {
    const char* what;
    SlotFn name, abbrev;
    NameFn to_abbrev, to_name;
    int last;
    const char *first_name, *last_name, *last_abbrev, *full, *full_abbrev, *shared, *shared_name, *foreign;
  } kinds[] = {
      {"line", QHQPLN, QHQPLA, QHPLNA, QHPLAN, 92, "AxisLine       ", "CombineLine    ", "COMB", "MEHitLine",
       "MEHL", "TBDL", "TOFROutDummLine", "HeaderText"},
      {"marker", QHQPMN, QHQPMA, QHPMNA, QHPMAN, 38, "CJTrkExtraPmark", "SIHitMarkUnass ", "SIHU", "ZBoxPMark",
       "ZB  ", "TBDL", "HBStripEdgeMark", "CVRecLine"},
      {"text", QHQTXN, QHQTXA, QHTXNA, QHTXAN, 26, "AxisText       ", "BigHeaderText  ", "HEAB", "headertext",
       "HEAD", "HEAD", "HeaderText     ", "HeaderBox"},
      {"fill", QHQFAN, QHQFAA, QHFANA, QHFAAN, 25, "ButtonsFArea   ", "SWBackground   ", "SWBG", "EEDeadBlock",
       "EEDB", "BACK", "Background     ", "HeaderText"},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.what);
    std::string s;
    int ierr = 1;
    k.name(1, s, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(s, k.first_name);
    k.name(k.last, s, ierr);
    EXPECT_EQ(s, k.last_name);
    k.abbrev(k.last, s, ierr);
    EXPECT_EQ(s, k.last_abbrev);
    for (int slot : {0, k.last + 1}) {
      s = "kept";
      k.name(slot, s, ierr);
      EXPECT_EQ(ierr, 1);
      k.abbrev(slot, s, ierr);
      EXPECT_EQ(ierr, 1);
      EXPECT_EQ(s, "kept");
    }
    k.to_abbrev(k.full, s, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(s, k.full_abbrev);
    // The first slot of a shared abbreviation.
    k.to_name(k.shared, s, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(s, k.shared_name);
    // Each looks in its own column, whatever the length: a full name is no
    // abbreviation, an abbreviation no full name.
    k.to_name(k.full, s, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(s, std::string(15, ' '));
    k.to_abbrev(k.full_abbrev, s, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(s, "    ");
    k.to_abbrev(k.foreign, s, ierr);
    EXPECT_EQ(ierr, 1);
  }
  EXPECT_TRUE(printed("String not found .... HeaderText"));
}

TEST_F(Bundles, SharedAbbreviationFindsFirstAndResetsAll) {
  int ierr = 0, lt = 0, col = 0;
  float w = 0;
  for (const char* n : {"TOFROutDummLine", "HBStripEdgeLine", "HBStripDeadLine"}) QHSPLR(n, 1, 4.0f, 7, ierr);
  QHSPMR("HBStripEdgeMark", 1, 3.0f, 7, ierr);
  QHQPLR("TBDL", lt, w, col, ierr);
  EXPECT_EQ(lt, 1);
  EXPECT_FLOAT_EQ(w, 4.0f);
  QHAMPR("tbdl", "L");
  for (const char* n : {"TOFROutDummLine", "HBStripEdgeLine", "HBStripDeadLine"}) {
    QHQPLR(n, lt, w, col, ierr);
    EXPECT_EQ(col, 3) << n;
    EXPECT_FLOAT_EQ(w, 0.5f) << n;
  }
  // The markers of the same abbreviation are a separate table.
  int mt = 0;
  float sz = 0;
  QHQPMR("TBDL", mt, sz, col, ierr);
  EXPECT_EQ(col, 7);
  QHAMPR("*", "M");
  QHQPMR("TBDL", mt, sz, col, ierr);
  EXPECT_EQ(col, 6);
  EXPECT_EQ(mt, 2);
}

TEST_F(Bundles, BlackAndWhiteKeepsOnlyColourZero) {
  struct Case {
    bool colour;
    int line, fill;
  } cases[] = {{true, 2, 0}, {false, 1, 0}};
  for (const Case& c : cases) {
    qhbundles::set_colour_display(c.colour);
    int ierr = 1;
    QHSPLT("CVRecLine", ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(qhbundles::applied().lncoli, c.line);
    EXPECT_EQ(gLcolour, c.line);
    QHSFAT("Background", ierr);
    EXPECT_EQ(qhbundles::applied().facoli, c.fill);
  }
  int ierr = 0;
  QHSPMT("QGVrtxPmark", ierr);
  EXPECT_EQ(qhbundles::applied().mktype, -3);
  EXPECT_FLOAT_EQ(qhbundles::applied().mkszsc, 2.5f);
  // A marker name is not a line name.
  QHSPMT("CVRecLine", ierr);
  EXPECT_EQ(ierr, 1);
  QHSTXT("HEAD", ierr);
  EXPECT_FLOAT_EQ(qhbundles::applied().txexpn, 0.68f);
}

TEST_F(Bundles, SavedSettingsAreTheChangedBundlesOnly) {
  EXPECT_EQ(saved(), "");
  linestyle("CVRecLine", "DASH", 1.0f, 3);
  EXPECT_EQ(saved(), " set/line CVRecLine       DASH         1.0   3\n");
  std::string abbrev;
  int ierr = 0;
  QHPLNA("CVRecLine", abbrev, ierr);
  EXPECT_EQ(abbrev, "CVR ");
  QHPLAN("CVR", abbrev, ierr);
  EXPECT_EQ(abbrev, "CVRecLine      ");
}

TEST_F(Bundles, SettingCommandMessages) {
  linestyle("CVRecLine", "WAVY", 1.0f, 3);
  EXPECT_TRUE(printed("I don t know this type of line."));
  linestyle("NoLine", "DOT", 1.0f, 3);
  EXPECT_TRUE(printed("I don t know this line style."));
  set_command("MARKSTYLE", 4);
  argc[0] = "CZH";
  argc[1] = "STAR";
  QHSERE();
  EXPECT_TRUE(printed("I don t know this type of marker."));
  set_command("TEXTSTYLE", 7);
  argc[0] = "HEAD";
  argi[0] = 5;
  argc[1] = "FANCY";
  QHSERE();
  EXPECT_TRUE(printed("I don t know this precision."));
  set_command("TEXTSTYLE", 7);
  argc[0] = "HEAD";
  argi[0] = 6;
  argi[1] = 3;
  argc[1] = "STROKE";
  argf[0] = 0.5f, argf[1] = 0.1f, argf[2] = 12.0f;
  QHSERE();
  int font = 0, prec = 0, col = 0, ierr = 0;
  float e = 0, s = 0, h = 0;
  QHQTXR("HeaderText", font, prec, e, s, col, h, ierr);
  EXPECT_EQ(font, 6);
  EXPECT_EQ(prec, 2);
  EXPECT_EQ(col, 3);
  EXPECT_FLOAT_EQ(h, 12.0f);
  set_command("FILLSTYLE", 4);
  argc[0] = "NoFill";
  argc[1] = "HATCH";
  QHSERE();
  EXPECT_TRUE(printed("I don t know this fill-area style."));
  set_command("FILLSTYLE", 4);
  argc[0] = "Background";
  argc[1] = "CHECK";
  QHSERE();
  EXPECT_TRUE(printed("I don t know this interior style."));
}

}  // namespace
