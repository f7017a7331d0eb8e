// The luminometer's calibration retrieval (SWCALR) over arbitrary database
// contents: the bytes opened as a calibration database with QOINI under the
// top FUZZ, then SWCALR at an experiment and run the input names, once
// listing the database's directories and once again with every item read
// anew. No input may crash or hang, and the run-constants store stays sound.
//
// With XTAVO_FUZZ_WRITE_SEEDS naming a directory, the first call writes the
// seed there: a database with items of each directory of the retrieval,
// valid from run 1 to 9999 of experiment 4.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "calib/qo/qo.hpp"
#include "forward/sw/sw.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/files.hpp"
#include "kernlib/kernlib.hpp"
#include "testing/calib_db.hpp"
#include "testing/job.hpp"
#include "zebra/bank_reads.hpp"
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
  SWINIT();
  SWSETR();
  if (RCLINK.I(lk::kRCO) == 0) RBKRCO();
  xtavo_fuzz::write_seeds_once(write_seeds);
}

bool sound() { return zebra::verify(ixcons(), "CLSU", false) == 0; }

// The SW calibration structure under DAC dropped: each input starts afresh.
void drop_calibration() {
  RCLINK.I(lk::kDAC) = zebra::bank::down(RCLINK.I(lk::kRCO), 3);
  if (int32_t l = zebra::bank::down(RCLINK.I(lk::kDAC), 22)) MZDROP(ixstor(), l, " ");
  // The dropped banks collected, so that no link area keeps their places.
  MZGARB(ixcons(), 0);
}

void write_seeds(const char* dir) {
  if (!xtavo_test::make_calib_db(kLun, std::string(dir) + "/items.rz", "FUZZ", {.lrec = 256, .nrec = 200})) return;
  const int32_t keys[9] = {4, 1, 1, 4, 9999, 0, 0, 0, 0};
  xtavo_test::put_items_and_close(kLun, "FUZZ",
                                  {{"//FUZZ/SWOF/SWXK", 256},
                                   {"//FUZZ/SWSV/SWSV", 10},
                                   {"//FUZZ/SWON/ZPOS_MON", 14},
                                   {"//FUZZ/SWON/DET_TEMP", 78}},
                                  keys, " ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  sink.clear();
  // The experiment, run and event of the retrieval: from the input's last
  // bytes; a tail of zeros asks for experiment 4, run 4200.
  int exp = 4, run = 4200, event = 1;
  if (size >= 4) {
    exp = 4 + data[size - 4] % 5;
    run = 4200 + (data[size - 3] | data[size - 2] << 8) % 6000;
    event = 1 + data[size - 1] * 400;
  }
  std::string file = xtavo_fuzz::input_file("swcal", ".rz", data, size);
  if (xtavo_test::open_calib_db(kLun, file, "FUZZ")) {
    sw::reset_state();
    drop_calibration();
    CRO.I(cro::kExperiment) = exp, CRO.I(cro::kRun) = run, CRO.I(cro::kEvent) = event;
    RCHTOP[21] = "FUZZ";
    for (int refresh : {0, 1}) {
      QOFLAG.I(qoflag::kNewExperiment) = 1 - refresh;
      QOFLAG.I(qoflag::kRefresh) = refresh;
      SWCALR();
      if (!sound()) __builtin_trap();
    }
    QOFLAG.I(qoflag::kNewExperiment) = QOFLAG.I(qoflag::kRefresh) = 0;
    RCHTOP[21] = "    ";
    drop_calibration();
    QOEND("FUZZ", " ");
  }
  fortran::uclose(kLun);
  QOEND(" ", "AW");
  zebra::rz::reset();
  std::remove(file.c_str());
  return 0;
}
