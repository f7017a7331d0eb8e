// Empty lists, single particles and particles at rest: error flags, no NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fortran.hpp"
#include "px.hpp"
#include "zozoz.hpp"

namespace {

struct Capture {
  std::string out;
  Capture() { fortran::ucapture(6, &out); }
  ~Capture() { fortran::ucapture(6, nullptr); }
};

bool finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

TEST(Degenerate, EmptyAndSingleParticleLists) {
  Capture cap;
  const float one[5] = {1, 2, 2, 3, 0};
  float t[3], ax[9], e[3], v[9], tt, a3[3];
  int ierr;
  for (int n : {0, 1}) {
    PXLTH4(n, 5, one, t, ax, ierr);
    EXPECT_EQ(ierr, -1) << n;
    PXJSP3(n, 5, one, e, v, ierr);
    EXPECT_EQ(ierr, -1) << n;
    PXLSP3(n, 5, one, e, v, ierr);
    EXPECT_EQ(ierr, -1) << n;
  }
  PXTTH3(0, 5, one, tt, a3, ierr);
  EXPECT_EQ(ierr, -1);
  float pjet[10];
  int njet = 7, ipass[2], ijmul[2];
  PXCONE(0, 5, one, 0.5f, 1.0f, 2, njet, pjet, ipass, ijmul, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(njet, 0);
  PXLCL5(1, 5, one, 1, 1.0f, 1, 2, njet, pjet, ipass, ijmul, ierr);
  EXPECT_EQ(ierr, -1);
  float h0 = 5, h[4];
  PXFOX4(4, 0, 5, one, h0, h, ierr);
  EXPECT_EQ(ierr, -1);
}

TEST(Degenerate, ParticlesAtRest) {
  Capture cap;
  // Two particles at rest (mass 1) and two moving ones.
  std::vector<float> p = {0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 3, 0, 0, 3, 0, -2, 1, 0, 2.236f, 0};
  float t[3], ax[9], e[3], v[9], tt, a3[3];
  int ierr;
  PXLTH4(4, 5, p.data(), t, ax, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(finite(t, 3) && finite(ax, 9));
  PXTTH3(4, 5, p.data(), tt, a3, ierr);
  EXPECT_TRUE(std::isfinite(tt));
  PXLSP3(4, 5, p.data(), e, v, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(finite(e, 3));
  float h0, h[3];
  PXFOX4(3, 4, 5, p.data(), h0, h, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(std::isfinite(h0) && finite(h, 3));
  for (int mode = 1; mode <= 4; ++mode) {
    float pjet[20];
    int njet, ipass[4], ijmul[4];
    PXLCL5(4, 5, p.data(), mode, 1.0f, 1, 4, njet, pjet, ipass, ijmul, ierr);
    if (ierr == 0) {
      EXPECT_TRUE(finite(pjet, 5 * njet)) << mode;
    }
  }
  for (int scheme = 1; scheme <= 6; ++scheme) {
    int mode = scheme, nt = 4;
    YKERN(mode, nt, 5, p.data(), ierr);
    if (ierr == 0) {
      EXPECT_TRUE(finite(YCL.rat(1), 20)) << scheme;
    }
  }
  // All momenta zero: no shapes.
  std::vector<float> rest = {0, 0, 0, 1, 1, 0, 0, 0, 1, 1};
  PXLTH4(2, 5, rest.data(), t, ax, ierr);
  EXPECT_EQ(ierr, -1);
  PXJSP3(2, 5, rest.data(), e, v, ierr);
  EXPECT_EQ(ierr, -1);
  PXLSP3(2, 5, rest.data(), e, v, ierr);
  EXPECT_EQ(ierr, -1);
  float eec[2], er[2], ea[1], eaer[1];
  PXEEC4(2, 5, rest.data(), 2, 2, eec, er, ea, eaer, "X", ierr);
  EXPECT_EQ(ierr, -1);
  float ako, axis[3];
  std::vector<float> par = {1, 0, 0, 1, 0, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0};
  PXAKO4(2, 5, 3, par.data(), 2, ako, axis, ierr);
  EXPECT_EQ(ierr, -1);  // parallel momenta define no plane
  EXPECT_NE(cap.out.find(" PXAKO4: PTOT =  0.0000E+00\n"), std::string::npos);
}

}  // namespace
