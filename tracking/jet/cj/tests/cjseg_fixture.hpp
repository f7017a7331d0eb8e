// Test kit of the CJ sector chain: simulated events with the result tree,
// digit sectors made from exact helices by inverting the drift model of the
// drift-space points, and readers of the segment banks.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "testing/job.hpp"
#include "tracking/jet/cj/cj_sector.hpp"
#include "tracking/jet/cj/detail/cjseg.hpp"
#include "tracking/jet/jc/tests/jc_fixture.hpp"

namespace cjt {

using xtavo_test::book_words;

// A circle in the drift frame of a sector: half-curvature, direction and
// distance at closest approach to the origin (the library's convention),
// with the z line.
struct Helix {
  double kappa = -0.0003, phi0 = -0.24, d0 = 0.0, tanl = 0.2, z0 = 5.0;
  int side = 1;          // the side of the wire plane every point lies on
  int wmin = 1, wmax = 159;
};

struct Digit {
  int wire, time, z;
};

class CjSegTest : public jct::JcTest {
 protected:
  std::string out;

  void SetUp() override {
    JcTest::SetUp();
    capture_ = std::make_unique<xtavo_test::PrintCapture>(out);
    set_event(1500);
    CRO.I(cro::kExperiment) = 1500;
    // An uncalibrated chamber, whatever earlier tests left.
    RCLINK.I(lk::kDAC) = 0;
    CALKCJ.I(1) = 0;
    for (int k = 2; k <= 447; ++k) CALKCJ.I(k) = 0;
    CJGDDP();
    JCG123();
    cj::reset_fsca();
    CJGENI();
    CJPATI();
    CJME1I();
    RCLINK.I(58) = 0;
    CJFPAR();
    int found = 0;
    CJFCON(kSector, found);
    out.clear();
  }
  void TearDown() override {
    // Run constants booked by a test do not reach the next one.
    if (drop_constants_) {
      const int rco = RCLINK.I(lk::kRCO);
      for (int32_t l : {jc::link(jc::link(rco, 4), 2), jc::link(rco, 3), jc::link(RCLINK.I(lk::kCDS), 2)})
        if (l > 0) MZDROP(ixstor(), l, " ");
      RCLINK.I(97) = 0;
    }
    RCLINK.I(58) = 0;
    RCLINK.I(lk::kDAC) = 0;
    capture_.reset();
    JcTest::TearDown();
  }

  // A new simulated event (the result tree and digits to be booked again).
  void next_event() {
    xtavo_test::new_event();
    set_event(1500);
    CRO.I(cro::kExperiment) = 1500;
    CJLBKS.I(1) = 0;
    out.clear();
  }

  // The test books constants (CJCO below CDC, DAC below RCO): they are
  // dropped at its end.
  int keep_until_end(int l) {
    drop_constants_ = true;
    return l;
  }

  bool printed(const std::string& s) const { return out.find(s) != std::string::npos; }

  static constexpr int kSector = 3;

  // The result tree of the event with its link area, and an empty digit tree.
  void book_tree() {
    MZLINT(ixstor(), "/CJLBKS/", CJLBKS.I(1), CJLBKS.I(3), CJLBKS.I(59));
    dg_ = book_digit_tree();
    const int cd = book_words("CD", rev(), 4, std::vector<int32_t>(10, 0), 10);
    RCLINK.I(lk::kCD) = cd;
    const int cj = book_words("CJ", cd, 2, std::vector<int32_t>(6, 0), 6);
    RCLINK.I(lk::kCJ) = cj;
    CJLBKS.I(57) = book_words("CJST", cj, 1, std::vector<int32_t>(200, 0));
    CJLBKS.I(49) = book_words("CJHT", cj, 2, std::vector<int32_t>(25, 0), 24);
    CJLBKS.I(45) = book_words("CJSM", cj, 3, std::vector<int32_t>(2, 0), 3);
    CJLBKS.I(59) = book_words("CJTM", cj, 4, std::vector<int32_t>(50, 0), 50);
    CJLBKS.I(24) = book_words("CJPM", cj, 5, std::vector<int32_t>(49, 0), 24);
    CJLBKS.I(58) = book_words("CJME", cj, 6, std::vector<int32_t>(2, 0), 2);
    CJLBKS.I(46) = book_words("CJ1S", CJLBKS.I(45), 1, std::vector<int32_t>(3, 0), 24);
    CJLBKS.I(47) = book_words("CJ2S", CJLBKS.I(45), 2, std::vector<int32_t>(3, 0), 24);
    CJLBKS.I(48) = book_words("CJMM", CJLBKS.I(45), 3, std::vector<int32_t>(2, 0), 24);
  }

  // The digit bank of a sector with its item banks (wire, time, z, charge,
  // flags), the digits sorted by wire and time.
  void book_sector(int s, std::vector<Digit> d, const std::vector<int32_t>& flags = {}) {
    std::stable_sort(d.begin(), d.end(),
                     [](const Digit& a, const Digit& b) { return a.wire != b.wire ? a.wire < b.wire : a.time < b.time; });
    const int n = static_cast<int>(d.size());
    const int ds = book_words(
        "CJDS", jc::link(RCLINK.I(lk::kDA), 2) > 0 ? jc::link(jc::link(RCLINK.I(lk::kDA), 2), 3) : dg_, s, {n}, 14);
    std::vector<int32_t> w, t, z, q(n, 100), f(n, 0);
    for (const Digit& x : d) w.push_back(x.wire), t.push_back(x.time), z.push_back(x.z);
    for (size_t i = 0; i < flags.size() && i < f.size(); ++i) f[i] = flags[i];
    book_words("CJDW", ds, 1, std::vector<int32_t>(160, 0));
    book_words("CJDC", ds, 2, std::vector<int32_t>(160, 0));
    book_words("CJDN", ds, 3, w);
    book_words("CJDT", ds, 4, t);
    book_words("CJDZ", ds, 5, z);
    book_words("CJDQ", ds, 6, q);
    book_words("CJDF", ds, 7, f);
    book_words("CJDP", ds, 8, std::vector<int32_t>(n, 0));
  }

  // Loads the sector's pointers and constants and builds its points.
  void points(int s) {
    CJFDBP(s);
    int found = 0;
    CJFCON(s, found);
    int ierr = -1;
    CJSDRS(s, ierr);
    CJFPBP(s);
  }

  // A merge record of the piece of helix h between xin and xout; with_z
  // puts z along the line of slope tanl through z0, else every z word is 0.
  static std::vector<float> piece(const Helix& h, float xin, float xout, int npt, bool with_z) {
    std::vector<float> r(60, 0.0f);
    float A, B, C, D, U;
    QWKABG(static_cast<float>(h.kappa), static_cast<float>(h.phi0), static_cast<float>(h.d0), nullptr, 0, A, B, C,
           D, U, nullptr);
    const double rho = (1.0 + 2.0 * h.kappa * h.d0) / (2.0 * h.kappa);
    for (int half = 0; half < 2; ++half) {
      float* e = r.data() + 30 * half;
      const float x = half == 0 ? xin : xout, y = static_cast<float>(y_at(h, x));
      const float sl = static_cast<float>((y_at(h, x + 0.01) - y_at(h, x - 0.01)) / 0.02);
      e[0] = half == 0 ? 1.0f : 2.0f;
      e[2] = x, e[3] = y;
      e[6] = static_cast<float>(h.kappa);
      e[7] = static_cast<float>(-rho * std::sin(h.phi0)), e[8] = static_cast<float>(rho * std::cos(h.phi0));
      e[9] = QWATG2(sl, 1.0f);
      e[11] = QWCIR2(A, B, C, D, U, x, y);
      if (with_z) {
        e[10] = static_cast<float>(h.tanl);
        e[5] = static_cast<float>(h.z0);
        e[4] = e[5] + e[10] * e[11];
      }
      e[12] = static_cast<float>(h.phi0), e[13] = static_cast<float>(h.d0);
      e[14] = static_cast<float>(npt);
    }
    return r;
  }

  // y of the circle at x, on the arc that leaves the origin region.
  static double y_at(const Helix& h, double x) {
    const double rho = (1.0 + 2.0 * h.kappa * h.d0) / (2.0 * h.kappa);
    const double xc = -rho * std::sin(h.phi0), yc = rho * std::cos(h.phi0);
    const double r = 1.0 / (2.0 * std::fabs(h.kappa));
    const double q = r * r - (x - xc) * (x - xc);
    if (q < 0.0) return NAN;
    return h.kappa > 0 ? yc - std::sqrt(q) : yc + std::sqrt(q);
  }

  // The digits of a helix in the loaded sector: for every wire the drift
  // time that the point model turns into the helix's y (the near-wire
  // inclination correction included), z from the arc length.
  static std::vector<Digit> digits(const Helix& h) {
    std::vector<Digit> d;
    const float sa = CJSECT.R(4), ca = CJSECT.R(5);
    const int s = CJCONS.I(1);
    const float cp = CJSECT.R(66 + 2 * (s - 1)), sp = CJSECT.R(18 + 2 * (s - 1));
    for (int w = h.wmin; w <= h.wmax; ++w) {
      const double r = CJSECT.R(8) + w * CJSECT.R(9);
      // z, and the wire position it implies.
      const double x0 = r * ca;
      const double y0 = y_at(h, x0);
      if (std::isnan(y0)) continue;
      const double slope = (y_at(h, x0 + 0.01) - y_at(h, x0 - 0.01)) / 0.02;
      const double arc = std::hypot(x0, y0);
      const int iz = static_cast<int>(std::lround(10.0 * (h.z0 + h.tanl * arc)));
      const double z = 0.1 * iz;
      const double lz = z / (w * CJSECT.R(9) * CJSECT.R(14) + CJSECT.R(13));
      const double u = 1.0 - lz * lz;
      const double sig = (w % 2 == 1) ? 1.0 : -1.0;
      const double f = sig * CJSECT.R(126) + sig * CJSECT.R(127) * u;
      const double g = -CJSECT.R(125) * u;
      const double x = sp * g + r * ca + sa * f;
      const double yw = -r * sa + ca * f + cp * g;
      const double y = y_at(h, x);
      const double psi = std::atan(slope);
      const int p = h.side;
      const int q = (w % 2 == 1) ? 1 : -1;
      const double S = psi >= 0.0 ? 1.0 : -1.0;
      const int k = static_cast<int>(1.5 - p * q * (S / 2.0 + 1.0));
      const double lim = CJSECT.R(118 + k);
      const double c = 1.0 / std::cos(psi) - 1.0;
      const double delta = p > 0 ? y - yw : yw - y;
      if (delta <= 0.0) continue;
      const double dd = delta <= (1.0 + c) * lim ? delta / (1.0 + c) : delta - c * lim;
      const double t = dd / CJSECT.R(123);
      d.push_back({w, static_cast<int>(std::lround(100.0 * t)), iz});
    }
    return d;
  }

  // Segment bank readers: the header of segment n of type t of a sector,
  // its point list, parameter and end records.
  static int header(int type, int s, int n) { return jc::link(jc::link(CJLBKS.I(type == 1 ? 46 : 47), s), n); }
  static int nseg(int type, int s) { return jc::word(jc::link(CJLBKS.I(type == 1 ? 46 : 47), s), 1); }
  static std::vector<int> plist(int type, int s, int n) {
    std::vector<int> v;
    const int l = jc::link(header(type, s, n), 1);
    for (int i = 1; l > 0 && i <= jc::nd(l); ++i) v.push_back(IQ(l + i));
    return v;
  }
  static float par(int type, int s, int n, int k) { return Q(jc::link(header(type, s, n), 2) + k); }
  static float endw(int type, int s, int n, int k) { return Q(jc::link(header(type, s, n), 3) + k); }

 private:
  std::unique_ptr<xtavo_test::PrintCapture> capture_;
  int dg_ = 0;
  bool drop_constants_ = false;
};

}  // namespace cjt
