// Set 6: the track parameters of the DST bank QGCS by the silicon class of
// the track, r-phi ("SIX") and z ("SIZ"), the local hit coordinates and the
// primary vertex stored with the bank.
#include <cmath>
#include <cstdint>
#include <string>

#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "hbook/hbook.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/siassoc_monitor/detail/frame.hpp"
#include "tracking/siassoc_monitor/siassoc_monitor.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using csmon::book1;
using csmon::book2;
using csmon::fill;
using fortran::I;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

void book_classes() {
  struct Family { int id; const char* name; int nx; float lo, hi; };
  static const Family families[] = {{110, "log(p_T)", 90, -1, 2}, {120, "phi0", 360, 0, 360},
                                    {130, "d_0", 100, -1, 1},     {140, "cos(theta)", 100, -1, 1},
                                    {150, "z_0", 100, -20, 20},   {160, "z_0", 100, -1, 1}};
  static const char* const classes[] = {"", ", SI=00", ", SI=01", ", SI=10", ", SI=11"};
  for (const Family& f : families)
    for (int c = 0; c < 5; ++c) book1(f.id + c, std::string(f.name) + classes[c], f.nx, f.lo, f.hi);
  csmon::finish_directory();
  hbook::set_minimum(0, 0.0f);
}

void book() {
  HMDIR("SIX", " ");
  HMDIR("SIZ", " ");
  for (const char* sub : {"SIX", "SIZ"}) {
    HCDIR(std::string("//PAWC/CS/CSHIS6/") + sub, " ");
    book_classes();
  }
  csmon::enter(csmon::k6);
  book1(101, "Number of tracks in CSQG bank", 100, 0, 100);
  static const char* const ends[] = {"", ", SI(z)=00", ", SI(z)=01", ", SI(z)=10", ", SI(z)=11"};
  for (int c = 0; c < 5; ++c) book1(200 + c, std::string("ctheta, CJ endpoint") + ends[c], 100, -1, 1);
  book1(501, "x-local, SI hit 1", 100, -2.5f, 2.5f);
  book1(502, "x-local, SI hit 2", 100, -2.5f, 2.5f);
  book1(503, "z-local, SI hit 1", 100, -5, 5);
  book1(504, "z-local, SI hit 2", 100, -5, 5);
  book2(511, "(phi0,x-local SI hit 1)", 90, 0, 360, 50, -2, 2, 36);
  book2(512, "(phi0,x-local SI hit 2)", 90, 0, 360, 50, -2, 2, 36);
  book2(513, "(tandip,z-local SI hit 1)", 50, -2, 2, 50, -5, 5, 36);
  book2(514, "(tandip,z-local SI hit 2)", 50, -2, 2, 50, -5, 5, 36);
  csmon::book_vertex(600);
  csmon::finish_directory();
  hbook::set_minimum(0, 0.0f);
}

// The z-hit code of a barrel's hit word: 0 without a z hit.
int32_t z_code(int32_t w) {
  if (w / 100000 <= 0) return 0;
  return w / 100000 + 100000 + 1000 * ((w % 100000) / 1000) + 100 * ((w % 1000) / 100);
}

int silicon_class(bool barrel1, bool barrel2) { return barrel1 ? (barrel2 ? 3 : 2) : (barrel2 ? 1 : 0); }

void fill_classes(const char* sub, int cls, const float* v) {
  HCDIR(std::string("//PAWC/CS/CSHIS6/") + sub, " ");
  for (int f = 0; f < 6; ++f) fill(110 + 10 * f, v[f]);
  for (int f = 0; f < 6; ++f) fill(111 + 10 * f + cls, v[f]);
}

}  // namespace

void CSHIS6() {
  if (csmon::count_call(csmon::k6) == 1) csmon::make_directory(csmon::k6), book();
  csmon::enter(csmon::k6);
  int32_t& q = CSLINC.I(cslk::kQgcs);
  q = link(RCLINK.I(lk::kCS), 1);
  if (!live(q)) return REPORT("CSHIS6", 1, Severity::warning, "No CSQG bank found");
  const int64_t words = nd(q);
  const int32_t n = words >= 1 ? IQ(q + 1) : 0, ni = words >= 2 ? IQ(q + 2) : 0, nr = words >= 3 ? IQ(q + 3) : 0;
  fill(101, float(n));
  if (n < 1) return REPORT("CSHIS6", 2, Severity::warning, "No tracks found in CSQG bank");
  if (ni < 4 || nr < 24)
    return REPORT("CSHIS6", 3, Severity::error,
           fortran::format("CSQG bank with", I(6, ni), " integer and", I(6, nr), " real words per track"));
  // The tracks and the vertex the bank holds; a count beyond them is cut.
  const int64_t per = int64_t(ni) + nr, held = std::max<int64_t>(0, (words - 3) / per);
  const int ntrk = int(std::min<int64_t>(n, held));
  if (ntrk < n)
    REPORT("CSHIS6", 4, Severity::error,
           fortran::format("CSQG bank holds", I(4, ntrk), " of", I(10, n), " tracks"));
  const int64_t real0 = 3 + int64_t(n) * ni;   // word before the real words of track 1
  auto rw = [&](int t, int k) {
    const int64_t w = real0 + int64_t(t - 1) * nr + k;
    return k >= 1 && k <= nr && w <= words ? Q(q + int(w)) : 0.0f;
  };
  for (int t = 1; t <= ntrk; ++t) {
    const int32_t* iw = &IQ(q + 3 + (t - 1) * ni + 1);
    const int32_t w1 = iw[1], w2 = iw[2], fit = iw[3];
    const int32_t z1 = z_code(w1), z2 = z_code(w2);
    const int scx = silicon_class(w1 % 100 > 0, w2 % 100 > 0), scz = silicon_class(z1 > 0, z2 > 0);
    const float px = rw(t, QGCRPA.JCPX), py = rw(t, QGCRPA.JCPY), tlam = rw(t, QGCRPA.JCTLAM);
    const float v[6] = {std::log10(std::sqrt(px * px + py * py)), rw(t, QGCRPA.JCPHI0) * GCONST.RADDEG,
                        rw(t, QGCRPA.JCD0), tlam / std::sqrt(tlam * tlam + 1), rw(t, QGCRPA.JCZ0),
                        rw(t, QGCRPA.JCZ0)};
    if ((fit & 16) && int64_t(z1) + z2 > 0)
      REPORT("CSHIS6", 5, Severity::error,
             fortran::format("Track", I(3, iw[0]), " is vertex constrained but has SI(z) hits", I(8, z1), I(8, z2),
                             " associated"));
    fill_classes("SIX", scx, v);
    fill_classes("SIZ", scz, v);
    csmon::enter(csmon::k6);
    if (fit & 32) fill(200, v[3]), fill(201 + scz, v[3]);
    if (w1 > 0) fill(501, rw(t, 21));
    if (w2 > 0) fill(502, rw(t, 23));
    if (w1 > 0) fill(503, rw(t, 22));
    if (w2 > 0) fill(504, rw(t, 24));
    if (w1 > 0) fill(511, v[1], rw(t, 21));
    if (w2 > 0) fill(512, v[1], rw(t, 23));
    if (w1 > 0) fill(513, tlam, rw(t, 22));
    if (w2 > 0) fill(514, tlam, rw(t, 24));
  }
  csmon::enter(csmon::k6);
  const int64_t vx = 3 + int64_t(n) * per;
  if (ntrk == n && vx + 9 <= words) csmon::fill_vertex(600, &Q(q + int(vx) + 1));
}
