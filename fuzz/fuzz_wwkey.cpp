// The W-pair defaults card: arbitrary 80-character texts of WWDEFAULTS
// handed to WWKEY. A text loads one of the energy sets or is warned about;
// the block is blank afterwards and the nominal energy one of the sets'.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fortran/hollerith.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "testing/job.hpp"

namespace {

std::string sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xtavo_fuzz::once(xtavo_test::Start::Dst, sink, [] { WWINIT(); });
  sink.clear();
  std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 80));
  text.resize(80, ' ');
  int32_t words[20];
  fortran::hollerith_pack(text, words);
  for (int k = 1; k <= 20; ++k) WWDEFS.I(k) = words[k - 1];
  int32_t key[3];
  fortran::hollerith_pack(size > 80 && (data[80] & 1) ? "WWDEFXXXXXXX" : "WWDEFAULTS  ", key);
  int irc = -1;
  WWKEY(key, irc);
  if (irc != 0) __builtin_trap();
  for (int k = 1; k <= 20; ++k)
    if (WWDEFS.I(k) != fortran::hollerith("    ")) __builtin_trap();
  const int e = WWLHCM.I(kWwNomEcm);
  if (e != 161 && e != 171 && e != 184 && e != 189 && e != 200 && e != 206) __builtin_trap();
  return 0;
}
