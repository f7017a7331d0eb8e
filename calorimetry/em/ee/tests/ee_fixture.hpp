// The EE tests' job: the cards at their defaults (EEINIT once a process),
// a fresh event with its EE top bank, the experiment chosen (run and event
// 0), and the processor's run banks (EEC, EECT) dropped after each test.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "calorimetry/em/ee/ee.hpp"
#include "dst/dst.hpp"
#include "fortran/hollerith.hpp"
#include "framework/framework.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "testing/job_fixture.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace xtavo_test {

class EeJobTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    EEINIT();
    ee::reset_state();
    ee::reset_temperature_sums();
    EESLNK();
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
    drop_run_banks();
    // The banks earlier tests dropped collected, as in a fresh job: a test
    // holding a bank of its own across bookings meets no garbage collection.
    MZGARB(ixcons(), 0);
    RCHTOP[8] = "    ";
    new_event();
    set_experiment(1);
    CRO.I(cro::kRun) = CRO.I(cro::kEvent) = 0;
    out.clear();
  }
  void TearDown() override {
    drop_run_banks();
    JobTest::TearDown();
  }

  static void set_experiment(int e) {
    CRO.I(cro::kExperiment) = e;
    CRO.I(cro::header(hword::kExpt)) = e;
    if (const int rev = RCLINK.I(lk::kREV); zebra::bank::nd(rev) >= 2)
      IQ(rev + 2) = e;
  }
  static int down(int l, int j) { return zebra::bank::down(l, j); }
  static void drop(int l) {
    int32_t x = l;
    if (zebra::bank::live(x)) MZDROP(ixstor(), x, "L");
  }
  static void drop_run_banks() {
    drop(down(RCLINK.I(lk::kDAC), 8));
    drop(down(RCLINK.I(lk::kECC), 5));
    EECLNK.clear();
  }
  // The process card and the run set-up.
  static void select(std::initializer_list<const char*> names) {
    for (int k = 1; k <= 20; ++k) eei(eef::kBa, k) = fortran::hollerith("    ");
    int k = 1;
    for (const char* n : names) eei(eef::kBa, k++) = fortran::hollerith(n);
    EESETR();
  }
  // A bank of reals at link j of sup in the run constants.
  static int reals(std::string_view name, int sup, int j, const std::vector<float>& v, int nl = 0) {
    const int l = book(sup, j, name, nl, static_cast<int>(v.size()), {.iod = 3, .div = ixcons()});
    for (size_t i = 0; i < v.size(); ++i) Q(l + 1 + static_cast<int>(i)) = v[i];
    return l;
  }
  static int ints(std::string_view name, int sup, int j, const std::vector<int32_t>& v, int nl = 0) {
    return book_words(name, sup, j, v, nl, {.div = ixcons()});
  }
};

}  // namespace xtavo_test
