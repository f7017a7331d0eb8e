// Commands typed at the prompt through the command tree, and Next when the
// input is exhausted, a read fails or a typed command left its window.
#include <gtest/gtest.h>

#include "display_app/window_state.hpp"
#include "display_app/app_start.hpp"
#include "display_app/tavo_cmds.hpp"
#include "display_app/neighbours.hpp"
#include "dst/dst.hpp"
#include "display_app/tests/fakes.hpp"
#include "kuip/cmdargs.hpp"
#include "framework/framework.hpp"
#include "kuip/kuip.hpp"
#include "gfx/out.hpp"
#include "framework/processors.hpp"
#include "dst/qg.hpp"

namespace {

void fresh() {
  fake::fresh();
  fake::no_events();
  kuip::tree().clear();
  qvgoku_define();
  QGIKU();   // the /QG menu through the command-definition routines
  CRO.I(cro::kEventsRead) = 0;
  RSEVCT();
  RCNTRL.I(rc::kRequestRun) = 0;
}

bool has(const std::vector<std::string>& v, const std::string& s) {
  for (const auto& x : v)
    if (x == s) return true;
  return false;
}

}  // namespace

TEST(Typed, FrameworkCommandsGetEveryArgumentTypedOrDefault) {
  fresh();
  gfx::OutCapture cap;
  argi = {7, 7, 7};   // what an earlier command left
  EXPECT_EQ(xtavo_prompt_line("SKIP 3"), gfx::Reader::Prompt::Ran);
  EXPECT_EQ(fake::calls.back(), "QVGOKU SKIP");
  EXPECT_EQ(n_args, 1);
  EXPECT_EQ(argi[0], 3);
  EXPECT_EQ(argi[1], 1);   // the default, not the stale 7
  xtavo_prompt_line("goto 12 3456");
  EXPECT_EQ(fake::calls.back(), "QVGOKU GOTO");
  EXPECT_EQ(argi[0], 12);
  EXPECT_EQ(argi[1], 3456);
  EXPECT_EQ(argc[0], "CURRENT");
  xtavo_prompt_line("DZSHOW GNRL 1");
  EXPECT_EQ(fake::calls.back(), "QVGOKU DZSHOW");
  EXPECT_EQ(argc[0], "GNRL");
  EXPECT_EQ(argi[0], 1);
  EXPECT_EQ(argc[1], "BLV");
  // A name the command routine takes by its first characters keeps its name.
  xtavo_prompt_line("TRIGGER");
  EXPECT_EQ(fake::calls.back(), "QVGOKU TRIGGER");
  EXPECT_EQ(argi[0], 1);
  // Refused lines reach no routine.
  std::size_t calls = fake::calls.size();
  for (const char* bad : {"SKIP abc", "SKIP 1 2 3", "GOTO 1 2 NOWHERE", "FILE", "BLOCKS CTRK"})
    EXPECT_EQ(xtavo_prompt_line(bad), gfx::Reader::Prompt::Ran) << bad;
  EXPECT_EQ(fake::calls.size(), calls);
  EXPECT_TRUE(cap.outContains(" *** /TAVO/SKIP: invalid integer number 'abc'"));
  EXPECT_TRUE(cap.outContains(" *** /TAVO/SKIP: too many arguments, it takes 2"));
  EXPECT_TRUE(cap.outContains(" *** /TAVO/GOTO: CWHAT 'NOWHERE' is not one of DATA,MCARLO,HOTLINE,CURRENT"));
  EXPECT_TRUE(cap.outContains(" *** /TAVO/FILE: parameter FNAME is missing"));
  EXPECT_TRUE(cap.outContains(" *** Ambiguous command BLOCKS, give its menu: /QG/SET/BLOCKS /QG/SHOW/BLOCKS"));
  // Names the tree does not know still reach the command routine.
  xtavo_prompt_line("XYZ 1");
  EXPECT_EQ(fake::calls.back(), "QVGOKU XYZ");
}

TEST(Typed, FileIsTheCommandObjectsFileOperation) {
  fresh();
  xtavo_prompt_line("FILE My.fz");
  EXPECT_EQ(fake::calls.back(), "QVFILE FILE My.fz");
  EXPECT_EQ(n_args, 6);
  EXPECT_EQ(argc[1], "DDST");
  EXPECT_EQ(argc[2], "IN");
  EXPECT_EQ(argi[0], 0);
  xtavo_prompt_line("FILE out.fz DST OUT 8 X");
  EXPECT_EQ(fake::calls.back(), "QVFILE FILE out.fz");
  EXPECT_EQ(argc[1], "DST");
  EXPECT_EQ(argc[2], "OUT");
  EXPECT_EQ(argi[0], 8);
  EXPECT_EQ(argc[3], "X");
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
  fake::events = {{1, 10}, {1, 11}};
  // A typed TRIG read event 1 and left the window 1..1.
  CRO.I(cro::kEventsRead) = 1;
  RCNTRL.I(rc::kTrigFirst) = RCNTRL.I(rc::kTrigLast) = RCNTRL.I(rc::kTrigStep) = 1;
  gRC->next();
  EXPECT_EQ(RCNTRL.I(rc::kTrigLast), 10000000);
  EXPECT_TRUE(has(fake::calls, "QHGEVT"));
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
  fake::events = {{1, 10}};
  gRC->next();
  ASSERT_EQ(gRC->fEventNumbers.size(), 1u);
  gfx::OutCapture cap;
  fake::input_exhausted = true;
  fake::calls.clear();
  gRC->next();
  EXPECT_EQ(cap.out, std::vector<std::string>{" *** No more input files ***"});
  EXPECT_FALSE(has(fake::calls, "QHGEVT"));
  EXPECT_EQ(gRC->fEventNumbers.size(), 1u);
  // A read that fails sets the event status: nothing is drawn or stored.
  fake::input_exhausted = false;
  xtavo_app::qhgevt = [] {
    fake::calls.push_back("QHGEVT");
    RCNTRL.I(rc::kEventStatus) = 2;
  };
  cap.out.clear();
  gRC->next();
  EXPECT_TRUE(has(fake::calls, "QHGEVT"));
  EXPECT_FALSE(cap.outContains("Not enough GNRL words 0"));
  EXPECT_EQ(gRC->fEventNumbers.size(), 1u);
  EXPECT_EQ(gRC->fTotalEvents, 1);
  RCNTRL.I(rc::kEventStatus) = 0;
  fake::install_packages();
}
