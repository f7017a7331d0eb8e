// The refit of DST tracks with one more measured point: the primary vertex
// in x-y, and in s-z the primary vertex, the point where the track left the
// jet chamber through its end region, or the matched presampler cluster.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "tracking/siassoc/qgcs_tracks.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"

namespace {

using fortran::I;

// Bits of the JCFTYP word. They are added, not or-ed, so a bit must be tested as clear before it
// is added: 16 added twice would read as 32, the end point.
constexpr int kZVertex = 16, kEndPoint = 32, kPb = 64, kXy = 256;

// First uses in the job: x-y, z vertex, end point or PB; the two notes on
// old DSTs.
struct Told {
  bool xy = false, z = false, outer = false, no_end = false, no_pb = false;
} told;

void note(int code, const char* text) { REPORT("QGCTRE", code, Severity::info, text); }
void track_message(int code, Severity sev, const char* text, int k) {
  REPORT("QGCTRE", code, sev, fortran::format(text, I(5, k)));
}

// The CTRK words the refit reads and writes, by name.
struct Track {
  // Nothing is cached here: each get goes back to the bank, so a value needed from before a step
  // must be copied before the step stores its own.
  int k;
  float get(int w) const { return fixups::rword("CTRK", k, w); }
  int geti(int w) const { return fixups::iword("CTRK", k, w); }
  void set(int w, float v) const { fixups::set_rword("CTRK", k, w, v); }
  void seti(int w, int v) const { fixups::set_iword("CTRK", k, w, v); }
};

// The primary vertex of the event: sz is the error of z, cxy the packed x-y covariance (11, 21,
// 22), and pver the version that decides which outer points can be used.
struct Vertex {
  float x = 0, y = 0, z = 0, sz = 0;
  float cxy[3] = {};
  int pver = 0;
};

float hypot2(float a, float b) { return std::sqrt(a * a + b * b); }
// The momentum error of a variance; 0 for one that is none (a track of
// broken errors).
float momentum_error(float var) { return var > 0 ? std::sqrt(var) : 0.0f; }

// Fits curvature, phi0 and d0 to the vertex in x-y, then brings momentum, its error and the
// chi-square into line. On failure the track is left as it was and ierr is its number.
bool xy_step(const Track& t, const Vertex& v, int& ierr) {
  const QGCRPABlock& r = QGCRPA;
  const float h[3] = {t.get(r.JCKAPP), t.get(r.JCPHI0), t.get(r.JCD0)};
  const int em[6] = {r.JCEM11, r.JCEM21, r.JCEM22, r.JCEM31, r.JCEM32, r.JCEM33};
  float c[6];
  for (int j = 0; j < 6; ++j) c[j] = t.get(em[j]);
  const float vxy[2] = {v.x, v.y};
  float ho[3], co[6], chi2 = 0;
  int ifail = 0;
  QWTCXY(h, c, vxy, v.cxy, ho, co, chi2, ifail);
  // A curvature of 0 counts as a failure because ho[0] divides both pT and the variance below.
  if (ifail != 0 || !(ho[0] != 0) || !std::isfinite(chi2)) {
    track_message(5, Severity::warning, "XY Constrained fit failed for track ", t.k);
    ierr = t.k;
    return false;
  }
  t.seti(QGCIPA.JCFTYP, t.geti(QGCIPA.JCFTYP) + kXy);
  t.set(r.JCKAPP, ho[0]);
  t.set(r.JCPHI0, ho[1]);
  t.set(r.JCD0, ho[2]);
  for (int j = 0; j < 6; ++j) t.set(em[j], co[j]);
  // pT goes as one over the curvature: 10 becomes 8 when the curvature grows from 0.001 to
  // 0.00125. JCKAPP already holds the new value, so the old one must come from h[0].
  const float pt = hypot2(t.get(r.JCPX), t.get(r.JCPY)) * h[0] / ho[0];
  const float tlam = t.get(r.JCTLAM);
  const float px = pt * std::cos(ho[1]), py = pt * std::sin(ho[1]), pz = pt * tlam;
  const float p = hypot2(pz, pt);
  t.set(r.JCPX, px);
  t.set(r.JCPY, py);
  t.set(r.JCPZ, pz);
  t.set(r.JCP, p);
  // The curvature part of the variance of p. The dip part added next is (pT * pT * tlam / p)
  // squared times the variance of TLAM: pT 3, PZ 4, p 5 give 256 / (25 * 16 / 9) = 5.76. It is
  // left out at tlam 0, where it would be 0 / 0.
  float var = co[0] * p * p / (ho[0] * ho[0]);
  if (tlam != 0 && p > 0) var += pz * pz * pz * pz / (p * p * tlam * tlam) * t.get(r.JCEM44);
  t.set(r.JCDP, momentum_error(var));
  // Hits less the three fitted parameters; only the last two digits of JCNHCV count, so 612 gives
  // 12. JCCHIR is per degree of freedom, hence multiplied by n before chi2 is added and divided by
  // n + 1 after.
  const double n = static_cast<double>(t.geti(QGCIPA.JCNHCJ)) + t.geti(QGCIPA.JCNHCV) % 100 - 3;
  t.set(r.JCCHIR, static_cast<float>((n * t.get(r.JCCHIR) + chi2) / (n + 1)));
  return true;
}

// The new s-z pair and its covariance stored, the momentum words following.
void sz_update(const Track& t, const float* sz, const float* csz, float chi2) {
  const QGCRPABlock& r = QGCRPA;
  // Read before it is overwritten: the new PZ is the old one scaled by new over old TLAM, with PX
  // and PY unchanged.
  const float tlam = t.get(r.JCTLAM);
  t.set(r.JCTLAM, sz[0]);
  t.set(r.JCZ0, sz[1]);
  t.set(r.JCEM44, csz[0]);
  t.set(r.JCEM54, csz[1]);
  t.set(r.JCEM55, csz[2]);
  const float px = t.get(r.JCPX), py = t.get(r.JCPY);
  // A track along the dip angle 0 has PZ 0: its new PZ from pT.
  const float pz = tlam != 0 ? t.get(r.JCPZ) * sz[0] / tlam : hypot2(px, py) * sz[0];
  const float p = std::sqrt(px * px + py * py + pz * pz);
  t.set(r.JCPZ, pz);
  t.set(r.JCP, p);
  const float kapp = t.get(r.JCKAPP);
  // JCEM11 and JCKAPP are those of the x-y fit when that step came first. A curvature of 0 drops
  // this term.
  float var = kapp != 0 ? p * p / (kapp * kapp) * t.get(r.JCEM11) : 0.0f;
  if (sz[0] != 0 && p > 0) var += pz * pz * pz * pz / (p * p * sz[0] * sz[0]) * csz[0];
  t.set(r.JCDP, momentum_error(var));
  // This word holds two counts, 612 being 12 and 6, and both enter the s-z sum. Two is taken off
  // for the fitted TLAM and Z0.
  const int nhcv = t.geti(QGCIPA.JCNHCV);
  // Damaged hit counts must not overflow the sum.
  const double n = static_cast<double>(t.geti(QGCIPA.JCNHCJ)) + t.geti(QGCIPA.JCNHCZ) + nhcv % 100 + nhcv / 100 - 2;
  t.set(r.JCCHI3, static_cast<float>((n * t.get(r.JCCHI3) + chi2) / (n + 1)));
}

// (TLAM, Z0) fitted to z +- sigz at arc length s; false when the fit fails.
bool sz_fit(const Track& t, float s, float z, float sigz) {
  const QGCRPABlock& r = QGCRPA;
  const float sz[2] = {t.get(r.JCTLAM), t.get(r.JCZ0)};
  const float csz[3] = {t.get(r.JCEM44), t.get(r.JCEM54), t.get(r.JCEM55)};
  // A covariance that is no covariance cannot be refitted.
  if (!(csz[0] > 0 && csz[2] > 0 && csz[0] * csz[2] - csz[1] * csz[1] > 0)) return false;
  float szo[2], cszo[3], chi2 = 0;
  int ifail = 0;
  QWTCSZ(sz, csz, s, z, sigz, szo, cszo, chi2, ifail);
  if (ifail != 0 || !std::isfinite(szo[0]) || !std::isfinite(szo[1]) || !(cszo[0] > 0) || !(cszo[2] > 0)) return false;
  sz_update(t, szo, cszo, chi2);
  return true;
}

bool z_step(const Track& t, const Vertex& v, int& ierr) {
  const QGCRPABlock& r = QGCRPA;
  // The arc length to the vertex is taken on the current helix, which already includes the x-y
  // constraint if that was applied.
  const float s = QWCIRB(t.get(r.JCKAPP), t.get(r.JCPHI0), t.get(r.JCD0), v.x, v.y);
  if (!sz_fit(t, s, v.z, v.sz)) {
    track_message(6, Severity::warning, "SZ vertex refit failed for track ", t.k);
    ierr = t.k;
    return false;
  }
  t.seti(QGCIPA.JCFTYP, t.geti(QGCIPA.JCFTYP) + kZVertex);
  return true;
}

// The CJ end point or the presampler point of a track without Z-chamber hits.
void outer_step(const Track& t, const Vertex& v, int ioptz, int& ierr) {
  const QGCRPABlock& r = QGCRPA;
  const int ftyp = t.geti(QGCIPA.JCFTYP);
  const bool want_end = ioptz & 2, want_pb = ioptz & 4;
  if (ftyp & kEndPoint) {
    if (want_end) track_message(4, Severity::warning, "Endpoint constraint was already done for track ", t.k), ierr = -t.k;
    return;
  }
  if (ftyp & kPb) {
    if (want_pb) track_message(24, Severity::warning, "PB constraint was already done for track ", t.k), ierr = -t.k;
    return;
  }
  if (t.geti(QGCIPA.JCNHCZ) >= 1) return;
  const float kapp = t.get(r.JCKAPP), phi0 = t.get(r.JCPHI0), d0 = t.get(r.JCD0);
  bool have = false;
  float x = 0, y = 0, z = 0, sig = 0;
  int bit = 0;
  const float epdz = t.get(r.JCEPDZ);
  if (v.pver < 589 && !told.no_end) {
    told.no_end = true;
    REPORT("QGCTRE", 7, Severity::info, fortran::format("No endpoint available: TAVO version = ", I(5, v.pver)));
  }
  if (want_end && v.pver >= 589 && epdz != 0) {
    const float u = 1 + 2 * kapp * d0;
    // The first four entries are the coefficients of the circle kapp * (x * x + y * y) + ah[1] * x
    // + ah[2] * y + ah[3] = 0, which passes through (-d0 sin phi0, d0 cos phi0). At kapp 0 it
    // becomes a straight line.
    const float ah[6] = {kapp, std::sin(phi0) * u, -std::cos(phi0) * u, (kapp * d0 + 1) * d0, t.get(r.JCTLAM), t.get(r.JCZ0)};
    float xo[6] = {};
    int icode = 0;
    QWXCON(25.5f, 153.84f, 183.5f, 196.18f, ah, xo, icode);
    const float rx = hypot2(xo[0], xo[1]);
    if (icode == -1 && rx > 0) {
      // Only the direction of the crossing is used: the point is moved to radius JCR2, so (60, 80)
      // with JCR2 50 becomes (30, 40). Its z and error come from the track's own words.
      const float f = t.get(r.JCR2) / rx;
      x = xo[0] * f, y = xo[1] * f, z = t.get(r.JCEPZ), sig = epdz;
      have = true, bit = kEndPoint;
    }
  }
  if (!have && want_pb) {
    if (v.pver < 100) {
      if (!told.no_pb) {
        told.no_pb = true;
        REPORT("QGCTRE", 27, Severity::info, fortran::format("No PB match available: TAVO version = ", I(5, v.pver)));
      }
    } else if (t.geti(QGCIPA.JCIPRE) > 0) {
      int found = 0;
      float pt[3], err[3];
      QGCTPB(t.k, found, pt, err);
      // An error of 0 or less is refused, since sig is the weight of the point in the fit.
      if (found == 1 && err[2] > 0) x = pt[0], y = pt[1], z = pt[2], sig = err[2], have = true, bit = kPb;
    }
  }
  if (!have) return;
  const float s = QWCIRB(kapp, phi0, d0, x, y);
  // The modulo drops the x-y bit, so 272 counts as 16. Bits 32 and 64 have returned above. The arc
  // length divides below and so must not be 0.
  if (ftyp % 256 >= kZVertex && (ioptz & 256) && s != 0) {
    // The line through the vertex and the point. The chi-square added is the
    // point's against the track as it was, as a fit of the point would add.
    const float tl = t.get(r.JCTLAM), z0 = t.get(r.JCZ0);
    const float c44 = t.get(r.JCEM44), c54 = t.get(r.JCEM54), c55 = t.get(r.JCEM55);
    // The variance of the residual is that of the point plus that of the track's z at s, with the
    // TLAM-Z0 correlation.
    const float res = z - (z0 + s * tl), var = sig * sig + s * s * c44 + 2 * s * c54 + c55;
    const float chi2 = var > 0 ? res * res / var : 0;
    const float sz2 = v.sz * v.sz;
    // The slope is the rise over the arc length: z 101 against a vertex at 1, 200 along the arc,
    // gives 0.5.
    const float sz[2] = {(z - v.z) / s, v.z};
    const float csz[3] = {(sig * sig + sz2) / (s * s), (sig * v.sz - sz2) / s, sz2};
    sz_update(t, sz, csz, chi2);
  } else if (!sz_fit(t, s, z, sig)) {
    track_message(8, Severity::info, "SZ outer-point refit failed for track ", t.k);
    ierr = t.k;
    return;
  }
  // Added only after a successful update, so a failed point can be tried again.
  t.seti(QGCIPA.JCFTYP, t.geti(QGCIPA.JCFTYP) + bit);
}

}  // namespace

namespace qgctre {
// Clears the flags, so the next calls print their first-use notes again.
void forget() { told = {}; }
}  // namespace qgctre

// Takes track itrack if positive, 0 for all, -1 for those with bit 1 of JCVPAT, -2 for those
// QGGBLK accepts. In ioptz 1 is the z vertex, 2 the end point, 4 the presampler, 256 the line
// through vertex and outer point. At the end ierr is 0, k for a failed fit, -k for a constraint
// already done, or -100 for a bad itrack; a later track overwrites an earlier one.
void QGCTRE(int itrack, int ioptz, int ioptxy, int& ierr) {
  ierr = 0;
  QGFUNS();
  int ntrk = 0;
  QGNBLK("CTRK", ntrk);
  if (itrack > ntrk || itrack < -2) {
    REPORT("QGCTRE", 1, Severity::warning, fortran::format("Illegal ITRACK on input = ", I(5, itrack)));
    ierr = -100;
    return;
  }
  const QGCRPABlock& r = QGCRPA;
  Vertex v;
  v.x = fixups::rword("GNRL", 1, QGGRPA.JGVX);
  v.y = fixups::rword("GNRL", 1, QGGRPA.JGVY);
  v.z = fixups::rword("GNRL", 1, QGGRPA.JGVZ);
  // The absolute value keeps a negative variance from turning the error into a NaN.
  v.sz = std::sqrt(std::fabs(fixups::rword("GNRL", 1, QGGRPA.JGVE33)));
  v.cxy[0] = fixups::rword("GNRL", 1, QGGRPA.JGVE11);
  v.cxy[1] = fixups::rword("GNRL", 1, QGGRPA.JGVE21);
  v.cxy[2] = fixups::rword("GNRL", 1, QGGRPA.JGVE22);
  v.pver = fixups::iword("GNRL", 1, QGGIPA.JGPVER);
  const int first = itrack > 0 ? itrack : 1, last = itrack > 0 ? itrack : ntrk;
  for (int k = first; k <= last; ++k) {
    const Track t{k};
    if (itrack == -1 && !(t.geti(QGCIPA.JCVPAT) & 1)) continue;
    if (itrack == -2 && !QGGBLK("CTRK", k)) continue;
    // Kept from before the steps, because the dE/dx correction compares the old TLAM with the
    // refitted one.
    const float tlam0 = t.get(r.JCTLAM), dedx0 = t.get(r.JCDEDX);
    bool dedx_note = false;
    if (ioptxy & 1) {
      if (!told.xy) told.xy = true, note(11, "Will perform x-y vertex constraints");
      if (t.geti(QGCIPA.JCFTYP) & kXy) {
        track_message(2, Severity::warning, "XY constraint was already done for track ", k);
        ierr = -k;
      } else {
        xy_step(t, v, ierr);
      }
    }
    if (ioptz & 1) {
      if (!told.z) told.z = true, dedx_note = true, note(12, "Will perform z vertex constraints");
      if (t.geti(QGCIPA.JCFTYP) & kZVertex) {
        track_message(3, Severity::warning, "Z vertex constraint was already done for track ", k);
        ierr = -k;
      } else {
        z_step(t, v, ierr);
      }
    }
    if (ioptz & 6) {
      if (!told.outer) {
        told.outer = dedx_note = true;
        if (ioptz & 2) note(13, "Will perform CJ endpoint constraints");
        if (ioptz & 4) note(23, "Will perform CJ-PB constraints");
      }
      outer_step(t, v, ioptz, ierr);
    }
    // The x-y step alone leaves TLAM as it is, so only the z options lead here.
    if (ioptz & 7) {
      if (dedx_note) note(14, "Correcting dE/dx and error for z refit");
      float dedx = dedx0;
      QGCHCR(dedx0, tlam0, t.get(r.JCTLAM), dedx);
      // The relative error is kept: 10 corrected to 11 takes an error of 0.5 to 0.55. A dE/dx of 0
      // gets error 0 instead of a division by 0.
      t.set(r.JCDDED, dedx0 != 0 ? t.get(r.JCDDED) * dedx / dedx0 : 0.0f);
      t.set(r.JCDEDX, dedx);
    }
  }
}
