// The true silicon hit of a simulated track in a barrel and view: the
// reconstructed hit made from the track's first cheat hit there.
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

bool suits(int ladder, int iview) { return iview == 1 ? ladder < 101 : iview == 2 ? ladder > 99 : true; }

}  // namespace

void CSHTRU(int igtrak, int ibar, int iview, int& icheat, int& ihit) {
  icheat = ihit = -1;
  const int simc = SILINK.I(silk::kSimc);
  const int dac = RCLINK.I(lk::kDAC);
  const int sict = zebra::bank::ns(dac) >= 20 ? zebra::bank::down(dac, 20) : 0;
  const int si = link(RCLINK.I(lk::kCD), 8);
  if (!live(simc) || !live(sict) || !live(link(sict, 1)) || !live(si)) return;
  icheat = ihit = 0;
  // The cheat hits in the order of their key word: the first crossing wins.
  // The walk that finds the chain in order already keeps the track's hits
  // of the view; only a chain out of order is sorted and walked again.
  auto in_barrel = [&](int l) {
    int b = 0;
    SILTOB(iword(l, 2) % 100, b);
    return b == ibar;
  };
  static std::vector<int> track_hits;
  track_hits.clear();
  int32_t head = link(simc, 1);
  int ch = 0;
  if (live(head) && cs::in_order(head, 13, 0, [&](int l) {
        if (cs::walked_word(l, 1) == igtrak && suits(cs::walked_word(l, 2), iview)) track_hits.push_back(l);
      })) {
    // SILTOB keeps the chain as it is: the hits in the chain's order up to
    // the first that fits.
    for (int l : track_hits)
      if (in_barrel(l)) {
        ch = l;
        break;
      }
  } else {
    if (live(head)) cs::sort_by(head, 13);
    ch = zebra::bank::chain_find(link(SILINK.I(silk::kSimc), 1), [&](int l) {
      return cs::walked_word(l, 1) == igtrak && suits(cs::walked_word(l, 2), iview) && in_barrel(l);
    });
  }
  if (!ch) return;
  const int ladder = iword(ch, 2), wafer = iword(ch, 3);
  if (csff_i(csff::kFlags, 14) == 1 && CRO.I(cro::header(2)) % 1000 == 7) {
    int ndet = 0, e = 0;
    float c[12];
    SILTOX(ladder, ndet, c, e);
    if (e == 0 && ndet == 2) {
      if (CRO.I(cro::kDebug) > 1 || CSDBUG.I(10) > 0)
        REPORT("CSHTRU", 2, Severity::warning, fortran::format("Suppress true hit for ladder", I(4, ladder)));
      return;
    }
  }
  icheat = fortran::nint(Q(ch + 15));
  int nhit = 0, ncl = 0, hits[100], clusters[100];
  SICASS(icheat, 100, 100, nhit, hits, ncl, clusters);
  if (nhit < 1) return;
  ihit = hits[0];
  // A z hit names the cheat hit's wafer. A wafer no digit holds (a damaged
  // cheat word) would carry into the ladder digits: the listed hit is kept
  // and fails the wafer check below.
  if (iview == 2 && wafer >= 0 && wafer <= 9) ihit = (ihit / 1000) * 1000 + wafer * 100 + ihit % 100;
  auto check = [&](bool bad, int code, const char* text, int where, int value) {
    if (!bad) return false;
    REPORT("CSHTRU", code, Severity::error,
           fortran::format(text, I(4, igtrak), I(4, ibar), I(6, where), I(9, ihit)));
    ihit = value;
    return true;
  };
  // SICASS listed the hit from a bank of the SIHI chain under the event's
  // CD: that hit, unchanged, is there without a search.
  const bool listed = ihit == hits[0] && zebra::bank::down(RCLINK.I(lk::kREV), 4) == RCLINK.I(lk::kCD);
  if (check(!listed && !cs::find(link(link(RCLINK.I(lk::kCD), 8), 1), ihit), 3, "SI hit not found: IGTRAK,IBARRL,ILADDR,IHIT=",
            ladder, -4))
    return;
  if (check(ihit / 1000 != ladder, 4, "SI hit in wrong ladder: IGTRAK,IBARRL,ILADDR,IHIT=", ladder, -5)) return;
  check(iview == 2 && (ihit % 1000) / 100 != wafer, 5, "SI(z) hit in wrong detector: IGTRAK,IBARRL,ISIDET,IHIT=",
        wafer, -6);
}
