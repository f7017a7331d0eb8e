// End points of CJ tracks on sectors made from exact helices: the track's
// hits and the unassigned points beyond them come from digits, the track
// parameters from a fit of its hits.
#include <cmath>
#include <vector>

#include "tools/rawsim/rawsim.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/op/op_fit.hpp"
#include "tracking/jet/cj/tests/cjseg_fixture.hpp"

namespace {

using xtavo_test::book_words;

using jc::link;

struct EndCase {
  const char* what;
  int w1, w2;                 // the track's hits
  std::vector<int> free_wires;  // unassigned points beyond them
  float tanl;
  float pt;  // 0: from the fit
  int istat;
  int end_wire;  // the wire of the end point
};

class CjEnd : public cjt::CjSegTest {
 protected:
  struct Point {
    int wire;
    float xyz[3];
  };

  // Books the sector, its hit banks, the unassigned points and the track;
  // returns the points by point number (index 0 unused).
  std::vector<Point> build(const EndCase& c) {
    book_tree();
    RCLINK.I(97) = 0;
    MZLINT(ixstor(), "CJLTRK", CJLTRK.I(1), CJLTRK.I(3), CJLTRK.I(14));
    cjt::Helix h;
    h.kappa = -0.0003;
    h.phi0 = -0.24;
    h.tanl = c.tanl;
    h.z0 = 0;
    h.wmin = 1;
    h.wmax = 159;
    std::vector<cjt::Digit> d;
    for (const cjt::Digit& x : digits(h)) {
      const bool hit = x.wire >= c.w1 && x.wire <= c.w2;
      const bool fr = std::find(c.free_wires.begin(), c.free_wires.end(), x.wire) != c.free_wires.end();
      if (hit || fr) d.push_back(x);
    }
    book_sector(kSector, d);
    int found = 0;
    CJFDBP(kSector);
    CJFCON(kSector, found);
    const int n = static_cast<int>(d.size());
    std::vector<Point> pts(n + 1);
    std::vector<int32_t> hx, hy, hz, codes, mi = {0};
    std::vector<float> gx, gy, gz;
    for (int p = 1; p <= n; ++p) {
      float a[3], b[3];
      int e = -1;
      CJCHIT(kSector, p, a, b, e);
      EXPECT_EQ(e, 0);
      pts[p].wire = IQ(CJLBKS.I(8) + p);
      for (int k = 0; k < 3; ++k) pts[p].xyz[k] = a[k];
      hx.push_back(fortran::as_int(a[0]));
      hy.push_back(fortran::as_int(a[1]));
      hz.push_back(fortran::as_int(a[2]));
      if (pts[p].wire <= c.w2) {
        codes.push_back(10000 * kSector + p);
        gx.push_back(a[0]);
        gy.push_back(a[1]);
        gz.push_back(a[2]);
      } else {
        mi.push_back(p);
        ++mi[0];
      }
    }
    const int ht = CJLBKS.I(49);
    book_words("CJHS", ht, kSector, {n}, 6);
    book_words("CJHX", link(CJLBKS.I(49), kSector), 1, hx, 0, {.iod = 3});
    book_words("CJHY", link(CJLBKS.I(49), kSector), 2, hy, 0, {.iod = 3});
    book_words("CJHZ", link(CJLBKS.I(49), kSector), 3, hz, 0, {.iod = 3});
    book_words("CJMI", CJLBKS.I(48), kSector, mi);

    // The track from a fit of its hits, turned into the helix convention.
    const int m = static_cast<int>(gx.size());
    std::vector<int32_t> use(m, 1);
    std::vector<float> s(m), res(m);
    float par[5], zpar[3] = {0, 1, 0}, err[6], zerr[3] = {1, 1, 0}, var;
    double w[12], wz[6];
    int code, nu;
    OPSFIT(gx.data(), gy.data(), m, use.data(), par, w, code);
    EXPECT_LE(code, 1);
    if (par[2] * (gx[m - 1] - gx[0]) + par[3] * (gy[m - 1] - gy[0]) < 0) OPTFLI(par, zpar, err, zerr);
    OPSMSR(gx.data(), gy.data(), m, use.data(), par, var, nu, res.data(), code);
    OPSERR(gx.data(), gy.data(), m, use.data(), par, std::max(var, 1e-4f), err, code);
    ZELMEN(gx.data(), gy.data(), m, use.data(), par, s.data(), code);
    OPZFIT(s.data(), gz.data(), m, use.data(), zpar, wz, code);
    OPZERR(wz, 0.01f, zerr, code);
    float helix[5], hcov[15];
    code = 0;
    OPSORI(par, zpar, err, zerr, helix, hcov, code);
    EXPECT_EQ(code, 0);
    int itrk = 0, ierr = -1;
    CJBKTK(1, m, itrk, ierr);
    EXPECT_EQ(ierr, 0);
    const int tk = CJLTRK.I(3);
    Q(tk + 6) = static_cast<float>(m);
    for (int k = 0; k < 5; ++k) Q(tk + 11 + k) = helix[k];
    for (int k = 0; k < 15; ++k) Q(tk + 16 + k) = hcov[k];
    CJCONS.R(5) = 4.8f;  // kG
    CJTKMO(tk);
    if (c.pt > 0) Q(tk + 39) = c.pt;
    for (int k = 0; k < m; ++k) IQ(CJLTRK.I(4) + 1 + k) = codes[k];
    return pts;
  }
};

TEST_F(CjEnd, EndPointsOfTracksLeavingThroughTheEndPlate) {
  const EndCase cases[] = {
      {"points on the next two wires", 20, 44, {45, 46}, 2.1f, 0, 0, 46},
      {"two misses end the sequence", 20, 44, {45, 46, 49}, 2.1f, 0, 0, 46},
      {"no point beyond the last hit", 20, 44, {}, 2.1f, 0, 0, 44},
      {"19 hits", 26, 44, {}, 2.1f, 0, -2, 0},
      {"20 hits", 25, 44, {}, 2.1f, 0, 0, 44},
      {"slow", 20, 44, {}, 2.1f, 0.15f, -6, 0},
      {"transverse momentum 0.19", 20, 44, {}, 2.1f, 0.19f, -6, 0},
      {"transverse momentum 0.2", 20, 44, {}, 2.1f, 0.2f, 0, 44},
      {"through the barrel", 20, 44, {}, 0.5f, 0, -3, 0},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    next_event();
    const auto pts = build(c);
    float p[3], dp, s;
    int code = 0, istat = 99;
    CJEPST(1, p, dp, s, code, istat);
    ASSERT_EQ(istat, c.istat) << out;
    if (c.istat != 0) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(p[0], 0);
      continue;
    }
    int pt = 0;
    for (size_t k = 1; k < pts.size(); ++k)
      if (pts[k].wire == c.end_wire) pt = static_cast<int>(k);
    ASSERT_GT(pt, 0);
    EXPECT_EQ(std::abs(code), 10000 * kSector + pt);
    EXPECT_NEAR(p[0], pts[pt].xyz[0], 1e-3);
    EXPECT_NEAR(p[1], pts[pt].xyz[1], 1e-3);
    EXPECT_NEAR(s, std::hypot(p[0], p[1]), 0.5);
    // On the end-plate facet of the sector, within the shift along the dip.
    const double theta = (kSector - 0.5) * 0.2618;
    const double xs = std::cos(theta) * p[0] + std::sin(theta) * p[1];
    const double ys = std::cos(theta) * p[1] - std::sin(theta) * p[0];
    const double a = code > 0 ? 0.03378 : -0.03378;
    double z = 146.78 + (0.256605 * xs + a * ys) / 0.965926;
    z = std::min(z, 153.55 + (c.end_wire - 1) * 42.11 / 158.5);
    EXPECT_LT(p[2], z);
    EXPECT_GT(p[2], z - 0.6 * 2.1 / std::cos(0.8));
    EXPECT_GT(dp, (0.256605 / 0.965926 + 2.1) * 0.288675 - 1e-4);
    // The error and the shift along the dip share u = TANL / cos(psi - the
    // Lorentz angle), psi the track's direction at the end point in the
    // sector frame (here from the point on the wire before).
    int prev = 0;
    for (size_t k = 1; k < pts.size(); ++k)
      if (pts[k].wire == c.end_wire - 1) prev = static_cast<int>(k);
    ASSERT_GT(prev, 0);
    const double dx = pts[pt].xyz[0] - pts[prev].xyz[0], dy = pts[pt].xyz[1] - pts[prev].xyz[1];
    const double psi = std::atan2(std::cos(theta) * dy - std::sin(theta) * dx, std::cos(theta) * dx + std::sin(theta) * dy);
    const double u = Q(CJLTRK.I(3) + 14) / std::cos(psi - 0.34907);
    EXPECT_NEAR(dp, (0.256605 / 0.965926 + std::fabs(u)) * 0.288675, 3e-3);
    EXPECT_NEAR(p[2], z - 0.6 * u, 6e-3);
    EXPECT_TRUE(std::isfinite(p[2]) && std::isfinite(dp) && std::isfinite(s));

    // Stored by the end-point step and read back by the access routine.
    CJCNTL.I(cjcntl::kAction + 8) = 1;
    int ierr = -1;
    CJEPDO(ierr);
    float q[3], dq, sq;
    int icode = 0;
    CJEPGT(1, q, dq, sq, icode, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(icode, code);
    EXPECT_EQ(q[2], p[2]);
    EXPECT_EQ(dq, dp);
  }
}

// The end plate the end points assume is where the simulated chamber's gas
// ends: the facets of every sector on both sides of the wire plane, at both
// ends, from the inner to the outer wires.
TEST(CjEndPlate, FacetsAreTheSimulatedChambersEnd) {
  const rawsim::JcGeometry g;
  for (int sec : {1, 7, 13, 24})
    for (int side : {1, -1})
      for (double r : {25.5, 60.0, 120.0, 183.5})
        for (double f : {0.0, 0.5, 0.95})
          for (float tanl : {1.5f, -0.9f}) {
            SCOPED_TRACE(testing::Message() << "sector " << sec << " side " << side << " r " << r << " f " << f);
            const double xs = r, ys = side * f * r * std::tan(g.beta);
            double gx, gy;
            rawsim::JcGeometry::to_global(sec, xs, ys, gx, gy);
            const float z = cj::end_plate_z(sec, side, tanl, static_cast<float>(gx), static_cast<float>(gy));
            EXPECT_NEAR(z, std::copysign(g.plate_z(xs, ys), tanl), 0.01);
          }
}

}  // namespace
