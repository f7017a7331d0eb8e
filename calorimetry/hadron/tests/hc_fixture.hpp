// The hadron tests' job: HB and HE initialised once a process with their
// cards kept, a fresh event, the experiment chosen, and the run banks of the
// two processors (HBC, HEC, HTCT, HSCT) dropped after each test.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "calorimetry/hadron/hc.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "testing/job_fixture.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace xtavo_test {

class HcJobTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    static fortran::Common<57> defaults;
    static bool once = (HBINIT(), HEINIT(), defaults = HCCCOM, true);
    (void)once;
    HCCCOM = defaults;
    hc::reset_state();
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
    drop_run_banks();
    RCHTOP[9] = RCHTOP[10] = "    ";
    for (int k = 1; k <= 7; ++k) QOFLAG.I(k) = 0;
    new_event();
    set_experiment(5);
    out.clear();
  }
  void TearDown() override {
    drop_run_banks();
    JobTest::TearDown();
  }

  static void set_experiment(int e) {
    CRO.I(cro::kExperiment) = e;
    CRO.I(cro::header(2)) = e;
    if (const int rev = RCLINK.I(lk::kREV); zebra::bank::nd(rev) >= 2) IQ(rev + 2) = e;
  }
  static int down(int l, int j) { return zebra::bank::down(l, j); }
  static void drop(int l) {
    int32_t x = l;
    if (zebra::bank::live(x)) MZDROP(ixstor(), x, "L");
  }
  static void drop_run_banks() {
    drop(down(RCLINK.I(lk::kDAC), 9));
    drop(down(RCLINK.I(lk::kDAC), 10));
    drop(down(RCLINK.I(lk::kHCC), 1));
    drop(down(RCLINK.I(lk::kHCC), 2));
    HTCLNK.clear();
    HSCLNK.clear();
  }
  // The process card of HB (first word 2) or HE (7) and the run set-up.
  static void card(int first, std::initializer_list<const char*> names) {
    for (int k = 0; k < 5; ++k) HCCCOM.I(first + k) = fortran::hollerith("    ");
    int k = 0;
    for (const char* n : names) HCCCOM.I(first + k++) = fortran::hollerith(n);
  }
  // Both structures refreshed as at the first event of a run.
  static void calibrate() {
    HTSETR();
    HSSETR();
    HTCALR();
    HSCALR();
  }
  static int htct(int j) { return down(down(RCLINK.I(lk::kDAC), 9), j); }
  static int hsct(int j) { return down(down(RCLINK.I(lk::kDAC), 10), j); }
};

}  // namespace xtavo_test
