// The tracks of photon conversions, K0 and lambda0 decays found by the CX
// package, marked in their CSCT bank (word 11) and counted.
#include <cmath>

#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "tracking/siassoc/detail/csstate.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using fortran::I;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;

constexpr int kMaxBlocks = 32;

// The category of a vertex of type t: 1 conversion, 2 K0, 3 lambda0.
int category(int type) {
  const int t = type - 100;
  int cat = 0;
  if (csff_i(csff::kTrksel, 2) != 0) cat = JBIT(t, 1) ? 1 : 0;
  if (csff_i(csff::kTrksel, 3) != 0) {
    if (JBIT(t, 2)) cat = 2;
    if (JBIT(t, 3) || JBIT(t, 4)) cat = 3;
  }
  return cat;
}

void mark(int itrk, int cat) {
  if (const int ct = cs::find(link(RCLINK.I(lk::kCS), 3), itrk)) IQ(ct + 11) = cat;
}

void wrong_count(int v, int n) {
  REPORT("CSSECV", 4, Severity::error,
         fortran::format("Wrong no of tracks found for vertex", I(3, v), "; NTRK=", I(3, n)));
}

}  // namespace

void CSSECV() {
  if (!csff_i(csff::kTrksel, 2) && !csff_i(csff::kTrksel, 3) && !csff_i(csff::kTrksel, 4)) return;
  const bool say = CRO.I(cro::kDebug) > 1 || CSDBUG.I(6) > 0;
  if (say) REPORT("CSSECV", 1, Severity::info, "CSSECV called: remove tracks from secondary vertices");
  int nvtx[4] = {}, ntrk[4] = {};
  if (csff_i(csff::kInput, 1) == 1) {
    const int cx = link(RCLINK.I(lk::kCD), 7);
    const int n = std::min(iword(cx, 1), zebra::bank::ns(cx));
    for (int v = 1; v <= n; ++v) {
      const int b = link(cx, v), fit = link(b, 1);
      if (!live(b) || !live(fit)) continue;
      const int cat = category(IQ(b + 1));
      if (cat <= 0 || std::hypot(Q(fit + 1), Q(fit + 2)) < 10.0f) continue;
      ++nvtx[cat];
      if (IQ(b + 2) != 2) {
        wrong_count(v, IQ(b + 2));
        continue;
      }
      mark(IQ(b + 3), cat), mark(IQ(b + 4), cat);
    }
  } else if (csff_i(csff::kInput, 1) == 2) {
    int nv = 0, nc = 0;
    QGNBLK("VRTX", nv);
    QGNBLK("CTRK", nc);
    if (nv > kMaxBlocks) {
      REPORT("CSSECV", 2, Severity::error,
             fortran::format(I(3, nv), " vertices found; only first 32 can be analysed"));
      nv = kMaxBlocks;
    }
    for (int v = 1; v <= nv; ++v) {
      int type = 0, oki = 0, okr = 0;
      float flen = 0, r = 0;
      QGFWRD("VRTX", v, QGVIPA.JVTYPE, type, oki, QGVRPA.JVFLEN, flen, okr);
      const int cat = category(type);
      if (cat <= 0 || flen < 10.0f) continue;
      ++nvtx[cat];
      // Bit v + 1 of a track's VPAT: a 32-bit word has none for block 32.
      int found = 0;
      for (int t = 1; t <= nc && v + 1 <= 32; ++t) {
        int vpat = 0;
        QGFWRD("CTRK", t, QGCIPA.JCVPAT, vpat, oki, 0, r, okr);
        if (oki && JBIT(vpat, v + 1)) mark(t, cat), ++found;
      }
      if (found != 2) wrong_count(v, found);
    }
  }
  const bool stats = csff_i(csff::kStats, 1) == 1;
  for (int ct : zebra::bank::chain(link(RCLINK.I(lk::kCS), 3))) {
    const int cat = IQ(ct + 11);
    if (cat < 1 || cat > 3) continue;
    ++ntrk[cat];
    if (!stats) continue;
    cs::count_category(-1, 4 + cat);
    if (IQ(ct + 9) >= 0) cs::count_category(IQ(ct + 9), 4 + cat);
  }
  if (!say) return;
  auto line = [&](int code, int n, int v, const char* what) {
    REPORT("CSSECV", code, Severity::info, fortran::format("Removed", I(3, n), " tracks from", I(3, v), what));
  };
  if (csff_i(csff::kTrksel, 2) != 0) line(22, ntrk[1], nvtx[1], " conversions");
  if (csff_i(csff::kTrksel, 3) != 0) line(23, ntrk[2], nvtx[2], " K0 decays"), line(24, ntrk[3], nvtx[3], " lambda0 decays");
  if (csff_i(csff::kTrksel, 4) != 0) line(25, 0, 0, " secondary interactions");
}
