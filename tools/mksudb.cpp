// The installation's run-conditions database: the records the sample runs
// read, written through the calibration database into a new file.
//
//   mksudb FILE
#include <array>
#include <cstdio>
#include <string>

#include "calib/qo/qo.hpp"
#include "calib/su/sudb.hpp"
#include "framework/blocks.hpp"
#include "testing/job.hpp"
#include "tools/samples/samples.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mksudb FILE\n");
    return 2;
  }
  std::string print;
  xtavo_test::start_job(xtavo_test::Start::Stores, &print);
  const std::string file = argv[1];
  std::remove(file.c_str());
  constexpr int kLun = 21;
  bool ok = su::db::create(kLun, file);
  std::array<float, 3> spot{}, error{}, width{};
  for (int k = 0; k < 3; ++k) {
    spot[k] = static_cast<float>(samples::kBeamSpot[k]);
    error[k] = static_cast<float>(samples::kBeamSpotError[k]);
    width[k] = static_cast<float>(samples::kBeamWidth[k]);
  }
  // the simulated samples: one beam spot for every run
  ok = ok && su::db::put_beam_spot("EMC", {samples::kExperiment, 1}, 1, spot, error, width);
  su::db::close(kLun);
  if (!ok) {
    std::fprintf(stderr, "mksudb: cannot write %s (calibration database error %d)\n%s", file.c_str(),
                 QOFLAG.I(qoflag::kError), print.c_str());
    std::remove(file.c_str());
    return 1;
  }
  return 0;
}
