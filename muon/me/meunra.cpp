// The raw end-cap data unpacked into plain arrays, and printed strip by
// strip for the diagnostics.
#include <vector>

#include "muon/me/detail/meutil.hpp"
#include "muon/me/meplot.hpp"

using namespace me::detail;

namespace {
using fortran::I;
using fortran::X;
constexpr int kSlots = 4000;
}  // namespace

void MEUNRA(int MODE, int IQSEL, int& N, int32_t* IQ, int32_t* IPL, int32_t* IST, int32_t* IPH) {
  N = 1;
  const int lra = raw_bank("MEUNRA", "MEUNRA: LDA LE. 0", "MEUNRA: LMERA LE. 0 ");
  if (lra == 0) return;
  const bool quiet = MODE == -1;
  auto word = [&](int64_t k) { return k >= 1 && k <= nd(lra) ? iw(lra, static_cast<int>(k)) : 0; };
  const int ntrig = word(1), nextra = word(int64_t{ntrig} + 2), nreg = word(int64_t{ntrig} + nextra + 3);
  std::vector<RawRegion> regions;
  raw_regions(lra, "MEUNRA", regions);
  if (!quiet)
    print_line(fortran::format(X(1), " LINK DEBUG ", I(10, da()), I(10, lra), I(10, nd(lra)), I(10, ntrig),
                               I(10, nextra), I(10, nreg), I(10, regions.empty() ? 0 : regions.front().first)));
  for (const RawRegion& r : regions) {
    if (!quiet) print_line(fortran::format(X(1), " NSTR ", I(10, r.nstr)));
    if (r.nstr <= 0) continue;
    const int32_t w0 = iw(lra, r.first);
    const int q = strip_region(w0), p = strip_plane(w0);
    if ((IQSEL != 0 && q != IQSEL) || (MODE == 1 && p > 8) || (MODE == 2 && p < 9)) continue;
    if (MODE >= 0) print_line("  Q   P  ST   PH  TER  QID  PAPE  XY  DSP ");
    for (int k = 0; k < r.nstr; ++k) {
      const int32_t w = iw(lra, r.first + k);
      if (!in_record(w, q, p, "MEUNRA", "The ")) return;
      const int s = strip_number(w), ph = strip_ph(w);
      if (!quiet)
        print_line(fortran::format(X(1), I(2, q), I(4, p), I(4, s), I(5, ph), I(5, strip_ignored(w) ? 1 : 0),
                                   I(5, mepl::qid(p, q)), I(6, mepl::parallel(p) ? 1 : 2),
                                   I(4, mepl::measures_y(p) ? 2 : 1), I(5, strip_marker(w))));
      const int slot = std::min(N, kSlots) - 1;
      IQ[slot] = q, IPL[slot] = p, IST[slot] = s, IPH[slot] = ph;
      if (N < kSlots) ++N;
    }
  }
}
