// The framework's commands driving the reader, as the display's buttons do.
#include "io/tests/io_fixture.hpp"
#include "testing/commands.hpp"

namespace iot {
namespace {

using xtavo_test::run_command;

class Road : public Job {
 protected:
  int run() const { return CRO.I(cro::kRun); }
  int evt() const { return CRO.I(cro::kEvent); }
  int nread() const { return CRO.I(cro::kEventsRead); }
};

TEST_F(Road, TrigSkipGotoAndRewind) {
  write_file("in.fz", {event(1, 1), event(1, 2), event(1, 3), event(1, 4), event(1, 5), event(2, 6), event(2, 7),
                       event(2, 8)});
  cards("*FILE 'DATA' 'IN' 21 0 'X' ' ' 'in.fz'");
  set_up_io();
  qvgoku_reset();

  run_command("TRIG", QVGOKU);
  EXPECT_EQ(evt(), 1);
  EXPECT_EQ(nread(), 1);
  EXPECT_TRUE(printed(" *** Get input#       1 ,RUN#     1 ,EVENT#       1 ***")) << out;

  run_command("TRIG", QVGOKU);
  EXPECT_EQ(evt(), 2);

  run_command("SKIP", QVGOKU, {.ints = {2, 1}});  // skip two, take the next
  EXPECT_EQ(evt(), 5);
  EXPECT_EQ(nread(), 5);
  EXPECT_EQ(RCNTRL.I(rc::kTrigFirst), 5);

  run_command("GOTO", QVGOKU, {.texts = {"CURRENT"}, .ints = {7, 2}});  // by run and event in the current input
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(evt(), 7);

  run_command("REWIND", QVGOKU);
  run_command("TRIG", QVGOKU);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(evt(), 1);

  // Several events at once need processing switched on.
  out.clear();
  run_command("TRIG", QVGOKU, {.ints = {3}});
  EXPECT_TRUE(printed(" *** Process flag not on, select it first ***"));
  run_command("PROCESS", QVGOKU, {.texts = {"ON"}});
  int before = RCNTRL.I(rc::kProcessed);
  run_command("TRIG", QVGOKU, {.ints = {3}});
  EXPECT_EQ(RCNTRL.I(rc::kProcessed) - before, 3);
  EXPECT_EQ(evt(), 4);
}

TEST_F(Road, WrittenEventsHoldTheSelectedBanks) {
  write_file("in.fz", {event(1, 1), event(1, 2)});
  cards("*FILE 'DATA' 'IN' 21 0 'X' ' ' 'in.fz'\n*FILE 'DST' 'OUT' 32 0 'X' ' ' 'dst.fz'");
  set_up_io();
  qvgoku_reset();
  run_command("TRIG", QVGOKU);
  run_command("RIOSEL", QVGOKU, {.ints = {0, 1}});
  run_command("QVWOUT", QVGOKU);
  run_command("TRIG", QVGOKU);
  run_command("QVWOUT", QVGOKU);
  RCLOSO();
  auto dst = read_file("dst.fz");
  ASSERT_EQ(dst.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(dst[k].header[3], k + 1);
    EXPECT_EQ(dst[k].banks, (std::multiset<std::string>{"REV", "EX", "QG", "GNRL", "CTRK"}));
  }
}

}  // namespace
}  // namespace iot
