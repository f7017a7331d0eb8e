// Calibration files of a session on simulated raw events: the vertex
// chamber's update card file written by one job and read by the next, and
// the end-cap muon survey file that the simulation writes beside its
// output; neither may take the unit of a stream's file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

std::string quote(const std::string& s) { return "'" + s + "'"; }

class CalibFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "data");
    fs::copy_file(fs::path(xtavo_paths::source_dir()) / "data" / "qg_bank_desc.txt", root / "data" / "qg_bank_desc.txt");
    fs::create_directories(work);
  }
  void simulate(const std::string& name, const std::string& chambers, const std::string& sim_cards = "") {
    std::string cmd = quote(xtavo_paths::program("rawsim")) + " --class muons --events 6 --seed 4 --chambers " + chambers + " --out " +
                      quote((work / name).string());
    if (!sim_cards.empty()) {
      std::ofstream(work / "sim.cards") << sim_cards;
      cmd += " --cards " + quote((work / "sim.cards").string());
    }
    cmd += " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  // The installed cards on the input with further cards.
  void cards(const std::string& input, const std::string& more) {
    std::ifstream in(fs::path(xtavo_paths::source_dir()) / "data" / "fort.4");
    std::ofstream out(work / "fort.4");
    for (std::string l; std::getline(in, l);) {
      if (l.rfind("*FILE 'DATA'", 0) == 0) l = "*FILE 'DATA' 'IN'  21 0 'X' ' ' '" + input + "'";
      if (l == "STOP") out << more;
      out << l << "\n";
    }
  }
  xtavo_test::ProgramResult session(const std::string& typed) {
    const std::string cmd = "cd " + quote(work.string()) + " && env -u DISPLAY QT_QPA_PLATFORM=offscreen XTAVO=" +
                            quote(root.string()) + " " + quote(xtavo_paths::program("xtavo"));
    return xtavo_test::run_program(cmd, typed, (scratch.dir() / "typed.txt").string());
  }
  static std::vector<std::string> lines(const std::string& out, const std::string& part) {
    std::vector<std::string> v;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
      if (std::size_t k = l.find(part); k != std::string::npos) v.push_back(l.substr(k));
    return v;
  }
  xtavo_test::ScratchDir scratch;
  const fs::path root = scratch.dir() / "inst", work = scratch.dir() / "work";
};

}  // namespace

// The update runs with CAUP on the CV card: its card file goes to the unit
// of CVCUPFL (a unit no card opened: fort.N), and the next job reads it
// with CVCALFL; the unit of the DST output is refused with its reason and
// the output keeps its events.
TEST_F(CalibFiles, TheVertexChamberUpdateGoesToItsOwnCardFile) {
  simulate("mu.fz", "CV,JC,CZ");
  const std::string update = "CV 'HITS' 'PATR' 'DUMT' 'USER' 'BUNC' 'CAUP'\nCVCAUP 'UGLO'\n";
  cards("mu.fz", update + "CVCUPFL 31.\n");
  xtavo_test::ProgramResult s = session("PROCESS ON\nTRIG 6\nQVWOUT\n.q\n");
  EXPECT_EQ(s.status, 99) << s.out;
  EXPECT_EQ(lines(s.out, "CVFUFL-"),
            (std::vector<std::string>{"CVFUFL-   5- E 1007/ 4711/     6  Unit  31 is the unit of the *FILE card of "
                                      "xtavo_out.fz: no card file written"}))
      << s.out;
  EXPECT_TRUE(fs::exists(work / "xtavo_out.fz")) << s.out;

  cards("mu.fz", update + "CVCUPFL 41.\n");
  s = session("PROCESS ON\nTRIG 6\n.q\n");
  EXPECT_EQ(s.status, 99) << s.out;
  EXPECT_EQ(lines(s.out, "CVFUFL-"),
            (std::vector<std::string>{
                "CVFUFL-   4- I 1007/ 4711/     6  Unit  41 not open: updated calibration written to fort.41",
                "CVFUFL-   1- I 1007/ 4711/     6  Updated calibration group 12 written on unit  41"}))
      << s.out;
  std::ifstream f(work / "fort.41");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("* Using        6 events from runs  4711 to  4711"), std::string::npos) << text;
  EXPECT_NE(text.find(" 'Group'  12 'Type'   2 'Npar'   4     Global T0"), std::string::npos) << text;

  // The next job: the card file as its calibration; the unit of an input
  // is no card file.
  for (const auto& [unit, want] :
       {std::pair<const char*, const char*>{"41", "CVCALR-   6- I      Unit  41 not open: calibration cards read from fort.41"},
        {"21", "CVCALR-   8- E      Unit  21 is the unit of the *FILE card of mu.fz: no calibration cards read"}}) {
    cards("mu.fz", std::string("CVCALFL ") + unit + ".\n");
    s = session("PROCESS ON\nTRIG 2\n.q\n");
    EXPECT_EQ(s.status, 99) << s.out;
    EXPECT_EQ(lines(s.out, "CVCALR-"), std::vector<std::string>{want}) << s.out;
    EXPECT_NE(s.out.find("Number of events processed  =       2"), std::string::npos) << s.out;
  }
}

// The survey that the simulation writes beside a raw file with moved end-cap
// chambers is read on the unit of MEFLIN (fort.N); a bad line in it is
// reported by its number; the unit of the input is refused and the input
// read on. It is read at each retrieval of the end caps' calibration.
TEST_F(CalibFiles, TheEndCapSurveyFileIsRead) {
  simulate("me.fz", "CV,JC,CZ,MB,ME", "MESHIFT 3 .8 -.6 0.\n");
  ASSERT_TRUE(fs::exists(work / "me.fz.mesf"));
  int nlines = 0;
  {
    std::ifstream in(work / "me.fz.mesf");
    for (std::string l; std::getline(in, l);) ++nlines;
  }
  fs::copy_file(work / "me.fz.mesf", work / "fort.37");
  fs::copy_file(work / "me.fz.mesf", work / "fort.38");
  std::ofstream(work / "fort.38", std::ios::app) << "ZLMF22AB        6.57000     5.76700    -6.06600\n";
  char bad[96];
  std::snprintf(bad, sizeof bad, "MECFLI-   1- E      Bad data? Check record%4d for MESF from LUN 38", nlines + 1);
  const struct {
    const char* unit;
    std::vector<std::string> want;
  } kCases[] = {
      {"37", {"MECFLI-   7- I      Unit  37 not open: flat file read from fort.37"}},
      {"38", {"MECFLI-   7- I      Unit  38 not open: flat file read from fort.38", bad}},
      {"39", {"MECFLI-   8- E      Unit  39 not open and fort.39 not readable: no flat file read"}},
      {"21", {"MECFLI-   9- E      Unit  21 is the unit of the *FILE card of me.fz: no flat file read"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.unit);
    cards("me.fz", std::string("MUON 'MB' 'ME'\nMEFLIN ") + c.unit + "\n");
    const xtavo_test::ProgramResult s = session("PROCESS ON\nTRIG 3\n.q\n");
    EXPECT_EQ(s.status, 99) << s.out;
    // The file is read again at each retrieval of the calibration.
    const std::vector<std::string> got = lines(s.out, "MECFLI-");
    ASSERT_FALSE(got.empty()) << s.out;
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], c.want[k % c.want.size()]) << s.out;
    EXPECT_EQ(got.size() % c.want.size(), 0u) << s.out;
    EXPECT_NE(s.out.find("Number of events processed  =       3"), std::string::npos) << s.out;
  }
}
