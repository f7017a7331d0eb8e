// The truncated-mean energy loss of every track of a pass, its error and the
// particle weights, into XXDE under the track's XXTI.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tracking/central/dx/qgdx.hpp"
#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/dx/detail/sectors.hpp"
#include "tracking/central/dx/detail/store.hpp"
#include "tracking/central/dx/dx.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/jc/jc.hpp"

using namespace dx::detail;
namespace f = fortran;

namespace {

constexpr double kDeg = fortran::pi<double> / 180.0;
// Proton, kaon, pion, muon and electron in GeV. The order is that of species 1 to 5 and of the
// five weight words in the DE bank, so the three must change together.
constexpr float kSpeciesMass[5] = {0.93828f, 0.493667f, 0.139568f, 0.105658f, 0.000511f};

bool debug_on() { return DXFFRD.I(dx::kDebugOn) != 0; }
bool first_pass() { return DXFFRD.I(dx::kFirst) != 0; }
float gn(int k) { return dx::con(dx::kDXGN, k); }

// The digit item bank k (3 wire, 4 time, 6 charge, 7 quality) of sector s
// under the jet chamber's digit bank dg.
int digits() { return lq(lq(RCLINK.I(lk::kDA), 2), 3); }
int item(int dg, int s, int k) { return lq(lq(dg, s), k); }
// A code reads as 2SSHHHH with an optional sign that is ignored here: 2170042 and -2170042 both
// give sector 17 and hit 42.
int sector_of(int32_t code) { return ((code < 0 ? -code : code) % 1000000) / 10000; }
int hit_of(int32_t code) { return (code < 0 ? -code : code) % 10000; }
// Word k of the digit items of a list of hits (0 for a hit its item bank
// does not have), the item bank found once for each run of hits of one
// sector (the lists read nothing they write).
class Items {
 public:
  Items(int dg, int k) : dg_(dg), k_(k) {}
  // Starts with sector -1, so the first code loads a bank. The bank address is held between calls,
  // hence an object should live no longer than one scan of a list, as in the DXG routines below.
  int32_t operator()(int32_t code) {
    const int s = sector_of(code);
    if (s != s_) s_ = s, l_ = item(dg_, s, k_), n_ = l_ > 0 ? nd(l_) : 0;
    const int h = hit_of(code);
    // Hit numbers count from 1, like the data words of a bank.
    return l_ > 0 && h >= 1 && h <= n_ ? IQ(l_ + h) : 0;
  }

 private:
  int dg_, k_, s_ = -1, l_ = 0, n_ = 0;
};

// SPECIES of a simulation particle number.
int species(int num) {
  // Gives 1 to 5 for p, K, pi, mu and e of either charge, 6 for another number up to 50, and 0 for
  // no or an unknown particle. The seven values fit the seven bins of histogram 4.
  switch (num) {
    case 0: return 0;
    case 2: case 3: return 5;
    case 5: case 6: return 4;
    case 8: case 9: return 3;
    case 11: case 12: return 2;
    case 14: case 15: return 1;
    default: return num >= 1 && num <= 50 ? 6 : 0;
  }
}

// Particle codes of the generator and the simulation's particle numbers.
constexpr int kPdg[41] = {22,    -11,  11,    12,   -12,   -13,  13,    14,   -14,   16,   -16,   211,  -211, 321,
                          -321,  310,  130,   2212, -2212, 2112, -2112, 3222, -3222, 3112, -3112, 3322, -3322, 3312,
                          -3312, 3122, -3122, 3334, -3334, 15,   -15,   3212, -3212, 221,  -221,  111,  -111};
// Runs parallel to kPdg, entry by entry: code -211 is at index 12, which gives number 9 here and
// species 3. Codes 12, 14 and 16 share number 4 with their negatives.
constexpr int kNum[41] = {1,  2,  3,  4,  4,  5,  6,  4,  4,  4,  4,  8,  9,  11, 12, 16, 10, 14, 15, 13, 25,
                          19, 27, 21, 29, 22, 30, 23, 31, 18, 26, 24, 32, 34, 33, 20, 28, 17, 17, 7,  7};

// Lifts XXTI when missing and a fresh XXDE; 0 when XXDE was there already.
int lift_de(int lts, bool ct, int itrk) {
  int ti = lq(lts, ctts::kLinkTI);
  if (ti <= 0) {
    ti = book(ixevent(), lts, -ctts::kLinkTI, ct ? "CTTI" : "CFTI", 5, ctti::kNmuon, 2);
    if (debug_on()) REPORT("DXMAIN", 9, Severity::info, f::format("CTTI bank lifted for track ", f::I(4, itrk)));
  }
  if (ti <= 0) return 0;
  // Results that exist are not overwritten: 0 makes both callers pass over this track, while the
  // pass goes on.
  if (lq(ti, ctti::kLinkDedx) > 0) {
    REPORT("DXMAIN", 10, Severity::warning, "dE/dx data already exists. DX aborts.");
    return 0;
  }
  const int de = book(ixevent(), ti, -ctti::kLinkDedx, ct ? "CTDE" : "CFDE", 5, 20, 3);
  if (de <= 0) return 0;
  const int dct = DXLICO.I(dx::kDXCT);
  // Stamps the result with the first four words of the calibration bank, so it can be told later
  // which constants made it.
  for (int k = 1; k <= 4; ++k) IQ(de + ctde::kCalib - 1 + k) = IQ(dct + k);
  // The low byte of the version goes to the top byte and leaves the lower 24 bits for the
  // correction flags: version 5 gives 0x05000000. The shift is done unsigned because a version of
  // 128 or more reaches the sign bit.
  IQ(de + ctde::kApplied) = static_cast<int32_t>((static_cast<uint32_t>(IQ(dct + 3)) & 0xFFu) << 24);
  return de;
}

int lift_sub(int de, int k, const char* name, int n, int iod) { return book(ixevent(), de, -k, name, 0, n, iod); }

// The weights with DX's constants in /CJDX/ and word 54 of /DXFFRD/ set.
void weights(float dedx, float sigma, float p, float sigp, float* w) {
  float save[10];
  // The first ten words of /CJDX/ belong to the jet chamber's code too, so they are borrowed for
  // the calls and put back afterwards. An early return in between would leave the jet chamber with
  // DX's constants.
  for (int k = 0; k < 10; ++k) save[k] = CJDX.R(k + 1), CJDX.R(k + 1) = gn(k + 1);
  DXFFRD.I(dx::kWeights) = 1;
  // The size of steering word 8 picks the routine and its sign the form: 2 gives absolute weights,
  // -2 leaves the signs as QGDXW2 set them. With any size other than 1 or 2, w keeps the zeros of
  // the caller.
  const int mode = dx::steer(8);
  if (std::abs(mode) == 1) QGDXW1(dedx, sigma, p, w);
  if (std::abs(mode) == 2) QGDXW2(dedx, sigma, p, sigp, w);
  for (int k = 0; k < 10; ++k) CJDX.R(k + 1) = save[k];
  DXFFRD.I(dx::kWeights) = 0;
  if (mode > 0)
    for (int k = 0; k < 5; ++k) w[k] = std::fabs(w[k]);
}

// Nothing is measured here: the loss is the one expected for the particle code stored with the
// track at its momentum, and that species gets weight 1, the others 0.
void cf_track(int lts, int itrk, int32_t applied) {
  const int de = lift_de(lts, false, itrk);
  if (de <= 0) return;
  const float p = nd(lts) >= ctts::kP ? Q(lts + ctts::kP) : 0.0f;
  const int code = nd(lts) >= ctts::kParticle ? IQ(lts + ctts::kParticle) : 0;
  const int* at = std::find(kPdg, kPdg + 41, code);
  // The DE bank has been lifted by now and stays, without a loss or weights written to it.
  if (at == kPdg + 41) {
    REPORT("DXMAIN", 11, Severity::warning, f::format(f::A("Invalid PDG particle code"), f::I(8, code)));
    return;
  }
  const int sp = species(kNum[at - kPdg]);
  // Clears the whole range from the loss to the last weight, so a particle outside the five
  // species ends with loss 0 and no weight.
  for (int k = ctde::kDedx; k <= ctde::kWeights + 4; ++k) Q(de + k) = 0.0f;
  if (sp >= 1 && sp <= 5) {
    float save[10];
    for (int k = 0; k < 10; ++k) save[k] = CJDX.R(k + 1), CJDX.R(k + 1) = gn(k + 1);
    Q(de + ctde::kDedx) = CJDEDX(p, kSpeciesMass[sp - 1], 1.0f);
    for (int k = 0; k < 10; ++k) CJDX.R(k + 1) = save[k];
    Q(de + ctde::kWeights - 1 + sp) = 1.0f;
  }
  // Holds the version byte alone, as no charge correction is made in this pass.
  IQ(de + ctde::kApplied) = applied;
  if (DXFFRD.I(dx::kHistOn) != 0 && p > 0) HFILL(2, std::log10(p), Q(de + ctde::kDedx), 1.0f);
}

}  // namespace

// The digit words of jet-chamber hit codes: quality, sector and wire,
// charge (an integer count in the charge item bank), drift time.
void DXGDQF(const int32_t* codes, int32_t* quality, int n) {
  const int dg = digits();
  Items word(dg, 7);
  for (int i = 0; i < n; ++i) quality[i] = word(codes[i]);
}
void DXGDSW(const int32_t* codes, int32_t* sectors, int32_t* wires, int n) {
  const int dg = digits();
  Items word(dg, 3);
  for (int i = 0; i < n; ++i) sectors[i] = sector_of(codes[i]), wires[i] = word(codes[i]);
}
void DXGDC(const int32_t* codes, float* q, int n) {
  const int dg = digits();
  Items word(dg, 6);
  for (int i = 0; i < n; ++i) q[i] = static_cast<float>(word(codes[i]));
}
void DXGDTI(const int32_t* codes, float* t, int n) {
  const int dg = digits();
  Items word(dg, 4);
  // The bank holds hundredths: a word of 1234 becomes 12.34.
  for (int i = 0; i < n; ++i) t[i] = 0.01f * static_cast<float>(word(codes[i]));
}

// Swims the track to its hits and derives, per hit, the factor ds and the angle to the sector's
// centre line. DXCONS must have been filled by DXMAIN. The work array swim needs 7n floats: 3n for
// points, 3n for directions and n for the last QWSWIM output.
void DXCDS(int itrk, const int32_t* codes, const float* xyz, float* swim, int n, float* ds, float* ang,
           float& costh) {
  float par[5], cov[15];
  int ierr = 1;
  CTGETP(itrk, par, cov, ierr);
  // Leaves ds, ang and costh as the caller set them. ct_track presets 1, 0 and 0, so without track
  // parameters these factors are neutral and sin theta becomes 1.
  if (ierr != 0 || n <= 0) return;
  float* xo = swim;
  float* dir = swim + 3 * n;
  float* sl = swim + 6 * n;
  QWSWIM(par[0], par[1], par[2], par[3], par[4], n, xyz, xo, dir, sl);
  // The z component at the first hit stands for the whole track.
  costh = dir[2];
  for (int i = 0; i < n; ++i) {
    double dxx = dir[3 * i], dyy = dir[3 * i + 1];
    const double r2 = dxx * dxx + dyy * dyy;
    // Written as a negation so that a NaN also takes this branch. A direction along z has no
    // usable projection in the xy plane and gets neutral values.
    if (!(r2 > 1e-20)) {
      ds[i] = 1.0f, ang[i] = 0.0f;
      continue;
    }
    dxx /= std::sqrt(r2), dyy /= std::sqrt(r2);
    // The cosine to the Lorentz-turned drift direction of the hit's sector.
    const int s = std::clamp(sector_of(codes[i]), 1, 24);
    // Words 1 to 48 carry a division by cos alpha and word 49 is cos alpha, so the product is the
    // plain cosine between the track and the turned direction.
    ds[i] = static_cast<float>((dxx * DXCONS.R(s) + dyy * DXCONS.R(s + 24)) * DXCONS.R(49));
    const dx::detail::Axis phc = dx::detail::sector_centre(s);
    // Sine of the angle between track and centre line; the clamp stops rounding from pushing asin
    // out of its domain.
    const double a = std::clamp(dxx * phc.s - dyy * phc.c, -1.0, 1.0);
    ang[i] = std::fabs(a) < 0.001 ? 0.0f : static_cast<float>(std::asin(a));
  }
}

namespace {

// Holds what the tracks of a pass share, so DXMAIN works it out once.
struct Pass {
  bool ct, mc;
  int32_t mask, version;
  float qscale, cosa;
  // Raw charge of all hits per sector, with sector s at index s - 1; DXMAIN fills it when the
  // occupancy correction is on in a CT pass.
  float sum[24] = {};
};

// One CT track; false ends the pass.
bool ct_track(Pass& ps, int lts, int itrk) {
  const int lth = lq(lts, ctts::kLinkTH);
  const int de = lift_de(lts, true, itrk);
  // True skips this track alone; false is kept for conditions that would fail for the following
  // tracks too.
  if (de <= 0) return true;
  int32_t applied = IQ(de + ctde::kApplied);
  if (lth <= 0) {
    if (debug_on()) REPORT("DXMAIN", 12, Severity::warning, "CTTH hit bank not found.");
    return true;
  }
  // The count in the track bank is capped by the length of the hit bank, so a larger count cannot
  // read beyond it.
  const int nhit = std::min(IQ(lts + ctts::kNhit), nd(lth));
  const int ncj = IQ(lts + ctts::kNcj);
  if (ncj <= 1 || nhit <= 0) return true;
  std::vector<int32_t> all(&IQ(lth + 1), &IQ(lth + 1) + nhit);
  std::vector<float> other(24, 0.0f);
  const bool occupancy = (ps.mask & dx::kOccupancy) != 0;
  if (occupancy) {
    std::vector<int32_t> cj(nhit);
    int ncjh = 0;
    // Both skip flags are 0, so flagged hits are included: their charge belongs to this track as
    // well and must come off the sector total. A sector with 900 counts, 200 of them from this
    // track, leaves 700 for the others.
    DXGDW(all.data(), nhit, 0, 0, cj.data(), ncjh);
    std::vector<float> qcj(ncjh);
    DXGDC(cj.data(), qcj.data(), ncjh);
    for (int s = 0; s < 24; ++s) other[s] = ps.sum[s];
    for (int i = 0; i < ncjh; ++i) {
      const int s = sector_of(cj[i]);
      if (s >= 1 && s <= 24) other[s - 1] -= qcj[i];
    }
  }
  std::vector<int32_t> codes(nhit);
  int n = 0;
  // Simulated and real data have their own pair of flags. With the default cards, simulated data
  // drops xy-flagged hits and real data keeps them.
  const int sxy = ps.mc ? dx::steer(13) : dx::steer(3), sz = ps.mc ? dx::steer(14) : dx::steer(4);
  DXGDW(all.data(), nhit, sxy, sz, codes.data(), n);
  if (n <= 0) {
    REPORT("DXMAIN", 13, Severity::warning, "No valid CJ hits found in CT hit list.");
    return true;
  }
  std::vector<int32_t> qual(n), sec(n), wire(n);
  std::vector<float> xyz(3 * n), err(9 * n);
  // Loads quality, sector, wire and coordinates for the first m codes. It returns false when
  // CTGETH has no coordinates, and that ends the work on the track.
  auto fetch = [&](int m, int code) {
    DXGDQF(codes.data(), qual.data(), m);
    DXGDSW(codes.data(), sec.data(), wire.data(), m);
    int iok = 0;
    CTGETH(m, codes.data(), 1, xyz.data(), err.data(), iok);
    if (iok == 0) REPORT("DXMAIN", code, Severity::warning, "No CJ x,y,z co-ordinates found.");
    return iok != 0;
  };
  // The cuts below keep hits in their order: the words of the kept hits are
  // those already fetched (each a function of its jet-chamber hit code
  // alone), moved down. The jet chamber's sector is left loaded as a fetch
  // of the kept list would leave it: that of its last hit.
  std::vector<int32_t> before;
  // Walks the old and the shortened list in step. From A B C D cut to A C, entry 2 moves to place
  // 1; the source is at or behind the target, so nothing unread is overwritten. A code not found
  // in order falls back to a full fetch.
  auto keep = [&](int m, int code) {
    const int nb = static_cast<int>(before.size());
    int i = 0;
    for (int k = 0; k < m; ++k, ++i) {
      while (i < nb && before[i] != codes[k]) ++i;
      if (i == nb) return fetch(m, code);
      qual[k] = qual[i], sec[k] = sec[i], wire[k] = wire[i];
      std::copy_n(&xyz[3 * i], 3, &xyz[3 * k]);
      std::copy_n(&err[9 * i], 9, &err[9 * k]);
    }
    if (m > 0 && nb > 0 && sector_of(codes[m - 1]) != sector_of(before[nb - 1])) {
      float p[3], e[9];
      int iok = 0;
      CTGETH(1, &codes[m - 1], 1, p, e, iok);
    }
    return true;
  };
  if (!fetch(n, 14)) return true;
  // The cuts write their result over codes, so the old list has to be saved before each of them or
  // keep would have nothing to match against.
  before.assign(codes.begin(), codes.begin() + n);
  DXWIN(codes.data(), sec.data(), xyz.data(), n, codes.data(), n);
  // DXWIN leaves lists of fewer than three hits untouched, and such a list would be refused just
  // below anyway.
  if (n > 2) {
    if (!keep(n, 15)) return true;
    before.assign(codes.begin(), codes.begin() + n);
    DXQFC(codes.data(), qual.data(), sec.data(), wire.data(), n, codes.data(), n);
  }
  // Two hits or fewer give no loss; the DE bank stays with its calibration stamp and no correction
  // flag.
  if (n <= 2) {
    IQ(de + ctde::kApplied) = applied;
    return true;
  }
  keep(n, 15);
  const int nout = n;
  const int ldh = lift_sub(de, 1, "CTDH", nout, 2);
  const int ldc = lift_sub(lq(lq(lts, ctts::kLinkTI), ctti::kLinkDedx), 2, "CTDC", nout, 3);
  const int lds = lift_sub(lq(lq(lts, ctts::kLinkTI), ctti::kLinkDedx), 3, "CTDS", nout, 3);
  const int ldd = lift_sub(lq(lq(lts, ctts::kLinkTI), ctti::kLinkDedx), 4, "CTDD", nout, 2);
  const int de2 = lq(lq(lts, ctts::kLinkTI), ctti::kLinkDedx);
  if (ldh <= 0 || ldc <= 0 || lds <= 0 || ldd <= 0 || de2 <= 0) return true;
  // Neutral values, which stand if DXCDS finds no track parameters.
  std::vector<float> q(nout), t(nout), ds(nout, 1.0f), ang(nout, 0.0f);
  DXGDC(codes.data(), q.data(), nout);
  DXGDTI(codes.data(), t.data(), nout);
  // Track direction at every hit.
  float costh = 0;
  std::vector<float> swim(7 * static_cast<size_t>(nout));
  DXCDS(itrk, codes.data(), xyz.data(), swim.data(), nout, ds.data(), ang.data(), costh);
  // fabs guards the root against a cosine that rounding has put just above 1.
  const float sinth = std::sqrt(std::fabs(1 - costh * costh));
  const bool hist = DXFFRD.I(dx::kHistOn) != 0;
  for (int i = 0; i < nout; ++i) {
    // This bank keeps the raw charges, before scaling; CTDS gets the same hits after the
    // corrections.
    Q(ldc + i + 1) = q[i];
    if (hist) {
      HFILL(12, ps.mc && gn(11) != 0 ? q[i] / gn(11) + 0.5f : q[i], 0.0f, 1.0f);
      HFILL(13, static_cast<float>(sec[i]), static_cast<float>(wire[i]), 1.0f);
    }
    IQ(ldd + i + 1) = codes[i];
    q[i] *= ps.qscale;
  }
  // The charge of the other tracks must be on the same scale as q before DXQEFF uses the two
  // together.
  for (float& o : other) o *= ps.qscale;
  // Charge corrections in their order.
  const int32_t m = ps.mask;
  float occ = 0;
  if (m & dx::kOccupancy) {
    // Also sets occ, which the smearing of simulated data and the error in DXDDED use later;
    // without this step it stays 0.
    DXQEFF(q.data(), sec.data(), other.data(), q.data(), occ, nout);
    applied |= dx::kOccupancy;
  }
  // Simulated data: the mean expected loss of the particles behind the hits.
  float expected = 0;
  if (ps.mc) {
    std::vector<int32_t> map;
    std::vector<float> pt(nout), mt(nout), qt(nout);
    int ie = 1;
    DXGDCH(codes.data(), map, pt.data(), mt.data(), qt.data(), nout, ie);
    if (ie != 0) {
      REPORT("DXMAIN", 21, Severity::error, "Cheat words NOT available for rescaling. DX aborts.");
      // Ends the pass: tracks not reached yet get no result.
      return false;
    }
    float save[10];
    for (int k = 0; k < 10; ++k) save[k] = CJDX.R(k + 1), CJDX.R(k + 1) = gn(k + 1);
    int known = 0;
    double sum = 0;
    // Hits of one particle follow each other: the loss of the particle of
    // the hit before is taken again when momentum, mass and charge are the
    // same to the bit (the loss is a function of these and /CJDX/ alone).
    float last[3] = {}, last_e = 0;
    bool have_last = false;
    for (int i = 0; i < nout; ++i) {
      // A hit without a simulated momentum is left out of both the sum and the count.
      if (!(pt[i] > 0)) continue;
      const float now[3] = {pt[i], mt[i], qt[i]};
      if (!have_last || std::memcmp(now, last, sizeof now) != 0) {
        last_e = CJDEDX(pt[i], mt[i], qt[i]);
        std::copy(now, now + 3, last);
        have_last = true;
      }
      const float e = last_e;
      // A loss above 250 counts as 250; one that is not finite adds 0 but is still counted, so 8,
      // 10 and infinity average to 6.
      sum += std::isfinite(e) ? std::min(e, 250.0f) : 0.0f;
      ++known;
    }
    for (int k = 0; k < 10; ++k) CJDX.R(k + 1) = save[k];
    expected = known > 0 ? static_cast<float>(sum / known) : 0.0f;
  }
  if (ps.mc && (m & dx::kMcSmear)) {
    float fct = 1;
    DXMCSR(gn(33), gn(34) != 0 ? gn(34) : gn(32), gn(31), gn(32), gn(35), nout, occ, fct);
    for (float& x : q) x *= fct;
    applied |= dx::kMcSmear;
  }
  // One call serves both corrections; it is given the mask to tell them apart, and applied to
  // record them.
  if (m & (dx::kSatur | dx::kAngle)) DXANGL(q.data(), ang.data(), costh, t.data(), q.data(), nout, m, applied);
  if (m & dx::kAtten) DXATT(q.data(), t.data(), q.data(), nout), applied |= dx::kAtten;
  if (m & dx::kWireGain) DXRELG(q.data(), sec.data(), wire.data(), q.data(), nout), applied |= dx::kWireGain;
  bool density = false;
  if (m & dx::kDensity) {
    int ie = 1;
    DXDENS(q.data(), sec.data(), wire.data(), q.data(), nout, ie);
    if (ie == 0) density = true, applied |= dx::kDensity;
  }
  // Stands in for the density correction: it runs when that was not asked for or when DXDENS
  // reported failure, so the two are not both applied.
  if ((m & dx::kSectorGain) && !density)
    DXRELS(q.data(), sec.data(), wire.data(), q.data(), nout), applied |= dx::kSectorGain;
  if (m & dx::kStagger) DXQWB(codes.data(), q.data(), sec.data(), wire.data(), q.data(), nout), applied |= dx::kStagger;
  // A track inclined to the beam runs 1/sin theta further past a wire, and its charge is brought
  // back to unit length: with cos theta 0.6 a charge of 10 becomes 8.
  if (m & dx::kSinTheta) {
    for (float& x : q) x *= sinth;
    applied |= dx::kSinTheta;
  }
  if (m & dx::kDsFactor) {
    for (int i = 0; i < nout; ++i) q[i] *= ds[i];
    applied |= dx::kDsFactor;
  }
  if ((m & dx::kLogTerm) && sinth > 0) {
    const float k = gn(42) > 0 ? gn(42) : gn(1);
    for (int i = 0; i < nout; ++i)
      if (ds[i] > 0 && DXCONS.R(49) != 0) q[i] += k * std::log(ds[i] * sinth / DXCONS.R(49));
    applied |= dx::kLogTerm;
  }
  if (m & dx::kAsym) DXASYM(q.data(), sec.data(), wire.data(), costh, q.data(), nout), applied |= dx::kAsym;
  // Stored after the last correction by hit; what follows changes the mean and not the single
  // charges.
  for (int i = 0; i < nout; ++i) Q(lds + i + 1) = q[i];
  // Truncation.
  std::vector<int32_t> index(nout, 0);
  int nused = 0, ie = 0;
  const float flo = gn(21), fhi = gn(22);
  // Picks the hits by rank of charge and returns their positions in q, counted from 1.
  DXTRVC(q.data(), nout, flo, fhi, index.data(), nused, ie);
  for (int k = 0; k < nused; ++k) IQ(ldh + k + 1) = index[k];
  float dedx = DXTRMN(q.data(), nout, index.data(), nused);
  const float kappa = Q(lts + ctts::kKappa), var_kappa = Q(lts + ctts::kCov), var_tanl = Q(lts + ctts::kVarTanl);
  // Keeps 1/kap finite for a nearly straight track without losing the sign.
  const float kap = std::fabs(kappa) < 1e-9f ? (kappa < 0 ? -1e-9f : 1e-9f) : kappa;
  const float tl = Q(lts + ctts::kTanl), p = Q(lts + ctts::kP);
  // Relative variance of p from curvature and tan lambda, with no term for their correlation. For
  // kappa 0.5, variance 0.0001 and tan lambda 0 it is 4 x 0.0001 = 0.0004, so sigp is 2 percent of
  // p.
  const double vp = (1.0 / kap) * (1.0 / kap) * var_kappa + std::pow(tl / (1 + tl * tl), 2) * var_tanl;
  const float sigp = static_cast<float>(std::fabs(p) * std::sqrt(std::max(0.0, vp)));
  if (m & dx::kTruncCorr) {
    const float pc[2] = {gn(23), gn(24)};
    dedx = QGDXTC(dedx, nout, nused, flo, fhi, pc);
    applied |= dx::kTruncCorr;
  }
  if (m & dx::kHitCount) {
    // If constants 25 to 27 are all zero, the parameters become 1, 0, 0 and DXNHIT returns 1,
    // which leaves the loss unchanged.
    float pn[3] = {gn(25) == 0 ? 1.0f : gn(25), gn(26), gn(27)};
    dedx *= DXNHIT(nout, costh, pn);
    applied |= dx::kHitCount;
  }
  if (m & dx::kObsolete) {
    REPORT("DXMAIN", 17, Severity::error, "Obsolete DX data base used. DX aborts.");
    return false;
  }
  // Shrinks the distance from the expected loss by sin theta to a power, at most by a factor of
  // five: a loss of 12 with 10 expected, sin theta 0.5 and power 1 becomes 11.
  if (ps.mc && (m & dx::kMcSmear) && gn(36) > 0)
    dedx = (dedx - expected) * std::max(0.2f, static_cast<float>(std::pow(sinth, gn(36)))) + expected;
  if (m & dx::kMomPhi) dedx = dx_momentum_phi(dedx, std::fabs(p), Q(lts + ctts::kPhi0), costh), applied |= dx::kMomPhi;
  if (dedx < 0) dedx = 0;
  const float sigma = DXDDED(dedx, nout, occ, costh, var_tanl, IQ(lts + ctts::kNcv));
  if (hist)
    for (int k = 0; k < nused; ++k)
      HFILL(14, static_cast<float>(sec[index[k] - 1]), static_cast<float>(wire[index[k] - 1]), 1.0f);
  Q(de2 + ctde::kDedx) = dedx;
  Q(de2 + ctde::kError) = sigma;
  Q(de2 + ctde::kHits) = static_cast<float>(nout);
  Q(de2 + ctde::kOccupancy) = (m & dx::kOccupancy) ? occ : 0.0f;
  for (int k = 0; k < 5; ++k) Q(de2 + ctde::kWeights + k) = 0.0f;
  // A track without momentum keeps five zero weights, and the logarithm below needs a momentum
  // above zero.
  if (std::fabs(p) > 1e-6f) {
    float w[5] = {};
    weights(dedx, sigma, std::fabs(p), sigp, w);
    for (int k = 0; k < 5; ++k) Q(de2 + ctde::kWeights + k) = w[k];
    if (hist) {
      if (ps.ct) HFILL(1, std::log10(std::fabs(p)), dedx, 1.0f);
      // Applies the shift of two units per species that the axis of histogram 3 was booked for.
      for (int k = 0; k < 5; ++k) HFILL(3, w[k] + 2.0f * k * (w[k] < 0 ? -1.0f : 1.0f), 0.0f, 1.0f);
    }
  }
  IQ(de2 + ctde::kApplied) = applied;
  int32_t ldh2 = lq(de2, 1);
  // The index bank was booked for nout hits before the truncation was known, and the unused tail
  // is given back: 100 hits with 60 used means a change of -40 words.
  if (ldh2 > 0 && nused < nout) MZPUSH(GCBANK.I(gcbank::IXSTOR), ldh2, 0, nused - nout, "I");
  if (ps.mc && RCLINK.I(lk::kMC) > 0) {
    std::vector<int32_t> tr(nout + 2);
    DXGDT(codes.data(), tr.data(), nout);
    // Two words more than there are hits; the first of them, tr[nout], names the simulated track
    // whose particle is looked up below.
    const int ldt = lift_sub(lq(lq(lts, ctts::kLinkTI), ctti::kLinkDedx), 5, "CTDT", nout + 2, 2);
    if (ldt > 0)
      for (int i = 0; i < nout + 2; ++i) IQ(ldt + i + 1) = tr[i];
    const int pdg = tr[nout] > 0 ? dx_sim_particle(tr[nout]) : 0;
    const int* at = std::find(kPdg, kPdg + 41, pdg);
    if (pdg != 0 && at != kPdg + 41 && hist) {
      const int gen = species(kNum[at - kPdg]);
      int meas = 0;
      float big = 1e-6f;
      for (int k = 1; k <= 5; ++k) {
        // Signs are ignored, as the weights may be negative. With >= a tie goes to the later
        // species, and if no weight reaches 1e-6 the measured species stays 0.
        const float wk = std::fabs(Q(de2 + ctde::kWeights - 1 + k));
        if (wk >= big) big = wk, meas = k;
      }
      // A table: the front end's HFILL does not fill it; the registry does.
      hbook::fill(4, static_cast<float>(gen), static_cast<float>(meas), 1.0f);
    }
  }
  return true;
}

}  // namespace

void DXMAIN() {
  const int top = DXLINK.I(1);
  if (top <= 0) {
    REPORT("DXMAIN", 1, Severity::error, "NO charged track top bank found. DX aborts.");
    return;
  }
  const int ntrk = nd(top) >= 1 ? IQ(top + 1) : 0;
  if (ntrk <= 0) {
    if (debug_on()) REPORT("DXMAIN", 2, Severity::warning, "NO tracks found in charged track bank.");
    return;
  }
  Pass ps;
  ps.ct = DXFFRD.I(dx::kPassCT) != 0;
  ps.mc = DXFFRD.I(dx::kMc) != 0;
  // Must come before the constants are read: the bank links used below and by gn are looked up in
  // DXLICO.
  if (DXDSSL() != 0) {
    REPORT("DXMAIN", 3, Severity::error, "NO calibration data structure found. DX aborts.");
    return;
  }
  const int dct = DXLICO.I(dx::kDXCT);
  ps.version = IQ(dct + 3);
  ps.mask = IQ(dct + 4);
  int32_t digi = IQ(dct + 5);
  double alpha = gn(41);
  // Real CT data must have been digitised with the settings the calibration was made for; a
  // nonzero steering word 9 turns the comparison off.
  if (ps.ct && !ps.mc && dx::steer(9) == 0) {
    const int dg = lq(lq(RCLINK.I(lk::kDA), 2), 3);
    if (dg <= 0) {
      REPORT("DXMAIN", 18, Severity::error, "No CJ RAW data found. DX aborts.");
      return;
    }
    if (digi == 0) {
      // Packs 20 into bits 1 to 5, 80 into bits 6 to 12 and sets bits 13 to 16, which makes 64020.
      digi = 20 | (80 << 5) | (0xF << 12);
      if (first_pass()) REPORT("DXMAIN", 20, Severity::warning, "CJ processing parameters not found in DX data base. Defaults used.");
    }
    const uint32_t a = static_cast<uint32_t>(nd(dg) >= 4 ? IQ(dg + 4) : 0), b = static_cast<uint32_t>(digi);
    // Bits count from 1: on the default word, bits(w, 6, 7) shifts by 5, keeps seven bits and
    // gives 80.
    auto bits = [](uint32_t w, int from, int len) { return (w >> (from - 1)) & ((1u << len) - 1); };
    // The two numbers and bit 17 must agree, while of the pairs 13/14 and 15/16 one matching bit
    // each is enough.
    const bool same = bits(a, 1, 5) == bits(b, 1, 5) && bits(a, 6, 7) == bits(b, 6, 7) &&
                      (bits(a, 13, 1) == bits(b, 13, 1) || bits(a, 14, 1) == bits(b, 14, 1)) &&
                      (bits(a, 15, 1) == bits(b, 15, 1) || bits(a, 16, 1) == bits(b, 16, 1)) &&
                      bits(a, 17, 1) == bits(b, 17, 1);
    if (!same) {
      REPORT("DXMAIN", 19, Severity::error, "CJ digits and DX data base inconsistent. DX aborts.");
      return;
    }
  }
  if (ps.mc) {
    alpha = CJDPAR.R(56);
    const int sim = RCLINK.I(lk::kMC);
    if (sim <= 0 || nd(sim) < 7) {
      // Neither a missing nor an old version stops the pass; both are just reported.
      REPORT("DXMAIN", 4, Severity::warning, "Cannot get SZELM version number. Defaults used.");
    } else if (IQ(sim + 7) < 133) {
      REPORT("DXMAIN", 21, Severity::error, "Obsolete Monte Carlo data used (< SZELM133).");
    }
    if (first_pass()) REPORT("DXMAIN", 6, Severity::info, f::format("MC resolution set to ", f::F(4, 2, 100 * gn(31)), " %"));
    // Here the scale divides, so the default of 20 and the factor 0.05 are the same value. The
    // cosine of alpha is divided out as well unless it is zero.
    const float qs = CJDPAR.R(182), ca = static_cast<float>(std::fabs(std::cos(alpha)));
    if (qs == 0) {
      ps.qscale = ca != 0 ? 0.05f / ca : 0.05f;
      if (first_pass()) {
        REPORT("DXMAIN", 7, Severity::warning, "Probably missing constant record.");
        REPORT("DXMAIN", 8, Severity::warning, "Bad CJ detector parameters: QSCALE =  0.0");
        REPORT("DXMAIN", 8, Severity::warning, "              Default used: QSCALE = 20.0");
      }
    } else {
      ps.qscale = ca != 0 ? 1.0f / (qs * ca) : 1.0f / qs;
    }
  } else {
    ps.qscale = gn(11);
  }
  const double ca = std::cos(alpha);
  for (int s = 1; s <= 24; ++s) {
    // Centre of sector s in steps of 15 degrees: 7.5 for sector 1 and 352.5 for sector 24.
    const double ph = ((s - 1) * 15 + 7.5) * kDeg;
    DXCONS.R(s) = static_cast<float>(std::cos(ph + alpha) / ca);
    DXCONS.R(s + 24) = static_cast<float>(std::sin(ph + alpha) / ca);
  }
  DXCONS.R(49) = static_cast<float>(ca);
  if (ps.ct && (ps.mask & dx::kOccupancy)) {
    for (int s = 1; s <= 24; ++s) {
      const int dg = lq(lq(RCLINK.I(lk::kDA), 2), 3), ls = lq(dg, s), lc = lq(ls, 6);
      // The hit count of the sector bank is limited to the length of the charge bank, so the loop
      // stays inside it.
      const int nh = ls > 0 && nd(ls) >= 1 ? std::min(IQ(ls + 1), nd(lc)) : 0;
      for (int h = 1; h <= nh; ++h) ps.sum[s - 1] += static_cast<float>(IQ(lc + h));
    }
  }
  // The same version byte that lift_de writes, for the CF tracks.
  const int32_t start = static_cast<int32_t>((static_cast<uint32_t>(ps.version) & 0xFFu) << 24);
  // The track count is capped by the number of structural links the top bank really has.
  for (int i = 1; i <= ntrk && i <= IQ(top - 2); ++i) {
    // The top bank is taken from DXLINK again for every track instead of from the local top, since
    // the work on a track books banks.
    const int lts = lq(DXLINK.I(1), i);
    if (lts <= 0 || nd(lts) < 39 || IQ(lts + 3) < 0) continue;
    if (!ps.ct) {
      cf_track(lts, i, start);
      continue;
    }
    if (!ct_track(ps, lts, i)) break;
  }
  DXFFRD.I(dx::kFirst) = 0;
}
