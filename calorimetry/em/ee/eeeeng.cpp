// EENG: the blocks of both end caps with their energies and errors in GeV,
// end cap by end cap in the order of the raw chain.
#include <algorithm>

#include "calorimetry/em/ee/detail/eeutil.hpp"
#include "fortran/format.hpp"

namespace {

using namespace ee::detail;

// The codes of three pairs of blocks whose cables were swapped in the
// first three experiments.
int unswapped(int code) {
  static constexpr int kPairs[3][2] = {{22425, 22326}, {12326, 12226}, {12622, 12524}};
  for (const auto& p : kPairs) {
    if (code == p[0]) return p[1];
    if (code == p[1]) return p[0];
  }
  return code;
}

}  // namespace

void EEEENG() {
  if (ee::detail::debug_level() > 1) REPORT("EEEENG", 1, Severity::info, "EEEENG called");
  int32_t& top = RCLINK.I(lk::kEE);
  if (ee::detail::ee_top() == 0) return;
  if (int32_t old = alive(down(top, 2)); old != 0) MZDROP(ixstor(), old, "L");
  EELINK.I(eel::kEENG) = 0;
  const int first = ee::detail::first_eera();
  if (first == 0) return REPORT("EEEENG", 2, Severity::warning, "No EE raw data found");
  // Only blocks that will be filled are counted: an end cap without its
  // block list or its energies adds none.
  auto energies = [](int l) {
    const int e1 = alive(down(l, 3)), e2 = e1 != 0 ? alive(LQ(e1)) : 0;
    return e2 != 0 ? e2 : e1;
  };
  auto blocks = [&](int l) {
    const int n = iword(l, 12), rb = alive(down(l, 1)), re = energies(l);
    if (n <= 0 || rb == 0 || re == 0) return 0;
    return std::min({n, zebra::bank::nd(rb), zebra::bank::nd(re)});
  };
  int ndigi = 0;
  for (int l : zebra::bank::chain(first)) ndigi += blocks(l);
  int32_t& eng = EELINK.I(eel::kEENG);
  eng = ee::detail::book(ixevent(), top, 2, eebank::kEENG, 3 * ndigi + 1);
  Q(eng + 1) = static_cast<float>(ndigi);
  if (ee::detail::debug_level() > 1)
    REPORT("EEEENG", 3, Severity::info, fortran::format("EENG bank lifted with NDIGI=", fortran::I(5, ndigi)));
  const bool swaps = !LEEMCF() && CRO.I(cro::kExperiment) < 4;
  int t = 0;
  for (int l : zebra::bank::chain(ee::detail::first_eera())) {
    if (iword(l, 12) == 0) continue;
    const int e = iword(l, 2);
    if (alive(down(l, 1)) == 0) {
      REPORT("EEEENG", 4, Severity::error, endcap_text("No EERB bank for endcap", e));
      continue;
    }
    if (alive(down(l, 3)) == 0) {
      REPORT("EEEENG", 5, Severity::error, endcap_text("No EERE bank for endcap", e));
      continue;
    }
    const int n = blocks(l), rb = down(l, 1), re = energies(l);
    const int rr = zebra::bank::nl(re) >= 1 ? alive(down(re, 1)) : 0;
    for (int i = 1; i <= n && t < ndigi; ++i, ++t) {
      int code = IQ(rb + i);
      if (code < 10000 && (e == 1 || e == 2)) code += 10000 * e;  // the end cap in the block code
      if (swaps) code = unswapped(code);
      Q(eng + 3 * t + 2) = static_cast<float>(code);
      Q(eng + 3 * t + 3) = static_cast<float>(IQ(re + i)) / 1000.0f;
      Q(eng + 3 * t + 4) = static_cast<float>(iword(rr, i)) / 1000.0f;
    }
  }
}
