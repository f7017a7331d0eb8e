// The program's answers to what a user types first: cards of the wrong
// type named, the settings commands of the README, long file names printed
// whole.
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

std::string sample() { return (fs::path(xtavo_paths::program("xtavo")).parent_path().parent_path() / "data" / "hadrons.fz").string(); }

// xtavo run in dir on the cards, with the typed lines and the environment
// settings given; its output.
std::string run(const fs::path& dir, const std::string& cards, const std::string& typed, const std::string& env = "") {
  std::ofstream(dir / "fort.4") << cards << "STOP\n";
  const xtavo_test::ProgramResult p = xtavo_test::run_program(
      "cd '" + dir.string() + "' && env -u DISPLAY -u XTAVO -u ZELM_P_DB QT_QPA_PLATFORM=offscreen " + env + " '" +
          xtavo_paths::program("xtavo") + "'",
      typed, (dir / "typed.txt").string());
  return p.out;
}

int count(const std::string& out, const std::string& line) {
  int n = 0;
  for (size_t p = out.find(line); p != std::string::npos; p = out.find(line, p + 1)) ++n;
  return n;
}

class PlainAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(sample())) << sample();
    fs::create_symlink(sample(), d.dir() / "hadrons.fz");
  }
  xtavo_test::ScratchDir d;
};

const char* kInput = "*FILE 'DATA' 'IN' 21 0 'X' ' ' 'hadrons.fz'\n";

}  // namespace

// Each card of the wrong type gets one line naming the card, what it takes
// and the value; the job goes on with the card's defaults, and no control
// byte reaches the terminal.
TEST_F(PlainAnswers, CardsOfTheWrongTypeAreNamed) {
  const std::string out = run(d.dir(), std::string(kInput) + "QHCOLOR abc\nTRIGGER 'x' 10 1\nREADTRY 1.5 5\nCENTRAL CV CJ\n",
                              "TRIG\n.q\n");
  const std::string head = " -------------------- DATA CARD ERROR -----     TYPE MISMATCH OF KEY DECLARATION AND VALUE: ";
  for (const char* line : {"QHCOLOR TAKES INTEGERS, NOT THE WORD abc\n", "TRIGGER TAKES INTEGERS, NOT 'x'\n",
                           "READTRY TAKES INTEGERS, NOT 1.5\n",
                           "CENTRAL TAKES NUMBERS, LOGICALS AND QUOTED TEXTS, NOT THE WORD CV\n"})
    EXPECT_EQ(count(out, head + line), 1) << line << out;
  EXPECT_EQ(count(out, " *** Get input#       1 ,RUN#  4711 ,EVENT#       1 ***"), 1) << out;
  EXPECT_EQ(out.find("RFLSET"), std::string::npos) << out;
  for (char c : out) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << int(c);
}

// The README's settings lines: SET/GEOM wants a detector, the settings file
// is ms.kumac in the working directory unless named.
TEST_F(PlainAnswers, SettingsCommandsOfTheReadme) {
  const std::string out =
      run(d.dir(), kInput, "set/geom off\nset/geom CV 0\n/QH/SAVE_ATTRIBUTES\n/QH/READ_ATTRIBUTES\n.q\n");
  EXPECT_EQ(count(out, " ***** Nonexistent name\n"), 1) << out;
  EXPECT_EQ(out.find("settings file"), std::string::npos) << out;
  std::ifstream in(d.dir() / "ms.kumac");
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_EQ(saved.str().rfind(" set/autogo off\n", 0), 0u) << saved.str();
  EXPECT_EQ(count(saved.str(), " set/autogo on\n"), 1) << saved.str();
}

// A file name longer than the print line is printed whole.
TEST_F(PlainAnswers, LongFileNamesArePrintedWhole) {
  const fs::path deep = d.dir() / std::string(60, 'a') / std::string(60, 'b');
  fs::create_directories(deep);
  fs::create_symlink(sample(), deep / "hadrons.fz");
  const std::string out = run(d.dir(), "*FILE 'DATA' 'IN' 21 0 'X' ' ' '$DEEP/hadrons.fz'\n", "TRIG\n.q\n",
                              "DEEP='" + deep.string() + "'");
  EXPECT_EQ(count(out, " QVOFLX: Processing file " + (deep / "hadrons.fz").string() + " on unit 21 as OLD\n"), 1)
      << out;
  EXPECT_EQ(count(out, " *** Get input#       1 ,RUN#  4711 ,EVENT#       1 ***"), 1) << out;
}
