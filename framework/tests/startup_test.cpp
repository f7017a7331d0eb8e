// The program started in a working directory, as a user starts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/program.hpp"
#include "testing/scratch.hpp"
#include "testing/paths.hpp"

namespace {

struct ProgramRun {
  int status = -1;
  std::vector<std::string> lines;
};

// Runs xtavo in dir with no input and the environment variable XTAVO as given.
ProgramRun run_xtavo(const std::string& dir, const std::string& xtavo_env) {
  std::string cmd = "cd '" + dir + "' && env -u DISPLAY -u XTAVO QT_QPA_PLATFORM=offscreen";
  if (!xtavo_env.empty()) cmd += " XTAVO='" + xtavo_env + "'";
  const xtavo_test::ProgramResult p = xtavo_test::run_program(cmd + " '" + xtavo_paths::program("xtavo") + "'");
  ProgramRun r;
  r.status = p.status;
  std::istringstream in(p.out);
  for (std::string l; std::getline(in, l);) {
    while (!l.empty() && l.back() == ' ') l.pop_back();
    r.lines.push_back(l);
  }
  return r;
}

int find(const ProgramRun& r, const std::string& line, int from = 0) {
  for (int k = from; k < static_cast<int>(r.lines.size()); ++k)
    if (r.lines[k] == line) return k;
  return -1;
}

void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(Startup, BannerAndDummyLists) {
  xtavo_test::ScratchDir d;
  write(d.path("fort.4"), "LIST\nSTOP\n");
  ProgramRun r = run_xtavo(d.dir().string(), "");
  const std::vector<std::string> head = {
      "Dummies called from QHIKU:",
      " QH SI CV CJ CZ CT CS CX TB PB EB PE EE EM HB HE HP HM MB MM",
      " FD CE QG US",
      "Dummies called from QVPIKU:",
      " CE CV JC CJ SI EB EE EM HB HE ME TB TE PE FD US",
      "",
      "",
      "     ***************************************************",
      "     *                                                 *",
      "     *          W E L C O M E  to  T A V O             *",
      "     *                                                 *",
      "     *       The ZELM reconstruction program           *",
      "     *      Version 420/ 3 Modified on 990413          *",
      "     *                                                 *",
      "     ***************************************************",
      "",
      "",
  };
  int at = find(r, head[0]);
  ASSERT_GE(at, 0);
  EXPECT_EQ(r.lines[at - 1], ">>>>>>>>>>>>>>>>> kuinim_");
  for (size_t k = 0; k < head.size(); ++k) EXPECT_EQ(r.lines[at + k], head[k]) << k;
  int init = find(r, " QVPINI-   1- I      Dummies called for  ON TT FI SC TB PE LA");
  EXPECT_GT(init, at);
  EXPECT_GT(find(r, " CUINIT-   1- W      Dummy version of CUINIT called."), at);
  EXPECT_EQ(find(r, " Take FFREAD cards from: fort.4") > at, true);
  int type = find(r, "      ==> Type your FFREAD data cards (LIST,TRIG,..)");
  EXPECT_GT(type, init);
  EXPECT_EQ(r.lines[type - 1], "");
  EXPECT_EQ(r.lines[type + 1], "      ==> Last data card must be STOP");
  EXPECT_EQ(r.lines[type + 2], "");
}

TEST(Startup, MissingCardFileIsNotFatal) {
  xtavo_test::ScratchDir d;
  ProgramRun r = run_xtavo(d.dir().string(), d.path("nowhere"));
  int at = find(r, " Cant find fort.4 with FFREAD cards");
  ASSERT_GE(at, 0);
  EXPECT_EQ(r.lines[at + 1], " xtavo will not run");
  EXPECT_GE(find(r, "      ==> Type your FFREAD data cards (LIST,TRIG,..)"), 0);
}

TEST(Startup, CardFileOfTheInstallation) {
  xtavo_test::ScratchDir d;
  std::filesystem::create_directories(d.dir() / "inst" / "runit");
  write(d.path("inst/runit/fort.4"), "STOP\n");
  std::filesystem::create_directories(d.dir() / "work");
  ProgramRun r = run_xtavo((d.dir() / "work").string(), d.path("inst"));
  EXPECT_GE(find(r, " Take FFREAD cards from: " + d.path("inst") + "/runit/fort.4"), 0);
  // A card file in the working directory wins whatever XTAVO says.
  write(d.path("work/fort.4"), "STOP\n");
  r = run_xtavo((d.dir() / "work").string(), d.path("inst"));
  EXPECT_GE(find(r, " Take FFREAD cards from: fort.4"), 0);
}

}  // namespace
