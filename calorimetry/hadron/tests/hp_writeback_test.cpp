// The pole-tip calibration write-back on a scratch database: the records
// corrected from their flat files and stored under the card's key or the
// files' keys, once a job; the tower, strip and multiplicity lists.
#include <gtest/gtest.h>

#include <fstream>

#include "calib/qo/qo.hpp"
#include "calorimetry/hadron/tests/hp_fixture.hpp"
#include "fortran/units.hpp"
#include "testing/calib_db.hpp"
#include "testing/commands.hpp"
#include "testing/scratch.hpp"
#include "zebra/rz.hpp"

namespace {

class HpWriteBack : public xtavo_test::HpJobTest {
 protected:
  xtavo_test::ScratchDir dir{true};

  void SetUp() override {
    HpJobTest::SetUp();
    QOEND(" ", "AW");
    ASSERT_TRUE(xtavo_test::make_calib_db(72, "hp.db", "THP"));
    HPCALR();
    for (int k = 18; k <= 27; ++k) HP5.I(k) = 0;
    const int32_t valid[7] = {5, 1, 1, 0, 0, 0, 0};
    for (int k = 0; k < 7; ++k) HP5.I(1 + k) = valid[k];
    RCHTOP[34] = "THP ";
    out.clear();
  }
  void TearDown() override {
    RCHTOP[34] = "    ";
    QOEND(" ", "AW");
    RZCLOS(" ", "A");
    fortran::uclose(72);
    HpJobTest::TearDown();
  }
  static void file(int unit, const std::string& text) { std::ofstream("fort." + std::to_string(unit)) << text; }
  static void request(int k) { HP5.I(hp::kUpdateOrder + k) = 1; }
  // HPCALW's messages: code and severity, then the text.
  std::vector<std::string> messages() const {
    std::vector<std::string> m;
    for (const std::string& l : lines())
      if (l.rfind(" HPCALW-", 0) == 0) {
        const size_t p = l.find('/', l.find('/') + 1);
        m.push_back(l.substr(8, 7) + "|" + (p == std::string::npos ? "" : l.substr(p + 9)));
      }
    return m;
  }
  // Words of the record at path valid for experiment 5, run `run`.
  static std::vector<float> stored(const std::string& path, int run) {
    static fortran::Common<3> area;
    static bool declared = (MZLINK(ixstor(), "/HPWBTS/", area.I(1), area.I(1), area.I(3)), true);
    (void)declared;
    area.I(1) = 0;
    int32_t req[9] = {5, run, 1, 0, 0, 0, 0, 0, 0};
    QOGET(ixcons(), area.I(1), 1, path, req, "D");
    std::vector<float> v;
    if (!zebra::bank::live(area.I(1))) return v;
    for (int k = 1; k <= zebra::bank::nd(area.I(1)); ++k) v.push_back(Q(area.I(1) + k));
    int32_t l = area.I(1);
    MZDROP(ixstor(), l, " ");
    area.I(1) = 0;
    return v;
  }
  static std::string heading(std::initializer_list<const char*> names, int gap = 7) {
    std::string h = " ";
    int k = 0;
    for (const char* n : names) h += std::string(++k == 4 && gap == 5 ? 5 : 7, ' ') + n;
    return h;
  }
};

TEST_F(HpWriteBack, PedestalsUnderTheCardKeyOnceAJob) {
  file(81, "2\n0 1 1 5.0\n1 8 21 -3.0\n");
  request(2);
  HPCALW();
  EXPECT_EQ(messages(), std::vector<std::string>{"   2- I|Update //THP/HPOF/PEDESTAL"}) << out;
  EXPECT_FLOAT_EQ(Q(hpct(hp::kHPSU) + 1), 5.0f);
  EXPECT_FLOAT_EQ(Q(hpct(hp::kHPSU) + 336), -3.0f);
  const std::vector<float> v = stored("//THP/HPOF/PEDESTAL", 10);
  ASSERT_EQ(v.size(), 336u);
  EXPECT_FLOAT_EQ(v[0], 5.0f);
  EXPECT_FLOAT_EQ(v[335], -3.0f);
  EXPECT_FLOAT_EQ(v[1], 0.0f);
  // The write directory is blank now: a second call writes nothing.
  EXPECT_EQ(RCHTOP[34], "    ");
  out.clear();
  HPCALW();
  EXPECT_EQ(messages(), std::vector<std::string>{});
}

TEST_F(HpWriteBack, SetsUnderTheirOwnKeys) {
  HP5.I(hp::kValid) = -1;
  file(81, "1 5 1 1 5 99 9999 0\n0 1 1 5.0\n1 5 100 1 0 0 0 0\n0 1 1 7.0\n");
  request(2);
  HPCALW();
  EXPECT_EQ(messages(), (std::vector<std::string>{"   2- I|Update //THP/HPOF/PEDESTAL",
                                                  "   2- I|Update //THP/HPOF/PEDESTAL"}))
      << out;
  EXPECT_FLOAT_EQ(Q(hpct(hp::kHPSU) + 1), 0.0f);
  EXPECT_FLOAT_EQ(stored("//THP/HPOF/PEDESTAL", 50).at(0), 5.0f);
  EXPECT_FLOAT_EQ(stored("//THP/HPOF/PEDESTAL", 150).at(0), 7.0f);
}

TEST_F(HpWriteBack, ValidityPrintDumpAndListOnlyForEntries) {
  CRO.I(cro::kDebug) = 1;
  HP1.I(hp::kPrintOrder + hp::kDBUP) = 1;
  file(82, "0\n");
  file(84, "1\n1 2 3 1\n");
  for (int k : {3, 5}) request(k);
  HPCALW();
  EXPECT_EQ(messages(), (std::vector<std::string>{"   3- I|Update //THP/HPOF/ENERGYCUT",
                                                  "   5- I|Update //THP/HPOF/DEADPADS"}))
      << out;
  const std::vector<std::string> l = lines();
  const auto at = std::find(l.begin(), l.end(),
                            " Period of validity           5           1           1           0           0"
                            "           0           0");
  ASSERT_NE(at, l.end()) << out;
  EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const std::string& s) { return s.find("Period") != s.npos; }), 1);
  const auto list = std::find(at, l.end(), "      Dead Tower List  ");
  ASSERT_NE(list, l.end()) << out;
  EXPECT_TRUE(printed("HPDD")) << out;
  ASSERT_GE(l.end() - list, 3);
  EXPECT_EQ(list[1], heading({"CAP", "SEG", "PAD"}));
  EXPECT_EQ(list[2], "          1         2         3");
  EXPECT_EQ(stored("//THP/HPOF/ENERGYCUT", 10).size(), 336u);
  CRO.I(cro::kDebug) = 0;
}

TEST_F(HpWriteBack, HotStripsAllThenOneCleared) {
  file(87, "2\n0 0 0 0 1\n0 1 1 1 0\n");
  request(8);
  HPCALW();
  const int hs = hpct(hp::kHPHS);
  EXPECT_EQ(static_cast<uint32_t>(IQ(hs + 1)), 0x7FFFFFFFu);
  for (int w = 2; w <= 320; ++w) ASSERT_EQ(IQ(hs + w), -1) << w;
  int dead = 0, hot = 0;
  HPDSHS(0, 1, 1, 1, dead, hot);
  EXPECT_EQ(hot, 0);
  HPDSHS(1, 10, 8, 64, dead, hot);
  EXPECT_EQ(hot, 1);
  HP3.I(hp::flag(hp::kSayhos)) = 0;
  HPDSHS(1, 10, 8, 64, dead, hot);
  EXPECT_EQ(hot, 0);
}

TEST_F(HpWriteBack, Lists) {
  hp::load_calib_links();
  hp::set_string_bit(hpct(hp::kHPHT), 1, 1, true);
  hp::set_string_bit(hpct(hp::kHPHT), 7, 168, true);
  hp::set_string_bit(hpct(hp::kHPDS), 161, 512 * 2 + 64 + 64, true);
  IQ(hpct(hp::kHPNS) + 160 + 32 + 5) = 20;
  IQ(hpct(hp::kHPNS) + 1) = 30;
  HPLSDH(2);
  HPPRDH(1);
  HPPRNS();
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "       Hot Tower List  ", heading({"CAP", "SEG", "PAD"}),
                         "          0         1         1", "          1         8        21",
                         "      Dead Strip List  ", heading({"CAP", "SEG", "LAY", "STR"}),
                         "          1         2         3        64", "  Maximum Strip Multiplicity List",
                         heading({"CAP", "LAY", "SEG", "MULT."}, 5), "          0         1         1        30",
                         "          1         3         5        20"}))
      << out;
  // With the card's flag off the list is its headings.
  out.clear();
  HP3.I(hp::flag(hp::kSayded)) = 0;
  hp::set_string_bit(hpct(hp::kHPDD), 1, 5, true);
  HPLSDH(1);
  EXPECT_EQ(lines(), (std::vector<std::string>{"      Dead Tower List  ", heading({"CAP", "SEG", "PAD"})}));
}

TEST_F(HpWriteBack, BadEntriesAndShortFilesRefused) {
  file(84, "4\n2 1 1 1\n0 9 1 1\n0 1 1 1\n0 1 22 1\n");
  file(86, "1\n0 0 0 0 1\n");
  file(85, "2\n0 1 1 1\nx 1 1 1\n");
  file(88, "1 2 3\n");
  for (int k : {5, 6, 7, 9}) request(k);
  const int limit = IQ(hpct(hp::kHPNS) + 1);
  HPCALW();
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "  10- W|Entry out of range on unit 84 at record     2: ignored",
                            "  10- W|Entry out of range on unit 84 at record     3: ignored",
                            "  10- W|Entry out of range on unit 84 at record     5: ignored",
                            "   5- I|Update //THP/HPOF/DEADPADS",
                            "  11- W|Unreadable or missing input on unit 85 at record     3: set not stored",
                            "  10- W|Entry out of range on unit 86 at record     2: ignored",
                            "   7- I|Update //THP/HPOF/DEADSTRIPS",
                            "  11- W|Unreadable or missing input on unit 88 at record     1: set not stored",
                        }))
      << out;
  EXPECT_EQ(static_cast<uint32_t>(IQ(hpct(hp::kHPDD) + 1)), 0x80000000u);
  EXPECT_EQ(IQ(hpct(hp::kHPHT) + 1), 0);
  EXPECT_EQ(IQ(hpct(hp::kHPDS) + 1), 0);
  EXPECT_EQ(IQ(hpct(hp::kHPNS) + 1), limit);
  EXPECT_TRUE(stored("//THP/HPOF/HOTPADS", 10).empty());
  EXPECT_TRUE(stored("//THP/HPOF/STRIPMULT", 10).empty());
}

TEST_F(HpWriteBack, MissingFilesAndBlankDirectoryWriteNothing) {
  request(2);
  request(1);
  HPCALW();
  EXPECT_EQ(messages(), std::vector<std::string>{"   1- I|Update //THP/HPOF/GEOMETRY"}) << out;
  EXPECT_EQ(stored("//THP/HPOF/GEOMETRY", 10).size(), 92u);
}

TEST_F(HpWriteBack, DatabaseDumps) {
  HPIKU();
  HP1.I(hp::kPrintOrder + hp::kDBAS) = 1;
  HP1.I(hp::kPrintCount) = 1;
  hp::print_option(hp::kDBAS);
  EXPECT_TRUE(printed("Maximum Strip Multiplicity List")) << out;
  EXPECT_TRUE(printed("Hot Strip List")) << out;
  out.clear();
  ASSERT_TRUE(xtavo_test::run_typed("/HC/HP/PRINT/DZSHOW_DBASE"));
  EXPECT_TRUE(printed("SHOW DBASE")) << out;
  EXPECT_TRUE(printed("Dead Tower List")) << out;
  EXPECT_TRUE(printed("Hot Strip List")) << out;
  EXPECT_FALSE(printed("Maximum Strip Multiplicity List")) << out;
}

}  // namespace
