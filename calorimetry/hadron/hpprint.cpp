// Printed tables of the event's pole-tip banks on the log unit.
#include <string>

#include "calorimetry/hadron/hp.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::F;
using fortran::I;
using fortran::X;

void log_line(const std::string& line) { fortran::uwrite_line(CRO.I(cro::kPrintUnit), line); }

// A count word of a bank, held as a real, cut to the words there are.
int count(int l, int word, int per, int first) {
  const int n = zebra::bank::int_part(Q(l + word));
  const int room = (zebra::bank::nd(l) - first + 1) / per;
  return n < 0 ? 0 : (n > room ? room : n);
}

}  // namespace

void HPPCAL() {
  const int top = RCLINK.I(lk::kHP);
  const int ca = zebra::bank::live(top) ? zebra::bank::link(top, 1) : 0;
  if (!zebra::bank::live(ca) || zebra::bank::nd(ca) < 1) return;
  const int n = count(ca, 1, 2, 2);
  if (n > 0) {
    log_line(fortran::format("0   Number of Calibrated Towers =", I(4, n)));
    log_line(" Tower Number   Endcap   Sector    Tower   Energy");
    for (int k = 1; k <= n; ++k) {
      int e = 0, s = 0, t = 0;
      HPUNPT(zebra::bank::int_part(Q(ca + 2 * k)), e, s, t);
      log_line(fortran::format(X(10), I(3, k), I(9, e), I(9, s), I(9, t), F(9, 3, Q(ca + 2 * k + 1))));
    }
  }
  const int ms = 2 * n + 2;   // the strip count word
  if (zebra::bank::nd(ca) < ms) return;
  const int m = count(ca, ms, 1, ms + 1);
  if (m <= 0) return;
  log_line(fortran::format("    Number of Calibrated Strips =", I(4, m)));
  log_line(" Strip Number   Endcap   Sector    Layer    Strip");
  for (int k = 1; k <= m; ++k) {
    int e = 0, s = 0, l = 0, st = 0;
    HPUNPS(zebra::bank::int_part(Q(ca + ms + k)), e, s, l, st);
    log_line(fortran::format(X(10), I(3, k), I(9, e), I(9, s), I(9, l), I(9, st)));
  }
}
