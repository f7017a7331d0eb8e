// The bank family of one CJ track below the track top CJTM.
#include <algorithm>
#include <cmath>
#include <string>

#include "framework/blocks.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "zebra/zebra.hpp"

namespace {

// Words of /CJLTRK/ holding the banks of the track being stored.
constexpr int kTK = 3, kTP = 4, kTE = 5, kTF = 6, kT1 = 7, kTR = 8, kTZ = 9, kWR = 10, kWZ = 11, kTL = 12,
              kTX = 13;

// ZEBRA's codes for the content of a bank's data words: integer and real.
constexpr int kInt = 2, kReal = 3;

// Books bank name at link j of the bank in CJLTRK word sup into word into;
// false when nothing was booked.
bool book(int into, int sup, int j, const char* name, int nl, int nd, int iod, int idn) {
  int32_t l = 0;
  // The negative link number makes MZBOOK hang the new bank from that structural link of its
  // parent; sup 0 means the track top.
  MZBOOK(ixevent(), l, sup > 0 ? CJLTRK.I(sup) : CJLBKS.I(cjl::kTM), -j, name, nl, nl, nd, iod, 0);
  if (l <= 0) return false;
  // The word five below the bank address is ZEBRA's numeric identifier, here the track number.
  IQ(l - 5) = idn;
  CJLTRK.I(into) = l;
  return true;
}

}  // namespace

void CJBKTK(int ns, int nh, int& itrk, int& ierr) {
  ierr = 0;
  CJLBKS.I(cjl::kTM) = jc::link(jc::link(RCLINK.I(lk::kCD), cdlink::kCJ), cjtk::kTopLink);
  const int tm = CJLBKS.I(cjl::kTM);
  if (tm <= 0) {
    ierr = 5;
    RCREP.assign(" Top link to CJ tracks does not exist");
    RCREP.resize(132, ' ');
    return;
  }
  // A negative count is treated as 0, so track numbers start at 1. The count is raised before
  // booking and taken back if that fails.
  itrk = std::max(IQ(tm + cjtk::kTopCount), 0) + 1;
  IQ(tm + cjtk::kTopCount) = itrk;
  while (itrk >= jc::ns(CJLBKS.I(cjl::kTM))) MZPUSH(ixstor(), CJLBKS.I(cjl::kTM), 10, 10, "I");
  // The top bank is addressed through CJLBKS again because MZPUSH may have moved it, which would
  // leave tm stale.
  IQ(CJLBKS.I(cjl::kTM) + 2) = 40;
  IQ(CJLBKS.I(cjl::kTM) + 3) = 50;
  for (int w = 3; w <= 13; ++w) CJLTRK.I(w) = 0;
  // A parent must be booked before its children, whose calls read its link from CJLTRK; the &&
  // chain stops at the first failure.
  const bool ok = book(kTK, 0, itrk, "CJTK", 6, 40, kReal, itrk) &&
                  book(kTP, kTK, cjtk::kLinkHits, "CJTP", 0, nh, kInt, itrk) &&
                  book(kTE, kTK, cjtk::kLinkEnds, "CJTE", 0, cjte::kWords, kReal, itrk) &&
                  book(kTF, kTK, 3, "CJTF", 2, 3, kInt, itrk) && book(kT1, kTF, 1, "CJT1", 4, 40, kReal, itrk) &&
                  book(kTR, kT1, 1, "CJTR", 0, nh, kReal, itrk) && book(kTZ, kT1, 2, "CJTZ", 0, nh, kReal, itrk) &&
                  book(kWR, kT1, 3, "CJWR", 0, nh, kReal, itrk) && book(kWZ, kT1, 4, "CJWZ", 0, nh, kReal, itrk) &&
                  book(kTL, kTK, 4, "CJTL", 0, ns + 1, kInt, itrk) && book(kTX, kTK, 5, "CJTX", 3, 3, kInt, itrk);
  if (!ok) {
    ierr = 1;
    --IQ(CJLBKS.I(cjl::kTM) + cjtk::kTopCount);
    return;
  }
  IQ(CJLTRK.I(kTF) + 1) = 1;
  IQ(CJLTRK.I(kTL) + 1) = ns;
}

// Derives momentum and charge from the helix words of the track bank, which must be filled first.
// kappa is half the curvature, hence the 0.5: kappa 0.001 with b 4 gives pt of about 0.6.
void CJTKMO(int ltk) {
  const float kappa = Q(ltk + cjtk::kHelix), phi0 = Q(ltk + cjtk::kHelix + 1), tanl = Q(ltk + cjtk::kHelix + 3);
  const float b = CJCONS.R(5);
  // A straight track, with kappa 0, keeps pt 0 and the marker charge 10, so all its momentum words
  // become 0.
  float pt = 0, charge = 10.0f;
  if (kappa != 0) {
    pt = std::fabs(0.00029979f * b * 0.5f / kappa);
    charge = kappa * b < 0 ? 1.0f : -1.0f;
  }
  Q(ltk + cjtk::kP) = pt * std::cos(phi0);
  Q(ltk + cjtk::kP + 1) = pt * std::sin(phi0);
  Q(ltk + cjtk::kP + 2) = pt * tanl;
  Q(ltk + cjtk::kP + 3) = 0;
  Q(ltk + cjtk::kPtot) = std::sqrt(pt * pt + Q(ltk + cjtk::kP + 2) * Q(ltk + cjtk::kP + 2));
  Q(ltk + cjtk::kPt) = pt;
  Q(ltk + cjtk::kCharge) = charge;
}
