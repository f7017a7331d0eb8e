// Merging of segments within a sector: type-1 segments that continue one
// another are chained with the left-right assignment that joins best, and
// every chain and every segment left alone becomes a type-2 segment.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "ffread/ffread.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/jet/cj/cj_sector.hpp"
#include "tracking/jet/cj/detail/cjseg.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "zebra/zebra.hpp"

using cjs::pr;

namespace {

constexpr int kMaxCand = 50;

// A type-1 segment under trial in both left-right forms: rec as found, recm mirrored. A record has
// 30 words per end, the first end in 0-29 and the second in 30-59. A ratio up to 1 prefers rec.
// state is 1 while unjoined; 2 or 5 marks the piece a chain started from, 3 or 4 a piece joined to
// it, with 4 and 5 meaning that the mirror form was chosen and the banks still have to be
// inverted.
struct Candidate {
  int seg = 0;
  float key = 0.0f;
  float rec[60] = {}, recm[60] = {}, parm[30] = {}, endm[30] = {}, resm[400] = {};
  float ratio = 0.0f;
  int npt = 0;
  int state = 1;
  bool taken = false;
};
// Entries count from 1, hence the extra element. The array is shared by all calls, so CJMER1
// resets an entry before filling it.
Candidate cands[kMaxCand + 1];

float cut(int k) { return CJMCUT.R(k); }

// Drops the two working banks under kME and clears their links. CJMER1 leaves through here on
// success and failure alike, once its link area is active. Clearing word 1 switches that ZEBRA
// link area off.
void release() {
  CJ1MTS.I(1) = 0;
  const int me = CJLBKS.I(cjs::kME);
  for (int k = 1; k <= 2; ++k) {
    int32_t l = jc::link(me, k);
    if (l > 0) {
      MZDROP(ixstor(), l, " ");
      LQ(me - k) = 0;
    }
  }
}

// Angle of the direction of the circle of QWKABG's coefficients c at the
// foot of (x, y) (CJSWIM's steps).
struct Circle {
  float A, B, C, D, U;
};
// The coefficients are worked out once here, so that several points can be swum to the same
// circle.
Circle circle_of(float kappa, float phi0, float d0) {
  Circle c;
  QWKABG(kappa, phi0, d0, nullptr, 0, c.A, c.B, c.C, c.D, c.U, nullptr);
  return c;
}
// Returns the track direction at the foot of (x, y), and hands back the foot and its arc length.
float direction_at(const Circle& c, float x, float y, float& xf, float& yf, float& s) {
  float dx, dy;
  cjs::swim_point(c.A, c.B, c.C, c.D, c.U, x, y, xf, yf, s, dx, dy);
  return QWATG2(dy, dx);
}

}  // namespace

void CJME1I() {
  static const float kDefaults[51] = {0.0f,   160.0f, 0.00025f, 5.0f, 20.0f, 15.0f, 999.0f, 4.0f, 0.5f, 0.01f,
                                      1.0f,   0,      0,        0,    0,     0,     0,      0,    0,    0,
                                      0,      0.035f, 0.02f,    0.15f, 0.5f, 0.3f,  3.5f,   0.0f, 1.0f, 1.0f,
                                      1.0f,   3.0f,   5.0f,     5.0f, 4.0f,  5.0f,  6.0f,   1.0f, 10.0f, 10.0f,
                                      5.0f,   1.0f,   1.0f,     1.0f, 1.0f,  0.0f,  0.0f,   1.0f, 1.0f, 1.0f,
                                      1.0f};
  // Element 0 of the table is a filler, so that table index and word number agree. The defaults
  // are set before any CJMERGEC card is read, so a card changes just the words it names.
  for (int k = 1; k <= 50; ++k) CJMCUT.R(k) = kDefaults[k];
  CJMCUT.I(cjmcut::kCount) = 50;
  FFKEY("CJMERGEC", CJMCUT.rat(cjmcut::kMerge), 50, "REAL");
}

void CJMS2I(int& istat) {
  CJME1I();
  istat = 1;
}

namespace {

// CJ1MCH; with kGapFirst the gap between the two ends is tested before the
// residuals are taken, and res is left as it was where the gap fails.
template <bool kGapFirst>
void match_pieces(const float* a, const float* b, int& match, float* res) {
  // These lambdas count words from 1, so A(3) is a[2], and 30 more reaches the same quantity at
  // the other end: B(33) is b[32].
  auto A = [a](int k) { return a[k - 1]; };
  auto B = [b](int k) { return b[k - 1]; };
  match = 0;
  // g is the distance in x from the second end of b to the first end of a. It is positive for a
  // gap and negative for an overlap.
  const float g = A(3) - B(33);
  // An overlap passes only if a also starts beyond the start of b by at least the overlap. With
  // the default cuts 5 and 20, b from 20 to 40 and a from 38 to 60 give g = -2, and 18 >= 2 lets
  // it through; g = -6 fails.
  auto gap_fails = [&] {
    return (g < 0.0f && !(A(3) - B(3) > 0.0f && A(3) - B(3) >= std::fabs(g))) || -cut(3) > g ||
           std::fabs(g) > cut(4);
  };
  if constexpr (kGapFirst)
    if (gap_fails()) return;
  for (int k = 0; k < 10; ++k) res[k] = 1000.0f;
  float p1x, p1y, z1, d1, p2x, p2y, d2, ttest, rk, rp, rd, rt, rz;
  // Word 15 is the number of points. The longer piece supplies the circle, and the joint end of
  // the shorter one is tested against it; on equal counts a supplies the circle.
  if (A(15) < B(45)) {
    p1x = A(3), p1y = A(4), z1 = A(5), d1 = A(10), p2x = A(33), p2y = A(34), d2 = A(40), ttest = A(11);
    rk = B(37), rp = B(43), rd = B(44), rt = B(41), rz = B(36);
  } else {
    p1x = B(33), p1y = B(34), z1 = B(35), d1 = B(40), p2x = B(3), p2y = B(4), d2 = B(10), ttest = B(41);
    rk = A(7), rp = A(13), rd = A(14), rt = A(11), rz = A(6);
  }
  res[6] = g;
  const Circle c = circle_of(rk, rp, rd);
  // These are values of the circle equation at the two joint ends, which vanish when a point lies
  // on the circle.
  res[2] = c.A * (p1x * p1x + p1y * p1y) + c.B * p1x + c.C * p1y + c.D;
  res[3] = c.A * (p2x * p2x + p2y * p2y) + c.B * p2x + c.C * p2y + c.D;
  float xf, yf, s1, s2;
  float a1 = direction_at(c, p1x, p1y, xf, yf, s1);
  float a2 = direction_at(c, p2x, p2y, xf, yf, s2);
  (void)s2;
  // Two directions on either side of the 0/2 pi seam are brought together before they are
  // subtracted: 0.1 and 6.2 become 0.1 and -0.083, a difference of 0.183 instead of -6.1.
  auto seam = [](float& x, float& y) {
    if ((x < 0.2f && y > 2 * fortran::pi<float> - 0.2f) || (y < 0.2f && x > 2 * fortran::pi<float> - 0.2f)) {
      if (x > y) x -= 2 * fortran::pi<float>;
      else y -= 2 * fortran::pi<float>;
    }
  };
  float dd1 = d1, dd2 = d2;
  seam(a1, dd1);
  seam(a2, dd2);
  res[1] = a1 - dd1;
  res[0] = a2 - dd2;
  res[4] = rt - ttest;
  // The longer piece's z line is extended to arc length s1 and compared with the z of the shorter
  // piece.
  res[5] = rt * s1 + rz - z1;
  double s8 = 0.0, s9 = 0.0;
  int n8 = 0, n9 = 0;
  for (int k = 1; k <= 6; ++k) {
    // Words 41-46 switch the single residuals on. By default 45 and 46 are 0, so the slope and z
    // differences are computed but neither averaged nor cut on.
    if (cut(40 + k) == 0.0f) continue;
    const double q = res[k - 1] / cut(20 + k);
    if (k <= 4) s8 += q * q, ++n8;
    else s9 += q * q, ++n9;
  }
  // Mean squares of residuals 1-4, of 5-6 and of all together; a group with nothing switched on
  // gives 0.
  res[7] = n8 > 0 ? static_cast<float>(s8 / n8) : 0.0f;
  res[8] = n9 > 0 ? static_cast<float>(s9 / n9) : 0.0f;
  res[9] = n8 + n9 > 0 ? static_cast<float>((s8 + s9) / (n8 + n9)) : 0.0f;
  // Here the gap is tested late, so the caller finds the residuals filled even when the gap
  // rejects the pair.
  if (!kGapFirst && gap_fails()) return;
  // Each residual has a limit of a number of widths: with the defaults the first may reach 3 *
  // 0.035 = 0.105.
  for (int k = 1; k <= 6; ++k)
    if (cut(40 + k) != 0.0f && std::fabs(res[k - 1]) > cut(30 + k) * cut(20 + k)) return;
  if (res[9] > cut(40) * cut(30)) return;
  // match is either 0 or 2; callers test for 2.
  match = 2;
}

}  // namespace

void CJ1MCH(const float* a, const float* b, int& match, float* res) { match_pieces<false>(a, b, match, res); }

// When this rejects on the gap, res is not written, so it may be used only after match == 2.
void cjs::match_or_gap(const float* a, const float* b, int& match, float* res) {
  match_pieces<true>(a, b, match, res);
}

// Extends cur by the piece other on its first-end side. One circle is fitted through the four
// ends, and cur then runs from the first end of other to its own second end. If the fit is
// refused, cur is left untouched.
void CJCURS(float* cur, int& irej, const float* other) {
  const float x[4] = {other[2], other[32], cur[2], cur[32]}, y[4] = {other[3], other[33], cur[3], cur[33]};
  int n = 4;
  float kappa, phi0, d0, chi2;
  irej = 0;
  QWCHEF(x, y, n, kappa, phi0, d0, chi2, irej);
  if (irej != 0) return;
  // The radius is 1 / (2 kappa), and f adds d0 to it: kappa = 0.001 and d0 = 2 give 502. For a
  // straight line f is set to 1 to avoid dividing by zero.
  const float f = kappa != 0.0f ? (1.0f + 2.0f * kappa * d0) * 0.5f / kappa : 1.0f;
  const float xc = -f * std::sin(phi0), yc = f * std::cos(phi0);
  // The sum is taken before word 14 of cur is overwritten, because both ends receive it.
  const float npts = cur[14] + other[14];
  float xf, yf, s;
  const Circle c = circle_of(kappa, phi0, d0);
  float dir = direction_at(c, other[2], other[3], xf, yf, s);
  // The first-end flag now comes from other, since that end is the new open end. CJMER1 reads it
  // to decide whether to go on joining.
  cur[0] = other[0];
  cur[2] = xf, cur[3] = yf;
  cur[6] = kappa;
  cur[7] = xc, cur[8] = yc;
  cur[9] = dir;
  cur[11] = s;
  cur[12] = phi0, cur[13] = d0;
  cur[14] = npts;
  dir = direction_at(c, cur[32], cur[33], xf, yf, s);
  cur[32] = xf, cur[33] = yf;
  cur[36] = kappa;
  cur[37] = xc, cur[38] = yc;
  cur[39] = dir;
  cur[41] = s;
  cur[42] = phi0, cur[43] = d0;
  cur[44] = npts;
}

// Segments without an end flag go straight to type 2. The others are sorted, chained from the
// largest x inwards, inverted where the mirror form won, and then stored as chains or singly.
void CJMER1(int isect, int& ierr) {
  ierr = 0;
  const float alpha = CJSECT.R(3);
  const float g = std::fmod(2 * fortran::pi<float> - alpha, 2 * fortran::pi<float>);
  const float tg = std::tan(g);
  // ZEBRA may move banks when space is booked; links inside a registered area are updated when
  // that happens.
  MZLINT(ixstor(), "/CJ1MTS/", CJ1MTS.I(1), CJ1MTS.I(3), CJ1MTS.I(13));
  const int s1 = jc::link(CJLBKS.I(cjs::k1S), isect);
  const int nseg = jc::word(s1, 1);
  if (s1 <= 0 || nseg <= 0) return release();
  if (nseg > 50) {
    REPORT("CJMER1", 1, Severity::error, "no space to store merged segments of sector ");
    ierr = 1;
    return release();
  }
  // Stores segment j as a type-2 segment of its own; false means there was no room and ierr is
  // set.
  auto alone = [&](int j) {
    const int32_t one[1] = {j};
    int e = 0;
    CJSSG2(isect, 1, one, e);
    if (e != 0) {
      REPORT("CJMER1", 1, Severity::error, "no space to store merged segments of sector ");
      ierr = 1;
    }
    return e == 0;
  };
  int nc = 0;
  int segs[kMaxCand];
  float keys[kMaxCand];
  for (int j = 1; j <= nseg; ++j) {
    // The links are fetched again on each pass, as alone() may have run since the last one and
    // moved the banks.
    const int h = jc::link(jc::link(CJLBKS.I(cjs::k1S), isect), j);
    const int le = jc::link(h, 3), ll = jc::link(h, 1);
    if (h <= 0 || le <= 0 || ll <= 0 || jc::nd(ll) < 1) continue;
    if (Q(le + 1) >= 1.0f || Q(le + 16) >= 1.0f) {
      if (nc >= kMaxCand) {
        REPORT("CJMER1", 2, Severity::error, "dimensions insufficient to store segments");
        ierr = 2;
        return release();
      }
      const int last = std::abs(IQ(ll + jc::nd(ll)));
      segs[nc] = j;
      // The sort key is x of the segment's last point, or 0 for all when that bank is missing, in
      // which case the stable sort keeps the segment order.
      keys[nc] = CJLBKS.I(cjs::kXD) > 0 ? pr(cjs::kXD, last) : 0.0f;
      ++nc;
    } else if (!alone(j)) {
      return release();
    }
  }
  if (nc == 0) return release();
  if (nc == 1) {
    alone(segs[0]);
    return release();
  }
  int order[kMaxCand];
  std::iota(order, order + nc, 0);
  // With descending keys, the candidates after i end at the same x or further in, which suits
  // CJCURS, as it extends a chain at its first end.
  std::stable_sort(order, order + nc, [&](int a, int b) { return keys[a] > keys[b]; });
  // Working banks of the candidates.
  CJ1MTS.I(3) = cjs::book(CJLBKS.I(cjs::kME), -1, "TMTS", nc, 3 * nc + 1, 2, true, isect);
  CJ1MTS.I(7) = cjs::book(CJLBKS.I(cjs::kME), -2, "TCAI", nc, 2 * nc + 1, 2, true, isect);
  if (CJ1MTS.I(3) <= 0 || CJ1MTS.I(7) <= 0) {
    REPORT("CJMER1", 3, Severity::error, " insufficient space to store tracks");
    ierr = 3;
    return release();
  }
  for (int c = 1; c <= nc; ++c) {
    Candidate& k = cands[c];
    k = Candidate{};
    k.seg = segs[order[c - 1]];
    k.key = keys[order[c - 1]];
    CJINV1(isect, k.seg, k.rec, k.recm, k.parm, k.endm, k.resm, k.ratio);
    k.npt = static_cast<int>(k.rec[14]);
    CJ1MTS.I(8) = cjs::book(CJ1MTS.I(7), -c, "CAH ", 2, 3, 3, true, c);
    if (CJ1MTS.I(8) > 0) CJ1MTS.I(9) = cjs::book(CJ1MTS.I(8), -1, "CAE ", 0, 60, 3, false, c);
    if (CJ1MTS.I(9) > 0) CJ1MTS.I(13) = cjs::book(CJ1MTS.I(8), -2, "CAEI", 3, 60, 3, false, c);
    if (CJ1MTS.I(13) > 0) CJ1MTS.I(10) = cjs::book(CJ1MTS.I(13), -1, "CAE1", 0, 30, 3, false, c);
    if (CJ1MTS.I(10) > 0) CJ1MTS.I(11) = cjs::book(CJ1MTS.I(13), -2, "CAE2", 0, 30, 3, false, c);
    if (CJ1MTS.I(11) > 0) CJ1MTS.I(12) = cjs::book(CJ1MTS.I(13), -3, "CAE3", 0, std::max(2 * k.npt, 1), 3, false, c);
    if (CJ1MTS.I(12) <= 0) {
      REPORT("CJMER1", 3, Severity::error, " insufficient space to store tracks");
      ierr = 3;
      return release();
    }
    for (int i = 0; i < 60; ++i) Q(CJ1MTS.I(9) + 1 + i) = k.rec[i], Q(CJ1MTS.I(13) + 1 + i) = k.recm[i];
    for (int i = 0; i < 30; ++i) Q(CJ1MTS.I(10) + 1 + i) = k.parm[i], Q(CJ1MTS.I(11) + 1 + i) = k.endm[i];
    for (int i = 0; i < std::min(2 * k.npt, 400); ++i) Q(CJ1MTS.I(12) + 1 + i) = k.resm[i];
    Q(CJ1MTS.I(8) + 1) = k.ratio;
    Q(CJ1MTS.I(8) + 2) = static_cast<float>(k.npt);
    IQ(CJ1MTS.I(7) + 1 + c) = k.seg;
    IQ(CJ1MTS.I(7) + 1) = c;
  }
  // Chains.
  int nchain = 0;
  int chains[kMaxCand][kMaxCand + 1];
  int chainlen[kMaxCand];
  auto record = [](int c, int h) -> const float* { return h == 1 ? cands[c].rec : cands[c].recm; };
  // Whether candidate i2 joins CUR: its preferred assignment first (the
  // other instead where CUR's inner end runs along the wire plane and that
  // matches better), then the other one; the assignment taken, the joined
  // record and the mean square of the match.
  auto joins = [&](const float* cur, int i2, int& used, float* trial, float& chi) {
    // The form number 1 stands for rec and 2 for recm, so 3 - pref is the other one.
    const int pref = cands[i2].ratio <= 1.0f ? 1 : 2;
    used = pref;
    // irej starts at 1, so a candidate that never reaches the fit cannot be taken as joined.
    int match = 0, irej = 1;
    float res[10] = {};
    cjs::match_or_gap(cur, record(i2, pref), match, res);
    if (match == 2) {
      const bool along = std::fabs(cur[9] - g) < cut(9) && std::fabs(cur[3] - tg * cur[2]) <= cut(10);
      if (along) {
        int m2 = 0;
        float r2[10];
        cjs::match_or_gap(cur, record(i2, 3 - pref), m2, r2);
        if (m2 == 2 && r2[9] < res[9]) used = 3 - pref, std::copy(r2, r2 + 10, res);
      }
      // CJCURS overwrites its first argument, so it works on a copy and cur stays valid for the
      // next candidate.
      std::copy(cur, cur + 60, trial);
      CJCURS(trial, irej, record(i2, used));
    }
    // The other form is also tried when the first one matched but its circle fit was refused.
    if (match != 2 || irej != 0) {
      used = 3 - used;
      cjs::match_or_gap(cur, record(i2, used), match, res);
      if (match == 2) {
        std::copy(cur, cur + 60, trial);
        CJCURS(trial, irej, record(i2, used));
      }
    }
    // The value counts only when the function returns true; after a gap rejection it can still be
    // 0.
    chi = res[9];
    return match == 2 && irej == 0;
  };
  for (int i = 1; i <= nc; ++i) {
    if (cands[i].state != 1 || cands[i].taken) continue;
    int chain[kMaxCand + 1];
    int len = 1;
    chain[0] = cands[i].seg;
    int h = cands[i].ratio <= 1.0f ? 1 : 2;
    float cur[60];
    std::copy(record(i, h), record(i, h) + 60, cur);
    bool joined = false, flipped = false, skip = false;
    // A chain goes on growing while either of its ends carries a flag.
    while (cur[0] + cur[30] >= 1.0f) {
      // The last candidate has no partner left to try. It keeps state 1 and is stored alone at the
      // end.
      if (i == nc) {
        skip = true;
        break;
      }
      // Of the pieces that join, the one that continues CUR best: the first
      // that passes the cuts may be a close neighbour's piece.
      int best = 0, best_used = 1;
      float best_chi = 0.0f, best_trial[60];
      for (int i2 = i + 1; i2 <= nc; ++i2) {
        if (cands[i2].state != 1 || cands[i2].taken) continue;
        int used = 1;
        float trial[60], chi = 0.0f;
        // A later candidate must be strictly better to replace the best so far, so equal matches
        // keep the earlier one.
        if (!joins(cur, i2, used, trial, chi) || (best > 0 && chi >= best_chi)) continue;
        best = i2, best_used = used, best_chi = chi;
        std::copy(trial, trial + 60, best_trial);
      }
      const bool join = best > 0;
      if (join) {
        if (len >= kMaxCand) {
          REPORT("CJMER1", 2, Severity::error, "dimensions insufficient to store segments");
          ierr = 2;
          return release();
        }
        std::copy(chain, chain + len, chain + 1);
        chain[0] = cands[best].seg;
        ++len;
        cands[best].state = best_used == 1 ? 3 : 4;
        cands[best].taken = true;
        std::copy(best_trial, best_trial + 60, cur);
        joined = true;
      }
      if (!join) {
        // If the starting piece joined nothing in its preferred form, the whole search is repeated
        // once with its mirror form. After a first join the form is fixed.
        if (!joined && !flipped) {
          h = 3 - h;
          std::copy(record(i, h), record(i, h) + 60, cur);
          flipped = true;
          continue;
        }
        break;
      }
    }
    // A chain of one is not recorded; its piece stays open for a later storing on its own.
    if (skip || len < 2) continue;
    const int t = nchain + 1;
    CJ1MTS.I(4) = cjs::book(CJ1MTS.I(3), -t, "TMTI", 1, 51, 2, true, t);
    if (CJ1MTS.I(4) > 0) CJ1MTS.I(5) = cjs::book(CJ1MTS.I(4), -1, "TMTE", 0, 60, 3, false, t);
    if (CJ1MTS.I(4) <= 0 || CJ1MTS.I(5) <= 0) {
      REPORT("CJMER1", 3, Severity::error, " insufficient space to store tracks");
      ierr = 3;
      return release();
    }
    // After the count in word 1 the bank holds three columns of nc words, indexed by chain. With
    // nc = 4, chain 2 uses words 3, 7 and 11.
    IQ(CJ1MTS.I(3) + 1 + t) = 1;
    IQ(CJ1MTS.I(3) + 1 + nc + t) = cands[i].seg;
    IQ(CJ1MTS.I(3) + 1 + 2 * nc + t) = i;
    IQ(CJ1MTS.I(3) + 1) = t;
    IQ(CJ1MTS.I(4) + 1) = len;
    // The codes run from the innermost piece to the one the chain started with, since each joined
    // piece was put in front.
    for (int k = 0; k < len; ++k) IQ(CJ1MTS.I(4) + 2 + k) = chain[k];
    for (int k = 0; k < 60; ++k) Q(CJ1MTS.I(5) + 1 + k) = cur[k];
    cands[i].taken = true;
    cands[i].state = h == 1 ? 2 : 5;
    std::copy(chain, chain + len, chains[nchain]);
    chainlen[nchain] = len;
    ++nchain;
  }
  // Inversions of the pieces that take their mirror form.
  for (int c = 1; c <= nc; ++c) {
    Candidate& k = cands[c];
    // Pieces left alone are inverted as well when their ratio prefers the mirror form.
    if (!(k.state == 4 || k.state == 5 || (k.state == 1 && k.ratio > 1.0f))) continue;
    const int h = jc::link(jc::link(CJLBKS.I(cjs::k1S), isect), k.seg);
    const int ll = jc::link(h, 1), lp = jc::link(h, 2), le = jc::link(h, 3), lu = jc::link(h, 4);
    if (ll <= 0 || lp <= 0 || le <= 0) continue;
    const int npt = std::min(jc::nd(ll), 160);
    int32_t list[160];
    // Changing the sign moves a point to its other drift solution, 17 becoming -17. Bank and local
    // list are changed together.
    for (int i = 0; i < npt; ++i) list[i] = IQ(ll + 1 + i) = -IQ(ll + 1 + i);
    // The mirror parameters must be in the bank before the fit words are read back below for
    // CJFXYZ.
    for (int i = 0; i < std::min(30, jc::nd(lp)); ++i) Q(lp + 1 + i) = k.parm[i];
    for (int i = 0; i < std::min(30, jc::nd(le)); ++i) Q(le + 1 + i) = k.endm[i];
    if (lu > 0)
      for (int i = 0; i < std::min({2 * npt, jc::nd(lu), 400}); ++i) Q(lu + 1 + i) = k.resm[i];
    float tanl = Q(lp + 6), z0 = Q(lp + 7);
    float x[200], y[200], z[200], psi[200], sig[200], sigz[200];
    // The coordinates depend on the sides chosen, so they are computed anew from the inverted list
    // and then passed to CJSPTS.
    CJFXYZ(isect, list, npt, Q(lp + 3), Q(lp + 4), Q(lp + 5), tanl, z0, x, y, z, psi, sig, sigz);
    CJSPTS(isect, npt, list, 0, x, y, z, psi);
    // The state drops its mirror mark, as the banks now hold the chosen form.
    if (k.state == 4) k.state = 3;
    if (k.state == 5) k.state = 2;
  }
  // Chains are stored after the inversions, so the type-1 banks already carry the final sides.
  for (int t = 0; t < nchain; ++t) {
    int e = 0;
    CJSSG2(isect, chainlen[t], chains[t], e);
    if (e != 0) {
      REPORT("CJMER1", 1, Severity::error, "no space to store merged segments of sector ");
      ierr = 1;
      return release();
    }
  }
  // State 1 now means that no chain took the piece, so each candidate ends up in exactly one
  // type-2 segment.
  for (int c = 1; c <= nc; ++c)
    if (cands[c].state == 1 && !alone(cands[c].seg)) return release();
  release();
}
