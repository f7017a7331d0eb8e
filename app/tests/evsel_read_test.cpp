// The event selection's commands in the program: the requested event read
// at once from the open input, and GET reading on to the next event that
// passes the cuts. The test starts the streams afresh, so the program's
// version groups are gone after it: it stays the last of this program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/tests/program_job.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kuip/kuip.hpp"
#include "physics/selection/selection.hpp"
#include "testing/commands.hpp"
#include "testing/print.hpp"
#include "tools/samples/samples.hpp"

namespace {

TEST(EventSelection, RequestedEventAndGetThroughTheCuts) {
  apptest::program_job();
  const std::string file = "evsel_read.fz";
  samples::Config c;
  ASSERT_EQ(samples::write_sample(file, samples::Kind::Hadrons, 12, c).ierr, 0);
  std::string msg;
  ASSERT_TRUE(samples::open_streams("*FILE 'DATA' 'IN' 21 0 'X' ' ' '" + file + "'", file + ".in", msg)) << msg;
  kuip::tree().clear();
  qvgoku_define();
  selection::define_commands();
  RCNTRL.I(rc::kCutTracksMin) = 0, RCNTRL.I(rc::kCutTracksMax) = 9999;
  std::string said;
  auto typed = [&said](const std::string& line) {
    said.clear();
    xtavo_test::PrintCapture cap(said);
    return xtavo_test::run_typed(line);
  };
  // The request is read as the next record.
  ASSERT_TRUE(typed("/EVSEL/SET/EVENT 7 4711"));
  EXPECT_NE(said.find(" Trigger number selected =        7\n     Run number selected =     4711\n"), std::string::npos)
      << said;
  EXPECT_NE(said.find(" *** Get input#       1 ,RUN#  4711 ,EVENT#       1 ***"), std::string::npos) << said;
  EXPECT_EQ(RCNTRL.I(rc::kGetSelection), 0);
  // GET with the request: records are skipped up to event 7, which is taken
  // once.
  ASSERT_TRUE(typed("/EVSEL/GET"));
  EXPECT_EQ(CRO.I(cro::kEvent), 7) << said;
  EXPECT_EQ(RCNTRL.I(319), 0);
  // GET with a track cut: the next event with as many charged tracks.
  const int ntrk = CRO.I(15 + 18);
  ASSERT_TRUE(typed("/EVSEL/SET/NCTRK " + std::to_string(ntrk) + " 9999"));
  ASSERT_TRUE(typed("/EVSEL/GET"));
  EXPECT_GT(CRO.I(cro::kEvent), 7) << said;
  EXPECT_GE(CRO.I(15 + 18), ntrk) << said;
  RCNTRL.I(rc::kCutTracksMin) = 0;
  std::remove(file.c_str());
}

}  // namespace
