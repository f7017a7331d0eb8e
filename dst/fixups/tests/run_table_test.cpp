// The Monte-Carlo run table: the draws, the frequencies of the runs, the
// run-table file and the built-in lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "dst/dst.hpp"
#include "dst/fixups/run_table.hpp"
#include "dst/fixups/tests/gnrl_event.hpp"
#include "dst/fixups/tests/messages.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "testing/job_fixture.hpp"

namespace {

namespace fs = std::filesystem;

class RunTable : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 1000000;
    QGBART.clear();
    qgrun::last = {};
    QGBARF.I(qgbar::kRunFirst) = 1;
    QGBARF.I(qgbar::kRunLast) = 999999;
    QGBARF.I(qgbar::kRunf) = 0;
    for (int k = 4; k <= 23; ++k) QGBARF.I(k) = fortran::hollerith("    ");
    dir = fs::temp_directory_path() / ("run_table_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    JobTest::TearDown();
  }
  // A DST event whose GNRL block holds the experiment, run, event and beam energy.
  static void event(int exp, int evt, float ebea = 45.6f, int run = 4711) {
    fixuptest::gnrl_event({.exp = exp, .run = run, .event = evt, .ebea = ebea});
  }
  static std::pair<int, int> draw(int exp, int evt, float ebea = 45.6f) {
    event(exp, evt, ebea);
    int irun = 0, ievt = 0;
    QGRUEV(irun, ievt);
    return {irun, ievt};
  }
  // The run-table file of these lines on unit 33.
  void file(const std::string& name, const std::vector<std::string>& records) {
    std::ofstream f(dir / name);
    for (const std::string& r : records) f << r << "\n";
    use_file((dir / name).string());
  }
  static void use_file(const std::string& path) {
    QGBARF.I(qgbar::kRunf) = 33;
    fortran::hollerith_pack(std::string(path).append(80 - std::min<std::size_t>(path.size(), 80), ' ').substr(0, 80),
                            std::span<int32_t>(QGBARF.at(qgbar::kRunfName), 20));
  }
  // x modulo m, then twice x -> (x a + c) modulo m.
  static int64_t lcg(int64_t x, int64_t a, int64_t c, int64_t m) {
    x %= m;
    for (int k = 0; k < 2; ++k) x = (x * a + c) % m;
    return x;
  }
  fs::path dir;
};

TEST_F(RunTable, RealDataKeepsItsRunAndTheTable) {
  QGBART.I(1) = -5;
  event(9, 321, 45.6f, 8123);
  int irun = 0, ievt = 0;
  QGRUEV(irun, ievt);
  EXPECT_EQ(irun, 8123);
  EXPECT_EQ(ievt, 321);
  EXPECT_EQ(QGBART.I(1), -5);
  // Without GNRL: run 1, event 1.
  xtavo_test::new_event();
  RCLINK.I(lk::kQG) = 0;
  QGRUEV(irun, ievt);
  EXPECT_EQ(irun, 1);
  EXPECT_EQ(ievt, 1);
  EXPECT_TRUE(printed("GNRL bank does not exist.")) << out;
}

TEST_F(RunTable, DrawsFollowTheLuminosities) {
  // The test's own table: the period's Z-peak runs within 2 GeV of 45.6.
  std::vector<int> runs;
  std::vector<double> lumi, cum;
  for (const qgrun::RunRow& r : qgrun::builtin_list(7))
    if (std::fabs(2 * r.ebeam - 91.2f) < 4.0f) {
      runs.push_back(r.run);
      lumi.push_back(r.lumi);
    }
  double total = 0;
  for (double l : lumi) cum.push_back(total += l);
  ASSERT_GT(runs.size(), 50u);
  std::map<int, int> seen;
  constexpr int kEvents = 100000;
  for (int e = 1; e <= kEvents; ++e) {
    const auto [irun, ievt] = draw(1007, e);
    const double r1 = static_cast<float>(lcg(e, 7141, 54773, 259200)) / 259200.0f;
    const std::size_t i = std::upper_bound(cum.begin(), cum.end(), r1 * total) - cum.begin();
    ASSERT_EQ(irun, runs[std::min(i, runs.size() - 1)]) << e;
    ASSERT_EQ(ievt, 1);
    ++seen[irun];
  }
  EXPECT_TRUE(printed("Using run table for experiment  7")) << out;
  EXPECT_TRUE(printed("New runtable has" + std::string(runs.size() < 100 ? "  " : " ") + std::to_string(runs.size()) +
                      " entries.")) << out;
  EXPECT_EQ(QGBART.I(4), static_cast<int>(runs.size()));
  // Frequencies against the luminosity fractions.
  double chi2 = 0;
  int dof = -1;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const double expect = kEvents * lumi[i] / total;
    if (expect <= 0) {
      EXPECT_EQ(seen[runs[i]], 0);
      continue;
    }
    chi2 += std::pow(seen[runs[i]] - expect, 2) / expect;
    ++dof;
  }
  EXPECT_LT(chi2 / dof, 1.6) << chi2 << " for " << dof;
  // The same event gives the same run in any order.
  for (int e : {77777, 3, 99999, 3, 50000, 77777}) {
    const double r1 = static_cast<float>(lcg(e, 7141, 54773, 259200)) / 259200.0f;
    const std::size_t i = std::upper_bound(cum.begin(), cum.end(), r1 * total) - cum.begin();
    EXPECT_EQ(draw(1007, e).first, runs[i]) << e;
  }
}

TEST_F(RunTable, FileCases) {
  // 1001 accepted runs and one 2 GeV off: 1000 entries, the last carrying the rest.
  std::vector<std::string> rec = {"1003"};
  for (int r = 1; r <= 1001; ++r) rec.push_back(std::to_string(r) + ", 45.6 " + std::to_string(r % 7));
  rec.push_back("5000 47.65 1000.0");
  rec.push_back("5001 43.61 1.0");
  file("runs.txt", rec);
  draw(1008, 1);
  EXPECT_EQ(QGBART.I(4), 1000);
  EXPECT_EQ(count_lines("Too many entries in run table!"), 2) << out;
  EXPECT_FLOAT_EQ(QGBART.R(4004), 1000 % 7 + 1001 % 7 + 1.0f);
  EXPECT_EQ(QGBART.I(1004), 1000);
  EXPECT_TRUE(printed("Reading from file " + (dir / "runs.txt").string())) << out;
  EXPECT_TRUE(printed("New runtable has1000 entries.")) << out;
  EXPECT_FLOAT_EQ(QGBART.R(5004), 1.0f);

  struct Case {
    const char* what;
    std::vector<std::string> records;
    int entries, first;
    const char* message;
  } cases[] = {
      {"read error in a record", {"3", "10 45.6 1", "11 x 1", "12 45.6 1"}, 1, 10, "Error reading file "},
      {"read error in the count", {"three"}, 1, 1, "Error reading file "},
      // A luminosity is a weight: a negative one would make the draw's fractions fall.
      {"negative luminosity", {"3", "10 45.6 1", "11 45.6 -2.5", "12 45.6 1"}, 1, 10, "Error reading file "},
      {"end of the file early", {"5", "10 45.6 1", "11 45.6 2"}, 2, 10, "Error reading file "},
      {"values over two lines", {"2", "10", "45.6 1", "11 45.6 2 extra"}, 2, 10, "New runtable has   2 entries."},
      {"run range", {"3", "10 45.6 1", "2000000 45.6 1", "0 45.6 1"}, 1, 10, "New runtable has   1 entries."},
  };
  int evt = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QGBART.I(1) = 0;
    out.clear();
    file("case.txt", c.records);
    draw(1008, ++evt);
    EXPECT_EQ(QGBART.I(4), c.entries);
    EXPECT_TRUE(printed(c.message)) << out;
    EXPECT_EQ(QGBART.I(5), c.first);
  }
  // A file that cannot be opened: the default entry.
  QGBART.I(1) = 0;
  out.clear();
  use_file((dir / "missing.txt").string());
  EXPECT_EQ(draw(1008, ++evt), std::make_pair(1, 1));
  EXPECT_TRUE(printed("Could not open file " + (dir / "missing.txt").string())) << out;
  EXPECT_EQ(QGBART.I(4), 1);
}

TEST_F(RunTable, PeriodsAndRebuilds) {
  EXPECT_EQ(draw(1014, 5), std::make_pair(1, 1));
  EXPECT_TRUE(printed("No Run table for experiment 14 available!")) << out;
  EXPECT_TRUE(printed("Will use run number 1 throughout!")) << out;
  // Period 13 shares period 12's list; a change of energy under 0.2 GeV keeps the table.
  out.clear();
  draw(1013, 6, 45.591f);
  EXPECT_TRUE(printed("Using run table for experiment 13")) << out;
  EXPECT_EQ(QGBART.I(5), 12861);
  out.clear();
  draw(1013, 7, 45.65f);
  EXPECT_FALSE(printed("New runtable")) << out;
  draw(1013, 8, 45.7f);
  EXPECT_TRUE(printed("New runtable")) << out;
  // The built-in lists' counts and ends.
  struct List {
    int period, count, first, last;
  } lists[] = {{7, 257, 6002, 6939},    {8, 164, 7046, 7769},      {9, 241, 8024, 8889},
               {10, 479, 9151, 10544},  {11, 681, 11006, 12771},   {12, 1354, 12861, 16249},
               {13, 1354, 12861, 16249}, {3, 1, 1, 1}};
  for (const List& l : lists) {
    const auto rows = qgrun::builtin_list(l.period);
    EXPECT_EQ(static_cast<int>(rows.size()), l.count) << l.period;
    EXPECT_EQ(rows.front().run, l.first) << l.period;
    EXPECT_EQ(rows.back().run, l.last) << l.period;
  }
  const auto p7 = qgrun::builtin_list(7);
  EXPECT_FLOAT_EQ(p7[1].lumi, 11.3f);
  EXPECT_FLOAT_EQ(p7.back().ebeam, 65.08f);
}

TEST_F(RunTable, BuiltInListFilledWithinItsLimits) {
  // Twice the beam energy within 4 GeV of the table's energy, inside the run
  // range; a full table takes further luminosity onto its last entry, told
  // by the list's filler.
  QGBART.R(3) = 91.2f;
  QGBARF.I(qgbar::kRunLast) = 5000;
  std::vector<qgrun::RunRow> rows;
  for (int r = 1; r <= 1001; ++r) rows.push_back({r, 2.0f, 45.6f});
  rows.push_back({1002, 5.0f, 47.65f});  // 4.1 GeV off
  rows.push_back({1003, 7.0f, 43.61f});  // 3.98 GeV off
  rows.push_back({6000, 9.0f, 45.6f});   // beyond the run range
  out.clear();
  qgrun::QGRUTF(rows);
  EXPECT_EQ(QGBART.I(4), 1000);
  EXPECT_EQ(QGBART.I(1004), 1000);
  EXPECT_FLOAT_EQ(QGBART.R(4004), 2.0f + 2.0f + 7.0f);
  EXPECT_TRUE(fixuptest::reported(lines(), "QGRUTF", 1, 'W', "Too many entries in run table!")) << out;
  EXPECT_EQ(count_lines("Too many entries in run table!"), 2) << out;
  // Nothing within reach: the one default entry.
  qgrun::QGRUTF(std::vector<qgrun::RunRow>{{7, 3.0f, 50.0f}});
  EXPECT_EQ(QGBART.I(4), 1);
  EXPECT_EQ(QGBART.I(5), 1);
  EXPECT_FLOAT_EQ(QGBART.R(3005), 1.0f);
}

TEST_F(RunTable, FractionEdgesAndZeroLuminosity) {
  // Two equal runs: a draw exactly at the fraction 0.5 takes the second.
  int at = -1;
  for (int e = 1; e < 259200 && at < 0; ++e)
    if (lcg(e, 7141, 54773, 259200) == 129600) at = e;
  ASSERT_GT(at, 0);
  file("two.txt", {"2", "101 45.6 2.0", "102 45.6 2.0"});
  EXPECT_EQ(draw(1008, at).first, 102);
  // No luminosity anywhere: equal weights.
  QGBART.I(1) = 0;
  file("zero.txt", {"4", "1 45.6 0", "2 45.6 0", "3 45.6 0", "4 45.6 0"});
  draw(1008, 1);
  for (int i = 1; i <= 4; ++i) EXPECT_FLOAT_EQ(QGBART.R(4004 + i), 0.25f * i);
  std::map<int, int> seen;
  for (int e = 2; e < 4002; ++e) ++seen[draw(1008, e).first];
  for (int r = 1; r <= 4; ++r) EXPECT_NEAR(seen[r], 1000, 100) << r;
}

}  // namespace
