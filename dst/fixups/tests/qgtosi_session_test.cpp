// The silicon swap on a DST of simulated muon pairs, as a physicist runs it:
// the simulation program's raw file with the central chambers and the
// silicon; a first job reconstructs it with the silicon association (its
// refits stored in QGCS) and writes the DST; a second reads the DST with the
// tracks without silicon current, prints the CTRK blocks, swaps to the
// silicon tracks at the prompt and prints them again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "testing/program.hpp"
#include "testing/scratch.hpp"
#include "testing/paths.hpp"

namespace fs = std::filesystem;

namespace {

std::string quote(const std::string& s) { return "'" + s + "'"; }

// The installed cards with the data file, the processors and more cards.
void cards(const fs::path& to, const std::string& data, const std::string& central, const std::string& more) {
  std::ifstream in(fs::path(xtavo_paths::source_dir()) / "data" / "fort.4");
  std::ofstream out(to);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("*FILE 'DATA'", 0) == 0) l = "*FILE 'DATA' 'IN'  21 0 'X' ' ' '" + data + "'";
    if (l.rfind("*FILE 'DST'", 0) == 0) continue;
    if (l.rfind("CENTRAL", 0) == 0) l = central;
    if (l.rfind("DRAW", 0) == 0) l = "DRAW      0";
    if (l == "STOP") l = more + "STOP";
    out << l << "\n";
  }
}

// d0, its variance and the z0 variance of a printed CTRK block.
struct Track {
  double d0 = 0, em33 = 0, em55 = 0;
};

// The blocks of each /QG/PRINT CTRK, in order.
std::vector<std::vector<Track>> printed(const std::string& out) {
  std::vector<std::vector<Track>> prints;
  const std::regex word(R"(Real data for: CTRK track/hit: +(\d+)|(D0|EM33|EM55) +(-?[0-9.]+(e[-+][0-9]+)?))");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), word); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[1].matched) {
      if (std::stoi(m[1]) == 1 || prints.empty()) prints.emplace_back();
      prints.back().emplace_back();
      continue;
    }
    if (prints.empty()) continue;
    const double v = std::stod(m[3]);
    Track& t = prints.back().back();
    (m[2] == "D0" ? t.d0 : m[2] == "EM33" ? t.em33 : t.em55) = v;
  }
  return prints;
}

TEST(QgtosiSession, SiliconTracksOfTheDstHaveSmallerErrorsAndAgreeWithTheCentralOnes) {
  xtavo_test::ScratchDir scratch;
  const fs::path root = scratch.dir() / "inst", work = scratch.dir() / "work";
  fs::create_directories(root / "data");
  fs::copy_file(fs::path(xtavo_paths::source_dir()) / "data" / "qg_bank_desc.txt", root / "data" / "qg_bank_desc.txt");
  fs::create_directories(work);
  std::ofstream(work / "si.cards") << "SIEXP 1008\nSINOISE 1\n";
  const std::string sim = "cd " + quote(work.string()) + " && " + quote(xtavo_paths::program("rawsim")) +
                          " --cards si.cards --class muons --events 5 --seed 401 --chambers CV,JC,CZ,SI --out mu.fz"
                          " >/dev/null 2>&1";
  ASSERT_EQ(std::system(sim.c_str()), 0) << sim;
  const std::string run = "cd " + quote(work.string()) + " && env -u DISPLAY QT_QPA_PLATFORM=offscreen XTAVO=" +
                          quote(root.string()) + " " + quote(xtavo_paths::program("xtavo"));
  cards(work / "fort.4", "mu.fz", "CENTRAL   'CV' 'CJ' 'CZ' 'CT' 'DX' 'CX' 'SI' 'CS'",
        "SIMCSR    0\nSIMCEF    0\nSIALGN    1 1 1 0 0.0003 0.00060 0.0 0.0 1\nCSKEEP    'ALL'\nCTOCSY    27*0.\n"
        "CSOCSY    0\nQGBLK     'GNRL' 'CTRK' 'VRTX'\n*FILE 'DST'  'OUT' 31 0 'X' ' ' 'dst.fz'\n");
  std::string typed = "PROCESS ON\n";
  for (int e = 0; e < 5; ++e) typed += "TRIG 1\nQVWOUT\n";
  const xtavo_test::ProgramResult first = xtavo_test::run_program(run, typed + ".q\n", (scratch.dir() / "1.txt").string());
  ASSERT_EQ(first.status, 99) << first.out;
  ASSERT_TRUE(fs::exists(work / "dst.fz")) << first.out;
  // The installed cards make the r-phi silicon version current on reading.
  cards(work / "fort.4", "dst.fz", "CENTRAL   ' '", "QGTOSI    0\n");
  typed.clear();
  for (int e = 0; e < 5; ++e) typed += "TRIG 1\n/QG/PRINT CTRK\n/QG/SWAP_SI SI\n/QG/PRINT CTRK\n";
  const xtavo_test::ProgramResult second = xtavo_test::run_program(run, typed + ".q\n", (scratch.dir() / "2.txt").string());
  ASSERT_EQ(second.status, 99) << second.out;
  const std::vector<std::vector<Track>> prints = printed(second.out);
  ASSERT_EQ(prints.size(), 10u) << second.out;
  int tracks = 0, improved[2] = {};
  for (size_t k = 0; k + 1 < prints.size(); k += 2) {
    const std::vector<Track>& without = prints[k];
    const std::vector<Track>& with = prints[k + 1];
    ASSERT_EQ(without.size(), with.size()) << k;
    for (size_t t = 0; t < with.size(); ++t) {
      ++tracks;
      const Track &a = without[t], &b = with[t];
      ASSERT_GT(a.em33, 0) << k << " " << t;
      // Never worse; with silicon hits at least twice as precise.
      EXPECT_LE(b.em33, 1.05 * a.em33) << k << " " << t;
      EXPECT_LE(b.em55, 1.05 * a.em55) << k << " " << t;
      improved[0] += b.em33 < a.em33 / 4;
      improved[1] += b.em55 < a.em55 / 4;
      // The silicon d0 within the errors of the central one.
      EXPECT_LT(std::abs(b.d0 - a.d0), 4 * std::sqrt(a.em33)) << k << " " << t;
    }
  }
  EXPECT_GE(tracks, 8);
  EXPECT_GE(improved[0], tracks * 3 / 4) << improved[0] << " of " << tracks;
  EXPECT_GE(improved[1], tracks * 3 / 4) << improved[1] << " of " << tracks;

  // With the installed swap (the r-phi silicon tracks current on reading)
  // the first event shown by Next is the one a typed TRIG shows.
  cards(work / "fort.4", "dst.fz", "CENTRAL   ' '", "");
  const xtavo_test::ProgramResult third = xtavo_test::run_program(
      run, "gRC->next();\n/QG/PRINT CTRK\nREWIND\nTRIG\n/QG/PRINT CTRK\n.q\n", (scratch.dir() / "3.txt").string());
  ASSERT_EQ(third.status, 99) << third.out;
  const std::vector<std::vector<Track>> shown = printed(third.out);
  ASSERT_EQ(shown.size(), 2u) << third.out;
  ASSERT_EQ(shown[0].size(), shown[1].size()) << third.out;
  for (size_t t = 0; t < shown[0].size(); ++t) {
    EXPECT_EQ(shown[0][t].d0, shown[1][t].d0) << t;
    EXPECT_EQ(shown[0][t].em33, shown[1][t].em33) << t;
  }
}

}  // namespace
