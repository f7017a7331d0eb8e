// The CX tests' fixture: a job with the framework's trees, CX's cards at
// their defaults and its run banks booked, an event with CD, and helpers
// that book central tracks of known helices by hand.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fortran/hollerith.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/job_fixture.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace cxt {

constexpr float kField = 4.35f;  // kG

// A charged particle: production point, momentum, charge.
struct Particle {
  double x[3];
  double p[3];
  int q;
};

// The helix (KAPPA, PHI0, D0, TANL, Z0) of a particle through its point.
inline std::array<float, 5> helix_of(const Particle& t, double b = kField) {
  const double pt = std::hypot(t.p[0], t.p[1]);
  const double kappa = -t.q * 0.00015 * b / pt;
  const double rho = 1 / (2 * kappa);
  const double phi = std::atan2(t.p[1], t.p[0]);
  const double cx = t.x[0] - rho * std::sin(phi), cy = t.x[1] + rho * std::cos(phi);
  const double sg = rho > 0 ? 1 : -1, cn = std::hypot(cx, cy);
  double phi0 = std::atan2(-sg * cx / cn, sg * cy / cn);
  if (phi0 < 0) phi0 += 2 * fortran::pi<double>;
  const double p0x = cx + rho * std::sin(phi0), p0y = cy - rho * std::cos(phi0);
  const double d0 = -(p0x * std::sin(phi0) - p0y * std::cos(phi0));
  const double dphi = std::remainder(phi - phi0, 2 * fortran::pi<double>);
  const double s = rho * dphi, tanl = t.p[2] / pt;
  return {static_cast<float>(kappa), static_cast<float>(phi0), static_cast<float>(d0), static_cast<float>(tanl),
          static_cast<float>(t.x[2] - s * tanl)};
}

// Two-body decay of a parent of mass m at rest-frame direction (cost, phi)
// into masses m1, m2, boosted to the parent momentum P.
inline void decay(const double* P, double m, double m1, double m2, double cost, double phi, double* p1,
                  double* p2) {
  const double e1s = (m * m + m1 * m1 - m2 * m2) / (2 * m);
  const double ps = std::sqrt(e1s * e1s - m1 * m1);
  const double sint = std::sqrt(1 - cost * cost);
  double q[3] = {ps * sint * std::cos(phi), ps * sint * std::sin(phi), ps * cost};
  const double pp = std::sqrt(P[0] * P[0] + P[1] * P[1] + P[2] * P[2]);
  const double e = std::sqrt(pp * pp + m * m), g = e / m;
  const double n[3] = {P[0] / pp, P[1] / pp, P[2] / pp}, beta = pp / e;
  auto boost = [&](const double* qq, double es, double* out) {
    const double ql = qq[0] * n[0] + qq[1] * n[1] + qq[2] * n[2];
    const double pl = g * (ql + beta * es);
    for (int k = 0; k < 3; ++k) out[k] = qq[k] + (pl - ql) * n[k];
  };
  boost(q, e1s, p1);
  const double q2[3] = {-q[0], -q[1], -q[2]};
  boost(q2, m - e1s, p2);
}

class CxTest : public xtavo_test::JobTest {
 public:
  CxTest() : JobTest(xtavo_test::Start::Framework, "XTAVO_SHOW_CX") {}

  void SetUp() override {
    JobTest::SetUp();
    CXINIT();
    cx::icxuse() = 1;
    CXOCI.clear();
    for (int k = 1; k <= 6; ++k) CXDUSE.I(k) = fortran::hollerith("    ");
    cx::reset_state();
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
    RECNTL.I(rec::kLimitS) = 0;
    for (int k : {cro::kDebug, cro::kEventsRead}) CRO.I(k) = 0;
    CRO.I(cro::kRun) = 100;
    CRO.I(cro::kEvent) = 7;
    no_calibration();
    setr();
    xtavo_test::new_event();
    out.clear();
  }

  void setr() {
    CXSETR();
    out.clear();
  }

  static void no_calibration() {
    const int dac = RCLINK.I(lk::kDAC);
    if (zebra::bank::ns(dac) >= 19 && LQ(dac - 19) > 0) MZDROP(ixstor(), LQ(RCLINK.I(lk::kDAC) - 19), " ");
  }
  // The run's beam spot in GNCT/BEAM, and the field in MAGF.
  static void calibration(std::vector<float> beam, float field = kField) {
    no_calibration();
    int32_t lg = 0, lb = 0, lm = 0;
    MZBOOK(ixcons(), lg, RCLINK.I(lk::kDAC), -19, "GNCT", 4, 4, 0, 2, 0);
    MZBOOK(ixcons(), lm, LQ(RCLINK.I(lk::kDAC) - 19), -1, "MAGF", 0, 0, 1, 3, 0);
    Q(lm + 1) = field;
    MZBOOK(ixcons(), lb, LQ(RCLINK.I(lk::kDAC) - 19), -2, "BEAM", 0, 0, static_cast<int>(beam.size()), 3, 0);
    for (size_t k = 0; k < beam.size(); ++k) Q(lb + 1 + static_cast<int>(k)) = beam[k];
  }

  // The CT top bank with room for n tracks.
  static int ct_top(int n) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kCD), -4, "CT  ", n, n, 1, 2, 0);
    RCLINK.I(lk::kCT) = l;
    IQ(l + 1) = n;
    return l;
  }

  struct CtTrack {
    std::array<float, 5> h{};
    float sig[5] = {1e-5f, 1e-3f, 0.01f, 1e-3f, 0.05f};  // errors of the helix words
    int hits = 60, cv = 0, cj = 50, cz = 0;
    int nd = 48;
    float dedx = -1;           // < 0: no dE/dx bank
    float first_hit[2] = {};   // the first hit, when r > 0
    int fit = 0;
  };

  // CTTS of track k at link -k of CT, with momentum words from the helix.
  static int ct_track(int k, const CtTrack& t) {
    static int32_t io = 0;
    if (io == 0) MZFORM("CTTS", "10I -F", io);
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kCT), -k, "CTTS", 5, 5, t.nd, io, 0);
    IQ(l + 1) = 100;
    IQ(l + 3) = t.fit;
    IQ(l + 4) = t.hits;
    IQ(l + 5) = t.cv;
    IQ(l + 6) = t.cj;
    IQ(l + 7) = t.cz;
    for (int m = 0; m < 5; ++m) Q(l + 11 + m) = t.h[m];
    for (int m = 0; m < 5; ++m) Q(l + 15 + (m + 1) * (m + 2) / 2) = t.sig[m] * t.sig[m];
    Q(l + 31) = 1;
    const float pt = std::fabs(0.00015f * kField / t.h[0]);
    Q(l + 34) = pt * std::cos(t.h[1]);
    Q(l + 35) = pt * std::sin(t.h[1]);
    Q(l + 36) = pt * t.h[3];
    Q(l + 38) = pt * std::sqrt(1 + t.h[3] * t.h[3]);
    Q(l + 39) = pt;
    Q(l + 40) = t.h[0] >= 0 ? -1.0f : 1.0f;
    if (t.nd >= 45) {
      Q(l + 41) = t.h[3];
      Q(l + 42) = t.h[4];
      Q(l + 43) = Q(l + 25);
      Q(l + 44) = Q(l + 29);
      Q(l + 45) = Q(l + 30);
    }
    if (t.dedx >= 0) {
      int32_t li = 0, ld = 0;
      int32_t sup = ctts(k);
      MZBOOK(ixevent(), li, sup, -4, "CTTI", 5, 5, 10, 2, 0);
      sup = LQ(ctts(k) - 4);
      MZBOOK(ixevent(), ld, sup, -1, "CTDE", 0, 0, 13, 3, 0);
      Q(ld + 1) = t.dedx;
      Q(ld + 2) = 0.5f;
    }
    if (t.first_hit[0] != 0 || t.first_hit[1] != 0) {
      int32_t lh = 0, lx = 0, ly = 0;
      int32_t sup = ctts(k);
      MZBOOK(ixevent(), lh, sup, -1, "CTTH", 3, 3, 1, 2, 0);
      MZBOOK(ixevent(), lx, LQ(ctts(k) - 1), -1, "CTHX", 0, 0, 1, 3, 0);
      Q(lx + 1) = t.first_hit[0];
      MZBOOK(ixevent(), ly, LQ(ctts(k) - 1), -2, "CTHY", 0, 0, 1, 3, 0);
      Q(ly + 1) = t.first_hit[1];
    }
    return ctts(k);
  }
  static int ctts(int k) { return LQ(RCLINK.I(lk::kCT) - k); }

  // A track of a particle, its first hit 1 cm past the production point.
  static CtTrack track_of(const Particle& p, float dedx = -1) {
    CtTrack t;
    t.h = helix_of(p);
    const double pt = std::hypot(p.p[0], p.p[1]);
    t.first_hit[0] = static_cast<float>(p.x[0] + p.p[0] / pt);
    t.first_hit[1] = static_cast<float>(p.x[1] + p.p[1] / pt);
    t.dedx = dedx;
    return t;
  }

  // The vertices of the CX bank: (type, first CXN bank) per vertex.
  static std::vector<std::pair<int, int>> vertices() {
    std::vector<std::pair<int, int>> v;
    const int lcx = cx::top();
    if (lcx <= 0) return v;
    for (int i = 1; i <= IQ(lcx + 1); ++i) {
      const int l = zebra::bank::down(lcx, i);
      v.emplace_back(l > 0 ? IQ(l + 1) : 0, l);
    }
    return v;
  }
};

}  // namespace cxt
