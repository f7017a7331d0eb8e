// Commands typed at the prompt through the command tree, and Next when the
// input is exhausted, a read fails or a typed command left its window.
#include <gtest/gtest.h>

#include "bridges/tests/bridges_fixture.hpp"
#include "bridges/window_state.hpp"
#include "display_app/app_start.hpp"
#include "display_app/tavo_cmds.hpp"
#include "display_app/tests/shell_fixture.hpp"
#include "dst/dst.hpp"
#include "dst/qg.hpp"
#include "framework/framework.hpp"
#include "framework/processors.hpp"
#include "gfx/out.hpp"
#include "io/io.hpp"
#include "kuip/cmdargs.hpp"
#include "kuip/kuip.hpp"

namespace {

using bridgetest::printed_by;

void fresh() {
  shelltest::fresh();
  shelltest::no_events();
  kuip::tree().clear();
  qvgoku_define();
  QGIKU();   // the /QG menu through the command-definition routines
  CRO.I(cro::kEventsRead) = 0;
  RSEVCT();
  RCNTRL.I(rc::kRequestRun) = 0;
}

}  // namespace

TEST(Typed, FrameworkCommandsGetEveryArgumentTypedOrDefault) {
  fresh();
  gfx::OutCapture cap;
  argi = {7, 7, 7};   // what an earlier command left
  std::string said;
  auto typed = [&said](const std::string& line) {
    gfx::Reader::Prompt p = gfx::Reader::Prompt::Error;
    said = printed_by([&] { p = xtavo_prompt_line(line); });
    return p;
  };
  EXPECT_EQ(typed("SKIP 3"), gfx::Reader::Prompt::Ran);
  EXPECT_EQ(shelltest::command(), "SKIP");
  EXPECT_NE(said, "");  // the command routine answered
  EXPECT_EQ(n_args, 1);
  EXPECT_EQ(argi[0], 3);
  EXPECT_EQ(argi[1], 1);   // the default, not the stale 7
  typed("goto 12 3456");
  EXPECT_EQ(shelltest::command(), "GOTO");
  EXPECT_NE(said, "");  // the command routine answered
  EXPECT_EQ(argi[0], 12);
  EXPECT_EQ(argi[1], 3456);
  EXPECT_EQ(shelltest::arg(0), "CURRENT");
  typed("DZSHOW GNRL 1");
  EXPECT_EQ(shelltest::command(), "DZSHOW");
  EXPECT_EQ(shelltest::arg(0), "GNRL");
  EXPECT_EQ(argi[0], 1);
  EXPECT_EQ(shelltest::arg(1), "BLV");
  // A name the command routine takes by its first characters keeps its name.
  typed("TRIGGER");
  EXPECT_EQ(shelltest::command(), "TRIGGER");
  EXPECT_NE(said, "");  // the command routine answered
  EXPECT_EQ(argi[0], 1);
  // Refused lines reach no routine.
  for (const char* bad : {"SKIP abc", "SKIP 1 2 3", "GOTO 1 2 NOWHERE", "FILE", "BLOCKS CTRK"}) {
    EXPECT_EQ(typed(bad), gfx::Reader::Prompt::Ran) << bad;
    EXPECT_EQ(said, "") << bad;
  }
  EXPECT_TRUE(cap.outContains(" *** /TAVO/SKIP: invalid integer number 'abc'"));
  EXPECT_TRUE(cap.outContains(" *** /TAVO/SKIP: too many arguments, it takes 2"));
  EXPECT_TRUE(cap.outContains(" *** /TAVO/GOTO: CWHAT 'NOWHERE' is not one of DATA,MCARLO,HOTLINE,CURRENT"));
  EXPECT_TRUE(cap.outContains(" *** /TAVO/FILE: parameter FNAME is missing"));
  EXPECT_TRUE(cap.outContains(" *** Ambiguous command BLOCKS, give its menu: /QG/SET/BLOCKS /QG/SHOW/BLOCKS"));
  // A name that is no command is said with a pointer to the help; a name
  // the command routine knows by its first letters still reaches it.
  typed("XYZ 1");
  EXPECT_EQ(said, "");
  EXPECT_TRUE(cap.outContains(" *** XYZ: no such command; HELP lists the commands, HELP name explains one ***"));
  RCNTRL.I(rc::kScan) = 0;
  typed("SCAN 1");
  EXPECT_EQ(shelltest::command(), "SCAN");
  EXPECT_EQ(RCNTRL.I(rc::kScan), 1);
  RCNTRL.I(rc::kScan) = 0;
  argi.fill(0);  // the stale values planted above taken back
}

TEST(Typed, FileIsTheCommandObjectsFileOperation) {
  fresh();
  std::string said = printed_by([] { xtavo_prompt_line("FILE My.fz"); });
  EXPECT_EQ(shelltest::command(), "FILE");
  EXPECT_NE(said.find("No file My.fz, the input stays as it was"), std::string::npos) << said;
  EXPECT_EQ(n_args, 6);
  EXPECT_EQ(shelltest::arg(1), "DDST");
  EXPECT_EQ(shelltest::arg(2), "IN");
  EXPECT_EQ(argi[0], 0);
  said = printed_by([] { xtavo_prompt_line("FILE out.fz DST OUT 8 X"); });
  EXPECT_NE(said.find("QVOFLX: Filename: out.fz"), std::string::npos) << said;
  EXPECT_EQ(shelltest::arg(1), "DST");
  EXPECT_EQ(shelltest::arg(2), "OUT");
  EXPECT_EQ(argi[0], 8);
  EXPECT_EQ(shelltest::arg(3), "X");
}

TEST(Typed, TheQgMenuIsReachableWithItsParameters) {
  fresh();
  const kuip::Node* print = kuip::tree().find("/QG/PRINT");
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(print->action, &QGINPR);
  ASSERT_EQ(print->pars.size(), 2u);
  EXPECT_EQ(print->pars[0].def, "TERSE");
  EXPECT_EQ(print->pars[0].values.size(), 17u);
  EXPECT_EQ(print->pars[1].low, "0");
  const kuip::Node* swap = kuip::tree().find("/QG/SWAP_SI");
  ASSERT_NE(swap, nullptr);
  EXPECT_EQ(swap->pars[0].values, (std::vector<std::string>{"SI", "SX", "si", ""}));
  EXPECT_TRUE(swap->pars[0].optional);
  EXPECT_EQ(kuip::tree().find("/QG/REFIT_CTRK")->guidance.size(), 15u);
  EXPECT_EQ(kuip::tree().find("/QG/SET")->guidance, std::vector<std::string>{"Set some QG parameters"});
  // A real action with a real argument.
  float pt = QGCUTS.R(qgcut::PT), pth = QGCUTS.R(qgcut::PTH);
  xtavo_prompt_line("/QG/SET/CUTS PT 0.3");
  EXPECT_FLOAT_EQ(QGCUTS.R(qgcut::PT), 0.3f);
  EXPECT_FLOAT_EQ(QGCUTS.R(qgcut::PTH), 0.3f);
  QGCUTS.R(qgcut::PT) = pt, QGCUTS.R(qgcut::PTH) = pth;
  gfx::OutCapture cap;
  xtavo_prompt_line("HELP");
  EXPECT_TRUE(cap.outContains(" /QG       Commands for ZELM DST (QG) processor"));
  kuip::tree().clear();
}

TEST(Typed, NextAfterATypedWindowTakesTheFollowingEvent) {
  fresh();
  gRC->file(shelltest::sample("muons"));
  // A typed TRIG read event 1 and left the window 1..1.
  CRO.I(cro::kEventsRead) = 1;
  RCNTRL.I(rc::kTrigFirst) = RCNTRL.I(rc::kTrigLast) = RCNTRL.I(rc::kTrigStep) = 1;
  gRC->next();
  EXPECT_EQ(RCNTRL.I(rc::kTrigLast), 10000000);
  EXPECT_EQ(gRC->fTotalEvents, 1);
  // A window that takes the next event is left as it is.
  RCNTRL.I(rc::kTrigFirst) = 0, RCNTRL.I(rc::kTrigLast) = 50, RCNTRL.I(rc::kTrigStep) = 1;
  gRC->next();
  EXPECT_EQ(RCNTRL.I(rc::kTrigLast), 50);
  // So is one during a run and event request.
  RCNTRL.I(rc::kRequestRun) = 5, RCNTRL.I(rc::kTrigLast) = 1;
  gRC->next();
  EXPECT_EQ(RCNTRL.I(rc::kTrigLast), 1);
  RCNTRL.I(rc::kRequestRun) = 0;
}

TEST(Typed, NextWithNoInputOrAFailedReadKeepsTheDisplay) {
  fresh();
  gRC->file(shelltest::sample("muons"));
  // The sample with its last event left to read.
  printed_by([] {
    for (int k = 0; k < 299; ++k) {
      int ierr = 0;
      QVTRIG(ierr);
    }
  });
  gRC->next();
  ASSERT_EQ(gRC->fEventNumbers.size(), 1u);
  const std::size_t items = gCanvas3D->items().size();
  gfx::OutCapture cap;
  // A read that fails sets the event status: nothing is drawn or stored.
  std::string said = printed_by([] { gRC->next(); });
  EXPECT_NE(said.find(" *** Could not get requested event ***"), std::string::npos) << said;
  EXPECT_FALSE(cap.outContains("Not enough GNRL words 0"));
  EXPECT_EQ(gRC->fEventNumbers.size(), 1u);
  EXPECT_EQ(gRC->fTotalEvents, 1);
  EXPECT_EQ(gCanvas3D->items().size(), items);
  RCNTRL.I(rc::kEventStatus) = 0;
  // Past the last input file there is nothing to read.
  cap.out.clear();
  said = printed_by([] { gRC->next(); });
  EXPECT_NE(said.find(" *** No more input files ***"), std::string::npos) << said;
  EXPECT_TRUE(cap.out.empty());
  EXPECT_EQ(gRC->fEventNumbers.size(), 1u);
}
