// SIW blocks: one per luminometer cluster; the luminometer's own DST bank
// QGSL is hung under the GNRL bank.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "framework/services.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"
#include "dst/bank_words.hpp"

namespace {

// The luminometer's event link area /SWLDAT/.
fortran::Common<20>& swldat() { return services.SWLDAT(); }

using namespace zebra::bank;
// A real word as an integer, clamped to the integer range (0 for no number).
int to_int(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483647.0) return -2147483647;
  return static_cast<int>(v);
}


// Temporary reference links while the GNRL bank is enlarged: words 3 and 4
// the QGSL and the GNRL banks.
fortran::Common<4> QGSWLK;

// The luminometer's DST bank QGSL goes under the GNRL bank at link -4.
void move_qgsl() {
  int lqgsl = swldat().I(13);
  if (lqgsl <= 0 || IQ(lqgsl - 4) != fortran::hollerith("QGSL")) return;
  int lqg = qg::header();
  int lgnrl = lqg > 0 && IQ(lqg - 3) >= qg::kGNRL ? LQ(lqg - qg::kGNRL) : 0;
  if (lgnrl <= 0 || IQ(lgnrl - 4) != fortran::hollerith("GNRL")) {
    set_rcrep("GNRL bank doesn't exist; can't add QGSL bank");
    REPORT("QGSIW", 2, Severity::error);
    return;
  }
  int ixstor = GCBANK.I(gcbank::IXSTOR);
  MZLINT(ixstor, "QGSIWL", QGSWLK.I(1), QGSWLK.I(3), QGSWLK.I(4));
  QGSWLK.I(3) = lqgsl;
  QGSWLK.I(4) = lgnrl;
  if (IQ(lgnrl - 3) < 4) {
    set_rcrep("Expanding links in GNRL block");
    REPORT("QGSIW", 1, Severity::info);
    MZPUSH(ixstor, QGSWLK.I(4), 4 - IQ(lgnrl - 3), 0, " ");
  }
  swldat().I(13) = QGSWLK.I(3);
  int32_t lsup = QGSWLK.I(4);
  QGSWLK.I(1) = 0;
  ZSHUNT(ixstor, swldat().I(13), lsup, -4, 0);
}

// The SW bank (link 3 of the forward top bank FO) into /RCLINK/ word 43,
// its cluster bank into /SWLDAT/ word 11.
int cluster_bank() {
  RCLINK.I(lk::kSW) = down(RCLINK.I(lk::kFO), 3);
  swldat().I(11) = down(RCLINK.I(lk::kSW), 1);
  return swldat().I(11);
}
}  // namespace

void QGSIW() {
  int lcl = cluster_bank();
  if (lcl <= 0 || IQ(lcl - 1) < 2) return;
  int lt = down(RCLINK.I(lk::kDA), 15);
  int n = IQ(lcl + 1), m = IQ(lcl + 2);
  for (int j = 1; j <= n && m > 0; ++j) {
    lcl = cluster_bank();
    lt = down(RCLINK.I(lk::kDA), 15);
    // Records the bank does not hold (a count beyond it) end the list.
    if (static_cast<int64_t>(j - 1) * m + 2 + (m < 117 ? 1 : 117) > IQ(lcl - 1)) break;
    int r = lcl + 2 + (j - 1) * m;
    auto word = [&](int k) { return k <= m && r - lcl + k <= IQ(lcl - 1) ? Q(r + k) : 0.0f; };
    int side = to_int(word(1) + 0.5f);
    int w = to_int(word(25) + 0.5f);
    int k = to_int(std::round(static_cast<double>(word(117))));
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
    R(QGSRPA.JSTHET, side == 2 ? fortran::pi<float> - th : th);
    R(QGSRPA.JSPHI, word(8));
    R(QGSRPA.JSE, word(11));
    R(QGSRPA.JSLSHD, word(32));
    int a, b;
    QGSBLK("SIW ", j, 1, iw, a, 6, rw, b);
  }
  move_qgsl();
}
