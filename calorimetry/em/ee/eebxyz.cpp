// End-cap block geometry: a block code to the block's face centre, the z
// of its glass and of its housing and its shape type, from the geometry
// record when loaded, else from the built-in quadrant turned about the axis.
#include <cmath>

#include "calorimetry/em/ee/detail/eeutil.hpp"

namespace {

// Tables of the built-in quadrant by row p (index p - 1).
constexpr int kLimIn[20] = {6, 6, 6, 5, 4, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr int kLimOut[20] = {19, 19, 19, 19, 19, 19, 18, 18, 18, 17, 17, 16, 15, 14, 14, 12, 11, 10, 8, 5};
constexpr int kLim[8][20] = {
    {0, 0, 0, 5, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {6, 6, 6, 6, 5, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {10, 9, 9, 9, 9, 8, 7, 6, 5, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {11, 11, 11, 11, 11, 10, 10, 9, 8, 7, 6, 4, 0, 0, 0, 0, 0, 0, 0, 0},
    {17, 17, 17, 17, 17, 17, 16, 16, 16, 15, 14, 14, 13, 12, 11, 9, 8, 5, 0, 0},
    {18, 18, 18, 18, 18, 18, 17, 17, 17, 16, 16, 15, 14, 13, 12, 11, 10, 8, 5, 0},
    {19, 19, 19, 19, 19, 0, 18, 18, 0, 17, 0, 16, 15, 14, 13, 12, 11, 9, 7, 4},
    {0, 0, 0, 0, 0, 19, 0, 0, 18, 0, 17, 0, 0, 0, 14, 0, 0, 10, 8, 5}};
constexpr int kPlate[2][20] = {{6, 6, 6, 6, 5, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                               {15, 15, 15, 15, 15, 14, 14, 14, 13, 12, 12, 11, 10, 8, 7, 4, 0, 0, 0, 0}};
// The last row holding column q (index q - 1).
constexpr int kLimRow[20] = {20, 20, 20, 20, 20, 19, 19, 19, 18, 18, 17, 16, 15, 15, 13, 12, 11, 9, 6, 0};
constexpr float kZPlate[3] = {2905.0f, 2905.0f, 3005.0f};

// Front-face shifts of the outermost (j = 1) and next (j = 2) block of a
// row (by p) or of a column (by q); all others 0.
float shift_row(int p, int j) {
  if (j == 1) {
    switch (p) {
      case 5: return 10; case 6: return 50; case 9: return 60; case 11: return 60;
      case 12: return 30; case 15: return 90; default: return 0;
    }
  }
  if (j == 2) return p == 9 ? 10.0f : p == 11 ? 30.0f : 0.0f;
  return 0;
}
float shift_column(int q, int j) {
  if (j == 1) {
    switch (q) {
      case 4: return 10; case 5: return 50; case 8: return 60; case 10: return 60; case 11: return 30;
      default: return 0;
    }
  }
  if (j == 2) return q == 8 ? 10.0f : q == 10 ? 30.0f : 0.0f;
  return 0;
}

// The cone of the front faces through a corner offset (dx, dy) of the block.
float cone(float x, float y, float dx, float dy) {
  return 1848.0f + 0.32491973f * std::sqrt((x + dx) * (x + dx) + (y + dy) * (y + dy));
}

float rounded(float z) { return 10.0f * static_cast<float>(static_cast<int>((z + 10.0f) * 0.1f)); }

// Quadrant row, column and quarter turns of grid position (a, b); false
// for the axis point.
bool quadrant(int a, int b, int& p, int& q, int& turn) {
  if (a >= 20 && b >= 21) p = a - 19, q = b - 20, turn = 0;
  else if (a >= 21 && b <= 20) p = 21 - b, q = a - 20, turn = 1;
  else if (a <= 20 && b <= 19) p = 21 - a, q = 20 - b, turn = 2;
  else if (a <= 19 && b >= 20) p = b - 19, q = 20 - a, turn = 3;
  else return false;
  return true;
}

}  // namespace

void EEQUAD(int p, int q, int& ntype, float& x, float& y, float& z, float& len, float& za, float& zb) {
  ntype = 0;
  z = len = za = zb = 0.0f;
  x = 94.0f * static_cast<float>(q);
  y = 94.0f * static_cast<float>(p - 1);
  if (p < 1 || p > 20 || q < kLimIn[p - 1] || q > kLimOut[p - 1]) return;
  const int r = p - 1;
  const float z0 = cone(x, y, 46.0f, 46.0f);
  const float zmax = q <= kPlate[0][r] ? kZPlate[0] : q <= kPlate[1][r] ? kZPlate[1] : kZPlate[2];
  if (q <= kLim[0][r]) ntype = 40, len = 520, z = 2375;
  else if (q <= kLim[1][r]) ntype = 11, len = 520, z = 2375;
  else if (q <= kLim[2][r]) ntype = 10, len = 520, z = (p == 3 && q == 7) || (p == 8 && q == 2) ? 2220.0f : 2170.0f;
  else if (q <= kLim[3][r]) ntype = 10, len = 520, z = rounded(z0);
  else if (q <= kLim[4][r]) ntype = 20, len = 420, z = rounded(z0);
  else if (q <= kLim[5][r]) ntype = 30, len = 380, z = rounded(z0);
  else if (q <= kLim[6][r]) {
    const float a = std::atan((y + 46.0f) / (x + 46.0f)) * 180.0f / 3.14159f;
    ntype = a < 45.0f ? 50 : 51, len = 380;
    z = rounded(ntype == 50 ? cone(x, y, -36.0f, 46.0f) : cone(x, y, 46.0f, -36.0f));
  } else if (q <= kLim[7][r]) {
    ntype = p == 15 ? 70 : 60, len = p == 15 ? 350.0f : 380.0f;
    z = rounded(cone(x, y, -36.0f, -36.0f));
  } else {
    return;   // beyond the cascade: no block
  }
  if (p > 15) {
    const int last = kLimRow[q - 1];
    if (const int j = last - p + 1; p >= last - 1 && (j == 1 || j == 2)) z += shift_column(q, j);
  } else {
    const int last = kLimOut[r];
    if (const int j = last - q + 1; q >= last - 1 && (j == 1 || j == 2)) z += shift_row(p, j);
  }
  float top = 0.0f;
  if (q > kLim[1][r]) za = z - 6.0f, top = z + len + 155.0f;
  else za = z - 156.0f, top = z + len + 6.0f;
  zb = top > zmax ? top : zmax;
}

void EEBXYZ(int code, int& ntype, float& x, float& y, float& z, float& len, float& za, float& zb) {
  ntype = 0;
  x = y = z = len = za = zb = 0.0f;
  const int n = code / 10000, r = code % 10000, a = r / 100, b = r % 100;
  int p = 0, q = 0, turn = 0;
  if (!quadrant(a, b, p, q, turn)) return;
  float xq = 0.0f, yq = 0.0f;
  if (const int geo = EECLNK.I(eecl::kGeometry); geo > 0) {
    const float pitch = zebra::bank::rword(geo, 1);
    xq = pitch * static_cast<float>(q);
    yq = pitch * static_cast<float>(p - 1);
    const int keys = EECLNK.I(eecl::kGeoLinks), want = 100 * p + q;
    int pos = 0;
    for (int i = 1; i <= zebra::bank::nd(keys) && pos == 0; ++i)
      if (IQ(keys + i) == want) pos = i;
    if (pos > 0) {
      auto at = [&](int k) { return EECLNK.I(eecl::kGeoLinks + k); };
      ntype = ee::detail::iword(at(1), pos);
      z = zebra::bank::rword(at(2), pos);
      len = zebra::bank::rword(at(3), pos);
      za = zebra::bank::rword(at(4), pos);
      zb = zebra::bank::rword(at(5), pos);
    }
  } else {
    EEQUAD(p, q, ntype, xq, yq, z, len, za, zb);
    xq /= 10.0f, yq /= 10.0f, z /= 10.0f, len /= 10.0f, za /= 10.0f, zb /= 10.0f;
  }
  switch (turn) {
    case 0: x = xq, y = yq; break;
    case 1: x = -yq, y = xq; break;
    case 2: x = -xq, y = -yq; break;
    default: x = yq, y = -xq; break;
  }
  if (n == 1) z = -z, za = -za, zb = -zb;
}
