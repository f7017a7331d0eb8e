// The Monte-Carlo run table read from arbitrary run-table files: the table
// stays within its 1000 entries with fractions rising to 1, and every
// simulated event gets a run of the table.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "dst/dst.hpp"
#include "dst/fixups/run_table.hpp"
#include "dst/fixups/tests/gnrl_event.hpp"
#include "dst/qg.hpp"
#include "fortran/hollerith.hpp"
#include "fuzz/files.hpp"
#include "fuzz/job.hpp"

namespace {

std::string sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xtavo_fuzz::once(xtavo_test::Start::Dst, sink, [] {});
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("xtavo-runtable-fuzz-" + std::to_string(::getpid()))).string();
  static const bool removed = (xtavo_fuzz::remove_at_exit(path), true);
  (void)removed;
  xtavo_fuzz::write_bytes(path, std::string(reinterpret_cast<const char*>(data), size));
  QGBARF.I(qgbar::kRunFirst) = 1;
  QGBARF.I(qgbar::kRunLast) = 999999;
  QGBARF.I(qgbar::kRunf) = 33;
  fortran::hollerith_pack(path + std::string(80 - path.size(), ' '),
                          std::span<int32_t>(QGBARF.at(qgbar::kRunfName), 20));
  QGBART.I(1) = 0;
  qgrun::last = {};
  fixuptest::gnrl_event({.exp = 1008, .event = size > 0 ? data[0] * 977 + 1 : 1, .ebea = 45.6f});
  int irun = 0, ievt = 0;
  QGRUEV(irun, ievt);
  const int n = QGBART.I(4);
  if (n < 1 || n > 1000 || QGBART.R(4004 + n) != 1.0f) __builtin_trap();
  bool found = false;
  for (int i = 1; i <= n; ++i) {
    if (i > 1 && !(QGBART.R(4004 + i) >= QGBART.R(4003 + i))) __builtin_trap();
    found = found || QGBART.I(4 + i) == irun;
  }
  if (!found || ievt != 1) __builtin_trap();
  sink.clear();
  return 0;
}
