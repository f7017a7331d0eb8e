// The muon chambers' outlines: the barrel as a plain outline, a shell or
// chamber by chamber from the geometry bank; the end caps as an outline,
// chamber faces or boxes, or plane by plane from the strip geometry.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "display/display.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_det.hpp"
#include "display/qh_det_services.hpp"
#include "display/qh_primitives.hpp"
#include "muon/me/me.hpp"
#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "fortran/job_state.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

void line(const char* b) {
  int e = 0;
  QHSPLT(b, e);
}
// The point count comes from x alone, so y and z must be at least as long as x.
void poly(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& z) {
  qhprim::pl3(int(x.size()), x.data(), y.data(), z.data());
}

// Angles are in degrees from the +y axis, as MUARCD measures them. The half lengths go with the
// ranges between them: 517.5 from 17 to 120, 420 from 120 to 147, 300 from 147 to 163.
constexpr float kAng1 = 17.0f, kAng2 = 120.0f, kAng3 = 147.0f, kAng4 = 163.0f;
constexpr float kZ1 = 517.5f, kZ2 = 420.0f, kZ3 = 300.0f;
// The flat pieces above and below, which close the barrel where the arcs stop: x range, then y
// range.
constexpr float kTX1 = -146.0f, kTX2 = 138.5f, kTY1 = 591.07f, kTY2 = 631.07f;
constexpr float kBX1 = -116.5f, kBX2 = 124.95f, kBY1 = -551.2f, kBY2 = -502.2f;
constexpr float kFace = 581.0f;

// Centre in x and y, direction of the wide side in radians, and full length along z.
struct Chamber {
  float x, y, a, len;
};
// Filled by the first MBSIMP call that needs it and then reused. A changed geometry bank shows
// only after reset_muon_geometry has emptied it.
std::vector<Chamber>& chambers() {
  static std::vector<Chamber> c;
  return c;
}

// One row per chamber: x range, y range, then the depths MESIMP takes off and adds to kFace. The
// first row's box runs from 581 - 40.5 = 540.5 to 581 + 26.5 = 607.5 in |z|.
const float kMe[6][6] = {{115.6f, 644.9f, -7.2f, 601.4f, 40.5f, 26.5f},    {-644.9f, -115.6f, -7.2f, 601.4f, 40.5f, 26.5f},
                         {-644.9f, -115.6f, -554.4f, 54.2f, 26.5f, 40.5f}, {115.6f, 644.9f, -554.4f, 54.2f, 26.5f, 40.5f},
                         {-135.4f, 134.7f, -337.2f, -100.6f, 40.5f, 25.5f}, {-135.4f, 134.7f, 100.6f, 337.2f, 25.5f, 40.5f}};
// The coordinate that index iq - 1 measures: 0 for x, 1 for y. MEQUPA relies on neighbours 1 and
// 2, 5 and 6, 9 and 10, 13 and 14 differing here.
const int kIxy[16] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1};
// Selects the strip layout in MEFICO: 0 is an even pitch, 1 is strips in groups with gaps.
const int kType[16] = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1};
const float kShift[16] = {-0.98f, -0.98f, 0.98f, 0.98f, -0.98f, -0.98f, 0.98f, 0.98f,
                          -0.98f, -0.98f, 0.98f, 0.98f, -0.98f, -0.98f, 0.98f, 0.98f};
// The number of the last strip, for planes 1 to 4 here and for planes 5 and 6 in the next table.
const int kStrips14[16] = {576, 512, 576, 512, 512, 576, 512, 576, 576, 512, 576, 512, 512, 576, 512, 576};
const int kStrips56[16] = {224, 256, 224, 256, 256, 224, 256, 224, 224, 256, 224, 256, 256, 224, 256, 224};
// EDGE(chamber, ixy, half): [half][ixy][chamber].
const float kEdge[2][2][6] = {{{105.9f, -650.8f, -650.3f, 106.0f, -135.0f, -135.0f},
                               {0.9f, 1.7f, -546.9f, -547.1f, -337.2f, 100.6f}},
                              {{106.1f, -649.7f, -650.0f, 103.8f, -135.0f, -135.0f},
                               {-15.7f, -14.7f, -563.6f, -563.2f, -337.2f, 100.6f}}};
// Centre z by group of four iq values and by chamber; MEFICO adds kShift to it.
const float kZcent[4][6] = {{-606.7f, -608.8f, -621.7f, -622.1f, -606.5f, -621.5f},
                            {-538.7f, -541.2f, -554.6f, -553.0f, -540.5f, -555.5f},
                            {537.3f, 538.7f, 554.4f, 553.6f, 540.5f, 555.5f},
                            {605.3f, 605.7f, 622.5f, 621.8f, 606.5f, 621.5f}};

}  // namespace

// Draws the arc and its mirror image in x. The two angles may come in either order. There is about
// one segment per degree, held between 10 and 50: 17 to 120 degrees would give 103 and gets 50.
void MUARCD(float x0, float y0, float z, float r, float a1deg, float a2deg) {
  const float a1 = std::min(a1deg, a2deg) / 57.296f, a2 = std::max(a1deg, a2deg) / 57.296f;
  const int n = std::clamp(int((a2 - a1) * 57.296f), 10, 50);
  for (float s : {1.0f, -1.0f}) {
    std::vector<float> x, y, zz(n + 1, z);
    for (int i = 0; i <= n; ++i) {
      const float t = a1 + float(i) * (a2 - a1) / float(n);
      x.push_back(x0 + s * r * std::sin(t)), y.push_back(y0 + r * std::cos(t));
    }
    poly(x, y, zz);
  }
}

// A rectangle in x and z at constant y, from -z to z. With iopt 1 the loop stops after y1, so y2
// is ignored and callers may pass 0.
void MFLAT(float x1, float x2, float y1, float y2, float z, int iopt) {
  for (float y : {y1, y2}) {
    poly({x1, x2, x2, x1, x1}, {y, y, y, y, y}, {z, z, -z, -z, z});
    if (iopt == 1) break;
  }
}

// The two upright edges at one z that join the planes MFLAT draws at y1 and y2.
void MEDGE(float x1, float x2, float y1, float y2, float z) {
  poly({x1, x1}, {y1, y2}, {z, z});
  poly({x2, x2}, {y1, y2}, {z, z});
}

// Half a turn plus MUARCD's mirror image makes a full circle at both barrel ends.
void MBSLIM() {
  for (float z : {-517.5f, 517.5f}) MUARCD(0, 0, z, 507.2f, 0.0f, 180.0f);
}

// Option 1 is a single-radius outline, 2 a shell with two radii, and higher values go chamber by
// chamber, with numbers added for 4.
void MBSIMP(int iopt) {
  if (iopt <= 0) return;
  if (iopt <= 2) {
    // A second radius of 0 means there is none; the arc loop skips it.
    const float r1 = iopt == 1 ? 507.2f : 470.7f, r2 = iopt == 1 ? 0.0f : 543.7f;
    for (float s : {-1.0f, 1.0f}) {
      for (float r : {r1, r2}) {
        if (r == 0) continue;
        MUARCD(0, 0, s * kZ1, r, kAng1, kAng2);
        MUARCD(0, 0, s * kZ2, r, kAng2, kAng3);
        MUARCD(0, 0, s * kZ3, r, kAng3, kAng4);
      }
    }
    // A boundary angle takes the half length of the range before it, so 120 degrees uses 517.5
    // although the 420 range starts there.
    QHBSHP(r1, r2, kAng1, kZ1);
    QHBSHP(r1, r2, kAng2, kZ1);
    QHBSHP(r1, r2, kAng3, kZ2);
    QHBSHP(r1, r2, kAng4, kZ3);
    // Three more angles divide the first range into quarters of 25.75 degrees: 42.75, 68.5 and
    // 94.25.
    for (int k = 1; k <= 3; ++k) QHBSHP(r1, r2, kAng1 + float(k) * (kAng2 - kAng1) / 4, kZ1);
    if (iopt == 1) {
      // The outline has one plane midway between the two heights: (591.07 + 631.07) / 2 = 611.07
      // for the top.
      MFLAT(kTX1, kTX2, (kTY1 + kTY2) / 2, 0, kZ1, 1);
      MFLAT(kBX1, kBX2, (kBY1 + kBY2) / 2, 0, kZ3, 1);
    } else {
      MFLAT(kTX1, kTX2, kTY1, kTY2, kZ1, 2);
      MEDGE(kTX1, kTX2, kTY1, kTY2, kZ1);
      MEDGE(kTX1, kTX2, kTY1, kTY2, -kZ1);
      MFLAT(kBX1, kBX2, kBY1, kBY2, kZ3, 2);
      MEDGE(kBX1, kBX2, kBY1, kBY2, kZ3);
      MEDGE(kBX1, kBX2, kBY1, kBY2, -kZ3);
    }
    return;
  }
  auto& ch = chambers();
  // Both error returns come before anything is stored, so a failed read is tried again on the next
  // call.
  if (ch.empty()) {
    const int ldac = RCLINK.I(lk::kDAC);
    const int lct = live(ldac) ? link(ldac, 12) : 0;
    if (!live(lct)) {
      REPORT("MBSIMP", 2, Severity::error, "MBCT bank not found");
      return;
    }
    const int lgm = link(lct, 1);
    if (!live(lgm)) {
      REPORT("MBSIMP", 3, Severity::error, "MBGM bank not found");
      return;
    }
    // Records the bank does not hold stay empty.
    for (int r = 0; r < 220; ++r) {
      // Record r occupies words 10r + 1 to 10r + 10, hence the test that 10(r + 1) words exist.
      const int w = lgm + 10 * r;
      if (10 * (r + 1) > nd(lgm)) {
        ch.push_back({0, 0, 0, 0});
        continue;
      }
      ch.push_back({Q(w + 1), Q(w + 2), std::atan2(Q(w + 5), Q(w + 4)), Q(w + 10)});
    }
  }
  if (iopt == 4) {
    int e = 0;
    QHSTXT("MBGeoText", e);
    qhprim::attr("PSTXAL", {2, 5});
  }
  for (int r = 1; r <= 220; ++r) {
    const Chamber& c = ch[r - 1];
    // One sum tests all four values, since a NaN or infinity in one of them makes the sum
    // non-finite.
    if (!std::isfinite(c.x + c.y + c.a + c.len)) continue;
    qhdet::pick(r);
    const float ca = std::cos(c.a), sa = std::sin(c.a), h = c.len / 2;
    // The chamber as a rectangle 60 wide along its angle and len long, centred on z = 0.
    poly({c.x - 30 * ca, c.x + 30 * ca, c.x + 30 * ca, c.x - 30 * ca, c.x - 30 * ca},
         {c.y - 30 * sa, c.y + 30 * sa, c.y + 30 * sa, c.y - 30 * sa, c.y - 30 * sa}, {-h, -h, h, h, -h});
    // A short tick, 3 to either side of the centre, along the normal to the wide side.
    const float cp = std::cos(c.a + fortran::pi<float> / 2), sp = std::sin(c.a + fortran::pi<float> / 2);
    poly({c.x + 3 * cp, c.x - 3 * cp}, {c.y + 3 * sp, c.y - 3 * sp}, {0, 0});
    if (iopt == 4) {
      // Two direction vectors for the number: along the wide side, then along the normal.
      const float tdx[2] = {ca, cp}, tdy[2] = {sa, sp}, tdz[2] = {0.00001f, 0.00001f};
      qhprim::tx3(c.x, c.y, 0, tdx, tdy, tdz, fortran::format(fortran::I(3, r)));
    }
  }
}

// Flag 1 draws the circles; flags 2 to 5 become MBSIMP options 1 to 4. A flag of 0 or less reaches
// MBSIMP, which returns without drawing.
void MBDGEO(const int32_t* list, int) {
  qhdet::pick(0);
  line("MBGeoLine");
  if (list[0] == 1) MBSLIM();
  else MBSIMP(list[0] - 1);
  line("StandardLine");
}

void MERECT(float x1, float x2, float y1, float y2, float z) {
  poly({x1, x2, x2, x1, x1}, {y1, y1, y2, y2, y1}, {z, z, z, z, z});
}

// Draws at both signs of z. Equal za and zb give one face per end instead of the same face twice.
void MESURF(float x1, float x2, float y1, float y2, float za, float zb) {
  MERECT(x1, x2, y1, y2, za);
  MERECT(x1, x2, y1, y2, -za);
  if (zb != za) {
    MERECT(x1, x2, y1, y2, zb);
    MERECT(x1, x2, y1, y2, -zb);
  }
}

// Thirteen points, the last repeating the first. The outline steps in to |y| = 337.2 where |x| is
// below 115.6.
void MESLIM() {
  const std::vector<float> x = {-644.9f, -644.9f, -115.6f, -115.6f, 115.6f, 115.6f, 644.9f,
                                644.9f,  115.6f,  115.6f,  -115.6f, -115.6f, -644.9f};
  const std::vector<float> y = {-554.4f, 601.4f,  601.4f,  337.2f,  337.2f,  601.4f, 601.4f,
                                -554.4f, -554.4f, -337.2f, -337.2f, -554.4f, -554.4f};
  for (float z : {kFace, -kFace}) poly(x, y, std::vector<float>(13, z));
}

void MESIMP(int iopt) {
  for (const auto& c : kMe) {
    if (iopt == 1) MESURF(c[0], c[1], c[2], c[3], kFace, kFace);
    else MESURF(c[0], c[1], c[2], c[3], kFace - c[4], kFace + c[5]);
  }
}

// Turns a strip number into a coordinate, the axis it lies on and z. An iq outside 1 to 16 or ipl
// outside 1 to 6 gives zeros; istr is not checked.
void MEFICO(int iq, int ipl, int istr, float& pos, int& ixy, float& z) {
  pos = z = 0, ixy = 0;
  if (iq < 1 || iq > 16 || ipl < 1 || ipl > 6) return;
  ixy = kIxy[iq - 1];
  // h is 0 for iq 1 to 8 and 1 for 9 to 16; g numbers the groups of four from 1 to 4.
  const int type = kType[iq - 1], h = (iq - 1) / 8, g = (iq + 3) / 4;
  const float e = kEdge[h][ixy][ipl - 1];
  const int d = istr - 1;
  if (type == 0) {
    // Centre of an evenly pitched strip: iq 2, plane 1, strip 1 gives 105.9 + 0.5 * 1.057 =
    // 106.4285.
    pos = e + (float(istr) - 0.5f) * 1.057f;
  } else if (ipl == 5 && ixy == 1) {
    // This plane starts with a short group of 32 strips, or 4 * 8.375 = 33.5. The next group
    // starts at 34.3875, which leaves the same 0.7 gap that full groups of 64 have (67.7 against
    // 67).
    if (istr <= 32) {
      pos = e + 0.1875f + float(d / 8) * 8.375f + (float(d % 8) + 0.5f);
    } else {
      const int dd = istr - 33;
      pos = e + 34.3875f + float(dd / 64) * 67.7f + float((dd / 8) % 8) * 8.375f + (float(dd % 8) + 0.5f);
    }
  } else {
    // Strips of width 1 in blocks of 8 every 8.375, and groups of 64 every 67.7. Strip 10 has d =
    // 9, so it lies 0.1875 + 8.375 + 1.5 = 10.0625 from the edge.
    pos = e + 0.1875f + float(d / 64) * 67.7f + float((d / 8) % 8) * 8.375f + (float(d % 8) + 0.5f) * 1.0f;
  }
  z = kZcent[g - 1][ipl - 1] + kShift[iq - 1];
}

// Builds a rectangle per plane and quadrant from the first and last strips of two neighbouring iq
// values, one giving the x range and the other the y range. Flag 4 takes positions from MEFICO,
// other flags from MESTCO.
void MEQUPA(int iflag) {
  for (int ipl = 1; ipl <= 6; ++ipl)
    for (int iq : {1, 5, 9, 13}) {
      float xr[2] = {}, yr[2] = {}, zx = 0;
      for (int q : {iq, iq + 1}) {
        const int n = ipl <= 4 ? kStrips14[q - 1] : kStrips56[q - 1];
        float p[2] = {}, z = 0;
        int ixy = 0;
        for (int k = 0; k < 2; ++k) {
          const int strip = k == 0 ? 1 : n;
          if (iflag == 4) {
            MEFICO(q, ipl, strip, p[k], ixy, z);
          } else {
            // MESTCO is not handed ixy, so the axis comes from the table.
            MESTCO(q, ipl, float(strip), p[k], z);
            ixy = kIxy[q - 1];
          }
        }
        float* range = ixy == 0 ? xr : yr;
        range[0] = p[0], range[1] = p[1];
        // The rectangle is drawn at the z of the half that measures x.
        if (ixy == 0) zx = z;
      }
      MERECT(xr[0], xr[1], yr[0], yr[1], zx);
    }
}

// Flag 1 is the outline, 2 the faces, 3 the boxes, 4 and 5 the planes; other values draw nothing.
void MEDGEO(const int32_t* list, int) {
  qhdet::pick(0);
  line("MEGeoLine");
  const int f = list[0];
  if (f == 1) MESLIM();
  else if (f == 2 || f == 3) MESIMP(f - 1);
  else if (f == 4 || f == 5) MEQUPA(f);
  line("StandardLine");
}

namespace qhdet {
// The next chamber-by-chamber drawing reads the geometry bank again.
void reset_muon_geometry() { chambers().clear(); }
XTAVO_JOB_RESET(reset_muon_geometry, kDisplay)
}  // namespace qhdet
