// The forward-detector fix-ups of the FDET blocks: the FK energy of
// clusters whose radius was not measured, the noisy presampler energy and
// the gamma-catcher clusters of sectors dead in the assigned real run.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/run_table.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "forward/fd/fd.hpp"
#include "forward/fd/fk.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using fortran::F;
using fortran::I;
using zebra::bank::down;
using zebra::bank::live;

// Clusters strictly between these radii are left alone by QGFDFX; others are moved to one of the
// two.
constexpr float kRMax = 420.0f, kRMin = 150.0f;
constexpr float kPi = 3.14159265f;

// FK energy-radius coefficients: real data, Monte Carlo.
constexpr float kCoef[2][5] = {{0.993f, -0.00224f, -0.006077f, -0.0002512f, 0.0f},
                               {0.993f, 0.001024f, -0.004872f, -0.0002919f, 0.0f}};

// A zero fkrcmx means the three constants are not set yet. The flags limit each message to one
// until qgfdfx::forget.
struct FdfxState {
  float fkrcmx = 0, thc = 0, phier = 0;
  bool told_low = false, told_no_set = false;
} fdfx;
bool fp_told_low = false;

// Sector masks of the gamma catcher by the first run of a period: bits 1-8
// left sectors, 9-16 right sectors.
constexpr std::array<std::array<int, 2>, 16> kGcKill = {{{1, 0x0},
                                                         {8122, 0x324C},
                                                         {8136, 0x1343},
                                                         {8153, 0x134B},
                                                         {8255, 0x24B},
                                                         {8457, 0x243},
                                                         {8664, 0x241},
                                                         {8849, 0x240},
                                                         {9160, 0x6241},
                                                         {9276, 0xE341},
                                                         {9288, 0x6241},
                                                         {9853, 0xE341},
                                                         {9877, 0x6241},
                                                         {10088, 0x4041},
                                                         {11006, 0x41},
                                                         {12860, 0x41}}};

// Positions count from 1; a word beyond the block's length n is absent.
bool has(int pos, int n) { return pos >= 1 && pos <= n; }


}  // namespace

void QGFDFX() {
  // Cleared before any return, so energies of an earlier event never remain.
  for (int w = 1; w <= 2 * kQgedfxBlocks; ++w) QGEDFX.R(w) = 0;
  const int exp = CRO.I(cro::kExperiment);
  if (exp % 1000 < 4) {
    if (!fdfx.told_low) REPORT("QGFDFX", 1, Severity::info, "not required if Expt < 4");
    fdfx.told_low = true;
    return;
  }
  int n = 0;
  QGNBLK("FDET", n);
  if (n < 1) return;
  // Real data and the simulation of 1000-1999 have their sets; leave the
  // blocks of later experiments as read rather than correct them with a
  // set made for another detector response.
  const int set = exp / 1000;
  if (set < 0 || set > 1) {
    if (!fdfx.told_no_set)
      REPORT("QGFDFX", 2, Severity::warning,
             fortran::format("no FK energy-radius coefficients for Expt", I(6, exp), "; FDET left as read"));
    fdfx.told_no_set = true;
    return;
  }
  const float* coef = kCoef[set];
  FDGSET(exp);
  if (fdfx.fkrcmx == 0.0f) {
    fdfx.fkrcmx = FKER93(kRMax, coef);
    fdfx.thc = 0.081216305f;
    fdfx.phier = 11.25f * kPi / 180.0f;
  }
  for (int k = 1; k <= n; ++k) {
    int32_t iw[5];
    float rw[11];
    int ni = 0, nr = 0;
    QGFBLK("FDET", k, 5, iw, ni, 11, rw, nr);
    // Any other word count ends the whole routine, not just this block.
    if (nr != 11 && nr != 7) {
      REPORT("QGFDFX", 90 + nr, Severity::warning, "Cant mend FDET bank; not QG408, QG407 ??");
      return;
    }
    if (!has(QGFIPA.JFSOUR, ni)) continue;
    int sour = iw[QGFIPA.JFSOUR - 1];
    // Bit 16 must be set and bit 8 clear. Bit 64 is set below on treated blocks, so a second call
    // does not scale them again.
    if (!(sour & 16) || (sour & 8) || (sour & 64)) continue;
    const float thet = fixups::rword("FDET", k, QGFRPA.JFTHET);
    const int side = thet > 1.5f ? 2 : 1;
    const float zf = std::fabs(FDGCON.R(7 + side));
    // The radius where the cluster's direction meets the plane at distance zf.
    const float r_old = std::fabs(std::tan(thet) * zf);
    if (r_old > kRMin && r_old < kRMax) continue;
    const float h = FKER93(r_old, coef);
    float r = 0, f = 0;
    // A radius near the axis or at the outer limit and beyond is moved to 420, and the energy is
    // rescaled from the factor at the old radius to the one at 420. Radii from 1.01 to 150 go to
    // the else branch and end at 150.
    if (r_old < 1.01f || r_old >= kRMax) {
      r = kRMax;
      f = fdfx.fkrcmx / h;
    } else {
      sour |= 128;
      r = kRMin;
      // JFDE takes this extra factor here and f in the loop below, so in all it is scaled by
      // fkrcmx / h while the energies get 1 / h.
      fixups::set_rword("FDET", k, QGFRPA.JFDE, fixups::rword("FDET", k, QGFRPA.JFDE) * fdfx.fkrcmx);
      f = 1.0f / h;
    }
    const float e_old = fixups::rword("FDET", k, QGFRPA.JFE);
    float e_new = e_old;
    // A change of 0.1 percent or less leaves energies and angles alone, but the block is still
    // flagged as treated.
    if (std::fabs(f - 1.0f) > 0.001f) {
      // The seven-word layout lacks some of these words, hence the test against nr.
      for (int w : {QGFRPA.JFE, QGFRPA.JFDE, QGFRPA.JFEPRE, QGFRPA.JFEFK})
        if (has(w, nr)) fixups::set_rword("FDET", k, w, fixups::rword("FDET", k, w) * f);
      e_new = fixups::rword("FDET", k, QGFRPA.JFE);
      float t = std::atan(r / zf);
      // Taken before the mirroring below, as thc is compared with the angle measured from the
      // nearer beam direction.
      fixups::set_rword("FDET", k, QGFRPA.JFDTHE, std::fabs(t - fdfx.thc));
      fixups::set_rword("FDET", k, QGFRPA.JFDPHI, fdfx.phier);
      if (side == 2) t = kPi - t;
      fixups::set_rword("FDET", k, QGFRPA.JFTHET, t);
      // A jump from below 1 to above 10 is raised from an information to a warning.
      const bool jump = e_new > 10.0f && e_old < 1.0f;
      REPORT("QGFDFX", jump ? 91 : 1, jump ? Severity::warning : Severity::info,
             fortran::format("FDET energy corrected, bank, R, JFE old, new :- ", I(4, k), F(10, 2, r_old),
                             F(10, 3, e_old), F(10, 2, r), F(10, 3, e_new)));
    }
    fixups::set_iword("FDET", k, QGFIPA.JFSOUR, sour | 64);
    // Old and new energy go in pairs: block 3 uses words 5 and 6. Blocks beyond kQgedfxBlocks are
    // corrected but not recorded.
    if (k <= kQgedfxBlocks) QGEDFX.R(2 * k - 1) = e_old, QGEDFX.R(2 * k) = e_new;
    if (CRO.I(cro::kDebug) > 3)
      fortran::uwrite_line(6, fortran::format(" QGFDFX/EFDFX ", I(3, k), F(10, 3, e_old), F(10, 3, e_new)));
  }
}

// Removes the presampler part where it makes up more than 90 percent of the energy, in two phi
// windows of the forward side. With 5.0 in total and 4.8 from the presampler, 0.2 remains.
void QGFPFX() {
  if (CRO.I(cro::kExperiment) % 1000 < 10) {
    if (!fp_told_low) REPORT("QGFPFX", 1, Severity::info, "not required if Expt < 10");
    fp_told_low = true;
    return;
  }
  int n = 0;
  QGNBLK("FDET", n);
  for (int k = 1; k <= n; ++k) {
    const int iv = fixups::iword("FDET", k, QGFIPA.JFSOUR);
    // A block whose presampler energy was taken away already keeps it so.
    if ((iv & 1) || (iv & 0x1000000)) continue;
    const float e = fixups::rword("FDET", k, QGFRPA.JFE), d = e - fixups::rword("FDET", k, QGFRPA.JFEPRE);
    const float phi = fixups::rword("FDET", k, QGFRPA.JFPHI), thet = fixups::rword("FDET", k, QGFRPA.JFTHET);
    const bool noisy_phi = (phi > 0.25f && phi < 1.0f) || (phi > 2.25f && phi < 3.0f);
    // Each comparison is written so that a NaN skips the block.
    if (!(d / e < 0.1f) || !noisy_phi || !(thet < 1.57f) || !(e > 2.0f)) continue;
    fixups::set_rword("FDET", k, QGFRPA.JFE, std::max(d, 0.0f));
    fixups::set_iword("FDET", k, QGFIPA.JFSOUR, iv | 0x1000000);
  }
}

// Deletes simulated clusters in sectors that the mask of the event's run marks as dead. Real data,
// with experiment numbers below 1000, are left alone.
void QGGCFX() {
  const int lqg = qg::header();
  if (!live(lqg)) return REPORT("QGGCFX", 1, Severity::error, "QG bank does not exist.");
  if (!live(down(lqg, qg::kFDET))) return REPORT("QGGCFX", 2, Severity::info, "FDET bank does not exist.");
  if (!live(down(lqg, qg::kGNRL))) return REPORT("QGGCFX", 3, Severity::error, "GNRL bank does not exist.");
  QGFUNS();
  if (fixups::iword("GNRL", 1, QGGIPA.JGIEXP) < 1000) return REPORT("QGGCFX", 4, Severity::info, "Will not kill GC clusters in data.");
  int irun = 0, ievt = 0;
  QGRUEV(irun, ievt);
  // Searching from the second row on means row - 1 always exists. Run 8200 finds 8255 as the first
  // later start and so uses the mask of 8153; runs before 8122 get an empty mask.
  const auto row = std::upper_bound(kGcKill.begin() + 1, kGcKill.end(), irun,
                                    [](int run, const std::array<int, 2>& p) { return run < p[0]; });
  const int mask = (row - 1)->at(1);
  // Counting down keeps the numbers of the blocks still to visit valid when one is removed.
  for (int k = QGSFUN.I(16 + qg::kFDET); k >= 1; --k) {
    if (!(fixups::iword("FDET", k, QGFIPA.JFSOUR) & 1)) continue;
    const float phi = fixups::rword("FDET", k, QGFRPA.JFPHI), thet = fixups::rword("FDET", k, QGFRPA.JFTHET);
    // A phi of 1.0 gives 9.27 and so sector 2; -0.5 gives 7.36 and sector 8. Adding 8 keeps
    // slightly negative angles from being truncated towards zero into sector 1.
    const int s = ((zebra::bank::int_part(8.0f * phi / 6.283185f + 8.0f) % 8) + 8) % 8 + 1;
    // Stays 0 when the angle lies in neither end's range, and the cluster is kept.
    int bit = 0;
    if (thet > 2.525f && thet < 3.15f) bit = s;
    else if (thet > 0.0f && thet < 0.625f) bit = 8 + s;
    // Bit n of the mask is tested at position n - 1: 0x41 marks left sectors 1 and 7.
    if (bit == 0 || !(mask & (1 << (bit - 1)))) continue;
    const bool left = bit <= 8;
    REPORT("QGGCFX", left ? 100 + s : 108 + s, Severity::info,
           fortran::format(left ? "Removed FDET cluster from left sector " : "Removed FDET cluster from right sector",
                           I(3, s)));
    // The count is read before the removal, hence the minus one.
    fixups::set_gnrl_count(QGGIPA.JGNFDE, QGSFUN.I(16 + qg::kFDET) - 1);
    fixups::remove_block(qg::kFDET, k, "QGGCFX", 5);
  }
}

namespace qgfdfx {
void forget() {
  // Zeroing fkrcmx makes the next QGFDFX call compute its constants again.
  fdfx = {};
  fp_told_low = false;
}
}  // namespace qgfdfx
