// The likelihood reference file of arbitrary bytes opened, read and
// unpacked at one of the nominal energies (the input's length chooses it),
// then the W-pair end of job. No input may crash or hang, and no table,
// efficiency or matrix word may be other than a finite number.
//
// With XTAVO_FUZZ_WRITE_SEEDS naming a directory, the first call writes a
// seed there: every set of the 184 GeV names with a few references.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "fortran/hollerith.hpp"
#include "fuzz/files.hpp"
#include "fuzz/job.hpp"
#include "hbook/hbook.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwref.hpp"

namespace {

std::string sink;

void entries(int id, int n, float x) {
  hbook::book1(id, "ref", 20, 0.f, 100.f, 0.f);
  for (int k = 0; k < n; ++k) HF1(id, x + float(k), 1.f);
}

void write_seed(const std::string& dir) {
  hbook::reset_all();
  HLIMIT(-200000);
  int lrecl = 128, istat = 0;
  HROPEN(21, "SEED", dir + "/sets_184.rzhist", "NP", lrecl, istat);
  if (istat != 0) return;
  HMDIR("//SEED/WW", " ");
  for (const char* n : {"LS4Q184", "LSQLWW184", "LSQLQQ184", "RL4Q184", "PC4Q184", "PC4JL184A", "EVILTAU"}) {
    const std::string name = n;
    HMDIR("//SEED/WW/" + name, " ");
    HCDIR("//PAWC", " ");
    HMDIR("SET", "S");
    if (name == "LSQLWW184") entries(100, 5, 10), entries(9900, 10, 0), entries(1011, 4, 20), entries(11013, 3, 50);
    if (name == "LSQLQQ184") entries(9900, 8, 0), entries(1015, 6, 30), entries(520015, 2, 1);
    if (name == "RL4Q184") entries(99, 49, 0.5f), entries(98, 2, 0.5f), entries(9101, 8, 0), entries(9201, 4, 0);
    if (name == "EVILTAU") entries(1, 3, 5);
    HCDIR("//SEED/WW/" + name, " ");
    int icycle = 0;
    HROUT(0, icycle, " ");
    HCDIR("//PAWC", " ");
    HDDIR("//PAWC/SET");
  }
  HREND("SEED");
  hbook::reset_all();
}

template <size_t N>
void require_finite(const float* a) {
  for (size_t k = 0; k < N; ++k)
    if (!std::isfinite(a[k])) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xtavo_fuzz::once(xtavo_test::Start::Dst, sink, [] {
    WWINIT();
    if (const char* dir = std::getenv("XTAVO_FUZZ_WRITE_SEEDS")) write_seed(dir);
  });
  sink.clear();
  hbook::reset_all();
  HLIMIT(-200000);
  wwlhfi::reset();
  WWREF = {};
  WENRFS = {};
  PPREF = {};
  CROSSX.clear();
  static void (*const kSets[6])() = {WWI206, WWI200, WWI189, WWI184, WWI175, WWI161};
  kSets[size % 6]();
  const std::string path = xtavo_fuzz::input_file("wwlhin", ".rzhist", data, size);
  std::string name = path;
  name.resize(80, ' ');
  fortran::hollerith_pack(name, std::span<int32_t>(WWLHCM.at(2), 20));
  int ierr = 0;
  WWLHFI("O", ierr);
  if (ierr == 0) {
    WWLHIN(ierr);
    WWLHFI("C", ierr);
  }
  require_finite<sizeof(WWREF) / 4>(reinterpret_cast<const float*>(&WWREF));
  require_finite<sizeof(WENRFS) / 4>(reinterpret_cast<const float*>(&WENRFS));
  require_finite<sizeof(PPREF) / 4>(reinterpret_cast<const float*>(&PPREF));
  require_finite<20>(CROSSX.rat(1));
  require_finite<51>(WWRMAT.rat(1));
  WWFIN();
  hbook::reset_all();
  std::remove(path.c_str());
  return 0;
}
