// The end-cap detector and trigger status of an event: per end cap from the
// raw data present and the status words of its RUN record, combined over
// both end caps (3 all well, 2 partly flagged, 1 off, 0 undetermined).
#include <bit>

#include "calorimetry/em/ee/detail/eeutil.hpp"
#include "fortran/format.hpp"

namespace {

using namespace ee::detail;
using fortran::I;

int bits(int32_t w, int n) { return std::popcount(static_cast<uint32_t>(w) & ((1u << n) - 1u)); }

// The detector status from the status bank s; t the trigger status.
void detector(int s, int& d, int& t) {
  auto w = [&](int k) { return iword(s, k); };
  if (w(1) != 0) return void(d = 1);
  int x = (w(2) == 1 || w(4) > 0) ? 6 : 0;
  if (w(3) == 1 || w(5) > 0) x += 6;
  if (x > 7) return void(d = t = 1);
  if (w(2) > 1 || w(3) > 1) return void(d = t = 2);
  float sick = 0.0f;
  for (int k = 6; k <= 18; ++k) sick += w(k) >= 3 ? 1.0f : w(k) >= 1 ? 0.5f : 0.0f;
  if (sick > 11.9f) return void(d = 1);
  if (sick > 0.0f) return void(d = 2);
  const int n = bits(w(19), 24) + bits(w(20), 24);
  d = n > 23 ? 1 : n == 0 ? 3 : 2;
}

// The trigger status from the trigger-status bank u.
void trigger(int u, bool ebra, int& t) {
  auto w = [&](int k) { return iword(u, k); };
  if (w(2) == 1) return void(t = w(3) == 1 ? 1 : 2);
  if (w(2) > 1 || w(3) > 0) return void(t = 2);
  if (const int n = bits(w(4), 24); n > 11) return void(t = 1);
  else if (n > 0) return void(t = 2);
  const int n = w(1);
  bool more = n > 2;
  if (n > 3 && w(5) != 0) t = 2;
  if (more && n > 5 && w(7) != 0) t = 2;
  if (more) {
    if (bits(w(6), 25) > 0) return void(t = 2);
    if (!ebra || (t == 0 && n == 5)) t = 2;
    if (n > 5) {
      if (w(8) == 1) return void(t = 1);
      if (w(8) > 1) return void(t = 2);
      if (const int m = bits(w(9), 12); m > 5) return void(t = 1);
      else if (m > 0) return void(t = 2);
    }
  }
  if (t == 0) t = 3;
}

int combine(int a, int b) {
  if (a == 0 || b == 0) return 0;
  if (a == 1 || b == 1) return 1;
  return a == 3 && b == 3 ? 3 : 2;
}

}  // namespace

void EESTAT(int& istat, int& itrig) {
  istat = itrig = 0;
  int a[3] = {0, 1, 1}, d[3] = {0, 0, 0}, t[3] = {0, 1, 1}, f = 0;
  const int da = alive(down(RCLINK.I(lk::kREV), 3));
  if (da != 0) {
    for (int l : zebra::bank::chain(alive(down(da, 8)))) {
      if ((iword(l, 4) >> 16) & 1) continue;
      const int e = iword(l, 2);
      if (e != 1 && e != 2) continue;
      t[e] = 0;
      const bool b = alive(down(l, 1)) != 0, p = alive(down(l, 2)) != 0, r = alive(down(l, 3)) != 0;
      if (alive(down(l, 6)) != 0 || (b && (p || r))) a[e] = 3;
      if (CRO.I(cro::kExperiment) == 2 && CRO.I(cro::kRun) <= 2299 && iword(l, 12) == 0 && iword(l, 14) == 0 &&
          iword(l, 15) == 0 && iword(l, 17) == 0)
        a[e] = 1;
    }
  }
  const bool ebra = alive(down(da, 6)) != 0;
  if (a[1] != 1 || a[2] != 1) {
    const int magf = alive(down(alive(down(RCLINK.I(lk::kDAC), 19)), 1)), scra = alive(down(da, 17));
    if (magf != 0 || scra != 0) {
      const float field = magf != 0 ? rword(magf, 1) : static_cast<float>(iword(scra, 3)) / 10000.0f;
      f = field > 4.0f ? 3 : 1;
    }
    if (ee::detail::eect() == 0) {
      REPORT("EESTAT", 1, Severity::warning, "No EECT bank, status cannnot be determined");
    } else {
      for (int e = 1; e <= 2; ++e)
        if (const int s = alive(down(record(eect::kRun, e), 4)); s != 0) detector(s, d[e], t[e]);
    }
  }
  if (ee::detail::eect() != 0)
    for (int e = 1; e <= 2; ++e)
      if (t[e] != 1)
        if (const int u = alive(down(record(eect::kRun, e), 5)); u != 0) trigger(u, ebra, t[e]);
  for (int e = 1; e <= 2; ++e)
    if (a[e] == 1) d[e] = 1;
  istat = combine(d[1], d[2]);
  if (istat == 2 && f != 3) istat = f;
  itrig = combine(t[1], t[2]);
  if (debug_level() != 0) {
    print_line(fortran::format("EESTAT: Event", I(4, CRO.I(cro::kExperiment)), "/", I(5, CRO.I(cro::kRun)), "/",
                               I(6, CRO.I(cro::kEvent)), " IDETST =", I(3, d[1]), I(3, d[2]), " IDSTAT =", I(3, istat)));
    print_line(fortran::format(fortran::X(30), " ITRIST =", I(3, t[1]), I(3, t[2]), " ITSTAT =", I(3, itrig)));
  }
}
