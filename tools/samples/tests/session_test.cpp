// The installed program as a user starts it: an installation under a deep
// directory, the installed cards, sessions typed at the prompt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/program.hpp"
#include "testing/scratch.hpp"

namespace fs = std::filesystem;

namespace {

struct Session {
  int status = -1;
  int prompts = 0;                 // "xtavo [n] " prompts printed
  std::vector<std::string> lines;  // output lines, prompts and trailing blanks removed
  std::string all;
};

std::string quote(const std::string& s) { return "'" + s + "'"; }

// Runs the command line with the script as its input and the output caught.
Session run(const std::string& command, const std::string& script, const fs::path& scratch) {
  const xtavo_test::ProgramResult p = xtavo_test::run_program(command, script, (scratch / "script.txt").string());
  Session r;
  r.status = p.status;
  r.all = p.out;
  std::istringstream text(r.all);
  for (std::string l; std::getline(text, l);) {
    while (l.rfind("xtavo [", 0) == 0) {
      std::size_t e = l.find("] ");
      if (e == std::string::npos) break;
      l.erase(0, e + 2);
      ++r.prompts;
    }
    while (!l.empty() && l.back() == ' ') l.pop_back();
    r.lines.push_back(l);
  }
  return r;
}

int find(const Session& s, const std::string& line, int from = 0) {
  for (int k = from; k < static_cast<int>(s.lines.size()); ++k)
    if (s.lines[k] == line) return k;
  return -1;
}

int count_containing(const Session& s, const std::string& part) {
  int n = 0;
  for (const std::string& l : s.lines) n += l.find(part) != std::string::npos;
  return n;
}

void place(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  std::error_code ec;
  fs::create_hard_link(from, to, ec);
  if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// An installation at root: the program, the sample maker and the installed
// data files; the samples are made there as the build makes them.
void install(const fs::path& root, const std::string& mksample_args) {
  place(XTAVO_BIN, root / "bin" / "xtavo");
  place(MKSAMPLE_BIN, root / "bin" / "mksample");
  fs::create_directories(root / "data");
  for (const char* f : {"fort.4", "qg_bank_desc.txt"})
    fs::copy_file(fs::path(XTAVO_SOURCE_DIR) / "data" / f, root / "data" / f);
  std::string make = quote((root / "bin" / "mksample").string()) + " " + mksample_args + " --dir " +
                     quote((root / "data").string()) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
}

// xtavo of the installation at root, started in the working directory with
// XTAVO set and the given further environment.
std::string xtavo(const fs::path& root, const fs::path& work, const std::string& env = "") {
  fs::create_directories(work);
  return "cd " + quote(work.string()) + " && env -u DISPLAY QT_QPA_PLATFORM=offscreen XTAVO=" +
         quote(root.string()) + " " + env + " " + quote((root / "bin" / "xtavo").string());
}

const std::string kReady = "      ==> TAVO now ready , You can type your commands";

}  // namespace

TEST(Installed, StartsFromADirectoryPathOf150Characters) {
  xtavo_test::ScratchDir scratch;
  fs::path root = scratch.dir();
  const std::size_t want = 150;
  while (root.string().size() < want - 12) root /= "long-" + std::string(20, 'd');
  root /= std::string(want - root.string().size() - 1, 'x');
  ASSERT_EQ(root.string().size(), want);
  install(root, "--all --events 3");
  ASSERT_TRUE(fs::exists(root / "data" / "any.fz"));
  // A working directory of its own; the cards come from $XTAVO/data.
  Session s = run(xtavo(root, root / "work"), "TRIG\n.q\n", scratch.dir());
  EXPECT_EQ(s.status, 99) << s.all;
  int ready = find(s, kReady);
  ASSERT_GE(ready, 0) << s.all;
  int cards = find(s, " Take FFREAD cards from: " + (root / "data" / "fort.4").string());
  EXPECT_GE(cards, 0) << s.all;
  EXPECT_EQ(count_containing(s, "ERROR"), 0) << s.all;
  // The cards name the sample through $XTAVO, expanded when it is opened.
  EXPECT_GE(find(s, "QVOFLX: expanded: " + (root / "data" / "any.fz").string()), 0) << s.all;
  int event = find(s, " *** Get input#       1 ,RUN#  4711 ,EVENT#       1 ***", ready);
  EXPECT_GT(event, ready) << s.all;
  int fin = find(s, " QVFIN -   1- I 1007/ 4711/     1   Number of events processed  =       0", event);
  EXPECT_GT(fin, event) << s.all;
  EXPECT_GT(find(s, " QVPFIN-   1- I 1007/ 4711/     1  Dummies called for  HM QG US", fin), fin) << s.all;
  EXPECT_GE(find(s, " FZENDI.  LUN=21  logical records 1, physical records 1"), 0) << s.all;
  EXPECT_EQ(s.prompts, 2);
}

class Sessions : public ::testing::Test {
 protected:
  void SetUp() override {
    root = scratch.dir() / "inst";
    install(root, "--class hadrons --events " + std::to_string(events()) + " --out " +
                      quote((root / "data" / "any.fz").string()));
    // The hadron sample of the class button, named relative to the working
    // directory.
    fs::create_directories(work());
    fs::copy_file(root / "data" / "any.fz", work() / "had.fz");
  }
  virtual int events() const { return 3; }
  fs::path work() const { return scratch.dir() / "work"; }
  Session session(const std::string& script) {
    return run(xtavo(root, work(), "HADRONFILE=had.fz"), script, scratch.dir());
  }
  // The job ended through .q with its end-of-job lines.
  static void ended(const Session& s) {
    EXPECT_GE(find(s, kReady), 0) << s.all;
    EXPECT_EQ(count_containing(s, "Dummies called for  HM QG US"), 1) << s.all;
    EXPECT_EQ(count_containing(s, "- C "), 0) << s.all;   // no crash message
    EXPECT_EQ(count_containing(s, "ZTELUS"), 0) << s.all;
    EXPECT_TRUE(s.status == 0 || s.status == 99) << s.status;
  }
  xtavo_test::ScratchDir scratch;
  fs::path root;
};

class TwoEvents : public Sessions {
  int events() const override { return 2; }
};

TEST_F(TwoEvents, ReadingPastTheLastEventSaysSoAndThePromptComesBack) {
  Session s = session("gRC->next();\ngRC->next();\ngRC->next();\ngRC->next();\nTRIG\ngRC->xyview();\n.q\n");
  ended(s);
  int e1 = find(s, "Run, event: 4711 1");
  int e2 = find(s, "Run, event: 4711 2", e1);
  ASSERT_GT(e2, e1) << s.all;
  int end = find(s, " QVOPEN-   1- I      No more input files", e2);
  ASSERT_GT(end, e2) << s.all;
  int failed = find(s, " *** Could not get requested event ***", end);
  EXPECT_GT(failed, end) << s.all;
  // The fourth Next and the TRIG find no file left and say so.
  int left4 = find(s, " *** No more input files ***", failed);
  EXPECT_GT(left4, failed) << s.all;
  int left5 = find(s, " *** No more input files ***", left4 + 1);
  EXPECT_GT(left5, left4) << s.all;
  EXPECT_EQ(find(s, " *** Could not get requested event ***", left5), left5 + 1) << s.all;
  EXPECT_EQ(count_containing(s, "Not enough GNRL words"), 0) << s.all;
  EXPECT_EQ(s.prompts, 7);   // the first one and one after every line but .q
}

TEST_F(Sessions, NextAfterATypedTrigShowsTheFollowingEvents) {
  Session s = session("TRIG\ngRC->next();\ngRC->next();\n.q\n");
  ended(s);
  int e1 = find(s, " *** Get input#       1 ,RUN#  4711 ,EVENT#       1 ***");
  int e2 = find(s, "Run, event: 4711 2", e1);
  int e3 = find(s, "Run, event: 4711 3", e2);
  EXPECT_GT(e1, 0) << s.all;
  EXPECT_GT(e2, e1) << s.all;
  EXPECT_GT(e3, e2) << s.all;
  EXPECT_EQ(count_containing(s, "have been read"), 0) << s.all;
  EXPECT_EQ(count_containing(s, "Not enough GNRL words"), 0) << s.all;
  EXPECT_EQ(s.prompts, 4);   // the first one and one after every line but .q
}

TEST_F(Sessions, AClassButtonAfterATypedTrigShowsItsFirstEventsInTurn) {
  Session s = session("TRIG\ngRC->hadron();\ngRC->next();\n.q\n");
  ended(s);
  int e1 = find(s, " *** Get input#       1 ,RUN#  4711 ,EVENT#       1 ***");
  int opened = find(s, " QVOFLX: Processing file had.fz on unit 57 as OLD", e1);
  ASSERT_GT(opened, e1) << s.all;
  int b1 = find(s, "Run, event: 4711 1", opened);
  EXPECT_GT(b1, opened) << s.all;
  EXPECT_GT(find(s, "Run, event: 4711 2", b1), b1) << s.all;
  EXPECT_EQ(count_containing(s, "Not enough GNRL words"), 0) << s.all;
}

TEST_F(Sessions, BadNumbersAreRefusedAndNothingIsSkipped) {
  Session s = session("SKIP abc\nSKIP -5\nGOTO 3 -1\ngRC->skip(-5, 0);\nSKIP 1 2 3\nTRIG\n.q\n");
  ended(s);
  int a = find(s, " *** /TAVO/SKIP: invalid integer number 'abc'");
  ASSERT_GE(a, 0) << s.all;
  int b = find(s, " *** Negative count or event number refused ***", a);
  int c = find(s, " *** Negative count or event number refused ***", b + 1);
  int d = find(s, "skip: -5 0", c);
  int e = find(s, " *** Negative count or event number refused ***", d);
  int f = find(s, " *** /TAVO/SKIP: too many arguments, it takes 2", e);
  EXPECT_GT(b, a) << s.all;
  EXPECT_GT(c, b) << s.all;
  EXPECT_GT(d, c) << s.all;
  EXPECT_EQ(e, d + 1) << s.all;
  EXPECT_GT(f, e) << s.all;
  // Nothing was read or skipped before the TRIG: it takes the first event.
  EXPECT_GT(find(s, " *** Get input#       1 ,RUN#  4711 ,EVENT#       1 ***", f), f) << s.all;
  EXPECT_EQ(s.prompts, 7);
}

TEST_F(Sessions, HelpAndTheMenusOfTheProcessorsAtThePrompt) {
  Session s = session("HELP SKIP\nHELP\nTRIG\n/QG/PRINT CTRK 1\nQVSIZE REV 1\n.q\n");
  ended(s);
  int h = find(s, " * /TAVO/SKIP [ NSKIP NPROC ]");
  ASSERT_GE(h, 0) << s.all;
  const std::vector<std::string> help = {" Skip N events, get N+1 th.", " Process NPROC if requested with PROCESS ON.",
                                         " NSKIP      I 'No. events to skip' D=1",
                                         " NPROC      I 'No. events to process' D=1"};
  for (std::size_t k = 0; k < help.size(); ++k) EXPECT_EQ(s.lines[h + 1 + k], help[k]) << s.all;
  int m = find(s, " /TAVO     TAVO interactive commands: main menu", h);
  ASSERT_GT(m, h) << s.all;
  EXPECT_EQ(s.lines[m + 1], " /DEBUG    TAVO debugging commands.");
  EXPECT_EQ(s.lines[m + 2], " /GE       Commands to get original SZELM information.");
  EXPECT_GE(find(s, " /QG       Commands for ZELM DST (QG) processor", m), 0) << s.all;
  EXPECT_GE(find(s, "Integer data for: CTRK track/hit: 1"), 0) << s.all;
  EXPECT_EQ(count_containing(s, "Nonexistent command"), 0) << s.all;
  EXPECT_EQ(count_containing(s, "REV  Supports"), 1) << s.all;
}
