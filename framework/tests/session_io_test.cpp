// Interactive sessions of the program on a sample DST: quitting after an
// event, typing a wrong file name, a missing run-conditions database, and a
// second session writing the output file of the first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/program.hpp"
#include "testing/scratch.hpp"
#include "testing/paths.hpp"

namespace fs = std::filesystem;

namespace {

struct Session {
  int status = -1;  // exit status, -1 when killed by a signal
  std::string out;
  bool has(const std::string& s) const { return out.find(s) != std::string::npos; }
};

// The installed sample of multihadron events beside the program's build.
std::string sample() { return (fs::path(xtavo_paths::program("xtavo")).parent_path().parent_path() / "data" / "hadrons.fz").string(); }

// Runs xtavo in dir on the cards given, with the typed lines on its input.
Session run(const fs::path& dir, const std::string& cards, const std::string& typed) {
  std::ofstream(dir / "fort.4") << cards << "STOP\n";
  const xtavo_test::ProgramResult p = xtavo_test::run_program(
      "cd '" + dir.string() + "' && env -u DISPLAY -u XTAVO -u ZELM_P_DB QT_QPA_PLATFORM=offscreen '" + xtavo_paths::program("xtavo") + "'",
      typed, (dir / "typed.txt").string());
  return {p.status, p.out};
}

const char* kInput = "*FILE 'DATA' 'IN' 21 0 'X' ' ' 'hadrons.fz'\n";

class Sessions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(sample())) << sample();
    fs::create_symlink(sample(), d.dir() / "hadrons.fz");
  }
  xtavo_test::ScratchDir d;
};

}  // namespace

// Quit after an event was read: the windows go in order, exit status 0.
TEST_F(Sessions, QuitAfterAnEvent) {
  Session s = run(d.dir(), kInput, "TRIG\ngSystem->Exit(0)\n");
  EXPECT_EQ(s.status, 0) << s.out;
  EXPECT_TRUE(s.has("*** Get input#       1")) << s.out;
}

// A mistyped name, typed or through the command object: its message, the
// prompt back, and the next event still read from the input.
TEST_F(Sessions, MistypedFileNames) {
  Session s = run(d.dir(), kInput, "FILE nosuch.fz DATA IN\ngRC->file(\"nosuch.fz\");\nTRIG\n.q\n");
  EXPECT_NE(s.status, -1) << s.out;
  EXPECT_TRUE(s.has("No file nosuch.fz, the input stays as it was")) << s.out;
  EXPECT_FALSE(s.has("Crash call")) << s.out;
  EXPECT_TRUE(s.has("*** Get input#       1")) << s.out;
  EXPECT_TRUE(s.has("xtavo [3]")) << s.out;
}

// A missing run-conditions database: its error, and the session goes on.
TEST_F(Sessions, MissingRunConditionsDatabase) {
  Session s = run(d.dir(), std::string(kInput) + "*SUDB 'missing.rz'\n", "TRIG\n.q\n");
  EXPECT_TRUE(s.has(" QVOPEN-  13- E      Cannot OPEN SU data base")) << s.out;
  EXPECT_FALSE(s.has("STOP!")) << s.out;
  EXPECT_TRUE(s.has("*** Get input#       1")) << s.out;
}

// Two sessions writing the same output: the second starts, and the events
// the first wrote are kept.
TEST_F(Sessions, ASecondSessionKeepsTheFirstOutput) {
  std::string cards = std::string(kInput) + "*FILE 'DST' 'OUT' 31 0 'X' ' ' 'xtavo_out.fz'\n";
  Session first = run(d.dir(), cards, "TRIG\nQVWOUT\n.q\n");
  ASSERT_TRUE(fs::exists(d.dir() / "xtavo_out.fz")) << first.out;
  auto size = fs::file_size(d.dir() / "xtavo_out.fz");
  Session second = run(d.dir(), cards, "TRIG\nQVWOUT\n.q\n");
  EXPECT_FALSE(second.has("when opening unit  31")) << second.out;
  EXPECT_TRUE(second.has("Existing file xtavo_out.fz kept as xtavo_out.fz.1")) << second.out;
  EXPECT_TRUE(second.has("*** Get input#       1")) << second.out;
  ASSERT_TRUE(fs::exists(d.dir() / "xtavo_out.fz.1")) << second.out;
  EXPECT_EQ(fs::file_size(d.dir() / "xtavo_out.fz.1"), size);
  EXPECT_TRUE(fs::exists(d.dir() / "xtavo_out.fz"));
  // A third session that writes nothing leaves the second one's file.
  auto size2 = fs::file_size(d.dir() / "xtavo_out.fz");
  Session third = run(d.dir(), cards, "TRIG\n.q\n");
  EXPECT_EQ(fs::file_size(d.dir() / "xtavo_out.fz"), size2) << third.out;
  EXPECT_FALSE(fs::exists(d.dir() / "xtavo_out.fz.2")) << third.out;
}
