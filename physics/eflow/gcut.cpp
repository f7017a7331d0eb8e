// The quality cuts that decide which DST tracks and clusters enter the
// energy flow; rejections are counted by reason in /GCQCUT/.
#include <cmath>

#include "dst/blk.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "physics/eflow/eflow.hpp"

using fortran::I;
using fortran::L;
using fortran::Z;
namespace gc = gccom;

namespace {

bool debug_above(int n) { return GCCOM.I(gc::kDebug) > n; }

// The constant false lets a cut count its reason and set its verdict in one expression.
bool reject(int word) {
  ++GCQCUT.I(word);
  return false;
}

// The number of jet-chamber wires a track of |cos theta| c can cross.
int wire_maximum(double c) {
  // t is the tangent of the polar angle: c = 0.8 gives t = 0.75 and 91.4 / 0.799, cut to 114. At c
  // = 1 the result is -25, so with a positive kCtfh only the fixed minimum kCtnh acts in GCUTQC.
  const double t = std::sqrt(1.0 / (c * c) - 1.0);
  if (!(t < 1.0)) return 159;  // also c = 0 (t infinite) and a c that is no number
  return static_cast<int>((155.2 * t - 25.0) / (1.0 - 0.2679 * t));
}

bool in_range(int b, const char* type, const char* what) {
  const int n = qg::count(type);
  // Callers return on false before fetching, so a bad number is reported but adds nothing to
  // GCQCUT.
  if (b >= 1 && b <= n) return true;
  REPORT(type[0] == 'C' ? "GCUTQC" : type[0] == 'E' ? "GCUTQE" : "GCUTQH", 2, Severity::error,
         fortran::format(what, I(6, b), " total number:", I(3, n)));
  return false;
}

}  // namespace

bool GCUTQC(int itrk) {
  const auto& c = GCCOM;
  if (debug_above(3)) print_line(fortran::format(" Called GCUTQC for track", I(3, itrk)));
  if (!in_range(itrk, "CTRK", "Invalid track number:")) return false;
  qg::Blk b;
  b.fetch(qg::kCTRK, itrk);
  const auto& ci = QGCIPA;
  const auto& cr = QGCRPA;
  const char* reason = nullptr;
  float z0 = 0;
  QGUNCZ(itrk, z0);
  const float px = b.R(cr.JCPX), py = b.R(cr.JCPY), pz = b.R(cr.JCPZ), p = b.R(cr.JCP);
  const int nh = b.I(ci.JCNHCJ);
  const double cth = p != 0 ? std::fabs(double(pz) / p) : 1.0;
  // The first failing cut ends the chain, so a track is counted under one reason even if it fails
  // several. The verdict rests on reason, not on reject's return value; the momentum limit is also
  // counted in GCEFN1.
  if (b.R(cr.JCCHIR) > c.R(gc::kCh2r)) reason = "CHIR", reject(1);
  else if (std::fabs(b.R(cr.JCD0)) > c.R(gc::kD0ma)) reason = "D0", reject(2);
  else if (std::fabs(z0) > c.R(gc::kZ0ma)) reason = "Z0", reject(3);
  else if (px * px + py * py < c.R(gc::kCtpt) * c.R(gc::kCtpt)) reason = "PT", reject(4);
  else if (cth > c.R(gc::kCtco)) reason = "COST", reject(5);
  else if (nh < c.I(gc::kCtnh) || float(nh) < c.R(gc::kCtfh) * float(wire_maximum(cth))) reason = "NHIT", reject(6);
  else if (p > c.R(gc::kPmax)) reason = "PMAX", reject(7), ++GCEFN1.I(gcefn1::kPmaxRejects);
  if (debug_above(3))
    print_line(reason ? std::string(" Track rejected because of ") + reason : std::string(" Track accepted"));
  return reason == nullptr;
}

bool GCUTQE(int iclus) {
  const auto& c = GCCOM;
  if (!in_range(iclus, "ECAL", "Invalid track number:")) return false;
  qg::Blk b;
  b.fetch(qg::kECAL, iclus);
  const int sour = b.I(QGEIPA.JESOUR), nblo = b.I(QGEIPA.JENBLO);
  const float eraw = b.R(QGERPA.JEERAW);
  bool ok;
  if (sour == 128 || sour == 144 || sour == 384) {
    // kEbmi + 1 is the next word of GCCOM, not a raised threshold: energies between the two limits
    // need the block count in kEbnb, higher ones that in kEbnb + 1.
    if (eraw < c.R(gc::kEbmi)) ok = reject(9);
    else if (nblo < c.I(eraw < c.R(gc::kEbmi + 1) ? gc::kEbnb : gc::kEbnb + 1)) ok = reject(10);
    else ok = true;
  } else if (sour == 256) {
    if (eraw < c.R(gc::kEemi)) ok = reject(11);
    else if (nblo < c.I(gc::kEenb)) ok = reject(12);
    else ok = true;
  } else {
    ok = reject(8);
    REPORT("GCUTQE", 2, Severity::error,
           fortran::format("Invalid source code for ECAL block", I(3, iclus), " :", Z(8, uint32_t(sour))));
  }
  if (debug_above(3)) print_line(fortran::format(" And result is:", L(4, ok)));
  return ok;
}

bool GCUTQH(int iclus) {
  auto& c = GCCOM;
  // Reset before the range check, so that a refused cluster does not leave the previous one's
  // factor behind in GCCOM.
  c.R(gc::kHscale) = 1.0f;
  if (!in_range(iclus, "HCAL", "Invalid HCAL number:")) return false;
  qg::Blk b;
  b.fetch(qg::kHCAL, iclus);
  const int sour = b.I(QGHIPA.JHSOUR), ntow = b.I(QGHIPA.JHNTOW);
  const float eunc = b.R(QGHRPA.JHEUNC);
  const bool simulated = CRO.I(cro::kExperiment) > 1000;
  // The arguments are word numbers: scale and emin index GCCOM, wlow and wtow GCQCUT. The factor
  // is stored first because the energy test reads it back.
  auto test = [&](int scale, int emin, int wlow, int wtow) {
    if (simulated) c.R(gc::kHscale) = c.R(scale);
    if (eunc * c.R(gc::kHscale) < c.R(emin)) return reject(wlow);
    if (ntow < 1) return reject(wtow);
    return true;
  };
  bool ok;
  if (sour == 512 || sour == 1024 || sour == 1536) {
    ok = test(gc::kHbmc, gc::kHbmi, 14, 15);
  } else if (sour == 2048) {
    ok = test(gc::kHpmc, gc::kHpmi, 16, 17);
  } else {
    ok = reject(13);
    REPORT("GCUTQH", 2, Severity::error,
           fortran::format("Invalid source code for HCAL block", I(3, iclus), " :", Z(8, uint32_t(sour))));
  }
  if (debug_above(3)) print_line(fortran::format(" And result is:", L(4, ok)));
  return ok;
}

// The forward cuts are called with numbers inside the event's blocks; a
// number outside them is refused rather than read as a block of zeros.
bool GCUTQF(int iclus) {
  if (iclus < 1 || iclus > qg::count(qg::kFDET)) return false;
  qg::Blk b;
  b.fetch(qg::kFDET, iclus);
  const float e = b.R(QGFRPA.JFE);
  // 1.57 is about half pi. The side doubles as a word offset, so 1 and 2 address the two words
  // after the total at w.
  const int side = b.R(QGFRPA.JFTHET) > 1.57f ? 1 : 2;
  const bool catcher = (b.I(QGFIPA.JFSOUR) & 1) != 0;
  if (e < GCCOM.R(catcher ? gc::kGcmi : gc::kFdmi)) return false;
  const int w = catcher ? gcefn1::kFdGamma : gcefn1::kFdCal;
  // Accepting has a side effect: a second call for the same cluster adds its energy again.
  GCEFN1.R(w) += e;
  GCEFN1.R(w + side) += e;
  return true;
}

bool GCUTQS(int iclus) {
  if (iclus < 1 || iclus > qg::count(qg::kSIW)) return false;
  qg::Blk b;
  b.fetch(qg::kSIW, iclus);
  const float e = b.R(QGSRPA.JSE);
  if (e < GCCOM.R(gc::kSwmi)) return false;
  // Only the word of the cluster's side grows here; unlike GCUTQF, no total is kept.
  GCEFN1.R(b.R(QGSRPA.JSTHET) > 1.57f ? gcefn1::kSwForward : gcefn1::kSwBackward) += e;
  return true;
}
