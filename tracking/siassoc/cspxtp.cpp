// The printout of the extrapolations of the CS tracks to the silicon.
#include <cmath>
#include <string>

#include "tracking/siassoc/detail/csprint.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "zebra/zebra.hpp"

namespace {

using cs::print::root;
using fortran::F;
using fortran::I;
using fortran::X;
using zebra::bank::link;
using zebra::bank::live;

}  // namespace

void CSPXTP(int itrk) {
  const int top = cs::print::cs_tree();
  if (!top) return;
  if (!cs::print::interactive())
    cs::print::title(fortran::format(X(15), "Silicon Extrapolations for event", I(6, cs::print::internal_event())), 38,
                     '=');
  print_line(fortran::format(X(1), "Trk", X(1), "Brl", X(1), "Lad", X(1), "Det", X(7), "r", X(6), "phi", X(8), "z", X(6),
                             "pt", X(6), "phi", X(7), "pz", X(5), "errs", X(4), "errz", X(3), "dsedge", X(3), "dzedgd",
                             X(3), "dzedgl", X(3), "dzedgb"),
             1, 0);
  int last_track = -1;
  std::string last_name;
  for (int ct : zebra::bank::chain(link(RCLINK.I(lk::kCS), 3))) {
    if (itrk != 0 && IQ(ct + 1) != itrk) continue;
    for (int cf : zebra::bank::chain(link(ct, 1))) {
      std::string name;
      CSNAME(IQ(cf + 2), name);
      if (live(link(cf, 7))) ZSORTI(ixstor(), LQ(cf - 7), 2);
      for (int x : zebra::bank::chain(link(cf, 7))) {
        auto q = [x](int k) { return double(Q(x + k)); };
        const bool first = IQ(ct + 1) != last_track || name != last_name;
        fortran::Line l;
        l << X(1);
        if (first) l << I(3, IQ(ct + 1)) << X(2);
        else l << X(3) << X(2);
        l << I(2, IQ(x + 1)) << X(1) << I(3, IQ(x + 2)) << X(1) << I(3, IQ(x + 3)) << F(8, 4, q(7)) << F(9, 4, q(8))
          << F(9, 4, q(6)) << F(8, 3, std::hypot(q(9), q(10))) << F(9, 4, std::atan2(q(10), q(9))) << F(9, 3, q(11))
          << X(1) << F(8, 4, root(q(12))) << F(8, 4, root(q(15))) << F(9, 4, q(18)) << F(9, 4, q(19))
          << F(9, 4, q(26)) << F(9, 4, q(27));
        print_line(l.take(), first ? 1 : 0, 0);
        last_track = IQ(ct + 1), last_name = name;
      }
    }
  }
}
