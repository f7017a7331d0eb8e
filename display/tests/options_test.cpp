// The SET options: messages, detector flags and item lists, cuts, fill,
// header, HIGZ plot switches, presets, colours and the DST-object switches.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "display/qh_options.hpp"
#include "display/qh_views.hpp"
#include "display/tests/display_fixture.hpp"
#include "testing/commands.hpp"
#include "fortran/intrinsics.hpp"
#include "kuip/cmdargs.hpp"

namespace {

using qhtest::Display;

using Args = xtavo_test::CommandArgs;

// One option through the command-argument globals, as the GUI writes it.
void option(const std::string& name, const Args& a) { xtavo_test::run_command(name, QHOSET, a); }

int det(const char* code) {
  for (int i = 0; i < qhflags::kDetectors; ++i)
    if (qhflags::codes()[i].compare(0, 2, code) == 0) return i + 1;
  return 0;
}
// Flag, highest flag and list descriptor of a detector in a column.
int32_t& flag(const char* code, char kind) { return qhflags::flag()[qhflags::kind_base(kind) + det(code)]; }
int32_t& highest(const char* code, char kind) { return qhflags::flag()[81 + qhflags::kind_base(kind) + det(code)]; }
int32_t& list(const char* code, char kind) { return qhflags::flag()[162 + qhflags::kind_base(kind) + det(code)]; }
int32_t item(int k) { return qhflags::flag()[486 + k]; }

class Options : public Display {
 protected:
  void SetUp() override {
    Display::SetUp();
    qhopts::reset();
    qhopts::odac() = {"XY  ", "XZ  ", "YZ  "};  // the 2-D views as the job starts (a test zooms one)
    qhopts::set_exec_recorder([this](const std::string& l) { exec.push_back(l); });
    highest("CJ", 'G') = 4;
    highest("CJ", 'H') = 4;
    list("CJ", 'H') = 97005;  // items 97..101
    highest("MM", 'R') = 3;
    highest("CT", 'R') = 3;
    highest("QG", 'R') = 4;
  }
  void TearDown() override {
    qhopts::reset();
    Display::TearDown();
  }
  std::vector<std::string> exec;
};

TEST_F(Options, MessagesAndTheLinesTheyPrint) {
  highest("TB", 'H') = 0;
  const struct {
    const char* name;
    Args args;
    std::vector<std::string> lines;
  } cases[] = {
      {"HITS", {{"XX"}, {1, 0}}, {" ***** Nonexistent name"}},
      {"HITS", {{"TB"}, {1, 0}}, {" Sorry - this option not yet available in XTavo.", " Perhaps you would like to write it?"}},
      {"HITS", {{"CJ"}, {5, 0}}, {" **** Flag value too large"}},
      {"HITS", {{"CJ"}, {1, 6}}, {"Flag number too great"}},
      {"NONSENSE", {}, {" ***** QHOPT - illegal option"}},
      {"THETACUT", {{}, {}, {20}}, {" Theta range 20.0 to 160.0"}},
      {"THETACUT", {{"OUTSIDE"}, {}, {30, 60}}, {" Theta range 30.0 to  60.0"}},
      {"DSCALE", {{"CJ"}}, {" Default zoom factor  4.0"}},
      {"DSCALE", {{"2000"}}, {" Default zoom factor  1.0"}},
      {"DSCALE", {{"12.5"}}, {" Default zoom factor 12.5"}},
      {"DSCALE", {{"-3"}}, {" Default zoom factor  1.0"}},
  };
  for (const auto& c : cases) {
    const auto before = qhflags::flag();
    out.clear();
    option(c.name, c.args);
    std::vector<std::string> got;
    for (const std::string& l : lines()) got.push_back(l.substr(0, l.find_last_not_of(' ') + 1));
    EXPECT_EQ(got, c.lines) << c.name << " " << (c.args.texts.empty() ? "" : c.args.texts[0]);
    if (c.name[0] == 'H') {
      EXPECT_EQ(qhflags::flag(), before) << "a refused flag changes nothing";
    }
  }
}

TEST_F(Options, TheZoomFactorKeepsItsValueForAWordThatIsNoNumber) {
  option("DSCALE", {{"CV"}});
  option("DSCALE", {{"ABC"}});
  EXPECT_FLOAT_EQ(reinterpret_cast<float&>(qhflags::odat()[qho::kScale]), 30.0f);
  EXPECT_EQ(exec.back(), "ENTIRE");
}

TEST_F(Options, ThetaCutIsStoredInRadiansWithItsScope) {
  option("THETACUT", {{}, {}, {20}});
  EXPECT_NEAR(QHCUTS.R(qhc::kThCut1), 20 * fortran::pi<double> / 180, 1e-6);
  EXPECT_NEAR(QHCUTS.R(qhc::kThCut2), 160 * fortran::pi<double> / 180, 1e-6);
  EXPECT_EQ(QHCUTS.I(qhc::kThOpt), 0);
  option("THET", {{"OUTSIDE"}, {}, {30, 60}});
  EXPECT_EQ(QHCUTS.I(qhc::kThOpt), 1);
  option("MOMENTUMCUT", {{"OUTSIDE"}, {}, {0.5f}});
  EXPECT_FLOAT_EQ(QHCUTS.R(qhc::kPCut), 0.5f);
  EXPECT_EQ(QHCUTS.I(qhc::kPOpt), 1);
  option("MOMENTUMCUT", {{"OUTSIDE"}, {}, {0.25f}, 1});
  EXPECT_EQ(QHCUTS.I(qhc::kPOpt), 0) << "the scope is read only with two arguments";
}

TEST_F(Options, OneItemSpreadsTheFlagOverTheListFirst) {
  flag("CJ", 'H') = 2;
  option("HITS", {{"CJ"}, {1, 3}});
  EXPECT_EQ(flag("CJ", 'H'), -1);
  EXPECT_EQ((std::vector<int>{item(97), item(98), item(99), item(100), item(101), item(102)}),
            (std::vector<int>{2, 2, 1, 2, 2, 0}));
  option("HITS", {{"CJ"}, {0, 4}});
  EXPECT_EQ((std::vector<int>{item(97), item(98), item(99), item(100), item(101)}), (std::vector<int>{2, 2, 1, 0, 2}));
  // Item numbers below 1 and lists outside the item words write nothing.
  const auto before = qhflags::flag();
  option("HITS", {{"CJ"}, {1, -200}});
  list("CJ", 'H') = 999900;
  option("HITS", {{"CJ"}, {1, 50}});
  list("CJ", 'H') = 97005;
  EXPECT_EQ(qhflags::flag(), before);
}

TEST_F(Options, SynonymsAndTheWholeDetectorFlag) {
  option("RECO", {{"MU"}, {2, 0}});
  option("RECON", {{"cd"}, {3, 0}});
  option("GEOM", {{"CJ"}, {2, 0}});
  EXPECT_EQ(flag("MM", 'R'), 2);
  EXPECT_EQ(flag("CT", 'R'), 3);
  EXPECT_EQ(flag("CJ", 'G'), 2);
}

TEST_F(Options, WithAutoGoAWholeDetectorIsRebuiltAndPosted) {
  qhflags::odat()[qho::kAutoGo] = 1;
  option("GEOM", {{"CJ"}, {2, 0}});
  EXPECT_GT(QHSTGI("CJ  GEOM"), 0);
  option("GEOM", {{"CJ"}, {0, 0}});
  EXPECT_EQ(QHSTGI("CJ  GEOM"), -1);
  // In 2-D mode the views are rebuilt instead.
  qhflags::odat()[qho::kMode] = 200;
  option("GEOM", {{"CJ"}, {1, 0}});
  EXPECT_EQ(exec.back(), "TWOD XY   XZ   YZ  ");
  EXPECT_EQ(exec.back().size(), 19u);
}

TEST_F(Options, QgRecoZeroDeletesTheDstObjectsAndPresetsTheSwitches) {
  for (const char* n : {"QG  CTRK", "QG  ECAL", "QG  VRTX", "QG  TOF ", "Scale   ", "Axes    "}) {
    QHSTNX(n);
    QHSTCL();
  }
  option("RECO", {{"QG"}, {0, 0}});
  for (const char* n : {"QG  CTRK", "QG  ECAL", "QG  VRTX", "QG  TOF ", "Scale   "}) EXPECT_EQ(QHSTGI(n), -1) << n;
  EXPECT_GT(QHSTGI("Axes    "), 0);
  for (int w = 1; w <= 13; ++w) EXPECT_EQ(qhflags::od()[w], 0) << w;
  EXPECT_EQ(flag("QG", 'R'), 0);
}

TEST_F(Options, FillReadsOnlyTheArgumentsItsStyleNeeds) {
  int32_t* o = qhflags::odat();
  const struct {
    Args args;
    int style, edges, index;
  } cases[] = {
      {{{"HOLLOW", "ON"}, {77}}, 0, 5, 6},
      {{{"3", "ON"}, {3045}}, 3, 1, 3045},
      {{{"SOLID", "OFF"}, {99}}, 1, 0, 6},
      {{{"PATTERN", "XX"}, {12}}, 2, 1, 12},
      {{{"NOTHING", "OF"}, {12}}, 4, 0, 12},
  };
  for (const auto& c : cases) {
    o[qho::kFillBox] = 4, o[qho::kFillBox + 1] = 6, o[qho::kFillBox + 2] = 5;
    option("FILLBOX", c.args);
    EXPECT_EQ(o[qho::kFillBox], c.style) << c.args.texts[0];
    EXPECT_EQ(o[qho::kFillBox + 2], c.edges) << c.args.texts[0];
    EXPECT_EQ(o[qho::kFillBox + 1], c.index) << c.args.texts[0];
  }
}

TEST_F(Options, SwitchesOfHeaderPlotsAndPrimaryVertex) {
  int32_t* o = qhflags::odat();
  option("HEAD", {{"BIG"}});
  EXPECT_EQ(o[qho::kHead], 1);
  EXPECT_EQ(o[qho::kBigHead], 1);
  option("HEAD", {{"OFF"}});
  EXPECT_EQ(o[qho::kHead] + o[qho::kBigHead], 0);
  option("STATUS", {{"OFF"}});
  EXPECT_EQ(o[qho::kStats], 0);
  option("STATUS", {{"MAYBE"}});
  EXPECT_EQ(o[qho::kStats], 0);
  option("HIGZ_AUTO", {{"LEGO", "ON"}});
  EXPECT_EQ(o[qho::kAuLego], 1);
  option("HIGZ_AUTO", {{"LEGO", "OFF"}});
  EXPECT_EQ(o[qho::kAuLego], 0);
  option("HIGZ_AUTO", {{"DEDX", "ONX"}});
  EXPECT_EQ(o[qho::kAuDedx], 0) << "only exactly ON";
  option("HIGZ_WINDOW", {{"DEDX"}, {3}});
  EXPECT_EQ(QHDATA.I(qhd::kWinDedx), 3);
  option("PRIMARY", {{"CX"}});
  EXPECT_EQ(o[qho::kPrimV], 2);
  option("PERSPECTIVE", {{"ON"}, {}, {5.0f}});
  EXPECT_EQ(QHDATA.I(qhd::kPersp), 1);
  EXPECT_FLOAT_EQ(qhview::view()[qhview::kPrp + 2], 5.0f);
  option("PERSPECTIVE", {{"OFF"}});
  EXPECT_FLOAT_EQ(qhview::view()[qhview::kPrp + 2], 1.0f);
}

TEST_F(Options, PresetsHandTheirLinesToTheExecutor) {
  const struct {
    const char* name;
    size_t lines;
  } cases[] = {{"PRETTY2", 14}, {"PRETTY3", 22}, {"PRETTY", 11}};
  for (const auto& c : cases) {
    exec.clear();
    option(c.name, {});
    ASSERT_EQ(exec.size(), c.lines + 1) << c.name;
    EXPECT_EQ(exec.front(), "set/autogo off");
    EXPECT_EQ(exec.back(), "draw");
  }
  EXPECT_EQ(exec[0], "set/autogo off");
  exec.clear();
  option("BACKGROUND", {{"ON"}});
  EXPECT_EQ(exec, (std::vector<std::string>{"set/filla back solid ! 8", "colour 8 0 0 .5", "colour 1 .95 .95 .95",
                                             "DRAW"}));
}

TEST_F(Options, ColoursReverseVideoAndTheirRange) {
  for (int ci = 0; ci < 16; ++ci) QHSCR(1, ci, 0.25f, 0.5f, 0.0f);
  option("REVV", {{}, {0}});
  float r, g, b;
  int err;
  for (int ci = 0; ci < 16; ++ci) {
    QHQCR(1, ci, 0, err, r, g, b);
    EXPECT_FLOAT_EQ(r, ci <= 1 ? 0.75f : 0.25f) << ci;
    EXPECT_FLOAT_EQ(g, 0.5f);
    EXPECT_FLOAT_EQ(b, ci <= 1 ? 1.0f : 0.0f) << ci;
  }
  EXPECT_FLOAT_EQ(QHCOLO.R(5 + 1), 0.75f);
  option("REVV", {{}, {7}});
  QHQCR(1, 15, 0, err, r, g, b);
  EXPECT_FLOAT_EQ(r, 0.75f);
  EXPECT_FLOAT_EQ(QHCOLO.R(37 + 15), 1.0f);
  option("COLOUR", {{}, {8}, {0.1f, 0.2f, 0.3f}});
  EXPECT_FLOAT_EQ(QHCOLO.R(5 + 8), 0.1f);
  EXPECT_FLOAT_EQ(QHCOLO.R(37 + 8), 0.3f);
  std::vector<int32_t> before;
  for (int w = 1; w <= 52; ++w) before.push_back(QHCOLO.I(w));
  for (int bad : {-1, 16, 1000000}) option("COLOUR", {{}, {bad}, {0.9f, 0.9f, 0.9f}});
  for (int w = 1; w <= 52; ++w) EXPECT_EQ(QHCOLO.I(w), before[w - 1]) << w;
}

TEST_F(Options, DstSwitchesByBlockName) {
  option("DST ", {{"TOFX"}, {2}});
  EXPECT_EQ(qhflags::od()[qhod::kTof], 2);
  option("DST ", {{"COLO"}, {1}});
  EXPECT_EQ(qhflags::od()[qhod::kColo], 1);
  QHSTNX("QG  ECAL");
  QHSTCL();
  option("DST ", {{"ECAL"}, {0}});
  EXPECT_EQ(qhflags::od()[qhod::kEcal], 0);
  EXPECT_EQ(QHSTGI("QG  ECAL"), -1);
}

TEST_F(Options, LongCommandNamesAreCutToThirtyTwo) {
  option(std::string(200, 'G'), {{"CJ"}, {1, 0}});
  EXPECT_EQ(flag("CJ", 'G'), 1) << "a name beginning with G is the GEOM column";
  option("PRETTY3" + std::string(100, 'X'), {});
  EXPECT_EQ(exec.size(), 23u);
}

}  // namespace
