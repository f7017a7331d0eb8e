// Segment banks: booking of type-1 segments (with the circle from the
// segment finder's conformal line) and of type-2 segments.
#include <cmath>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/jet/cj/cj_sector.hpp"
#include "tracking/jet/cj/detail/cjseg.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "zebra/zebra.hpp"

namespace {

// Registers words 3 to 14 as links, so that the bank addresses kept there are corrected when a
// booking or a push moves banks.
void declare_ltrk() { MZLINT(ixstor(), "/CJLTRK/", CJLTRK.I(1), CJLTRK.I(3), CJLTRK.I(14)); }

// Segment list bank of the sector under the top in /CJLBKS/ word `top`
// (booked when missing), its count raised by one (5 more links when the
// count reaches the links). Returns the new segment number, 0 on failure;
// the list bank is left in /CJLTRK/ word 3.
int next_segment(int top, int isect, const char* name) {
  CJLTRK.I(3) = jc::link(CJLBKS.I(top), isect);
  if (CJLTRK.I(3) <= 0) {
    // Booked cleared, so the count in word 1 starts from zero.
    CJLTRK.I(3) = cjs::book(CJLBKS.I(top), -isect, name, 25, 2, 2, true, isect);
    if (CJLTRK.I(3) <= 0) return 0;
  }
  // The count goes up before the segment's own bank exists; the new number is also the link on
  // which that bank will hang.
  const int n = IQ(CJLTRK.I(3) + 1) + 1;
  IQ(CJLTRK.I(3) + 1) = n;
  // Grows while the last link is still being filled: with 25 links, segment 25 extends the bank to
  // 30. The address is passed as a link word because the push can move the bank.
  if (n >= jc::ns(CJLTRK.I(3))) MZPUSH(ixstor(), CJLTRK.I(3), 5, 0, ".");
  return n;
}

}  // namespace

// Turns the fitted conformal line into track parameters and stores them with the signed point list
// as a new type-1 segment. The record res is that of line_fit: intercept, slope, chi square,
// degrees of freedom and three covariance terms.
void CJSLAD(int isect, int method, int npt, const int32_t* list, float x0, float y0, const float* res, int& ierr) {
  ierr = 0;
  float par[30] = {};
  const float a = res[0], b = res[1];
  par[0] = 1.0f;
  if (a != 0.0f) {
    const float h = 1.0f / (2.0f * a);
    // From v = a + b u with u = dx / d2 and v = dy / d2 follows a circle through the reference
    // point, its centre at dx = -b / 2a, dy = 1 / 2a. For a = 0.01, b = 0 the centre lies 50 above
    // the point and the radius is 50.
    const float xc = x0 - b * h, yc = y0 + h;
    const float r = std::sqrt(h * h + (b * h) * (b * h));
    // The sign is decided by the centre's y; with kFrame equal to 1 the centre is first turned by
    // the angle whose sine and cosine are in CJSECT words 4 and 5.
    const float ys = CJCNTL.I(cjcntl::kFrame) == 1 ? CJSECT.R(4) * xc + CJSECT.R(5) * yc : yc;
    const float sg = ys >= 0.0f ? 1.0f : -1.0f;
    par[1] = -sg;
    par[2] = sg * 0.5f / r;
    par[3] = QWATG2(-sg * xc, sg * yc);
    // Signed distance between the origin and the nearest point of the circle.
    par[4] = sg * (std::sqrt(xc * xc + yc * yc) - r);
    par[28] = xc;
    par[29] = yc;
  } else {
    // A straight line through the reference point: no curvature, outward.
    const float phi = QWATG2(b, 1.0f);
    par[1] = -1.0f;
    par[2] = 0.0f;
    par[3] = phi;
    // Here v = b u is a line of slope b through the reference point, and this is the signed
    // distance of the origin from it. The centre words stay zero.
    par[4] = y0 * std::cos(phi) - x0 * std::sin(phi);
  }
  par[22] = res[3];
  par[23] = res[2];
  declare_ltrk();
  const int cj = cjs::cj_bank();
  CJLBKS.I(cjs::kSM) = jc::link(cj, 3);
  CJLBKS.I(cjs::k1S) = jc::link(CJLBKS.I(cjs::kSM), 1);
  bool ok = false;
  const int n = CJLBKS.I(cjs::k1S) > 0 && isect >= 1 && isect <= jc::ns(CJLBKS.I(cjs::k1S))
                    ? next_segment(cjs::k1S, isect, "CJS1")
                    : 0;
  if (n > 0) {
    IQ(CJLBKS.I(cjs::k1S) + 2) = 30;
    IQ(CJLBKS.I(cjs::k1S) + 3) = 30;
    IQ(CJLTRK.I(3) + 2) = method;
    // Sector 7, segment 12 gets the number 712, shared by all banks of the segment.
    const int id = 100 * isect + n;
    // CJH1 carries the point list, the parameters, CJE1 with CJR1 below it, and CJU1 with two
    // words per point, on links 1 to 4. Each booking waits for the one before it.
    CJLTRK.I(4) = cjs::book(CJLTRK.I(3), -n, "CJH1", 4, 2, 2, true, id);
    if (CJLTRK.I(4) > 0) {
      IQ(CJLTRK.I(4) + 1) = npt;
      CJLTRK.I(5) = cjs::book(CJLTRK.I(4), -1, "CJL1", 0, npt, 2, true, id);
    }
    if (CJLTRK.I(5) > 0) {
      for (int i = 0; i < npt; ++i) IQ(CJLTRK.I(5) + 1 + i) = list[i];
      CJLTRK.I(6) = cjs::book(CJLTRK.I(4), -2, "CJP1", 0, 30, 3, true, id);
    }
    if (CJLTRK.I(6) > 0) {
      for (int i = 0; i < 30; ++i) Q(CJLTRK.I(6) + 1 + i) = par[i];
      CJLTRK.I(7) = cjs::book(CJLTRK.I(4), -3, "CJE1", 1, 30, 3, true, id);
    }
    if (CJLTRK.I(7) > 0) CJLTRK.I(8) = cjs::book(CJLTRK.I(7), -1, "CJR1", 0, 30, 3, true, id);
    if (CJLTRK.I(8) > 0) CJLTRK.I(9) = cjs::book(CJLTRK.I(4), -4, "CJU1", 0, 2 * npt, 3, true, id);
    ok = CJLTRK.I(9) > 0;
  }
  if (!ok) {
    ierr = 1;
    REPORT("CJSLAD", 1, Severity::error, "could not store segments of sector ");
  }
  // Closes the link area; each call declares it anew.
  CJLTRK.I(1) = 0;
}

// Books the banks of a type-2 segment but fills only the counts. The list, parameter and end banks
// stay zero, and their addresses are left in /CJLTRK/ words 4 to 9.
void CJBKSG(int isect, int nseg, int npt, int npar, int nend, int& ierr) {
  ierr = 0;
  bool counted = false;
  bool ok = false;
  if (CJLBKS.I(cjs::k2S) > 0 && isect >= 1 && isect <= jc::ns(CJLBKS.I(cjs::k2S))) {
    const int n = next_segment(cjs::k2S, isect, "CJS2");
    if (n > 0) {
      counted = true;
      IQ(CJLBKS.I(cjs::k2S) + 2) = npar;
      IQ(CJLBKS.I(cjs::k2S) + 3) = nend;
      const int id = 100 * isect + n;
      // Cleared so that a failed booking leaves zeros further on. Word 9 is then positive only
      // when the whole chain was booked.
      for (int k = 4; k <= 9; ++k) CJLTRK.I(k) = 0;
      CJLTRK.I(4) = cjs::book(CJLTRK.I(3), -n, "CJH2", 4, nseg + 3, 2, true, id);
      if (CJLTRK.I(4) > 0) {
        IQ(CJLTRK.I(4) + 1) = npt;
        IQ(CJLTRK.I(4) + 3) = nseg;
        CJLTRK.I(5) = cjs::book(CJLTRK.I(4), -1, "CJL2", 0, npt, 2, true, id);
      }
      if (CJLTRK.I(5) > 0) CJLTRK.I(6) = cjs::book(CJLTRK.I(4), -2, "CJP2", 0, npar, 3, true, id);
      if (CJLTRK.I(6) > 0) CJLTRK.I(7) = cjs::book(CJLTRK.I(4), -3, "CJE2", 1, nend, 3, true, id);
      if (CJLTRK.I(7) > 0) CJLTRK.I(8) = cjs::book(CJLTRK.I(7), -1, "CJR2", 0, nend, 3, true, id);
      if (CJLTRK.I(8) > 0) CJLTRK.I(9) = cjs::book(CJLTRK.I(4), -4, "CJU2", 0, 2 * npt, 3, true, id);
      ok = CJLTRK.I(9) > 0;
    }
  }
  if (!ok) {
    ierr = 1;
    // Takes back the count raised by next_segment, so the list does not claim a segment without
    // complete banks and the number is used again.
    if (counted && CJLTRK.I(3) > 0) IQ(CJLTRK.I(3) + 1) -= 1;
    REPORT("CJBKSG", 1, Severity::warning, "No space to book CJ type 2 segment bank");
  }
}
