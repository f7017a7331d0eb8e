// The CX primary vertex found again from the tracks that now carry their
// silicon refits, and the z-constrained refits of the central or DST tracks
// to it.
#include <cmath>
#include <string>

#include "dst/dst.hpp"
#include "tracking/siassoc/qgcs_tracks.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/event_banks.hpp"
#include "framework/framework.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/detail/csprint.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;
using zebra::bank::link;
using zebra::bank::live;

bool debug(int word) { return CRO.I(cro::kDebug) > 1 || CSDBUG.I(word) > 0; }

std::string vertex_text(const float* v, const float* c) { return cs::print::xyz(v) + "  +/-" + cs::print::errors(c); }

void drop_chain(int32_t& sup, int j) {
  if (live(link(sup, j))) MZDROP(ixstor(), LQ(sup - j), "L");
}

}  // namespace

void CSCXUP() {
  if (debug(1)) REPORT("CSCXUP", 1, Severity::info, "CSCXUP called; vertex finding using SI tracks");
  const bool dst = csff_i(csff::kInput, 1) == 2;
  int code = dst ? 0 : 1;
  CXINCH(code);
  int n = 0;
  CXNTRK(n);
  if (n <= 0) return;
  const bool say = debug(9);
  float v[3] = {}, c[6] = {};
  int istat = 0;
  if (say) {
    CXGPRI(v, c, 3, istat);
    REPORT("CSCXUP", 3, Severity::info, "non-SI pvtx:" + vertex_text(v, c));
  }

  int32_t& cd = RCLINK.I(lk::kCD);
  if (live(link(cd, 7))) MZDROP(ixstor(), LQ(cd - 7), " ");
  RCLINK.I(lk::kCX) = 0;
  if (dst) {
    int32_t& qg = RCLINK.I(lk::kQG);
    drop_chain(qg, qg::kVRTX);
    drop_chain(qg, qg::kATRK);
    QGFUNS();
  }
  CXBAT();

  CXGPRI(v, c, 3, istat);
  if (istat < 0) return REPORT("CSCXUP", 5, Severity::error, "Error in CXGPRI");
  if (say && istat == 0) REPORT("CSCXUP", 6, Severity::info, "No new primary vertex found");
  if (say && istat > 0) REPORT("CSCXUP", 4, Severity::info, "    SI pvtx:" + vertex_text(v, c));

  if (dst) {
    int nblk = 0;
    QGNBLK("CTRK", nblk);
    for (int i = 1; i <= nblk; ++i) {
      int oki = 0, okr = 0;
      QGSWRD("CTRK", i, QGCIPA.JCVPAT, 0, oki, 0, 0.0f, okr);
    }
    QGVRTX();
    const int ixz = csff_i(csff::kFits, 5);
    if (ixz == 2 || ixz == 3) {
      for (int i = 1; i <= nblk; ++i) {
        int ftyp = 0, oki = 0, okr = 0;
        float r = 0;
        QGFWRD("CTRK", i, QGCIPA.JCFTYP, ftyp, oki, 0, r, okr);
        QGSWRD("CTRK", i, QGCIPA.JCFTYP, ftyp % 16, oki, 0, 0.0f, okr);
        int ierr = 0;
        QGCTRE(i, 1, 0, ierr);
        if (ierr != 0)
          REPORT("CSCXUP", 2, Severity::error,
                 fortran::format("Error in QGCTRE for track", I(3, i), ", IERR=", I(5, ierr)));
      }
    }
    QGPHYS();
    return;
  }
  const int ct = link(cd, 4);
  for (int i = 1; i <= n; ++i) {
    const int ts = link(ct, i);
    if (live(ts) && IQ(ts + ctts::kFit) > 0) IQ(ts + ctts::kFit) %= 16;
  }
  CTDOZC(CTIUSE.I(ctuse::kZcFit));
}
