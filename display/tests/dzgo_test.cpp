// The bank display: a bank found by name and number through the event,
// run-constants and statistics divisions; a division shown by its name.
#include <gtest/gtest.h>

#include <string>

#include "display/qh_dzgo.hpp"
#include "display/tests/display_fixture.hpp"
#include "testing/commands.hpp"

namespace {

class BankDisplay : public qhtest::Display {
 protected:
  void SetUp() override {
    Display::SetUp();
    qhdzgo::reset();
  }
  void TearDown() override {
    // The bank display's window closed with the test: the pictures of the
    // next tests are drawn where they ask.
    if (gfx::Canvas* c = gfx::canvases().find("C_Xtavo_DzDisp")) gfx::canvases().close(c);
    Display::TearDown();
  }
  // A bank of its own in division div with the numeric identifier number.
  static int bank(int div, const char* id, int number) {
    int32_t l = 0;
    MZBOOK(div, l, l, 1, id, 0, 0, 4, 2, 0);
    IQ(l - 5) = number;
    return l;
  }
  static void disp(const char* id, int number = -1) {
    xtavo_test::run_command("DZDISP", QHDZGO, {.texts = {id}, .ints = {number}, .npar = number < 0 ? 1 : 2});
  }
  static void ddiv(const char* name) { xtavo_test::run_command("DZDDIV", QHDZGO, {.texts = {name}}); }
};

TEST_F(BankDisplay, BanksByNameAndNumberThroughTheDivisions) {
  const int ev1 = bank(ixevent(), "ZZEV", 1);
  const int ev5 = bank(ixevent(), "ZZEV", 5);
  const int rc = bank(ixcons(), "ZZRC", 3);
  struct Case {
    const char* id;
    int number, address, division;
    const char* metc;
  };
  const Case cases[] = {
      {"ZZEV", 5, ev5, ixevent(), "DZDISP ZZEV         5"},
      {"ZZEV", 1, ev1, ixevent(), "DZDISP ZZEV         1"},
      {"ZZRC", -1, rc, ixcons(), "DZDISP ZZRC 0"},
      {"ZZRC", 3, rc, ixcons(), "DZDISP ZZRC         3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.number);
    disp(c.id, c.number);
    EXPECT_EQ(qhdzgo::last().kind, "DISP");
    EXPECT_EQ(qhdzgo::last().address, c.address);
    EXPECT_EQ(qhdzgo::last().division, c.division);
    EXPECT_EQ(qhdzgo::last().options, "NC");
    EXPECT_EQ(QHMETC.substr(0, QHMETC.find_last_not_of(' ') + 1), c.metc);
  }
  // Number 0 takes the first bank of the name.
  disp("ZZEV", 0);
  EXPECT_TRUE(qhdzgo::last().address == ev1 || qhdzgo::last().address == ev5);
  EXPECT_TRUE(matching("Sorry - bank not found.").empty());
  for (int n : {-1, 7}) {
    disp(n < 0 ? "ZZNO" : "ZZEV", n);
    EXPECT_EQ(qhdzgo::last().kind, "");
  }
  EXPECT_EQ(matching("Sorry - bank not found.").size(), 2u);
  // Without a BANK stream the bank is shown without documentation.
  disp("ZZRC");
  EXPECT_EQ(qhdzgo::last().path, " ");
}

TEST_F(BankDisplay, DivisionsByName) {
  struct Case {
    const char* name;
    int division;  // -1: nothing shown
  };
  const Case cases[] = {{"IXCON", GCBANK.I(gcbank::IXCONS)}, {"IXDIV", GCBANK.I(gcbank::IXDIV)}, {"IQVCO", ixcons()},
                        {"IQVST", ixstat()}, {"IQVDI", ixevent()}, {"IQVXX", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ddiv(c.name);
    if (c.division < 0) {
      EXPECT_EQ(qhdzgo::last().kind, "");
    } else {
      EXPECT_EQ(qhdzgo::last().kind, "DDIV");
      EXPECT_EQ(qhdzgo::last().division, c.division);
      EXPECT_EQ(qhdzgo::last().options, "INC");
    }
  }
}

}  // namespace

namespace {
// The bank is drawn into the bank window, its name among the texts there,
// and nothing of it printed as a dump.
TEST_F(BankDisplay, TheBankIsDrawnInItsWindow) {
  bank(ixevent(), "ZZEV", 5);
  out.clear();
  disp("ZZEV", 5);
  ASSERT_TRUE(gCanvasDZ);
  int texts = 0, named = 0;
  for (const auto& it : gCanvasDZ->items())
    if (auto* t = dynamic_cast<const gfx::Text2D*>(it.get())) ++texts, named += t->text().find("ZZEV") != std::string::npos;
  EXPECT_GT(texts, 0);
  EXPECT_GE(named, 1);
  EXPECT_TRUE(matching("DZSHOW").empty()) << out;
}
}  // namespace
