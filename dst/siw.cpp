// SIW blocks: one per luminometer cluster.
#include <cmath>
#include <cstdio>

#include "blocks.hpp"
#include "dst.hpp"
#include "format.hpp"
#include "framework.hpp"
#include "units.hpp"
#include "zebra.hpp"

namespace {
int down(int l, int j) { return l > 0 && j >= 1 && j <= IQ(l - 2) ? LQ(l - j) : 0; }
}  // namespace

void QGSIW() {
  int lsw = down(RCLINK.I(43), 3);
  int lcl = down(lsw, 1);
  if (lcl <= 0 || IQ(lcl - 1) < 2) return;
  int lt = down(RCLINK.I(lk::kDA), 15);
  int n = IQ(lcl + 1), m = IQ(lcl + 2);
  for (int j = 1; j <= n && m > 0; ++j) {
    lcl = down(down(RCLINK.I(43), 3), 1);
    lt = down(RCLINK.I(lk::kDA), 15);
    int r = lcl + 2 + (j - 1) * m;
    if (r - lcl + 117 > IQ(lcl - 1) && m >= 117) break;
    auto word = [&](int k) { return k <= m && r - lcl + k <= IQ(lcl - 1) ? Q(r + k) : 0.0f; };
    int side = static_cast<int>(word(1) + 0.5f);
    int w = static_cast<int>(word(25) + 0.5f);
    int k = static_cast<int>(std::lround(word(117)));
    int32_t sour = 524288;
    sour |= (side - 1) & 1;
    if (lt > 0 && IQ(lt - 1) >= 9 && (IQ(lt + 9) & 16)) sour |= 1 << 20;
    sour |= (w & 7) << 1;
    sour |= (k & 127) << 4;
    if (k < 1 || k > 127)
      fortran::uwrite_line(6, "CLUS(JGCODN) =" + fortran::field(fortran::I(4, k)) + "-- won't be able to unpack!");
    int32_t iw[1] = {};
    float rw[6] = {};
    auto I = [&](int pos, int32_t v) {
      if (pos == 1) iw[0] = v;
    };
    auto R = [&](int pos, float v) {
      if (pos >= 1 && pos <= 6) rw[pos - 1] = v;
    };
    I(QGSIPA.JSSOUR, sour);
    R(QGSRPA.JSR, word(3));
    R(QGSRPA.JSDR, word(4));
    float th = word(5);
    R(QGSRPA.JSTHET, side == 2 ? 3.1415927f - th : th);
    R(QGSRPA.JSPHI, word(8));
    R(QGSRPA.JSE, word(11));
    R(QGSRPA.JSLSHD, word(32));
    int a, b;
    QGSBLK("SIW ", j, 1, iw, a, 6, rw, b);
  }
}
