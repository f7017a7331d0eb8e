// The W-pair event-type mask from the W-pair selections' answers, their
// error statuses reported and the selections after them still asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physics/selection/selection.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "testing/job_fixture.hpp"

namespace {

class Qvwwse : public xtavo_test::JobTest {
 protected:
  // The W-pair entries answer as the cases set them.
  void SetUp() override {
    JobTest::SetUp();
    wwsel::answering() = true;
  }
  void TearDown() override {
    wwsel::answering() = false;
    wwsel::answers() = {};
    JobTest::TearDown();
  }
};

TEST_F(Qvwwse, MaskFromTheSelections) {
  struct Case {
    const char* what;
    wwsel::Answers a;
    int mask;
    std::vector<std::string> lines;
  };
  auto answer = [](int result, int leptons = 0, int ierr = 0) {
    wwsel::Answer a;
    a.result = result, a.leptons = leptons, a.ierr = ierr;
    return a;
  };
  auto warning = [](int code, const char* name, int status) {
    char l[96];
    std::snprintf(l, sizeof l, " QVWWSE-%4d- W      %s returned error status %2d, event rejected.", code, name, status);
    return std::string(l);
  };
  const Case cases[] = {
      {"nothing", {}, 0, {}},
      {"four jets", {answer(1), {}, {}, {}, {}, {}}, 1, {}},
      {"electron and muon flagged", {{}, answer(2, 3), {}, {}, {}, {}}, 2 | 4, {}},
      {"tau offline from the lepton mask", {{}, answer(1, 4), {}, {}, {}, {}}, 8, {}},
      {"no pass: the lepton mask is ignored", {{}, answer(0, 7), {}, {}, {}, {}}, 0, {}},
      {"two leptons", {{}, {}, {}, answer(5), {}, {}}, 16, {}},
      {"all", {answer(1), answer(1, 7), {}, answer(1), {}, {}}, 31, {}},
      {"an error of the four-jet selection: the others decide", {answer(1, 0, 3), answer(1, 2), {}, answer(1), {}, {}}, 4 | 16,
       {warning(1, "WWQQQQ", 3)}},
      {"errors of the last two", {{}, answer(1, 1, -1), {}, answer(1, 0, 12), {}, {}}, 0,
       {warning(2, "WWQQLN", -1), warning(6, "WWLNLN", 12)}},
  };
  for (const Case& c : cases) {
    wwsel::answers() = c.a;
    out.clear();
    int mask = -1, ierr = -1;
    QVWWSE(mask, ierr);
    EXPECT_EQ(mask, c.mask) << c.what;
    EXPECT_EQ(ierr, 0) << c.what;
    EXPECT_EQ(lines(), c.lines) << c.what;
    // Offline the tau selection of its own is never asked; each other
    // selection once, without the online option.
    EXPECT_EQ(wwsel::answers().qqtn.calls, 0) << c.what;
    EXPECT_EQ(wwsel::answers().qqqq.calls, 1) << c.what;
    EXPECT_EQ(wwsel::answers().qqqq.option, " ") << c.what;
    EXPECT_EQ(wwsel::answers().lnln.calls, 1) << c.what;
  }
}

}  // namespace
