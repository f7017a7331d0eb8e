// Secondary vertices: the finder switch, the seed-and-grow search of each
// jet and the vertex tag of one jet; with the pieces the finders share.
#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "mathlib/mathlib.hpp"
#include "physics/pid/bt.hpp"
#include "physics/pid/btvx.hpp"

namespace bt::vx {

// Empties a vertex slot so that it can be filled again; a slot number out of range is ignored.
void clear_slot(int v) {
  if (v < 1 || v > kMaxVx) return;
  for (int k = 1; k <= kMaxSlots; ++k) ivxtrk(v, k) = lvxtrk(k, v) = 0;
  nvxtrk(v) = ivxjet(v) = nvxsig(v) = nvxdof(v) = 0;
  for (int i = 0; i < 5; ++i) pvx(v)[i] = 0;
  for (int i = 0; i < 3; ++i) xvx(v)[i] = 0;
  for (int i = 0; i < 6; ++i) vvx(v)[i] = 0;
  chivx(v) = prbvx(v) = dlxy(v) = dlxyer(v) = axsig(v) = 0;
  dl3d(v) = dl3der(v) = vxnn(v) = vxchg(v) = vxcher(v) = 0;
  BTVTXR.R(12720 + v) = BTVTXR.R(12750 + v) = 0;
  for (int t = 1; t <= kMaxTracks; ++t) {
    // 1.0e6 marks a track without a computed significance, which keeps it apart from a true 0.
    sigvx(t, v) = 1.0e6f;
    trknn(t, v) = 0;
  }
}

// Gives the impact parameter b of track t to the point x and its error s. True only when b / s can
// be formed, so callers may divide without a further test.
bool significance(int t, const float* x, const float* v, int flag, float& b, float& s) {
  int ierr = 0;
  if (two_d())
    BTDSIG(t, x, v, flag, b, s, ierr);
  else
    BT3SIG(t, x, v, flag, b, s, ierr);
  return ierr >= 0 && s > 0 && std::isfinite(b / s);
}

// x is both the starting point and the result, so it must be set before the call, and x and v may
// be changed even when the fit fails.
bool fit(int n, const int* list, float* x, float* v, float& chi2, float& prob, float* chit) {
  std::vector<float> ct(std::max(n, 1), 0.0f), cz(std::max(n, 1), 0.0f);
  float chi[4] = {0, 0, 0, 0};
  int ierr = -1, nn = n;
  for (int i = 0; i < 6; ++i) v[i] = 0;
  if (two_d()) {
    BTFITT(nn, list, x, v, chi, ct.data(), cz.data(), ierr);
    if (ierr < 0) return false;
    // In x-y the chi-square is the sum of the track contributions with n - 2 degrees of freedom.
    // Two tracks leave none, and the probability is then set to 1.
    double s = 0;
    for (int i = 0; i < nn; ++i) s += ct[i];
    chi2 = float(s);
    const int ndf = nn - 2;
    prob = ndf < 1 ? 1.0f : PROB(chi2, ndf);
  } else {
    BTFIT3(nn, list, x, v, chi, ct.data(), ierr);
    if (ierr < 0) return false;
    chi2 = chi[0];
    prob = chi[1];
  }
  if (!std::isfinite(chi2) || !std::isfinite(prob)) return false;
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(x[i])) return false;
  if (chit)
    for (int i = 0; i < n; ++i) chit[i] = i < nn ? ct[i] : 0.0f;
  return true;
}

// The distance of the vertex from the jet axis in x-y, signed by the side of the axis, over its
// error. c must be the covariance itself, not its inverse, and extra is a variance added to it.
float axis_significance(const double* d, double l, const double* c, int jet, double extra) {
  const double phid = std::atan2(d[1], d[0]);
  const float* p = jetp(jet);
  const double phij = std::atan2(p[1], p[0]);
  const double sn = std::sin(phid), cs = std::cos(phid);
  // The variance across the flight direction: for a flight along x, sn = 0 and cs = 1, and only
  // the y variance c[2] remains.
  const double e = c[0] * sn * sn + c[2] * cs * cs - 2 * c[1] * sn * cs + extra;
  if (!(e > 0)) return 0.0f;
  const double a = std::sin(phid - phij) * l / std::sqrt(e);
  return std::isfinite(a) ? float(a) : 0.0f;
}

// The ratio p / pt of the jet, which turns an x-y length into one in space: momentum (3, 0, 4)
// gives 5 / 3. A jet without transverse momentum gives 1.
double inverse_sin(int j) {
  const float* p = jetp(j);
  const double pt2 = double(p[0]) * p[0] + double(p[1]) * p[1], p2 = pt2 + double(p[2]) * p[2];
  return pt2 > 0 ? std::sqrt(p2 / pt2) : 1.0;
}

}  // namespace bt::vx

using namespace bt::vx;

namespace {

using qg::Blk;

// Words 1 to 5 select tracks, 6 is the least significance, 7 the least fit probability, 8 keeps
// only the best vertex of a jet, 9 is the margin for tracks that are not significant, 10 the
// number marked by the fallback, and 11 to 13 belong to the tag in BTSVTG.
float cut(int k) { return BTSVTC.R(k); }

// A candidate's working values, carried along when vertices are exchanged.
struct Cand {
  // The separation from the primary vertex over its error, negative when the vertex lies behind it
  // as seen along the jet.
  float sepsig = 0;
  std::vector<float> bovrs;
};

// The combined covariance C = VP + V of the mode inverted in place (3x3
// or the x-y 2x2), with the chi-square of d; false when singular.
bool separation(const float* vp, const float* vs, const double* d, bool three, double* c, double& chi2) {
  // c keeps the plain sum of the covariances; only the copy a is inverted. axis_significance
  // depends on this, as it is given c afterwards.
  for (int i = 0; i < 6; ++i) c[i] = double(vp[i]) + vs[i];
  float a[9];
  const int n = three ? 3 : 2;
  // Maps row and column to the packed order xx, xy, yy, xz, yz, zz.
  const int idx[3][3] = {{0, 1, 3}, {1, 2, 4}, {3, 4, 5}};
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) a[i + n * k] = float(c[idx[i][k]]);
  int ir[3], ifail = 0;
  RINV(n, a, n, ir, ifail);
  if (ifail != 0) return false;
  double s = 0;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) s += d[i] * a[i + n * k] * d[k];
  if (!std::isfinite(s)) return false;
  // A negative form is set to 0 so that callers can take the square root.
  chi2 = s > 0 ? s : 0;
  return true;
}

// Exchanges every record of vertices a and b (and their carried values).
void exchange(int a, int b, std::vector<Cand>& cand) {
  if (a == b) return;
  // The longer of the two lists sets how many entries are swapped, so this must be read before the
  // counts change places.
  const int nk = std::max(nvxtrk(a), nvxtrk(b));
  for (int k = 1; k <= std::min(nk, kMaxSlots); ++k) std::swap(lvxtrk(k, a), lvxtrk(k, b));
  std::swap(cand[a], cand[b]);
  std::swap(nvxtrk(a), nvxtrk(b));
  // The transposed table is rebuilt from lvxtrk, which needs the counts already swapped.
  for (int v : {a, b})
    for (int k = 1; k <= kMaxSlots; ++k) ivxtrk(v, k) = k <= nvxtrk(v) ? lvxtrk(k, v) : 0;
  std::swap(ivxjet(a), ivxjet(b));
  std::swap(nvxsig(a), nvxsig(b));
  std::swap(nvxdof(a), nvxdof(b));
  for (int i = 0; i < 3; ++i) std::swap(xvx(a)[i], xvx(b)[i]);
  for (int i = 0; i < 6; ++i) std::swap(vvx(a)[i], vvx(b)[i]);
  std::swap(chivx(a), chivx(b));
  std::swap(prbvx(a), prbvx(b));
  std::swap(dlxy(a), dlxy(b));
  std::swap(dlxyer(a), dlxyer(b));
  std::swap(axsig(a), axsig(b));
  std::swap(dl3d(a), dl3d(b));
  // Track significances, momenta and network outputs are not swapped: BTSVTX fills them after the
  // best candidates are chosen.
  std::swap(dl3der(a), dl3der(b));
}

void say(const std::string& line) { print_line(line); }

}  // namespace

// iopt carries the options into BTSVTX and the status out. It returns 0 for modes 1 and 2 and 99
// for an unknown mode, for which the vertices have still been cleared.
void BTVXFD(int mode, int& iopt) {
  BTCLVX();
  switch (mode) {
    case 1:
      BTGVFT();
      iopt = 0;
      break;
    case 2:
      BT3TFT();
      iopt = 0;
      break;
    case 3:
      BTSVTX(iopt);
      break;
    default:
      iopt = 99;
  }
}

// For each jet, tracks are selected, pairs of significant ones are grown into candidates, and the
// best candidate moves to the jet's first slot; the last loop then adds significances, momentum
// and network output. It needs the jets, the track lists and the primary vertices of BTPRFD. iopt
// returns 0, or -1 with fewer than two tracks.
void BTSVTX(int& iopt) {
  using fortran::F;
  using fortran::I;
  const int njet = njets();
  const int nctrk = std::min(qg::count(qg::kCTRK), kMaxTracks);
  nvxtot() = 0;
  for (int j = 1; j <= njet; ++j) nvxjet(j) = ifvxjt(j) = 0;
  for (int t = 1; t <= kMaxTracks; ++t) ivxoft(t) = 0;

  // The defaults hold for iopt of 0 or less. Bit 4 switches the fallback off while the other bits
  // switch something on: 6 negates the significances and allows no fallback.
  bool opt_abs = false, opt_fallback = true, opt_neg = false, opt_min1 = false, debug = false;
  if (iopt <= 0) {
    debug = iopt == -999;
  } else {
    opt_abs = iopt & 8;
    opt_fallback = !(iopt & 4);
    opt_neg = iopt & 2;
    opt_min1 = iopt & 1;
  }
  if (BTTRAK.I(bttk::kNTracks) <= 1) {
    iopt = -1;
    return;
  }
  const bool three = !two_d();
  if (debug) {
    Blk g;
    const bool hg = g.fetch(qg::kGNRL, 1);
    say(fortran::format("   ENTERED BTSVTX FOR RUN/EVT", I(8, hg ? g.I(QGGIPA.JGIRUN) : 0),
                        I(8, hg ? g.I(QGGIPA.JGIEVT) : 0)));
    say(fortran::format(I(4, BTTRAK.I(bttk::kNTracks)), " BT TRACKS, ", I(4, njet), " BT JETS"));
    say(fortran::format("BEAM POSITION:", F(11, 4, BTPRIM.R(btpm::kChosen + 1)),
                        F(11, 4, BTPRIM.R(btpm::kChosen + 2)), F(11, 4, BTPRIM.R(btpm::kChosen + 3))));
    say(fortran::format("COV XX,YY,ZZ:", fortran::E(13, 5, BTPRIM.R(btpm::kChosenCov + 1)),
                        fortran::E(13, 5, BTPRIM.R(btpm::kChosenCov + 3)), fortran::E(13, 5, BTPRIM.R(btpm::kChosenCov + 6))));
  }
  // Carried values per vertex slot (index 1..30).
  std::vector<Cand> cand(kMaxVx + 1);

  for (int j = 1; j <= njet; ++j) {
    float xp[3], vp[6];
    BTHPVX(j, xp, vp);
    const int npvj = npv(j);
    std::vector<int> linj, iuse, isigni, iavail;
    std::vector<float> bovrs;
    if (debug) {
      say(fortran::format("   JET NO.", I(4, j), " WITH ", I(4, npvj), " TRACKS"));
      std::string l1 = "    LIST OF 1ST 25:", l2 = "        IQGJT LIST:";
      for (int k = 1; k <= std::min(npvj, 25); ++k) {
        l1 += fortran::format(I(3, BTJETI.I(btji::kPvTrkLong + 200 * (j - 1) + k)));
        l2 += fortran::format(I(3, pvtrk(j, k)));
      }
      say(l1);
      say(l2);
      say("  BT NO.  QG NO.  NAXTOT NAX1ST NSIHIT     BS     BTERR    BVERR      B/S");
    }
    int nsig = 0;
    for (int k = 1; k <= npvj; ++k) {
      const int t = pvtrk(j, k);
      const int flag = in_primary_xy(t) ? 1 : 0;
      float b = -999.0f, s = -999.0f;
      int ierr = 0;
      if (three)
        BT3SIG(t, xp, vp, flag, b, s, ierr);
      else
        BTDSIG(t, xp, vp, flag, b, s, ierr);
      Blk c;
      if (t < 1 || !c.fetch(qg::kCTRK, t)) continue;
      const double d0err = std::sqrt(std::max(double(c.R(QGCRPA.JCEM33)), 0.0));
      // The negated comparisons also reject a NaN.
      if (!three && (!(std::fabs(b) <= cut(1)) || !(d0err <= cut(2)))) {
        if (debug)
          say(fortran::format(fortran::X(1), I(4, k), fortran::X(4), I(4, t), fortran::X(2), fortran::A(7, "--"),
                              fortran::A(7, "--"), fortran::A(7, "--"), fortran::X(2), F(9, 4, b), F(9, 4, d0err),
                              F(9, 4, s), " *** REJECT"));
        continue;
      }
      const uint32_t cvht = uint32_t(c.I(QGCIPA.JCCVHT));
      // The low 12 bits are counted one by one, and the number held in bits 18 to 21 is taken off
      // for nax1st: 8 bits set and a field of 3 give 8 and 5.
      const int naxtot = std::popcount(cvht & 0xfffu);
      const int nax1st = naxtot - int((cvht >> 18) & 0xfu);
      const int nsihit = (c.I(QGCIPA.JCSIH1) > 0) + (c.I(QGCIPA.JCSIH2) > 0);
      float bs = s != 0 ? b / s : 0.0f;
      if (!std::isfinite(bs)) bs = 0.0f;
      // The sign change comes before the absolute value, so with both options set the absolute
      // value wins.
      if (opt_neg) bs = -bs;
      if (opt_abs) bs = std::fabs(bs);
      linj.push_back(t);
      bovrs.push_back(bs);
      // A track needs cut(3) axial hits in total, and then either enough silicon hits or enough in
      // nax1st.
      const bool use = !(naxtot < cut(3)) && !(nsihit < cut(5) && nax1st < cut(4));
      // Tracks that fail stay in linj: they cannot seed a vertex, but the growing step may still
      // add them.
      iuse.push_back(use);
      const bool sig = use && bs > cut(6);
      isigni.push_back(sig);
      nsig += sig;
      if (debug)
        say(fortran::format(fortran::X(1), I(4, int(linj.size())), fortran::X(4), I(4, t), fortran::X(2),
                            I(7, naxtot), I(7, nax1st), I(7, nsihit), fortran::X(2), F(9, 4, b), F(9, 4, d0err),
                            F(9, 4, s), F(9, 2, bs)));
    }
    const int ninj = int(linj.size());
    if (debug)
      say(fortran::format(I(6, ninj), " PASSED TRKS IN JET ", I(4, j), ", WITH", I(4, nsig), " SIGNIFICANT"));
    if (ninj < 2) continue;
    // With fewer than two significant tracks, the cut(10) usable tracks of highest significance
    // are marked in their place. SORTZV sorts downwards here and returns indices from 1.
    if (opt_fallback && nsig < 2) {
      std::vector<int32_t> idx(ninj);
      SORTZV(bovrs.data(), idx.data(), ninj, 1, 1, 0);
      const int want = int(cut(10));
      int marked = 0;
      for (int i = 0; i < ninj && marked < want; ++i) {
        const int e = idx[i] - 1;
        if (!iuse[e]) continue;
        isigni[e] = 1;
        ++marked;
      }
      nsig = marked;
    }
    if (nsig < 2) continue;

    // The fits of this jet, the list given in entries of LINJ.
    auto fit_entries = [&](const std::vector<int>& ent, float* x, float* v, float& chi2, float& prob) {
      std::vector<int> list;
      for (int e : ent) list.push_back(linj[e]);
      // Each fit starts from the jet's primary vertex, not from an earlier result.
      for (int i = 0; i < 3; ++i) x[i] = xp[i];
      return fit(int(list.size()), list.data(), x, v, chi2, prob);
    };
    // Writes the track list into slot v without claiming it; the slot counts only once nvxtot is
    // raised to v, so a failed candidate's slot is used again.
    auto open = [&](int v, const std::vector<int>& ent) {
      clear_slot(v);
      nvxtrk(v) = int(ent.size());
      cand[v].bovrs.clear();
      for (size_t k = 0; k < ent.size(); ++k) {
        ivxtrk(v, int(k) + 1) = lvxtrk(int(k) + 1, v) = linj[ent[k]];
        cand[v].bovrs.push_back(bovrs[ent[k]]);
      }
    };
    // Counts over the whole jet, not over one vertex, and with a fixed limit of 2.5 instead of
    // cut(6). Each candidate of a jet therefore gets the same nvxsig.
    auto usable_sig25 = [&]() {
      int n = 0;
      for (int e = 0; e < ninj; ++e) n += iuse[e] && bovrs[e] >= 2.5f;
      return n;
    };
    // A jet's vertices take consecutive slots from ifvxjt(j) on; the duplicate search, the choice
    // and the clearing below depend on that.
    auto store = [&](int v) {
      ivxjet(v) = j;
      if (nvxjet(j) == 0) ifvxjt(j) = v;
      ++nvxjet(j);
    };
    auto full = [&]() {
      if (nvxtot() < kMaxVx) return false;
      REPORT("BTSVTX", 1, Severity::warning, fortran::format(" Vertex array size (", I(4, kMaxVx), ") exceeded"));
      return true;
    };
    const float* pj = jetp(j);

    // With two tracks, both are significant here, so there is nothing to search or grow and the
    // pair is fitted directly.
    if (ninj == 2) {
      if (full()) continue;
      std::vector<int> ent;
      for (int e = 0; e < ninj; ++e)
        if (isigni[e]) ent.push_back(e);
      const int v = nvxtot() + 1;
      open(v, ent);
      float x[3], vv[6], chi2 = 0, prob = 0;
      if (!fit_entries(ent, x, vv, chi2, prob)) {
        clear_slot(v);
        continue;
      }
      const double dv[3] = {double(x[0]) - xp[0], double(x[1]) - xp[1], double(x[2]) - xp[2]};
      double c[6], c2t = 0, c3 = 0;
      // The x-y separation is needed in both modes for dlxy, the 3-D one only for dl3d. Either
      // failing drops the vertex.
      const bool ok2 = separation(vp, vv, dv, false, c, c2t);
      const bool ok3 = !three || separation(vp, vv, dv, true, c, c3);
      if (!ok2 || !ok3 || prob < cut(7)) {
        clear_slot(v);
        continue;
      }
      nvxtot() = v;
      for (int i = 0; i < 3; ++i) xvx(v)[i] = x[i];
      for (int i = 0; i < 6; ++i) vvx(v)[i] = vv[i];
      nvxdof(v) = three ? 1 : 0;
      chivx(v) = chi2;
      prbvx(v) = prob;
      store(v);
      const double lt = std::hypot(dv[0], dv[1]);
      const double dott = dv[0] * pj[0] + dv[1] * pj[1];
      // The error of the length along d: L / sqrt(chi2).
      dlxy(v) = float(dott < 0 ? -lt : lt);
      // A length of 0.3 with a chi-square of 9 gives an error of 0.3 / 3 = 0.1 and a separation of
      // 3.
      dlxyer(v) = c2t > 0 ? float(std::fabs(lt / std::sqrt(c2t))) : 0.0f;
      float sep = float(std::sqrt(c2t)) * (dott < 0 ? -1.0f : 1.0f);
      double l = lt;
      if (three) {
        l = std::sqrt(dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2]);
        const double dot3 = dott + dv[2] * pj[2];
        dl3d(v) = float(dot3 < 0 ? -l : l);
        dl3der(v) = c3 > 0 ? float(std::fabs(l / std::sqrt(c3))) : 0.0f;
        sep = float(std::sqrt(c3)) * (dot3 < 0 ? -1.0f : 1.0f);
      }
      cand[v].sepsig = sep;
      // The extra variance is the square of 5% of the flight length, so it grows with the
      // distance.
      axsig(v) = axis_significance(dv, l, c, j, 0.05 * l * 0.05 * l);
      nvxsig(v) = usable_sig25();
      if (debug) {
        say(fortran::format("    PROBAB =", F(10, 6, prbvx(v)), "  CHIVSQ", F(15, 2, chivx(v))));
        say(fortran::format("  CAND PROB, DKLCAN, SSPCAN=", fortran::E(13, 5, prbvx(v)),
                            fortran::E(13, 5, three ? dl3d(v) : dlxy(v)), fortran::E(13, 5, sep)));
      }
      continue;
    }

    // The pair search.
    std::vector<int> sig;
    for (int e = 0; e < ninj; ++e)
      if (isigni[e]) sig.push_back(e);
    if (int(sig.size()) != nsig) REPORT("BTSVTX", 1, Severity::warning, " Inconsistency in ISIGNI ");
    bool stop = false;
    for (size_t a = 0; a < sig.size() && !stop; ++a) {
      for (size_t bq = a + 1; bq < sig.size() && !stop; ++bq) {
        const int ta = linj[sig[a]], tb = linj[sig[bq]];
        bool seen = false;
        // A pair already together in a vertex of this jet is skipped, as it would seed a search
        // that has in effect been made.
        for (int w = ifvxjt(j); nvxjet(j) > 0 && w < ifvxjt(j) + nvxjet(j) && !seen; ++w) {
          bool ha = false, hb = false;
          for (int k = 1; k <= nvxtrk(w); ++k) {
            ha |= lvxtrk(k, w) == ta;
            hb |= lvxtrk(k, w) == tb;
          }
          seen = ha && hb;
        }
        if (seen) continue;
        if (full()) {
          stop = true;
          break;
        }
        if (debug) say(fortran::format("   TRY NUCLEUS PAIR:", I(6, ta), I(6, tb)));
        const int v = nvxtot() + 1;
        std::vector<int> ent = {sig[a], sig[bq]};
        open(v, ent);
        std::vector<int> avail(ninj, 1);
        avail[sig[a]] = avail[sig[bq]] = 0;
        float x[3], vv[6], chi2 = 0, prob = 0;
        // In x-y a pair has no degree of freedom and its probability is 1, so the cut is of use
        // only in 3-D.
        if (!fit_entries(ent, x, vv, chi2, prob) || (three && prob < cut(7))) {
          clear_slot(v);
          continue;
        }
        // Growing.
        for (;;) {
          // Each pass tries the remaining tracks one at a time with the current list and adds only
          // the one that gives the highest probability.
          int best = -1, nacc = 0;
          float pbest = 0;
          for (int e = 0; e < ninj; ++e) {
            if (!avail[e]) continue;
            if (opt_min1 && std::fabs(bovrs[e]) < 1) continue;
            if (!isigni[e]) {
              float b = 0, s = 0;
              int ierr = 0;
              if (three)
                BT3SIG(linj[e], x, vv, 0, b, s, ierr);
              else
                BTDSIG(linj[e], x, vv, 0, b, s, ierr);
              // A track that is not significant must not lie much further from the candidate than
              // from the primary vertex: with 1.0 there and a margin of 2, it is passed over above
              // 3.0. It stays available, because the candidate moves as it grows.
              if (ierr >= 0 && s > 0 && std::fabs(b / s) > std::fabs(bovrs[e]) + cut(9)) continue;
            }
            std::vector<int> trial = ent;
            trial.push_back(e);
            float xt[3], vt[6], ct = 0, pt = 0;
            if (!fit_entries(trial, xt, vt, ct, pt)) continue;
            if (pt > cut(7)) {
              ++nacc;
              if (best < 0 || pt > pbest) {
                best = e;
                pbest = pt;
              }
            } else {
              // A track that fails the probability is out for the rest of this seed's growth,
              // while a fit that broke down may be tried again in the next pass.
              avail[e] = 0;
            }
          }
          if (nacc == 0) break;
          ent.push_back(best);
          avail[best] = 0;
          // When only one track passed, it has just been added and no other acceptable one is left
          // to try.
          if (nacc == 1) break;
          // The new position is needed for the distance test of the next pass.
          if (!fit_entries(ent, x, vv, chi2, prob)) break;
        }
        open(v, ent);
        // The list is fitted once more, since the loop can end with a track added after the last
        // fit.
        if (!fit_entries(ent, x, vv, chi2, prob)) {
          clear_slot(v);
          continue;
        }
        const double dv[3] = {double(x[0]) - xp[0], double(x[1]) - xp[1], double(x[2]) - xp[2]};
        double c[6], sc = 0;
        if (!separation(vp, vv, dv, three, c, sc)) {
          clear_slot(v);
          continue;
        }
        const int n = int(ent.size());
        nvxtot() = v;
        // Four tracks give 2 * 4 - 3 = 5 degrees of freedom in 3-D and 4 - 2 = 2 in x-y.
        nvxdof(v) = three ? 2 * n - 3 : n - 2;
        chivx(v) = chi2;
        prbvx(v) = prob;
        for (int i = 0; i < 3; ++i) xvx(v)[i] = x[i];
        for (int i = 0; i < 6; ++i) vvx(v)[i] = vv[i];
        store(v);
        const double l = three ? std::sqrt(dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2]) : std::hypot(dv[0], dv[1]);
        const double dot = dv[0] * pj[0] + dv[1] * pj[1] + (three ? dv[2] * pj[2] : 0.0);
        const float sgn = dot < 0 ? -1.0f : 1.0f;
        float dl = 0, dle = 0, chioff = 0;
        int ierr = 0;
        if (three)
          BTDEC3(xp, x, vp, vv, pj, dl, dle, chioff, ierr);
        else
          BTDECL(xp, x, vp, vv, pj, dl, dle, chioff, ierr);
        float sep;
        // If the decay length fit fails, the plain distance is used, with the sign of its
        // projection on the jet and the error taken from the chi-square of the separation.
        if (ierr != 0 || !(dle > 0) || !std::isfinite(dl)) {
          dl = float(l) * sgn;
          dle = sc > 0 ? float(std::fabs(l / std::sqrt(sc))) : 0.0f;
          sep = float(std::sqrt(sc)) * sgn;
        } else {
          sep = dl / dle;
        }
        if (three) {
          dl3d(v) = dl;
          dl3der(v) = dle;
        } else {
          dlxy(v) = dl;
          dlxyer(v) = dle;
          // In x-y the length in space is estimated by assuming that the flight has the polar
          // angle of the jet.
          const double k = inverse_sin(j);
          dl3d(v) = float(dl * k);
          dl3der(v) = float(dle * k);
        }
        cand[v].sepsig = sep;
        axsig(v) = axis_significance(dv, l, c, j, 0.05 * l * 0.05 * l);
        if (debug) {
          say(fortran::format("    PROBAB =", F(10, 6, prbvx(v)), "  CHIVSQ", F(15, 2, chivx(v))));
          say(fortran::format("  CAND PROB, DKLCAN, SSPCAN=", fortran::E(13, 5, prbvx(v)),
                              fortran::E(13, 5, three ? dl3d(v) : dlxy(v)), fortran::E(13, 5, sep)));
        }
      }
    }
    // When the slots ran out, the jet's candidates stay in the order found and no choice is made.
    if (stop || nvxjet(j) == 0) continue;

    // The choice among the jet's candidates.
    const int first = ifvxjt(j), nc = nvxjet(j);
    std::vector<float> asep(nc);
    std::vector<int32_t> ntk(nc), nsigv(nc);
    for (int c = 0; c < nc; ++c) {
      const int v = first + c;
      asep[c] = std::fabs(cand[v].sepsig);
      ntk[c] = nvxtrk(v);
      int ns = 0;
      for (int k = 1; k <= nvxtrk(v); ++k) {
        const auto it = std::find(linj.begin(), linj.end(), lvxtrk(k, v));
        if (it == linj.end()) {
          REPORT("BTSVTX", 1, Severity::warning, " Problem with lists - track not found.");
          continue;
        }
        // isigni includes the tracks marked by the fallback, so a candidate's seed pair always
        // counts as two.
        ns += isigni[it - linj.begin()];
      }
      nsigv[c] = ns;
      nvxsig(v) = usable_sig25();
      if (ns < 2) {
        REPORT("BTSVTX", 1, Severity::warning, " Problem with lists - < 2 signif trks.");
        std::string l1 = "JQGVX(1:IVMUL) ", l2 = " LINJ(1:NINJ) ", l3 = " ISIGNI(1:NINJ) ", l4 = " BOVRS(1:NINJ) ";
        for (int k = 1; k <= std::min(nvxtrk(v), 20); ++k) l1 += fortran::format(I(3, lvxtrk(k, v)));
        for (int e = 0; e < std::min(ninj, 20); ++e) {
          l2 += fortran::format(I(3, linj[e]));
          l3 += fortran::format(I(3, isigni[e]));
        }
        for (int e = 0; e < std::min(ninj, 15); ++e) l4 += fortran::format(F(4, 1, bovrs[e]));
        REPORT("BTSVTX", 20, Severity::info, l1);
        REPORT("BTSVTX", 21, Severity::info, l2);
        REPORT("BTSVTX", 22, Severity::info, l3);
        REPORT("BTSVTX", 23, Severity::info, l4);
      }
    }
    if (debug) {
      say(fortran::format("  JET", I(4, j), " HAD", I(4, nc), " VERTICES,", "FIRST IS NO.", I(4, first)));
      for (int c = 0; c < nc; ++c)
        say(fortran::format("   TOTAL NO. SIGNIF TRKS VRTX NO", I(4, first + c), " = ", I(4, nsigv[c])));
    }
    if (nc == 1) continue;
    if (debug) {
      say("");
      say(fortran::format("  SELECT BEST CANDIDATE.  NCAND=", I(6, nc)));
      say(fortran::format("   BEFORE SORTING, ", I(4, nc), " VERTICES,", "    LIST MEMBERS", I(4, first), " THRU",
                          I(4, first + nc - 1), ", BEST IS", I(4, first)));
      say("   NO.    JET     NTRKS   NSIG      SEPSIG    LIST");
      for (int c = 0; c < nc; ++c) {
        const int v = first + c;
        std::string l = fortran::format(I(5, v), fortran::X(2), I(4, j), fortran::X(5), I(5, nvxtrk(v)),
                                        fortran::X(4), I(4, nvxsig(v)), fortran::X(4), F(7, 2, cand[v].sepsig), " : ");
        for (int k = 1; k <= std::min(nvxtrk(v), 10); ++k) l += fortran::format(I(3, lvxtrk(k, v)));
        say(l);
      }
    }
    std::vector<int32_t> by_n(nc), by_s(nc);
    SORTZV(ntk.data(), by_n.data(), nc, -1, 1, 0);
    SORTZV(nsigv.data(), by_s.data(), nc, -1, 1, 0);
    // If some candidate has three or more significant tracks, their number decides; otherwise the
    // total number of tracks does. SORTZV sorts these integers downwards.
    const bool use_sig = nsigv[by_s[0] - 1] >= 3;
    const std::vector<int32_t>& order = use_sig ? by_s : by_n;
    const std::vector<int32_t>& key = use_sig ? nsigv : ntk;
    const int top = key[order[0] - 1];
    int best = order[0] - 1;
    // Ties go to the largest separation in size. With 2, 3 and 3 significant tracks and
    // separations 9, 4 and 6, the third candidate wins; the first is not considered despite its 9.
    for (int i = 1; i < nc; ++i) {
      const int c = order[i] - 1;
      if (key[c] != top) break;
      if (asep[c] > asep[best]) best = c;
    }
    // The best candidate goes to the first slot, where ifvxjt already points and where BTSVTG
    // looks first.
    exchange(first, first + best, cand);
    if (cut(8) != 0) {
      // The losing slots are the last ones filled, so lowering nvxtot frees them for the next jet
      // without a gap.
      for (int v = first + 1; v < first + nc; ++v) clear_slot(v);
      nvxtot() -= nc - 1;
      nvxjet(j) = 1;
    }
  }

  // Per stored vertex: the track significances, the four-momentum, the network.
  const int nv = nvxtot();
  for (int v = 1; v <= nv; ++v) {
    for (int t = 1; t <= kMaxTracks; ++t) sigvx(t, v) = 1.0e6f;
    const int n = std::min(nvxtrk(v), kMaxSlots);
    for (int t = 1; t <= nctrk; ++t) {
      bool mine = false;
      for (int k = 1; k <= n && !mine; ++k) mine = lvxtrk(k, v) == t;
      // A track found in several vertices ends up assigned to the one with the highest slot
      // number.
      if (mine) ivxoft(t) = v;
      // Two tracks in x-y cross at their own vertex, so their significance to it is set to 0
      // instead of being computed.
      if (!three && mine && n == 2) {
        sigvx(t, v) = 0.0f;
        continue;
      }
      float b = 0, s = 0;
      // The flag is 1 for the vertex's own tracks. On failure the 1.0e6 set above stays.
      if (significance(t, xvx(v), vvx(v), mine ? 1 : 0, b, s)) sigvx(t, v) = b / s;
    }
    double p[4] = {0, 0, 0, 0};
    for (int k = 1; k <= n; ++k) {
      Blk c;
      if (!c.fetch(qg::kCTRK, lvxtrk(k, v))) continue;
      const double pm = c.R(QGCRPA.JCP);
      p[0] += c.R(QGCRPA.JCPX), p[1] += c.R(QGCRPA.JCPY), p[2] += c.R(QGCRPA.JCPZ);
      // The energy takes the same squared mass, 0.019479, for each track.
      p[3] += std::sqrt(pm * pm + 0.019479);
    }
    const double m2 = p[3] * p[3] - p[0] * p[0] - p[1] * p[1] - p[2] * p[2];
    for (int i = 0; i < 4; ++i) pvx(v)[i] = std::isfinite(p[i]) ? float(p[i]) : 0.0f;
    // A squared mass that rounding makes negative gives mass 0.
    pvx(v)[4] = m2 > 0 && std::isfinite(m2) ? float(std::sqrt(m2)) : 0.0f;
    float out = 0;
    BTJNN(2, v, out);
    vxnn(v) = out;
  }
  iopt = 0;
}

// Needs the vertices of an earlier search. A jet number over the number of jets is reported; one
// without a vertex simply gives false.
bool BTSVTG(int ijet) {
  using fortran::I;
  const int njet = BTJETI.I(btji::kNJets);
  if (ijet > njet) {
    REPORT("BTSVTG", 0, Severity::warning,
           fortran::format(" Bad call to BTSVTG: IJET=", I(8, ijet), " .GT. NJET=", I(8, njet)));
    return false;
  }
  const int nv = std::min(nvxtot(), kMaxVx);
  int v = 0;
  // The lowest slot of the jet is taken, which holds the best candidate once BTSVTX has made its
  // choice.
  for (int w = 1; w <= nv && v == 0; ++w)
    if (ivxjet(w) == ijet) v = w;
  if (v == 0) return false;
  // nvxsig counts significant tracks of the whole jet, so the second cut tests the jet and not the
  // vertex alone.
  if (nvxtrk(v) < cut(11) || nvxsig(v) < cut(12)) return false;
  float out = 0;
  BTJNN(2, v, out);
  // A NaN output fails this comparison and leaves the jet untagged.
  return out >= cut(13);
}
