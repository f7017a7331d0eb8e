// The installation's detector description: the outer detectors' volumes
// (TB PB PE EB EE HB HE HP MB ME) with their materials and loss tables,
// as the simulation describes them, written as a GEANT initialisation
// stream. A job that reads it (FILE 'INIT') extrapolates its tracks through
// these volumes and so records the time-of-flight and presampler entries
// (written with records of 900 words).
//
//   mkinit FILE
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/vertex/ce/ce.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/fz.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkinit FILE\n");
    return 2;
  }
  std::string print;
  xtavo_test::start_job(xtavo_test::Start::Stores, &print);
  RECNTL.I(rec::kLimitS) = -2;
  if (!zebra::bank::live(RCLINK.I(lk::kCDC))) RBKRCO();
  RGINIT();
  CEINIT();  // the energy binning of the loss tables
  const std::string file = argv[1];
  constexpr int kLun = 43;
  fortran::OpenSpec sp;
  sp.file = file;
  sp.status = fortran::FileStatus::Replace;
  sp.form = fortran::FileForm::Unformatted;
  sp.access = fortran::FileAccess::Stream;
  if (fortran::uopen(kLun, sp) != fortran::kIoOk) {
    std::fprintf(stderr, "mkinit: cannot open %s\n", file.c_str());
    return 1;
  }
  FZFILE(kLun, 900, "XO");
  std::vector<std::array<double, 9>> entries;
  const int nvol = rawsim::outer_detectors(kLun, {}, entries);
  FZENDO(kLun, "T");
  fortran::uclose(kLun);
  if (nvol < 0) {
    std::fprintf(stderr, "mkinit: no description written\n%s", print.c_str());
    std::remove(file.c_str());
    return 1;
  }
  return 0;
}
