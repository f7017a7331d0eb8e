// The multiplicity of every U-V-W match from its fitted wire charge, with
// the gains of the wire groups, the extrusions at reduced voltage and the
// slant path; the good matches become the global clusters PBGC.
#include <cmath>

#include "calorimetry/em/pb/pb.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

using fortran::I;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

namespace {

// The reduced-voltage flags from the raw bank's high-voltage words.
void voltage_flags() {
  const int exp = CRO.I(cro::kExperiment), run = CRO.I(cro::kRun), event = CRO.I(cro::kEvent);
  const bool mc = exp > 999;
  for (int e = 1; e <= 128; ++e) PBDEXT.I(e) = mc ? 0 : 1;
  if (mc) return;
  const int lda = RCLINK.I(lk::kDA);
  const int lraw = live(lda) ? link(lda, 5) : 0;
  if (!live(lraw)) return;
  const int n2 = IQ(lraw + 1) & 0xFFFF;
  const uint32_t status = static_cast<uint32_t>(IQ(lraw));
  int nc = 0;
  for (int k = 1; k <= 4; ++k) nc += (status >> k) & 1;
  if (nd(lraw) - n2 / 2 < 8 * nc) return;
  int first = (n2 + 1) / 2 + 1;
  for (int k = 1; k <= 4; ++k) {
    if (!((status >> k) & 1)) continue;
    for (int p = 0; p < 4; ++p)
      for (int half = 0; half < 2; ++half) {
        const uint32_t w = static_cast<uint32_t>(IQ(lraw + first + 2 * p + half));
        for (int b = 0; b < 4; ++b) {
          const int e = 32 * (k - 1) + 8 * p + 4 * (half + 1) - b;
          const int code = static_cast<int>((w >> (8 * b)) & 0xFF);
          bool on = code > 8 || (exp == 2 && ((run == 2263 && event >= 20115 && event <= 43324) ||
                                              (run >= 2571 && run <= 2573 && e != 31)));
          if (exp == 1 && run <= 1380 && (e == 8 || e == 83)) on = false;
          if (exp >= 2 && exp <= 999 && e == 83) on = false;
          if (run >= 1382 && (e == 43 || e == 46)) on = false;
          if (on) PBDEXT.I(e) = 0;
        }
      }
    first += 8;
  }
}

}  // namespace

void PBCCOR() {
  const int ldac = RCLINK.I(lk::kDAC);
  if (!live(ldac)) {
    REPORT("PBCCOR", 1, Severity::error, "No TAVO constants header");
    return;
  }
  const int lct = link(ldac, 5);
  if (!live(lct)) {
    REPORT("PBCCOR", 2, Severity::error, "No PB constants header");
    return;
  }
  const int lga = link(lct, 4);
  if (!live(lga)) {
    REPORT("PBCCOR", 3, Severity::error, "No PB gain calibration bank");
    return;
  }
  voltage_flags();
  if (!live(RCLINK.I(lk::kEC))) {
    REPORT("PBCCOR", 3, Severity::info, "No EC header bank");
    return;
  }
  const int lpb = RCLINK.I(lk::kPB);
  if (!live(lpb) || !live(link(lpb, 1))) return;
  const bool mc = CRO.I(cro::kExperiment) > 999;
  const float path = nd(lct) >= 44 ? Q(lct + 44) : 9500.0f;
  for (int s = 1; s <= 16; ++s) {
    const int lse = link(link(lpb, 1), s);
    if (!live(lse)) continue;
    const float gainw = Q(lga + 10 * (s - 1) + 2);
    for (int lm : zebra::bank::chain(link(lse, 4))) {
      const float amp = Q(lm + 29);
      if (!(amp > 0)) {
        Q(lm + 5) = 0;
        continue;
      }
      double sum = 0;
      if (mc) {
        sum = amp;
      } else {
        const int llw = link(lm, 1), lwa = link(lm, 2);
        if (!live(llw) || !live(lwa)) continue;
        for (int k = 1; k <= IQ(lm + 16) && k <= nd(llw); ++k) {
          const int iw = IQ(llw + k);
          if (iw <= 0) continue;
          const float ak = 2 * k - 1 <= nd(lwa) ? Q(lwa + 2 * k - 1) : 0.0f;
          const int lw = zebra::bank::chain_find(link(lse, 3), [&](int l) { return IQ(l + 1) == iw; });
          if (!live(lw)) {
            REPORT("PBCCOR", 4, Severity::error,
                   fortran::format("Cannot find wire cluster bank ", I(3, iw), " in sector ", I(2, s)));
            continue;
          }
          const float asum = Q(lw + 8);
          if (!(asum > 0)) continue;
          if (ak > asum || ak < 0) {
            sum += ak;
            continue;
          }
          const int lq = link(lw, 1);
          if (!live(lq)) {
            REPORT("PBCCOR", 5, Severity::error,
                   fortran::format("Cannot find charge bank for wire cluster ", I(3, iw), " in sector ", I(2, s)));
            continue;
          }
          for (int i = 1; i <= IQ(lw + 3) && i <= nd(lq); ++i) {
            const int c = IQ(lw + 2) + 2 * (i - 1);
            float g = Q(lga + 10 * (s - 1) + 3 + c / 64 + (c % 2 == 0 ? 3 : 0));
            const int e = 8 * (s - 1) + 4 * (c % 2) + c / 48 + 1;
            if (e >= 1 && e <= 128 && PBDEXT.I(e) == 1) g *= Q(lga + 10 * (s - 1) + 9);
            if (gainw != 0) sum += ak * g * IQ(lq + i) / (asum * gainw);
          }
        }
      }
      const double th = Q(lm + 9);
      const double t = std::sin(th) != 0 ? PBPARM.KRADI * std::cos(th) / std::sin(th) : 0;
      const double f = std::sqrt(1 + t * t / path);
      Q(lm + 5) = static_cast<float>(sum / f);
      Q(lm + 6) = static_cast<float>(Q(lm + 30) / f);
      Q(RCLINK.I(lk::kPB) + 8) += Q(lm + 5);
    }
  }
}

void PBGC() {
  static const int32_t kName = fortran::hollerith("PBGC");
  if (!live(RCLINK.I(lk::kPB))) {
    REPORT("PBGC", 1, Severity::error, "PB header does not exist!");
    return;
  }
  if (!live(RCLINK.I(lk::kDAC))) {
    REPORT("PBGC", 2, Severity::error, "No Calibration Header");
    return;
  }
  const int lcl = link(RCLINK.I(lk::kPB), 1);
  for (int s = 16; s >= 1; --s) {
    const int lse = link(lcl, s);
    if (!live(lse)) continue;
    // The matches come newest first; the global clusters of a sector by
    // ascending match number, sector 1 first: each is shunted to the head.
    PBLINT.I(pblint::kGc) = link(lse, 4);
    while (live(PBLINT.I(pblint::kGc))) {
      const int lm = PBLINT.I(pblint::kGc);
      const int next = LQ(lm);
      bool global = IQ(lm + 20) > 100;
      if (global) {
        const double th = Q(lm + 9), ph = Q(lm + 11), c = std::cos(th), sn = std::sqrt(std::max(1 - c * c, 0.0));
        Q(lm + 13) = static_cast<float>(sn * std::cos(ph));
        Q(lm + 14) = static_cast<float>(sn * std::sin(ph));
        Q(lm + 15) = static_cast<float>(c);
        global = !(Q(lm + 5) < PBCARD.R(pbcard::kMinAmp));
      }
      if (global) {
        int32_t lpb = RCLINK.I(lk::kPB);
        ZSHUNT(ixstor(), PBLINT.I(pblint::kGc), lpb, -2, 0);
        const int lg = PBLINT.I(pblint::kGc);
        IQ(lg - 4) = kName;
        const int lp = RCLINK.I(lk::kPB);
        ++IQ(lp + 1);
        for (int k = 0; k < 3; ++k) Q(lp + 5 + k) += Q(lg + 25 + k);
      }
      PBLINT.I(pblint::kGc) = next;
    }
    const int lse2 = link(link(RCLINK.I(lk::kPB), 1), s);
    PBLINT.I(pblint::matches(s)) = link(lse2, 4);
    const int lp = RCLINK.I(lk::kPB);
    for (int k = 0; k < 3; ++k) Q(lp + 2 + k) += Q(lse2 + 5 + k);
    int32_t left = link(lse2, 4);
    if (live(left)) MZDROP(ixstor(), left, "L");
    PBLINT.I(pblint::matches(s)) = 0;
  }
  PBLINT.I(pblint::kGc) = link(RCLINK.I(lk::kPB), 2);
}
