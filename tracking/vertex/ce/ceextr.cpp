// Track extrapolation: the start point of every track of a set, the cuts,
// the hand-over to the stepping or the simplified swim, and the routines
// through which others find and read the points.
#include <algorithm>
#include <cmath>

#include "hbook/hbook.hpp"
#include "tracking/vertex/ce/ceutil.hpp"

using namespace ce::detail;
using fortran::F;
using fortran::I;

namespace {

// /CEXTLK/: the current track summary, its CTTE and its CTTX.
fortran::Common<5> CEXTLK;

int32_t ioch(const char* form) {
  int32_t w[4] = {};
  MZIOCH(w, 4, form);
  return w[0];
}

int stat_word(int k) { return CCE.I(cce::kDoingCF) == 1 ? k + 12 : k; }
void count(int k) {
  const int les = RCLINK.I(105);
  if (live(les) && nd(les) >= stat_word(k)) IQ(les + stat_word(k)) += 1;
}

}  // namespace

float CEPKCO(float BASE, int NPUSH, int NSHORT, int NTOT) {
  if (NTOT == 0) return BASE;
  const int d = static_cast<int>(std::lround(10.0 * NSHORT / NTOT));
  double f = (std::min(NTOT, 999) * 10 + std::min(NPUSH, 9) * 10000 + std::min(d, 9)) * 1.0e-5;
  if (f > 0.99999) f = 0.99999;
  return static_cast<float>(BASE + f);
}

void CEGETX(int32_t NAME, int LTRK, int& LPNT) {
  const int lte = link(LTRK, ctts::kLinkTE);
  LPNT = zebra::bank::chain_find(link(lte, ctte::kLinkPoints),
                                 [NAME](int lp) { return nd(lp) >= ctex::kDetector && IQ(lp + ctex::kDetector) == NAME; });
}

void CEXDAT(int LPNT, float& X, float& Y, float& Z, float& R, float& D, float& TH, float& PH, float& THP,
            float& PHP) {
  X = rw(LPNT, 3), Y = rw(LPNT, 4), Z = rw(LPNT, 5);
  R = std::sqrt(X * X + Y * Y);
  D = std::sqrt(X * X + Y * Y + Z * Z);
  // A point at the origin has no direction: polar angle 0 as along +z. A
  // point on the beam axis has no azimuth: 0.
  TH = D > 0 ? std::acos(std::clamp(Z / D, -1.0f, 1.0f)) : 0.0f;
  PH = azimuth(X, Y);
  const float px = rw(LPNT, 6), py = rw(LPNT, 7), pz = rw(LPNT, 8);
  const float p = std::sqrt(px * px + py * py + pz * pz);
  THP = p > 0 ? std::acos(std::clamp(pz / p, -1.0f, 1.0f)) : 0.0f;
  PHP = azimuth(px, py);
}

void CEPUTB(int32_t NAME, float CODE, const float* VECT, float CHARGE, float MASS, float TOF, float THICK,
            float SLENG, float VARA, float VARP, float COVAP) {
  const int top = CELINK.I(1);
  const int ltrk = link(top, CECOMM.I(cec::kTrack));
  int32_t lte = link(ltrk, ctts::kLinkTE);
  if (!live(lte)) return;
  static const int32_t io = ioch("1H-F");
  int32_t lnew = 0;
  int32_t lsup = lte;
  int last = link(lte, ctte::kLinkPoints);
  if (live(last)) {
    while (live(LQ(last))) last = LQ(last);
    lsup = last;
    MZBOOK(ixevent(), lnew, lsup, 0, ce_names().ex, 0, 0, ctex::kWords, io, 0);
  } else {
    MZBOOK(ixevent(), lnew, lsup, -ctte::kLinkPoints, ce_names().ex, 0, 0, ctex::kWords, io, 0);
  }
  IQ(lnew + ctex::kDetector) = NAME;
  Q(lnew + ctex::kCode) = CODE;
  for (int k = 0; k < 3; ++k) Q(lnew + ctex::kPoint + k) = VECT[k];
  for (int k = 0; k < 3; ++k) Q(lnew + ctex::kMomentum + k) = VECT[6] * VECT[3 + k];
  Q(lnew + ctex::kCharge) = CHARGE, Q(lnew + ctex::kMass) = MASS, Q(lnew + ctex::kTof) = TOF;
  Q(lnew + ctex::kThick) = THICK, Q(lnew + ctex::kPath) = SLENG;
  Q(lnew + ctex::kVarAngle) = VARA, Q(lnew + ctex::kVarPos) = VARP, Q(lnew + ctex::kCovAngPos) = COVAP;
  for (int d = can::TB; d <= can::ME; ++d) {
    if (NAME == CANAME.I(can::kNames + d - 1)) {
      lte = link(link(CELINK.I(1), CECOMM.I(cec::kTrack)), ctts::kLinkTE);
      IQ(lte + d) = 1;
    }
  }
}

void CEEXTR() {
  const bool hists = CCE.I(cce::kHEXTR) == 1;
  if (hists) HCDIR("//PAWC/CE/CEEXTRAP", " ");
  MZLINT(ixstor(), "/CEXTLK/", CEXTLK.I(1), CEXTLK.I(3), CEXTLK.I(5));
  const int top = CELINK.I(1);
  const int n = iw(top, 1);
  if (n == 0) {
    REPORT("CEEXTR", 1, Severity::info, "No CT (or CF) tracks found");
    CEXTLK.I(1) = 0;
    return;
  }
  const int fw = CRO.I(cro::kDebug);
  const int card = CECOMM.I(cec::kDebugCard);
  const int run = CECOMM.I(cec::kDebugCard + 1), evt = CECOMM.I(cec::kDebugCard + 2);
  int level = fw;
  if (fw <= card && card > 0 && (run == 0 || run == CRO.I(cro::kRun)) && (evt == 0 || evt == CRO.I(cro::kEvent)))
    level = card;
  if (level > 0) REPORT("CEEXTR ", 1, Severity::info, fortran::format(" CE finds", I(4, n), " tracks from CT."));
  {
    const int les = RCLINK.I(105);
    if (live(les) && nd(les) >= stat_word(1)) IQ(les + stat_word(1)) += n;
  }
  const int first = CECOMM.I(cec::kDebugCard + 3), last = CECOMM.I(cec::kDebugCard + 4);
  const float mass = CECOMM.R(cec::kMass);
  static const int32_t io = ioch("1H-F");
  const int ntrk = std::min(n, nl(top));
  for (int i = 1; i <= n; ++i) {
    CECOMM.I(cec::kTrack) = i;
    CECOMM.I(cec::kDebug) = (first == 0 || (i >= first && i <= std::max(first, last))) ? level : fw;
    const int ltrk = i <= ntrk ? link(CELINK.I(1), i) : 0;
    if (!live(ltrk)) {
      REPORT("CEEXTR", 2, Severity::warning, fortran::format("No CTTS bank found for track ", I(3, i)));
      continue;
    }
    CEXTLK.I(3) = ltrk;
    if (iw(ltrk, ctts::kFit) < 0) {
      count(2);
      continue;
    }
    const float p = rw(ltrk, ctts::kP), pt = rw(ltrk, ctts::kPt);
    const float px = rw(ltrk, ctts::kPx), py = rw(ltrk, ctts::kPy), pz = rw(ltrk, ctts::kPz);
    const float d0 = rw(ltrk, ctts::kD0), phi0 = rw(ltrk, ctts::kPhi0), z0 = rw(ltrk, ctts::kZ0);
    if (hists) {
      HF1(1, p, 1);
      HF1(2, pt, 1);
      if (p > 0) {
        const float th = std::acos(std::clamp(pz / p, -1.0f, 1.0f));
        if (std::sqrt(px * px + py * py) > 0) HF2(3, th, azimuth(px, py), 1);
        HF1(4, -d0 * std::sin(phi0), 1);
        HF1(5, d0 * std::cos(phi0), 1);
        HF1(6, z0, 1);
      }
    }
    // The extrapolation header and its first point, "CT  ".
    if (live(link(ltrk, ctts::kLinkTE))) {
      int32_t old = link(ltrk, ctts::kLinkTE);
      MZDROP(ixstor(), old, " ");
    }
    int32_t sup = CEXTLK.I(3);
    MZBOOK(ixevent(), CEXTLK.I(4), sup, -ctts::kLinkTE, ce_names().te, 1, 1, 13, 2, 0);
    int32_t lte = CEXTLK.I(4);
    int32_t lp = 0;
    MZBOOK(ixevent(), lp, lte, -ctte::kLinkPoints, ce_names().ex, 0, 0, ctex::kWords, io, 0);
    const int lt = CEXTLK.I(3);
    CEXTLK.I(5) = link(lt, ctts::kLinkTX);
    lp = link(CEXTLK.I(4), ctte::kLinkPoints);
    for (int k = cec::kPushes; k <= cec::kEnd; ++k) CECOMM.I(k) = 0;
    IQ(lp + ctex::kDetector) = holl("CT  ");
    Q(lp + ctex::kCode) = CEPKCO(1.0f, 0, 0, 0);
    Q(lp + ctex::kCharge) = rw(lt, ctts::kCharge);
    Q(lp + ctex::kMass) = mass;
    Q(lp + ctex::kThick) = Q(lp + ctex::kVarAngle) = Q(lp + ctex::kVarPos) = Q(lp + ctex::kCovAngPos) = 0;
    const int ltx = CEXTLK.I(5);
    if (live(ltx) && iw(ltx, cttx::kExit) != 0) {
      count(3);
      const float p_out = rw(ltx, cttx::kOutP);
      for (int k = 0; k < 3; ++k) Q(lp + ctex::kPoint + k) = rw(ltx, cttx::kOutPoint + k);
      for (int k = 0; k < 3; ++k) Q(lp + ctex::kMomentum + k) = p_out * rw(ltx, cttx::kOutDir + k);
      const double arc = rw(ltx, cttx::kOutArc), z_out = rw(ltx, cttx::kOutPoint + 2);
      const double len = std::sqrt(arc * arc + z_out * z_out);
      Q(lp + ctex::kPath) = static_cast<float>(len);
      const double pbar = 0.5 * (rw(ltx, cttx::kFirstP) + p_out);
      const double beta = pbar / std::sqrt(double(mass) * mass + pbar * pbar);
      Q(lp + ctex::kTof) = beta > 0 ? static_cast<float>(len / (beta * 2.99792458e10)) : 0.0f;
    } else {
      count(4);
      Q(lp + ctex::kPoint) = -d0 * std::sin(phi0);
      Q(lp + ctex::kPoint + 1) = d0 * std::cos(phi0);
      Q(lp + ctex::kPoint + 2) = z0;
      Q(lp + ctex::kMomentum) = px, Q(lp + ctex::kMomentum + 1) = py, Q(lp + ctex::kMomentum + 2) = pz;
      Q(lp + ctex::kTof) = Q(lp + ctex::kPath) = 0;
    }
    IQ(CEXTLK.I(4) + 1) = 1;
    if (CECOMM.I(cec::kDebug) >= 2) {
      REPORT("CEEXTR", 0, Severity::info,
             "CEEXTR:     Xmrs      Ymrs      Zmrs      Px        Py        Pz      Momentum   Q Track No   ToF      "
             " Thickness   Distance");
      fortran::Line l;
      l << "CE " << text(IQ(lp + 1));
      for (int k = 3; k <= 8; ++k) l << F(10, 4, Q(lp + k));
      l << fortran::T(81) << F(3, 0, Q(lp + 9)) << I(4, i) << e1p(15, 4, Q(lp + 11)) << e1p(12, 4, Q(lp + 12))
        << e1p(12, 4, Q(lp + 13));
      REPORT("CEEXTR", 0, Severity::info, l.take());
    }
    int cut = 0;
    if (pt < CECOMM.R(cec::kPtMin)) count(5), cut += 1000;
    if (p < CECOMM.R(cec::kPMin)) count(6), cut += 200;
    if (cut != 0) {
      Q(lp + 2) = cut * 0.0001f;
      continue;
    }
    CECOMM.I(cec::kEnd) = 7;
    count(8);
    if (CCE.I(cce::kFULL) == 1 || CCE.I(cce::kFAST) == 1) {
      CETKGE();
    } else if (CCE.I(cce::kSMEAR) == 1) {
      CETKSM();
    }
    const int end = CECOMM.I(cec::kEnd);
    if (end == 3 || end == 5) count(9);
    if (end == 2) count(10);
    if (end == 6 || end == 7) count(11);
    if (CECOMM.I(cec::kPushes) > 0) count(12);
  }
  const bool print_all = CECOMM.I(cec::kDebug) >= 2;
  CEXTLK.I(1) = 0;
  if (print_all) CEPREX(" ", CCE.I(cce::kDoingCF) == 1 ? "CF" : "CT", 0);
}
