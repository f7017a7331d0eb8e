// The dE/dx weights of the CTRK tracks: FAST from the dE/dx error alone,
// FULL with the momentum error, or chosen by the dE/dx value.
#include <cmath>
#include <cstdio>

#include "dst/block_ref.hpp"
#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/qgdx.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"

namespace {
// Above this dE/dx (keV/cm) the automatic option takes the FULL weights.
constexpr float kAutoFull = 12.0f;
}  // namespace

void QGDXWT(int itrk, int iprint, int iopt, int& ierr) {
  ierr = 0;
  int n = 0;
  QGNBLK("CTRK", n);
  if (n == 0 && itrk == 0) return;
  const int card = DXPAR.I(dxp::kWeight);
  const int first = itrk == 0 ? 1 : itrk, last = itrk == 0 ? n : itrk;
  const auto& c = QGCRPA;
  for (int k = first; k <= last; ++k) {
    // The block's words are read in place up to the weights written below.
    const qg::BlockRef b = qg::block_ref(qg::kCTRK, k);
    const float dedx = b.R(c.JCDEDX), dded = b.R(c.JCDDED);
    if (!(dedx > 0) && !(dded > 0)) continue;
    const int chosen = iopt != 0 ? std::abs(iopt) : std::abs(card);
    const int option = chosen == 3 ? (dedx <= kAutoFull ? 1 : 2) : chosen;
    // An option outside 1-3 computes nothing: the words stay.
    if (option != 1 && option != 2) continue;
    const double t = b.R(c.JCTLAM);
    DXMEAS.R(9) = static_cast<float>(t / std::sqrt(1 + t * t));
    const float p = b.R(c.JCP);
    float w[5];
    if (option == 1)
      QGDXW1(dedx, dded, p, w);
    else
      QGDXW2(dedx, dded, p, b.R(c.JCDP), w);
    if (DXPAR.I(dxp::kExpSet) < 1 || DXPAR.I(dxp::kExpSet) > 50) {
      ++ierr;
      char line[60];
      std::snprintf(line, sizeof line, "dE/dx weight calculation failed for track %3d", k);
      REPORT("QGDXWT", 3, Severity::warning, line);
      continue;
    }
    if (iopt > 0 || (iopt == 0 && card > 0))
      for (float& x : w) x = std::fabs(x);
    // The weights come from the proton to the electron.
    const int words[5] = {c.JCWDP, c.JCWDK, c.JCWDPI, c.JCWDMU, c.JCWDE};
    for (int i = 0; i < 5; ++i) fixups::set_rword("CTRK", k, words[i], w[i]);
    if (iprint > 0 || (iprint == 0 && DXPAR.I(dxp::kMode) > 0)) {
      char line[80];
      std::snprintf(line, sizeof line, "dE/dx weights updated for track %3d, opt %s", k, option == 1 ? "FAST" : "FULL");
      REPORT("QGDXWT", option, Severity::info, line);
    }
  }
}
