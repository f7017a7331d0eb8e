// The silicon helpers: experiment numbers, the calibration structure,
// booking and chain searches.
#include "tracking/silicon/detail/siutil.hpp"

#include "fortran/format.hpp"

namespace si::detail {

using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::live;

int sim_experiment() { return SZFLAG.I(szflag::kSimExperiment); }

int sict() {
  const int dac = RCLINK.I(lk::kDAC);
  const int l = zebra::bank::ns(dac) >= 20 ? down(dac, 20) : 0;
  SILINK.I(silk::kSict) = live(l) ? l : 0;
  return SILINK.I(silk::kSict);
}

int sige() {
  const int l = down(sict(), 1);
  SILINK.I(silk::kSige) = live(l) ? l : 0;
  return SILINK.I(silk::kSige);
}

int book(int div, int32_t& sup, int jb, std::string_view id, int nl, int ns, int nd, int ioch) {
  int32_t l = 0;
  MZBOOK(div, l, sup, -jb, id, nl, ns, nd, ioch, 0);
  return l;
}

int find(int head, int number) {
  for (int l : zebra::bank::chain(head))
    if (iword(l, 1) == number) return l;
  return 0;
}

std::string dfield(double x) {
  std::string f = fortran::field(fortran::E(10, 2, x));
  if (const auto k = f.rfind('E'); k != std::string::npos) f[k] = 'D';
  return f;
}

}  // namespace si::detail

void si::reset_state() {
  si::detail::forget_link_area();
  si::detail::forget_alignment_request();
  si::detail::forget_bad_channel_choice();
}
