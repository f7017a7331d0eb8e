// The silicon-improvement tests' job: messages of every code shown, the
// QGSIZL, QGSIZR and QGSIZV cards at their defaults, the job's improvement
// state new; the cards, the event header, the dE/dx selection and the
// field and material words of /CTOCR/ restored and the silicon geometries
// booked dropped after the test.
#pragma once
#include <string>

#include "dst/fixups/fixups.hpp"
#include "dst/fixups/qgdx.hpp"
#include "framework/blocks.hpp"
#include "dst/qg.hpp"
#include "testing/job_fixture.hpp"
#include "testing/si_geometry.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/silicon/silicon.hpp"

namespace fixuptest {

class SizlTest : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    xtavo_test::si_version();
    SIZINI();  // the silicon banks' link area and formats, as its initialisation
    saved_top_ = RCHTOP[20];
    xtavo_test::si_database_for(1007);  // the simulated events of these tests
    saved_cro_ = CRO, saved_par_ = DXPAR, saved_dat_ = DXDAT, saved_ctocr_ = CTOCR;
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 1000000;
    saved_ = QGSIZC;
    for (int k = 1; k <= 10; ++k) QGSIZC.I(k) = 0;
    for (int k = 11; k <= 110; ++k) QGSIZC.R(k) = -99.0f;
    QGSIZC.I(qgsz::kVersion) = 0;
    qgsizl::forget();
    qgsizs::forget();
    qgsizo::forget();
  }
  void TearDown() override {
    QGSIZC = saved_;
    CRO = saved_cro_, DXPAR = saved_par_, DXDAT = saved_dat_, CTOCR = saved_ctocr_;
    RCHTOP[20] = saved_top_;
    xtavo_test::SiGeometry::drop();
    qgsizl::forget();
    qgsizo::forget();
    JobTest::TearDown();
  }

 private:
  decltype(QGSIZC) saved_;
  std::string saved_top_;
  decltype(CRO) saved_cro_;
  decltype(DXPAR) saved_par_;
  decltype(DXDAT) saved_dat_;
  decltype(CTOCR) saved_ctocr_;
};

}  // namespace fixuptest
