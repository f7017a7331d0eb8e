// Extrapolation of the fits to the silicon: the crossings of the barrel
// cylinders with the errors carried through the material in front of each
// barrel, then the crossings of the wafer planes near them; and the
// services they use (the scattering of one material cylinder, the crossing
// of a line with a wafer plane, the distance of a point from a plane).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dst/qgcs.hpp"
#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "framework/reports.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/detail/csstate.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::A;
using fortran::E;
using fortran::F;
using fortran::I;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::rword;

// The scattering is worked out for this mass whatever the particle is.
constexpr float kPionMass = 0.1396f;
constexpr float kZend = 100.0f;   // end planes of the cylinders

// Four levels of printout: CSDBUG word 2 at 1 turns on the first two, at 2 also the third, at 3
// all four. The general level CRO at 2 turns on only this one, and above 2 all of them.
bool xdebug() { return CRO.I(cro::kDebug) > 1 || CSDBUG.I(2) > 0; }
bool lifted_debug() { return CRO.I(cro::kDebug) > 2 || CSDBUG.I(2) > 0; }
bool detail_debug() { return CRO.I(cro::kDebug) > 2 || CSDBUG.I(2) > 1; }
bool iter_debug() { return CRO.I(cro::kDebug) > 2 || CSDBUG.I(2) > 2; }

// bank is a plain address copied once, so it holds only while the geometry banks stay where they
// are.
struct Barrel {
  int bank = 0, number = 0;
  float radius = 0;
};

// The barrels by number (the store's chain is sorted so).
std::vector<Barrel> barrels() {
  std::vector<Barrel> v;
  const int sige = SILINK.I(silk::kSige);
  if (!live(sige) || !live(link(sige, 1))) return v;
  // Sorting may put another bank at the head of the chain, which is why the link is read again for
  // the loop below.
  ZSORTI(ixstor(), LQ(SILINK.I(silk::kSige) - 1), 1);
  for (int b : zebra::bank::chain(link(SILINK.I(silk::kSige), 1))) v.push_back({b, iword(b, 1), rword(b, 14)});
  return v;
}

// The lowest and highest wafer edge in z of a barrel.
float zlow(int b) { return CSGEOM.R(105 + 10 * (b - 1)); }
// Ten words per barrel hold the edges, with the number in use kept from word 101 on. Barrel 2 with
// 4 edges reads word 105 + 10 + 3 = 118. A count of 0 falls back to the first word.
float zhigh(int b) {
  const int n = CSGEOM.I(101 + (b - 1));
  return CSGEOM.R(105 + 10 * (b - 1) + std::max(n, 1) - 1);
}

using cs::positive_diagonal;
const auto diagonal = cs::diagonal_text;

std::string fit_name(int fit) {
  std::string n;
  CSNAME(iword(fit, 2), n);
  return n;
}

void lifted(int itrk, int fit, int xt) {
  if (!lifted_debug()) return;
  // Word 12 is a variance in cm squared: 4e-6 gives 0.002 cm, printed as 20 microns. A negative
  // value counts as 0, and the cap at 9999 keeps the number within its four-digit field.
  const int ds = int(std::min(9999.0, std::lround(std::sqrt(std::max(0.0f, Q(xt + 12))) * 1e4) * 1.0));
  REPORT(iword(xt, 1) < 0 ? "CSXTPB" : "CSXTPD", 2, Severity::info,
         fortran::format("CSXT bank lifted, ITRA=", I(2, itrk), ", fit=", A(8, fit_name(fit)), ", r=",
                         F(6, 1, Q(xt + 7)), ", phi=", F(6, 2, Q(xt + 8)), ", ds=", I(4, ds), " microns"));
}

// Books a crossing record under link 7 of the fit that /CSLINC/ points at, so it may be called
// only inside each_fit. Cylinder and wafer crossings share this chain and differ in the sign of
// word 1. The address returned is good until the next booking.
int book_xt() {
  int32_t& xt = CSLINC.I(cslk::kCsxt);
  xt = 0;
  MZBOOK(ixevent(), xt, CSLINC.I(cslk::kCscf), -7, "CSXT", 0, 0, 27, CSZBIO.I(cszb::kCsxt), 0);
  const int l = xt;
  xt = 0;
  return l;
}

// Every fit of every track to be extrapolated, with /CSLINC/ pointing at
// the track and the fit while f runs.
template <class F>
void each_fit(bool selected_only, F f) {
  const int cs = RCLINK.I(lk::kCS);
  if (!live(cs)) return;
  // Both loop variables live in the link area, so ZEBRA keeps them right when a booking inside f
  // moves banks. f has to read them again after booking and must not change them.
  int32_t& ct = CSLINC.I(cslk::kCsct);
  int32_t& cf = CSLINC.I(cslk::kCscf);
  for (ct = link(cs, 3); live(ct); ct = LQ(ct)) {
    // The selection drops tracks with a nonzero word 10 or 11.
    if (selected_only && (iword(ct, 10) != 0 || iword(ct, 11) != 0)) continue;
    for (cf = link(ct, 1); live(cf); cf = LQ(cf)) f(iword(ct, 1));
  }
  // Cleared at the end so that no later code follows a link to the last track or fit.
  ct = cf = 0;
}

void count_stats(int cat, int word) {
  // Category -1 collects the total; a track with a negative category is counted there alone.
  cs::count_category(-1, word);
  if (cat >= 0) cs::count_category(cat, word);
}

// The scattering of the material between the central detector and barrel
// radius r, added to the covariance at the crossing.
void material(int fit, const float* h, float r, bool inner_barrel, float r2nd, float* cov) {
  // Bit 256 keeps the r-phi errors free of added scattering and bit 16 the z errors; with both set
  // nothing remains to be added.
  const int code = iword(fit, 3);
  const bool b256 = (code & 256) != 0, b16 = (code & 16) != 0;
  if (b256 && b16) return;
  const int mode = b256 ? 2 : b16 ? 1 : 0;
  const float bz = CTOCR.R(ctocr::kField);
  // The radius passed on is counted from the crossing, where the covariance refers to, and not
  // from the beam axis. Each call changes cov in place, so the layers add up.
  auto layer = [&](int thick, int radius) { CSPIPE(h, kPionMass, bz, CSRADX.R(radius) - r, CSRADX.R(thick), cov, mode); };
  // These four layers count only if the last two digits of word 5 are zero: 300 takes them, 301
  // does not.
  if (iword(fit, 5) % 100 == 0) layer(9, 17), layer(1, 11), layer(10, 18), layer(2, 12);
  layer(6, 14), layer(8, 16);
  // A track reaching the innermost barrel has also passed through the second one.
  if (inner_barrel) CSPIPE(h, kPionMass, bz, r2nd - r, CSRADX.R(5), cov, mode);
}

}  // namespace

namespace cs {
// Brings the difference into -pi to pi: 6.2 - 0.1 = 6.1 becomes about -0.18. An infinite
// difference has to leave early, since taking 2 pi from it never changes it and the loop would not
// end.
float azimuth_difference(float a, float b) {
  float d = a - b;
  const float pi = fortran::pi<float>;
  if (!std::isfinite(d)) return std::nanf("");
  // Far turns in one step: float steps of 2 pi no longer change such a value.
  if (std::fabs(d) > 64 * pi) d = static_cast<float>(fortran::fold_angle(d));
  while (d > pi) d -= 2 * pi;
  while (d < -pi) d += 2 * pi;
  return d;
}

// Adds n to one word of the bank whose word 1 is cat. Without the statistics store or such a
// category nothing is counted and nothing is reported.
void count_category(int cat, int word, int n) {
  const int css = RCLINK.I(kCSS);
  if (!live(css)) return;
  if (const int l = zebra::bank::chain_find(link(css, 1), [cat](int b) { return iword(b, 1) == cat; })) IQ(l + word) += n;
}
}  // namespace cs

// Adds the scattering of one cylinder to cov in place. QWPIPE writes to a separate array, so that
// on an error cov stays as it was, and so that the block shut out by mode can keep its old words.
// A zero radius or thickness means no layer.
void CSPIPE(const float* helix, float mass, float b, float r, float x0, float* cov, int mode) {
  if (r == 0 || x0 == 0) return;
  float out[15];
  int ierr = 0;
  QWPIPE(helix[0], helix[2], helix[3], mass, b, r, x0, cov, out, ierr);
  if (ierr != 0) return;
  // Packed words of the z block (V44, V45, V55) and the r-phi block (V22, V23, V33).
  static constexpr int zblock[3] = {9, 13, 14}, rblock[3] = {2, 4, 5};
  for (int k = 0; k < 15; ++k) {
    const bool z = std::find(zblock, zblock + 3, k) != zblock + 3;
    const bool rp = std::find(rblock, rblock + 3, k) != rblock + 3;
    // Mode 1 keeps the z block and mode 2 the r-phi block; the terms between the two blocks and
    // V11 are taken over in every mode.
    if ((mode == 1 && z) || (mode == 2 && rp)) continue;
    cov[k] = out[k];
  }
}

bool CSPLAN(const float* p, const float* dir, const float* c, float* x) {
  const double u[3] = {c[3] - c[0], c[4] - c[1], c[5] - c[2]};
  const double v[3] = {c[9] - c[6], c[10] - c[7], c[11] - c[8]};
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  double mp = 0, dn = 0;
  for (int k = 0; k < 3; ++k) {
    mp += (0.5 * (c[k] + c[3 + k]) - p[k]) * n[k];
    dn += double(dir[k]) * n[k];
  }
  // A line parallel to the plane never crosses it.
  const double t = dn != 0 ? mp / dn : 0;
  for (int k = 0; k < 3; ++k) x[k] = float(p[k] + t * dir[k]);
  return dn != 0 && std::isfinite(t);
}

// The sign follows the order of the points, and swapping b and c turns it round. With a = (0,0,0),
// b = (1,0,0), c = (0,1,0) the normal is (0,0,1), and p = (0,0,2) gives -2.
void CSPPLA(const float* a, const float* b, const float* c, const float* p, float& dist) {
  const double ab[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  const double ac[3] = {a[0] - c[0], a[1] - c[1], a[2] - c[2]};
  const double n[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (len > 0) {
    dist = float(((a[0] - p[0]) * n[0] + (a[1] - p[1]) * n[1] + (a[2] - p[2]) * n[2]) / len);
    return;
  }
  // Three points on one line span no plane; the caller gets this large value together with an
  // error report.
  dist = 99999.0f;
  std::string s = "XN=0; AB,AC=";
  for (double d : ab) s += fortran::field(F(9, 3, float(d)));
  s += "  ";
  for (double d : ac) s += fortran::field(F(9, 3, float(d)));
  REPORT("CSPPLA", 1, Severity::error, s);
}

void CSXTPB() {
  if (xdebug()) REPORT("CSXTPB", 4, Severity::info, "CSXTPB called: extrapolate CT tracks to silicon cylinders");
  if (!live(RCLINK.I(lk::kCS)) || !live(link(RCLINK.I(lk::kCS), 3)) || !live(SILINK.I(silk::kSige))) return;
  const std::vector<Barrel> bars = barrels();
  // The barrels are sorted by number, so the second entry is taken as the one in front of the
  // first.
  const float r2nd = bars.size() >= 2 ? bars[1].radius : 0.0f;
  const bool stats = csff_i(csff::kStats, 1) == 1;
  const bool local = csff_i(csff::kFlags, 10) != 0;
  int nfits = 0, crossings[2] = {};
  const bool from_dst = csff_i(csff::kPatrec, 1) == 5;
  each_fit(true, [&](int itrk) {
    // Read back from the DST: only tracks with a stored ladder.
    if (from_dst) {
      int lad = 0, det = 0, hxy = 0, hz = 0;
      QGCSLD(itrk, 1, lad, det, hxy, hz);
      if (lad == 0) QGCSLD(itrk, 2, lad, det, hxy, hz);
      if (lad == 0) return;
    }
    const int fit = CSLINC.I(cslk::kCscf);
    const int code = iword(fit, 3);
    float h[5], cov0[15];
    for (int k = 0; k < 5; ++k) h[k] = Q(fit + 11 + k);
    // The fit holds two covariance matrices, at words 16 and 55. With bit 256 the first is read,
    // and unless bit 16 is also set its z block is then replaced from the second. The r-phi block
    // so taken is the one material() leaves without added scattering.
    for (int k = 0; k < 15; ++k) cov0[k] = Q(fit + ((code & 256) ? 16 : 55) + k);
    if ((code & 16) == 0) cov0[9] = Q(fit + 64), cov0[13] = Q(fit + 68), cov0[14] = Q(fit + 69);
    ++nfits;
    if (stats) count_stats(iword(CSLINC.I(cslk::kCsct), 9), 8);
    for (size_t ib = 0; ib < bars.size(); ++ib) {
      const Barrel& b = bars[ib];
      float x[27];
      int istat = 0;
      CTEXRD(b.radius * b.radius, kZend, h, cov0, x, istat);
      // Only status 1 means that the helix reached the barrel's cylinder; any other value skips
      // this barrel but not the next.
      if (istat != 1) {
        if (xdebug())
          REPORT("CSXTPB", 6, Severity::info,
                 fortran::format("No intersection found for barrel", I(2, b.number), ":  ITRA=", I(2, itrk),
                                 ", IERR=", I(2, istat)));
        continue;
      }
      float cov[15];
      if (!local) {
        float m[5];
        // Here only the covariance moved to the crossing is wanted; the new parameters in m are
        // not used.
        QWMOVE(h[0], h[1], h[2], h[3], h[4], cov0, x[0], x[1], x[2], 1, m[0], m[1], m[2], m[3], m[4], cov);
      } else {
        const float phi = std::atan2(x[1], x[0]);
        float dist = 0, spsi = 0, curv = 0, e[6];
        QWOTOB(x[0], x[1], std::cos(phi), std::sin(phi), dist, spsi, curv, e, h[0], h[1], h[2], cov0);
        std::copy(cov0, cov0 + 15, cov);
        // QWOTOB orders its three quantities as distance, angle, curvature, while the packed
        // covariance has them the other way round, so the six words are rearranged: e[5], the
        // curvature variance, becomes cov[0] and e[0], the distance variance, cov[5]. The words
        // from 6 on stay as in cov0.
        cov[0] = e[5], cov[1] = e[4], cov[2] = e[2], cov[3] = e[3], cov[4] = e[1], cov[5] = e[0];
      }
      // Tested before and after the material is added, so that the report tells which step spoiled
      // the errors. The square root of cov[14] below relies on it.
      if (!positive_diagonal(cov)) {
        REPORT("CSXTPB", 10, Severity::warning,
               fortran::format("Initial extrap errors wrong for trk", I(3, itrk), " barl", I(2, b.number), ":"));
        REPORT("CSXTPB", 11, Severity::warning, "Diag elements " + diagonal(cov));
        continue;
      }
      material(fit, h, b.radius, ib == 0 && bars.size() >= 2, r2nd, cov);
      if (!positive_diagonal(cov)) {
        REPORT("CSXTPB", 12, Severity::warning,
               fortran::format("Final extrap errors wrong for trk", I(3, itrk), " barl", I(2, b.number), ":"));
        REPORT("CSXTPB", 13, Severity::warning, "Diag elements " + diagonal(cov));
        continue;
      }
      float tol = csff_r(csff::kExtrap, 2);
      // The z margin is the fixed one, cut down to a number of standard deviations if that is
      // smaller: a margin of 5, a factor of 3 and a z error of 1 give 3. A factor of 0 or less
      // leaves the fixed margin.
      if (csff_r(csff::kExtrap, 4) > 0) tol = std::min(tol, csff_r(csff::kExtrap, 4) * std::sqrt(cov[14]));
      if (x[2] > zhigh(b.number) + tol || x[2] < zlow(b.number) - tol) {
        if (xdebug())
          REPORT("CSXTPB", 1, Severity::info,
                 fortran::format("No intersection found for barrel", I(2, b.number), ":  ITRA=", I(2, itrk),
                                 ", fit=", A(8, fit_name(fit))));
        continue;
      }
      const int l = book_xt();
      // Read again after the booking, which may have moved the fit bank.
      const int f = CSLINC.I(cslk::kCscf);
      // The minus sign marks a crossing with a cylinder; CSXTPD searches for exactly this value.
      IQ(l + 1) = -b.number;
      for (int k = 0; k < 3; ++k) Q(l + 4 + k) = x[k], Q(l + 9 + k) = Q(f + 38) * x[3 + k];
      Q(l + 7) = std::hypot(x[0], x[1]);
      Q(l + 8) = std::atan2(x[1], x[0]);
      // Words 12 to 14 take the variances of distance and angle and their covariance, words 15 to
      // 17 the same for z and slope. The wafer records take them over unchanged.
      Q(l + 12) = cov[5], Q(l + 13) = cov[2], Q(l + 14) = cov[4];
      Q(l + 15) = cov[14], Q(l + 16) = cov[9], Q(l + 17) = cov[13];
      if (b.number == 1 || b.number == 2) ++crossings[b.number - 1];
      lifted(itrk, f, l);
    }
  });
  if (xdebug())
    REPORT("CSXTPB", 5, Severity::info,
           fortran::format(I(3, nfits), " tracks extrapolated; ", I(3, crossings[0]), ",", I(3, crossings[1]),
                           " intersections in barrels 1,2"));
  if (!stats) return;
  for (int ct : zebra::bank::chain(link(RCLINK.I(lk::kCS), 3))) {
    const int fit = link(ct, 1);
    if (!live(fit)) continue;
    // Words 9, 10 and 11 count tracks with none, one, and two or more crossings, judged by the
    // first fit of the track only. Word 8 was raised per fit above.
    const int n = std::min(2, zebra::bank::chain_length(link(fit, 7)));
    count_stats(iword(ct, 9), 9 + n);
  }
}

namespace {

// The helix at the radius of a fit's cylinder crossing, where the steps to
// every wafer of that barrel begin: found once for them all.
struct Start {
  bool found = false;
  int istat = 0;
  float e[27];
};

// The wafer crossing of one fit: the helix point on the wafer plane, from
// the cylinder crossing by straight-line steps onto the plane and back onto
// the helix at the radius reached. False when it does not settle. The steps
// read the point and direction of each crossing of a radius only, never its
// errors: the crossings are taken without them (the point and direction are
// those CTEXRD gives).

bool wafer_crossing(int itrk, const float* h, const float* cyl, const float* c, Start& start, float* p, float* d) {
  // The line steps need only the direction: the unit one.
  for (int k = 0; k < 3; ++k) p[k] = cyl[3 + k];
  float rprev = std::hypot(p[0], p[1]);
  // The starting radius is that of the cylinder crossing and so the same for each wafer of the
  // barrel. A failed status is kept as well and ends the attempt for the other wafers too.
  if (!start.found) QWEXRD(rprev * rprev, kZend, h, start.e, start.istat), start.found = true;
  const float* e0 = start.e;
  int istat = start.istat;
  if (istat != 1) {
    REPORT("CSXTPD", 9, Severity::error,
           fortran::format("CTEXRD problem for track", I(3, itrk), ", radius=", F(8, 3, rprev)));
    return false;
  }
  for (int k = 0; k < 3; ++k) d[k] = e0[3 + k];
  // With a limit of 0 the loop does not run, and the crossing counts as not settled.
  const int niter = csff_i(csff::kExtrap, 6);
  float e[27];
  for (int it = 1; it <= niter; ++it) {
    float x[3];
    if (!CSPLAN(p, d, c, x)) return false;
    const float r = std::hypot(x[0], x[1]);
    QWEXRD(r * r, kZend, h, e, istat);
    if (istat != 1) {
      REPORT("CSXTPD", 9, Severity::error,
             fortran::format("CTEXRD problem for track", I(3, itrk), ", radius=", F(8, 3, r)));
      return false;
    }
    for (int k = 0; k < 3; ++k) p[k] = e[k], d[k] = e[3 + k];
    if (iter_debug())
      REPORT("CSXTPD", 11, Severity::info,
             fortran::format("ITRA,NITER=", I(4, itrk), I(4, it), ", radii:", F(10, 4, r), F(10, 4, rprev)));
    // Settled once the radius changes by less than the given tolerance between two steps. p and d
    // then lie on the helix at the last radius, not on the straight line.
    if (std::fabs(r - rprev) < csff_r(csff::kExtrap, 5)) return true;
    rprev = r;
  }
  REPORT("CSXTPD", 35, Severity::warning, fortran::format("Too many iterations needed for track", I(3, itrk)));
  return false;
}

// Signed z distance beyond the outer edge of a ladder (both ends outer:
// outside either end).
float outer_edge_distance(int code, int b, float z, const float* lc, float zl) {
  const float z1 = lc[2], z2 = lc[5];
  // An end of the ladder counts as outer if it lies within 1.0 of the barrel's own edge in z.
  const bool low = std::fabs(z1 - zlow(b)) <= 1.0f, high = std::fabs(z2 - zhigh(b)) <= 1.0f;
  if (low && high) return zl;
  // Positive beyond the outer end, negative before it: for a ladder from 0 to 10 with its outer
  // end at 10, z = 12 gives 2 and z = 9 gives -1. The inner end does not enter.
  if (high) return std::copysign(1.0f, z2 - z1) * (z - z2);
  if (low) return std::copysign(1.0f, z1 - z2) * (z - z1);
  REPORT("CSXTPD", 41, Severity::error,
         fortran::format("Ladder", I(4, code), " has no outer edge: zmin,zmax=", F(10, 4, z1), F(10, 4, z2)));
  return zl;
}

}  // namespace

// Needs the cylinder crossings booked by CSXTPB: a fit without one for a barrel is passed over
// there, which is why the loop can run over the tracks without the selection.
void CSXTPD() {
  if (xdebug()) REPORT("CSXTPD", 4, Severity::info, "CSXTPD called: extrapolate CT tracks to silicon detectors");
  if (!live(RCLINK.I(lk::kCS)) || !live(SILINK.I(silk::kSige))) return;
  const std::vector<Barrel> bars = barrels();
  // The crossings book their records only: the geometry stays as it is.
  si::SteadyGeometry geometry;
  // Limits on the crossing's distance outside a wafer: w1 and w2 are absolute, in r-phi and z, and
  // w3 and w4 are in standard deviations. A limit of 0 or less is off.
  const float w1 = csff_r(csff::kExtrap, 1), w2 = csff_r(csff::kExtrap, 2), w3 = csff_r(csff::kExtrap, 3),
              w4 = csff_r(csff::kExtrap, 4);
  const bool two_wafer_cut = csff_i(csff::kFlags, 14) == 1 && CRO.I(cro::header(hword::kExpt)) % 1000 == 7;
  const bool from_dst = csff_i(csff::kPatrec, 1) == 5;
  int nfits = 0, crossings[2] = {};
  each_fit(false, [&](int itrk) {
    ++nfits;
    const int fit = CSLINC.I(cslk::kCscf);
    float h[5];
    for (int k = 0; k < 5; ++k) h[k] = Q(fit + 11 + k);
    const float p38 = Q(fit + 38);
    for (const Barrel& b : bars) {
      const int cb = zebra::bank::chain_find(link(fit, 7), [&](int l) { return iword(l, 1) == -b.number; });
      if (!cb) continue;
      float cyl[27];
      // The copy starts at word 1, so cyl[k] is word k + 1: cyl[7] is the azimuth, cyl[11] and
      // cyl[14] the variances of distance and z.
      for (int k = 0; k < 27; ++k) cyl[k] = Q(cb + 1 + k);
      // Both variances are divided by in the cuts below, after a square root.
      if (cyl[11] == 0 || cyl[14] == 0) {
        std::string s = fortran::format("Errors wrong for track", I(3, itrk), ": ");
        for (int k = 11; k < 17; ++k) s += fortran::field(E(9, 2, cyl[k]));
        REPORT("CSXTPD", 12, Severity::warning, s);
        continue;
      }
      int dst_ladder = 0, dst_det = 0, dst_z = 0;
      if (from_dst) {
        int hxy = 0;
        QGCSLD(itrk, b.number, dst_ladder, dst_det, hxy, dst_z);
        if (dst_ladder == 0) continue;
      }
      // Belongs to one fit and one barrel; carried any further it would hand on the wrong starting
      // point.
      Start start;
      for (int lad : zebra::bank::chain(link(b.bank, 1))) {
        const int code = iword(lad, 1), ndet = iword(lad, 3);
        // With a stored z hit the ladder numbered 100 higher is tried too: 7 and 107. Both share
        // one azimuth, looked up by code % 100.
        if (from_dst && code != dst_ladder && !(dst_z && code == 100 + dst_ladder)) continue;
        if (two_wafer_cut && ndet == 2) {
          if (xdebug())
            REPORT("CSXTPD", 13, Severity::warning, fortran::format("Suppress track extrapolation to ladder", I(4, code)));
          continue;
        }
        // A coarse choice within 30 degrees of the crossing's azimuth, before the costlier steps
        // for single wafers.
        if (std::fabs(cs::azimuth_difference(CSGEOM.R(code % 100), cyl[7])) > fortran::pi<float> / 6) continue;
        for (int det : zebra::bank::chain(link(lad, 1))) {
          const int d = iword(det, 1);
          if (from_dst && d != dst_det) continue;
          float c[12];
          int ierr = 0;
          SIDTOX(code, d, c, ierr);
          if (ierr != 0) {
            REPORT("CSXTPD", 6, Severity::error,
                   fortran::format("SIDTOX problem for ladder", I(4, code), ", detector", I(2, d)));
            continue;
          }
          // Distances of the track from the two opposite corners.
          float m[5], mc[15] = {}, dc[2];
          for (int k = 0; k < 2; ++k) {
            QWMOVE(h[0], h[1], h[2], h[3], h[4], mc, c[3 * k], c[3 * k + 1], c[3 * k + 2], 0, m[0], m[1], m[2],
                   m[3], m[4], mc);
            dc[k] = m[2];
          }
          // The smaller distance, made negative if the corners lie on different sides of the
          // track, which then passes between them: 1.2 and -0.8 give -0.8, 1.2 and 0.3 give 0.3.
          // The cut therefore acts only on tracks that pass outside.
          float s = std::min(std::fabs(dc[0]), std::fabs(dc[1]));
          if (dc[0] * dc[1] < 0) s = -s;
          if (detail_debug())
            print_line(fortran::format(fortran::X(1), "Trk", I(4, itrk), ", B/L/D", I(2, b.number), I(4, code),
                                       I(2, d), ": ", F(6, 2, dc[0]), F(6, 2, dc[1]), fortran::X(2),
                                       F(6, 2, CSGEOM.R(code % 100)), F(6, 2, cyl[7]), fortran::X(2), F(8, 2, c[2]),
                                       F(8, 2, c[5]), fortran::X(2), F(7, 1, s * 1e4f),
                                       F(7, 1, std::sqrt(cyl[11]) * 1e4f)));
          if ((w1 > 0 && s > w1) || (w3 > 0 && s / std::sqrt(cyl[11]) > w3)) continue;
          float p[3], dir[3];
          if (!wafer_crossing(itrk, h, cyl, c, start, p, dir)) continue;
          const float z = p[2];
          // Negative inside the wafer, positive outside, given that c[2] is the lower end: for 0
          // to 6, z = 7 gives 1 and z = 2 gives -2.
          const float zw = std::max(c[2] - z, z - c[5]);
          if ((w2 > 0 && zw > w2) || (w4 > 0 && zw / std::sqrt(cyl[14]) > w4)) continue;
          float lc[12];
          int nd = 0, lerr = 0;
          SILTOX(code, nd, lc, lerr);
          // If the ladder's corners cannot be had, the distance from the wafer stands in for both
          // ladder distances.
          const float zl = lerr == 0 ? std::max(lc[2] - z, z - lc[5]) : zw;
          const float beyond = lerr == 0 ? outer_edge_distance(code, b.number, z, lc, zl) : zw;
          float local[3], lmom[3], o[3];
          const float origin[3] = {0, 0, 0};
          // SIOTOL returns no status, so an unchanged count of reports is taken as its success.
          // Only then is the detector frame read from the bank at kSide; otherwise each point goes
          // through SIOTOL on its own.
          const int64_t said = framework::reports_issued();
          SIOTOL(p, b.number, code, d, local);
          const float mom[3] = {p38 * dir[0], p38 * dir[1], p38 * dir[2]};
          if (framework::reports_issued() == said) {
            // The same detector's frame, just found: the two other points in it.
            const int side = SILINK.I(silk::kSide);
            float cen[3], ang[6];
            for (int k = 0; k < 3; ++k) cen[k] = rword(side, 5 + k);
            for (int k = 0; k < 6; ++k) ang[k] = rword(side, 8 + k);
            SITROV(mom, ang, cen, lmom);
            SITROV(origin, ang, cen, o);
          } else {
            SIOTOL(mom, b.number, code, d, lmom);
            SIOTOL(origin, b.number, code, d, o);
          }
          const int l = book_xt();
          IQ(l + 1) = b.number, IQ(l + 2) = code, IQ(l + 3) = d;
          for (int k = 0; k < 3; ++k) {
            Q(l + 4 + k) = p[k], Q(l + 9 + k) = p38 * dir[k];
            // The direction was transformed like a point, shift included. Subtracting the
            // transformed origin takes the shift out and leaves the rotation alone.
            Q(l + 20 + k) = local[k], Q(l + 23 + k) = lmom[k] - o[k];
          }
          Q(l + 7) = std::hypot(p[0], p[1]);
          Q(l + 8) = std::atan2(p[1], p[0]);
          // The errors are those at the cylinder, not carried on to the wafer plane; the index
          // differs by one because cyl starts at word 1.
          for (int k = 12; k <= 17; ++k) Q(l + k) = cyl[k - 1];
          Q(l + 18) = s, Q(l + 19) = zw, Q(l + 26) = zl, Q(l + 27) = beyond;
          if (b.number == 1 || b.number == 2) ++crossings[b.number - 1];
          lifted(itrk, CSLINC.I(cslk::kCscf), l);
        }
      }
    }
  });
  if (xdebug())
    REPORT("CSXTPD", 5, Severity::info,
           fortran::format(I(3, nfits), " tracks extrapolated; ", I(3, crossings[0]), ",", I(3, crossings[1]),
                           " intersections in barrels 1,2"));
}
