// The luminometer's clusters ordered by one of their words, for the
// shower-profile picture.
#include <algorithm>
#include <cstdlib>

#include "forward/sw/detail/swutil.hpp"
#include "forward/sw/sw.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"

namespace {
constexpr int kWords = 140;  // words of a cluster record
}

void SWSORT(int key) {
  if (sw::fo() == 0) return REPORT("SWSORT", 1, Severity::error, "No FO bank!");
  const int sw = sw::sw_bank();
  if (!zebra::bank::live(sw)) return REPORT("SWSORT", 2, Severity::error, "No SW bank!");
  const int gc = zebra::bank::down(sw, 1);
  if (!zebra::bank::live(gc)) return REPORT("SWSORT", 3, Severity::error, "No SWGC bank!");
  if (key == 0 || std::abs(key) > kWords)
    return REPORT("SWSORT", 4, Severity::error, fortran::format("A key of", fortran::I(12, key), " is bad"));
  // Records from word 3, as many as the bank holds.
  const int n = std::clamp(IQ(gc + 1), 0, (zebra::bank::nd(gc) - 2) / kWords);
  auto value = [&](int r) { return Q(gc + 2 + kWords * r + std::abs(key)); };
  // Adjacent exchanges over the shrinking unsorted part: equal keys keep
  // their order.
  for (int last = n - 1; last > 0; --last)
    for (int r = 0; r < last; ++r)
      if (key > 0 ? value(r) < value(r + 1) : value(r) > value(r + 1))
        std::swap_ranges(&IQ(gc + 3 + kWords * r), &IQ(gc + 3 + kWords * r) + kWords, &IQ(gc + 3 + kWords * (r + 1)));
}
