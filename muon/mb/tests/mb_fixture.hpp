// The MB test fixture: a fresh job with MB initialised once, an empty event
// with DA, MBRA and MU, and a small hand-made chamber layout.
#pragma once
#include <cmath>
#include <vector>

#include "testing/job_fixture.hpp"
#include "muon/mb/mb.hpp"
#include "zebra/bank_reads.hpp"

namespace mbtest {

using xtavo_test::book;
using xtavo_test::book_words;

class MbTest : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    MBINIT();
    CMBSTA.clear();
    MBCOK.clear();
    mb::reset_state();
    new_event();
  }

  // A new event: REV with the framework's tree, DA with 12 links and MBRA
  // (6 links, 15 data words).
  void new_event() {
    xtavo_test::new_event();
    RCLINK.I(lk::kDA) = book(RCLINK.I(lk::kREV), 3, "DA  ", 12, 0);
    mbra_ = book(RCLINK.I(lk::kDA), 12, "MBRA", 6, 15);
    if (!zebra::bank::live(RCLINK.I(lk::kMU))) RCLINK.I(lk::kMU) = book(RCLINK.I(lk::kREV), 7, "MU  ", 3, 2);
  }
  int mbra() const { return zebra::bank::link(RCLINK.I(lk::kDA), 12); }

  // Chambers ch = 1..3 stacked in the roof at y = 500, 550, 600 cm; wire
  // 2ch-1 at x = -15, 2ch at x = +15; drift along x; z along the wire.
  static void layout() {
    for (int w = 1; w <= kMbWires; ++w) {
      const int ch = (w + 1) / 2;
      mbc::centre(w, 1) = (w % 2 == 1) ? -15.0f : 15.0f;
      mbc::centre(w, 2) = 450.0f + 50.0f * ch;
      mbc::centre(w, 3) = 0;
      mbc::azimuth(w) = 0;
      mbc::xslope(w) = mbc::yslope(w) = 0;
      mbc::orient(w) = 1;
      mbc::length(w) = 400;
      mbc::calf(w, 5) = 0;
    }
    MBVOLS.I(1) = kMbWires;
    MBRCFF.I(mbr::kGeom) = 1;
  }

  // A local-coordinate bank at MB link 1 (16 words a coordinate).
  struct Local {
    int wire;
    double drift, z;
    double ec = 33, em = 2.2, ef = 0.35;
  };
  static int local_bank(const std::vector<Local>& hits) {
    std::vector<int32_t> w = {static_cast<int32_t>(hits.size()), 16, 2, 1};
    for (const Local& h : hits) {
      const int32_t z = static_cast<int32_t>(h.z * 1e4);
      std::vector<int32_t> c = {h.wire, static_cast<int32_t>(h.drift * 1e4), z, 0, z, z, z,
                                static_cast<int32_t>(h.ec * 1e4), static_cast<int32_t>(h.em * 1e4),
                                static_cast<int32_t>(h.ef * 1e4), 0, 0, 0, 0, 0, 0};
      w.insert(w.end(), c.begin(), c.end());
    }
    return book_words("MBLC", RCLINK.I(lk::kMB), 1, w);
  }
  void mb_bank() {
    int32_t l = 0;
    MZBOOK(QVBANK.I(qvbank::kEvent), l, RCLINK.I(lk::kMU), -1, "MB  ", 4, 4, 2, 2, 0);
    RCLINK.I(lk::kMB) = l;
  }

  int mbra_ = 0;
};

}  // namespace mbtest
