// U-V-W matching per sector: every U-V pair crossing inside the sector
// becomes a match with the W clusters whose Rphi range overlaps it; sectors
// with too many ambiguous matches are re-clustered at raised thresholds.
#include <algorithm>
#include <cmath>
#include <vector>

#include "calorimetry/em/pb/pb.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;

namespace {

// The link is followed on every call and not kept, so a header just booked by PBCADF, or one moved
// within the store, is found at its present address.
int lpbct() { return link(RCLINK.I(lk::kDAC), 5); }
// Tests the bit of value 2 in the bank's status word. PBMAT drops a combination only when all
// three clusters carry it.
bool pseudo(int l) { return (IQ(l) & 2) != 0; }

// The strip coordinates of a strip cluster's first and last strip.
void strip_range(int l, float& lo, float& hi) {
  // Word 2 is the first strip and word 3 the number of strips, hence the -1: a cluster of 4 strips
  // from strip 10 spans strips 10 to 13.
  PBCNSU(static_cast<float>(IQ(l + 2)), lo);
  PBCNSU(static_cast<float>(IQ(l + 2) + IQ(l + 3) - 1), hi);
}

// The sector's links in /PBLINT/ from its sector bank.
void refresh_links(int s) {
  // These links are plain copies of addresses, so they must be set again whenever another bank
  // takes the sector's place, as after the restore in PBMTCH. An empty cluster chain leaves its
  // last link at 0.
  const int lse = link(PBLINT.I(pblint::kCl), s);
  PBLINT.I(pblint::sector(s)) = lse;
  PBLINT.I(pblint::kSector) = lse;
  PBLINT.I(pblint::matches(s)) = link(lse, 4);
  for (int j = 1; j <= 3; ++j) {
    int last = 0;
    for (int l : zebra::bank::chain(link(lse, j))) last = l;
    PBLINT.I(j == 1 ? pblint::last_u(s) : j == 2 ? pblint::last_v(s) : pblint::last_w(s)) = last;
  }
}

}  // namespace

// The count nmat is of U-V-W combinations, not of PBMT banks. A U-V pair that overlaps three W
// clusters adds 3, and a pair with none adds 0 although its bank is booked.
void PBMAT(int s, int& nmat) {
  nmat = 0;
  if (!live(RCLINK.I(lk::kDAC))) {
    REPORT("PBMAT", 2, Severity::error, "No Calibration Header bank");
    return;
  }
  if (!live(lpbct())) {
    REPORT("PBMAT", 1, Severity::error, "No PB Calibration Header Bank");
    return;
  }
  if (!live(link(lpbct(), 1))) {
    REPORT("PBMAT", 2, Severity::warning, "No PB Geometry Bank - will use defaults");
    PBCADF("PBGE");
  }
  if (s < 1 || s > 16) return;
  const int lse = link(PBLINT.I(pblint::kCl), s);
  if (!live(lse) || !live(link(lse, 1)) || !live(link(lse, 2)) || !live(link(lse, 3))) return;
  PBLINT.I(pblint::sector(s)) = lse;
  // The loop links are kept in a registered link area because each MZBOOK below may move banks.
  // Zebra then corrects the links in PBLTMP, while addresses held in local integers go stale.
  MZLINT(ixstor(), "/PBLTMP/", PBLTMP.I(1), PBLTMP.I(pbltmp::kU), PBLTMP.I(pbltmp::kW));
  const int lge = link(lpbct(), 1);
  // The geometry bank has 8 words per sector, the last two being the Rphi limits: sector 3 uses
  // words 23 and 24. A bank too short for the sector falls back on the symmetric limit KRPHIL.
  const float rmin = nd(lge) >= 8 * s ? Q(lge + 8 * (s - 1) + 7) : -PBPARM.KRPHIL;
  const float rmax = nd(lge) >= 8 * s ? Q(lge + 8 * (s - 1) + 8) : PBPARM.KRPHIL;
  const float sq2 = PBPARM.KSQ2 != 0 ? PBPARM.KSQ2 : 1.4142135f;
  for (PBLTMP.I(pbltmp::kU) = link(PBLINT.I(pblint::sector(s)), 1); live(PBLTMP.I(pbltmp::kU));
       PBLTMP.I(pbltmp::kU) = LQ(PBLTMP.I(pbltmp::kU))) {
    for (PBLTMP.I(pbltmp::kV) = link(PBLINT.I(pblint::sector(s)), 2); live(PBLTMP.I(pbltmp::kV));
         PBLTMP.I(pbltmp::kV) = LQ(PBLTMP.I(pbltmp::kV))) {
      int lu = PBLTMP.I(pbltmp::kU), lv = PBLTMP.I(pbltmp::kV);
      float umin, umax, vmin, vmax;
      strip_range(lu, umin, umax);
      strip_range(lv, vmin, vmax);
      // The difference of u and v over the root of 2 gives Rphi and the sum gives Z. The extremes
      // pair opposite ends: u from 100 to 104 with v from 90 to 92 gives Rphi from 5.7 to 9.9. A
      // pair is dropped only if it lies wholly outside the limits.
      const float rhi = (umax - vmin) / sq2, rlo = (umin - vmax) / sq2;
      if ((umax + vmax) / sq2 < PBPARM.KZMIN || (umin + vmin) / sq2 > PBPARM.KZMAX || rhi < rmin || rlo > rmax) continue;
      float theta = 0, phi = 0;
      PBS2TP(s, Q(lu + 12), Q(lv + 12), theta, phi);
      const float eu = Q(lu + 10), ev = Q(lv + 10);
      // This is the error of (u - v) over the root of 2, divided by the radius to make it an
      // angle. It serves as the phi error directly, and as the theta error after scaling by sin
      // squared theta.
      const float sig = PBPARM.KRADI != 0 ? std::sqrt((eu * eu + ev * ev) * 0.5f) / PBPARM.KRADI : 0.0f;
      int32_t lsup = PBLINT.I(pblint::sector(s)), lm = 0;
      MZBOOK(ixevent(), lm, lsup, -4, "PBMT", 3, 2, 36, PBZIO.I(5), 0);
      PBLTMP.I(pbltmp::kMatch) = lm;
      // The booking may have moved the sector and the clusters, so lse2, lu and lv are read again
      // from the link areas before any word is written.
      const int lse2 = PBLINT.I(pblint::sector(s));
      PBLINT.I(pblint::matches(s)) = link(lse2, 4);
      lu = PBLTMP.I(pbltmp::kU), lv = PBLTMP.I(pbltmp::kV);
      const int m = ++IQ(lse2 + 4);
      Q(lse2 + 8) += (Q(lu + 8) + Q(lv + 8)) / 2;
      ++IQ(lu + 4), ++IQ(lv + 4);
      // The identifier joins sector and running number: match 5 of sector 3 is 30005. The number
      // comes from word 4 of the sector bank, which has to be zero when matching starts afresh.
      IQ(lm + 1) = 10000 * s + m;
      IQ(lm - 5) = IQ(lm + 1);
      Q(lm + 9) = theta;
      Q(lm + 10) = sig * std::sin(theta) * std::sin(theta);
      Q(lm + 11) = phi;
      Q(lm + 12) = sig;
      IQ(lm + 18) = IQ(lu + 1), IQ(lm + 19) = IQ(lv + 1);
      Q(lm + 21) = umin, Q(lm + 22) = umax, Q(lm + 23) = vmin, Q(lm + 24) = vmax;
      Q(lm + 25) = Q(lu + 8), Q(lm + 26) = Q(lv + 8);
      std::vector<int> ws;
      double sum = 0;
      for (int lw : zebra::bank::chain(link(PBLINT.I(pblint::sector(s)), 3))) {
        if (pseudo(lu) && pseudo(lv) && pseudo(lw)) continue;
        float w1 = 0, w2 = 0;
        PBWPHI(s, static_cast<float>(IQ(lw + 2)), w1);
        w2 = w1;
        // Wires of one layer are two address units apart, so a W cluster of 3 wires from address
        // 11 ends at 15. A single wire keeps w2 equal to w1.
        if (IQ(lw + 3) > 1) PBWPHI(s, static_cast<float>(IQ(lw + 2) + 2 * (IQ(lw + 3) - 1)), w2);
        if (!(w2 > rlo - 0.5f && w1 < rhi + 0.5f)) continue;
        ++nmat;
        // Word 5 of a cluster counts its U-V-W combinations. PBMTCH reads it on the W clusters to
        // tell which of them were matched at all.
        ++IQ(lm + 16), ++IQ(lm + 32);
        ++IQ(lu + 5), ++IQ(lv + 5), ++IQ(lw + 5);
        sum += Q(lw + 8);
        ws.push_back(IQ(lw + 1));
        // The common block takes the first 191 numbers only; the vector keeps them all, and the
        // PBLW bank is filled from it.
        if (ws.size() < 192) PBLTMP.I(pbltmp::kWires + static_cast<int>(ws.size()) - 1) = IQ(lw + 1);
      }
      // The value -1 marks a match without W clusters. PBPMAT leaves such matches out of its
      // amplitude sums.
      if (ws.empty()) IQ(lm + 2) = -1;
      if (sum != 0) Q(lm + 27) = static_cast<float>(sum), Q(lm + 28) = 0;
      if (!ws.empty()) {
        const int nw = static_cast<int>(ws.size());
        int32_t lw = 0, sup = PBLTMP.I(pbltmp::kMatch);
        MZBOOK(ixevent(), lw, sup, -1, "PBLW", 0, 0, nw, 2, 0);
        IQ(lw - 5) += 10000 * s + 10 * m;
        for (int k = 0; k < nw; ++k) IQ(lw + 1 + k) = ws[static_cast<size_t>(k)];
        int32_t la = 0;
        // Booking PBLW may have moved the match, so the support address is taken afresh from the
        // link area. The PBWA bank gets two real words per W cluster, left at zero here.
        sup = PBLTMP.I(pbltmp::kMatch);
        MZBOOK(ixevent(), la, sup, -2, "PBWA", 0, 0, 2 * nw, 3, 0);
      }
    }
  }
  // Clearing the first word switches the temporary link area off, so that Zebra no longer follows
  // links that are out of use.
  PBLTMP.I(1) = 0;
}

void PBMTCH() {
  if (!live(RCLINK.I(lk::kDAC))) {
    REPORT("PBMTCH", 2, Severity::error, "No Calibration Header bank");
    return;
  }
  if (!live(lpbct())) {
    REPORT("PBMTCH", 1, Severity::error, "No PB Calibration Header - will now book");
    PBCADF("PBCT");
  }
  if (!live(link(lpbct(), 6))) {
    REPORT("PBMTCH", 1, Severity::warning, "No PB Reconstruction parameters bank - using defaults");
    PBCADF("PBRC");
  }
  if (!live(link(lpbct(), 5))) {
    REPORT("PBMTCH", 3, Severity::info, "No PB Obituary Bank - assuming all sectors good");
    PBCADF("PBOB");
  }
  for (int s = 1; s <= 16; ++s) {
    const int lob = link(lpbct(), 5);
    // A sector is left out when its lowest bit is clear. A bank with no word for the sector lets
    // it through.
    if (live(lob) && nd(lob) >= s && (IQ(lob + s) & 1) == 0) continue;
    if (!live(link(PBLINT.I(pblint::kCl), s))) continue;
    refresh_links(s);
    bool reclustered = false, changed = false;
    int previous = 200, level = 0, excess = 0, nmat = 0;
    int saved[4] = {};
    for (;;) {
      PBMAT(s, nmat);
      const int lse = PBLINT.I(pblint::sector(s));
      if (!live(link(lse, 4)) || nmat == 0) break;
      int matched = 0;
      for (int lw : zebra::bank::chain(link(lse, 3))) matched += IQ(lw + 5) != 0;
      // The excess counts the combinations beyond one per matched W cluster: 70 combinations over
      // 25 matched W clusters give 45. Up to 40 are accepted without re-clustering.
      excess = nmat - matched;
      if (excess < 41) break;
      const bool high = excess > 99;
      // A first excess of 60 loads the lower set; a second pass at 45 then stops here, while one
      // at 120 goes on to the restore below. After the higher set the loop ends whatever the
      // result.
      if ((excess <= 99 && reclustered) || level == 2) break;
      if (reclustered && previous < excess) {
        // Worse than before: the sector as it was before the re-clustering.
        int32_t lcur = link(PBLINT.I(pblint::kCl), s);
        MZDROP(ixstor(), lcur, " ");
        int32_t lcopy = link(PBLINT.I(pblint::kCl), 17);
        int32_t lcl = PBLINT.I(pblint::kCl);
        // Link 17 of the cluster bank holds the copy of the sector. It is moved into the slot just
        // emptied, and the links in PBLINT, which still point to the dropped bank, are then
        // renewed.
        if (live(lcopy)) ZSHUNT(ixstor(), lcopy, lcl, -s, 0);
        refresh_links(s);
        excess = previous;
        break;
      }
      const int lrc = link(lpbct(), 6);
      // The four thresholds are saved once, before the first change, so that the values put back
      // at the end are the sector's own and not a raised set.
      if (!changed)
        for (int k = 0; k < 4; ++k) saved[k] = IQ(lrc + 9 * (s - 1) + 1 + k);
      changed = true;
      static const int kLevels[2][4] = {{300, 500, 500, 600}, {500, 750, 750, 1000}};
      for (int k = 0; k < 4; ++k)
        IQ(lrc + 9 * (s - 1) + 1 + k) = nd(lrc) >= 152 ? IQ(lrc + (high ? 149 : 145) + k) : kLevels[high ? 1 : 0][k];
      REPORT("PBMTCH", 1, Severity::info,
             fortran::format("Higher clustering thresholds loaded for sector", fortran::I(3, s)));
      int done = 0;
      PBRCLU(s, done);
      if (!done) break;
      int32_t lmt = link(PBLINT.I(pblint::sector(s)), 4);
      // Option L drops the whole chain of matches. The link, the match counter and the amplitude
      // sum are then cleared as well, since PBMAT adds to them and would otherwise go on from the
      // old numbers.
      if (live(lmt)) MZDROP(ixstor(), lmt, "L");
      const int lse3 = PBLINT.I(pblint::sector(s));
      LQ(lse3 - 4) = 0;
      PBLINT.I(pblint::matches(s)) = 0;
      IQ(lse3 + 4) = 0, Q(lse3 + 8) = 0;
      reclustered = true;
      previous = excess;
      level = high ? 2 : 1;
    }
    if (nmat > 0 && live(link(PBLINT.I(pblint::sector(s)), 4))) PBAMPM(s, excess);
    if (changed) {
      const int lrc = link(lpbct(), 6);
      // The raised thresholds hold for this sector in this event only; the calibration bank must
      // be left as it was found for the next one.
      for (int k = 0; k < 4; ++k) IQ(lrc + 9 * (s - 1) + 1 + k) = saved[k];
    }
    int32_t lcopy = link(PBLINT.I(pblint::kCl), 17);
    if (live(lcopy)) MZDROP(ixstor(), lcopy, " ");
  }
}
