#include "ffread/ffread.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fortran/fortran.hpp"
#include "testing/cards.hpp"
#include "testing/print.hpp"
#include "testing/scratch.hpp"

using fortran::hollerith;

namespace {

constexpr int kIn = 21;
constexpr int kOut = 22;

std::string card_line(int indent, const std::string& card) {
  return " ***** DATA CARD CONTENT   " + std::string(indent, ' ') + fortran::fixed(card, 80);
}
std::string err_line(const std::string& msg) { return " -------------------- DATA CARD ERROR -----     " + msg; }

// The words the cards are bound to, with their defaults.
struct Words {
  int32_t trig[3] = {0, 10000000, 1};
  float tsafe[3] = {20.0f, 0.0f, 0.0f};
  int32_t flags[4] = {0, 0, 0, 0};
  int32_t file[26] = {};
  int32_t debug[4] = {0, 0, 1, 1};
  Words() {
    for (int k = 6; k < 26; ++k) file[k] = hollerith("    ");
  }
};

class Cards : public ::testing::Test {
 protected:
  xtavo_test::ScratchDir dir;
  std::string printed;
  xtavo_test::PrintCapture capture{printed, nullptr, kOut};
  Words w;

  void SetUp() override {
    FFINIT(15000);
    FFSET("SIZE", 12);
    FFSET("LOUT", kOut);
  }
  void TearDown() override { fortran::uclose(kIn); }
  void declare() {
    FFKEY("TRIGGER", w.trig, 3, "INTEGER");
    FFKEY("TSAFE", w.tsafe, 3, "REAL");
    FFKEY("FLAGS", w.flags, 4, "LOGICAL");
    FFKEY("FILE", w.file, 26, "MIXED");
    FFKEY("DEBUG", w.debug, 4, "INTEGER");
  }
  std::string write_file(const std::string& name, const std::string& text) {
    std::string p = dir.path(name);
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  void run(const std::string& text, int lun = kIn) {
    ASSERT_TRUE(xtavo_test::read_card_file(write_file("cards" + std::to_string(lun), text), lun));
  }
  std::vector<std::string> lines() const { return xtavo_test::lines_of(printed); }
  // Error texts printed, without the header.
  std::vector<std::string> errors() const {
    std::vector<std::string> e;
    for (auto& l : lines())
      if (l.rfind(" -------------------- DATA CARD ERROR -----     ", 0) == 0) e.push_back(l.substr(48));
    return e;
  }
};

std::vector<int32_t> ints(const int32_t* p, int n) { return std::vector<int32_t>(p, p + n); }
std::vector<float> reals(const float* p, int n) { return std::vector<float>(p, p + n); }

// ---------------------------------------------------------------- values

struct IntCase {
  const char* cards;
  std::vector<int32_t> trig;  // TRIGGER words after reading
  std::vector<int32_t> debug;
  const char* error;  // the one error expected, "" for none
};

TEST_F(Cards, IntegerCardsTable) {
  const IntCase cases[] = {
      {"TRIGGER 5 100 2", {5, 100, 2}, {0, 0, 1, 1}, ""},
      {"trigger 3*7", {7, 7, 7}, {0, 0, 1, 1}, ""},
      {"TRIGGER 2=9", {0, 9, 1}, {0, 0, 1, 1}, ""},
      {"TRIGGER 2 = 2 * 4", {0, 4, 4}, {0, 0, 1, 1}, ""},
      {"TRIGGER 3=2*4", {0, 10000000, 1}, {0, 0, 1, 1}, "ADDRESS           4 OUT OF RANGE"},
      {"TRIGGER 1E7 20. +0", {10000000, 20, 0}, {0, 0, 1, 1}, ""},
      {"TRIGGER", {1, 10000000, 1}, {0, 0, 1, 1}, ""},
      {"TRIGGER 10cm 20,30", {10, 20, 30}, {0, 0, 1, 1}, ""},
      {"TRIGGER 1 2 3 4", {0, 10000000, 1}, {0, 0, 1, 1}, "ADDRESS           4 OUT OF RANGE"},
      {"TRIGGER 4=1", {0, 10000000, 1}, {0, 0, 1, 1}, "ADDRESS           4 OUT OF RANGE"},
      {"TRIGGER 2*3 2*4", {0, 10000000, 1}, {0, 0, 1, 1}, "ADDRESS           4 OUT OF RANGE"},
      {"TRIGGER 0*5", {0, 10000000, 1}, {0, 0, 1, 1}, "SYNTAX ERROR"},
      {"TRIGGER 1 2*", {0, 10000000, 1}, {0, 0, 1, 1}, "SYNTAX ERROR"},
      {"TRIGGER 2=ABC", {0, 10000000, 1}, {0, 0, 1, 1}, "SYNTAX ERROR"},
      {"TRIGGER 2*'ab'", {0, 10000000, 1}, {0, 0, 1, 1}, "SYNTAX ERROR"},
      {"TRIGGER 0=1", {0, 10000000, 1}, {0, 0, 1, 1}, "SYNTAX ERROR"},
      {"TRIGGER 1.5*2", {0, 10000000, 1}, {0, 0, 1, 1}, "SYNTAX ERROR"},
      {"TRIGGER 99999999999", {0, 10000000, 1}, {0, 0, 1, 1}, "SYNTAX ERROR"},
      {"TRIGGER 1E20", {0, 10000000, 1}, {0, 0, 1, 1}, "TYPE MISMATCH OF KEY DECLARATION AND VALUE: TRIGGER TAKES INTEGERS, NOT 1E20"},
      {"TRIGGER -2147483648", {-2147483647 - 1, 10000000, 1}, {0, 0, 1, 1}, ""},
      {"TRIGGER T F", {1, 0, 1}, {0, 0, 1, 1}, ""},
      // Continuation cards go on at the position reached.
      {"TRIGGER 5\n 6 7", {5, 6, 7}, {0, 0, 1, 1}, ""},
      {"DEBUG 1\n3=4\n 9", {0, 10000000, 1}, {1, 0, 4, 9}, ""},
      // A refused card stores nothing; the next continuation goes on after it.
      {"DEBUG 7 8 1.0E99\n 5 6", {0, 10000000, 1}, {0, 0, 5, 6}, "SYNTAX ERROR"},
      // Comments, in-line words and ignored characters.
      {"C a comment\n* another\n**TRIGGER 9\n\nTRIGGER 5 ! the first; 6 ; 7", {5, 6, 7}, {0, 0, 1, 1}, ""},
      // Unknown keys: the card is dropped and the previous key stays current.
      {"TRIGGER 5\nTRIGGERX 6\n 7", {5, 7, 1}, {0, 0, 1, 1}, "COMMAND NOT FOUND IN DICTIONARY"},
      {"TRIGGERTRIGGERX 5", {0, 10000000, 1}, {0, 0, 1, 1}, "COMMAND NOT FOUND IN DICTIONARY"},
      {"TRIG 5", {0, 10000000, 1}, {0, 0, 1, 1}, "COMMAND NOT FOUND IN DICTIONARY"},
      {" 5 6", {0, 10000000, 1}, {0, 0, 1, 1}, "DECK CANNOT START BY A CONTINUATION CARD"},
      {"TRIGGER 5\nLIST\n 6", {5, 10000000, 1}, {0, 0, 1, 1}, "DECK CANNOT START BY A CONTINUATION CARD"},
      // Cards after STOP are not read.
      {"TRIGGER 5\nSTOP\nTRIGGER 6", {5, 10000000, 1}, {0, 0, 1, 1}, ""},
      // A tab before '*' is not a blank: 3 and 2 are two values.
      {"TRIGGER 3\t*2", {3, 2, 1}, {0, 0, 1, 1}, ""},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.cards);
    w = Words();
    printed.clear();
    FFINIT(15000);
    FFSET("SIZE", 12);
    FFSET("LOUT", kOut);
    declare();
    run(c.cards);
    EXPECT_EQ(ints(w.trig, 3), c.trig);
    EXPECT_EQ(ints(w.debug, 4), c.debug);
    std::vector<std::string> want;
    if (*c.error) want.push_back(c.error);
    EXPECT_EQ(errors(), want);
  }
}

// A value of the wrong type is refused with one line that names the key,
// what it takes and the value as written; the card stores nothing. Whole
// numbers written as reals, and words after values (comments), are taken.
TEST_F(Cards, WrongTypesAreNamedTable) {
  struct Case {
    const char* card;
    const char* error;  // after "TYPE MISMATCH OF KEY DECLARATION AND VALUE: ", "" for none
  };
  const Case cases[] = {
      {"DEBUG abc", "DEBUG TAKES INTEGERS, NOT THE WORD abc"},
      {"TRIGGER 'x' 10 1", "TRIGGER TAKES INTEGERS, NOT 'x'"},
      {"DEBUG 1.5 5", "DEBUG TAKES INTEGERS, NOT 1.5"},
      {"DEBUG 2=7 3*0.5", "DEBUG TAKES INTEGERS, NOT 0.5"},
      {"DEBUG 3='abcdefgh'", "DEBUG TAKES INTEGERS, NOT 'abcdefgh'"},
      {"TSAFE 'five'", "TSAFE TAKES NUMBERS, NOT 'five'"},
      {"FLAGS yes", "FLAGS TAKES LOGICALS (T, F, ON, OFF), NOT THE WORD yes"},
      {"FILE CV CJ", "FILE TAKES NUMBERS, LOGICALS AND QUOTED TEXTS, NOT THE WORD CV"},
      {"FILE 'DATA' IN 21", "FILE TAKES NUMBERS, LOGICALS AND QUOTED TEXTS, NOT THE WORD IN"},
      {"FILE 'DATA' 'IN' 21\n 0 X", "FILE TAKES NUMBERS, LOGICALS AND QUOTED TEXTS, NOT THE WORD X"},
      {"DEBUG 1 2 1 3 events and level", ""},
      {"FILE 2D 10cm", ""},
      {"DEBUG 1E1 2.0 1 0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    w = Words();
    printed.clear();
    FFINIT(15000);
    FFSET("SIZE", 12);
    FFSET("LOUT", kOut);
    declare();
    run(c.card);
    std::vector<std::string> want;
    if (*c.error) want.push_back(std::string("TYPE MISMATCH OF KEY DECLARATION AND VALUE: ") + c.error);
    EXPECT_EQ(errors(), want);
    if (*c.error) {
      EXPECT_EQ(ints(w.debug, 4), (std::vector<int32_t>{0, 0, 1, 1}));
      EXPECT_EQ(ints(w.trig, 3), (std::vector<int32_t>{0, 10000000, 1}));
      EXPECT_EQ(w.tsafe[0], 20.0f);
    }
  }
  EXPECT_EQ(ints(w.debug, 4), (std::vector<int32_t>{10, 2, 1, 0}));

  // A card's control bytes are not printed: the card as listed shows '?'.
  printed.clear();
  run("FILE 'a\x01" "b' Z\x02");
  EXPECT_EQ(lines()[0], card_line(2, "FILE 'a?b' Z?"));
  EXPECT_EQ(errors(), std::vector<std::string>{"TYPE MISMATCH OF KEY DECLARATION AND VALUE: FILE TAKES NUMBERS, LOGICALS AND QUOTED TEXTS, NOT THE WORD Z"});
}

TEST_F(Cards, RealAndLogicalCards) {
  declare();
  run("TSAFE 5 1.5E1 -.25\nFLAGS T off 2*TRUE");
  EXPECT_EQ(reals(w.tsafe, 3), (std::vector<float>{5.0f, 15.0f, -0.25f}));
  EXPECT_EQ(ints(w.flags, 4), (std::vector<int32_t>{1, 0, 1, 1}));
  EXPECT_TRUE(errors().empty());

  // A lone sign is 0 and a lone E an ignored word.
  run("TSAFE - 1.3 E -3");
  EXPECT_EQ(w.tsafe[0], 0.0f);
  EXPECT_FLOAT_EQ(w.tsafe[1], 1.3f);
  EXPECT_EQ(w.tsafe[2], -3.0f);
  run("TSAFE 13e-4 1. .5");
  EXPECT_FLOAT_EQ(w.tsafe[0], 0.0013f);
  EXPECT_EQ(w.tsafe[1], 1.0f);
  EXPECT_EQ(w.tsafe[2], 0.5f);
  run("TSAFE");
  EXPECT_EQ(w.tsafe[0], 1.0f);  // default of a REAL key
  run("FLAGS 3=F\nFLAGS");
  EXPECT_EQ(ints(w.flags, 4), (std::vector<int32_t>{1, 0, 0, 1}));

  // Type mismatches leave the words alone.
  run("TSAFE 7 T\nFLAGS F F 1\nFLAGS 'ab'\nFLAGS 2.0");
  EXPECT_EQ(w.tsafe[0], 1.0f);
  EXPECT_EQ(ints(w.flags, 4), (std::vector<int32_t>{1, 0, 0, 1}));
  const std::string m = "TYPE MISMATCH OF KEY DECLARATION AND VALUE: ";
  EXPECT_EQ(errors(), (std::vector<std::string>{m + "TSAFE TAKES NUMBERS, NOT T", m + "FLAGS TAKES LOGICALS (T, F, ON, OFF), NOT 1",
                                                m + "FLAGS TAKES LOGICALS (T, F, ON, OFF), NOT 'ab'",
                                                m + "FLAGS TAKES LOGICALS (T, F, ON, OFF), NOT 2.0"}));
}

TEST_F(Cards, MixedCardsStoreEachValueAsTyped) {
  declare();
  run("FILE 'DATA' 'IN' 20 0 'XO' ' ' 'run.fz' 2.5 T");
  EXPECT_EQ(w.file[0], hollerith("DATA"));
  EXPECT_EQ(w.file[1], hollerith("IN"));
  EXPECT_EQ(w.file[2], 20);
  EXPECT_EQ(w.file[3], 0);
  EXPECT_EQ(w.file[4], hollerith("XO"));
  EXPECT_EQ(w.file[5], hollerith(" "));
  EXPECT_EQ(w.file[6], hollerith("run."));
  EXPECT_EQ(w.file[7], hollerith("fz"));
  EXPECT_EQ(w.file[8], fortran::as_int(2.5f));
  EXPECT_EQ(w.file[9], 1);

  // A five-character text spills into the next word; '' stores nothing.
  run("FILE 'INPUT' '' 9");
  EXPECT_EQ(w.file[0], hollerith("INPU"));
  EXPECT_EQ(w.file[1], hollerith("T"));
  EXPECT_EQ(w.file[2], 9);

  // A new delimiter makes the quote an ordinary character.
  run("HOLL $\nFILE 7=$it's$");
  EXPECT_EQ(w.file[6], hollerith("it's"));
  EXPECT_EQ(errors(), std::vector<std::string>{});
  run("HOLL *");
  EXPECT_EQ(errors(), std::vector<std::string>{"KEY 'HOLL' MUST BE FOLLOWED BY SPECIAL CHARACTER NEITHER * NOR ="});
}

TEST_F(Cards, TextContinuesOnTheNextCard) {
  declare();
  // The name opens at column 71: columns 72-80 and the next card up to the
  // closing quote make one text; the rest of that card goes on normally.
  std::string first = "FILE 'DATA' 'IN' 20 0 ' ' ' '";
  first += std::string(70 - first.size(), ' ') + "'/data/run";
  ASSERT_EQ(first.size(), 80u);
  run(first + "\n12345.fz' 'next'\n");
  EXPECT_EQ(fortran::hollerith_unpack(&w.file[6], 20), "/data/run12345.fz   ");
  EXPECT_EQ(w.file[11], hollerith("next"));
  EXPECT_TRUE(errors().empty());

  // Not closed before END: the text is refused and END still obeyed.
  printed.clear();
  run("FILE 7='abc\nEND\nTRIGGER 4");
  EXPECT_EQ(errors(), std::vector<std::string>{"SECOND DELIMITER NOT FOUND. SCAN TERMINATED BY 'END'"});
  EXPECT_EQ(w.trig[0], 0);
  printed.clear();
  run("FILE 7='abc\nstop");
  EXPECT_EQ(errors(), std::vector<std::string>{"SECOND DELIMITER NOT FOUND. SCAN TERMINATED BY 'STOP'"});
  // Running out of the card's words while continuing is refused, not written past.
  printed.clear();
  int32_t small[2] = {0, 0};
  FFKEY("SMALL", small, 2, "MIXED");
  run("SMALL '" + std::string(73, 'x') + "\nyyyy'");
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(small[1], 0);
  ASSERT_FALSE(errors().empty());
  EXPECT_EQ(errors()[0], "ADDRESS          18 OUT OF RANGE");
}

TEST_F(Cards, KeysAreMatchedOnTheKeySize) {
  int32_t a[1] = {0}, b[1] = {0}, c[1] = {0};
  FFKEY("CALWRITEXXXXYY", a, 1, "INTEGER");  // stored as CALWRITEXXXX
  FFKEY("CV", b, 1, "INTEGER");
  FFKEY("cvpatr", c, 1, "INTEGER");
  EXPECT_EQ(ffread::key_count(), 3);
  run("CALWRITEXXXXZZ 4\ncv 5\nCVPATR 6\nCVP 7");
  EXPECT_EQ(a[0], 4);
  EXPECT_EQ(b[0], 5);
  EXPECT_EQ(c[0], 6);
  EXPECT_EQ(errors(), std::vector<std::string>{"COMMAND NOT FOUND IN DICTIONARY"});
  // With SIZE 12 only exact spellings are system keys: LISTING is unknown.
  printed.clear();
  run("LISTING\nNOLI");
  EXPECT_EQ(errors(), std::vector<std::string>{"COMMAND NOT FOUND IN DICTIONARY"});
}

TEST_F(Cards, SystemKeysAbbreviateUnderTheDefaultSize) {
  FFINIT(0);
  FFSET("LOUT", kOut);
  int32_t v[2] = {0, 0};
  FFKEY("VALUE", v, 2, "INTEGER");
  // NOLIS is NOLIST; LISTING (longer than both LIST and the key size) is LIST;
  // VALUEXYZ is cut to VALU, which is VALUE cut to four.
  run("LISTING\nVALUEXYZ 3\nNOLIS\nVALU 2=8\nbad card\nSTOPPED\nVALUE 9");
  EXPECT_EQ(v[0], 3);
  EXPECT_EQ(v[1], 8);
  auto l = lines();
  ASSERT_GE(l.size(), 6u);
  EXPECT_EQ(l[4], card_line(2, "LISTING"));
  EXPECT_EQ(l[5], card_line(2, "VALUEXYZ 3"));
  // Errors are reported even with the listing off.
  EXPECT_EQ(errors(), std::vector<std::string>{"COMMAND NOT FOUND IN DICTIONARY"});
}

// ---------------------------------------------------------------- listing

TEST_F(Cards, ListingPrintsEveryCardAndItsError) {
  declare();
  run("list\n*  comment\ntrigger 1 2 3 4\nflags t 1.e5\n  nolist\nTRIGGER 9 9 9 9\nLIST\ntsafe 1e2\n");
  std::vector<std::string> want = {
      "1           USER'S DIRECTIVES TO RUN THIS JOB",
      "            ----------------------------------",
      "",
      "",
      card_line(2, "LIST"),
      card_line(2, "*  comment"),
      card_line(2, "TRIGGER 1 2 3 4"),
      err_line("ADDRESS           4 OUT OF RANGE"),
      card_line(2, "FLAGS T 1.E5"),
      err_line("TYPE MISMATCH OF KEY DECLARATION AND VALUE: FLAGS TAKES LOGICALS (T, F, ON, OFF), NOT 1.E5"),
      card_line(2, "TRIGGER 9 9 9 9"),  // listing off, but a refused card is shown
      err_line("ADDRESS           4 OUT OF RANGE"),
      card_line(2, "LIST"),  // the title only once
      card_line(2, "TSAFE 1E2"),
      card_line(2, "END"),  // end of file
  };
  EXPECT_EQ(lines(), want);
  EXPECT_EQ(w.tsafe[0], 100.0f);
  EXPECT_EQ(FFCOMM.FFFLAG, 3.0f);
}

TEST_F(Cards, KeysListing) {
  declare();
  run("KEYS\nSTOP");
  auto l = lines();
  std::vector<std::string> want = {
      "",
      "",
      std::string(" FFREAD KEYWORDS") + std::string(12, ' ') + "LIST         NOLIST       READ         WRITE        END          STOP",
      std::string(28, ' ') + "HOLL         KEYS",
      "",
      std::string(" USER   KEYWORDS") + std::string(12, ' ') + "DEBUG        FILE         FLAGS        TRIGGER      TSAFE",
  };
  EXPECT_EQ(l, want);
  for (auto& s : l) EXPECT_LE(s.size(), 116u);
}

// ---------------------------------------------------------------- '*' cards

struct Call {
  std::string key;
  std::vector<int32_t> file;
};
std::vector<Call> g_calls;
int32_t* g_file = nullptr;

int g_const_calls = 0;
void record_const(const int32_t*) { ++g_const_calls; }
void record(int32_t* key) { g_calls.push_back({fortran::hollerith_unpack(key, 12), ints(g_file, 6)}); }

TEST_F(Cards, StarredCardsCallTheUserRoutineAfterTheirValues) {
  declare();
  g_calls.clear();
  g_file = w.file;
  FFUSET(record);
  run("*FILE 'DATA' 'IN' 20\n  0 'XO'\n*file 'DST' 'OUT' 30\n*LIST\nTRIGGER 1\n*TRIGGER 1 2 3 4\n*FILE 'HIST'");
  ASSERT_EQ(g_calls.size(), 5u);
  EXPECT_EQ(g_calls[0].key, "FILE        ");
  EXPECT_EQ(g_calls[0].file, (std::vector<int32_t>{hollerith("DATA"), hollerith("IN"), 20, 0, hollerith("XO"), 0}));
  EXPECT_EQ(g_calls[1].file,
            (std::vector<int32_t>{hollerith("DST"), hollerith("OUT"), 30, 0, hollerith("XO"), 0}));
  EXPECT_EQ(g_calls[2].key, "LIST        ");
  // Called even though its card was refused.
  EXPECT_EQ(g_calls[3].key, "TRIGGER     ");
  // The last one at end of input.
  EXPECT_EQ(g_calls[4].key, "FILE        ");
  EXPECT_EQ(g_calls[4].file[0], hollerith("HIST"));
  EXPECT_EQ(w.trig[0], 1);
  // A starred card is listed one column to the left.
  auto l = lines();
  EXPECT_NE(std::find(l.begin(), l.end(), card_line(1, "*TRIGGER 1 2 3 4")), l.end());

  // FFINIT puts the do-nothing routine back.
  FFINIT(0);
  FFSET("SIZE", 12);
  FFSET("LOUT", kOut);
  declare();
  g_calls.clear();
  run("*FILE 'X'");
  EXPECT_TRUE(g_calls.empty());
  // A routine taking the key as const words is accepted as well.
  FFUSET(record_const);
  run("*FILE 'Y'\n*TSAFE 2");
  EXPECT_EQ(g_const_calls, 2);
}

// ---------------------------------------------------------------- units

TEST_F(Cards, ReadSwitchesUnitsAndEndReturns) {
  declare();
  fortran::OpenSpec spec;
  spec.file = write_file("inner", "TRIGGER 1 2 3\nEND\nTRIGGER 7\n");
  spec.status = fortran::FileStatus::Old;
  spec.action = fortran::FileAction::Read;
  ASSERT_EQ(fortran::uopen(23, spec), fortran::kIoOk);
  run("LIST\nREAD 23\nTSAFE 2.\nREAD 100\nREAD\nSTOP\n");
  fortran::uclose(23);
  EXPECT_EQ(ints(w.trig, 3), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(w.tsafe[0], 2.0f);
  auto l = lines();
  std::vector<std::string> want(l.begin() + 4, l.end());
  EXPECT_EQ(want, (std::vector<std::string>{
                      card_line(2, "LIST"), card_line(3, "READ 23"), card_line(3, "TRIGGER 1 2 3"),
                      card_line(2, "END"), card_line(2, "TSAFE 2."), card_line(2, "READ 100"),
                      err_line("LUN         100 FOR 'READ'/'WRITE' OUT OF RANGE"), card_line(2, "READ"),
                      err_line("KEY 'READ'/'WRITE' MUST BE FOLLOWED BY AN INTEGER"), card_line(2, "STOP")}));
}

TEST_F(Cards, ReadNestingStopsAtTwentyLevels) {
  declare();
  std::string self;
  for (int k = 0; k < 24; ++k) self += "READ 23\n";
  fortran::OpenSpec spec;
  spec.file = write_file("self", self + "TRIGGER 4\n");
  spec.status = fortran::FileStatus::Old;
  spec.action = fortran::FileAction::Read;
  ASSERT_EQ(fortran::uopen(23, spec), fortran::kIoOk);
  run("READ 23\nTSAFE 3\n");
  fortran::uclose(23);
  EXPECT_EQ(w.trig[0], 4);
  EXPECT_EQ(w.tsafe[0], 3.0f);  // back on the first unit after every level ended
  EXPECT_EQ(errors(), std::vector<std::string>(5, "CAN'T READ FROM UNIT  23 BECAUSE OF STACK OVERFLOW"));
}

TEST_F(Cards, UnconnectedUnitReadsFortNOrNothing) {
  xtavo_test::ScratchDir here(true);
  declare();
  // No card file: reading ends at once and every default stays.
  fortran::uclose(4);
  FFSET("LINP", 4);
  FFGO();
  EXPECT_EQ(ints(w.trig, 3), (std::vector<int32_t>{0, 10000000, 1}));
  EXPECT_FALSE(fortran::uexists("fort.4"));
  EXPECT_TRUE(errors().empty());
  // With fort.4 in the working directory it is the card file.
  std::ofstream("fort.4") << "TRIGGER 3 4 5\nSTOP\n";
  FFGO();
  fortran::uclose(4);
  EXPECT_EQ(ints(w.trig, 3), (std::vector<int32_t>{3, 4, 5}));
  // WRITE moves the listing to another unit.
  run("WRITE 24\nLIST\nTRIGGER 8\nWRITE 22\nTRIGGER 9\nWRITE 120");
  fortran::uclose(24);
  std::ifstream in("fort.24");
  std::stringstream got;
  got << in.rdbuf();
  auto l = xtavo_test::lines_of(got.str());
  ASSERT_EQ(l.size(), 6u);
  EXPECT_EQ(l[5], card_line(2, "TRIGGER 8"));
  EXPECT_EQ(errors(), std::vector<std::string>{"LUN         120 FOR 'READ'/'WRITE' OUT OF RANGE"});
}

TEST_F(Cards, BinaryGarbageIsRefusedCardByCard) {
  xtavo_test::ScratchDir here(true);  // no fort.N files to be found
  declare();
  std::mt19937 rng(4711);
  std::string text = "LIST\n";
  for (int line = 0; line < 300; ++line) {
    int n = static_cast<int>(rng() % 120);
    for (int k = 0; k < n; ++k) {
      char c = static_cast<char>(rng() % 256);
      if (c == '\n' || c == 'r' || c == 'R') c = '#';  // no READ cards (unit 5 is the terminal)
      text += c;
    }
    text += '\n';
    if (line % 50 == 0) text += "STOPPED\n";  // a key that is not STOP under SIZE 12
  }
  run(text);
  EXPECT_FALSE(errors().empty());
  EXPECT_GT(FFCOMM.FFFLAG, 0.0f);
  // The next reading starts afresh.
  run("TRIGGER 5 6 7");
  EXPECT_EQ(ints(w.trig, 3), (std::vector<int32_t>{5, 6, 7}));
}

// ---------------------------------------------------------------- set-up

TEST_F(Cards, SetAndGetOptions) {
  struct Get {
    const char* opt;
    int want;
  };
  FFINIT(0);
  for (Get g : {Get{"LINP", 5}, Get{"LOUT", 6}, Get{"LENG", 80}, Get{"NBIT", 32}, Get{"NCHW", 4}, Get{"NBCH", 8},
                Get{"NCHK", 4}}) {
    int v = -7;
    FFGET(g.opt, v);
    EXPECT_EQ(v, g.want) << g.opt;
  }
  FFSET("LOUT", kOut);
  FFSET("SIZE", 33);
  FFSET("SIZE", 12);
  FFSET("LENG", 71);
  FFSET("LENG", 132);
  FFSET("LINP", 100);
  FFSET("LINP", -3);
  FFSET("LOUT", -1);
  FFSET("size", 8);
  int32_t x[1];
  FFKEY("X", x, 1, "INTEGER");
  FFSET("SIZE", 8);
  int v = -7;
  FFGET("XXXX", v);
  EXPECT_EQ(v, -7);
  FFGET("NCHK", v);
  EXPECT_EQ(v, 12);
  FFGET("LENG", v);
  EXPECT_EQ(v, 132);
  FFGET("LINP", v);
  EXPECT_EQ(v, -3);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         " FFSET  --- INVALID VALUE          33 FOR KEY SIZE - NOT CHANGED",
                         " FFSET  --- INVALID VALUE          71 FOR CARD LENGTH - NOT CHANGED",
                         " FFSET  --- INVALID LUN         100 FOR INPUT - NOT CHANGED",
                         " FFSET  --- INVALID LUN          -1 FOR OUTPUT - NOT CHANGED",
                         " FFSET  --- UNRECOGNIZED OPTION 'size' - TRY AGAIN",
                         " FFSET  --- INVALID STATE FOR OPTION 'SIZE' - IGNORED",
                         " FFGET  --- UNRECOGNIZED OPTION 'XXXX' - TRY AGAIN",
                     }));
  FFINIT(0);
  FFGET("NCHK", v);
  EXPECT_EQ(v, 4);
  FFGET("LENG", v);
  EXPECT_EQ(v, 80);
}

TEST_F(Cards, LongerCardsAreReadToTheSetLength) {
  FFSET("LENG", 100);
  int32_t v[20] = {};
  FFKEY("V", v, 20, "INTEGER");
  std::string c = "V" + std::string(85, ' ') + "1 2 3 4 5 6 7";  // columns 87-99 seen, 101 on not
  run(c + " 8\n");
  EXPECT_EQ(ints(v, 8), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 0}));
}

TEST_F(Cards, KeyDefinitionsAndTheirRefusals) {
  int32_t a[2];
  FFKEY("TRIGGER", a, 2, "INTEGER");
  FFKEY("trigger", a, 2, "REAL");
  FFKEY("EMPTY", a, 0, "INTEGER");
  FFKEY("TYPES1", a, 1, "real");
  FFKEY("TYPES2", a, 1, "LOG");
  FFKEY("TYPES3", a, 1, "LOGICAL");
  FFKEY("TYPES4", a, 1, "HOLLERITH");
  EXPECT_EQ(ffread::key_type("TRIGGER"), ffread::kInteger);
  EXPECT_EQ(ffread::key_type("TYPES1"), ffread::kUntyped);
  EXPECT_EQ(ffread::key_type("TYPES2"), ffread::kUntyped);
  EXPECT_EQ(ffread::key_type("types3"), ffread::kLogical);
  EXPECT_EQ(ffread::key_type("TYPES4"), ffread::kUntyped);
  EXPECT_EQ(ffread::key_type("EMPTY"), -1);
  EXPECT_EQ(lines(), (std::vector<std::string>{" FFKEY  --- REPEATED DEFINITION OF 'TRIGGER' - CALL IGNORED",
                                               " FFKEY  --- INVALID LENGTH FOR 'EMPTY' - TRY AGAIN"}));

  // FFINIT(15000) with 12-character keys holds 2492 keys.
  FFINIT(15000);
  FFSET("SIZE", 12);
  FFSET("LOUT", kOut);
  printed.clear();
  for (int k = 0; k < 2493; ++k) FFKEY("K" + std::to_string(k), a, 1, "INTEGER");
  EXPECT_EQ(ffread::key_count(), 2492);
  EXPECT_EQ(lines(), std::vector<std::string>{" FFKEY  --- NO SPACE TO DEFINE 'K2492' - CALL IGNORED"});
}

TEST_F(Cards, InitAndGoMessages) {
  std::string six;
  fortran::ucapture(6, &six);
  FFINIT(600);
  FFINIT(10);  // refused: 500 words
  fortran::ucapture(6, nullptr);
  EXPECT_EQ(xtavo_test::lines_of(six), std::vector<std::string>{" FFINIT --- INVALID PARAMETER NW =          10 - DEFAULT ASSUMED"});
  FFSET("LOUT", kOut);
  int32_t a[1];
  for (int k = 0; k < 200; ++k) FFKEY("K" + std::to_string(k), a, 1, "INTEGER");
  EXPECT_EQ(ffread::key_count(), (500 - 43) / 4);
  FFINIT(0);  // the size of the last valid call
  FFSET("LOUT", kOut);
  printed.clear();
  for (int k = 0; k < 200; ++k) FFKEY("K" + std::to_string(k), a, 1, "INTEGER");
  EXPECT_EQ(ffread::key_count(), (600 - 43) / 4);

  FFINIT(0);
  FFSET("LOUT", kOut);
  printed.clear();
  FFGO();
  EXPECT_EQ(lines(), (std::vector<std::string>{" FFGO  --- NO KEYS ARE CURRENTLY DEFINED.", "           YOU MUST BE JOKING!"}));
}

}  // namespace
