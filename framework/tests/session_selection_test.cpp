// The selection cards *READIN, *EVENT and *GET in a session: the typed
// reading commands, Next and PROCESS ON read the events they choose, and
// reading past the last one says so and writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/program.hpp"
#include "testing/scratch.hpp"
#include "testing/paths.hpp"

namespace fs = std::filesystem;

namespace {

// The installed sample of multihadron events (run 4711, events 1, 2, ...).
std::string sample() { return (fs::path(xtavo_paths::program("xtavo")).parent_path().parent_path() / "data" / "hadrons.fz").string(); }

struct Session {
  int status = -1;
  std::string out;
  bool has(const std::string& s) const { return out.find(s) != std::string::npos; }
  // The lines holding the text, with the prompt in front of one cut off.
  std::vector<std::string> lines(const std::string& part) const {
    std::vector<std::string> v;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
      if (std::size_t k = l.find(part); k != std::string::npos) {
        if (std::size_t p = l.find("] "); l.rfind("xtavo [", 0) == 0 && p < k) l.erase(0, p + 2);
        v.push_back(l);
      }
    return v;
  }
};

std::string got(int event) {
  char b[64];
  std::snprintf(b, sizeof b, " *** Get input#%8d ,RUN#  4711 ,EVENT#%8d ***", event, event);
  return b;
}
std::string written(int event) {
  char b[64];
  std::snprintf(b, sizeof b, " *** Run  4711 event%8d written on unit 31 ***", event);
  return b;
}
std::string processed(int n) {
  char b[64];
  std::snprintf(b, sizeof b, "Number of events processed  =%8d", n);
  return b;
}

const char* kRangeEnd = " RSELRE-   1- I      Events up to #      20 have been read";
const char* kWindowEnd = " RSELRE-   2- I      All selected events have been read";
const char* kNothingWritten = " *** All selected events have been read: no event to write ***";

class SelectionCards : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(sample())) << sample();
    fs::create_symlink(sample(), d.dir() / "hadrons.fz");
  }
  Session run(const std::string& card, const std::string& typed) {
    std::ofstream(d.dir() / "fort.4") << "*FILE 'DATA' 'IN' 21 0 'X' ' ' 'hadrons.fz'\n"
                                      << "*FILE 'DST' 'OUT' 31 0 'X' ' ' 'out.fz'\n"
                                      << "QGFIX ' '\n" << card << "\nSTOP\n";
    const xtavo_test::ProgramResult p = xtavo_test::run_program(
        "cd '" + d.dir().string() + "' && env -u DISPLAY -u XTAVO -u ZELM_P_DB QT_QPA_PLATFORM=offscreen '" +
            xtavo_paths::program("xtavo") + "'",
        typed, (d.dir() / "typed.txt").string());
    return {p.status, p.out};
  }
  xtavo_test::ScratchDir d;
};

}  // namespace

// Each card with the reading commands typed and with Next: the events read
// one by one, the skipped ones counted within the selection, and the end of
// the selection said once a read goes past it.
TEST_F(SelectionCards, TheReadingCommandsReadTheEventsTheCardsChoose) {
  const struct {
    const char* card;
    const char* typed;
    std::vector<std::string> got;
    const char* end;  // the end message, or none
  } kCases[] = {
      {"*READIN 5 20 3", "TRIG\nTRIG\nSKIP 1\nGET\n", {got(5), got(8), got(14), got(17)}, nullptr},
      {"*READIN 5 20 3", "gRC->next();\ngRC->next();\nSKIP 1 0\nTRIG\n", {got(5), got(8), got(14), got(17)}, nullptr},
      {"*READIN 5 20 3", "SKIP 4\nTRIG\n", {got(17), got(20)}, nullptr},
      {"*READIN 5 20 3", "SKIP 5\nTRIG\n", {got(20)}, kRangeEnd},
      {"*EVENT 4711 7", "TRIG\nTRIG\n", {got(7)}, kWindowEnd},
      {"*GET 4711 12", "gRC->next();\ngRC->next();\n", {got(12)}, kWindowEnd},
      {"*EVENT 4711 3 4711 9", "SKIP 2\nTRIG\nSKIP 2\nTRIG\n", {got(5), got(6), got(9)}, kWindowEnd},
      // The earliest window of several.
      {"*EVENT 4711 15 4711 16\n*EVENT 4711 2", "TRIG\nTRIG\n", {got(2)}, kWindowEnd},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.card) + " / " + c.typed);
    const Session s = run(c.card, std::string(c.typed) + ".q\n");
    EXPECT_EQ(s.status, 99) << s.out;
    EXPECT_EQ(s.lines("*** Get input#"), c.got) << s.out;
    EXPECT_EQ(s.lines(" RSELRE-"), c.end ? std::vector<std::string>{c.end} : std::vector<std::string>{}) << s.out;
  }
}

// With PROCESS ON a count of events is counted within the selection: the
// chosen ones are processed, a count beyond them ends at the selection's
// end, and the record that ended it is not written as an event.
TEST_F(SelectionCards, ProcessingTakesTheChosenEvents) {
  const struct {
    const char* card;
    const char* typed;
    std::vector<std::string> written;
    int processed;
    const char* end;
  } kCases[] = {
      {"*READIN 5 20 3", "TRIG 2\nQVWOUT\nSKIP 1\nQVWOUT\nTRIG 10\nQVWOUT\n", {written(8), written(14)}, 5, kRangeEnd},
      {"*EVENT 4711 3 4711 9", "TRIG\nQVWOUT\nSKIP 2 2\nQVWOUT\nTRIG 10\nQVWOUT\n", {written(3), written(7)}, 5,
       kWindowEnd},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.card);
    const Session s = run(c.card, std::string("PROCESS ON\n") + c.typed + ".q\n");
    EXPECT_EQ(s.status, 99) << s.out;
    EXPECT_EQ(s.lines(" written on unit"), c.written) << s.out;
    EXPECT_EQ(s.lines("no event to write"), std::vector<std::string>{kNothingWritten}) << s.out;
    EXPECT_EQ(s.lines(" RSELRE-"), std::vector<std::string>{c.end}) << s.out;
    EXPECT_TRUE(s.has(processed(c.processed))) << s.out;
  }
}
