// The tracks of the CX finders: counting, the uniform track record from
// any of the eight sources, the quality cuts, the helix arrays of the fits
// and the removal of the z-vertex constraint from DST tracks.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "libs/qw.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "tracking/vertex/cx/detail/cxutil.hpp"

namespace {

using fortran::I;
using namespace cx::detail;
namespace zb = zebra::bank;

constexpr int kMaxI = 22, kMaxR = 79;

using fortran::nint;

// The field for CV tracks, kept once found.
float& cv_field() {
  static float b = 4.35f;
  return b;
}

// Tests the 16 bit of the fit type: 17 and 48 have it, as 48 % 32 = 16, while 33 has not. A
// negative type gives a negative remainder and counts as unconstrained.
bool constrained(int32_t ftyp) { return ftyp % 32 >= 16 && ftyp % 32 <= 31; }

// Words of a fetched CTRK block by name.
struct Ctrk {
  int32_t iw[kMaxI] = {};
  float rw[kMaxR] = {};
  int ni = 0, nr = 0;
  int32_t i(int32_t pos) const { return iword(iw, ni, pos); }
  float r(int32_t pos) const { return rword(rw, nr, pos); }
  // A block without real words counts as missing, since the helix is stored there.
  bool fetch(int n) {
    QGFBLK("CTRK", n, kMaxI, iw, ni, kMaxR, rw, nr);
    return nr > 0;
  }
};

// Positions of the covariance elements in a CTRK block, as the lower triangle row by row: 11, 21,
// 22, 31 and so on. Element 44 thus has index 9, 54 index 13 and 55 index 14. The table is filled
// again on each call because QGCRPA may have changed, and the returned pointer refers to one
// shared array.
const int32_t* em_positions() {
  static int32_t p[15];
  const auto& c = QGCRPA;
  const int32_t v[15] = {c.JCEM11, c.JCEM21, c.JCEM22, c.JCEM31, c.JCEM32, c.JCEM33, c.JCEM41, c.JCEM42,
                         c.JCEM43, c.JCEM44, c.JCEM51, c.JCEM52, c.JCEM53, c.JCEM54, c.JCEM55};
  for (int k = 0; k < 15; ++k) p[k] = v[k];
  return p;
}

// The per-track CSCT bank of track i in the chain at link 3 of CS.
int csct(int i) {
  const int lcs = cd_top(lk::kCS, 9);
  // Remembering the visited addresses ends the search if a damaged chain leads back into itself.
  std::unordered_set<int> seen;
  for (int l = zb::down(lcs, 3); zb::live(l) && seen.insert(l).second; l = LQ(l))
    if (zb::iword(l, 1) == i) return l;
  return 0;
}

// Words 41-45 of a bank (the z fit before the constraint) in place of the
// constrained TANL, Z0 and their errors.
void unconstrained_z(int l, float* rw) {
  rw[13] = Q(l + 41);
  rw[14] = Q(l + 42);
  rw[24] = Q(l + 43);
  rw[28] = Q(l + 44);
  rw[29] = Q(l + 45);
}

// The words of one bank, the bank checked once: a word it does not have,
// or any word of an address that is no live bank, reads as 0.
struct Words {
  int l, n;
  explicit Words(int bank) : l(bank), n(zb::nd(bank)) {}
  int32_t i(int k) const { return k >= 1 && k <= n ? IQ(l + k) : 0; }
  float r(int k) const { return k >= 1 && k <= n ? Q(l + k) : 0.0f; }
};

void warn(int code, const std::string& text, int value) {
  REPORT("CXUFIL", code, Severity::warning, fortran::format(" ", text, I(8, value)));
}

}  // namespace

namespace cx::detail {
// Prefers the bank at link 2 of the track's CSCT bank, then the one at link 1, and otherwise falls
// back to the CT summary of the same track number. Source 6 or 7 can therefore deliver a plain CT
// track.
int cs_or_ct(int i) {
  const int lt = csct(i);
  if (lt > 0) {
    int lf = zb::down(lt, 2);
    if (lf <= 0) lf = zb::down(lt, 1);
    if (lf > 0) return lf;
  }
  return ct_summary(i);
}
}  // namespace cx::detail

// A negative argument asks for the current source, which is returned in i. Any other value is
// stored without a range check; CXBAT refuses to run with one above 7.
void CXINCH(int& i) {
  if (i < 0) {
    i = cx::icxuse();
    return;
  }
  cx::icxuse() = i;
  if (CRO.I(cro::kDebug) >= 2)
    REPORT("CXINCH", 1, Severity::warning, fortran::format("ICXUSE changed to new value of ", I(3, i)));
}

// Gives the number of tracks of the current source, 0 when its banks are missing or the source is
// unknown. Track numbers from 1 to this count are what CXTFIL can be asked for.
void CXNTRK(int& n) {
  n = 0;
  int l = 0;
  switch (cx::icxuse()) {
    case 0:
    case 4:
      QGNBLK("CTRK", n);
      if (n < 0) n = 0;
      return;
    case 1:
    case 5: l = ct_top(); break;
    case 2: l = zb::down(cd_top(lk::kCJ, 2), 4); break;
    case 3: l = zb::down(zb::down(cd_top(lk::kCV, 1), 2), 1); break;
    case 6:
    case 7: l = cd_top(lk::kCS, 9); break;
    default: return;
  }
  if (l <= 0) return;
  n = zb::iword(l, 1);
  // A count beyond the bank's links has no tracks behind it.
  if (n < 0) n = 0;
  int most = zb::ns(l);
  // CS tracks can come from the CSCT chain or, through cs_or_ct, from CT, so the larger of the two
  // sets the limit. With a stored count of 30, a chain of 12 and 25 CT links, the result is 25.
  if (cx::icxuse() == 6 || cx::icxuse() == 7)
    most = std::max(zb::chain_length(zb::down(l, 3)), zb::ns(ct_top()));
  if (n > most) n = most;
}

// Takes the primary vertex back out of the z fit of a constrained track. iflag is 0 on success, 1
// when the track is not constrained or there is no GNRL block, and 2 when the calculation fails.
// The output begins as a copy of the input and is changed only on success, so the other cases
// return the original track. The output arrays must hold ni and nr words.
void CXUNCZ(int ni, int nr, const int32_t* iwin, const float* rwin, int32_t* iwout, float* rwout, int& iflag) {
  iflag = 1;
  for (int k = 0; k < ni; ++k) iwout[k] = iwin[k];
  for (int k = 0; k < nr; ++k) rwout[k] = rwin[k];
  const auto& ci = QGCIPA;
  const auto& cr = QGCRPA;
  const int32_t ftyp = iword(iwin, ni, ci.JCFTYP);
  if (ftyp <= 0 || (ftyp / 16) % 2 == 0) return;
  int32_t gi[88] = {};
  float gr[55] = {};
  int ngi = 0, ngr = 0;
  QGFBLK("GNRL", 1, 88, gi, ngi, 55, gr, ngr);
  if (ngr <= 0) return;
  iflag = 2;
  const auto& gp = QGGRPA;
  const float vx = rword(gr, ngr, gp.JGVX), vy = rword(gr, ngr, gp.JGVY), vz = rword(gr, ngr, gp.JGVZ);
  const float ve33 = rword(gr, ngr, gp.JGVE33);
  // The test is written as a negation so that a NaN is refused together with negative values
  // before the square root.
  if (!(ve33 >= 0) || !std::isfinite(ve33)) return;
  const float sigz = std::sqrt(ve33);
  auto r = [&](int32_t pos) { return rword(rwin, nr, pos); };
  const float kapp = r(cr.JCKAPP), phi0 = r(cr.JCPHI0), d0 = r(cr.JCD0);
  const float tl_old = r(cr.JCTLAM);
  const float s = QWCIRB(kapp, phi0, d0, vx, vy);
  const float sz[2] = {tl_old, r(cr.JCZ0)};
  const float csz[3] = {r(cr.JCEM44), r(cr.JCEM54), r(cr.JCEM55)};
  float szo[2] = {}, cszo[3] = {}, dchi = 0;
  int fl = 1;
  // TANL and Z0 go in with their three covariance elements and come out without the vertex
  // measurement vz and its error; dchi is the matching change of chi**2.
  QWUCSZ(sz, csz, s, vz, sigz, szo, cszo, dchi, fl);
  if (fl != 0) return;
  const float tl = szo[0];
  const float px = r(cr.JCPX), py = r(cr.JCPY), pz_old = r(cr.JCPZ);
  // The transverse momentum does not change, so pz scales with TANL: from 0.5 to 0.4 a pz of 1.0
  // becomes 0.8. For an old TANL of 0 the ratio does not exist and pz is formed from px and py.
  const float pz = tl_old != 0 ? pz_old / tl_old * tl : std::sqrt(px * px + py * py) * tl;
  const float p = std::sqrt(pz * pz + px * px + py * py);
  // Adds the errors from TANL and from the curvature in quadrature. As pz / tl is the transverse
  // momentum pt, the first term is (pt * pz / p)**2 times the variance of TANL. A term whose
  // divisor would be 0 is left out.
  double dp2 = 0;
  if (p > 0 && tl != 0) dp2 += std::pow(static_cast<double>(pz), 4) / (double(p) * p * tl * tl) * cszo[0];
  if (kapp != 0) dp2 += double(p) * p * r(cr.JCEM11) / (double(kapp) * kapp);
  const float dp = static_cast<float>(std::sqrt(std::max(0.0, dp2)));
  float dedx = r(cr.JCDEDX), dded = r(cr.JCDDED);
  // The dE/dx depends on the dip angle and is corrected to the new TANL; its error is scaled by
  // the same ratio, which needs a nonzero old value.
  if (dedx != 0) {
    float dnew = dedx;
    QGCHCR(dedx, tl_old, tl, dnew);
    dded = dnew / dedx * dded;
    dedx = dnew;
  }
  const int32_t nhcv = iword(iwin, ni, ci.JCNHCV);
  // Hit counts of a damaged record may be anything: summed wide.
  const int64_t n = int64_t{iword(iwin, ni, ci.JCNHCJ)} + iword(iwin, ni, ci.JCNHCZ) + nhcv % 100 + nhcv / 100;
  float chi3 = r(cr.JCCHI3);
  // chi3 is kept per degree of freedom, and removing the constraint takes one away. With n = 20,
  // chi3 = 1.05 and dchi = -2.05 the new value is (21 * 1.05 - 2.05) / 20 = 1.0.
  if (n != 0) chi3 = (static_cast<float>(n + 1) * chi3 + dchi) / static_cast<float>(n);
  // All results are checked before the first one is stored, so a track is never left with a
  // mixture of old and new words.
  const float out[] = {tl, szo[1], cszo[0], cszo[1], cszo[2], pz, p, dp, dedx, dded, chi3};
  for (float v : out)
    if (!std::isfinite(v)) {
      for (int k = 0; k < nr; ++k) rwout[k] = rwin[k];
      return;
    }
  set_rword(rwout, nr, cr.JCTLAM, tl);
  set_rword(rwout, nr, cr.JCZ0, szo[1]);
  set_rword(rwout, nr, cr.JCEM44, cszo[0]);
  set_rword(rwout, nr, cr.JCEM54, cszo[1]);
  set_rword(rwout, nr, cr.JCEM55, cszo[2]);
  set_rword(rwout, nr, cr.JCPZ, pz);
  set_rword(rwout, nr, cr.JCP, p);
  set_rword(rwout, nr, cr.JCDP, dp);
  set_rword(rwout, nr, cr.JCDEDX, dedx);
  set_rword(rwout, nr, cr.JCDDED, dded);
  set_rword(rwout, nr, cr.JCCHI3, chi3);
  // Taking off 16 clears the constraint bit, so 17 becomes 1 and a second call returns with iflag
  // 1.
  set_iword(iwout, ni, ci.JCFTYP, ftyp - 16);
  iflag = 0;
}

// Fills one record layout whatever the source: words 1 to 10 in iw, words 11 to 47 in rw, with
// word k at index k - 1. The caller provides 10 and 47 elements. istat is 0 on success, 1 for a CT
// track without dE/dx, -1 when the track is not found and -2 when its constraint could not be
// removed. The CS sources set nothing beyond word 40, so the caller should clear the arrays first,
// as CXTRCT does.
void CXTFIL(int i, int32_t* iw, float* rw, int& istat) {
  istat = -1;
  const int src = cx::icxuse();
  switch (src) {
    case 0:
    case 4: {
      Ctrk t;
      if (!t.fetch(i)) return;
      const auto& ci = QGCIPA;
      const auto& cr = QGCRPA;
      if (src == 0 && constrained(t.i(ci.JCFTYP))) {
        Ctrk u;
        int fl = 1;
        CXUNCZ(t.ni, t.nr, t.iw, t.rw, u.iw, u.rw, fl);
        if (fl != 0) {
          istat = -2;
          return;
        }
        u.ni = t.ni;
        u.nr = t.nr;
        t = u;
      }
      const int32_t nhcv = t.i(ci.JCNHCV), nhcj = t.i(ci.JCNHCJ), nhcz = t.i(ci.JCNHCZ);
      // Each digit of the code marks a detector. A track with CZ hits and both silicon counts
      // above 0, but no CV hits, gets 100 + 1000 + 2 * 10000 = 21100, and CXTRCT reads the 2 back
      // for its silicon cut.
      int32_t code = 100;
      if (nhcv % 20 > 0) code += 1;
      if (nhcv > 100) code += 10;
      if (nhcz > 0) code += 1000;
      // A shorter block does not have the silicon words, and the track then counts as having no
      // silicon hits.
      if (t.ni >= ci.JCSIH2 && ci.JCSIH2 >= 1) {
        if (t.i(ci.JCSIH1) > 0) code += 10000;
        if (t.i(ci.JCSIH2) > 0) code += 10000;
      }
      iw[0] = code;
      iw[1] = -999;
      iw[2] = t.i(ci.JCFTYP);
      // Counts read from the event may be anything: summed wide, then held
      // to the word's range.
      const int64_t total = int64_t(nhcj) + nhcz + nhcv % 100 + nhcv / 100;
      iw[3] = static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
      iw[4] = nhcv;
      iw[5] = nhcj;
      iw[6] = nhcz;
      iw[7] = iw[8] = iw[9] = -999;
      const int32_t helix[5] = {cr.JCKAPP, cr.JCPHI0, cr.JCD0, cr.JCTLAM, cr.JCZ0};
      for (int k = 0; k < 5; ++k) rw[10 + k] = t.r(helix[k]);
      const int32_t* em = em_positions();
      for (int k = 0; k < 15; ++k) rw[15 + k] = t.r(em[k]);
      rw[30] = t.r(cr.JCCHIR);
      rw[31] = t.r(cr.JCCHI3);
      rw[32] = -999.0f;
      rw[33] = t.r(cr.JCPX);
      rw[34] = t.r(cr.JCPY);
      rw[35] = t.r(cr.JCPZ);
      rw[36] = -999.0f;
      rw[37] = t.r(cr.JCP);
      rw[38] = std::sqrt(rw[33] * rw[33] + rw[34] * rw[34]);
      // The charge has the opposite sign to the curvature; a curvature of exactly 0 gives -1.
      rw[39] = rw[10] >= 0 ? -1.0f : 1.0f;
      const int32_t dedx[7] = {cr.JCDEDX, cr.JCDDED, cr.JCWDE, cr.JCWDMU, cr.JCWDPI, cr.JCWDK, cr.JCWDP};
      for (int k = 0; k < 7; ++k) rw[40 + k] = t.r(dedx[k]);
      istat = 0;
      return;
    }
    case 1:
    case 5: {
      const int l = ct_summary(i);
      if (l <= 0) return;
      const int nd = zb::nd(l);
      const Words b(l);
      for (int k = 1; k <= 10; ++k) iw[k - 1] = b.i(k);
      for (int k = 11; k <= 40; ++k) rw[k - 1] = b.r(k);
      // Only a bank with at least 45 words carries the fit made before the constraint. A shorter
      // one is used as stored, and its fit type keeps the constraint bit.
      if (src == 1 && nd >= 45) {
        if (constrained(iw[2])) iw[2] -= 16;
        unconstrained_z(l, rw);
      }
      const int lde = zb::down(zb::down(l, 4), 1);
      if (lde <= 0) {
        istat = 1;
        return;
      }
      // Picks the dE/dx words in the order that the QG branch uses: the value, its error, then the
      // weights.
      const int from[7] = {1, 2, 8, 7, 6, 5, 4};
      const Words de(lde);
      for (int k = 0; k < 7; ++k) rw[40 + k] = de.r(from[k]);
      istat = 0;
      return;
    }
    case 6:
    case 7: {
      const int l = cs_or_ct(i);
      if (l <= 0) return;
      const Words b(l);
      for (int k = 1; k <= 10; ++k) iw[k - 1] = b.i(k);
      for (int k = 11; k <= 40; ++k) rw[k - 1] = b.r(k);
      if (src == 6 && zb::nd(l) >= 45) {
        if (constrained(iw[2])) iw[2] -= 16;
        unconstrained_z(l, rw);
      }
      istat = 0;
      return;
    }
    case 2: {
      const int l = cjtk(i);
      if (l <= 0) return;
      const Words b(l);
      // The CJ bank holds these counts and codes as reals, so they are converted, not copied.
      for (int k = 1; k <= 10; ++k) iw[k - 1] = zb::int_part(b.r(k));
      for (int k = 11; k <= 40; ++k) rw[k - 1] = b.r(k);
      for (int k = 41; k <= 47; ++k) rw[k - 1] = 0;
      istat = 0;
      return;
    }
    case 3: {
      const int l = cvtk(i);
      if (l <= 0) return;
      const Words words(l);
      for (int k = 1; k <= 10; ++k) iw[k - 1] = words.i(k);
      for (int k = 11; k <= 33; ++k) rw[k - 1] = words.r(k);
      const int dac = RCLINK.I(lk::kDAC);
      if (zb::ns(dac) >= 19) {
        const int lmagf = zb::down(zb::down(dac, 19), 1);
        if (lmagf > 0) cv_field() = zb::rword(lmagf, 1);
      }
      const float b = cv_field(), kappa = rw[10], phi0 = rw[11], tanl = rw[13];
      float pt = 45.0f;
      // The momentum comes from the field and the curvature: 4.35 and 0.001 give 0.00015 * 4.35 /
      // 0.001 = 0.6525. Below a curvature of 1e-6 the track is practically straight, and 45 is
      // kept in place of a huge or infinite value.
      if (std::fabs(kappa) >= 1e-6f) pt = std::fabs(0.00015f * b / kappa);
      rw[39] = kappa >= 0 ? -1.0f : 1.0f;
      rw[33] = pt * std::cos(phi0);
      rw[34] = pt * std::sin(phi0);
      rw[35] = pt * tanl;
      rw[38] = pt;
      rw[37] = std::sqrt(rw[35] * rw[35] + pt * pt);
      rw[36] = std::sqrt(rw[37] * rw[37] + 0.019460252f);
      for (int k = 41; k <= 47; ++k) rw[k - 1] = 0;
      istat = 0;
      return;
    }
    default: istat = 0; return;
  }
}

// Decides whether a track is good enough for the finders. Without a constants bank there are no
// cuts and every track passes. The cuts are numbered as in category 4 of the CXCUTS menu.
void CXTRCT(int i, bool& ok) {
  ok = false;
  if (cx::cxc() <= 0) {
    ok = true;
    return;
  }
  int32_t iw[10] = {};
  float rw[47] = {};
  int istat = 0;
  CXTFIL(i, iw, rw, istat);
  if (istat == -2) {
    REPORT("CXTRCT", 1, Severity::warning, fortran::format(" CXTFIL could not unconstrain track ", I(8, i)));
    return;
  }
  if (istat < 0) {
    REPORT("CXTRCT", 2, Severity::warning, fortran::format(" CXTFIL could not find track ", I(8, i)));
    return;
  }
  if (iw[2] < 0) return;
  auto c = [](int k) { return cx::cut(cx::cTqual + k - 1); };
  // The cuts are written as negated conditions so that a NaN in the record fails them too. Limits
  // are inclusive: with the default of 20 hits, a track with exactly 20 passes.
  if (!(iw[3] >= nint(c(1)))) return;
  if (!(rw[38] >= c(2))) return;
  if (!(std::fabs(rw[13]) <= c(3))) return;
  if (!(std::fabs(rw[14]) <= c(4))) return;
  if (!(rw[37] <= c(5))) return;
  if (!(iw[4] % 100 >= nint(c(6)))) return;
  if (!(iw[4] / 100 >= nint(c(7)))) return;
  if (!(iw[5] >= nint(c(8)))) return;
  if (!(iw[6] >= nint(c(9)))) return;
  if (!(rw[30] <= c(11))) return;
  if (!((iw[0] / 10000) % 10 >= nint(c(12)))) return;
  float pos[9];
  int bstat = -1;
  CXBPOS(pos, bstat);
  float d0 = rw[12];
  // Refers d0 to the beam spot in place of the origin. For phi0 = 0 and a spot at (0.1, 0.2) the
  // value drops by 0.2. Without a known position the stored d0 is cut on.
  if (bstat >= 0) d0 = rw[12] + pos[0] * std::sin(rw[11]) - pos[1] * std::cos(rw[11]);
  if (!(std::fabs(d0) <= c(10))) return;
  ok = true;
}

// Collects the fit input in the order of itrk: 5 helix parameters per track in par and 15
// covariance elements in cov, which must have room for ntrk of each. The source is the argument
// iflag, not the current ICXUSE. The first failure ends the loop with ierr 1, and the tracks
// before it are already filled, so the arrays may be used only when ierr is 0.
void CXUFIL(int ntrk, const int32_t* itrk, int iflag, float* par, float* cov, int& ierr) {
  ierr = 1;
  for (int k = 0; k < ntrk; ++k) {
    float* p = par + 5 * k;
    float* c = cov + 15 * k;
    const int it = itrk[k];
    // The numbers -1 and -2 stand for no measured track; CXBMTK supplies their parameters,
    // whatever the source.
    if (it == -1 || it == -2) {
      CXBMTK(it, p, c);
      continue;
    }
    switch (iflag) {
      case 0:
      case 4: {
        int nblk = 0;
        QGNBLK("CTRK", nblk);
        if (nblk > 200) {
          warn(1, "Too many CTRK blocks = ", nblk);
          return;
        }
        Ctrk t;
        if (!t.fetch(it)) {
          warn(2, "CTRK block missing = ", it);
          return;
        }
        const auto& cr = QGCRPA;
        if (iflag == 0 && t.i(QGCIPA.JCFTYP) % 32 >= 16) {
          Ctrk u;
          int fl = 1;
          CXUNCZ(t.ni, t.nr, t.iw, t.rw, u.iw, u.rw, fl);
          if (fl != 0) {
            warn(5, "Unconstraint fails for track ", it);
            return;
          }
          u.ni = t.ni;
          u.nr = t.nr;
          t = u;
        }
        const int32_t helix[5] = {cr.JCKAPP, cr.JCPHI0, cr.JCD0, cr.JCTLAM, cr.JCZ0};
        for (int m = 0; m < 5; ++m) p[m] = t.r(helix[m]);
        const int32_t* em = em_positions();
        for (int m = 0; m < 15; ++m) c[m] = t.r(em[m]);
        break;
      }
      case 1:
      case 5:
      case 2:
      case 3:
      case 6:
      case 7: {
        int l = 0;
        if (iflag == 1 || iflag == 5) l = ct_summary(it);
        if (iflag == 2) l = cjtk(it);
        if (iflag == 3) l = cvtk(it);
        if (iflag == 6 || iflag == 7) l = cs_or_ct(it);
        if (l <= 0) {
          warn(3, iflag >= 6 ? "CS track bank missing = " : "CTTS track bank missing = ", it);
          return;
        }
        // Words 11 to 15 are the helix and 16 to 30 its covariance, the same places as in the
        // record of CXTFIL.
        for (int m = 0; m < 5; ++m) p[m] = zb::rword(l, 11 + m);
        for (int m = 0; m < 15; ++m) c[m] = zb::rword(l, 16 + m);
        // Does here what unconstrained_z does for the full record: word 14 is p[3], word 25 is
        // c[9], and words 29 and 30 are c[13] and c[14].
        if ((iflag == 1 || iflag == 6) && zb::nd(l) >= 45) {
          p[3] = Q(l + 41);
          p[4] = Q(l + 42);
          c[9] = Q(l + 43);
          c[13] = Q(l + 44);
          c[14] = Q(l + 45);
        }
        break;
      }
      default: warn(4, "IFLAG must be between 0 and 3; was = ", iflag); return;
    }
  }
  ierr = 0;
}
