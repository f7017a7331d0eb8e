// The calibration retrieval of the hadron calorimeters (HTCAIN, HSCAIN),
// the silicon detector (SICAIN) and the barrel muon chambers (MBCGET) over
// arbitrary database contents:
// the bytes opened as a calibration database with QOINI under the top
// FUZZ, then each retrieval at a run the input names, with and without the
// option that keeps what an earlier retrieval read. No input may crash or
// hang, and the run-constants store stays sound.
//
// With XTAVO_FUZZ_WRITE_SEEDS naming a directory, the first call writes the
// seed there: a database with a structure of each retrieval, valid from
// run 1 of experiment 1008.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "calib/qo/qo.hpp"
#include "calorimetry/hadron/hc.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fortran/units.hpp"
#include "fuzz/files.hpp"
#include "kernlib/kernlib.hpp"
#include "muon/mb/mb.hpp"
#include "testing/calib_db.hpp"
#include "testing/job.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/rz.hpp"
#include "zebra/zebra.hpp"

namespace {

constexpr int kLun = 44;
std::string sink;

void write_seeds(const char* dir);

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  kernlib::set_abend_handler([] { __builtin_trap(); });
  xtavo_test::start_job(xtavo_test::Start::Framework, &sink);
  RECNTL.I(rec::kLimitS) = -2;
  xtavo_fuzz::write_seeds_once(write_seeds);
}

bool sound() { return zebra::verify(ixcons(), "CLSU", false) == 0; }

void write_seeds(const char* dir) {
  if (!xtavo_test::make_calib_db(kLun, std::string(dir) + "/structures.rz", "FUZZ", {.lrec = 256, .nrec = 200}))
    return;
  const int32_t keys[9] = {1008, 1, 1, 0, 0, 0, 0, 0, 0};
  xtavo_test::put_items_and_close(kLun, "FUZZ",
                                  {{"//FUZZ/SISV/SIX1", 5, "SIX1"},
                                   {"//FUZZ/HTOF/HTHT", 5, "HTHT"},
                                   {"//FUZZ/HSOF/HSBH", 5, "HSBH"},
                                   {"//FUZZ/MBOF/GEOM", 5, "GEOM"}},
                                  keys, "N");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  sink.clear();
  // The run the retrievals ask for: from the input's last bytes.
  int32_t run = 4711;
  if (size >= 4) run = static_cast<int32_t>(data[size - 4] | data[size - 3] << 8 | data[size - 2] << 16) % 3000000;
  std::string file = xtavo_fuzz::input_file("cain", ".rz", data, size);
  if (xtavo_test::open_calib_db(kLun, file, "FUZZ")) {
    const int32_t keys[9] = {1000 + std::abs(run / 1000000) % 1001, std::max(1, std::abs(run % 1000000)), 1, 0, 0, 0, 0, 0, 0};
    for (const char* opt : {"D", "DN"}) {
      HTCAIN("FUZZ", keys, opt);
      if (!sound()) __builtin_trap();
      HSCAIN("FUZZ", keys, opt);
      if (!sound()) __builtin_trap();
      SICAIN("FUZZ", keys, opt);
      if (!sound()) __builtin_trap();
    }
    // The barrel muon chambers read their database of the card's top.
    CRO.I(cro::kExperiment) = keys[0], CRO.I(cro::kExperiment + 1) = keys[1], CRO.I(cro::kExperiment + 2) = 1;
    NMBDB.I(mbdb::kDbLength) = 1;
    MBDBAX[2] = "FUZZ";
    RCHTOP[12] = "    ";
    int iflag = 0;
    MBCGET(" ", iflag);
    if (!sound()) __builtin_trap();
    QOEND("FUZZ", " ");
  }
  fortran::uclose(kLun);
  QOEND(" ", "AW");
  zebra::rz::reset();
  std::remove(file.c_str());
  return 0;
}
