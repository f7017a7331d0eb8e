// The pole-tip calibration write-back on arbitrary flat files: the eight
// files of units 81-88 (the input after two mode bytes, cut at 0x01 bytes),
// read under the card's key or the files' keys, with and without the
// prints, into a scratch database. Every record ends with its messages, no
// hang, and the real records hold numbers.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "calib/qo/qo.hpp"
#include "calorimetry/hadron/hc.hpp"
#include "calorimetry/hadron/hp.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "fuzz/job.hpp"
#include "testing/calib_db.hpp"
#include "testing/hadron_run.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/rz.hpp"

namespace {

std::string sink;
std::filesystem::path dir;

void set_up() {
  xtavo_fuzz::quiet_job(xtavo_test::Start::Framework, sink);
  xtavo_test::hadron_run();
  HPINIT();
  HPSETR();
  dir = std::filesystem::temp_directory_path() / ("fuzz_hpcalw_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
}

void numbers(int l) {
  for (int k = 1; k <= zebra::bank::nd(l); ++k)
    if (!std::isfinite(Q(l + k))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (set_up(), true);
  (void)ready;
  if (size < 2) return 0;
  const uint8_t mode = data[0], wanted = data[1];
  const std::string db = (dir / "hp.db").string();
  std::filesystem::remove(db);
  QOEND(" ", "AW");
  if (!xtavo_test::make_calib_db(72, db, "FZH")) return 0;
  HPCALR();
  for (int k = 18; k <= 27; ++k) HP5.I(k) = 0;
  HP5.I(hp::kUpdateOrder + 1) = mode & 4 ? 1 : 0;
  for (int k = 2; k <= 9; ++k) HP5.I(hp::kUpdateOrder + k) = wanted >> (k - 2) & 1;
  const int32_t valid[7] = {mode & 1 ? -1 : 5, 1, 1, 0, 0, 0, 0};
  for (int k = 0; k < 7; ++k) HP5.I(1 + k) = valid[k];
  CRO.I(cro::kDebug) = mode & 2 ? 1 : 0;
  HP1.I(hp::kPrintOrder + hp::kDBUP) = mode & 2 ? 1 : 0;
  // The units connected to their files, as the run-time would.
  size_t at = 2;
  for (int u = 81; u <= 88; ++u) {
    size_t end = at;
    while (end < size && data[end] != 1) ++end;
    const std::string path = (dir / ("fort." + std::to_string(u))).string();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(data + at, 1, end - at, f);
      std::fclose(f);
    }
    fortran::OpenSpec spec;
    spec.file = path;
    spec.status = fortran::FileStatus::Old;
    fortran::uopen(u, spec);
    at = end < size ? end + 1 : end;
  }
  RCHTOP[34] = "FZH ";
  HPCALW();
  if (RCHTOP[34] != "    ") __builtin_trap();
  for (int j : {hp::kHPSU, hp::kHPCU, hp::kHPCR}) numbers(hp::calib_bank(j));
  for (int u = 81; u <= 88; ++u) fortran::uclose(u, true);
  QOEND(" ", "AW");
  RZCLOS(" ", "A");
  fortran::uclose(72);
  CRO.I(cro::kDebug) = 0;
  sink.clear();
  return 0;
}
