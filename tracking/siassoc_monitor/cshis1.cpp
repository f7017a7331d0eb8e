// Set 1: the silicon geometry and its transforms, checked once per job on
// the geometry of the first call: detector corners, flatness, the r-phi and
// z sides of a ladder against each other, the local-global round trip and
// the displacements of a ladder's detectors, probed with random points.
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "hbook/hbook.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/siassoc_monitor/detail/frame.hpp"
#include "tracking/siassoc_monitor/siassoc_monitor.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using csmon::book1;
using csmon::book2;
using csmon::fill;
using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::live;
using zebra::bank::rword;

// The fills rely on how these ids are laid out: from 401 to 410 each r-phi histogram has its z
// twin at the next id, and in the displacement groups the last digit steps through the barrel
// first, then from radial to transverse. An id moved here has to move in histogram_detector as
// well.
void book() {
  book2(401, "(x,y) detector corners, xy detectors", 100, -10, 10, 100, -10, 10, 30);
  book2(402, "(x,y) detector corners, z detectors", 100, -10, 10, 100, -10, 10, 30);
  book2(403, "(ladder number,radius) xy detectors", 60, 0, 60, 25, 5, 10, 30);
  book2(404, "(ladder number,radius) z detectors", 60, 100, 160, 25, 5, 10, 30);
  book2(405, "(ladder number,phi1) xy detectors", 60, 0, 60, 90, -180, 180, 30);
  book2(406, "(ladder number,phi1) z detectors", 60, 100, 160, 90, -180, 180, 30);
  book1(407, "phi2-phi1; xy detectors", 50, 0, 50);
  book1(408, "phi2-phi1; z detectors", 50, 0, 50);
  book1(409, "y-local, xy detector corners", 100, -50, 50);
  book1(410, "y-local, z detector corners", 100, -50, 50);
  book2(411, "(detector number,z1)", 5, 0, 5, 25, -25, 25, 30);
  book2(412, "(detector number,z2)", 5, 0, 5, 25, -25, 25, 30);
  book1(421, "Dist out of plane for corner 4 (microns)", 100, -100, 100);
  book1(431, "Dist between xy and z detector planes (microns)", 100, -500, 500);
  book1(432, "y_local, z surface rel to x surface (microns)", 100, -500, 500);
  book1(433, "y_local, x surface rel to z surface (microns)", 100, -500, 500);
  book2(451, "(x,x) before and after SIOTOL,SILTOO", 50, -5, 5, 50, -5, 5, 30);
  book2(452, "(y,y) before and after SIOTOL,SILTOO", 50, -0.2f, 0.2f, 50, -0.2f, 0.2f, 30);
  book2(453, "(z,z) before and after SIOTOL,SILTOO", 50, -10, 10, 50, -10, 10, 30);
  book1(454, "dx-local (microns)", 100, -50, 50);
  book1(455, "dy-local (microns)", 100, -50, 50);
  book1(456, "dz-local (microns)", 100, -50, 50);
  book2(461, "(y-local,dist out of plane)", 50, -1000, 1000, 50, -1000, 1000, 30);
  static const char* const displacement[] = {
      "(z,radial displacement), barrel 1",           "(z,radial displacement), barrel 2",
      "(z,transverse displacement), barrel 1",       "(z,transverse displacement), barrel 2",
      "(z,radial displacement slope), barrel 1",     "(z,radial displacement slope), barrel 2",
      "(z,transverse displacement slope), barrel 1", "(z,transverse displacement slope), barrel 2",
      "(z,radial displacement difference), barrel 1", "(z,radial displacement difference), barrel 2",
      "(z,transverse displacement diff), barrel 1",  "(z,transverse displacement diff), barrel 2"};
  // Twelve titles go to three blocks of four ids, 471-474, 481-484 and 491-494. For k = 6 the id
  // is 471 + 10 + 2 = 483, the transverse slope of barrel 1.
  for (int k = 0; k < 12; ++k) book2(471 + 10 * (k / 4) + k % 4, displacement[k], 50, -10, 10, 50, -100, 100, 30);
  book1(501, "dr along x detector", 100, 0, 0.05f);
  book1(502, "ds along x detector", 100, 0, 0.05f);
  book1(503, "dr jump between x dets", 100, 0, 0.05f);
  book1(504, "ds jump between x dets", 100, 0, 0.05f);
  book1(511, "dz disp across z detector", 100, 0, 0.05f);
}

struct Point {
  float v[3];
  float& operator[](int k) { return v[k]; }
  float operator[](int k) const { return v[k]; }
};

float radius(const Point& p) { return std::sqrt(p[0] * p[0] + p[1] * p[1]); }
// The plane is taken through the first three corners packed in c, so only the fourth corner can
// test the flatness of a detector.
float plane_distance(const float* c, const Point& p) {
  float d = 0;
  CSPPLA(c, c + 3, c + 6, p.v, d);
  return d;
}

// One detector of the walk.
struct Detector {
  int ibar, lad, idet;
  // Radius that turns a difference in azimuth into a transverse length.
  float rb;

  // The detector number is an argument rather than the member idet, so that a point can be carried
  // through another detector of the same ladder.
  Point global(const Point& a, int det) const {
    Point g{};
    SILTOO(a.v, ibar, lad, det, g.v);
    return g;
  }
  Point local(const Point& g, int det) const {
    Point a{};
    SIOTOL(g.v, ibar, lad, det, a.v);
    return a;
  }
  // The radial and transverse displacement of local A on detector da from
  // local B on detector db (cm), and the global z of A.
  void displacement(const Point& a, int da, const Point& b, int db, float& dr, float& ds, float& z) const {
    const Point ga = global(a, da), gb = global(b, db);
    // Both angles come from atan2, so the difference can be off by one full turn at most and a
    // single correction is enough: 3.1 against -3.1 gives 6.2, which becomes about -0.083.
    float dphi = std::atan2(ga[1], ga[0]) - std::atan2(gb[1], gb[0]);
    if (dphi < -GCONST.PI) dphi += GCONST.TWOPI;
    if (dphi > GCONST.PI) dphi -= GCONST.TWOPI;
    dr = radius(ga) - radius(gb), ds = rb * dphi, z = ga[2];
  }
  void fill_displacement(int radial, int transverse, const Point& a, int da, const Point& b, int db) const {
    float dr = 0, ds = 0, z = 0;
    displacement(a, da, b, db, dr, ds, z);
    fill(radial, z, 10000 * dr);
    fill(transverse, z, 10000 * ds);
  }
};

// A point in the local plane y = 0, with x within 1 cm and z within 3 cm of the local origin; r[2]
// = 0.75 gives z = 1.5.
Point random_on_detector() {
  float r[3];
  GRNDM(r, 3);
  return {{2 * r[0] - 1, 0, 6 * r[2] - 3}};
}

void histogram_detector(const Detector& d) {
  float c[12];
  int ierr = 0;
  SIDTOX(d.lad, d.idet, c, ierr);
  // A detector whose corners cannot be had is reported and fills nothing; the walk in CSHIS1 goes
  // on with the next one.
  if (ierr != 0)
    return REPORT("CSHIS1", 2, Severity::error,
                  fortran::format("SIDTOX error for ladder", fortran::I(4, d.lad), ", detector", fortran::I(2, d.idet)));
  auto corner = [&](int k) { return Point{{c[3 * k], c[3 * k + 1], c[3 * k + 2]}}; };
  const float phi1 = std::atan2(c[1], c[0]) * GCONST.RADDEG, phi2 = std::atan2(c[4], c[3]) * GCONST.RADDEG;
  float dphi = phi2 - phi1;
  if (dphi < -180) dphi += 360;
  if (dphi > 180) dphi -= 360;
  const float r1 = radius(corner(0)), r2 = radius(corner(1));
  const float d4 = plane_distance(c, corner(3));
  // Selects the histogram of the pair: ladder 5 gives 0 and fills 401, ladder 105 gives 1 and
  // fills 402.
  const int k = d.lad / 100;
  // The bins are one unit wide with edges on whole numbers. The added 0.1 moves the value off the
  // edge, so ladder 105 lands between 105 and 106.
  const float lad = float(d.lad) + 0.1f;
  fill(401 + k, c[0], c[1]);
  fill(403 + k, lad, r1);
  fill(403 + k, lad, r2);
  fill(405 + k, lad, phi1);
  fill(407 + k, dphi);
  for (int j = 0; j < 4; ++j) fill(409 + k, 10000 * d.local(corner(j), d.idet)[1]);
  fill(411, float(d.idet) + 0.1f, c[2]);
  fill(412, float(d.idet) + 0.1f, c[5]);
  fill(421, 10000 * d4);
  // The other side of the ladder; without it (SIDTOX says so) the
  // side-to-side comparisons have nothing to compare.
  float p[12];
  // The two sides of a ladder differ by 100 in number: 5 looks for 105, and 105 for 5.
  const int lp = d.lad <= 99 ? d.lad + 100 : d.lad - 100;
  SIDTOX(lp, d.idet, p, ierr);
  if (ierr == 0) {
    const Point p1{{p[0], p[1], p[2]}};
    // The first corner of the other side as seen from this one, once as distance from the corner
    // plane and once as local y. Histogram 431 is filled from the r-phi side only, so a pair
    // counts once.
    const float dp = plane_distance(c, p1), yp = d.local(p1, d.idet)[1];
    if (d.lad <= 99) fill(431, 10000 * dp), fill(432, 10000 * yp);
    else if (d.lad > 100) fill(433, 10000 * yp);
  }
  // Round trip local - global - local.
  for (int n = 0; n < 1000; ++n) {
    float r[3];
    GRNDM(r, 3);
    // The y of up to 0.1 cm takes the point off the detector plane, which lets 461 set the local y
    // against the distance from the corner plane.
    const Point a{{4 * r[0] - 2, 0.2f * r[1] - 0.1f, 10 * r[2] - 5}};
    const Point g = d.global(a, d.idet), back = d.local(g, d.idet);
    const float dist = plane_distance(c, g);
    for (int j = 0; j < 3; ++j) fill(451 + j, a[j], back[j]), fill(454 + j, 10000 * (a[j] - back[j]));
    fill(461, 10000 * a[1], 10000 * dist);
  }
  // Against detector 2 of the ladder, along the detector, against the plane
  // of detector 2.
  for (int n = 0; n < 1000; ++n) {
    const Point a = random_on_detector();
    // The reference point has the same local x but sits at z = 0 of detector 2. Barrel 1 fills 471
    // and 473, barrel 2 fills 472 and 474.
    d.fill_displacement(470 + d.ibar, 472 + d.ibar, a, d.idet, Point{{a[0], 0, 0}}, 2);
  }
  for (int n = 0; n < 1000; ++n) {
    const Point a = random_on_detector();
    // The two points lie 1 cm apart in local z on the same detector, so the displacement in
    // microns reads as a slope per cm.
    d.fill_displacement(480 + d.ibar, 482 + d.ibar, a, d.idet, Point{{a[0], 0, a[2] - 1}}, d.idet);
  }
  for (int n = 0; n < 1000; ++n) {
    const Point a = random_on_detector();
    // Going through global coordinates gives the z of the point in the frame of detector 2. Its x
    // and y are then overwritten, so b lies on the plane of detector 2 extended to that z. For
    // detector 2 itself b comes back to a, up to rounding.
    Point b = d.local(d.global(a, d.idet), 2);
    b[0] = a[0], b[1] = 0;
    d.fill_displacement(490 + d.ibar, 492 + d.ibar, a, d.idet, b, 2);
  }
  float dr = 0, ds = 0, z = 0;
  if (d.lad <= 99) {
    // Half the length in z, from corners 1 and 4, so that the two points compared are the ends of
    // the detector at local x = 0.
    const float h = 0.5f * std::abs(c[2] - c[11]);
    d.displacement(Point{{0, 0, -h}}, d.idet, Point{{0, 0, h}}, d.idet, dr, ds, z);
    fill(501, std::abs(dr)), fill(502, std::abs(ds));
    // Detector 2 is the reference of the jumps and is not compared with itself.
    if (d.idet != 2) {
      d.displacement(Point{}, d.idet, Point{}, 2, dr, ds, z);
      fill(503, std::abs(dr)), fill(504, std::abs(ds));
    }
  } else if (d.lad > 100) {
    // Half the width, from the x and y of corners 1 and 3. Both ends have local z = 0, so a
    // difference in their global z shows a tilt of the detector.
    const float w = 0.5f * std::hypot(c[0] - c[6], c[1] - c[7]);
    const Point ga = d.global(Point{{-w, 0, 0}}, d.idet), gb = d.global(Point{{w, 0, 0}}, d.idet);
    fill(511, std::abs(ga[2] - gb[2]));
  }
}

}  // namespace

void CSHIS1() {
  // Later calls return before any directory is touched, so the histograms describe only the
  // geometry present at the first call.
  if (csmon::count_call(csmon::k1) != 1) return;
  csmon::make_directory(csmon::k1);
  book();
  csmon::finish_directory();
  csmon::enter(csmon::k1);
  const int sige = SILINK.I(silk::kSige);
  if (sige <= 0) return;
  for (int siba = down(sige, 1); live(siba); siba = LQ(siba))
    for (int sila = down(siba, 1); live(sila); sila = LQ(sila))
      for (int side = down(sila, 1); live(side); side = LQ(side)) {
        // These links are not reset after the walk; they stay on the last detector visited.
        SILINK.I(silk::kSiba) = siba, SILINK.I(silk::kSila) = sila, SILINK.I(silk::kSide) = side;
        // The order follows the members of Detector: barrel, ladder and detector number from words
        // 3, 2 and 1 of the side bank, then rb from word 14 of the barrel bank.
        histogram_detector({iword(side, 3), iword(side, 2), iword(side, 1), rword(siba, 14)});
      }
}
