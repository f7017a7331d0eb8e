// Stage 3: crosstalk between the 16 pads of a read-out chip removed from the
// corrected pads, half-tower by half-tower, with the coarse matrix of SWXK
// (raw banks the online filter left uncorrected) and with the fine matrices
// of its end, tower, layer and half tree.
#include "fortran/format.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::down;
using zebra::bank::live;
using zebra::bank::nd;

// The 16 pads of half h (1 rows 1-16, 2 rows 17-32) of a tower's layer
// through the matrix of words 1-256 of bank m.
void correct(int m, int e, int t, int j, int h) {
  if (nd(m) < 256) return;
  float in[16], out[16];
  const int r0 = 16 * (h - 1);
  for (int i = 0; i < 16; ++i) in[i] = sww::PCOR(r0 + 1 + i, j, t, e);
  for (int i = 0; i < 16; ++i) {
    float s = 0;
    for (int k = 0; k < 16; ++k) s += Q(m + 16 * i + k + 1) * in[k];
    out[i] = s;
  }
  for (int i = 0; i < 16; ++i) sww::PCOR(r0 + 1 + i, j, t, e) = out[i];
}

bool has_data(int t, int e) { return SWFLAG.I(swf::tower(t, e)) != 0; }

}  // namespace

void SWXTLK() {
  const int mode = SWCARD.I(swc::kXtkm), uncorrected = SWFLAG.I(10);
  if (mode == 1 && uncorrected == 0) return sw_done(3);
  const int xk = SWLCAL.I(6) = sw::item(5);
  if (!live(xk)) {
    REPORT("SWXTLK", 1, Severity::warning, "No SWXK crosstalk correction bank");
    return;
  }
  if (sw_level() >= 1)
    REPORT("SWXTLK", 2, Severity::info,
           fortran::format("Performing crosstalk correction, IXTKM =", fortran::I(2, mode)));
  if (sw_level() >= 4) DZSHOW("Dump of SWXK", ixstor(), xk, "BSLV", 0, 0, 0, 0);
  if (uncorrected != 0)
    for (int e = 1; e <= 2; ++e)
      for (int t = 1; t <= 32; ++t) {
        if (!has_data(t, e)) continue;
        for (int j = 1; j <= 19; ++j)
          for (int h = 1; h <= 2; ++h) correct(xk, e, t, j, h);
      }
  if (mode >= 2)
    for (int e = 1; e <= 2; ++e) {
      const int le = SWLCAL.I(14) = down(xk, e);
      if (!live(le)) continue;
      for (int t = 1; t <= 32; ++t) {
        const int lt = SWLCAL.I(15) = has_data(t, e) ? down(le, t) : 0;
        if (!live(lt)) continue;
        for (int j = 1; j <= 19; ++j) {
          const int lj = SWLCAL.I(16) = down(lt, j);
          if (!live(lj)) continue;
          for (int h = 1; h <= 2; ++h) {
            const int lm = SWLCAL.I(17) = down(lj, h);
            if (live(lm)) correct(lm, e, t, j, h);
          }
        }
      }
    }
  sw_done(3);
}
