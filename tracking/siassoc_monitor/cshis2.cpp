// Set 2: the material in front of and inside the central detector as the
// first simulated track sees it, from its boundary crossings: radii,
// thicknesses, radiation lengths, energy loss, the field along the path and
// the change of direction in each layer with the multiple scattering
// expected from its radiation lengths. Beside them the true residuals of
// the first CS track's central hits and the error transport of two helix
// routines along the line through its innermost hit.
#include <cmath>
#include <string>

#include "framework/blocks.hpp"
#include "geant/geant.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "libs/qw.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/siassoc_monitor/detail/frame.hpp"
#include "tracking/siassoc_monitor/siassoc_monitor.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using csmon::book1;
using csmon::book2;
using csmon::fill;
using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;
using zebra::bank::ns;
using zebra::bank::rword;

// The ids are computed again in the fills, so the spacing matters: 160 to 169 hold the radiation
// lengths of ten layers and 180 to 189 the change of direction in the same layers, always 20
// higher. expected_scattering depends on that step.
void book() {
  book1(110, "Number of CSBP banks, KINE trk 1", 50, 0, 100);
  book1(111, "radius, CSBP banks, KINE trk 1", 100, 0, 200);
  const char* sum = "(radius,radiation lengths sum), KINE trk 1";
  book2(112, sum, 100, 0, 200, 100, 0, 0.2f, 36);
  book2(113, sum, 50, 0, 25, 50, 0, 0.05f, 36);
  book2(114, sum, 50, 175, 200, 50, 0.05f, 0.25f, 36);
  book2(115, "(theta,rad lengths), CV entry point, KINE trk 1", 90, 0, 90, 50, 0, 0.25f, 36);
  book2(116, "(theta,rad lengths), CJ entry point, KINE trk 1", 90, 0, 90, 50, 0, 0.25f, 36);
  book2(117, "(z,radius), CV entry point, KINE trk 1", 50, 0, 100, 50, 0, 25, 36);
  book2(118, "(z,radius), CJ entry point, KINE trk 1", 50, 0, 125, 50, 0, 50, 36);
  book2(121, "(radius,total mag field), KINE trk 1", 100, 0, 200, 100, 4.3f, 4.4f, 36);
  book2(122, "(radius,mag field B_z), KINE trk 1", 100, 0, 200, 100, 4.3f, 4.4f, 36);
  book2(123, "(radius,mag field B_perp), KINE trk 1", 100, 0, 200, 100, 0, 0.01f, 36);
  book2(125, "(radius,total energy loss (MeV)), KINE trk 1", 100, 0, 200, 100, 0, 100, 36);
  csmon::book_rows({
      {130, "Inner BP inner radius", 50, 0, 10},   {131, "SI1 inner radius", 50, 5, 7},
      {132, "SI2 inner radius", 50, 7, 9},         {133, "Outer BP inner radius", 50, 0, 10},
      {134, "CV inner radius", 50, 7.5f, 12.5f},   {135, "CV outer radius", 50, 10, 30},
      {136, "CJ inner radius", 50, 10, 30},        {137, "CJ outer radius", 50, 150, 200},
      {138, "CZ inner radius", 50, 175, 200},      {139, "CZ outer radius", 50, 175, 200},
      {140, "Inner BP thickness", 50, 0, 0.5f},    {141, "SI1 thickness", 50, 0, 1000},
      {142, "SI2 thickness", 50, 0, 1000},         {143, "Outer BP thickness", 50, 0, 0.5f},
      {150, "Energy loss (MeV), BP inner", 50, 0, 10}, {151, "Energy loss (MeV), SI1", 50, 0, 1},
      {152, "Energy loss (MeV), SI2", 50, 0, 1},   {153, "Energy loss (MeV), BP outer", 50, 0, 10},
  });
  static const char* const layer[10] = {"BP inner", "SI1", "SI2", "BP outer", "SI to CV",
                                        "CV",       "CV to CJ", "CJ", "CJ to CZ", "CZ"};
  for (int i = 0; i < 10; ++i) {
    const bool wide = i == 7 || i == 9;
    book1(160 + i, std::string("radl traversed, ") + layer[i], wide ? 100 : 50, 0, wide ? 0.1f : 0.05f);
  }
  static const char* const dirn[10] = {"BP1", "SI1", "SI2", "BP2", "SICV", "CV", "CVCJ", "CJ", "CJCZ", "CZ"};
  for (int i = 0; i < 10; ++i) book1(180 + i, std::string("dphi track dirn, ") + dirn[i], 50, -0.0025f, 0.0025f);
  for (int k = 1; k <= 3; ++k)
    book1(300 + k, "True resid, xy, SI" + std::to_string(k) + " (microns)", 100, -50, 50);
  csmon::book_rows({
      {304, "True resids, xy, CV axial (microns)", 50, -250, 250}, {305, "True resids, xy, CV stereo (cm)", 100, -0.5f, 0.5f},
      {306, "True resids, xy, CJ (microns)", 100, -2500, 2500},    {307, "True resids, xy, CZ (cm)", 100, -10, 10},
  });
  for (int k = 1; k <= 3; ++k)
    book1(310 + k, "True resid, z, SI" + std::to_string(k) + " (microns)", 100, -50, 50);
  csmon::book_rows({
      {314, "True resids, z, CV axial", 100, -20, 20},   {315, "True resids, z, CV stereo (cm)", 100, -1, 1},
      {316, "True resids, z, CJ", 100, -50, 50},         {317, "True resids, z, CZ (microns)", 50, -2500, 2500},
  });
  // The radius axes of CV, CJ and CZ and the y ranges of each block.
  struct Axis {
    int nx;
    float lo, hi;
  } const rad[3] = {{40, 10, 25}, {40, 20, 180}, {30, 188, 194}};
  const char* const ch[3] = {"CV", "CJ", "CZ"};
  // Books one histogram per chamber at base + k, taking the limits of y in pairs. For base 331 and
  // k = 1 this is 332 for CJ, with y from -40 to 40.
  auto block = [&](int base, const char* text, const float* y, int n) {
    for (int k = 0; k < n; ++k)
      book2(base + k, std::string(text) + ch[k], rad[k].nx, rad[k].lo, rad[k].hi, 40, y[2 * k], y[2 * k + 1]);
  };
  // Units change within a block: the xy limits are microns for CV and CJ but cm for CZ, and the z
  // limits are cm throughout. The scale factors in true_residuals must agree with them.
  const float xy[6] = {-400, 400, -800, 800, -6, 6}, zr[6] = {-4, 4, -40, 40, -0.2f, 0.2f};
  block(321, "(radius,true xy residual), ", xy, 3);
  block(331, "(radius,true z residual), ", zr, 3);
  book2(341, "(drift dist,true xy residual), CV", 40, 0, 4, 40, -400, 400);
  book2(342, "(drift dist,true xy residual), CJ", 40, 0, 20, 40, -800, 800);
  // The xy weights follow the units of the residuals, but the z weight of CZ is in microns while
  // those of CV and CJ are in cm.
  const float wxy[6] = {0, 400, 0, 800, 0, 4}, wz[6] = {0, 4, 0, 40, 0, 1000};
  block(421, "(radius,xy weight), ", wxy, 3);
  block(431, "(radius,z weight), ", wz, 3);
  book2(441, "(drift dist,xy weight), CV", 40, 0, 4, 40, 0, 400);
  book2(442, "(drift dist,xy weight), CJ", 40, 0, 20, 40, 0, 800);
  book1(451, "xy random number (CTSM)", 100, -10, 10);
  book1(452, "sz random number (CTSM)", 100, -10, 10);
  const char* const err[4] = {"(radius/r1,transverse error from QWOTOB)", "(radius/r1,error on direction from QWOTOB)",
                              "(radius/r1,transverse error from QWMOVE)", "(radius/r1,error on direction from QWMOVE)"};
  for (int k = 0; k < 4; ++k) book2(461 + k, err[k], 100, -0.5f, 2, 100, 0, 2.5f, 36);
}

// The first crossing of a boundary code in the chain from head.
int crossing(int head, int code) {
  // A result of 0 means that the code does not occur. In a chain sorted by radius the first match
  // is the innermost one.
  return zebra::bank::chain_find(head, [code](int l) { return iword(l, 1) == code; });
}
// Azimuth of the momentum, whose x and y components are words 5 and 6 of a crossing.
float direction(int l) { return std::atan2(rword(l, 6), rword(l, 5)); }

// Steps through the material of simulated track 1; false when the event
// has no crossings of it.
bool material(float& p) {
  const int c = down(down(RCLINK.I(lk::kEX), 2), 4);
  // Link 21 is read below, so a bank with 20 links or fewer cannot be used.
  if (!live(c) || ns(c) <= 20) return false;
  int32_t& cheat = CSLINC.I(cslk::kMcTruth);
  int32_t& hdr = CSLINC.I(52);
  int32_t& bp = CSLINC.I(53);
  cheat = link(c, 21);
  hdr = live(cheat) && nl(cheat) >= 2 ? link(cheat, 2) : 0;
  // Without a chain of crossings the link slots set so far are cleared before giving up, and the
  // caller skips the scattering curves and the true residuals.
  if (!live(hdr) || !live(link(hdr, 1))) return cheat = hdr = 0, false;
  // Sorts the crossings by word 16, their radius. This can change the head of the chain, which is
  // why first is read only afterwards.
  ZSORT(ixstor(), LQ(hdr - 1), 16);
  const int first = link(hdr, 1);
  // Momentum at the innermost crossing; it reaches expected_scattering through the argument p. The
  // energy e0 of the same crossing is the zero point of the energy loss.
  p = std::sqrt(rword(first, 5) * rword(first, 5) + rword(first, 6) * rword(first, 6) + rword(first, 7) * rword(first, 7));
  const float e0 = rword(first, 8);
  int count = 0;
  for (bp = first; live(bp); bp = LQ(bp)) {
    // Word 9 is a running sum of radiation lengths along the path, so the amount in one layer is
    // the difference between two crossings.
    const float r = rword(bp, 16), z = rword(bp, 4), x = rword(bp, 9), e = rword(bp, 8);
    ++count;
    fill(111, r), fill(112, r, x), fill(113, r, x), fill(114, r, x);
    const int code = iword(bp, 1);
    if (code == 3 || code == 6) {
      // Polar angle in degrees of the entry point as seen from the origin; z = r gives 45.
      const float th = std::acos(z / std::sqrt(r * r + z * z)) * GCONST.RADDEG;
      fill(code == 3 ? 115 : 116, th, x), fill(code == 3 ? 117 : 118, z, r);
    }
    // Records without the field words have no field to show.
    if (nd(bp) >= 21) {
      const float bperp = std::hypot(rword(bp, 19), rword(bp, 20)), bz = rword(bp, 21);
      fill(121, r, std::hypot(bperp, bz)), fill(122, r, bz), fill(123, r, bperp);
    }
    fill(125, r, 1000 * (e0 - e));
  }
  fill(110, float(count));
  const int head = link(hdr, 1);
  // Fills one layer between crossings a and b, and nothing at all if either is absent. A histogram
  // id of 0 for thickness or loss turns that quantity off. With outer set, the radius is that of
  // the far boundary b instead of a.
  auto layer = [head](int a, int b, int radius, int thick, float scale, int loss, int radl, int dphi, bool outer) {
    const int la = crossing(head, a), lb = crossing(head, b);
    if (!la || !lb) return;
    fill(radius, rword(outer ? lb : la, 16));
    if (thick) fill(thick, scale * (rword(lb, 16) - rword(la, 16)));
    if (loss) fill(loss, 1000 * (rword(la, 8) - rword(lb, 8)));
    fill(radl, rword(lb, 9) - rword(la, 9));
    fill(dphi, direction(lb) - direction(la));
  };
  layer(1, 2, 130, 140, 1, 150, 160, 180, false);
  // The factor 10000 gives the silicon thickness in microns; the beam pipe layers above and below
  // stay in cm.
  layer(51, 61, 131, 141, 10000, 151, 161, 181, false);
  layer(52, 62, 132, 142, 10000, 152, 162, 182, false);
  layer(11, 12, 133, 143, 1, 153, 163, 183, false);
  // Neighbouring codes enclose layers 4 to 9. For j = 4 the pair is 62 and 3, the gap from SI2 to
  // CV: the radius at code 3 goes to 134, the radiation lengths to 164 and the change of direction
  // to 184.
  const int outer[7] = {62, 3, 4, 6, 7, 8, 9};
  for (int j = 4; j <= 9; ++j) layer(outer[j - 4], outer[j - 3], 130 + j, 0, 0, 0, 160 + j, 180 + j, true);
  cheat = hdr = bp = 0;
  return true;
}

// Lays a scattering curve over each change-of-direction histogram. The mean radiation length and
// the entry count cover all events so far, whereas p belongs to the current event, so the curves
// are renewed at each call with crossings.
void expected_scattering(float p) {
  for (int i = 160; i <= 169; ++i) {
    int n = 0;
    HNOENT(i, n);
    if (n <= 0) continue;
    // CSDFMS takes only x as an argument and reads the rest from CPHIMS, so all four words have to
    // be set before HFUNC evaluates it.
    CPHIMS.I(3) = n;
    CPHIMS.R(1) = p;
    CPHIMS.R(2) = HSTATI(i, 1, " ", 0);
    std::string title;
    int nx = 0, ny = 0, nwt = 0, loc = 0;
    float xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    HGIVE(i + 20, title, nx, xlo, xhi, ny, ylo, yhi, nwt, loc);
    // Bin width, needed to scale the curve to entries per bin: the range of 0.005 in 50 bins gives
    // 0.0001.
    CPHIMS.R(4) = nx > 0 ? (xhi - xlo) / float(nx) : 0;
    HFUNC(i + 20, CSDFMS);
  }
}

// The central hits of CS track 1 against the simulated track.
void true_residuals(int ct) {
  // Number of the simulated track matched to this CS track; without one there is no truth to
  // compare with.
  const int itrk = iword(ct, 7);
  if (itrk <= 0) return;
  // Status bit 1 tells that the hits already carry the true phi and z in words 18 and 19.
  // Otherwise CSBPIP supplies them at the radius of the hit, and a hit for which it fails is
  // skipped.
  const bool stored = JBIT(IQ(ct), 1) != 0;
  const float pi = GCONST.PI, deg = GCONST.DEGRAD;
  int32_t& tt = CSLINC.I(cslk::kCstt);
  for (tt = link(ct, 3); live(tt); tt = LQ(tt)) {
    const float x = rword(tt, 2), y = rword(tt, 3), z = rword(tt, 4), r = rword(tt, 5);
    // Words 6 and 10 are added as two variances before the root is taken, so wxy is a length like
    // the residual it is plotted beside.
    const float wxy = std::sqrt(rword(tt, 6) + rword(tt, 10)), wz = std::sqrt(rword(tt, 14));
    float phit = 0, zt = 0;
    if (stored) {
      phit = rword(tt, 18), zt = rword(tt, 19);
    } else {
      int e = 0;
      CSBPIP(itrk, r, phit, zt, e);
      if (e != 0) continue;
    }
    // The azimuth difference is brought back within half a turn before it is multiplied by the
    // radius; otherwise a hit near phi = pi could show a residual of a whole circumference.
    float da = std::atan2(y, x) - phit;
    if (da < -pi) da += 2 * pi;
    if (da > pi) da -= 2 * pi;
    const float ds = r * da, dz = z - zt;
    // fmod keeps the sign of its first argument, so phi has to be positive before it is folded
    // into cells below.
    if (phit < 0) phit += 2 * pi;
    if (r > 9 && r <= 17.5f) {
      // Distance from the middle of a 10 degree cell, used as drift distance. A phi of 12 degrees
      // folds to 2, which is 3 degrees from the middle, or about 0.52 cm at r = 10.
      const float d = std::abs(std::fmod(phit, 10 * deg) - 5 * deg) * r;
      fill(304, 10000 * ds), fill(314, dz), fill(321, r, 10000 * ds), fill(331, r, dz), fill(341, d, 10000 * ds);
      fill(421, r, 10000 * wxy), fill(431, r, wz), fill(441, d, 10000 * wxy);
    } else if (r > 17.5f && r <= 23.5f) {
      // Stereo hits go into the CV plots against radius in microns, but into their own histogram
      // 305 in cm. They have no drift distance plot.
      fill(305, ds), fill(315, dz), fill(321, r, 10000 * ds), fill(331, r, dz);
      fill(421, r, 10000 * wxy), fill(431, r, wz);
    } else if (r > 23.5f && r <= 187) {
      // The same folding with 15 degree cells: 20 degrees folds to 5, which is 2.5 degrees from
      // the middle, or about 4.4 cm at r = 100.
      const float d = std::abs(std::fmod(phit, 15 * deg) - 7.5f * deg) * r;
      fill(306, 10000 * ds), fill(316, dz), fill(322, r, 10000 * ds), fill(332, r, dz), fill(342, d, 10000 * ds);
      fill(422, r, 10000 * wxy), fill(432, r, wz), fill(442, d, 10000 * wxy);
    } else if (r > 187 && r <= 225) {
      // The scales are swapped for CZ: xy stays in cm and z goes to microns, except in 333, whose
      // axis is in cm.
      fill(307, ds), fill(317, 10000 * dz), fill(323, r, ds), fill(333, r, dz);
      fill(423, r, wxy), fill(433, r, 10000 * wz);
    }
    // These two are filled whatever the radius, also for hits outside the ranges above.
    fill(451, rword(tt, 15)), fill(452, rword(tt, 16));
  }
  tt = 0;
}

// The errors of the fit moved along the line through its innermost hit.
void error_transport() {
  int32_t& ct = CSLINC.I(cslk::kCsct);
  ct = csmon::find(link(RCLINK.I(lk::kCS), 3), 1);
  const int f = link(ct, 1);
  if (!live(f) || !live(link(ct, 3))) return void(ct = 0);
  // Sorting the hits by word 5, their radius, puts the innermost at the head of the chain, so h
  // must be read after this.
  ZSORT(ixstor(), LQ(ct - 3), 5);
  const int h = link(ct, 3);
  const float x1 = rword(h, 2), y1 = rword(h, 3), r1 = std::hypot(x1, y1);
  float cov[15];
  // The 15 words are the packed lower triangle of a 5 by 5 covariance in the order kappa, phi0,
  // d0, tanl, z0. The diagonal terms of phi0 and d0 are elements 2 and 5, hence words 57 and 60 of
  // the fit bank.
  for (int k = 0; k < 15; ++k) cov[k] = rword(f, 55 + k);
  const float kappa = rword(f, 11), phi0 = rword(f, 12), d0 = rword(f, 13), tanl = rword(f, 14), z0 = rword(f, 15);
  const float v57 = rword(f, 57), v60 = rword(f, 60);
  // What the loop needs has been copied to local variables, so the track link can be released
  // here.
  ct = 0;
  for (int j = 1; j <= 50; ++j) {
    // Steps along the line through the origin and the innermost hit, from t = -0.45 to t = 2; j =
    // 30 gives t = 1, the hit itself.
    const float t = 0.05f * float(j) - 0.5f, x = t * x1, y = t * y1;
    const float rr = t * r1, phi = std::atan2(y, x), u = rr / r1;
    float dist = 0, spsi = 0, curv = 0, covb[6] = {};
    QWOTOB(x, y, std::cos(phi), std::sin(phi), dist, spsi, curv, covb, kappa, phi0, d0, cov);
    // Errors are divided by those of the fit at its own reference point, so 1 means that the
    // transport left them unchanged.
    fill(461, u, std::sqrt(covb[0] / v60)), fill(462, u, std::sqrt(covb[2] / v57));
    float o[5], covo[15];
    QWMOVE(kappa, phi0, d0, tanl, z0, cov, x, y, 0, 1, o[0], o[1], o[2], o[3], o[4], covo);
    // The moved covariance is packed like the input, so elements 5 and 2 are again the variances
    // of d0 and phi0.
    fill(463, u, std::sqrt(covo[5] / v60)), fill(464, u, std::sqrt(covo[2] / v57));
  }
}

}  // namespace

// Gaussian of the projected scattering angle, with its parameters taken from CPHIMS. With p = 1
// and a mean of 0.01 radiation lengths the width is 0.014 * 0.1 * (1 - 2/9), about 0.0011 rad.
float CSDFMS(float x) {
  const float p = CPHIMS.R(1), x0 = CPHIMS.R(2), w = CPHIMS.R(4);
  const int n = CPHIMS.I(3);
  // Also keeps a zero momentum out of the division and a zero thickness out of the logarithm.
  if (p <= 0 || x0 <= 0) return 0;
  const float th = 0.014f / p * std::sqrt(x0) * (1 + std::log10(x0) / 9);
  // The area is the number of entries times the bin width, which makes the curve comparable with
  // bin contents: 100 entries in bins of 0.0001 with the width above peak near 3.7.
  return float(n) * w * std::exp(-x * x / (2 * th * th)) / (std::sqrt(2 * GCONST.PI) * th);
}

void CSHIS2() {
  if (csmon::count_call(csmon::k2) == 1) {
    csmon::make_directory(csmon::k2);
    book();
    csmon::finish_directory();
    // Set once after booking, so that the curves attached later by HFUNC are drawn with the
    // histograms.
    for (int id = 180; id <= 189; ++id) HIDOPT(id, "PFUN");
  }
  csmon::enter(csmon::k2);
  float p = 0;
  if (material(p)) {
    expected_scattering(p);
    const int ct = csmon::find(link(RCLINK.I(lk::kCS), 3), 1);
    if (ct) {
      // The track is held in the common link slot while its hits are read and released afterwards;
      // error_transport looks it up again for itself.
      CSLINC.I(cslk::kCsct) = ct;
      true_residuals(ct);
      CSLINC.I(cslk::kCsct) = 0;
    }
  }
  // Needs only the fitted track, so it also runs for events without simulated crossings.
  error_transport();
  HCDIR("\\", " ");
}
