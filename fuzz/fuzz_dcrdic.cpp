// The dictionary loader on arbitrary text: every load either counts its
// dictionary or reports why not, closes its unit, and books DCOD banks no
// shorter than their parameters and lists.
#include <cstdint>
#include <fstream>
#include <string>

#include "dst/compress/dc.hpp"
#include "dst/dst.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "fuzz/job.hpp"
#include "testing/job.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {
std::string sink;

void set_up() {
  xtavo_fuzz::quiet_job(xtavo_test::Start::Framework, sink);
  dc::define_fixed_groups();
  int v = qg::kProgramVersion;
  DCDEFI(v);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (set_up(), true);
  (void)ready;
  // Each input loads into a fresh tree, so the constants division stays small.
  if (int32_t l = dc::top()) MZDROP(ixstor(), l, " ");
  dc::book_top();
  dc::loaded() = static_cast<int32_t>(size % 7 == 0 ? 5 : 0);
  {
    std::ofstream f("fort.44", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fortran::OpenSpec s;
  s.file = "fort.44";
  s.status = fortran::FileStatus::Old;
  if (fortran::uopen(44, s) != 0) return 0;
  const int before = dc::loaded();
  int lun = 44;
  DCRDIC(lun);
  if (fortran::uopened(44)) __builtin_trap();
  if (dc::loaded() < before || dc::loaded() > before + 1 || dc::loaded() > dc::kMaxDicts) __builtin_trap();
  // Every code bank holds its parameters and the lists they count.
  if (const int lma = zebra::bank::link(dc::top(), 1))
    for (int g = 1; g <= dc::kAllGroups; ++g) {
      const int lba = zebra::bank::link(lma, g);
      for (int j = 1; j <= zebra::bank::nl(lba); ++j)
        for (int l : zebra::bank::chain(zebra::bank::link(lba, j))) {
          const int n = zebra::bank::nd(l);
          if (n < 4) __builtin_trap();
          const int npar = g > dc::kGroups ? 6 : n >= 5 && j > IQ(lba + 1) ? 5 : 4;
          const int64_t n1 = npar == 4 ? IQ(l + 4) : IQ(l + 2), n2 = npar == 4 ? 0 : IQ(l + 5);
          if (n1 < 0 || n2 < 0 || npar + n1 + n2 != n) __builtin_trap();
        }
    }
  sink.clear();
  return 0;
}
