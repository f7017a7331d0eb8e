// The CS package's own tests: its cards at their defaults (CSINIR once per
// process), the link area declared, the kept state forgotten and an empty
// event of a given experiment and run.
#pragma once
#include <string>
#include <vector>

#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "testing/job_fixture.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "testing/si_geometry.hpp"
#include "tracking/siassoc/detail/csstate.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/vertex/cx/cx.hpp"

namespace xtavo_test {

class CsJobTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    static fortran::Common<1456> defaults;
    static bool once = (CSINIR(), defaults = CSFFRD, true);
    (void)once;
    CSFFRD = defaults;
    CSLOGI.clear();
    CSDBUG.clear();
    CSLINC.clear();
    cs::reset_state();
    cs::state().inir_calls = 1;
    cs::declare_links();
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
    // A fresh statistics tree: CSS below CDS goes.
    if (zebra::bank::nl(zebra::bank::down(RCLINK.I(lk::kRST), 4)) >= 9) {
      int32_t& cds = LQ(RCLINK.I(lk::kRST) - 4);
      if (zebra::bank::live(LQ(cds - 9))) MZDROP(ixstor(), LQ(cds - 9), "L");
    }
    new_event();
    header(1007, 4711);
    out.clear();
  }
  void TearDown() override {
    if (int32_t l = zebra::bank::down(RCLINK.I(lk::kDAC), 20)) MZDROP(ixstor(), l, " ");
    JobTest::TearDown();
  }

  // Crash messages go on instead of ending the test program.
  struct GoOnAfterCrash {
    int saved = ZSTATE.I(zstate::NQPHAS);
    GoOnAfterCrash() { ZSTATE.I(zstate::NQPHAS) = -2; }
    ~GoOnAfterCrash() { ZSTATE.I(zstate::NQPHAS) = saved; }
  };

  static void header(int exp, int run) {
    CRO.I(cro::header(2)) = exp, CRO.I(cro::header(3)) = run;
    CRO.I(cro::kExperiment) = exp, CRO.I(cro::kRun) = run;
  }
  // Words of a card from word first, each four characters.
  static void words(int first, int n, const std::vector<const char*>& w) {
    for (int k = 0; k < n; ++k) CSFFRD.I(first + k) = fortran::hollerith(k < int(w.size()) ? w[k] : "    ");
  }
  // The lines from the first equal to first, n of them (fewer at the end).
  std::vector<std::string> block(const std::string& first, size_t n) const {
    const auto l = lines();
    auto b = std::find(l.begin(), l.end(), first);
    if (b == l.end()) return {};
    return std::vector<std::string>(b, b + long(std::min<size_t>(n, size_t(l.end() - b))));
  }
};

// The same with the two-barrel test geometry under DAC and the CS tree of
// an event of experiment 7.
class CsGeometryTest : public CsJobTest {
 protected:
  void SetUp() override {
    CsJobTest::SetUp();
    header(7, 100);
    g.book();
    CSZEBR();
    out.clear();
  }
  SiGeometry g;
};

// The same with the geometry summary of the association made (ladder
// azimuths, barrel z edges, dead regions).
class CsSummaryTest : public CsGeometryTest {
 protected:
  void SetUp() override {
    CsGeometryTest::SetUp();
    CSSIGE();
    out.clear();
  }
};

}  // namespace xtavo_test
