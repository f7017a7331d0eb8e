// The CT command menu and its actions, driven through the command
// arguments and the prompt answers.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "hbook/hbook.hpp"
#include "kuip/cmdargs.hpp"
#include "testing/commands.hpp"
#include "kuip/kuip.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/ct_hist.hpp"
#include "tracking/central/ct/tests/ct_fixture.hpp"

namespace {

class CtCmd : public ctt::CtTest {
 protected:
  void TearDown() override {
    prompt_answers.clear();
    CtTest::TearDown();
  }
  // A command with its integer and real arguments (n = all of them) and
  // the answers typed ahead for its prompts.
  static void run(void (*action)(), const std::vector<int>& ints, const std::vector<float>& reals = {},
                  const std::vector<std::string>& answers = {}) {
    prompt_answers.assign(answers.begin(), answers.end());
    xtavo_test::run_command("CT", action, {.ints = ints, .reals = reals});
  }
};

TEST_F(CtCmd, MenuHasTheFourteenCommandsWithTheirActions) {
  kuip::tree().clear();
  CTIKU();
  const kuip::Node* menu = kuip::tree().find("/CD/CT_STEER");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->guidance, std::vector<std::string>{"CT MENU GUIDANCE FOR CT"});
  const std::vector<std::pair<const char*, void (*)()>> want = {
      {"CTSAME", CTSAME}, {"CTUSE", CTUSKU},     {"CTCUTS", CTCUKU},   {"CTVADD", CTVAKU},   {"CTPRTH", CTPRKU},
      {"CTPTRK", CTPTKU}, {"CDBAT", CTVJZT},     {"CTHBOOK", CTHIKU},  {"CTHPRINT", CTHPRI}, {"CTHSTORE", CTHSKU},
      {"CTHRESET", CTHRKU}, {"CTHRESI", CTREKU}, {"CTDEBUG", CTDBKU},  {"CTPRH2", CTKUH2}};
  ASSERT_EQ(menu->children.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(menu->children[k]->name(), want[k].first);
    EXPECT_EQ(menu->children[k]->action, want[k].second) << want[k].first;
    EXPECT_EQ(menu->children[k]->guidance.size(), 1u) << want[k].first;
  }
  EXPECT_EQ(kuip::tree().find("/CD/CT_STEER/CTHRESI")->guidance[0],
            "produces histograms of x-y an z-s residuals of a selected track");
  kuip::tree().clear();
}

TEST_F(CtCmd, CutsIndexZeroKeepsTheRoadsAndGoesOnToTheFitCuts) {
  float before[27];
  for (int k = 0; k < 27; ++k) before[k] = CTMCUT.R(k + 1);
  // Match index 0; fit index 9 with the integer 2; fit index 4 with 0.3; then
  // no answer: the command ends.
  run(CTCUKU, {0, 9, 2, 4}, {0.3f});
  for (int k = 0; k < 27; ++k) EXPECT_EQ(CTMCUT.R(k + 1), before[k]) << k + 1;
  EXPECT_EQ(CTIUSE.I(ctuse::kZcFit), 2);
  EXPECT_FLOAT_EQ(CTFCUT.R(ctfcut::kFracdp), 0.3f);
  EXPECT_NE(out.find("*** CT matching parameters ***\n"
                     "  1: radius of cylinder common to CV and CJ           13.25\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" 27: Cut on significance of CJ/panel miss              4.00\n"
                     "*** CT fitting parameters ***\n"),
            std::string::npos);
  EXPECT_NE(out.find(" 9: flag for z constraint: 0=off, 1=event, 2=beam, 4=endp       5\n"), std::string::npos);
}

TEST_F(CtCmd, CutsAndVertexAddingRoadsChangeByIndexUntilAnIndexOutOfRange) {
  // Matching: word 7 from the arguments, word 27 from a typed answer; 28 ends.
  run(CTCUKU, {7}, {12.5f}, {"27", "3.5", "28", "0"});
  EXPECT_FLOAT_EQ(CTMCUT.R(ctmcut::kRmvj), 12.5f);
  EXPECT_FLOAT_EQ(CTMCUT.R(ctmcut::kCzycut), 3.5f);
  EXPECT_FLOAT_EQ(CTMCUT.R(ctmcut::kRmxyvj), 10.0f);
  out.clear();
  run(CTVAKU, {5, -1}, {7.0f});
  EXPECT_FLOAT_EQ(CTVADP.R(ctvadp::kChimcj), 7.0f);
  EXPECT_NE(out.find(" CTVADD parameters \n"
                     "  1: chi**2 for hit dropping in CTVCHK                16.00\n"),
            std::string::npos)
      << out;
}

TEST_F(CtCmd, UseSetsTheDetectorsAndTheAmbiguityChoices) {
  CTLMAC.I(ctuse::kAddJv) = 0;
  // Six answers given: CV on, CW off, CJ on, CZ off, CTVADD on, CTMUPD 3; the
  // CV ambiguity typed, the other two keep 1.
  run(CTUSKU, {1, 0, 7, 0, 2, 3}, {}, {"2"});
  EXPECT_EQ(CTLUSE.I(ct::kUseCV), 1);
  EXPECT_EQ(CTLUSE.I(ct::kUseCW), 0);
  EXPECT_EQ(CTLUSE.I(ct::kUseCJ), 1);
  EXPECT_EQ(CTLUSE.I(ct::kUseCZ), 0);
  EXPECT_EQ(CTLMAC.I(ctuse::kAddJv), 1);
  EXPECT_EQ(CTLMAC.I(ctuse::kMupd), 3);
  EXPECT_EQ(CTLMAC.I(ctuse::kAmb), 2);
  EXPECT_EQ(CTLMAC.I(ctuse::kAmb + 1), 1);
  EXPECT_EQ(CTLMAC.I(ctuse::kAmb + 2), 1);
  // CTVADD off does not clear the adding switch.
  run(CTUSKU, {0, 0, 0, 0, 0, 0});
  EXPECT_EQ(CTLMAC.I(ctuse::kAddJv), 1);
  EXPECT_EQ(CTLUSE.I(ct::kUseCV), 0);
}

TEST_F(CtCmd, DebugOptionsAndWindow) {
  struct Case {
    std::vector<int> args;
    std::vector<std::string> answers;
    int first, last;      // window before
    int nread;
    int opts[5];          // words 3-7 after
    int want_first, want_last;
  };
  const Case cases[] = {
      // No argument: four options typed (9 ignored), then m = 3 at event 10.
      {{}, {"1", "9", "3", "", "3"}, 0, 0, 10, {1, 0, 1, 0, 0}, 0, 13},
      // Two options given, m = 3: the window only widens.
      {{5, 2}, {"3"}, 4, 30, 10, {0, 1, 0, 0, 1}, 4, 30},
      // m = 0 ends the window before the next event.
      {{1}, {"0"}, 0, 20, 10, {1, 0, 0, 0, 0}, 0, 9},
      // m = 0 with the window already past: unchanged.
      {{1}, {}, 0, 5, 10, {1, 0, 0, 0, 0}, 0, 5},
  };
  for (const Case& c : cases) {
    for (int w = 3; w <= 7; ++w) CTPRMO.I(w) = 1;
    CTPRMO.I(ctprmo::kDebugFirst) = c.first, CTPRMO.I(ctprmo::kDebugLast) = c.last;
    CRO.I(cro::kEventsRead) = c.nread;
    out.clear();
    run(CTDBKU, c.args, {}, c.answers);
    for (int w = 3; w <= 7; ++w) EXPECT_EQ(CTPRMO.I(w), c.opts[w - 3]) << w;
    EXPECT_EQ(CTPRMO.I(ctprmo::kDebugFirst), c.want_first);
    EXPECT_EQ(CTPRMO.I(ctprmo::kDebugLast), c.want_last);
    EXPECT_EQ(out.find(" select debug options numbers : 1 ,2 or 3") != std::string::npos, c.args.empty());
  }
}

TEST_F(CtCmd, HbookOptionsBookTheirGroups) {
  hbook::reset_all();
  CTPRMO.I(ctprmo::kHistSets) = 5;
  run(CTHIKU, {7, 0});
  EXPECT_EQ(CTPRMO.I(ctprmo::kHistSets), 0);
  EXPECT_FALSE(hbook::exists(102));
  for (int w = 15; w <= 20; ++w) EXPECT_EQ(CTPRMO.I(w), w == 20 ? 1 : 0) << w;

  run(CTHIKU, {1, 3, 9});
  EXPECT_EQ(CTPRMO.I(ctprmo::kHistSets), 2);
  EXPECT_EQ(CTPRMO.I(ctprmo::kHistJv), 1);
  EXPECT_EQ(CTPRMO.I(ctprmo::kHistJz), 1);
  HCDIR("//PAWC/CT", " ");
  EXPECT_TRUE(hbook::exists(102));
  EXPECT_TRUE(hbook::exists(314));
  EXPECT_FALSE(hbook::exists(202));
  HCDIR("//PAWC", " ");
  hbook::reset_all();
}

TEST_F(CtCmd, ResidualHistogramsOfATrackArePrintedAndDropped) {
  hbook::reset_all();
  book_cj({ctt::CjTrack{}});
  book_tree();
  int n = 0, ierr = 1;
  std::vector<float> rxy(ct::kMaxHits), rzs(ct::kMaxHits);
  CTGETR(1, n, rxy.data(), rzs.data(), ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_GT(n, 0);
  out.clear();
  run(CTREKU, {1});
  EXPECT_NE(out.find(" x- y plane residuals"), std::string::npos) << out;
  EXPECT_NE(out.find(" s- z plane residuals"), std::string::npos);
  HCDIR("//PAWC/CT", " ");
  EXPECT_FALSE(hbook::exists(1001));
  EXPECT_FALSE(hbook::exists(1002));
  HCDIR("//PAWC", " ");
  // A track without residuals books nothing.
  out.clear();
  run(CTREKU, {5});
  EXPECT_EQ(out.find("plane residuals"), std::string::npos);
  hbook::reset_all();
}

}  // namespace
