// Pieces of the conversion of OP tracks into CJ tracks: the split of a
// track's hit words into blocks, the wire of a digit and the local slope of
// the drift time along a block.
#include <cstdint>
#include <cstdlib>

#include "framework/blocks.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/op/detail/op.hpp"
#include "tracking/jet/op/detail/op_conv.hpp"
#include "tracking/jet/op/op.hpp"
#include "zebra/zebra.hpp"

namespace {
// The last sector's lookup is kept between calls, so a run of digits from one sector resolves its
// links once. The start value 0 matches no valid sector, which forces a lookup on the first call.
// A change of the banks is not noticed while the sector number stays the same, so a caller resets
// with sector 0 before new data, as OPBRE4 does.
int remembered_sector = 0;  // ICJFW4: the sector last looked up
int remembered_cjdn = 0;
int remembered_count = 0;
}  // namespace

namespace op {

int ICJFW4(int isect, int idig) {
  if (isect <= 0) {
    remembered_sector = remembered_cjdn = remembered_count = 0;
    return 0;
  }
  if (isect != remembered_sector) {
    remembered_sector = isect;
    const int cjds = isect <= 24 ? jc::link(jc::cjdg(), isect) : 0;
    remembered_cjdn = jc::link(cjds, 3);
    remembered_count = jc::word(cjds, 1);
  }
  const int d = std::abs(idig);
  // Digits count from 1 and their sign plays no part. A digit beyond the sector's count gives wire
  // 0, which OPBRE4 drops.
  if (remembered_cjdn <= 0 || d == 0 || d > remembered_count) return 0;
  return jc::word(remembered_cjdn, d);
}

void OPBRE4(int n, const int32_t* hits, int nmax, int& nblk, int& npt, int32_t* bsec, int32_t* bfirst,
            int32_t* wire, int32_t* digit) {
  nblk = npt = 0;
  if (n < 1 || nmax < 1) return;
  // The first word decides the format of the whole list. A packed word holds the wire from bit 23
  // up, so wire 1 alone makes 8388608, beyond the range of the decimal codes. As a code, -30125 is
  // sector 3, digit 125, side 1.
  const bool codes = hits[0] > -8000000 && hits[0] < 8000000;
  if (codes) ICJFW4(0, 0);
  int psec = 0, pside = -1, pwire = 0, dir = 0;
  for (int i = 0; i < n; ++i) {
    const int32_t v = hits[i];
    if (v == 0) continue;
    int s, d, w, e;
    if (codes) {
      const int a = std::abs(v);
      s = a / 10000;
      d = a % 10000;
      e = v < 0 ? 1 : 0;
      w = s >= 1 && s <= 24 ? ICJFW4(s, d) : 0;
    } else {
      const uint32_t u = static_cast<uint32_t>(v);
      e = static_cast<int>(u & 7u);
      s = static_cast<int>((u >> 3) & 31u);
      d = static_cast<int>((u >> 9) & 0x1FFFu);
      w = static_cast<int>((u >> 23) & 0xFFu);
      if (e > 1) continue;
    }
    if (w < 1 || w > 160 || d < 1) continue;
    // A block ends when the sector or side changes or the wires turn back; a repeated wire does
    // not set a direction. Wires 10, 11, 12, 11, 10 give two blocks, starting at points 1 and 4.
    bool open = nblk == 0 || s != psec || e != pside;
    if (!open && w != pwire) {
      const int step = w > pwire ? 1 : -1;
      if (dir == 0) dir = step;
      else if (step != dir) open = true;
    }
    if (open) {
      if (s < 1 || s > 24) continue;
      // Tested before anything is stored for the new block, so when the table is full the finished
      // blocks and their points stay valid.
      if (nblk == nmax) return;
      ++nblk;
      bsec[nblk - 1] = e == 0 ? s : -s;
      bfirst[nblk - 1] = npt + 1;
      dir = 0;
    }
    ++npt;
    wire[npt - 1] = w;
    digit[npt - 1] = d;
    psec = s;
    pside = e;
    pwire = w;
  }
}

void OPSTS4(int n, int isect, const int32_t* iw, const int32_t* it, int32_t* slope, int& ierr) {
  ierr = 8;
  if (n <= 0) return;
  if (n == 1) {
    slope[0] = 0;
    return;
  }
  auto W = [iw](int i) { return iw[i - 1]; };
  auto T = [it](int i) { return static_cast<int64_t>(it[i - 1]); };
  if (n == 2) {
    if (W(2) == W(1)) return;
    int32_t s = static_cast<int32_t>((T(2) - T(1)) / (W(2) - W(1)));
    if (isect < 0) s = -s;
    slope[0] = slope[1] = s;
    ierr = 0;
    return;
  }
  // The differences below follow the order of the points. This sign turns them into a change per
  // increasing wire, and a negative sector reverses it.
  int sign = W(n) < W(1) ? -1 : 1;
  if (isect < 0) sign = -sign;
  const int g12 = std::abs(W(2) - W(1));
  const int i0 = g12 == 1 || g12 == 2 ? 3 : 2;
  // From five points on the loop stops two short, because the formulas may read point i + 2. With
  // three or four points it runs to the last one and looks ahead only where points exist.
  const int il = n <= 4 ? n : n - 2;
  enum { F0, F1, F2, F11 };
  for (int i = i0; i <= il; ++i) {
    const int gb = std::abs(W(i) - W(i - 1));
    const int ga = i >= 3 ? std::abs(W(i - 1) - W(i - 2)) : -1;
    int b;  // 0 B0, 1 B1, 2 B2, 3 B11
    if (ga == 1 && gb == 1) b = 3;
    else if (gb == 1) b = 1;
    else if (gb == 2) b = 2;
    else b = 0;
    int f = F0;
    if (n >= 5 || i < n - 1) {
      const int gf = std::abs(W(i + 1) - W(i));
      if (std::abs(W(i + 2) - W(i)) == 2) f = F11;
      else if (gf == 2) f = F2;
      else if (gf == 1) f = F1;
    } else if (i == n - 1) {
      const int gf = std::abs(W(n) - W(i));
      f = gf == 2 ? F2 : (gf == 1 ? F1 : F0);
    }
    int64_t v = 0;
    switch (b * 4 + f) {
      case 0 * 4 + F0: v = 0; break;
      case 0 * 4 + F1: v = T(i + 1) - T(i); break;
      case 0 * 4 + F2: v = (T(i + 1) - T(i)) / 2; break;
      case 0 * 4 + F11: v = (T(i + 2) - T(i)) / 2; break;
      // Where one neighbour is one wire away and the other two, the two-wire difference is used
      // alone.
      case 2 * 4 + F0:
      case 2 * 4 + F1: v = (T(i) - T(i - 1)) / 2; break;
      case 2 * 4 + F2: v = (T(i + 1) - T(i - 1)) / 4; break;
      case 2 * 4 + F11: v = (T(i + 2) - T(i - 1)) / 4; break;
      case 1 * 4 + F0: v = T(i) - T(i - 1); break;
      case 1 * 4 + F1: v = (T(i + 1) - T(i - 1)) / 2; break;
      case 1 * 4 + F2: v = (T(i + 1) - T(i)) / 2; break;
      case 1 * 4 + F11: v = (T(i + 1) + T(i + 2) - T(i - 1) - T(i)) / 4; break;
      case 3 * 4 + F0: v = (T(i) - T(i - 2)) / 2; break;
      case 3 * 4 + F1: v = (T(i + 1) + T(i) - T(i - 1) - T(i - 2)) / 4; break;
      case 3 * 4 + F2: v = (T(i + 1) - T(i - 2)) / 4; break;
      // Five neighbouring wires share the weight between the outer and inner pairs. Times rising
      // by 16 per wire give 3 * 64 / 16 + 32 / 8 = 12 + 4 = 16.
      default: v = 3 * (T(i + 2) - T(i - 2)) / 16 + (T(i + 1) - T(i - 1)) / 8; break;
    }
    slope[i - 1] = static_cast<int32_t>(sign * v);
  }
  for (int i = 1; i < i0; ++i) slope[i - 1] = slope[i0 - 1];
  if (n >= 5) slope[n - 2] = slope[n - 1] = slope[n - 3];
  ierr = 0;
}

}  // namespace op
