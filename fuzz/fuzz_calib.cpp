// Calibration exchange files over arbitrary bytes, read from a file on a
// logical unit as a job reads them: RGETCO on the constants stream, then
// the run preparation and calibration retrieval over what it read; and
// RGETCN on the same file taken as a data stream, at its first constants
// record. No input may crash or hang, and both stores stay sound.
//
// With XTAVO_FUZZ_WRITE_SEEDS naming a directory, the first call writes the
// seed files there: the run constants tree written with FZOUT under the
// record headers a job writes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/fz.hpp"
#include "testing/job.hpp"
#include "kernlib/kernlib.hpp"
#include "framework/processors.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"
#include "fuzz/files.hpp"
#include "fuzz/job.hpp"

namespace {

constexpr int kLun = 42;
std::string sink;

bool open_unit(const std::string& path, bool out, int lrec) { return xtavo_fuzz::open_fz_unit(kLun, path, out, lrec); }

void close_unit(bool out) {
  if (out) FZENDO(kLun, "TQ");
  else FZENDI(kLun, "TQ");
  fortran::uclose(kLun);
}

// A fresh run constants tree, as the start-up books it.
void fresh_constants() {
  MZWIPE(ixcons());
  RCLINK.I(lk::kRCO) = 0;
  RCLINK.I(lk::kHEAD) = 0;
  RCLINK.I(lk::kDAC) = 0;
  RBKRCO();
}

// A record header of the kind type, experiment exp, run run.
std::vector<int32_t> header(int type, int exp, int run, int n = 30) {
  std::vector<int32_t> h(static_cast<std::size_t>(n));
  h[0] = type;
  if (n > 1) h[1] = exp;
  if (n > 2) h[2] = run;
  if (n > 28) h[28] = 920101;
  if (n > 29) h[29] = 1200;
  return h;
}

// The constants tree with a DAC bank of dac_links links at link 3 of RCO.
void write_file(const std::string& path, const std::vector<std::vector<int32_t>>& heads, int dac_links,
                int dac_words) {
  fresh_constants();
  int32_t& lrco = RCLINK.I(lk::kRCO);
  if (dac_links >= 0 && IQ(lrco - 3) >= 3 && LQ(lrco - 3) == 0) {
    int32_t l = 0;
    MZBOOK(ixcons(), l, lrco, -3, "DAC ", dac_links, dac_links, dac_words, 2, 0);
    for (int k = 1; k <= dac_words; ++k) IQ(LQ(lrco - 3) + k) = 100 + k;
  }
  if (!open_unit(path, true, 900)) return;
  for (const auto& h : heads) {
    int ev = h[0] == 105 ? 1 : 0;
    if (h[0] >= 1000 && h[0] <= 2006) FZRUN(kLun, h[2] > 0 ? h[2] : 1, static_cast<int>(h.size()), h.data());
    FZOUT(kLun, ixcons(), lrco, ev, " ", 2, static_cast<int>(h.size()), h.data());
  }
  close_unit(true);
  fresh_constants();
}

void write_seeds(const std::string& dir) {
  write_file(dir + "/constants.fz", {header(105, 5, 5123)}, 23, 23);
  write_file(dir + "/constants_mc.fz", {header(105, 1007, 1007001)}, 23, 23);
  write_file(dir + "/small_dac.fz", {header(105, 3, 3001)}, 5, 4);
  write_file(dir + "/no_dac.fz", {header(105, 5, 5123)}, -1, 0);
  write_file(dir + "/run_then_constants.fz", {header(1001, 5, 5123), header(105, 5, 5123)}, 23, 23);
  write_file(dir + "/event_first.fz", {header(1, 5, 5123, 12), header(105, 5, 5123)}, 23, 23);
  write_file(dir + "/experiment_zero.fz", {header(105, 0, 0)}, 23, 23);
}

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_fuzz::quiet_job(xtavo_test::Start::Framework, sink);
  if (const char* d = std::getenv("XTAVO_FUZZ_WRITE_SEEDS")) write_seeds(d);
}

bool sound() {
  return zebra::verify(ixevent(), "CLSU", false) == 0 && zebra::verify(ixcons(), "CLSU", false) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  sink.clear();
  std::string path = xtavo_fuzz::input_file("calib", ".fz", data, size);
  int lrec = xtavo_fuzz::block_length(data, size);
  // The constants stream.
  fresh_constants();
  rcalib_reset();
  QOFLAG.I(qoflag::kReadInEvent) = QOFLAG.I(qoflag::kRefresh) = 0;
  if (open_unit(path, false, lrec)) {
    int ierr = 0;
    RGETCO(kLun, ierr);
    close_unit(false);
    if (!sound()) __builtin_trap();
    if (ierr == 0) {
      CRO.I(cro::kExperiment) = CRO.I(15 + 2);
      CRO.I(cro::kRun) = CRO.I(15 + 3);
      RCPREP();
      RGETCA();
      if (!sound()) __builtin_trap();
    }
  }
  // The same file as a data stream: the structure of its first constants
  // record into the event store, its DAC into the run constants.
  fresh_constants();
  MZWIPE(ixevent());
  if (open_unit(path, false, lrec)) {
    for (int i = 0; i < 20; ++i) {
      int nuh = 64;
      int32_t none = 0;
      FZIN(kLun, ixevent(), none, 1, "S", nuh, CRO.at(cro::kHeader));
      if (IQUEST(1) >= 4 || IQUEST(1) < 0) break;
      if (IQUEST(1) == 0 && nuh >= 1 && CRO.I(cro::kHeader) == 105) {
        CRO.I(cro::kHeaderWords) = nuh;
        int ierr = 0;
        RGETCN(kLun, ierr);
        break;
      }
    }
    close_unit(false);
    if (!sound()) __builtin_trap();
  }
  MZWIPE(ixevent());
  RCLINK.I(lk::kHEAD) = 0;
  std::remove(path.c_str());
  sink.clear();
  return 0;
}
