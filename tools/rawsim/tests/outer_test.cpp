// The outer detectors: their description read back from the stream it is
// written as, the truth entry points of a muon, and the extrapolation's
// entry points on the read description against that truth.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fortran/hollerith.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/vertex/ce/ce.hpp"
#include "tracking/vertex/field/field.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/fz.hpp"
#include "zebra/zebra.hpp"

namespace {

constexpr int kLun = 43;
const char* kDet[11] = {"", "TB", "PB", "PE", "EB", "EE", "HB", "HE", "HP", "MB", "ME"};

void open(const std::string& path, bool out) {
  fortran::OpenSpec sp;
  sp.file = path;
  sp.status = out ? fortran::FileStatus::Replace : fortran::FileStatus::Old;
  sp.form = fortran::FileForm::Unformatted;
  sp.access = fortran::FileAccess::Stream;
  ASSERT_EQ(fortran::uopen(kLun, sp), fortran::kIoOk);
  FZFILE(kLun, 900, out ? "XO" : "XI");
}

TEST(OuterDetectors, StreamTruthAndExtrapolation) {
  std::string sink;
  xtavo_test::start_job(xtavo_test::Start::Stores, std::getenv("XTAVO_SHOW_OUTER") ? nullptr : &sink);
  RECNTL.I(rec::kLimitS) = -2;
  if (!zebra::bank::live(RCLINK.I(lk::kCDC))) RBKRCO();
  RGINIT();  // GEANT's blocks and link areas, as the job sets them up
  CEINIT();  // the field map for the steppers, the energy binning
  const std::string path = "outer_init.fz";
  const std::vector<std::array<double, 7>> muons = {{0, 0, 0, 4.0, 1.2, 0.8, 1},
                                                    {0, 0, 0, -1.0, -1.6, 0.9, -1},
                                                    {0, 0, 0, 0.5, -0.4, 4.0, 1}};
  std::vector<std::array<double, 9>> truth;
  open(path, true);
  const int n = rawsim::outer_detectors(kLun, muons, truth);
  FZENDO(kLun, "T");
  fortran::uclose(kLun);
  ASSERT_GT(n, 8);
  // A barrel muon crosses TB, PB, EB, HB, MB in this order.
  std::vector<std::string> first;
  for (const auto& e : truth)
    if (e[0] == 0) first.push_back(kDet[int(e[1])]);
  EXPECT_EQ(first, (std::vector<std::string>{"TB", "PB", "EB", "HB", "MB"}));
  // The stream read back as a job reads its INIT file.
  geant::reset_geometry();
  open(path, false);
  int ierr = -1;
  RGETIN(kLun, ierr);
  FZENDI(kLun, "TX");
  fortran::uclose(kLun);
  std::remove(path.c_str());
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(GCNUM.NVOLUM, 11);
  const int lma = zebra::bank::link(GCLINK.JMATE, 4);
  EXPECT_EQ(zebra::bank::nd(zebra::bank::link(lma, 16)), 182);
  EXPECT_EQ(zebra::bank::nd(zebra::bank::link(lma, 18)), 546);
  // The extrapolation on the read description, FAST volume list.
  xtavo_test::new_event();
  const int nt = static_cast<int>(muons.size());
  int32_t top = 0, lcd = RCLINK.I(lk::kCD);
  MZBOOK(ixevent(), top, lcd, -4, "CT  ", nt, nt, nt + 1, 2, 0);
  IQ(top + 1) = nt;
  for (int k = 1; k <= nt; ++k) {
    const auto& m = muons[k - 1];
    int32_t l = 0, sup = top;
    MZBOOK(ixevent(), l, sup, -k, "CTTS", 5, 5, 48, 3, 0);
    IQ(l + 3) = 1;
    const double pt = std::hypot(m[3], m[4]);
    Q(l + 34) = float(m[3]), Q(l + 35) = float(m[4]), Q(l + 36) = float(m[5]);
    Q(l + 38) = float(std::sqrt(pt * pt + m[5] * m[5])), Q(l + 39) = float(pt), Q(l + 40) = float(m[6]);
    Q(l + 12) = float(std::atan2(m[4], m[3]));
  }
  CCE.I(cce::kExtrap) = fortran::hollerith("CT  ");
  CCE.I(cce::kGeom) = fortran::hollerith("FAST");
  CESETR();
  CEBAT();
  int compared = 0;
  for (const auto& e : truth) {
    const int k = int(e[0]) + 1, d = int(e[1]);
    std::string name = std::string(kDet[d]) + "  ";
    if (name == "HB  ") name = "HX  ";  // stored under HX in the FAST list
    int lp = 0;
    CEGETX(fortran::hollerith(name), zebra::bank::link(top, k), lp);
    SCOPED_TRACE(testing::Message() << "track " << k << " " << name);
    ASSERT_GT(lp, 0);
    // Within 1 mm at the calorimeters, 3 mm behind the iron.
    const double tol = d >= 9 ? 0.3 : 0.1;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(Q(lp + 3 + c), e[2 + c], tol) << c;
    const double p = std::sqrt(Q(lp + 6) * Q(lp + 6) + Q(lp + 7) * Q(lp + 7) + Q(lp + 8) * Q(lp + 8));
    EXPECT_NEAR(p, std::sqrt(e[5] * e[5] + e[6] * e[6] + e[7] * e[7]), 0.01);
    ++compared;
  }
  EXPECT_EQ(compared, n);
  geant::reset_geometry();
  geant::set_field(nullptr);
}

}  // namespace
