// The association on a few simulated muon pairs, as a physicist runs it: the
// simulation program's raw file with the central detector, the hadron
// calorimeter and the muon chambers; the program with CA among the central
// processors, so that the association runs at the end of the event, after
// HB, HE, MB, ME and MM. At the job's end the muon matching's statistics
// show the chamber tracks and the HB candidates that one central track
// collected merged by the association (code 202), not by MM alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "testing/program.hpp"
#include "testing/scratch.hpp"
#include "testing/paths.hpp"

namespace fs = std::filesystem;

namespace {

std::string quote(const std::string& s) { return "'" + s + "'"; }

// The count printed after a statistics line's text, -1 when not printed.
int statistic(const std::string& out, const std::string& text) {
  std::smatch m;
  if (!std::regex_search(out, m, std::regex(text + R"( *= *(\d+))"))) return -1;
  return std::stoi(m[1]);
}

TEST(CaSession, MuonPairsAreAssociatedAndMergedByTheAssociation) {
  xtavo_test::ScratchDir scratch;
  const fs::path root = scratch.dir() / "inst", work = scratch.dir() / "work";
  fs::create_directories(root / "data");
  fs::copy_file(fs::path(xtavo_paths::source_dir()) / "data" / "qg_bank_desc.txt", root / "data" / "qg_bank_desc.txt");
  fs::create_directories(work);
  const std::string sim = quote(xtavo_paths::program("rawsim")) + " --class muons --events 4 --seed 7 --chambers CV,JC,CZ,HC,MB,ME --out " +
                          quote((work / "mu.fz").string()) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(sim.c_str()), 0) << sim;
  {
    std::ifstream in(fs::path(xtavo_paths::source_dir()) / "data" / "fort.4");
    std::ofstream out(work / "fort.4");
    for (std::string l; std::getline(in, l);) {
      if (l.rfind("*FILE 'DATA'", 0) == 0) l = "*FILE 'DATA' 'IN'  21 0 'X' ' ' 'mu.fz'";
      if (l.rfind("*FILE 'DST'", 0) == 0) continue;
      if (l.rfind("CENTRAL", 0) == 0)
        l = "CENTRAL   'CV' 'CJ' 'CZ' 'CT' 'CE' 'CA'\nHCAL      'HB' 'HE'\nMUON      'MB' 'ME' 'MM'";
      out << l << "\n";
    }
  }
  const std::string cmd = "cd " + quote(work.string()) + " && env -u DISPLAY QT_QPA_PLATFORM=offscreen XTAVO=" +
                          quote(root.string()) + " " + quote(xtavo_paths::program("xtavo"));
  const xtavo_test::ProgramResult s =
      xtavo_test::run_program(cmd, "PROCESS ON\nTRIG 1\nTRIG 1\nTRIG 1\nTRIG 1\n.q\n", (scratch.dir() / "typed.txt").string());
  EXPECT_EQ(s.status, 99) << s.out;
  EXPECT_GT(statistic(s.out, "NUMBER OF MB TRACKS"), 0) << s.out;
  EXPECT_GT(statistic(s.out, "NUMBER OF HB MUON TRACKS"), 0) << s.out;
  // The HB candidates went into the chamber tracks through the central
  // tracks they shared; MMTOHM, run by the association afterwards, found
  // none left to merge.
  EXPECT_GT(statistic(s.out, "NUMBER TYPE 200 MERGED IN CAMMHM"), 0) << s.out;
  EXPECT_EQ(statistic(s.out, "NUMBER TYPE 200 MERGED IN MMTOHM"), 0) << s.out;
  EXPECT_GT(statistic(s.out, "NUMBER WITH CODE   202"), 0) << s.out;
}

}  // namespace
