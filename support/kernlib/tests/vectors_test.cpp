#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <numbers>

#include "fortran/fortran.hpp"
#include "fortran/intrinsics.hpp"
#include "kernlib/kernlib.hpp"

namespace {

TEST(KernVectors, UcopyIsAForwardWordCopy) {
  std::array<int32_t, 5> a{1, 2, 3, 4, 5};
  UCOPY(a.data(), a.data() + 1, 4);  // forward loop repeats the first word
  EXPECT_EQ(a, (std::array<int32_t, 5>{1, 1, 1, 1, 1}));
  a = {1, 2, 3, 4, 5};
  UCOPY(a.data() + 1, a.data(), 4);  // target before source: a shift
  EXPECT_EQ(a, (std::array<int32_t, 5>{2, 3, 4, 5, 5}));
  UCOPY(a.data(), a.data() + 2, 0);
  UCOPY(a.data(), a.data() + 2, -3);
  EXPECT_EQ(a, (std::array<int32_t, 5>{2, 3, 4, 5, 5}));
  // Any word type: the bits travel unchanged.
  const float r[2] = {1.5f, -0.0f};
  int32_t w[2];
  UCOPY(r, w, 2);
  EXPECT_EQ(w[0], 0x3FC00000);
  EXPECT_EQ(static_cast<uint32_t>(w[1]), 0x80000000u);
}

TEST(KernVectors, ReversedAndNegatedCopies) {
  std::array<int32_t, 5> a{1, 2, 3, 4, 5}, b{};
  UCOPIV(a.data(), b.data(), 5);
  EXPECT_EQ(b, (std::array<int32_t, 5>{5, 4, 3, 2, 1}));
  UCOPIV(a.data(), a.data(), 4);  // in place
  EXPECT_EQ(a, (std::array<int32_t, 5>{4, 3, 2, 1, 5}));
  UCOPIV(a.data(), a.data() + 1, 4);  // overlapping
  EXPECT_EQ(a, (std::array<int32_t, 5>{4, 1, 2, 3, 4}));
  UCOPYN(a.data(), b.data(), 3);
  EXPECT_EQ(b[0], -4);
  EXPECT_EQ(b[2], -2);
  EXPECT_EQ(b[3], 2);  // untouched
  const float r[2] = {1.5f, -2.0f};
  float x[2];
  VCOPYN(r, x, 2);
  EXPECT_EQ(x[0], -1.5f);
  EXPECT_EQ(x[1], 2.0f);
}

TEST(KernVectors, ClearsAndFills) {
  std::array<int32_t, 6> a;
  a.fill(9);
  VZERO(a.data(), 2);
  UZERO(a.data(), 4, 5);
  EXPECT_EQ(a, (std::array<int32_t, 6>{0, 0, 9, 0, 0, 9}));
  UFILL(a.data(), 2, 3, -16385);
  EXPECT_EQ(a, (std::array<int32_t, 6>{0, -16385, -16385, 0, 0, 9}));
  UZERO(a.data(), 3, 2);  // empty range
  UFILL(a.data(), 6, 5, 1);
  EXPECT_EQ(a[5], 9);
  VBLANK(a.data(), 1);
  EXPECT_EQ(a[0], fortran::hollerith("    "));
  float r[3] = {1, 1, 1};
  VFILL(r, 2, 2.5f);
  EXPECT_EQ(r[1], 2.5f);
  EXPECT_EQ(r[2], 1.0f);
  VZERO(r, 3);
  EXPECT_EQ(std::bit_cast<int32_t>(r[2]), 0);
  float s[3] = {7, 8, 9};
  USWOP(r, s, 2);
  EXPECT_EQ(r[0], 7.0f);
  EXPECT_EQ(s[1], 0.0f);
  EXPECT_EQ(s[2], 9.0f);
}

TEST(KernVectors, Arithmetic) {
  const float a[3] = {1, 2, 3}, b[3] = {4, -5, 6};
  float x[3];
  VADD(a, b, x, 3);
  EXPECT_EQ(x[1], -3.0f);
  VSUB(a, b, x, 3);
  EXPECT_EQ(x[0], -3.0f);
  VMUL(a, b, x, 3);
  EXPECT_EQ(x[2], 18.0f);
  VSCALE(a, 2.0f, x, 3);
  EXPECT_EQ(x[2], 6.0f);
  VBIAS(a, -1.5f, x, 3);
  EXPECT_EQ(x[0], -0.5f);
  EXPECT_EQ(VDOT(a, b, 3), 12.0f);
  EXPECT_EQ(VSUM(b, 3), 5.0f);
  EXPECT_FLOAT_EQ(VMOD(a, 3), std::sqrt(14.0f));
  EXPECT_EQ(VMOD(a, 0), 0.0f);
  EXPECT_FLOAT_EQ(VDIST(a, b, 3), std::sqrt(9.0f + 49.0f + 9.0f));
  EXPECT_EQ(VDIST2(a, b, 3), 67.0f);
  EXPECT_EQ(VDOT(a, b, 0), 0.0f);
}

TEST(KernVectors, VdotnIsTheClippedCosine) {
  const float a[3] = {1, 0, 0}, b[3] = {1, 1, 0}, c[3] = {-2, 0, 0}, z[3] = {0, 0, 0};
  EXPECT_FLOAT_EQ(VDOTN(a, b, 3), 1.0f / std::sqrt(2.0f));
  EXPECT_EQ(VDOTN(a, a, 3), 1.0f);
  EXPECT_EQ(VDOTN(a, c, 3), -1.0f);
  EXPECT_EQ(std::fabs(VDOTN(a, z, 3)), 1.0f);  // 0/0 clipped to +-1
  EXPECT_EQ(VDOTN(a, b, 0), 0.0f);
}

TEST(KernVectors, SearchesFirstIndexWins) {
  const float v[6] = {3, 7, 1, 7, 1, 0.5f};
  EXPECT_EQ(LVMAX(v, 6), 2);
  EXPECT_EQ(LVMIN(v, 5), 3);
  EXPECT_EQ(MINFZE(v, 5), 3);
  EXPECT_EQ(MINFZE(v, 6), 6);
  EXPECT_EQ(LVMAX(v, 0), 0);
  EXPECT_EQ(MINFZE(v, 0), 1);
  EXPECT_EQ(MINFZE(v, 1), 1);
  const int32_t names[3] = {fortran::hollerith("CTTS"), fortran::hollerith("CJ  "),
                            fortran::hollerith("CTTS")};
  EXPECT_EQ(IUCOMP(fortran::hollerith("CTTS"), names, 3), 1);
  EXPECT_EQ(IUCOMP(fortran::hollerith("CJ"), names, 3), 2);
  EXPECT_EQ(IUCOMP(fortran::hollerith("XX"), names, 3), 0);
  EXPECT_EQ(IUCOMP(1.0f, v, 6), 3);  // word equality of reals
  EXPECT_EQ(IUCOMP(1, names, 0), 0);
}

TEST(KernVectors, IuhuntReadsWithAStride) {
  // Entries of three words; the key is the first word of each entry.
  const int32_t t[9] = {5, 7, 0, 7, 1, 1, 9, 0, 0};
  EXPECT_EQ(IUHUNT(7, t, 9, 3), 4);
  EXPECT_EQ(IUHUNT(9, t, 9, 3), 7);
  EXPECT_EQ(IUHUNT(0, t, 9, 3), 0);   // zeros only off the stride
  EXPECT_EQ(IUHUNT(9, t, 6, 3), 0);   // n counts words
  EXPECT_EQ(IUHUNT(7, t, 9, 1), 2);
  EXPECT_EQ(IUHUNT(7, t, 9, 0), 0);   // no stride: nothing found, no endless loop
}

TEST(KernVectors, CrossAndProxim) {
  float a[3] = {1, 0, 0};
  const float b[3] = {0, 1, 0};
  float c[3];
  CROSS(a, b, c);
  EXPECT_EQ(c[0], 0.0f);
  EXPECT_EQ(c[2], 1.0f);
  CROSS(a, b, a);  // the result may overwrite an operand
  EXPECT_EQ(a[2], 1.0f);
  EXPECT_EQ(a[0], 0.0f);
  EXPECT_FLOAT_EQ(PROXIM(-3.0f, 3.0f), -3.0f + 2 * fortran::pi<float>);
  EXPECT_FLOAT_EQ(PROXIM(7.0f, 0.0f), 7.0f - 2 * fortran::pi<float>);
  EXPECT_FLOAT_EQ(PROXIM(0.5f, 20.0f), 0.5f + 3 * 2 * fortran::pi<float>);
  EXPECT_EQ(PROXIM(1.0f, 1.5f), 1.0f);
}

}  // namespace
