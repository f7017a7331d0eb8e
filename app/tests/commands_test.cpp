// The processors' display commands in the program: the display's
// command-definition step defines each processor's menu, and a typed line
// reaches its routine.
#include <gtest/gtest.h>

#include <string>

#include "app/tests/program_job.hpp"
#include "display/display.hpp"
#include "kuip/kuip.hpp"
#include "testing/job.hpp"
#include "testing/print.hpp"

namespace {

TEST(DisplayCommands, TheEndCapMenuComesWithTheDisplaysCommands) {
  apptest::program_job();
  kuip::tree().clear();
  QHIKU();
  for (const char* c : {"MEMATC", "MEDIR", "MEPLOT", "MECLDB", "MEMONI", "METRPR", "MEUNPR", "MEUNRA", "MEMETA"}) {
    const kuip::Node* n = kuip::tree().find(std::string("/MU/ME/") + c);
    ASSERT_NE(n, nullptr) << c;
    EXPECT_NE(n->action, nullptr) << c;
  }
  // Typed at the prompt, MEMONI says the event has no end-cap raw data.
  kuip::Call call;
  ASSERT_EQ(kuip::read_line("memoni 1 2", call), kuip::Line::Ready);
  std::string said;
  {
    xtavo_test::PrintCapture cap(said);
    kuip::run(call);
  }
  EXPECT_NE(said.find("MEMONI: LDA LE. 0"), std::string::npos) << said;
}

}  // namespace
