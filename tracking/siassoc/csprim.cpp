// The silicon primary vertex of the event, the choice of the vertex the
// fits are constrained to (silicon, then the CX vertex without silicon,
// then the beam spot) and the x-y and z constraint of the fits.
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/detail/csprint.hpp"
#include "tracking/siassoc/detail/csstate.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using cs::print::errors;
using cs::print::xyz;
using fortran::I;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;

bool debug(int word) { return CRO.I(cro::kDebug) > 1 || CSDBUG.I(word) > 0; }

// Momentum, transverse momentum and charge of the fit's helix (words 11-15).
void kinematics(int cf) {
  float x[3], p[3], q = 0;
  int ierr = 0;
  QWOTOP(&Q(cf + 11), x, p, q, CTOCR.R(ctocr::kField), ierr);
  Q(cf + 38) = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  Q(cf + 39) = std::hypot(p[0], p[1]);
  Q(cf + 40) = q;
}
void record_vertex(int cf, const float* vtx, const float* vcov) {
  for (int k = 0; k < 3; ++k) Q(cf + 90 + k) = vtx[k];
  for (int k = 0; k < 6; ++k) Q(cf + 93 + k) = vcov[k];
}

}  // namespace

void CSPRIM() {
  if (debug(10)) REPORT("CSPRIM", 1, Severity::info, "CSPRIM called");
  int code = 6;
  CXINCH(code);
  int ntrk = 0, iflag = 0;
  int32_t itrk[200] = {};
  float vtx[3] = {}, vcov[6] = {}, chi[4] = {}, chixy[200] = {}, chiz[200] = {};
  CXFPRI(ntrk, itrk, vtx, vcov, chi, chixy, chiz, iflag);
  code = CSCXUS.input;
  CXINCH(code);
  if (iflag != 0)
    return REPORT("CSPRIM", 3, Severity::warning,
                  fortran::format("Primary vertex reconstruction failed, IFLAG=", I(5, iflag)));
  if (ntrk < csff_i(csff::kFits, 6))
    return REPORT("CSPRIM", 4, Severity::warning,
                  fortran::format("Not enough tracks on primary vertex, NTRK=", I(2, ntrk)));
  int32_t& cs = RCLINK.I(lk::kCS);
  if (!live(cs)) return;
  int n1 = 0, n2 = 0;
  for (int k = 0; k < ntrk && k < 200; ++k) {
    const int ct = cs::find(link(cs, 3), itrk[k]);
    const int cf = ct ? link(ct, 2) : 0;
    if (!live(cf)) continue;
    n1 += IQ(cf + 9) > 0;
    n2 += IQ(cf + 10) > 0;
  }
  if (debug(10))
    REPORT("CSPRIM", 5, Severity::info,
           fortran::format("Found SI pvtx:", I(3, ntrk), I(3, n1), I(3, n2), " tracks,") + xyz(vtx) + "  +/-" +
               errors(vcov));
  int32_t l = cs::find(link(cs, 4), 4);
  if (!l) MZBOOK(ixevent(), l, cs, -4, "CSVX", 0, 0, 13, CSZBIO.I(cszb::kCsvx), 0);
  IQ(l + 1) = 4, IQ(l + 2) = ntrk, IQ(l + 3) = n1, IQ(l + 4) = n2;
  for (int k = 0; k < 3; ++k) Q(l + 5 + k) = vtx[k];
  for (int k = 0; k < 6; ++k) Q(l + 8 + k) = vcov[k];
}

void CSVCON(int isi, int ictcs) {
  if (isi < -1 || isi > 4 || ictcs < 1 || ictcs > 3)
    return REPORT("CSVCON", 1, Severity::error,
                  fortran::format("CSVCON called with invalid ISI,ICTCS=", I(5, isi), I(5, ictcs)));
  if (debug(10))
    REPORT("CSVCON", 2, Severity::info, fortran::format("CSVCON called with ISI=", I(2, isi), ", ICTCS=", I(2, ictcs)));
  int32_t& cs = RCLINK.I(lk::kCS);
  int vx = 0;
  if (live(cs) && live(link(cs, 4))) {
    ZSORTI(ixstor(), LQ(cs - 4), 1);
    ZTOPSY(ixstor(), LQ(cs - 4));
    vx = cs::find(link(cs, 4), isi);
    if (!vx && isi > 0) vx = link(cs, 4);
  }
  if (!vx) return REPORT("CSVCON", 6, Severity::error, "No CSVX bank found");
  const int key = IQ(vx + 1);
  if (debug(10)) REPORT("CSVCON", 7, Severity::info, fortran::format(" vtx type=", I(2, key), " :") + xyz(&Q(vx + 5)));
  if (isi > 0 && key == 0) REPORT("CSVCON", 11, Severity::warning, "No CS pvtx found - use CT pvtx instead");
  if (isi > 0 && key == -1) REPORT("CSVCON", 12, Severity::warning, "No CS pvtx found - use average beamspot instead");
  const int ixz = csff_i(csff::kFits, 5);
  if (ixz <= 0) return;
  float vtx[3], vcov[6];
  for (int k = 0; k < 3; ++k) vtx[k] = Q(vx + 5 + k);
  for (int k = 0; k < 6; ++k) vcov[k] = Q(vx + 8 + k);
  if (ictcs == 1 || ictcs == 3) CSCVTX(1, ixz, vtx, vcov);
  if (ictcs == 2 || ictcs == 3) CSCVTX(2, ixz, vtx, vcov);
}

void CSCVTX(int ift, int ixz, const float* vtx, const float* vcov) {
  if (ixz < 1 || ixz > 3 || ift < 1 || ift > 2) return;
  const char* set = ift == 1 ? "CT" : "CS";
  const bool say = debug(1);
  if (say) {
    REPORT("CSCVTX", 1, Severity::info,
           fortran::format("CSCVTX called; constrain ", fortran::A(2, set), " tracks to prim vtx, IXZ=", I(1, ixz)));
    REPORT("CSCVTX", 7, Severity::info, " vtx position:" + xyz(vtx) + "   +/-   " + errors(vcov));
  }
  const float sigz = std::sqrt(std::max(vcov[5], 0.0f));
  const int cs = RCLINK.I(lk::kCS);
  int nxy = 0, nz = 0;
  for (int ct : zebra::bank::chain(link(cs, 3))) {
    const int itrk = IQ(ct + 1);
    for (int cf : zebra::bank::chain(link(ct, ift))) {
      bool xy_ok = true;
      if (ixz == 1 || ixz == 3) {
        float h[3], c[6], chi2 = 0;
        int ierr = 0;
        QWTCXY(&Q(cf + 70), &Q(cf + 75), vtx, vcov, h, c, chi2, ierr);
        if (ierr != 0) {
          xy_ok = false;
          REPORT("CSCVTX", 4, Severity::warning,
                 fortran::format("QWTCXY failure for track", I(3, itrk), ": IERR=", I(3, ierr)));
        } else {
          if (IQ(cf + 3) / 256 % 2 == 0) IQ(cf + 3) += 256;
          for (int k = 0; k < 3; ++k) Q(cf + 11 + k) = h[k];
          for (int k = 0; k < 6; ++k) Q(cf + 16 + k) = c[k];
          kinematics(cf);
          record_vertex(cf, vtx, vcov);
          ++nxy;
        }
      }
      if ((ixz == 2 || ixz == 3) && xy_ok && IQ(ct + 12) / 16 % 2 == 1) {
        const float s = QWCIRB(Q(cf + 70), Q(cf + 71), Q(cf + 72), vtx[0], vtx[1]);
        const float sz[2] = {Q(cf + 73), Q(cf + 74)}, csz[3] = {Q(cf + 84), Q(cf + 88), Q(cf + 89)};
        float szo[2], cszo[3], dchi2 = 0;
        int ierr = 0;
        QWTCSZ(sz, csz, s, vtx[2], sigz, szo, cszo, dchi2, ierr);
        if (ierr < 0) {
          REPORT("CSCVTX", 5, Severity::warning,
                 fortran::format("QWTCSZ failure for track", I(3, itrk), ": IERR=", I(3, ierr)));
        } else if (ierr == 0) {
          if (IQ(cf + 3) / 16 % 2 == 0) IQ(cf + 3) += 16;
          Q(cf + 14) = szo[0], Q(cf + 15) = szo[1];
          Q(cf + 25) = cszo[0], Q(cf + 29) = cszo[1], Q(cf + 30) = cszo[2];
          kinematics(cf);
          record_vertex(cf, vtx, vcov);
          ++nz;
        } else if (IQ(ct + 10) == 0) {
          REPORT("CSCVTX", 6, Severity::warning,
                 fortran::format("z-constrained fit not invertible for trk", I(4, itrk), ": leave unconstrained"));
        }
      }
    }
  }
  if (say)
    REPORT("CSCVTX", 20, Severity::info,
           fortran::format("Constrained", I(3, nxy), ",", I(3, nz), " ", fortran::A(2, set),
                           " tracks to primary vtx in xy,z"));
}
