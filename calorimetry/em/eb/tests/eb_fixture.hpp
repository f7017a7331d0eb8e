// The EB tests' job: the processor initialised once per process with its
// settings restored for each test, an empty event with the raw-data top
// bank, and the run's default calibration.
#pragma once
#include <cstdint>
#include <vector>

#include "calorimetry/em/eb/eb.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "testing/job_fixture.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace ebtest {

class EbTest : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    EBINIT();
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
    eb::reset_sample_cache();
    drop_calibration();
    xtavo_test::new_event();
    experiment(1500, 1);
    RCHTOP[6] = "    ";
    EBCALR();
    out.clear();
  }
  void TearDown() override {
    drop_calibration();
    JobTest::TearDown();
  }
  static void drop_calibration() {
    if (int32_t l = zebra::bank::down(RCLINK.I(lk::kDAC), 6)) MZDROP(ixstor(), l, " ");
  }
  static void experiment(int exp, int run) {
    CRO.I(cro::kExperiment) = exp, CRO.I(cro::kRun) = run;
    CRO.I(cro::header(hword::kExpt)) = exp, CRO.I(cro::header(hword::kRun)) = run;
  }
  // DA at link 3 of REV, with EBRA at its link 6: header of 3 words
  // (length, words 2 and 3), then the pairs.
  static int raw(const std::vector<int32_t>& pairs, int32_t w2 = 0, int32_t w3 = 0) {
    if (!zebra::bank::live(RCLINK.I(lk::kDA))) RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 10, 0);
    std::vector<int32_t> w = {3, w2, w3, static_cast<int32_t>(pairs.size())};
    w.insert(w.end(), pairs.begin(), pairs.end());
    return xtavo_test::book_words("EBRA", RCLINK.I(lk::kDA), 6, w);
  }
  // The blocks of EBNG as (address, MeV) pairs.
  static std::vector<std::pair<int, int>> blocks() {
    std::vector<std::pair<int, int>> v;
    const int l = zebra::bank::down(RCLINK.I(lk::kEB), 2);
    for (int k = 0; k < zebra::bank::iword(l, 1); ++k) v.push_back({IQ(l + 2 + 2 * k), IQ(l + 3 + 2 * k)});
    return v;
  }
  // A calibrated event: EBNG of the given pairs (address, MeV) under EB.
  static void calibrated(const std::vector<std::pair<int, int>>& hits) {
    std::vector<int32_t> w = {static_cast<int32_t>(hits.size())};
    for (auto [a, e] : hits) w.push_back(a), w.push_back(e);
    const int leb = xtavo_test::book(RCLINK.I(lk::kEC), 3, "EB  ", 4, 4);
    xtavo_test::book_words("EBNG", leb, 2, w);
  }
  static int ebng() { return zebra::bank::down(RCLINK.I(lk::kEB), 2); }
};

// Block address of column c, ring r.
constexpr int block(int c, int r) { return 59 * (c - 1) + r; }

}  // namespace ebtest
