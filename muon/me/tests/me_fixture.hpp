// The ME test fixture: a fresh job with ME initialised once, an empty event
// with DA and MU, the default constants, and MERA made from strip words.
#pragma once
#include <cmath>
#include <vector>

#include "muon/me/me.hpp"
#include "testing/job_fixture.hpp"
#include "zebra/bank_reads.hpp"

namespace metest {

using xtavo_test::book;
using xtavo_test::book_words;

// A raw strip word.
struct Strip {
  int ipl, iqd, s, ph;
  int marker = 0;
  bool ignored = false;
};
inline int32_t strip_word(const Strip& t) {
  uint32_t w = static_cast<uint32_t>(std::abs(t.ph)) & 0xFFF;
  if (t.ph < 0) w |= 1u << 12;
  w |= static_cast<uint32_t>(t.s - 1) << 13;
  w |= static_cast<uint32_t>(t.ipl - 1) << 23;
  w |= static_cast<uint32_t>(t.iqd - 1) << 27;
  w |= static_cast<uint32_t>(t.marker) << 30;
  if (t.ignored) w |= 1u << 31;
  return static_cast<int32_t>(w);
}

// The words of MERA: 34 trigger words, the status words, then the regions.
inline std::vector<int32_t> mera_words(const std::vector<std::vector<Strip>>& regions,
                                       const std::vector<int32_t>& status = {0, 0, 0, 0}) {
  std::vector<int32_t> w = {34};
  w.insert(w.end(), 34, 0);
  w.push_back(static_cast<int32_t>(status.size()) + 1);
  w.push_back(static_cast<int32_t>(status.size()));
  w.insert(w.end(), status.begin(), status.end());
  w.push_back(static_cast<int32_t>(regions.size()));
  for (const auto& r : regions) {
    w.push_back(static_cast<int32_t>(r.size()));
    for (const Strip& s : r) w.push_back(strip_word(s));
  }
  return w;
}

// One region: strips first, first+1, ... with the given pulse heights, the
// marker changing where the list says a new cluster begins.
inline std::vector<Strip> profile(int ipl, int iqd, int first, const std::vector<int>& ph,
                                  const std::vector<int>& marker = {}) {
  std::vector<Strip> r;
  for (size_t k = 0; k < ph.size(); ++k)
    r.push_back({ipl, iqd, first + static_cast<int>(k), ph[k], marker.empty() ? 0 : marker[k]});
  return r;
}

class MeTest : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    MEINIT();
    // Every message printed however often earlier tests issued it.
    saved_limits_ = RECNTL;
    for (int s = 2; s <= 4; ++s) RECNTL.I(s) = 1000000;
    MEDEFF();
    me::reset_state();
    CRO.I(cro::kExperiment) = 2, CRO.I(cro::kRun) = 2500, CRO.I(cro::kEvent) = 1;
    new_event();
  }
  // A test that ended the job (MEFIN) released the link area, whose links
  // a wipe then no longer clears: they are forgotten as in a fresh job.
  void TearDown() override {
    if (MELINK.I(1) == 0)
      for (int k = mel::kMERA; k <= mel::kMETP; ++k) MELINK.I(k) = 0;
    RECNTL = saved_limits_;
    JobTest::TearDown();
  }
  decltype(RECNTL) saved_limits_;

  void new_event() {
    xtavo_test::new_event();
    if (!zebra::bank::live(RCLINK.I(lk::kDA))) RCLINK.I(lk::kDA) = book(RCLINK.I(lk::kREV), 3, "DA  ", 17, 0);
    if (!zebra::bank::live(RCLINK.I(lk::kMU))) RCLINK.I(lk::kMU) = book(RCLINK.I(lk::kREV), 7, "MU  ", 3, 2);
  }
  static int mera(const std::vector<int32_t>& w) { return book_words("MERA", RCLINK.I(lk::kDA), 13, w); }
  static int me() { return zebra::bank::link(RCLINK.I(lk::kMU), 2); }
  // MELC of (plane, region), 0 when none.
  static int melc(int ipl, int iqd) {
    using zebra::bank::link;
    return link(link(link(me(), 1), ipl), iqd);
  }
  // Word k of cluster c of a MELC bank.
  static int32_t cl(int l, int c, int k) { return zebra::bank::iword(l, 7 * (c - 1) + 1 + k); }
};

}  // namespace metest
