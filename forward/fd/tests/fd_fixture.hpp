// The forward detectors' tests: FD and LM initialised while their cards are
// undefined, the job memories forgotten, an empty event of experiment 7, and
// helpers that book the raw tree, the dense data and the output banks.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ffread/ffread.hpp"
#include "forward/fd/fd.hpp"
#include "forward/fd/fk.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/banks.hpp"
#include "testing/job_fixture.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace fd_test {

class FdTest : public xtavo_test::JobTest {
 protected:
  FdTest() : JobTest(xtavo_test::Start::Framework) {}

  void SetUp() override {
    JobTest::SetUp();
    // FD and LM define their cards once, and again after a job of the
    // simulation or the sample writer started the card dictionary afresh.
    if (ffread::key_type("FDCABIT") < 0 || ffread::key_type("LMCUCUT") < 0) FDINIT(), LMINIT();
    fd::reset_state();
    // Every test sees its messages, however often earlier tests gave them.
    for (int w = 2; w <= 4; ++w) saved_limits_[w] = RECNTL.I(w), RECNTL.I(w) = 999999;
    FDGSET(0);
    FDGSET(7);
    FDMSW.clear();
    FDLINK.clear();
    FKOUT.clear();  // the last side's FK clusters, which FL reads
    RCNTRL.I(rc::kDdPack) = 0;
    RCNTRL.I(rc::kEventActive) = 1;  // a simulation job ends with none
    CRO.I(cro::kExperiment) = 7, CRO.I(cro::kRun) = 4567, CRO.I(cro::kEvent) = 1, CRO.I(cro::kDebug) = 0;
    xtavo_test::new_event();
    out.clear();
  }

  void TearDown() override {
    for (int w = 2; w <= 4; ++w) RECNTL.I(w) = saved_limits_[w];
    JobTest::TearDown();
  }

  // A message line as REPORT prints it for experiment 7, run 4567, event 1.
  static std::string msg(const std::string& routine, int code, char sev, const std::string& text) {
    char head[64];
    std::snprintf(head, sizeof head, " %-6s-%4d- %c%5d/%5d/%6d  ", routine.c_str(), code, sev, 7, 4567, 1);
    return head + text;
  }
  bool has(const std::string& routine, int code, char sev, const std::string& text) const {
    return printed(msg(routine, code, sev, text));
  }

  // DA with FDRA (4 links) at its link 14.
  static int book_fdra() {
    int da = RCLINK.I(lk::kDA);
    if (da == 0) da = RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 23, 0);
    if (int l = zebra::bank::down(da, 14)) return l;
    return xtavo_test::book(da, 14, "FDRA", 4, 0);
  }
  // The raw side bank of side s (6 data words, word 6 the side event) with
  // its side raw-data bank, in which the sub-detectors `dets` (numbers
  // 1-8: FE FL FT FB FK FF, trigger, FH) have a raw bank; returns the side
  // raw-data bank.
  static int book_side(int s, std::vector<int> dets, int event = 1, int words = 6) {
    const int fdra = book_fdra();
    std::vector<int32_t> w(words, 0);
    if (words >= 6) w[4] = 11, w[5] = event;
    const int raw = xtavo_test::book_words(s == 1 ? "FDRR" : "FDRL", fdra, s, w, 2);
    const int side = xtavo_test::book(raw, 1, "FDSR", 8, 0);
    for (int d : dets) {
      const int l = xtavo_test::book(side, d, "FDXX", d == 7 ? 3 : (d == 2 ? 2 : 0), 48);
      if (d == 7) xtavo_test::book(l, 3, "FDTP", 0, 9);
    }
    return side;
  }
  // A dense-data bank of the given words at link 4 of FDRA (online) or at
  // link 2 of FO (offline).
  static int book_fdd(const std::vector<int32_t>& w, bool online) {
    if (online) return xtavo_test::book_words("FDD ", book_fdra(), 4, w);
    return xtavo_test::book_words("FDD ", RCLINK.I(lk::kFO), 2, w);
  }
  // An empty dense side of version v: [2, v << 16].
  static std::vector<int32_t> empty_dense(int v) { return {2, v << 16, 2, v << 16}; }
  static int fd_bank() { return RCLINK.I(lk::kFD); }
  // A first run of the experiment: its geometry and the calibration
  // structure built afresh (the sub-detectors' defaults).
  static void first_run(int experiment) {
    for (int s = 1; s <= 2; ++s)
      if (int32_t l = zebra::bank::down(RCLINK.I(lk::kFOC), s)) MZDROP(ixstor(), l, " ");
    FDLINC.clear();
    CRO.I(cro::kExperiment) = experiment;
    FDGSET(0);
    FDGSET(experiment);
    FDCALR();
  }

 private:
  int saved_limits_[5] = {};
};

}  // namespace fd_test
