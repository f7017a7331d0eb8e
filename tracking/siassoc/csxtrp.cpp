// The extrapolation and association stages of CS: the tracks carried to the
// silicon, the candidate hits near each track, the association algorithms
// of the card in their fixed order, and algorithm 1, the true hits.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/siassoc/detail/csstate.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;

using cs::kCSS;

bool xdebug() { return CRO.I(cro::kDebug) > 1 || CSDBUG.I(2) > 0; }

// Drops the chain at link j of every first fit; true when one was there.
bool drop_below_fits(int j) {
  bool any = false;
  int32_t& ct = CSLINC.I(cslk::kCsct);
  for (ct = link(RCLINK.I(lk::kCS), 3); live(ct); ct = LQ(ct)) {
    const int cf = link(ct, 1);
    if (!live(cf) || !live(link(cf, j))) continue;
    MZDROP(ixstor(), LQ(LQ(ct - 1) - j), "L");
    any = true;
  }
  ct = 0;
  return any;
}

using cs::find;

}  // namespace

void CSXTRP() {
  if (xdebug()) REPORT("CSXTRP", 1, Severity::info, "CSXTRP called: extrapolate CT tracks to silicon");
  if (!live(RCLINK.I(lk::kCS))) return;
  const bool xt = drop_below_fits(7);
  const bool hi = drop_below_fits(8);
  if (xdebug() && (xt || hi)) REPORT("CSXTRP", 2, Severity::info, "Existing extrapolations dropped");
  CSXTPB();
  CSXTPD();
  if (CRO.I(cro::kDebug) > 2 || CSDBUG.I(2) > 1) CSPXTP(0);
}

void CSPATR() {
  const int algorithms = csff_i(csff::kPatrec, 1);
  if (cs::association_debug())
    REPORT("CSPATR", 1, Severity::info, fortran::format("CSPATR called; SI hit association algorithms", I(6, algorithms)));
  if (algorithms <= 0) return;
  CSCHIT();
  const std::string digits = fortran::field(I(4, algorithms));
  if (digits.find('1') != std::string::npos) CSPATT();
  if (digits.find('2') != std::string::npos) CSPATN();
  if (digits.find('4') != std::string::npos) CSPAT4();
  if (digits.find('5') != std::string::npos) CSQGAS();

  const int css = RCLINK.I(kCSS);
  if (!live(css)) return;
  int32_t& ct = CSLINC.I(cslk::kCsct);
  for (ct = link(RCLINK.I(lk::kCS), 3); live(ct); ct = LQ(ct)) {
    for (int view = 1; view <= 2; ++view) {
      int h[2] = {}, ierr = 0, itrk = iword(ct, 1);
      for (int b = 1; b <= 2; ++b) CSGASS(0, b, itrk, h[b - 1], view, 1, ierr);
      if (h[0] < 0 || h[1] < 0) continue;
      const int n = (h[0] > 0) + (h[1] > 0);
      IQ(RCLINK.I(kCSS) + (view == 1 ? 8 : 11) + n) += 1;
    }
  }
  ct = 0;
}

void CSCHIT() {
  if (cs::association_debug()) REPORT("CSCHIT", 1, Severity::info, "CSCHIT called: find SI hit association candidates");
  const int si = link(RCLINK.I(lk::kCD), 8);
  if (!live(si) || !live(RCLINK.I(lk::kCS))) return;
  if (drop_below_fits(8) && cs::association_debug()) REPORT("CSCHIT", 2, Severity::info, "Existing CSHI banks dropped");
  int nxy = 0, nz = 0;
  const float pi = fortran::pi<float>;
  int32_t& ct = CSLINC.I(cslk::kCsct);
  int32_t& cf = CSLINC.I(cslk::kCscf);
  int32_t& hit = SILINK.I(silk::kSihi);
  // Whether each bank of the SIHI chain is the first of its number, by its
  // place: the chain stays as it is here (the CSHI banks go under the fits),
  // so CSTKHI need not search it for the hit at hand.
  std::vector<char> first_of_number;
  {
    std::unordered_set<int> numbers;
    for (int h = link(si, 1); live(h) && first_of_number.size() < 1000000; h = LQ(h))
      first_of_number.push_back(numbers.insert(iword(h, 1)).second);
  }
  // The candidates are lifted under the fits: the silicon hits stay as
  // they are, and their SIHX banks are found from a table of the numbers.
  si::SteadyHits steady;
  auto sihx = [](int ihit) { return cs::si_hit(4, ihit); };
  // CSGETE finds a track's first fit in the chain walked here when the
  // tracks' numbers are each there once (and above 0).
  bool tracks_once = link(RCLINK.I(lk::kCD), 9) == RCLINK.I(lk::kCS);
  {
    std::unordered_set<int> numbers;
    for (int t : zebra::bank::chain(link(RCLINK.I(lk::kCS), 3)))
      tracks_once = tracks_once && cs::walked_word(t, 1) >= 1 && numbers.insert(cs::walked_word(t, 1)).second;
  }
  for (ct = link(RCLINK.I(lk::kCS), 3); live(ct); ct = LQ(ct)) {
    cf = link(ct, 1);
    if (!live(cf)) continue;
    const int itrk = iword(ct, 1);
    // The numbers of the CSHI banks lifted under the fit so far: the chain
    // holds no others (it was dropped above).
    std::unordered_set<int> lifted;
    // The fit's records in the order of word 19, as CSGETE would leave
    // them, once the sort below has been made (0: not known).
    int in_order_19 = 0;
    // The ladders and wafers the fit has records on: a hit elsewhere has no
    // extrapolation, and the lookup need not be asked.
    std::vector<std::pair<int, int>> crossed;
    for (int x : zebra::bank::chain(link(cf, 7))) crossed.push_back({cs::walked_word(x, 2), cs::walked_word(x, 3)});
    bool sorted = false;
    size_t place = 0;
    for (hit = link(link(RCLINK.I(lk::kCD), 8), 1); live(hit); hit = LQ(hit)) {
      const size_t at = place++;
      // The loop's test has just found the hit live.
      const int ihit = cs::walked_word(hit, 1), ladder = cs::walked_word(hit, 2);
      if (ladder < 100) {
        float d = Q(cf + 12) - Q(hit + 12);
        if (d > pi) d -= 2 * pi;
        else if (d < -pi) d += 2 * pi;
        if (std::fabs(d) > pi / 4) continue;
        // The lookup of an r-phi hit leaves the records in wafer order.
        if (!sorted) {
          int32_t head = link(cf, 7);
          if (live(head)) ZSORT(ixstor(), head, 19);
          sorted = true;
          in_order_19 = !live(link(cf, 7)) || cs::in_order(link(cf, 7), 19, 0, [](int) {}) ? 1 : -1;
        }
      }
      const int lad = ihit / 1000, digit = (ihit % 1000) / 100;
      if (std::none_of(crossed.begin(), crossed.end(), [&](const std::pair<int, int>& c) {
            return c.first == lad && (digit == 0 || c.second == digit);
          }))
        continue;
      int barrel = 0;
      SILTOB(ladder % 100, barrel);
      float xt[27];
      int ist = 0;
      // The chain of records stays as it is here: a record named by its
      // wafer, or any once the records are in order, is found without
      // CSGETE's search for the track and its sort.
      if (tracks_once && (digit != 0 || in_order_19 == 1)) {
        std::fill(xt, xt + 27, 0.0f);
        IQUEST(1) = 0;
        cs::fit_record(ihit, link(cf, 7), xt, ist);
      } else {
        CSGETE(itrk, 0, ihit, xt, ist);
      }
      if (ist != 0) continue;
      const int xbank = IQUEST(1);
      float res = 0, sig = 0;
      int ierr = 0;
      const int hx_before = ladder < 100 ? sihx(ihit) : 0, no_cshi = 0;
      cs::track_hit(itrk, ihit, at < first_of_number.size() && first_of_number[at] ? hit : 0, res, sig, ierr, xt,
                    ladder < 100 ? &hx_before : nullptr, lifted.count(ihit) ? nullptr : &no_cshi);
      if (ierr != 0) continue;
      const bool rphi = ladder < 100;
      const float max_res = csff_r(csff::kPatrec, rphi ? 2 : 3), max_sig = csff_r(csff::kPatrec, rphi ? 4 : 5);
      if ((max_res > 0 && std::fabs(res) > max_res) || (max_sig > 0 && sig > max_sig)) continue;
      CSLINC.I(cslk::kCsxt) = xbank;
      int32_t& c = CSLINC.I(cslk::kCshi);
      c = 0;
      MZBOOK(ixevent(), c, cf, -8, "CSHI", 2, 0, 19, CSZBIO.I(cszb::kCshi), 0);
      LQ(c - 1) = hit, LQ(c - 2) = CSLINC.I(cslk::kCsxt);
      for (int k = 1; k <= 15; ++k) IQ(c + k) = IQ(hit + k);
      lifted.insert(IQ(c + 1));
      if (rphi) {
        const int hx = sihx(ihit);
        if (hx) {
          const float local[3] = {Q(hx + 4), 0.0f, xt[21]};
          float g[3];
          SILTOO(local, barrel, ladder, int(std::lround(xt[2])), g);
          for (int k = 0; k < 3; ++k) Q(c + 4 + k) = g[k];
          Q(c + 11) = std::hypot(g[0], g[1]);
          Q(c + 12) = std::atan2(g[1], g[0]);
        }
        Q(c + 16) = res, Q(c + 17) = sig;
        ++nxy;
      } else {
        Q(c + 18) = res, Q(c + 19) = sig;
        ++nz;
      }
      c = 0;
      CSLINC.I(cslk::kCsxt) = 0;
    }
  }
  ct = cf = hit = 0;
  if (cs::association_debug())
    REPORT("CSCHIT", 5, Severity::info, fortran::format("Lifted", I(4, nxy), " xy and", I(4, nz), " z CSHI banks"));
}

void CSPATT() {
  if (cs::association_debug())
    REPORT("CSPATT", 1, Severity::info, "CSPATT called: associate true (cheat) silicon hits (ISI=1)");
  const bool with4 = csff_i(csff::kFlags, 16) != 0;
  if (with4) {
    REPORT("CSPATT", 31, Severity::warning, "Flag 16 option:  needs ISI=4 to run ...");
    CSPAT4();
  }
  int ierr = 0;
  CSPASS(1, 0, 0, 0, 1, ierr);
  const int nbar = iword(SILINK.I(silk::kSige), 1);
  if (!live(SILINK.I(silk::kSimc))) return REPORT("CSPATT", 2, Severity::warning, "Silicon cheat info not available");
  int nxy = 0, nz = 0, ntracks = 0;
  int32_t& ct = CSLINC.I(cslk::kCsct);
  for (ct = link(RCLINK.I(lk::kCS), 3); live(ct); ct = LQ(ct)) {
    const int igtrak = iword(ct, 7), itrk = iword(ct, 1);
    if (igtrak == 0) continue;
    bool any = false;
    for (int ibar = 1; ibar <= nbar; ++ibar) {
      int hrp = 0, hz = 0, cheat = 0;
      CSHTRU(igtrak, ibar, 1, cheat, hrp);
      CSHTRU(igtrak, ibar, 2, cheat, hz);
      if (hrp < 0 || hz < 0) continue;
      if (hrp > 0 && hz > 0 && hrp / 1000 != hz / 1000 - 100) {
        REPORT("CSPATT", 3, Severity::error,
               fortran::format("Track", I(3, itrk), ": hits", I(7, hrp), I(7, hz), " are in different ladders"));
        continue;
      }
      if (hrp > 0 && hz == 0)
        REPORT("CSPATT", 10 + ibar, Severity::info,
               fortran::format("Found true rphi hit but no z hit for track", I(4, itrk), " brl", I(2, ibar)));
      if (hz > 0 && hrp == 0)
        REPORT("CSPATT", 12 + ibar, Severity::info,
               fortran::format("Found true z hit but no rphi hit for track", I(4, itrk), " brl", I(2, ibar)));
      if (hrp == 0 && hz == 0) continue;
      const int d = hz > 0 ? (hz % 1000) / 100 : 0;
      const int ladder = (hrp > 0 ? hrp / 1000 : hz / 1000) % 100;
      float xt[27];
      int st_rp = 0, st_z = 0;
      if (hrp > 0) CSGETE(itrk, 0, 1000 * ladder + 100 * d, xt, st_rp);
      if (hz > 0) CSGETE(itrk, 0, 100000 + 1000 * ladder + 100 * d, xt, st_z);
      const bool quiet = CRO.I(cro::kInteractive) != 0 || iword(ct, 10) != 0;
      if (st_rp != 0 && !quiet)
        REPORT("CSPATT", 20 + ibar, Severity::warning,
               fortran::format("Trk", I(3, itrk), ", brl", I(2, ibar), ", hit", I(7, hrp), ": track extrap not found"));
      if (st_z != 0 && !quiet)
        REPORT("CSPATT", 22 + ibar, Severity::warning,
               fortran::format("Trk", I(3, itrk), ", brl", I(2, ibar), ", hit", I(7, hz), ": track extrap not found"));
      if (st_rp != 0 || st_z != 0) continue;
      if (with4) {
        // A true hit stays only where algorithm 4 found a hit in that view.
        auto keep = [&](int& h, int view, int code) {
          int h4 = 0, e4 = 0, t = itrk;
          if (h <= 0) return;
          CSGASS(4, ibar, t, h4, view, 1, e4);
          if (h4 > 0) return;
          REPORT("CSPATT", code, Severity::warning,
                 fortran::format("Trk", I(3, itrk), ", brl", I(2, ibar), ", hit", I(7, h), " rejected:  no ISI=4 hit"));
          h = 0;
        };
        keep(hrp, 1, 32);
        keep(hz, 2, 33);
      }
      int e1 = 0, e2 = 0;
      if (hrp > 0) CSPASS(1, itrk, hrp, 1, 1, e1);
      if (hz > 0) CSPASS(1, itrk, hz, 2, 1, e2);
      if (e1 || e2)
        REPORT("CSPATT", 8, Severity::error,
               fortran::format("Track", I(3, itrk), ", hits", I(7, hrp), I(7, hz), ": error detected in CSPASS"));
      if (hrp > 0 && !e1) ++nxy, any = true;
      if (hz > 0 && !e2) ++nz, any = true;
    }
    ntracks += any;
  }
  ct = 0;
  if (csff_i(csff::kStats, 1) == 1) CSSTHA(1, 0);
  if (cs::association_debug())
    REPORT("CSPATT", 9, Severity::info,
           fortran::format("Associated ", I(3, nxy), " xy hits and ", I(3, nz), " z hits to", I(3, ntracks), " tracks"));
}
