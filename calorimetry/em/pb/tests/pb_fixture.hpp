#pragma once
// The PB tests' job: the stores, PB's cards declared once, a fresh event
// with the run constants, and raw banks made from two-byte words.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "calorimetry/em/pb/pb.hpp"
#include "ffread/ffread.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "testing/job_fixture.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace pbtest {

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

class PbTest : public xtavo_test::JobTest {
 protected:
  PbTest() : JobTest(xtavo_test::Start::Stores, "XTAVO_PB_TEST_PRINT") {}
  void SetUp() override {
    JobTest::SetUp();
    FFINIT(0);
    PBINIT();
    PBSETR();
    xtavo_test::new_event();
    RBKRCO();
    if (!live(RCLINK.I(lk::kDAC)))
      RCLINK.I(lk::kDAC) = xtavo_test::book(RCLINK.I(lk::kRCO), 3, "DAC ", 20, 1, {.div = ixcons()});
    if (int32_t l = link(RCLINK.I(lk::kDAC), 5); live(l)) MZDROP(ixstor(), l, " ");
    // The banks earlier tests dropped collected, as in a fresh job: reading
    // from the database must not meet a garbage collection they left due.
    MZGARB(ixcons(), 0);
    PBPARM = {};
    RCHTOP[5] = RCHTOP[28] = "    ";
    CRO.I(cro::kExperiment) = 1007, CRO.I(cro::kRun) = 4711, CRO.I(cro::kEvent) = 1;
    CRO.I(cro::kDebug) = 0;
    QOFLAG.I(qoflag::kRefresh) = 1;
  }
  // Each test's defaults use up the job's count of the constants' messages;
  // the tests after it in one program expect to see them.
  void TearDown() override {
    xtavo_test::forget_message_tallies();
    JobTest::TearDown();
  }
  // The run's constants as the first event sees them: defaults.
  void calibrate() { PBCALR(); }
  // Defaults, no local baseline, analysis up to the given level.
  void prepare(int analysis) {
    calibrate();
    PBCARD.I(pbcard::kBaseline) = 0;
    PBCARD.I(pbcard::kAnalysis) = analysis;
  }

  // PBRA from two-byte block words (address, count, data, ...): N2 and the
  // spare word first, the end flag after, then the high-voltage words.
  // status 31: the current format with all four crates.
  static int raw(std::vector<uint32_t> blocks, const std::vector<int32_t>& hv = {}, int status = 31,
                 bool swapped = false) {
    std::vector<uint32_t> t = {0, 0};
    t.insert(t.end(), blocks.begin(), blocks.end());
    if (t.size() % 2 != 0) t.push_back(0xFFFF);
    t.push_back(0xFFFF), t.push_back(0xFFFF);
    t[0] = static_cast<uint32_t>(t.size());
    std::vector<int32_t> w;
    for (size_t k = 0; k < t.size(); k += 2)
      w.push_back(static_cast<int32_t>(swapped ? (t[k] << 16 | t[k + 1]) : (t[k] | t[k + 1] << 16)));
    if (swapped) w[0] = static_cast<int32_t>(t[0]);  // N2 stays in the low half
    w.insert(w.end(), hv.begin(), hv.end());
    return raw_words(w, status);
  }
  static int raw_words(const std::vector<int32_t>& w, int status = 31, int io = 1) {
    int lda = RCLINK.I(lk::kDA);
    if (!live(lda)) lda = RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 21, 1);
    if (int32_t old = link(lda, 5); live(old)) MZDROP(ixstor(), old, " ");
    const int l = xtavo_test::book_words("PBRA", RCLINK.I(lk::kDA), 5, w, 1, {.iod = io});
    IQ(l) = static_cast<int32_t>((static_cast<uint32_t>(IQ(l)) & ~0x3FFFFu) | static_cast<uint32_t>(status));
    return l;
  }
  static uint32_t address(int s, bool wire, int layer, int c) {
    return static_cast<uint32_t>(32768 | (s << 11) | (wire ? 1024 : 0) | (layer << 9) | c);
  }
};

// An event with its PB banks and link area, as the event routine has them.
class PbEventTest : public PbTest {
 protected:
  void SetUp() override {
    PbTest::SetUp();
    calibrate();
    MZLINT(ixstor(), "/PBLINT/", PBLINT.I(1), PBLINT.I(pblint::kRaw), PBLINT.I(pblint::kLast));
    int32_t lsup = RCLINK.I(lk::kEC);
    MZBOOK(ixevent(), RCLINK.I(lk::kPB), lsup, -2, "PB  ", 2, 2, 8, PBZIO.I(6), 0);
    lsup = RCLINK.I(lk::kPB);
    MZBOOK(ixevent(), PBLINT.I(pblint::kCl), lsup, -1, "PBCL", 17, 17, 0, 2, 0);
  }
  void TearDown() override {
    PBLINT.I(1) = 0;
    PbTest::TearDown();
  }
  static int sector(int s) { return link(PBLINT.I(pblint::kCl), s); }
  // The banks of link j of sector s's bank, in chain order.
  static std::vector<int> chain(int s, int j) {
    std::vector<int> v;
    for (int l : zebra::bank::chain(link(sector(s), j))) v.push_back(l);
    return v;
  }
};

}  // namespace pbtest
