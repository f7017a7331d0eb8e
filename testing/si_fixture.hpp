// The fixture of the silicon lookup tests: a fresh job and event with the
// two-barrel geometry booked under DAC, dropped again after each test.
#pragma once
#include <cstdint>

#include "framework/blocks.hpp"
#include "testing/job.hpp"
#include "testing/job_fixture.hpp"
#include "testing/si_geometry.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace xtavo_test {

class SiGeometryTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    new_event();
    g.book();
    out.clear();
  }
  void TearDown() override {
    if (int32_t l = zebra::bank::down(RCLINK.I(lk::kDAC), 20)) MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
    JobTest::TearDown();
  }
  SiGeometry g;
};

}  // namespace xtavo_test

// The SI package's own tests: its cards at their defaults (SIINIT once per
// process) and its channel tables cleared, the link area declared, the
// first-call state forgotten, an empty event of a given experiment and run,
// and the default calibration structure (geometry, alignment, bad channels,
// run status) booked under DAC by the package's own builder.
#include "tracking/silicon/silicon.hpp"

namespace xtavo_test {

class SiJobTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    SIINIT();
    // The channel tables as initialisation clears them: a pedestal run of
    // an earlier test leaves its sums and pedestals in them.
    SILPED.clear(), SILNOI.clear(), SILBAD.clear();
    SILOGI.clear();
    si::reset_state();
    SILINA();
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
    new_event();
    CRO.I(cro::header(hword::kDat)) = 0;  // no record read yet: not a test-beam record
    set_experiment(1);
    out.clear();
  }
  void TearDown() override {
    drop_calibration();
    JobTest::TearDown();
  }

  // The run's and the record's experiment number, the simulation's left 0.
  static void set_experiment(int run_exp, int record_exp = -1) {
    CRO.I(cro::kExperiment) = run_exp;
    CRO.I(cro::header(hword::kExpt)) = record_exp < 0 ? run_exp : record_exp;
  }

  // SICT at link 20 of DAC, DAC booked with its 20 links when the job has none.
  static int book_sict() {
    const int div = ixcons();
    if (RCLINK.I(lk::kRCO) == 0) RBKRCO();
    if (zebra::bank::ns(RCLINK.I(lk::kDAC)) < 20) RCLINK.I(lk::kDAC) = SiGeometry::bank(RCLINK.I(lk::kRCO), 3, "DAC ", 21, 1, div);
    drop_calibration();
    return SiGeometry::bank(RCLINK.I(lk::kDAC), 20, "SICT", 4, 1, div);
  }
  // The default calibration structure of the current experiment numbers.
  static int book_defaults() {
    book_sict();
    SICADF();
    return zebra::bank::down(RCLINK.I(lk::kDAC), 20);
  }
  // The event's raw-data bank SIRA under DA and its SI bank booked by the
  // package; the SI bank's address.
  static int book_event_si() {
    const int da = SiGeometry::bank(RCLINK.I(lk::kREV), 3, "DA  ", 20, 1, ixevent());
    RCLINK.I(lk::kDA) = da;
    SiGeometry::bank(da, 20, "SIRA", 4, 3, ixevent());
    int iret = 0;
    SIZCHK(iret);
    return zebra::bank::down(RCLINK.I(lk::kCD), 8);
  }
  static void drop_calibration() {
    if (int32_t l = zebra::bank::down(RCLINK.I(lk::kDAC), 20)) MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
  }
};

}  // namespace xtavo_test
