// The FILE command books a file bank from the command's arguments and opens
// its stream at once.
#include <filesystem>

#include "testing/commands.hpp"
#include "io/tests/io_fixture.hpp"

using namespace iot;

namespace {
void file_command(const std::string& name, const std::string& type, const std::string& dir, int recl,
                  const std::string& opt, const std::string& acc) {
  xtavo_test::run_command("FILE", QVFILE, {.texts = {name, type, dir, opt, acc}, .ints = {recl}});
}
}  // namespace

TEST_F(Job, FileCommandOpensOutputAndInputStreams) {
  write_file("in.fz", {event(2, 5)});
  cards("");
  RBKRCO();
  file_command("out.fz", "data", "out", 0, "x", ".");
  auto o = banks(io::kOutput);
  ASSERT_EQ(o.size(), 1u) << out;
  EXPECT_EQ(IQ(o[0] + io::fb::kUnit), 58);
  EXPECT_EQ(IQ(o[0] + io::fb::kOpen), 1);
  EXPECT_EQ(IQ(o[0] + io::fb::kCount), 1);
  EXPECT_TRUE(std::filesystem::exists("out.fz"));

  file_command("in.fz", "DATA", "IN", 0, "X", ".");
  auto in = banks(io::kInput);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(IQ(in[0] + io::fb::kUnit), 57);
  EXPECT_EQ(IQ(in[0] + io::fb::kOpen), 1);
  int ierr = 0;
  QVTRIG(ierr);
  EXPECT_EQ(CRO.I(cro::kEvent), 5);

  // The OUTPUT file holds unit 58: the DST file gets the next free unit.
  file_command("d.fz", "DST", "OUT", 0, "X", ".");
  EXPECT_TRUE(printed("Stream DST open on logical unit  59")) << out;
}

// A typed name with a blank opens that file, as an exchange-format file
// or through the byte-stream routines.
TEST_F(Job, FileCommandOpensANameWithABlank) {
  write_file("my in.fz", {event(2, 5)});
  cards("");
  RBKRCO();
  for (const char* opt : {"X", "LX"}) {
    file_command("my in.fz", "DATA", "IN", 0, opt, ".");
    EXPECT_TRUE(printed(" QVOFLX: Processing file my in.fz on unit")) << opt << out;
    EXPECT_FALSE(printed("when opening unit")) << opt << out;
    int ierr = 0;
    QVTRIG(ierr);
    EXPECT_EQ(CRO.I(cro::kEvent), 5) << opt << out;
    out.clear();
  }
}

TEST_F(Job, FileCommandFailures) {
  cards("");
  RBKRCO();
  file_command("", "DATA", "OUT", 0, "X", ".");
  EXPECT_TRUE(printed("No file name given"));
  out.clear();
  file_command("c.fz", "DATA", "COPY", 0, "X", ".");
  EXPECT_TRUE(printed("Error from QVOPEN:")) << out;
  out.clear();
  file_command("c.fz", "NOPE", "OUT", 0, "X", ".");
  EXPECT_TRUE(printed("Invalid type and/or direction : NOPE  OUT")) << out;
  EXPECT_TRUE(printed("Error from QVOPEN:"));
}

namespace {
// Every data/s record of a file, as (run, event).
std::vector<std::pair<int, int>> events_in(const std::string& file) {
  std::vector<std::pair<int, int>> v;
  for (const ReadBack& r : read_file(file)) v.emplace_back(r.header.at(2), r.header.at(3));
  return v;
}
}  // namespace

// Two outputs by two FILE commands: each gets a unit of its own and its
// file receives the event.
TEST_F(Job, FileCommandOutputsGetFreeUnits) {
  write_file("in.fz", {event(3, 1)});
  cards("*FILE 'DATA' 'IN' 21 0 'X' ' ' 'in.fz'\n");
  set_up_io();
  file_command("fo.fz", "DATA", "OUT", 0, "X", ".");
  file_command("fd.fz", "DST", "OUT", 0, "X", ".");
  EXPECT_FALSE(printed("when opening unit")) << out;
  int lo = banks(io::kOutput).at(0), ld = banks(io::kDst).at(0);
  EXPECT_EQ(IQ(lo + io::fb::kUnit), 58);
  EXPECT_EQ(IQ(ld + io::fb::kUnit), 59);
  EXPECT_EQ(IQ(ld + io::fb::kOpen), 1);
  int ierr = 0;
  QVTRIG(ierr);
  ASSERT_EQ(ierr, 0);
  QVWOUT();
  RCLOSO();
  EXPECT_EQ(events_in("fo.fz"), (std::vector<std::pair<int, int>>{{3, 1}}));
  EXPECT_EQ(events_in("fd.fz"), (std::vector<std::pair<int, int>>{{3, 1}}));
}

// A FILE command on a DST stream a card opened: only the new bank is
// opened, the card's file is closed whole, and the events go to the new
// file; no file that nobody named appears.
TEST_F(Job, FileCommandOnAnOpenStreamOpensOnlyItsOwnFile) {
  write_file("in.fz", {event(4, 1), event(4, 2)});
  cards("*FILE 'DATA' 'IN' 21 0 'X' ' ' 'in.fz'\n"
        "*FILE 'DST' 'OUT' 31 0 'X' ' ' 'first.fz'\n");
  set_up_io();
  int ierr = 0;
  QVTRIG(ierr);
  QVWOUT();
  file_command("a.fz", "DST", "OUT", 0, "X", ".");
  EXPECT_FALSE(printed("already declared")) << out;
  EXPECT_FALSE(printed("when opening unit")) << out;
  QVTRIG(ierr);
  ASSERT_EQ(ierr, 0);
  QVWOUT();
  RCLOSO();
  EXPECT_EQ(events_in("first.fz"), (std::vector<std::pair<int, int>>{{4, 1}}));
  EXPECT_EQ(events_in("a.fz"), (std::vector<std::pair<int, int>>{{4, 2}}));
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_EQ(e.path().filename().string().rfind("fort.", 0), std::string::npos) << e.path();
}

// A mistyped input name is refused before anything changes: the input read
// so far goes on.
TEST_F(Job, FileCommandWithAMistypedNameKeepsTheInput) {
  write_file("in.fz", {event(5, 1), event(5, 2)});
  cards("*FILE 'DATA' 'IN' 21 0 'X' ' ' 'in.fz'\n");
  set_up_io();
  int ierr = 0;
  QVTRIG(ierr);
  file_command("nosuch.fz", "DATA", "IN", 0, "X", ".");
  EXPECT_TRUE(printed("No file nosuch.fz, the input stays as it was")) << out;
  EXPECT_EQ(banks(io::kInput).size(), 1u);
  QVTRIG(ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(CRO.I(cro::kEvent), 2);
  // A file the opening cannot make is an error the session survives, not
  // a crash.
  out.clear();
  file_command("nodir/x.fz", "DST", "OUT", 0, "X", ".");
  EXPECT_TRUE(printed("QVOFLX-  11- E")) << out;
  EXPECT_FALSE(printed("QVOFLX-  11- C")) << out;
}

// File names of 79, 80, 81 and 200 characters on a *FILE card (written
// across cards where the card's 80 columns do not hold them, and on one
// overlong card) and through the FILE command: the file is opened, or one
// clear message names the file and the limit and nothing is booked.
TEST_F(Job, FileNamesUpToTheirEightyCharacters) {
  for (int n : {79, 80, 81, 200}) {
    std::string name = std::string(n - 3, 'n') + ".fz";
    write_file(name, {event(6, n)});
    bool fits = n <= 80;
    const std::string head = "*FILE 'DATA' 'IN' 21 0 'X' ' ' '";
    std::string split = head + name.substr(0, 80 - head.size()) + "\n" + name.substr(80 - head.size()) + "'";
    for (const std::string& card : {split, head + name + "'"}) {
      SetUp();
      cards(card);
      if (card != split && n <= 80) {
        // One card of more than 80 columns: the name is cut at column 80.
        EXPECT_TRUE(banks(io::kInput).empty()) << n << out;
        EXPECT_EQ(count_lines("Name cut at 80 characters or columns, not booked: nnnnnnnnnn"), 1) << n << out;
        continue;
      }
      if (fits) {
        ASSERT_EQ(banks(io::kInput).size(), 1u) << n << out;
        EXPECT_EQ(fortran::trim(io::name80(banks(io::kInput)[0])), name);
        set_up_io();
        int ierr = 0;
        QVTRIG(ierr);
        EXPECT_EQ(CRO.I(cro::kEvent), n) << out;
      } else {
        EXPECT_TRUE(banks(io::kInput).empty()) << n << out;
        EXPECT_EQ(count_lines("Name cut at 80 characters or columns, not booked: nnnnnnnnnn"), 1) << n << out;
        EXPECT_TRUE(printed("RFUSER-   3- E")) << out;
        EXPECT_EQ(RCNTRL.I(rc::kCardError), 1);
      }
    }
    SetUp();
    cards("");
    RBKRCO();
    file_command(name, "DATA", "IN", 0, "X", ".");
    if (fits) {
      ASSERT_EQ(banks(io::kInput).size(), 1u) << n << out;
      EXPECT_EQ(IQ(banks(io::kInput)[0] + io::fb::kOpen), 1);
      int ierr = 0;
      QVTRIG(ierr);
      EXPECT_EQ(CRO.I(cro::kEvent), n) << out;
    } else {
      EXPECT_TRUE(banks(io::kInput).empty()) << n << out;
      EXPECT_EQ(count_lines("File name longer than 80 characters, nothing opened: " + name.substr(0, 60)), 1) << out;
    }
  }
}
