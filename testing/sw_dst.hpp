// The luminometer's cluster records of an event and their way into a DST
// event, as the DST step writes them: for tests, benchmarks and the tools
// that fit the luminometer's corrections.
#pragma once

#include <cstdint>
#include <vector>

#include "dst/dst.hpp"
#include "forward/sw/sw.hpp"
#include "framework/framework.hpp"
#include "zebra/zebra.hpp"

namespace xtavo_test {

// The records of SWGC (140 words each), those of one kind (word 25) or all.
inline std::vector<std::vector<float>> sw_records(int kind = 0) {
  int n = 0;
  SWGNGC(n);
  std::vector<std::vector<float>> v;
  for (int i = 1; i <= n; ++i) {
    std::vector<float> r(140);
    SWGTGC(i, r.data());
    if (kind == 0 || static_cast<int>(r[24] + 0.5f) == kind) v.push_back(r);
  }
  return v;
}

// The records written into the packed bank of the current DST event, which
// gains its GNRL block bank (one block of no words) to hold it.
inline void sw_records_into_dst(const std::vector<std::vector<float>>& recs) {
  int32_t l = 0, lqg = qg::header();
  MZBOOK(ixevent(), l, lqg, -1, "GNRL", 4, 4, 1, 2, 0);
  IQ(l - 5) = 1;
  SWGCBK();
  for (const auto& v : recs) SWGCFL(v.data());
  SWGCEN();
  SWTCBK();
  SWTCEN();
  SWBDST();
}

}  // namespace xtavo_test
