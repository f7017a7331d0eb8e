// Set 7: per fit of every accepted track, its hit content, momentum, polar
// angle and z0 with and without the vertex constraint and its parameter
// errors against pT, the multiple-scattering momenta and the polar angle;
// the angle and z0 by central hit combination and silicon class, and the
// ladders crossed by tracks with every central chamber. One sub-directory
// per association algorithm (ISI0: the fits without silicon).
#include <cmath>
#include <string>

#include "framework/blocks.hpp"
#include "hbook/hbook.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/siassoc_monitor/detail/frame.hpp"
#include "tracking/siassoc_monitor/siassoc_monitor.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using csmon::book1;
using csmon::book2;
using csmon::fill;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::rword;

const char* const kCombination[5] = {"", "CJ", "CWCJ", "CJCZ", "CWCJCZ"};
const char* const kClass[4] = {"00", "01", "10", "11"};

// The error axes: d0, phi0, z0, tan(dip), z0 and tan(dip) unconstrained.
struct Axis { int ny; float lo, hi; };
constexpr Axis kErr[6] = {{50, 1, 3.5f}, {50, 0, 2.5f}, {60, 1, 5}, {60, 0, 3}, {60, 1, 5}, {60, 0, 3}};

void book(int) {
  book2(1000, "no of (rphi,z) hits", 4, 0, 4, 4, 0, 4);
  book1(1001, "Momentum", 100, 0, 100);
  book1(1002, "pT", 100, 0, 100);
  book1(1011, "cos(theta)", 100, -1, 1);
  book1(1012, "cos(theta), unconstrained", 100, -1, 1);
  book2(1013, "(ctheta,ctheta unconstrained)", 100, -1, 1, 100, -1, 1);
  book2(1014, "(z0,z0 unconstrained)", 100, -5, 5, 100, -5, 5);
  book2(1015, "(ctheta,z0)", 100, -1, 1, 100, -5, 5);
  book2(1016, "(ctheta,z0), unc", 100, -1, 1, 100, -5, 5);
  static const char* const t1101[6] = {
      "(log(pT), log(d0 error, microns))",      "(log(pT), log(phi0 error, microns/cm))",
      "(log(pT), log(z0 error, microns))",      "(log(pT), log(tandip error, microns/cm))",
      "(log(pT), log(z0 error)), unconstrained", "(log(pT), log(tandip error)), unconstrained"};
  static const char* const t1111[6] = {
      "(log(pscatx), log(d0 error, microns))",      "(log(pscatx), log(phi0 error, microns/cm))",
      "(log(pscatz), log(z0 error, microns))",      "(log(pscatz), log(tandip error, microns/cm))",
      "(log(pscatz), log(z0 error)), unconstrained", "(log(pscatz), log(tandip error)), unconstraind"};
  static const char* const t1121[4] = {
      "(log(pscatx), log(d0 err, um)), pure fit", "(log(pscatx), log(phi0 err, um/cm)), pure fit",
      "(log(pscatz), log(z0 err, um)), pure fit", "(log(pscatz), log(tlam err, um/cm)), pure fit"};
  static const char* const t1151[6] = {
      "(ctheta, log(d0 error, microns))",      "(ctheta, log(phi0 error, microns/cm))",
      "(ctheta, log(z0 error, microns))",      "(ctheta, log(tandip error, microns/cm))",
      "(ctheta, log(z0 error)), unconstrained", "(ctheta, log(tandip error)), unconstrained"};
  for (int k = 0; k < 6; ++k) book2(1101 + k, t1101[k], 60, -1, 2, kErr[k].ny, kErr[k].lo, kErr[k].hi);
  for (int k = 0; k < 6; ++k) book2(1111 + k, t1111[k], 60, -1, 2, kErr[k].ny, kErr[k].lo, kErr[k].hi);
  for (int k = 0; k < 4; ++k) book2(1121 + k, t1121[k], 60, -1, 2, kErr[k].ny, kErr[k].lo, kErr[k].hi);
  for (int k = 0; k < 6; ++k) book2(1151 + k, t1151[k], 50, 0, 1, kErr[k].ny, kErr[k].lo, kErr[k].hi);
  for (int hc = 1; hc <= 4; ++hc) book1(1190 + hc, std::string("cos(theta), ") + kCombination[hc], 100, -1, 1);
  for (const char* view : {"x", "z"}) {
    const int base = view[0] == 'x' ? 1200 : 1300;
    const std::string head = std::string("cos(theta), SI(") + view + ")=";
    for (int c = 0; c < 4; ++c) book1(base + 1 + c, head + kClass[c], 100, -1, 1);
    for (int c = 0; c < 4; ++c)
      for (int hc = 1; hc <= 4; ++hc)
        book1(base + 10 + 10 * c + hc, head + kClass[c] + ", " + kCombination[hc], 100, -1, 1);
  }
  for (int c = 0; c < 4; ++c) book1(1401 + c, std::string("z_0, SI(z)=") + kClass[c], 100, -20, 20);
  for (int hc = 1; hc <= 4; ++hc)
    book1(1410 + hc, std::string("z_0, SI(z)=0, ") + kCombination[hc], 100, -20, 20);
  for (int hc = 1; hc <= 4; ++hc)
    book1(1420 + hc, std::string("z_0, SI(z)>0, ") + kCombination[hc], 100, -20, 20);
  for (int c = 0; c < 4; ++c) book1(1431 + c, std::string("z_0, SI(z)=11, SI(x)=") + kClass[c], 100, -20, 20);
  static const char* const only[3] = {"", " SI(x)=11,", " SI(z)=11,"};
  for (int s = 0; s < 3; ++s)
    for (int d = 1; d <= 3; ++d)
      book1(1500 + 10 * s + d, "lad no; det=" + std::to_string(d) + "," + only[s] + " CWCJCZ", 54, 1, 55);
  HIDOPT(1000, "TABL");
  hbook::set_minimum(0, 0.0f);
  HBARX(0);
}

// A class code of two digits (barrel 1, barrel 2) as 0 to 3.
int silicon_class(int32_t code) { return code == 10 ? 2 : code == 11 ? 3 : code == 1 ? 1 : 0; }
float cos_theta(float tlam) { return tlam / std::sqrt(tlam * tlam + 1); }
// The logarithm of an error in micrometres (per cm for angles).
float log_error(float variance) { return std::log10(10000 * std::sqrt(variance)); }

// The ladder and detector a track crosses in a barrel, 0 unless at least
// 0.1 cm inside the detector.
struct Crossing { int ladder = 0, det = 0; };
Crossing crossing(int itrk, int ibar) {
  float xt[27];
  int ist = 0;
  CSGETE(itrk, ibar, 0, xt, ist);
  Crossing c;
  if (xt[17] <= -0.1f && xt[18] <= -0.1f) c.det = int(std::lround(xt[2])), c.ladder = int(std::lround(xt[1])) % 100;
  return c;
}

void fill_fit(int f, const Crossing (&x)[2]) {
  const int isi = iword(f, 2) / 1000000;
  if (!csmon::enter_algorithm(csmon::k7, isi)) return;
  const bool w = iword(f, 5) / 100 >= 4, z = iword(f, 7) >= 4;
  const int hc = 1 + (w ? 1 : 0) + (z ? 2 : 0);
  const int scx = silicon_class(iword(f, 9)), scz = silicon_class(iword(f, 10));
  const float cth = cos_theta(rword(f, 14)), cthu = cos_theta(rword(f, 73));
  const float zc = rword(f, 15), zu = rword(f, 74);
  const float p = rword(f, 38), pt = rword(f, 39);
  const float lpt = std::log10(pt);
  const float sin_theta = std::sqrt(1 - cth * cth);
  const float psx = pt * p / std::sqrt(p + 0.019321f) * sin_theta, psz = psx * sin_theta;
  const float lpsx = std::log10(psx), lpsz = std::log10(psz);
  const float ed0 = log_error(rword(f, 21)), ephi = log_error(rword(f, 18)), ez0 = log_error(rword(f, 30)),
              etl = log_error(rword(f, 25)), ez0u = log_error(rword(f, 89)), etlu = log_error(rword(f, 84));
  const float pd0 = log_error(rword(f, 60)), pphi = log_error(rword(f, 57)), pz0 = log_error(rword(f, 69)),
              ptl = log_error(rword(f, 64));
  fill(1000, float(scx), float(scz));
  fill(1001, p), fill(1002, pt);
  fill(1011, cth), fill(1012, cthu);
  fill(1013, cth, cthu), fill(1014, zc, zu), fill(1015, cth, zc), fill(1016, cthu, zu);
  const float errors[6] = {ed0, ephi, ez0, etl, ez0u, etlu};
  for (int k = 0; k < 6; ++k) fill(1101 + k, lpt, errors[k]);
  fill(1111, lpsx, ed0), fill(1112, lpsx, ephi);
  for (int k = 2; k < 6; ++k) fill(1111 + k, lpsz, errors[k]);
  fill(1121, lpsx, pd0), fill(1122, lpsx, pphi), fill(1123, lpsz, pz0), fill(1124, lpsz, ptl);
  for (int k = 0; k < 4; ++k) fill(1151 + k, std::abs(cth), errors[k]);
  fill(1155, std::abs(cthu), ez0u), fill(1156, std::abs(cthu), etlu);
  fill(1190 + hc, cthu);
  fill(1201 + scx, cthu), fill(1210 + 10 * scx + hc, cthu);
  fill(1301 + scz, cthu), fill(1310 + 10 * scz + hc, cthu);
  fill(1401 + scz, zu);
  fill((scz == 0 ? 1410 : 1420) + hc, zu);
  if (scz == 3) fill(1431 + scx, zu);
  if (hc != 4) return;
  for (const Crossing& c : x) {
    if (c.ladder <= 0) continue;
    fill(1500 + c.det, float(c.ladder));
    if (scx == 3) fill(1510 + c.det, float(c.ladder));
    if (scz == 3) fill(1520 + c.det, float(c.ladder));
  }
}

}  // namespace

void CSHIS7() {
  if (csmon::count_call(csmon::k7) == 1) {
    csmon::make_directory(csmon::k7);
    book1(1001, "No of CT tracks", 100, 0, 100);
    csmon::book_per_algorithm(csmon::k7, book);
    csmon::finish_directory();
    hbook::set_minimum(0, 0.0f);
  }
  csmon::enter(csmon::k7);
  const int cs = RCLINK.I(lk::kCS);
  fill(1001, float(iword(cs, 1)));
  int32_t& ct = CSLINC.I(cslk::kCsct);
  int32_t& cf = CSLINC.I(cslk::kCscf);
  for (ct = link(cs, 3); live(ct); ct = LQ(ct)) {
    if (iword(ct, 10) != 0) continue;
    const Crossing x[2] = {crossing(iword(ct, 1), 1), crossing(iword(ct, 1), 2)};
    for (int j = 1; j <= 2; ++j)
      for (cf = link(ct, j); live(cf); cf = LQ(cf)) fill_fit(cf, x);
  }
  ct = cf = 0;
  csmon::enter(csmon::k7);
}
