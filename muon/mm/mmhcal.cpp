// The hadron calorimeter's muon candidates (barrel HB, pole tips HP, end
// caps HE) as MM tracks of their own, and their merging into the chamber
// track that points to them best.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "calorimetry/hadron/hc.hpp"
#include "calorimetry/hadron/hp.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/intrinsics.hpp"
#include "mathlib/mathlib.hpp"
#include "muon/mm/detail/mmutil.hpp"

using namespace mm::detail;

namespace {
// Turns hadron calorimeter muon candidates into MM tracks, then folds them into chamber tracks.
// MMHCAL books one track per usable candidate, with code 200 (HB), 2000 (HP) or 20000 (HE) in word
// 1, a link back to the candidate bank and strip records from word 31. MMTOHM needs those tracks:
// it runs merge_pass once for each code, adding the code to the chosen track's word 1 and dropping
// the candidate, so 22 becomes 222 after an HB match. Booking and lengthening can move banks, so
// addresses are kept in MMLINK and read again afterwards.
constexpr double kStrip2 = 0.083521;  // squared width term of a strip (cm^2 / 12 scale)
constexpr double kPhiVar = 9.0E-6;
constexpr int kMaxMissing = 10;

// Number of strip pairs a candidate bank holds (from word 16 on), bounded
// by its strip count.
int strips(int l) {
  const int n = fortran::nint(rword(l, 1));
  // The inner max keeps the upper bound from falling below 0 for a short bank, which std::clamp
  // does not allow; a bank of 21 words holds at most 3 pairs.
  return std::clamp(n, 0, std::max(0, (nd(l) - 15) / 2));
}

struct HpCandidate {
  int32_t n = 0, iclass = 0, icomb = 0;
  float theta = 0, dtheta = 0, phi = 0, dphi = 0, z = 0, slope = 0, chi2 = 0;
  std::vector<float> a, b, c;
};
// Reads pole-tip candidate k from its bank lhp; the arrays hold as many
// strips as the bank can.
HpCandidate read_hp(int k, int lhp) {
  HpCandidate h;
  const size_t cap = static_cast<size_t>(std::max(1, nd(lhp)));
  h.a.assign(cap, 0), h.b.assign(cap, 0), h.c.assign(cap, 0);
  HPFMUB(k, h.n, h.iclass, h.icomb, h.theta, h.dtheta, h.phi, h.dphi, h.z, h.slope, h.chi2, h.a.data(), h.b.data(),
         h.c.data());
  // Limits n to three words per strip after the first ten, so that later loops stay inside the
  // arrays: 40 words allow 10 strips.
  h.n = std::clamp<int32_t>(h.n, 0, std::max(0, (nd(lhp) - 10) / 3));
  return h;
}

void put(int l, int k, double v) { Q(l + k) = static_cast<float>(v); }

// The strip records of a barrel or end-cap candidate: its pairs, then 0, 0.
void pair_records(int l, int lc, int n) {
  for (int k = 1; k <= n; ++k) {
    // Pair k moves from words 14 + 2k and 15 + 2k to the record starting at word 27 + 4k: pair 1
    // goes from words 16 and 17 to 31 and 32.
    Q(l + 27 + 4 * k) = rword(lc, 14 + 2 * k), Q(l + 28 + 4 * k) = rword(lc, 15 + 2 * k);
    Q(l + 29 + 4 * k) = Q(l + 30 + 4 * k) = 0;
  }
}

// The candidates of the HB or HE bank (/RCLINK/ word top): the header at
// its link 3, kept in the calorimeter's link area, its count into MM word
// mmword and the statistics; make(candidate) for each one of the chain, a
// missing one reported.
template <class Lint, class Make>
void each_candidate(int top, Lint& lint, int lint_word, int mmword, int mmlink, const char* missing_text,
                    Make make) {
  const int lh = link(live(RCLINK.I(top)) ? RCLINK.I(top) : 0, 3);
  if (!lh) return;
  lint.I(lint_word) = lh;
  const int n = iword(lh, 1);
  IQ(mm_bank() + mmword) = n;
  count(mmword, n);
  int lc = link(lh, 1), missing = 0;
  // make books a track and may move lc, so the step to the next bank starts from MMLINK. After a
  // missing bank the link still holds the last good one, so later turns meet the same end of
  // chain: a count of 500 with 3 banks gives 10 messages and stops on turn 14.
  for (int i = 1; i <= n; ++i, lc = live(MMLINK.I(mmlink)) ? LQ(MMLINK.I(mmlink)) : 0) {
    if (!live(lc)) {
      // One message per missing candidate, and no more than a few for a
      // count that cannot be right.
      if (++missing <= kMaxMissing) REPORT("MMTOHM", 11, Severity::error, missing_text);
      else break;
      continue;
    }
    MMLINK.I(mmlink) = lc;
    if (nd(lc) >= 15) make(lc);
  }
}

void hb_candidates() {
  each_candidate(lk::kHB, HBLINT, kHBLinks.mh, 4, mml::kHBMU, "HBMU bank screwed", [](int lc) {
    // Orders each coordinate by size so that words 8 and 9 hold the larger |x| and |y|, the outer
    // point. This changes the candidate bank itself, and MMTOHM later takes its radius and azimuth
    // from those two words.
    if (std::fabs(Q(lc + 8)) < std::fabs(Q(lc + 6))) std::swap(Q(lc + 6), Q(lc + 8));
    if (std::fabs(Q(lc + 9)) < std::fabs(Q(lc + 7))) std::swap(Q(lc + 7), Q(lc + 9));
    const double phi = fold_phi(std::atan2(Q(lc + 9) - Q(lc + 7), Q(lc + 8) - Q(lc + 6)));
    const double th = Q(lc + 4), e = Q(lc + 5);
    const int ns = strips(lc);
    const int l = book_track(30 + 4 * ns);
    lc = MMLINK.I(mml::kHBMU);
    LQ(l - mmw::kLinkHBMU) = lc;
    IQ(l + 1) = 200, IQ(l + 7) = ns;
    const double x = (Q(lc + 6) + Q(lc + 8)) / 2.0, y = (Q(lc + 7) + Q(lc + 9)) / 2.0;
    const double st = std::sin(th), ct = std::cos(th), tt = std::tan(th), sp = std::sin(phi), cp = std::cos(phi);
    // z follows from a line through the origin: x = 300, y = 400 and theta = pi/4 put it at 500.
    put(l, 14, x), put(l, 15, y), put(l, 16, std::hypot(x, y) / tt);
    put(l, 20, 0.289), put(l, 21, 0.289), put(l, 22, std::sqrt(e * e / (st * st) + kStrip2 / (tt * tt)));
    put(l, 17, st * cp), put(l, 18, st * sp), put(l, 19, ct);
    put(l, 23, std::sqrt(std::pow(cp * ct * e, 2) + std::pow(st * sp, 2) * kPhiVar));
    put(l, 24, std::sqrt(std::pow(ct * st * e, 2) + std::pow(st * cp, 2) * kPhiVar));
    put(l, 25, e * st);
    put(l, 26, phi), put(l, 27, kPhiVar), put(l, 28, th), put(l, 29, e / std::pow(st, 4));
    pair_records(l, lc, ns);
  });
}

void hp_candidates() {
  if (!live(RCLINK.I(lk::kHP))) return;
  int32_t n = 0;
  HPFNMU(n);
  IQ(mm_bank() + 5) = n;
  count(5, n);
  const double two_pi = 2 * fortran::pi<double>;
  for (int k = 1; k <= n; ++k) {
    // Candidate k carries the numeric identifier k + 5; MMTOHM subtracts 5 to get k back.
    const int lhp = LZFID(ixevent(), fortran::hollerith("HPMU"), k + 5, 0);
    if (!live(lhp)) {
      REPORT("MMTOHM", 1, Severity::error, " Could not get link to HPMU");
      continue;
    }
    MMLINK.I(mml::kHPMU) = lhp;
    const HpCandidate h = read_hp(k, lhp);
    // Written as a negated range test so that a NaN angle is rejected too. The count in MM word 5
    // still includes rejected candidates.
    if (!(h.theta >= -two_pi && h.theta <= two_pi)) {
      REPORT("MMTOHM", 2, Severity::error, " STRANGE VALUE OF THETA ANGLE FROM HP CLUSTER");
      continue;
    }
    if (!(h.phi >= -two_pi && h.phi <= two_pi)) {
      REPORT("MMTOHM", 3, Severity::error, " STRANGE VALUE OF PHI ANGLE FROM HP CLUSTER");
      continue;
    }
    // The azimuth error is widened tenfold here and again in MMTOHM, so a change to one factor
    // needs the same change to the other.
    const double phi = fold_phi(h.phi), f = 10.0 * h.dphi, th = h.theta, e = h.dtheta, z = h.z;
    const int l = book_track(30 + 4 * h.n);
    LQ(l - mmw::kLinkHPMU) = MMLINK.I(mml::kHPMU);
    IQ(l + 1) = 2000, IQ(l + 7) = h.n;
    put(l, 26, phi), put(l, 27, f * f), put(l, 28, th), put(l, 22, 0.5);
    const double st = std::sin(th), ct = std::cos(th), tt = std::tan(th), sp = std::sin(phi), cp = std::cos(phi);
    const double x = cp * tt * z, y = sp * tt * z;
    put(l, 14, x), put(l, 15, y), put(l, 16, z);
    // x = z tan(theta) cos(phi) changes by x / (sin(theta) cos(theta)) per unit of theta and by -y
    // per unit of phi.
    put(l, 20, std::sqrt(std::pow(f * y, 2) + std::pow(x * e / (ct * st), 2)));
    put(l, 21, std::sqrt(std::pow(x * f, 2) + std::pow(y * e / (ct * st), 2)));
    put(l, 17, st * cp), put(l, 18, st * sp), put(l, 19, ct);
    put(l, 23, std::sqrt(std::pow(st * sp * f, 2) + std::pow(ct * cp * e, 2)));
    put(l, 24, std::sqrt(std::pow(st * cp * f, 2) + std::pow(ct * st * e, 2)));
    put(l, 25, st * e), put(l, 29, e / std::pow(st, 4));
    for (int s = 1; s <= h.n; ++s) {
      const size_t i = static_cast<size_t>(s - 1);
      put(l, 27 + 4 * s, h.a[i]), put(l, 28 + 4 * s, h.c[i]), put(l, 29 + 4 * s, h.b[i]), put(l, 30 + 4 * s, 0.0);
    }
  }
}

void he_candidates() {
  each_candidate(lk::kHE, HELINT, kHELinks.mh, 6, mml::kHEMU, "HEMU bank screwed", [](int lc) {
    const int ns = strips(lc);
    const int l = book_track(30 + 4 * ns);
    lc = MMLINK.I(mml::kHEMU);
    LQ(l - mmw::kLinkHEMU) = lc;
    IQ(l + 1) = 20000, IQ(l + 7) = ns;
    const double x = Q(lc + 4), y = (Q(lc + 6) + Q(lc + 8)) / 2.0, z = (Q(lc + 7) + Q(lc + 9)) / 2.0;
    // No direction is written for an HE track: MMTOHM uses the slope in word 3 of the candidate
    // bank.
    put(l, 14, x), put(l, 15, y), put(l, 16, z), put(l, 20, Q(lc + 5));
    const double r = std::sqrt(x * x + y * y + z * z);
    put(l, 28, r > 0 ? std::acos(std::clamp(z / r, -1.0, 1.0)) : 0.0);
    put(l, 26, x == 0 && y == 0 ? 0.0 : fold_phi(std::atan2(y, x)));
    pair_records(l, lc, ns);
  });
}
}  // namespace

void MMHCAL() {
  if (!mm_bank()) return;
  hb_candidates();
  hp_candidates();
  he_candidates();
}

namespace {
// type is both the code a candidate must have and the amount added to the track that takes it;
// link is the reference handed over, cut an index into MMCUTS and stat a statistics counter.
struct Pass {
  int type, link, cut, stat;
};

// One merging pass: each candidate track of code exactly type takes the
// chamber track that prob() rates best, when above the cut.
template <class Prob>
void merge_pass(const Pass& ps, Prob prob) {
  std::vector<int> chain;
  for (int l = mm::track_chain(); live(l); l = LQ(l)) chain.push_back(l);
  const int n = static_cast<int>(chain.size());
  std::vector<int> code(static_cast<size_t>(n));
  // Codes are copied so that all choices can be made before any bank changes. Once a track takes a
  // candidate, its copied code shows that digit as used, and a later candidate of the same type is
  // refused.
  for (int i = 0; i < n; ++i) code[static_cast<size_t>(i)] = iword(chain[static_cast<size_t>(i)], 1);
  auto central = [&](int i) { return link(chain[static_cast<size_t>(i)], mmw::kLinkCentral) != 0; };
  std::vector<std::pair<int, int>> merges;
  for (int t = 0; t < n; ++t) {
    if (code[static_cast<size_t>(t)] != ps.type || central(t)) continue;
    int best = -1;
    double pbest = -1;
    for (int m = 0; m < n; ++m) {
      if (m == t || central(m)) continue;
      const double p = prob(chain[static_cast<size_t>(t)], chain[static_cast<size_t>(m)], code[static_cast<size_t>(m)]);
      // prob returns -1 for an impossible pair, which cannot beat the starting -1; equal
      // probabilities leave the earlier track in place.
      if (p > pbest) pbest = p, best = m;
    }
    if (best >= 0 && pbest > MMCUTS.R(ps.cut)) {
      merges.emplace_back(t, best);
      code[static_cast<size_t>(best)] += ps.type;
    }
  }
  if (merges.empty()) return;
  // The banks may move while merged tracks grow: each is found again by a
  // marker in its numeric identifier, restored afterwards.
  std::vector<int32_t> idn(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    idn[static_cast<size_t>(i)] = IQ(chain[static_cast<size_t>(i)] - 5);
    IQ(chain[static_cast<size_t>(i)] - 5) = i + 1;
  }
  auto find = [](int marker) {
    for (int l = mm::track_chain(); live(l); l = LQ(l))
      if (IQ(l - 5) == marker) return l;
    return 0;
  };
  for (auto [t, m] : merges) {
    int lt = find(t + 1), lm = find(m + 1);
    if (!lt || !lm) continue;
    const int ns = std::clamp(iword(lt, 7), 0, std::max(0, (nd(lt) - 30) / 4));
    // lengthen may move both banks, so both sit in MMLINK across the call and lt is read back from
    // there.
    MMLINK.I(mml::kBest) = lm, MMLINK.I(mml::kTrack1) = lt;
    lm = lengthen(mml::kBest, 4 * ns);
    lt = MMLINK.I(mml::kTrack1);
    IQ(lm + 1) += ps.type;
    IQ(lm + 7) = ns;
    LQ(lm - ps.link) = link(lt, ps.link);
    // The candidate's strips go after the track's own hits; counts that
    // point outside the bank copy nothing.
    const int64_t off = 30 + 4 * (int64_t{iword(lm, 2)} + iword(lm, 5) + iword(lm, 6));
    if (off >= 30 && off <= nd(lm)) {
      // With 6, 2 and 2 hits in words 2, 5 and 6, off is 70 and the first strip fills words 71 to
      // 74.
      const int at = lm + static_cast<int>(off);
      for (int k = 1; k <= 4 * ns && at + k <= lm + nd(lm); ++k) IQ(at + k) = IQ(lt + 30 + k);
    }
    int32_t drop = lt;
    MZDROP(ixstor(), drop, " ");
    MMLINK.I(mml::kBest) = MMLINK.I(mml::kTrack1) = 0;
    --IQ(mm_bank() + 1);
    count(ps.stat);
  }
  for (int l = mm::track_chain(); live(l); l = LQ(l)) {
    const int marker = IQ(l - 5);
    if (marker >= 1 && marker <= n) IQ(l - 5) = idn[static_cast<size_t>(marker - 1)];
  }
}

struct LineOf {
  float p[3], ep[3], d[3], ed[3];
  explicit LineOf(int l) { vec3(l, 14, p), vec3(l, 20, ep), vec3(l, 17, d), vec3(l, 23, ed); }
};
}  // namespace

void MMTOHM() {
  if (!mm_bank()) return;
  const double pi = fortran::pi<double>;
  // Barrel candidates against the tracks' crossing of the candidate's outer
  // radius; the azimuth difference is not folded.
  merge_pass({200, mmw::kLinkHBMU, 5, 34}, [](int lt, int lm, int code) -> double {
    // The track needs a chamber digit (units or tens) and no HB digit yet: 22 qualifies, 222 and
    // 2000 do not.
    if (digit(code, 2) != 0 || (digit(code, 0) == 0 && digit(code, 1) == 0)) return -1;
    const int lh = link(lt, mmw::kLinkHBMU);
    const double h8 = rword(lh, 8), h9 = rword(lh, 9), R = std::hypot(h8, h9);
    const int ns = fortran::nint(rword(lh, 1));
    if (ns <= 2 || R <= 0) return -1;  // no azimuth error without three strips
    const double phih = fold_phi(std::atan2(h9, h8));
    const LineOf m(lm);
    float o[2][3], e[2][3];
    EXTOCY(m.p, m.ep, m.d, m.ed, static_cast<float>(R), o[0], e[0], o[1], e[1], 3);
    if (o[0][0] == 0 && o[1][0] == 0) return -1;
    double d[2], s2[2];
    for (int i = 0; i < 2; ++i) {
      const double phi = fold_phi(std::atan2(o[i][1], o[i][0]));
      // The strip term shrinks with ns - 2: R = 500 and 6 strips give 0.083521 / (250000 * 4),
      // about 8.4e-8.
      s2[i] = (std::pow(std::sin(phi) * e[i][1], 2) + std::pow(std::cos(phi) * e[i][0], 2)) / (R * R) * 0.5 +
              kStrip2 / (R * R * (ns - 2));
      d[i] = phih - phi;
    }
    // The line crosses the cylinder twice; only the crossing nearer in azimuth is judged.
    const int i = std::fabs(d[1]) <= std::fabs(d[0]) ? 1 : 0;
    return PROB(static_cast<float>(d[i] * d[i] / s2[i]), 1);
  });
  merge_pass({2000, mmw::kLinkHPMU, 6, 35}, [pi](int lt, int lm, int code) -> double {
    if (digit(code, 3) != 0) return -1;
    const int lhp = link(lt, mmw::kLinkHPMU);
    if (!live(lhp)) return -1;
    const HpCandidate h = read_hp(IQ(lhp - 5) - 5, lhp);
    const double f = 10.0 * h.dphi, e = h.dtheta;
    double dphi = std::fabs(fold_phi(h.phi) - rword(lm, 26));
    // Angles on either side of the fold differ by nearly a full turn: a difference of 6.2 becomes
    // about 0.083.
    if (dphi > 3.1415925) dphi = 2 * pi - dphi;
    const double m19 = rword(lm, 19);
    const double dth = std::fabs(h.theta - std::acos(std::clamp(m19, -1.0, 1.0)));
    // Word 29 carries a factor 1 / sin^4(theta), as in the HB and HP tracks booked above, and (1 -
    // cos^2)^2 takes it out again.
    const double chi2 =
        dphi * dphi / (f * f + rword(lm, 27)) + dth * dth / (std::pow(1 - m19 * m19, 2) * rword(lm, 29) + e * e);
    return PROB(static_cast<float>(chi2), 2);
  });
  merge_pass({20000, mmw::kLinkHEMU, 7, 36}, [](int lt, int lm, int code) -> double {
    if (digit(code, 4) != 0 || digit(code, 1) == 0) return -1;
    const int le = link(lt, mmw::kLinkHEMU);
    const int ns = fortran::nint(rword(le, 1));
    const double ze = rword(le, 9);
    if (ns <= 2 || std::fabs(rword(lm, 16) - ze) > 500) return -1;
    const double m18 = rword(lm, 18), m19 = rword(lm, 19);
    if (m18 == 0 || m19 == 0) return -1;
    const LineOf m(lm);
    float at[3], eat[3];
    EXTOPL(m.p, m.ep, m.d, m.ed, static_cast<float>(ze), at, eat, 3);
    const double d2 = std::pow(rword(le, 8) - at[1], 2);
    const double slope = m18 / m19, ds = slope - rword(le, 3);
    // The relative errors of the two direction components add in quadrature for their ratio, with
    // 0.0009 as a floor under the slope term.
    const double chi2 =
        ds * ds / (slope * slope * (std::pow(rword(lm, 25) / m19, 2) + std::pow(rword(lm, 24) / m18, 2)) + 0.0009) +
        d2 / (static_cast<double>(eat[1]) * eat[1] + 8 * kStrip2 * d2 / (ns - 2));
    return PROB(static_cast<float>(chi2), 2);
  });
}
