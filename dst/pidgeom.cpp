// Lead-glass geometry for particle identification: barrel and end-cap
// neighbours, end-cap block numbering and positions, and the blocks a
// straight line from the origin crosses in an end cap.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "framework/framework.hpp"
#include "zebra/zebra.hpp"
#include "dst/bank_words.hpp"

namespace {

using namespace zebra::bank;


constexpr int kLines = 160, kPerLine = 59, kBarrel = kLines * kPerLine;

const int kOffsets[9][8] = {
    {1, 9381, 59, 9382, 60},
    {1, 9381, -1, 59, 9382, 9380, 58, 60},
    {9381, -1, 59, 9380, 58},
    {1, -59, 59, -58, 60},
    {1, -59, -1, 59, -58, -60, 58, 60},
    {-59, -1, 59, -60, 58},
    {1, -59, -9381, -58, -9380},
    {1, -59, -1, -9381, -58, -60, -9382, -9380},
    {-59, -1, -9381, -60, -9382},
};

// Quadrant model tables, index I-1 (J-1 for limrow).
const int limin[20] = {6, 6, 6, 5, 4, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
const int limout[20] = {19, 19, 19, 19, 19, 19, 18, 18, 18, 17, 17, 16, 15, 14, 14, 12, 11, 10, 8, 5};
const int lplate1[20] = {6, 6, 6, 6, 5, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const int lplate2[20] = {15, 15, 15, 15, 15, 14, 14, 14, 13, 12, 12, 11, 10, 8, 7, 4, 0, 0, 0, 0};
const int lim1[20] = {0, 0, 0, 5, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const int lim2[20] = {6, 6, 6, 6, 5, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const int lim3[20] = {10, 9, 9, 9, 9, 8, 7, 6, 5, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const int lim4[20] = {11, 11, 11, 11, 11, 10, 10, 9, 8, 7, 6, 4, 0, 0, 0, 0, 0, 0, 0, 0};
const int lim5[20] = {17, 17, 17, 17, 17, 17, 16, 16, 16, 15, 14, 14, 13, 12, 11, 9, 8, 5, 0, 0};
const int lim6[20] = {18, 18, 18, 18, 18, 18, 17, 17, 17, 16, 16, 15, 14, 13, 12, 11, 10, 8, 5, 0};
const int lim7[20] = {19, 19, 19, 19, 19, 0, 18, 18, 0, 17, 0, 16, 15, 14, 13, 12, 11, 9, 7, 4};
const int lim8[20] = {0, 0, 0, 0, 0, 19, 0, 0, 18, 0, 17, 0, 0, 0, 14, 0, 0, 10, 8, 5};
const int limrow[20] = {20, 20, 20, 20, 20, 19, 19, 19, 18, 18, 17, 16, 15, 15, 13, 12, 11, 9, 6, 0};

struct Raise {
  int i, j, mm;
};
const Raise kRaises[] = {{17, 10, 30}, {17, 11, 30}, {18, 8, 10}, {18, 10, 60}, {19, 8, 60},
                         {20, 4, 10},  {20, 5, 50},  {5, 19, 10}, {6, 19, 50},  {9, 17, 10},
                         {9, 18, 60},  {11, 16, 30}, {11, 17, 60}, {12, 16, 30}, {15, 14, 90}};

constexpr float kTan18 = 0.32491973f;
float front(float a, float b) { return std::sqrt(a * a + b * b) * kTan18 + 1848.0f; }

int raise_of(int i, int j) {
  bool edge = i >= 16 ? (i == limrow[j - 1] - 1 || i == limrow[j - 1])
                      : (j == limout[i - 1] - 1 || j == limout[i - 1]);
  if (!edge) return 0;
  for (const Raise& r : kRaises)
    if (r.i == i && r.j == j) return r.mm;
  return 0;
}

}  // namespace

int QGEECE(int icode) {
  int e = icode / 10000, c = icode / 100 % 100, r = icode % 100;
  return kBarrel + 1600 * e + 40 * c + r;
}

void QGNBCT(int iblk, int32_t* list, int& n) {
  n = -1;
  if (iblk < 1 || iblk > kBarrel) return;
  int line = (iblk - 1) / kPerLine + 1;
  int k = iblk - kPerLine * (line - 1);
  int lc = line == 1 ? 0 : line == kLines ? 2 : 1;
  int pc = k == 1 ? 1 : k == kPerLine ? 3 : 2;
  int cls = lc * 3 + pc;
  n = pc == 2 ? 8 : 5;
  for (int m = 0; m < n; ++m) list[m] = iblk + kOffsets[cls - 1][m];
}

bool QGCNTC(int icode1, int icode2, int mode) {
  if (icode1 / 10000 != icode2 / 10000) return false;
  int dc = std::abs(icode1 / 100 % 100 - icode2 / 100 % 100);
  int dr = std::abs(icode1 % 100 - icode2 % 100);
  if (dc > 1 || dr > 1) return false;
  return mode != 2 || dc + dr <= 1;
}

void QGNECT(int icode, int32_t* list, int& n) {
  n = 0;
  int ltop = RCLINK.I(lk::kEC);
  if (ltop <= 0) return;
  int lee = down(ltop, 5);
  if (lee <= 0) {
    set_rcrep("NO EE BANK!");
    REPORT("QGNECT", 2, Severity::error);
    return;
  }
  int lng = down(lee, 2);
  if (lng <= 0) {
    set_rcrep("NO EENG BANK!");
    REPORT("QGNECT", 3, Severity::error);
    return;
  }
  int nd = IQ(lng - 1);
  float count = nd >= 1 ? Q(lng + 1) : 0.0f;
  int nhit = count > 0.0f && count < 1.0e6f ? static_cast<int>(count) : 0;
  // A block has at most 8 neighbours: a corrupt list cannot overrun LIST.
  for (int k = 1; k <= nhit && 3 * k - 1 <= nd && n < 8; ++k) {
    float q = Q(lng + 3 * k - 1);
    if (!(q > 0.0f && q < 1.0e6f)) continue;
    int code = static_cast<int>(q);
    if (code != icode && QGCNTC(icode, code, 1)) list[n++] = code;
  }
}

namespace {

// One block of the quadrant model, worked out from the tables.
void quad_block(int i, int j, int& ntype, float& xq, float& yq, float& zf, float& len, float& za, float& zb) {
  ntype = 0;
  xq = yq = zf = len = za = zb = 0.0f;
  if (i < 1 || i > 20 || j < 1 || j > 20) return;
  xq = 94.0f * j;
  yq = 94.0f * (i - 1);
  int ix = i - 1;
  if (j < limin[ix] || j > limout[ix]) return;
  float x = 94.0f * j + 46.0f, y = 94.0f * (i - 1) + 46.0f;
  zf = front(x, y);
  float back = j > lplate1[ix] && j > lplate2[ix] ? 3005.0f : 2905.0f;
  bool edges = true;
  bool round = true;
  if (j <= lim1[ix]) {
    ntype = 40, zf = 2375, len = 520, round = false;
  } else if (j <= lim2[ix]) {
    ntype = 11, zf = 2375, len = 520, round = false;
  } else if (j <= lim3[ix]) {
    ntype = 10, zf = 2170, len = 520, round = false;
    if ((i == 3 && j == 7) || (i == 8 && j == 2)) zf = 2220;
    if (i == 3 || i == 8) edges = false;
  } else if (j <= lim4[ix]) {
    ntype = 10, len = 520;
  } else if (j <= lim5[ix]) {
    ntype = 20, len = 420;
  } else if (j <= lim6[ix]) {
    ntype = 30, len = 380;
  } else if (j <= lim7[ix]) {
    len = 380;
    float angle = std::atan(y / x) * 180.0f / 3.14159f;
    if (angle < 45.0f) {
      ntype = 50, zf = front(xq - 36, yq + 46);
    } else {
      ntype = 51, zf = front(xq + 46, yq - 36);
    }
  } else if (j <= lim8[ix]) {
    ntype = 60, len = 380, zf = front(xq - 36, yq - 36);
    if (i == 15) ntype = 70, len = 350;
  } else {
    round = false;
  }
  if (round) zf = 10.0f * std::trunc((zf + 10.0f) / 10.0f);
  if (edges) zf += static_cast<float>(raise_of(i, j));
  float rear;
  if (j > lim2[ix]) {
    za = zf - 6.0f;
    rear = zf + len + 155.0f;
  } else {
    za = zf - 155.0f - 1.0f;
    rear = zf + len + 6.0f;
  }
  float r = std::trunc(rear), b = std::trunc(back);
  zb = r > b ? r : b;
}

// The quadrant model's blocks worked out once: the trajectories of the
// identification ask for the blocks along every candidate's line.
struct Quad {
  int ntype;
  float xq, yq, zf, len, za, zb;
};
const Quad& quad(int i, int j) {
  static const auto table = [] {
    std::array<Quad, 400> t{};
    for (int a = 1; a <= 20; ++a)
      for (int b = 1; b <= 20; ++b) {
        Quad& q = t[static_cast<size_t>(20 * (a - 1) + b - 1)];
        quad_block(a, b, q.ntype, q.xq, q.yq, q.zf, q.len, q.za, q.zb);
      }
    return t;
  }();
  return table[static_cast<size_t>(20 * (i - 1) + j - 1)];
}

}  // namespace

void QGQUAD(int i, int j, int& ntype, float& xq, float& yq, float& zf, float& len, float& za, float& zb) {
  ntype = 0;
  xq = yq = zf = len = za = zb = 0.0f;
  if (i < 1 || i > 20 || j < 1 || j > 20) return;
  const Quad& q = quad(i, j);
  ntype = q.ntype, xq = q.xq, yq = q.yq, zf = q.zf, len = q.len, za = q.za, zb = q.zb;
}

namespace {

// The quadrant (i, j) of column c and row r and the quarter turn that
// brings it there; false for no block.
bool quadrant_of(int c, int r, int& i, int& j, int& rot) {
  if (c >= 20 && r >= 21) {
    i = c - 19, j = r - 20, rot = 0;
  } else if (c <= 20 && r <= 19) {
    i = 21 - c, j = 20 - r, rot = 2;
  } else if (c >= 21 && r <= 20) {
    i = 21 - r, j = c - 20, rot = 1;
  } else if (c <= 19 && r >= 20) {
    i = r - 19, j = 20 - c, rot = 3;
  } else {
    return false;
  }
  return true;
}

void turn(int rot, float xq, float yq, float& x, float& y) {
  switch (rot) {
    case 0: x = xq, y = yq; break;
    case 1: x = -yq, y = xq; break;
    case 2: x = -xq, y = -yq; break;
    default: x = yq, y = -xq; break;
  }
}

// A block by the quadrant model in cm, before the end cap's sign of z.
struct Box {
  bool found = false;  // a block of the quadrants at all
  int ntype = 0;
  float x = 0, y = 0, zf = 0, len = 0, za = 0, zb = 0;
};
Box model_box(int c, int r) {
  Box b;
  int i, j, rot;
  if (!quadrant_of(c, r, i, j, rot)) return b;
  b.found = true;
  float xq = 0, yq = 0;
  QGQUAD(i, j, b.ntype, xq, yq, b.zf, b.len, b.za, b.zb);
  xq /= 10, yq /= 10, b.zf /= 10, b.len /= 10, b.za /= 10, b.zb /= 10;
  turn(rot, xq, yq, b.x, b.y);
  return b;
}

// The model's blocks of every column and row of the end cap worked out
// once: the trajectories of the identification ask for them block by block.
constexpr int kModelRows = 42;
const Box& model_table(int c, int r) {
  static const auto table = [] {
    std::array<Box, kModelRows * kModelRows> t{};
    for (int a = 0; a < kModelRows; ++a)
      for (int b = 0; b < kModelRows; ++b) t[static_cast<size_t>(kModelRows * a + b)] = model_box(a, b);
    return t;
  }();
  return table[static_cast<size_t>(kModelRows * c + r)];
}

}  // namespace

void QGBXYZ(int icode, int& ntype, float& x, float& y, float& zf, float& len, float& za, float& zb) {
  ntype = 0;
  x = y = zf = len = za = zb = 0.0f;
  int e = icode / 10000, c = icode / 100 % 100, r = icode % 100;
  int lgeo = EECLNK.I(2);
  if (lgeo <= 0) {
    const Box b = c >= 0 && c < kModelRows && r >= 0 && r < kModelRows ? model_table(c, r) : model_box(c, r);
    if (!b.found) return;
    ntype = b.ntype, x = b.x, y = b.y, zf = b.zf, len = b.len, za = b.za, zb = b.zb;
    if (e == 1) zf = -zf, za = -za, zb = -zb;
    return;
  }
  int i, j, rot;
  if (!quadrant_of(c, r, i, j, rot)) return;
  float xq = 0, yq = 0;
  {
    float pitch = IQ(lgeo - 1) >= 1 ? Q(lgeo + 1) : 0.0f;
    xq = j * pitch;
    yq = (i - 1) * pitch;
    int lkey = EECLNK.I(16);
    int key = 100 * i + j, pos = 0;
    for (int k = 1; lkey > 0 && k <= IQ(lkey - 1); ++k)
      if (IQ(lkey + k) == key) {
        pos = k;
        break;
      }
    auto at = [&](int w) { return EECLNK.I(w) > 0 && pos <= IQ(EECLNK.I(w) - 1) ? EECLNK.I(w) + pos : 0; };
    if (pos > 0 && at(17) && at(18) && at(19) && at(20) && at(21)) {
      ntype = IQ(at(17));
      zf = Q(at(18));
      len = Q(at(19));
      za = Q(at(20));
      zb = Q(at(21));
    }
  }
  turn(rot, xq, yq, x, y);
  if (e == 1) zf = -zf, za = -za, zb = -zb;
}

void QGTRAJ(float theta, float phi, int& n, int32_t* list, float* dlen) {
  float rin = 0.0f, rout = 0.0f;
  QGTRAJ(theta, phi, n, list, dlen, rin, rout);
}

void QGTRAJ(float theta, float phi, int& n, int32_t* list, float* dlen, float& rin, float& rout) {
  n = 0;
  rin = rout = 0.0f;
  int end = std::fabs(theta) >= fortran::pi<float> / 2 ? 1 : 2;
  float tth = std::fabs(std::tan(theta));
  if (!(tth > 0.0f) || !std::isfinite(tth)) return;
  int nt;
  float x0, y0, d;
  QGBXYZ(201, nt, x0, d, d, d, d, d);
  QGBXYZ(120, nt, d, y0, d, d, d, d);
  float xe[41], ye[41];
  for (int k = 1; k <= 40; ++k) {
    xe[k] = x0 - 4.7f + 9.4f * (k - 1);
    ye[k] = y0 - 4.7f + 9.4f * (k - 1);
  }
  float c = std::cos(phi), s = std::sin(phi);
  float tp = std::tan(phi);
  if (tp == 0.0f) tp = 1e-10f;
  if (c == 0.0f) tp = 1e10f;
  int sx = c >= 0 ? 1 : -1, sy = s >= 0 ? 1 : -1;
  int ix = 20, iy = 20;
  struct Cross {
    float x, y;
    int code;
  };
  Cross cr[100];
  int nc = 0;
  while (nc < 100) {
    float xedge = xe[sx > 0 ? ix + 1 : ix];
    float yedge = ye[sy > 0 ? iy + 1 : iy];
    float ax = xedge, ay = xedge * tp;  // crossing of the x edge
    float bx = yedge / tp, by = yedge;  // crossing of the y edge
    float ra = ax * ax + ay * ay, rb = bx * bx + by * by;
    if (ra < rb) {
      ix += sx;
      cr[nc++] = {ax, ay, 100 * iy + ix};
    } else {
      iy += sy;
      cr[nc++] = {bx, by, 100 * iy + ix};
    }
    if (ix < 1 || ix > 39 || iy < 1 || iy > 39) break;
  }
  for (int k = 0; k + 1 < nc && n < 80; ++k) {
    int code = end * 10000 + cr[k].code;
    float zf, len, za, zb, bxc, byc;
    QGBXYZ(code, nt, bxc, byc, zf, len, za, zb);
    if (nt == 0) continue;
    float x1 = cr[k].x, y1 = cr[k].y, x2 = cr[k + 1].x, y2 = cr[k + 1].y;
    float z1 = std::sqrt(x1 * x1 + y1 * y1) / tth, z2 = std::sqrt(x2 * x2 + y2 * y2) / tth;
    float lo = std::fabs(zf), hi = lo + len;
    if (z2 <= lo || z1 >= hi || z2 <= z1) continue;
    float za2 = z1 > lo ? z1 : lo, zb2 = z2 < hi ? z2 : hi;
    // The transverse coordinates grow in proportion to z along the line.
    float fa = (za2 - z1) / (z2 - z1), fb = (zb2 - z1) / (z2 - z1);
    float dx = (x2 - x1) * (fb - fa), dy = (y2 - y1) * (fb - fa), dz = zb2 - za2;
    const float ex = x1 + (x2 - x1) * fa, ey = y1 + (y2 - y1) * fa;
    const float lx = x1 + (x2 - x1) * fb, ly = y1 + (y2 - y1) * fb;
    if (n == 0) rin = std::sqrt(ex * ex + ey * ey);
    rout = std::sqrt(lx * lx + ly * ly);
    list[n] = code;
    dlen[n] = std::sqrt(dx * dx + dy * dy + dz * dz);
    ++n;
  }
}
