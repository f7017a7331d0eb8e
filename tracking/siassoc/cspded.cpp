// Two printouts of the association: the gap and dead-region table of the
// run constants, and the candidate hits of each track as measured and as
// recomputed with the track.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/siassoc/detail/csstate.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::F;
using fortran::I;
using fortran::X;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::rword;

float barrel_radius(int barrel) {
  const int sige = SILINK.I(silk::kSige);
  if (!live(sige)) return 0;
  for (int b : zebra::bank::chain(link(sige, 1)))
    if (iword(b, 1) == barrel) return rword(b, 14);
  return 0;
}

}  // namespace

namespace cs {
float folded_azimuth(float d) {
  const float pi = fortran::pi<float>;
  if (!std::isfinite(d)) return std::nanf("");
  // Far turns in one step: float steps of 2 pi no longer change such a value.
  if (std::fabs(d) > 64 * pi) d = static_cast<float>(fortran::fold_angle(d));
  while (d > pi) d -= 2 * pi;
  while (d < -pi) d += 2 * pi;
  return d;
}

float positive_azimuth(float a) {
  const float two_pi = 2 * fortran::pi<float>;
  if (!std::isfinite(a)) return std::nanf("");
  // Far turns in one step: float steps of 2 pi no longer change such a value.
  if (std::fabs(a) > 64 * two_pi) a = static_cast<float>(fortran::fold_angle(a));
  while (a < 0) a += two_pi;
  while (a > two_pi) a -= two_pi;
  return a;
}
}  // namespace cs

void CSPDED() {
  print_line(fortran::format(X(15), "CS Gaps and Dead Regions for expt/run/event ", I(4, CRO.I(cro::kExperiment)),
                             "/", I(5, CRO.I(cro::kRun)), "/", I(6, CRO.I(cro::kEvent)), X(3), "(internal event",
                             I(6, CRO.I(cro::kEventsRead)), ")"),
             3, 0);
  print_line(std::string(15, ' ') + std::string(86, '-'));
  const int csc = RCLINK.I(cs::kCSC);
  if (!live(csc) || !live(link(csc, 1))) return;
  print_line(fortran::format(X(3), "ID", X(2), "Brl", X(2), "Lad", X(2), "Det", X(2), "Lad", X(2), "Det", X(7), "x",
                             X(7), "y", X(7), "z", X(7), "x", X(7), "y", X(7), "z", X(6), "phi", X(6), "phi", X(5),
                             "dist"));
  // By barrel, then ladder, then azimuth: the last sort decides first.
  ZSORT(ixstor(), LQ(RCLINK.I(cs::kCSC) - 1), 12);
  ZSORTI(ixstor(), LQ(RCLINK.I(cs::kCSC) - 1), 2);
  ZSORTI(ixstor(), LQ(RCLINK.I(cs::kCSC) - 1), 1);
  for (int l : zebra::bank::chain(link(RCLINK.I(cs::kCSC), 1))) {
    const float dist = cs::folded_azimuth(rword(l, 13) - rword(l, 12)) * barrel_radius(iword(l, 1));
    std::string s = fortran::format(X(2), I(3, IQ(l - 5)));
    for (int k = 1; k <= 5; ++k) s += fortran::format(X(2), I(3, iword(l, k)));
    for (int k = 6; k <= 11; ++k) s += fortran::field(F(8, 2, rword(l, k)));
    s += fortran::format(F(9, 4, rword(l, 12)), F(9, 4, rword(l, 13)), F(9, 4, dist));
    print_line(s);
  }
}

void CSPHIT() {
  print_line(fortran::format(X(15), "Track-updated Silicon Hits for event", I(6, CRO.I(cro::kEventsRead))), 3, 0);
  print_line(std::string(15, ' ') + std::string(42, '='));
  const int cd = RCLINK.I(lk::kCD);
  if (zebra::bank::nl(cd) <= 8 || !live(link(cd, 9))) return;
  const int cs = link(cd, 9);
  print_line(fortran::format(X(1), "Trk", X(5), "Hit", X(2), "Brl", X(1), "Lad", X(1), "Det", X(10), "r", X(7), "phi",
                             X(9), "z", X(9), "r", X(7), "phi", X(9), "z", X(10), "ds", X(4), "nsig", X(8), "dz", X(4),
                             "nsig"),
             1, 0);
  if (!live(link(cs, 3))) return;
  ZSORTI(ixstor(), LQ(link(RCLINK.I(lk::kCD), 9) - 3), 1);
  std::vector<int> tracks;
  for (int ct : zebra::bank::chain(link(link(RCLINK.I(lk::kCD), 9), 3))) tracks.push_back(ct);
  for (int ct : tracks) {
    const int cf = link(ct, 1);
    if (!live(cf)) continue;
    if (live(link(cf, 8))) ZSORTI(ixstor(), LQ(cf - 8), 1);
    for (int h : zebra::bank::chain(link(link(ct, 1), 8))) {
      const int ladder = iword(h, 2);
      int barrel = 0;
      SILTOB(ladder % 100, barrel);
      const int m = link(h, 1);
      std::string s = fortran::format(X(1), I(3, iword(ct, 1)), X(2), I(6, iword(h, 1)), X(2), I(3, barrel), X(1),
                                      I(3, ladder), X(1), I(3, iword(h, 3)));
      s += fortran::format(X(1), F(10, 4, rword(m, 11)), F(10, 4, cs::positive_azimuth(rword(m, 12))), F(10, 4, rword(m, 6)),
                           F(10, 4, rword(h, 11)), F(10, 4, cs::positive_azimuth(rword(h, 12))), F(10, 4, rword(h, 6)));
      s += fortran::format(X(2), F(10, 4, rword(h, 16)), F(8, 2, rword(h, 17)), F(10, 4, rword(h, 18)),
                           F(8, 2, rword(h, 19)));
      print_line(s);
    }
  }
}
