// The monitoring histograms of the central tracks (CTRK): hit counts and
// codes, the helix and its errors (also against log10 pt), dE/dx, the
// time of flight and the matches to the outer detectors.
#include <algorithm>
#include <cmath>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/qgmon.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"

namespace {

using CI = int32_t QGCIPABlock::*;
using CR = int32_t QGCRPABlock::*;

// Books and fills the histograms of the central tracks, mostly from one table in which each row
// names a word of the CTRK block and how to treat it before filling. QGBOCT books the table and
// then the derived plots; QGANCT, which relies on that booking, walks the tracks and fills both
// sorts. Positions of words come from the global blocks QGCIPA and QGCRPA through member pointers,
// and fixups::iword and rword read the values. Two smaller tables handle the match weights and the
// entrance angles, which are filled only when the track's pointer to the matched block allows it.
enum class How { value, bits, present, floor, abs };

// A histogram of one word of the block as it stands (integer or real).
struct Row {
  int id;
  const char* title;
  int nx;
  float lo, hi;
  // Exactly one of iw and rw is set in a row; QGANCT tests iw first and takes the word as real
  // when it is null.
  CI iw;
  CR rw;
  // With value the word is filled as read, bits sends it to QGHBIT, present skips it when its
  // position is not positive, floor raises it to at least 0.001 and abs drops the sign.
  How how = How::value;
  // Applies to real words only; the integer branch in QGANCT does not use it.
  float scale = 1;
};

using C = QGCIPABlock;
using R = QGCRPABlock;
// These edges with 33 bins make each bin one unit wide and centred on a bit number.
constexpr float kBitsLo = -0.5f, kBitsHi = 32.5f;
constexpr How kBits = How::bits, kIf = How::present, kFloor = How::floor;

// clang-format off
const Row kRows[] = {
    {202, "Number of CJ hits", 161, -0.5f, 160.5f, &C::JCNHCJ, nullptr},
    {203, "Number of CZ hits", 7, -0.5f, 6.5f, &C::JCNHCZ, nullptr},
    {204, "Fit type", 5, -2.5f, 2.5f, &C::JCFTYP, nullptr},
    {206, "MC particle number", 60, 0, 300, &C::JCIMCT, nullptr},
    {207, "HCAL and Muon hit msk.", 33, kBitsLo, kBitsHi, &C::JCMMSK, nullptr, kBits},
    {208, "Vertex no. at start", 20, -0.5f, 19.5f, &C::JCIVT1, nullptr},
    {209, "DEdx bit patt.", 33, kBitsLo, kBitsHi, &C::JCDXBT, nullptr, kBits},
    {210, "Vertex pattern", 33, kBitsLo, kBitsHi, &C::JCVPAT, nullptr, kBits},
    {211, "Pointer to PRES", 100, -1.5f, 98.5f, &C::JCIPRE, nullptr},
    {212, "Pointer to ECAL", 100, -1.5f, 98.5f, &C::JCIECA, nullptr},
    {213, "Pointer to TOF", 100, -1.5f, 98.5f, &C::JCITOF, nullptr},
    {214, "Pointer to HCAL", 100, -1.5f, 98.5f, &C::JCIHCA, nullptr},
    {215, "Pointer to MUON", 100, -1.5f, 98.5f, &C::JCIMUO, nullptr},
    {1216, "CV hit mask", 33, kBitsLo, kBitsHi, &C::JCCVHT, nullptr, kBits},
    {1217, "Hits used for dE/dx", 100, -0.5f, 99.5f, &C::JCNHDE, nullptr},
    {1218, "N. of blocks in Eflow calc", 20, -0.5f, 19.5f, &C::JCNBEC, nullptr, kIf},
    {1220, "Silicon hit number 1", 55, 1000, 12000, &C::JCSIH1, nullptr},
    {1221, "Silicon hit number 2", 50, 12000, 26000, &C::JCSIH2, nullptr},
    {216, "px at primary vertex", 100, -100, 100, nullptr, &R::JCPX},
    {217, "py at primary vertex", 100, -100, 100, nullptr, &R::JCPY},
    {218, "pz at primary vertex", 100, -100, 100, nullptr, &R::JCPZ},
    {219, "charge", 3, -1, 2, nullptr, &R::JCQ},
    {220, "Kappa*100", 100, -10, 10, nullptr, &R::JCKAPP, How::value, 100},
    {221, "phi at p.c.a.", 64, 0, 6.4f, nullptr, &R::JCPHI0},
    {222, "impact parameter", 100, -10, 10, nullptr, &R::JCD0},
    {224, "z a p.c.a", 100, -100, 100, nullptr, &R::JCZ0},
    {225, "Chisq/DGF in r-phi", 100, 0, 400, nullptr, &R::JCCHIR},
    {226, "Chisq/DGF in 3-D", 100, 0, 400, nullptr, &R::JCCHI3},
    {236, "Radius of first meas point", 50, 0, 200, nullptr, &R::JCR1},
    {237, "Radius of last meas point", 50, 0, 250, nullptr, &R::JCR2},
    {238, "dE/dx", 60, 0, 15, nullptr, &R::JCDEDX},
    {240, "dE/dx weight el", 50, 0, 1, nullptr, &R::JCWDE, kFloor},
    {241, "dE/dx weight mu", 50, 0, 1, nullptr, &R::JCWDMU, kFloor},
    {242, "dE/dx weight pi", 50, 0, 1, nullptr, &R::JCWDPI, kFloor},
    {243, "dE/dx weight Kaon", 50, 0, 1, nullptr, &R::JCWDK, kFloor},
    {244, "dE/dx weight pr", 50, 0, 1, nullptr, &R::JCWDP, kFloor},
    {245, "Track length to TOF", 100, 0, 400, nullptr, &R::JCTLEN},
    {246, "TOF beta", 50, 0, 2, nullptr, &R::JCBETA},
    {247, "TOF error in beta", 50, 0, 0.05f, nullptr, &R::JCDBET},
    {265, "Total momentum", 100, 0, 100, nullptr, &R::JCP},
    {266, "Error in momentum", 40, 0, 40, nullptr, &R::JCDP},
    {267, "Radius at EB/EE ent.", 100, 0, 400, nullptr, &R::JCRECA},
    {268, "Radius at HB/HE ent.", 100, 0, 600, nullptr, &R::JCRHCA},
    {269, "Radius at MB/ME ent.", 100, 0, 800, nullptr, &R::JCRMUO},
    {270, "Theta at MB/ME entrance", 64, 0, 3.2f, nullptr, &R::JCTHDM},
    {271, "Phi at MB/ME entrance", 66, 0, 6.6f, nullptr, &R::JCPHDM},
    {272, "Mult. scatt. var(t)", 50, 0, 100, nullptr, &R::JCVTMU},
    {273, "Mult. scatt. var(psi)", 40, 0, 0.2f, nullptr, &R::JCVPMU},
    {274, "Mult. scatt. cov(t,psi)", 40, 0, 20, nullptr, &R::JCTPMU},
    {275, "Energy in 30 degree cone", 50, 0, 50, nullptr, &R::JCECON, kIf},
    {276, "Energy flow in cone", 50, 0, 1, nullptr, &R::JCECO2, kIf},
    {277, "Abs (Z) endpoint", 50, 150, 250, nullptr, &R::JCEPZ, How::abs},
    {278, "Err in Z endpoint", 50, 0, 20, nullptr, &R::JCEPDZ},
    {279, "First moment wrt EM clus", 100, 0, 100, nullptr, &R::JCFMOM, kIf},
    {280, "Distance ctrk-em", 100, -10, 10, nullptr, &R::JCDIST, kIf},
    {281, "CJ run test", 100, -1, 1, nullptr, &R::JCRUNT},
    {282, "Corrected ECAL E", 100, 0, 10, nullptr, &R::JCECOR, kIf},
    {283, "Unconstraint z a p.c.a", 100, -100, 100, nullptr, &R::JCZ0UC},
    {284, "Unconstraint tan(lambda)", 50, -5, 5, nullptr, &R::JCTLUC},
    {285, "Charge dep by other trks", 50, 0, 25000, nullptr, &R::JCQEFF},
    {286, "PB U strip mult sum", 45, 0, 15, nullptr, &R::JCMWD1, kIf},
    {287, "PB V strip mult sum", 45, 0, 15, nullptr, &R::JCMWD2, kIf},
    {288, "PB Wire mult sum", 45, 0, 15, nullptr, &R::JCMWD3, kIf},
};

// The best-match weights, each when its pointer is 0 or more.
struct Weight { int id; const char* title; CI pointer; CR w; };
// The pointer column decides whether the weight is filled; the weight itself is not tested.
const Weight kWeights[] = {
    {248, "Weight for best PRES", &C::JCIPRE, &R::JCWPRE}, {249, "Weight for best ECAL", &C::JCIECA, &R::JCWECA},
    {250, "Weight for best TOF", &C::JCITOF, &R::JCWTOF},  {251, "Weight for best HCAL", &C::JCIHCA, &R::JCWHCA},
    {252, "Weight for best MUON", &C::JCIMUO, &R::JCWMUO},
};

// The angles at the entrance of the matched calorimeter or muon chamber,
// when a block is matched.
struct Entrance { int id; const char* where; CI pointer; CR th, dth, ph, dph; };
// The id is the first of four consecutive numbers, for theta, its error, phi and its error. The
// entries therefore start four apart, at 253, 257 and 261, and a new one needs four free numbers.
const Entrance kEntrances[] = {
    {253, "EB EE", &C::JCIECA, &R::JCTHEC, &R::JCDTHE, &R::JCPHEC, &R::JCDPHE},
    {257, "HB HE HP", &C::JCIHCA, &R::JCTHHC, &R::JCDTHH, &R::JCPHHC, &R::JCDPHH},
    {261, "MB ME", &C::JCIMUO, &R::JCTHMU, &R::JCDTHM, &R::JCPHMU, &R::JCDPHM},
};
// The lower edge is not stored because QGBOCT books all of these axes from zero.
struct Axis { const char* what; int nx; float hi; };
// The position in this array is the offset added to an Entrance id, so its order must agree with
// the words array in QGANCT.
constexpr Axis kEntranceAxes[4] = {{"Theta at ", 64, 3.2f}, {"dTheta at ", 60, 0.6f}, {"Phi at ", 66, 6.6f},
                                   {"dPhi at ", 50, 0.5f}};
// clang-format on

void book(int id, const std::string& title, int nx, float lo, float hi) { qgmon::book1(id, title.c_str(), nx, lo, hi, 0); }

}  // namespace

void QGBOCT() {
  // One axis serves two counts: QGANCT fills the second one shifted up by 50.
  book(201, "Number of CV hits", 100, -0.5f, 99.5f);
  // The 100 bins hold the four decimal digits of the type code, each in its own decade of the
  // axis.
  book(205, "Particle type", 100, -0.5f, 99.5f);
  for (const Row& r : kRows) book(r.id, r.title, r.nx, r.lo, r.hi);
  book(12191, "Log likelyh. CV axial CJ", 50, -3, 97);
  book(12192, "Log likelyh. CV Stere CJ", 50, -3, 97);
  book(12193, "Log likelyh. CJ CZ match", 50, -3, 97);
  book(223, "Sin(lambda)", 50, -1, 1);
  book(227, "sig(kappa)/kappa", 50, 0, 1);
  // The x axis of the log10pt plots spans -3 to 2, that is pt from 0.001 to 100.
  qgmon::book2(1227, "sig(kappa)/kappa vs log10pt", 50, -3, 2, 50, 0, 0.1f, 0);
  book(228, "JCEM21/SQRT(EM22*EM11)", 100, -1, 1);
  book(229, "sig(phi0)", 50, 0, 0.01f);
  qgmon::book2(1229, "sig(phi0) vs log10pt", 50, -3, 2, 50, 0, 0.01f, 0);
  book(230, "JCEM31/SQRT(EM33*EM11)", 100, -1, 1);
  book(231, "JCEM32/SQRT(EM33*EM22)", 100, -1, 1);
  book(232, "sig(d0)", 50, 0, 0.1f);
  qgmon::book2(1232, "sig(d0) vs log10pt", 50, -3, 2, 50, 0, 0.1f, 0);
  book(233, "sig(tanl)", 50, 0, 0.1f);
  qgmon::book2(1233, "sig(tanl) vs log10pt", 50, -3, 2, 50, 0, 0.1f, 0);
  book(234, "JCEM54/SQRT(EM55*EM44)", 100, -1, 1);
  book(235, "sig(z0)", 50, 0, 0.1f);
  qgmon::book2(1235, "sig(z0) vs log10pt", 50, -3, 2, 50, 0, 2.5f, 0);
  qgmon::book2(1238, "dE/dx vs log10(p)", 50, -2, 2, 50, 0, 50, 0);
  book(239, "sig(dE/dx) / dE/dx", 60, 0, 0.18f);
  // All weights share one binning, so the table does not carry any.
  for (const Weight& w : kWeights) book(w.id, w.title, 50, 0, 1);
  for (const Entrance& e : kEntrances)
    for (int j = 0; j < 4; ++j)
      book(e.id + j, std::string(kEntranceAxes[j].what) + e.where + " entrance", kEntranceAxes[j].nx, 0,
           kEntranceAxes[j].hi);
  qgmon::end_booking();
}

// Handles each track in turn: packed words are taken apart, the table rows filled, then the
// quantities derived from momentum and error matrix, and last the plots that depend on a match.
void QGANCT() {
  int ntrk = 0;
  QGNBLK("CTRK", ntrk);
  for (int n = 1; n <= ntrk; ++n) {
    // Two lookups in one: the member pointer gives the word's position in QGCIPA, and iword reads
    // that word of track n.
    auto iw = [n](CI w) { return fixups::iword("CTRK", n, QGCIPA.*w); };
    auto rw = [n](CR w) { return fixups::rword("CTRK", n, QGCRPA.*w); };
    const int nhcv = iw(&C::JCNHCV);
    // The word packs two counts as a decimal number: 1208 fills 8 here and 12 + 50 = 62 on the
    // next line.
    qgmon::fill(201, static_cast<float>(nhcv % 100));
    qgmon::fill(201, static_cast<float>(nhcv / 100 + 50));
    const int ptyp = iw(&C::JCPTYP), s = ptyp < 0 ? -1 : 1;
    // Widened to 64 bits first, because the absolute value of the most negative 32-bit integer
    // does not fit in 32 bits.
    const int64_t m = std::abs(int64_t{ptyp});
    // Splits the code into decimal digits offset by 30, 20, 10 and 0. A type of 2113 fills 32, 21,
    // 11 and 3; the sign of the code is put on each entry.
    for (int64_t v : {m / 1000 + 30, (m % 1000) / 100 + 20, (m % 100) / 10 + 10, m % 10})
      qgmon::fill(205, static_cast<float>(s * v));
    for (const Row& r : kRows) {
      // Looks at the position of the word and not at its value, so a word that is present but zero
      // is still filled.
      if (r.how == How::present && (r.iw ? QGCIPA.*r.iw : QGCRPA.*r.rw) <= 0) continue;
      if (r.how == How::bits) {
        // Reads through iw without a test, so a row marked as bits must name an integer word.
        QGHBIT(r.id, iw(r.iw));
        continue;
      }
      // The scale serves the kappa row, where 0.02 is filled as 2 on an axis of -10 to 10.
      float v = r.iw ? static_cast<float>(iw(r.iw)) : rw(r.rw) * r.scale;
      // A weight of zero or below is shown in the first bin rather than lost under the axis.
      if (r.how == How::floor) v = std::max(v, 0.001f);
      if (r.how == How::abs) v = std::fabs(v);
      qgmon::fill(r.id, v);
    }
    float a = 0, b = 0, c = 0;
    // The three log likelihoods are packed in one integer word, which QGCTMA unpacks into a, b and
    // c.
    QGCTMA(iw(&C::JCMLLH), a, b, c);
    qgmon::fill(12191, a);
    qgmon::fill(12192, b);
    qgmon::fill(12193, c);
    const float px = rw(&R::JCPX), py = rw(&R::JCPY), pz = rw(&R::JCPZ);
    const float pt = std::sqrt(px * px + py * py), lpt = std::log10(pt);
    // The lower limit keeps the division in the next line defined for a track with no momentum.
    // With pt = 3 and pz = 4, p is 5 and sin(lambda) is 0.8.
    const float p = std::max(std::sqrt(pt * pt + pz * pz), 0.001f);
    qgmon::fill(223, pz / p);
    float e11 = rw(&R::JCEM11), e22 = rw(&R::JCEM22), e33 = rw(&R::JCEM33);
    // Negative diagonal elements would make the square roots below undefined. The values are
    // reported as read, and only then replaced by their magnitudes.
    if (e11 < 0 || e22 < 0 || e33 < 0) {
      REPORT("QGANCT", 1, Severity::error,
             fortran::format(" Negative EM11-22-33,for trk=", fortran::I(5, n), ";", fortran::E(16, 7, e11),
                             fortran::E(16, 7, e22), fortran::E(16, 7, e33)));
      e11 = std::fabs(e11), e22 = std::fabs(e22), e33 = std::fabs(e33);
    }
    // Kappa carries a sign, so its magnitude is taken to keep the relative error positive.
    const float e44 = rw(&R::JCEM44), e55 = rw(&R::JCEM55), kapp = std::fabs(rw(&R::JCKAPP));
    qgmon::fill(227, std::sqrt(e11) / kapp);
    qgmon::fill(1227, lpt, std::sqrt(e11) / kapp);
    // An off-diagonal element over the root of the two diagonal ones is a correlation, hence the
    // axis of -1 to 1: 3 with diagonals 4 and 9 gives 3 / 6 = 0.5.
    qgmon::fill(228, rw(&R::JCEM21) / std::sqrt(e22 * e11));
    qgmon::fill(229, std::sqrt(e22));
    qgmon::fill(1229, lpt, std::sqrt(e22));
    qgmon::fill(230, rw(&R::JCEM31) / std::sqrt(e33 * e11));
    qgmon::fill(231, rw(&R::JCEM32) / std::sqrt(e33 * e22));
    qgmon::fill(232, std::sqrt(e33));
    qgmon::fill(1232, lpt, std::sqrt(e33));
    qgmon::fill(233, std::sqrt(e44));
    qgmon::fill(1233, lpt, std::sqrt(e44));
    qgmon::fill(234, rw(&R::JCEM54) / std::sqrt(e55 * e44));
    qgmon::fill(235, std::sqrt(e55));
    qgmon::fill(1235, lpt, std::sqrt(e55));
    const float dedx = rw(&R::JCDEDX);
    // Uses the momentum stored in the block, not the p computed above from its components.
    qgmon::fill(1238, std::log10(rw(&R::JCP)), dedx);
    qgmon::fill(239, rw(&R::JCDDED) / std::max(dedx, 0.001f));
    // A pointer of 0 still fills the weight, while the entrance angles below need a pointer above
    // 0.
    for (const Weight& w : kWeights)
      if (iw(w.pointer) >= 0) qgmon::fill(w.id, rw(w.w));
    for (const Entrance& e : kEntrances) {
      if (iw(e.pointer) <= 0) continue;
      // Same order as kEntranceAxes, since j selects both the word and the histogram number.
      const CR words[4] = {e.th, e.dth, e.ph, e.dph};
      for (int j = 0; j < 4; ++j) qgmon::fill(e.id + j, rw(words[j]));
    }
  }
}
