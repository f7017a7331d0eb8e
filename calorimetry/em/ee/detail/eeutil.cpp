// The EE helpers: booking, the calibration structure, messages.
#include "calorimetry/em/ee/detail/eeutil.hpp"

#include <algorithm>

#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "kernlib/kernlib.hpp"

namespace ee::detail {

int book(int div, int32_t& sup, int jb, std::string_view id, int nl, int ns, int nd, int ioch) {
  int32_t l = 0;
  if (ioch == 2 || ioch == 3) {
    MZBOOK(div, l, sup, -jb, id, nl, ns, nd, ioch, 0);
  } else {
    MZBOOK(div, l, sup, -jb, id, nl, ns, nd, ioch_4i_f_words(), 0);
  }
  return l;
}

const Descriptor& descriptor(eebank::Bank b) {
  static constexpr Descriptor kDesc[9] = {{"EE  ", 4, 4, 10, 2}, {"EENG", 0, 0, 0, 3},   {"EECH", 1, 1, 12, 3},
                                          {"EECL", 9, 7, 28, 0}, {"EEBL", 0, 0, 0, 3},   {"EEFH", 1, 1, 12, 3},
                                          {"EEC ", 20, 20, 20, 2}, {"EECU", 0, 0, 6, 3}, {"EECT", 26, 26, 26, 2}};
  return kDesc[b];
}

int book(int div, int32_t& sup, int jb, eebank::Bank b, int ndata) {
  const Descriptor& d = descriptor(b);
  return book(div, sup, jb, d.name, d.nl, d.ns, d.nd > 0 ? d.nd : ndata, d.io == 0 ? ioch_4i_f() : d.io);
}

const int32_t* ioch_4i_f_words() {
  static int32_t io[4] = {};
  static const bool made = (MZIOCH(io, 4, "4I -F"), true);
  (void)made;
  return io;
}

int32_t ioch_4i_f() { return ioch_4i_f_words()[0]; }

int eect() {
  const int dac = RCLINK.I(lk::kDAC);
  const int l = alive(down(dac, 8));
  EECLNK.I(eecl::kEECT) = l;
  return l;
}

int eect_link(int j) { return alive(down(eect(), j)); }

int ee_top() {
  const int l = alive(down(RCLINK.I(lk::kEC), 5));
  RCLINK.I(lk::kEE) = l;
  return l;
}

int first_eera() {
  const int da = alive(down(RCLINK.I(lk::kREV), 3));
  RCLINK.I(lk::kDA) = da;
  return alive(down(da, 8));
}

void stamp_header(int head, const float* constants) {
  int date = 0, time = 0;
  DATIME(date, time);
  Q(head + 3) = static_cast<float>(CRVER.I(53));
  Q(head + 4) = static_cast<float>(date);
  Q(head + 5) = static_cast<float>(time);
  for (int k = 0; k < 6; ++k) Q(head + 7 + k) = constants[k];
}

std::string endcap_text(std::string_view text, int e) { return fortran::format(text, fortran::I(2, e)); }

bool dump_event() {
  const int n = CRO.I(cro::kEventsRead), first = eei(eef::kDump, 1), last = eei(eef::kDump, 2);
  const int every = std::max(1, eei(eef::kDump, 3));
  return n >= first && n <= last && (n - first) % every == 0;
}

}  // namespace ee::detail
