// The charge load of the jet-chamber sectors a track crosses: the
// dE/dx-weighted path the other tracks of the event leave in the same
// sectors, by the track's own share of path in each.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "tracking/central/dx/qgdx.hpp"
#include "dst/qgpos.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/jet/op/op_fit.hpp"

namespace {

constexpr char kRoutine[] = "QGDXQE";
// The 200 matches the result words DXPAR 224 to 423 that the routine clears and fills, so raising
// it needs more room there too.
constexpr int kMaxTracks = 200, kSectors = 24;
constexpr float kSector = 0.2617994f, kRin = 25.5f, kRout = 183.5f;
constexpr double kTwoPi = 6.283185307179586;

void report(int code, Severity sev, const char* fmt, int k) {
  char line[80];
  std::snprintf(line, sizeof line, fmt, k);
  REPORT(kRoutine, code, sev, line);
}

// The azimuth distance of two angles, at most pi.
double dphi(double a, double b) {
  // The remainder comes first so that whole turns drop out, and the folding then takes the shorter
  // way round: 6.2 and 0.1 differ by 6.1, which becomes about 0.183.
  double d = std::fmod(std::fabs(a - b), kTwoPi);
  return d > kTwoPi / 2 ? kTwoPi - d : d;
}

// The crossing with a circle of radius r0, r0 + step, ... (six radii) closer
// in azimuth to phi0; false when none.
bool crossing(const float* circle, float r0, float step, float phi0, int& ierr, float xy[2]) {
  for (int i = 0; i <= 5; ++i) {
    int n = 0;
    float c[4] = {0, 0, 0, 0};
    // An error or a miss at one radius moves on to the next, so a track whose first radius is just
    // out of reach still gets a point up to five steps away.
    OPRCUT(r0 + step * static_cast<float>(i), circle, n, c, ierr);
    if (n < 1 || ierr != 0) continue;
    // A track word that is no number (a radius, a curvature) gives no point.
    if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || (n > 1 && (!std::isfinite(c[2]) || !std::isfinite(c[3]))))
      continue;
    // c holds the points as x, y pairs; j picks the second pair only when it is strictly closer to
    // phi0, so a tie keeps the first.
    const int j = n > 1 && dphi(QWATG2(c[3], c[2]), phi0) < dphi(QWATG2(c[1], c[0]), phi0) ? 1 : 0;
    xy[0] = c[2 * j];
    xy[1] = c[2 * j + 1];
    return true;
  }
  return false;
}

}  // namespace

void QGDXQE(int& ierr) {
  ierr = 0;
  int n = 0;
  QGNBLK("CTRK", n);
  if (n <= 0) {
    ierr = -1;
    return;
  }
  if (n > kMaxTracks) {
    report(6, Severity::warning, "More than %3d tracks found.", kMaxTracks);
    ierr = -2;
    n = kMaxTracks;
  }
  std::vector<std::array<double, kSectors + 1>> path(n + 1);
  for (auto& p : path) p.fill(0.0);
  // All 200 words are cleared, not just the first n, so that skipped tracks and slots beyond n
  // read 0 and not the load of an earlier event.
  for (int k = 1; k <= kMaxTracks; ++k) DXPAR.R(223 + k) = 0.0f;

  using fixups::rword;
  for (int k = 1; k <= n; ++k) {
    const float kapp = rword("CTRK", k, QGCRPA.JCKAPP), phi0 = rword("CTRK", k, QGCRPA.JCPHI0);
    const float d0 = rword("CTRK", k, QGCRPA.JCD0), tlam = rword("CTRK", k, QGCRPA.JCTLAM);
    const float z0 = rword("CTRK", k, QGCRPA.JCZ0), q = rword("CTRK", k, QGCRPA.JCQ);
    const float r1 = rword("CTRK", k, QGCRPA.JCR1), r2 = rword("CTRK", k, QGCRPA.JCR2);
    const float dedx = rword("CTRK", k, QGCRPA.JCDEDX);
    const double w = dedx > 0 ? dedx : 7.5;
    // The arc in x-y becomes a path in space when divided by sinth: tlam = 1 gives sinth = 0.707,
    // so 10 cm of arc count as 14.1 cm.
    const double costh = std::sin(std::atan(static_cast<double>(tlam)));
    const double sinth = std::sqrt(1 - costh * costh);
    // The test is written as a negated "in range" so that a NaN, which fails each comparison, is
    // skipped as well. Such a track keeps an empty path: it loads nobody and gets no load.
    if (!(std::fabs(kapp) >= 1e-9f && std::fabs(kapp) <= 1e9f && phi0 >= 0 && phi0 <= 6.2831855f &&
          std::fabs(d0) <= 1e9f && std::fabs(tlam) <= 1e9f && std::fabs(z0) <= 1e9f))
      continue;
    const float helix[5] = {kapp, phi0, d0, tlam, z0}, hcov[15] = {};
    float circle[5], zpar[3], err[6], zerr[3];
    OPFORI(helix, hcov, circle, zpar, err, zerr);

    float start[2], end[2];
    if (!crossing(circle, r1, 1.0f, phi0, ierr, start)) {
      report(1, Severity::info, "No start co-ordinates found for track %3d", k);
      ++ierr;
      continue;
    }
    if (!crossing(circle, r2, -1.0f, phi0, ierr, end)) {
      report(2, Severity::info, "No end co-ordinates found for track %3d", k);
      ++ierr;
      continue;
    }
    // These radii limit the sector boundary segments tested below, so a boundary is not met
    // outside the track's own span or the 25.5 to 183.5 range.
    const float rlo = std::max(std::hypot(start[0], start[1]), kRin);
    const float rhi = std::min(std::hypot(end[0], end[1]), kRout);
    // Sectors count from 1: an azimuth of 0.6 gives 0.6 / 0.2618 = 2.29, hence sector 3. The clamp
    // keeps rounding at a full turn from indexing past 24.
    int s = static_cast<int>(QWATG2(start[1], start[0]) / kSector) + 1;
    s = std::clamp(s, 1, kSectors);
    bool up = q < 0;  // the azimuth increases
    int curls = 0;
    float cur[2] = {start[0], start[1]};
    // The pieces are gathered here and reach path only when the walk arrives at the end point, so
    // a track that fails midway leaves no partial load.
    std::array<double, kSectors + 1> own{};
    bool failed = false;
    auto arc = [&](const float* p, float& a) {
      OPAREF(p[0], p[1], circle, a, ierr);
      if (ierr == 0) return true;
      report(4, Severity::warning, "Error in arc length calculation for track %3d", k);
      ++ierr;
      failed = true;
      return false;
    };
    // Adds the piece between two points to the current sector s, so it must run before s changes.
    // A negative arc difference counts as zero.
    auto add = [&](const float* from, const float* to) {
      float a0 = 0, a1 = 0;
      if (!arc(from, a0) || !arc(to, a1)) return false;
      own[s] += std::max(0.0, static_cast<double>(a1) - a0) / sinth * w;
      return true;
    };
    // At most one full turn of sector steps and a curl back.
    for (int step = 0; step < 4 * kSectors && !failed; ++step) {
      // The boundary ahead depends on the direction: from sector 3 it lies at 45 degrees going up
      // and at 30 degrees going down.
      const double phib = up ? s * kSector : (s - 1) * kSector;
      const float c = static_cast<float>(std::cos(phib)), sn = static_cast<float>(std::sin(phib));
      const float p1[2] = {rlo * c, rlo * sn}, p2[2] = {rhi * c, rhi * sn};
      int nx = 0;
      float xy[4] = {0, 0, 0, 0};
      OPSWIN(p1, p2, circle, 2, nx, xy, ierr);
      if (ierr > 1) {
        report(3, Severity::warning, "Error in sector crossing calculation for track %3d", k);
        ++ierr;
        failed = true;
        break;
      }
      // No crossing of the boundary ahead means that the track ends in this sector.
      if (nx == 0) {
        if (add(cur, end)) {
          for (int j = 1; j <= kSectors; ++j) path[k][j] += own[j];
        }
        break;
      }
      if (nx == 1) {
        if (!add(cur, xy)) break;
        cur[0] = xy[0], cur[1] = xy[1];
        // The sector number wraps round, 24 to 1 going up and 1 to 24 going down.
        s = up ? (s == kSectors ? 1 : s + 1) : (s == 1 ? kSectors : s - 1);
        continue;
      }
      if (++curls > 1) {
        report(5, Severity::info, "Problems with curling track %3d", k);
        ierr = 1;
        failed = true;
        break;
      }
      // Curling back across the boundary: both pieces stay in this sector.
      if (!add(cur, xy) || !add(xy, xy + 2)) break;
      // The walk goes on from the second crossing in the same sector but the other way, so the
      // next pass tests the opposite boundary.
      cur[0] = xy[2], cur[1] = xy[3];
      up = !up;
    }
  }

  std::vector<double> total(n + 1, 0.0);
  std::array<double, kSectors + 1> sector{};
  for (int k = 1; k <= n; ++k)
    for (int s = 1; s <= kSectors; ++s) total[k] += path[k][s], sector[s] += path[k][s];
  for (int k = 1; k <= n; ++k) {
    // A track without path would divide by zero below; its word stays 0.
    if (total[k] == 0) continue;
    double load = 0;
    // With paths of 60 and 20 in two sectors for one track and 10 and 30 for another, the first
    // gets 10 x 60/80 + 30 x 20/80 = 15 and the second 60 x 10/40 + 20 x 30/40 = 30.
    for (int s = 1; s <= kSectors; ++s) load += (sector[s] - path[k][s]) * path[k][s] / total[k];
    DXPAR.R(223 + k) += static_cast<float>(load);
  }
}
