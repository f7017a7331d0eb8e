// The derived wire geometry: wire centres, directions and stereo angles
// (CVCW) and sector azimuths and mean radii (CVCS), from the calibration.
#include <cmath>
#include <cstdint>
#include <vector>

#include "geant/geant.hpp"
#include "tracking/cv/detail/cvutil.hpp"

namespace {

using namespace cv::detail;

bool built = false;

void fail() {
  report("CVCASW", 1, Severity::error, "Calibration constants not found");
  CVKILL(2);
}

// The words the geometry is derived from (CVCT, the groups of wire radii,
// ends, azimuths, staggers and Lorentz angles, the look-up table and the
// banks' I/O word), and the derived banks' words, of the last derivation.
struct Derived {
  bool valid = false;
  std::vector<int32_t> in, out;
};
Derived last;

void append_bank(std::vector<int32_t>& v, int l) {
  v.push_back(nd(l));
  v.insert(v.end(), &IQ(l + 1), &IQ(l + 1) + nd(l));
}

// False when a bank the derivation reads is missing.
bool inputs(std::vector<int32_t>& v) {
  v.clear();
  const int lct = L(cvl::LCVCT);
  if (lct <= 0 || !live(lct)) return false;
  append_bank(v, lct);
  for (int g : {1, 2, 3, 4, 14}) {
    const int lg = group(g);
    if (!gvalid(lg)) return false;
    append_bank(v, lg);
  }
  v.insert(v.end(), &CVCALB.I(1), &CVCALB.I(1) + 370);
  v.push_back(CVZBIO.I(13));
  return true;
}

void outputs(std::vector<int32_t>& v) {
  v.clear();
  append_bank(v, L(cvl::LCVCS));
  append_bank(v, L(cvl::LCVCW));
}

// The banks of the last derivation are there as it left them and the words
// it read are the same: deriving again would give the same words.
bool unchanged() {
  if (!last.valid || !built || !live(L(cvl::LCVCS)) || !live(L(cvl::LCVCW))) return false;
  static std::vector<int32_t> v;
  if (!inputs(v) || v != last.in) return false;
  outputs(v);
  return v == last.out;
}

void derive();

}  // namespace

bool cv::wire_geometry_built() { return built; }

void CVCASW() {
  if (unchanged()) return;
  last.valid = false;
  derive();
  if (built && inputs(last.in)) {
    outputs(last.out);
    last.valid = true;
  }
}

namespace {

void derive() {
  built = false;
  int lct = L(cvl::LCVCT);
  if (lct <= 0 || !live(lct)) {
    fail();
    return;
  }
  for (int w : {cvl::LCVCS, cvl::LCVCW}) {
    if (L(w) > 0) MZDROP(ixstor(), L(w), " ");
    L(w) = 0;
  }
  const int nsect = std::min<int>(IQ(lct + 1), 72);
  MZBOOK(ixcons(), L(cvl::LCVCS), L(cvl::LCVCS), 1, "CVCS", 0, 0, 9 * std::max(nsect, 0) + 2, CVZBIO.I(13), 0);
  IQ(L(cvl::LCVCS) + 1) = 2;
  IQ(L(cvl::LCVCS) + 2) = 9;
  lct = L(cvl::LCVCT);  // the booking may have moved it
  int nwires = 0, ntype[3] = {0, 0, 0};
  for (int s = 1; s <= nsect; ++s) {
    nwires += IQ(lct + 1 + s);
    const int t = IQ(lct + 1 + nsect + s);
    if (t >= 1 && t <= 2) ++ntype[t];
  }
  MZBOOK(ixcons(), L(cvl::LCVCW), L(cvl::LCVCW), 1, "CVCW", 0, 0, 10 * nwires + 2, CVZBIO.I(13), 0);
  IQ(L(cvl::LCVCW) + 1) = 4;
  IQ(L(cvl::LCVCW) + 2) = 10;
  built = true;
  if (nsect < 1) return;
  lct = L(cvl::LCVCT);  // the bookings may have moved it

  int lg[15] = {};
  for (int g : {1, 2, 3, 4, 14}) {
    lg[g] = group(g);
    if (!gvalid(lg[g])) {
      built = false;
      fail();
      return;
    }
  }
  const double pi = GCONST.PI, twopi = GCONST.TWOPI;
  for (int s = 1; s <= nsect; ++s) {
    const int n = IQ(lct + 1 + s);
    const int type = IQ(lct + 1 + nsect + s);
    double sg1r = 0, sr1 = 0, sg2r = 0, sr2 = 0, src = 0, sl = 0;
    for (int w = 1; w <= n; ++w) {
      const ParRow pr(lg[1], s, w), pz(lg[2], s, w), pf(lg[3], s, w), pd(lg[4], s, w);
      const double r1 = pr(1), r2 = pr(2);
      const double z1 = pz(1), z2 = pz(2);
      const double f1 = pf(1), f2 = pf(2);
      const double d1 = pd(1), d2 = pd(2);
      const double hl = (z2 - z1) / 2;
      const double R1 = std::sqrt(d1 * d1 + r1 * r1), R2 = std::sqrt(d2 * d2 + r2 * r2);
      const double g1 = f1 + (r1 != 0 ? d1 / r1 : 0), g2 = f2 + (r2 != 0 ? d2 / r2 : 0);
      const double rc = std::sqrt(R1 * R1 + R2 * R2 + 2 * R1 * R2 * std::cos(g2 - g1)) / 2;
      const double t = hl != 0 ? std::tan((g2 - g1) / 2) * rc / hl : 0;
      const int e = entry(s, w, 4);
      float* c = &Q(L(cvl::LCVCW) + 3 + 10 * (e - 1));
      c[0] = static_cast<float>((R2 * std::cos(g2) + R1 * std::cos(g1)) / 2);
      c[1] = static_cast<float>((R2 * std::sin(g2) + R1 * std::sin(g1)) / 2);
      c[2] = static_cast<float>(rc);
      c[3] = static_cast<float>(1 / std::sqrt(t * t + 1));
      c[4] = static_cast<float>(t / std::sqrt(t * t + 1));
      c[5] = static_cast<float>(hl != 0 ? (R2 * std::cos(g2) - R1 * std::cos(g1)) / (2 * hl) : 0);
      c[6] = static_cast<float>(hl != 0 ? (R2 * std::sin(g2) - R1 * std::sin(g1)) / (2 * hl) : 0);
      c[9] = static_cast<float>(hl);
      sg1r += g1 * R1, sr1 += R1, sg2r += g2 * R2, sr2 += R2, src += rc, sl += hl;
    }
    const double a1 = sr1 != 0 ? sg1r / sr1 : 0, a2 = sr2 != 0 ? sg2r / sr2 : 0;
    const double f = (a2 + a1) / 2;
    const double tau = std::tan((a2 - a1) / 2);
    const double rm = n > 0 ? src / n : 0;
    const double u = sl != 0 ? rm * tau * n / sl : 0;
    const int m = type >= 1 && type <= 2 && ntype[type] > 0 ? ntype[type] : 36;
    double lo = f - pi / m, hi = f + pi / m;
    if (lo < 0) lo += twopi;
    if (hi > twopi) hi -= twopi;
    float* c = &Q(L(cvl::LCVCS) + 3 + 9 * (s - 1));
    c[0] = static_cast<float>(f);
    c[1] = static_cast<float>(std::cos(f));
    c[2] = static_cast<float>(std::sin(f));
    c[3] = static_cast<float>(tau);
    c[4] = static_cast<float>(rm);
    c[5] = static_cast<float>(1 / std::sqrt(u * u + 1));
    c[6] = static_cast<float>(u / std::sqrt(u * u + 1));
    c[7] = static_cast<float>(lo);
    c[8] = static_cast<float>(hi);
    for (int w = 1; w <= n; ++w) {
      const double lambda = ParRow(lg[14], s, w)(1);
      float* cw = &Q(L(cvl::LCVCW) + 3 + 10 * (entry(s, w, 4) - 1));
      cw[7] = static_cast<float>(std::sin(f + lambda));
      cw[8] = static_cast<float>(std::cos(f + lambda));
    }
  }
}

}  // namespace
