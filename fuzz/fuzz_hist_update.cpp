// Histogram files of arbitrary contents opened for update, as a HIST card
// with direction UPDA opens them: the file's objects read into memory, a
// histogram of the job's own booked, filled and written with every object,
// the file closed. When the update succeeded, the file opened again holds
// the job's histogram with its contents. No input may crash or hang.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/files.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"

namespace {
std::string sink;
constexpr int kOwn = 987654;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    kernlib::set_abend_handler([] { __builtin_trap(); });
    return true;
  }();
  (void)once;
  fortran::ucapture(6, &sink);
  sink.clear();
  hbook::reset_all();
  HLIMIT(-200000);
  const std::string path = xtavo_fuzz::input_file("histupd", ".rz", data, size);
  int lrec = 0, istat = 0;
  HROPEN(31, "FUZZ", path, "PU", lrec, istat);
  bool written = false;
  if (istat == 0) {
    HRIN(0, 9999, 0);
    if (!HEXIST(kOwn) && hbook::book1(kOwn, "own", 10, 0.0f, 10.0f, 0.0f)) {
      for (int k = 0; k < 10; ++k) HF1(kOwn, k + 0.5f, static_cast<float>(k));
      int icycle = 0;
      HROUT(0, icycle, " ");
      written = hbook::iquest(1) == 0;
    }
    HREND("FUZZ");
  }
  fortran::uclose(31);
  hbook::reset_all();
  if (written) {
    HLIMIT(-200000);
    lrec = 0;
    HROPEN(32, "BACK", path, "P", lrec, istat);
    if (istat != 0) __builtin_trap();  // the file the update wrote is readable
    HRIN(kOwn, 9999, 0);
    if (!HEXIST(kOwn) || HSUM(kOwn) != 45.0f) __builtin_trap();
    HREND("BACK");
    fortran::uclose(32);
    hbook::reset_all();
  }
  std::remove(path.c_str());
  fortran::ucapture(6, nullptr);
  return 0;
}
