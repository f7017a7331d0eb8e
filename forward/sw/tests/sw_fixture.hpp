// The luminometer's tests: its cards at their defaults (SWINIT once per
// process), the job state forgotten, the formats and link areas of the run
// set-up, an empty event with its work space, and helpers that book the
// raw and calibration banks the stages read.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "forward/sw/sw.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "testing/job_fixture.hpp"
#include "testing/sw_dst.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace sw_test {

class SwTest : public xtavo_test::JobTest {
 protected:
  SwTest() : JobTest(xtavo_test::Start::Dst) {}

  void SetUp() override {
    JobTest::SetUp();
    SWINIT();
    SWFLAG.clear(), SWSTTI.clear(), SWSTTC.clear(), SWDATA.clear(), SWTRRW.clear(), SWTRCL.clear();
    SWTREX.clear(), SWCLUT.clear(), SWBUN.clear(), SWBLB.clear(), SWDEDT.clear();
    sw::reset_state();
    // No refresh of the calibration pending from an earlier job's run.
    QOFLAG.I(qoflag::kRefresh) = 0, QOFLAG.I(qoflag::kNewExperiment) = 0;
    SWTXOP("I", " ", 0);
    SWSETR();
    xtavo_test::new_event();
    if (RCLINK.I(lk::kRCO) == 0) RBKRCO();
    drop_calibration();
    // The banks earlier tests dropped collected, as in a fresh job: a read
    // from the database must not meet a garbage collection they left due.
    MZGARB(ixcons(), 0);
    CRO.I(cro::kExperiment) = 5, CRO.I(cro::kRun) = 5000, CRO.I(cro::kEvent) = 1;
    sww::reserve();
    sww::clear(sww::kPads, sww::kEnd - sww::kPads);
    out.clear();
  }
  // Simulated events use up the job's count of the stages' messages; the
  // tests after them in one program expect to see them.
  void TearDown() override {
    drop_calibration();
    xtavo_test::forget_message_tallies();
    JobTest::TearDown();
  }

  static void drop_calibration() {
    RCLINK.I(lk::kDAC) = zebra::bank::down(RCLINK.I(lk::kRCO), 3);
    if (int32_t l = zebra::bank::down(RCLINK.I(lk::kDAC), 22)) MZDROP(ixstor(), l, " ");
  }
  // SWCT under DAC with its ten links.
  static int book_swct() {
    RCLINK.I(lk::kDAC) = zebra::bank::down(RCLINK.I(lk::kRCO), 3);
    int32_t dac = RCLINK.I(lk::kDAC), l = 0;
    MZBOOK(ixcons(), l, dac, -22, "SWCT", 10, 10, 0, 2, 0);
    return l;
  }
  // Item k of SWCT with n words (integer or real).
  static int book_item(int k, const char* name, int n, int nl = 0, int iod = 3) {
    int32_t sup = zebra::bank::down(RCLINK.I(lk::kDAC), 22), l = 0;
    MZBOOK(ixcons(), l, sup, -k, name, nl, nl, n, iod, 0);
    return l;
  }
  // DA at link 3 of REV with SWRA (7 links) at its link 22.
  static int book_swra(int nlinks = 7) {
    const int da = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 22, 0);
    RCLINK.I(lk::kDA) = da;
    return xtavo_test::book(da, 22, "SWRA", nlinks, 0);
  }
  // A table line of the frame "sw" ... "sw" of width 72, text from column 6.
  static std::string framed(const std::string& text) {
    std::string l(73, ' ');
    l.replace(1, 2, "sw");
    l.replace(5, text.size(), text);
    l.replace(71, 2, "sw");
    return l;
  }
  // The records of SWGC, of one kind (0 all).
  // The records written into the packed bank of a DST event of their own
  // and moved under its GNRL block bank (one block of no words); SWGC left
  // empty for the reader. The records as numbered by the writer.
  static std::vector<std::vector<float>> records_into_dst(const std::vector<std::vector<float>>& in) {
    xtavo_test::new_dst_event(420);
    xtavo_test::sw_records_into_dst(in);
    auto numbered = records();
    QGSIW();
    SWGCBK();
    SWGCEN();
    return numbered;
  }
  static std::vector<std::vector<float>> records(int kind = 0) { return xtavo_test::sw_records(kind); }
  static std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> v;
    size_t a = 0;
    while (a < s.size()) {
      size_t b = s.find('\n', a);
      if (b == std::string::npos) b = s.size();
      v.push_back(s.substr(a, b - a));
      a = b + 1;
    }
    return v;
  }
};

}  // namespace sw_test
