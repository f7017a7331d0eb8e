// The analysis package's branch set-up (sector lists, directory, the
// digitisation switch, the calibration dump) and the look-up of a wire's
// FADC record for the presample histograms.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "hbook/hbook.hpp"
#include "tracking/jet/jc/detail/jchist.hpp"
#include "tracking/jet/jc/tests/jc_fixture.hpp"

namespace {

using xtavo_test::book_words;

// Starts each test from an empty histogram package and zeroed branch words, with digitisation on
// and the calibration dump off, so a test sets just the words it is about.
class JcSet : public jct::JcTest {
 protected:
  void SetUp() override {
    JcTest::SetUp();
    hbook::reset_all();
    for (int k = 1; k <= 85; ++k) JCCSTR.I(k) = 0;
    for (int k = 1; k <= 105; ++k) JCZSTR.I(k) = 0;
    JCSTR.I(jcstr::kDigiMode) = 1;
    JCSTR.I(jcstr::kCalDump) = 0;
  }
};

TEST_F(JcSet, BranchSectorListsFromTheirMasks) {
  struct Case {
    int mask;
    std::vector<int> sectors;
  };
  // Bit s-1 of a mask selects sector s: 5 has bits 0 and 2 set and gives sectors 1 and 3, while (1
  // << 23) | 2 gives 2 and 24, in rising order.
  const Case cases[] = {{0, {}}, {5, {1, 3}}, {(1 << 23) | 2, {2, 24}}};
  for (const Case& c : cases) {
    const std::vector<int>& want = c.sectors;
    JCZSTR.I(jccard::kZInt + 4) = c.mask;
    JCCSTR.I(jccard::kCalInt + 4) = c.mask;
    JCZSET();
    JCCSET();
    // Both blocks begin alike, with the number of sectors and then the sector numbers, so one loop
    // can read either.
    for (auto* blk : {&JCZSTR.I(1), &JCCSTR.I(1)}) {
      std::vector<int> got;
      for (int i = 1; i <= blk[0]; ++i) got.push_back(blk[i]);
      EXPECT_EQ(got, want) << c.mask;
    }
    hbook::reset_all();
  }
}

TEST_F(JcSet, CalibrationBranchDirectoryAndDigitisationSwitch) {
  struct Case {
    int mask, v11;
    bool directory;
    int digitise;
  };
  const Case cases[] = {
      {0, 0, false, 1},
      {4, 0, true, 1},
      {4, 1, true, 0},  // calibration output without the FADC bit
      {4, 5, true, 1},  // bit 3 (4) set: digitisation stays
  };
  for (const Case& c : cases) {
    hbook::reset_all();
    // JCCSET sets this word to 0 in the third case, so it has to be put back to 1 before each
    // call.
    JCSTR.I(jcstr::kDigiMode) = 1;
    JCCSTR.I(jccard::kCalInt + 4) = c.mask;
    JCCSTR.I(jccard::kCalInt + 10) = c.v11;
    JCCSET();
    std::string cwd;
    // JCCSET leaves its own directory current when a sector is selected, so reading back the path
    // shows whether it was made.
    HCDIR(cwd, "R");
    EXPECT_EQ(cwd.find("JCCAL") != std::string::npos, c.directory) << c.mask << "/" << c.v11 << " " << cwd;
    EXPECT_EQ(JCSTR.I(jcstr::kDigiMode), c.digitise) << c.mask << "/" << c.v11;
    // The linearisation table is filled.
    EXPECT_GT(JCLINT.I(64), JCLINT.I(1));
  }
}

TEST_F(JcSet, CalibrationDumpOnItsUnit) {
  namespace fs = std::filesystem;
  const int lun = 77;
  JCTLUN.I(5) = lun;
  const std::string file = "fort." + std::to_string(lun);
  // A file left by an earlier run would make the first check below fail.
  fs::remove(file);
  int32_t top = 0;
  MZBOOK(ixcons(), top, top, 1, "CJCT", 2, 2, 20, 2, 0);
  CALKCJ.I(1) = top;
  JCSTR.I(jcstr::kCalDump) = 0;
  JCCSET();
  EXPECT_FALSE(fs::exists(file));
  JCSTR.I(jcstr::kCalDump) = 1;
  JCCSET();
  ASSERT_TRUE(fs::exists(file));
  // The 20 data words of the bank take 80 bytes by themselves, so the file must hold more than
  // those.
  EXPECT_GT(fs::file_size(file), 80u);
  fs::remove(file);
  CALKCJ.I(1) = 0;
}

// Records of the sector's FADC chain: header (wire, length) and samples.
std::vector<int32_t> records(const std::vector<std::pair<int, int>>& wl) {
  std::vector<int32_t> w;
  for (auto [wire, len] : wl) {
    w.push_back(static_cast<int32_t>(wire | (len << 20)));
    // Two samples share a word and an odd length rounds up, so lengths 3 and 4 both take two words
    // after the header.
    for (int k = 0; k < (len + 1) / 2; ++k) w.push_back(static_cast<int32_t>(1000 * wire + k));
  }
  return w;
}

TEST_F(JcSet, FadcRecordOfAWireByItsCount) {
  const int cjdg = book_digit_tree();
  (void)cjdg;
  const int fa = book_words("CJFA", jc::cjra(), 1, std::vector<int32_t>(72, 0), 24);
  // Link 3 belongs to sector 3. The record headers fall on words 1, 4 and 7 of this bank.
  const int first = book_words("CJRP", fa, 3, records({{5, 4}, {5, 3}, {7, 2}}));
  // The chain goes on in a second bank; its last record claims more words
  // than the bank holds.
  int32_t second = 0, after = first;
  const std::vector<int32_t> more = records({{7, 6}, {9, 2}});
  std::vector<int32_t> words = more;
  words.push_back(static_cast<int32_t>(11 | (40 << 20)));
  MZBOOK(ixevent(), second, after, 0, "CJRP", 0, 0, static_cast<int>(words.size()), 2, 0);
  for (size_t i = 0; i < words.size(); ++i) IQ(second + 1 + static_cast<int>(i)) = words[i];
  ASSERT_EQ(LQ(jc::link(fa, 3)), second);
  struct Case {
    int sector, wire, count;
    int bank, word;  // 0: none
  };
  // The count runs on along the chain: the second record of wire 7 is at word 1 of the second
  // bank. Count 0, a sector without records, sector 25 and the cut-off record of wire 11 all give
  // 0.
  const Case cases[] = {
      {3, 5, 1, 1, 1}, {3, 5, 2, 1, 4}, {3, 5, 3, 0, 0}, {3, 7, 1, 1, 7}, {3, 7, 2, 2, 1},
      {3, 9, 1, 2, 5}, {3, 11, 1, 0, 0}, {3, 5, 0, 0, 0}, {4, 5, 1, 0, 0}, {25, 5, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that JCGRP itself writes the 0 for a record it does not find.
    int lrec = -1;
    JCGRP(c.sector, c.wire, c.count, lrec);
    const int bank = c.bank == 1 ? jc::link(fa, 3) : c.bank == 2 ? LQ(jc::link(fa, 3)) : 0;
    EXPECT_EQ(lrec, c.bank == 0 ? 0 : bank + c.word) << c.sector << " " << c.wire << " " << c.count;
  }
}

}  // namespace
