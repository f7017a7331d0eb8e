// Joining barrel and end-cap tracks, the pick-up of the other detector's
// unused hits, and the removal of used end-cap clusters.
#include <algorithm>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "mathlib/mathlib.hpp"
#include "muon/mb/mb.hpp"
#include "muon/mm/detail/mmutil.hpp"

using namespace mm::detail;

namespace {
// Links barrel and end-cap muon tracks. MMJOIN rates the eligible pairs with MMJPRO, then
// repeatedly books a joint track for the best one and marks both sources 22. MMMBME and MMMEMB
// skip tracks with that code, so they build on its result: the first adds unused end-cap clusters
// to barrel tracks (code 12), the second unused barrel hits to end-cap tracks (code 21). An
// adopted hit is normally removed from its unused bank, clusters through RMVHIT, so that it is not
// taken twice. Current banks are held in MMLINK because bookings can move them.
constexpr int kMaxBarrel = 50, kMaxEndcap = 200;
constexpr float kEndcapZ = 581.0f, kEndcapHalf = 650.0f, kZWindow = 500.0f;

// Plane number of each quadrant identifier, x projections then y projections.
constexpr int kPlanes[96] = {6,  6,  2,  2,  6,  2,  8,  8,  4,  4,  8,  4,  13, 13, 9,  9,  13, 9,  15, 15,
                             11, 11, 15, 11, 18, 18, 22, 22, 18, 22, 20, 20, 24, 24, 20, 24, 25, 25, 29, 29,
                             25, 29, 27, 27, 31, 31, 27, 31, 5,  5,  1,  1,  5,  1,  7,  7,  3,  3,  7,  3,
                             14, 14, 10, 10, 14, 10, 16, 16, 12, 12, 16, 12, 17, 17, 21, 21, 17, 21, 19, 19,
                             23, 23, 19, 23, 26, 26, 30, 30, 26, 30, 28, 28, 32, 32, 28, 32};

// The i-th barrel track of the MB chain (1-based), 0 past its end.
int nth_barrel(int i) {
  int l = link(mb_bank(), 3);
  for (int k = 1; k < i && live(l); ++k) l = LQ(l);
  return live(l) ? l : 0;
}

struct Line {
  float p[3], ep[3], d[3], ed[3];
};
Line line_of(int l) {
  Line t{};
  vec3(l, 14, t.p), vec3(l, 20, t.ep), vec3(l, 17, t.d), vec3(l, 23, t.ed);
  return t;
}
long long records(int l) { return static_cast<long long>(iword(l, 2)) + iword(l, 5) + iword(l, 6); }
}  // namespace

void MMJOIN() {
  const int nb = iword(mb_bank(), 1);
  if (nb <= 0) return;
  if (nb > kMaxBarrel) {
    REPORT("MMJOIN", 1, Severity::warning, " Too many MB tracks for MM to handle");
    return;
  }
  const int ltr = link(me_bank(), 3);
  // The stored count is bounded by the links the bank has, since link j is read for each track.
  const int ne = std::min(iword(ltr, 1), nl(ltr));
  if (ne <= 0) return;
  if (ne > kMaxEndcap) {
    REPORT("MMJOIN", 2, Severity::warning, " Too many ME tracks for MM to handle");
    return;
  }
  MMLINK.I(mml::kMETR) = ltr;
  // A cell of 0 stands for a pair that was not rated, failed in MMJPRO or is used up.
  std::vector<float> table(static_cast<size_t>(kMaxBarrel * kMaxEndcap), 0.0f);
  auto cell = [&table](int i, int j) -> float& { return table[static_cast<size_t>((i - 1) * kMaxEndcap + j - 1)]; };
  int nbar = 0;
  for (int lb = link(mb_bank(), 3); live(lb) && nbar < nb; lb = LQ(lb)) {
    ++nbar;
    for (int j = 1; j <= ne; ++j) {
      const int le = link(ltr, j);
      // Tracks whose z directions have opposite signs are never paired, and both banks must reach
      // word 30, the last that MMJPRO reads.
      if (!live(le) || nd(lb) < 30 || nd(le) < 30 || rword(lb, 19) * rword(le, 19) < 0) continue;
      float prob = 0, chi2 = 0;
      int ierr = 0;
      MMJPRO(lb, le, prob, chi2, ierr);
      if (ierr) REPORT("MMJOIN", 3, Severity::error, " Could not invert matrix in MMJPRO");
      else cell(nbar, j) = prob;
    }
  }
  for (;;) {
    int bi = 0, bj = 0;
    float best = -1;
    for (int i = 1; i <= nbar; ++i)
      for (int j = 1; j <= ne; ++j)
        if (cell(i, j) > best) best = cell(i, j), bi = i, bj = j;
    // Each turn clears one row and one column, so the loop ends once no cell beats the cut; this
    // relies on a cut of at least 0. With cells 0.9 and 0.8 for barrel track 1, 0.7 and 0.3 for
    // track 2 and a cut of 0.1, pairs (1,1) and (2,2) are joined.
    if (bi == 0 || !(best > MMCUTS.R(mmc::kJoin))) break;
    MMLINK.I(mml::kMBTR) = nth_barrel(bi);
    MMLINK.I(mml::kMETP) = link(MMLINK.I(mml::kMETR), bj);
    int lb = MMLINK.I(mml::kMBTR), le = MMLINK.I(mml::kMETP);
    IQ(lb + 1) = IQ(le + 1) = 22;
    // Each source track also receives the other's hit counts, although the records themselves stay
    // where they were.
    IQ(le + 2) = IQ(lb + 2), IQ(le + 11) = IQ(lb + 11);
    for (int k : {5, 6, 12, 13}) IQ(lb + k) = IQ(le + k);
    // Hit counts beyond the records a bank holds are taken as those it holds.
    const int n_b = std::clamp(iword(lb, 2), 0, room(lb));
    // The second projection gets only the room the first leaves: with room for 10 records, counts
    // of 7 and 6 become 7 and 3.
    const int nxz = std::clamp(iword(le, 5), 0, room(le)), nyz = std::clamp(iword(le, 6), 0, room(le) - nxz);
    int l = book_track(30 + 4 * (n_b + nxz + nyz));
    {
      int32_t lh = 0;
      // MZBOOK gets a copy of the address as the supporting bank; bias -1 hangs MMTH from link 1
      // of the new track, with one word for each barrel hit.
      int32_t sup = l;
      MZBOOK(ixevent(), lh, sup, -1, "MMTH", 0, 0, n_b, 2, 0);
    }
    l = MMLINK.I(mml::kMMTR), lb = MMLINK.I(mml::kMBTR), le = MMLINK.I(mml::kMETP);
    LQ(l - mmw::kLinkMBTR) = lb;
    LQ(l - mmw::kLinkMETP) = le;
    IQ(l + 1) = 22;
    IQ(l + 2) = n_b, IQ(l + 5) = nxz, IQ(l + 6) = nyz;
    IQ(l + 10) = IQ(lb + 10), IQ(l + 11) = IQ(lb + 11);
    IQ(l + 12) = IQ(le + 12), IQ(l + 13) = IQ(le + 13);
    for (int k = 14; k <= 16; ++k) Q(l + k) = (Q(lb + k) + Q(le + k)) / 2;
    for (int k = 17; k <= 30; ++k) IQ(l + k) = IQ(lb + k);
    // Barrel records come first: 6 barrel and 5 end-cap records fill words 31 to 54 and 55 to 74.
    int w = 31;
    for (int k = 0; k < 4 * n_b; ++k) IQ(l + w++) = iword(lb, 31 + k);
    for (int k = 0; k < 4 * (nxz + nyz); ++k) IQ(l + w++) = iword(le, 31 + k);
    const int lh = link(l, 1), lbh = link(lb, 1);
    for (int k = 1; k <= n_b; ++k) IQ(lh + k) = iword(lbh, k);
    for (int j = 1; j <= ne; ++j) cell(bi, j) = 0;
    for (int i = 1; i <= nbar; ++i) cell(i, bj) = 0;
  }
}

// Removes the cluster at MMLINK kRecord from the bank at kMEUN; the caller sets both. Words 2 to 9
// count the unused hits of the eight planes named in words 10 to 17, and records of five words
// start at word 18. Each failure returns before anything changes, so an unchanged count tells the
// caller that the cluster is still there.
void RMVHIT(int iproj) {
  const int lun = MMLINK.I(mml::kMEUN);
  const int rec = MMLINK.I(mml::kRecord);
  const int q = fortran::nint(std::fabs(Q(rec + 4)));
  const int plane = q >= 1 && q <= 48 ? kPlanes[(iproj % 2 == 1 ? 0 : 48) + q - 1] : 0;
  int pos = 0;
  for (int k = 1; k <= 8 && plane; ++k)
    if (iword(lun, 9 + k) == plane) {
      pos = k;
      break;
    }
  if (pos == 0) {
    REPORT("RMVHIT", 1, Severity::warning, " Failed to find correct plane...");
    return;
  }
  if (iword(lun, 1 + pos) <= 0) {
    REPORT("RMVHIT", 2, Severity::warning, " Failed to find unused hit where it should be?!");
    return;
  }
  --IQ(lun + 1 + pos);
  const int end = lun + nd(lun);
  // Closes the gap by moving all later words down five; the tail keeps stale copies, which the
  // lowered count in word 1 hides.
  for (int w = rec; w + 5 <= end; ++w) IQ(w) = IQ(w + 5);
  --IQ(lun + 1);
}

namespace mm::detail {
// The unused-cluster bank of projection p (1-4), 0 when absent.
int meun(int p) { return link(link(link(me_bank(), 2), p), 1); }
// The number of cluster records MEUN holds (its count word, bounded by its length).
int clusters(int lun) { return std::clamp(iword(lun, 1), 0, std::max(0, (nd(lun) - 17) / 5)); }
}  // namespace mm::detail

void MMMBME() {
  const int nb = iword(mb_bank(), 1);
  if (nb <= 0 || !live(link(me_bank(), 2))) return;
  int i = 0;
  for (int lb = link(mb_bank(), 3); live(lb) && i < nb; lb = LQ(MMLINK.I(mml::kMBTR)), ++i) {
    MMLINK.I(mml::kMBTR) = lb;
    if (IQ(lb + 1) == 22 || nd(lb) < 30) continue;
    const Line t = line_of(lb);
    if (t.d[2] == 0) continue;
    float at[3], eat[3];
    // Coarse test at the end cap on the side the track heads for. A line almost at right angles to
    // z gets 1.0E6 from EXTOPL and fails it as well.
    EXTOPL(t.p, t.ep, t.d, t.ed, t.d[2] > 0 ? kEndcapZ : -kEndcapZ, at, eat, 3);
    if (std::fabs(at[0]) > kEndcapHalf || std::fabs(at[1]) > kEndcapHalf) continue;
    for (int p = 1; p <= 4; ++p) {
      MMLINK.I(mml::kMEUN) = meun(p);
      // The bound is worked out on each turn because RMVHIT lowers it; after a removal c stays,
      // since the next record has slid into its place.
      for (int c = 1; c <= clusters(MMLINK.I(mml::kMEUN));) {
        const int rec = MMLINK.I(mml::kMEUN) + 18 + 5 * (c - 1);
        const float u = Q(rec), z = Q(rec + 1), eu = Q(rec + 2);
        if (std::fabs(z - t.p[2]) > kZWindow) {
          ++c;
          continue;
        }
        EXTOPL(t.p, t.ep, t.d, t.ed, z, at, eat, 3);
        const int a = p % 2 == 1 ? 0 : 1;
        const double delta = static_cast<double>(at[a]) - u;
        const double chi2 = delta * delta / (static_cast<double>(eu) * eu + static_cast<double>(eat[a]) * eat[a]);
        if (!(PROB(static_cast<float>(chi2), 1) > MMCUTS.R(mmc::kEcHit))) {
          ++c;
          continue;
        }
        const int l = lengthen(mml::kMBTR, 4);
        // Uses the counts before they are raised: 6 records put the new one in words 55 to 58. The
        // cap nd - 4 keeps it inside the bank.
        const int w = l + static_cast<int>(std::min<long long>(30 + 4 * std::max(0LL, records(l)), nd(l) - 4));
        Q(w + 1) = a == 0 ? u : 0.0f, Q(w + 2) = a == 0 ? 0.0f : u, Q(w + 3) = z, Q(w + 4) = static_cast<float>(delta);
        ++IQ(l + (a == 0 ? 5 : 6));
        IQ(l + 1) = 12;
        const int before = clusters(MMLINK.I(mml::kMEUN));
        MMLINK.I(mml::kRecord) = MMLINK.I(mml::kMEUN) + 18 + 5 * (c - 1);
        RMVHIT(p);
        MMLINK.I(mml::kRecord) = 0;
        if (clusters(MMLINK.I(mml::kMEUN)) == before) ++c;  // not removed: go on past it
      }
    }
  }
}

void MMMEMB() {
  const int lmb = mb_bank();
  const int lun = link(lmb, 4), lmc = link(lmb, 2);
  const int ltr = link(me_bank(), 3);
  if (!live(lun) || iword(lmb, 2) == 0 || !live(lmc) || !live(ltr)) return;
  MMLINK.I(mml::kMBUN) = lun, MMLINK.I(mml::kMBMC) = lmc, MMLINK.I(mml::kMETR) = ltr;
  const double w7 = MBRCFF.R(mbr::kResln), w10 = MBRCFF.R(mbr::kResln + 3), w11 = MBRCFF.R(mbr::kResln + 4);
  const int ntrk = std::min(iword(ltr, 1), nl(ltr));
  // The entries left, counted here too: MB word 2 may claim more than MBUN holds.
  int left = std::clamp(iword(lmb, 2), 0, nd(lun));
  auto entries = [&left] { return left; };
  for (int k = 1; k <= ntrk && entries() > 0; ++k) {
    const int le = link(MMLINK.I(mml::kMETR), k);
    if (!live(le) || IQ(le + 1) == 22 || nd(le) < 30) continue;
    MMLINK.I(mml::kMETP) = le;
    const Line t = line_of(le);
    const double rref = std::hypot(t.p[0], t.p[1]);
    for (int i = 1; i <= entries();) {
      double R = 0, phi = 0, z = 0;
      // Hits farther from the axis than the track's own reference point are passed over.
      if (!coordinate(MMLINK.I(mml::kMBMC), IQ(MMLINK.I(mml::kMBUN) + i), R, phi, z) || R > rref) {
        ++i;
        continue;
      }
      float o1[3], e1[3], o2[3], e2[3];
      EXTOCY(t.p, t.ep, t.d, t.ed, static_cast<float>(R), o1, e1, o2, e2, 3);
      // EXTOCY signals a miss by zeros throughout; the errors are tested as well because a real
      // crossing may have a zero coordinate.
      bool miss = true;
      for (int a = 0; a < 3; ++a) miss = miss && o1[a] == 0 && o2[a] == 0 && e1[a] == 0 && e2[a] == 0;
      if (miss) break;
      const double hx = R * std::cos(phi), hy = R * std::sin(phi);
      auto d2 = [&](const float* o, int a) {
        const double h = a == 0 ? hx : a == 1 ? hy : z;
        return (h - o[a]) * (h - o[a]);
      };
      const bool second = d2(o2, 0) + d2(o2, 1) + d2(o2, 2) < d2(o1, 0) + d2(o1, 1) + d2(o1, 2);
      const float* pt = second ? o2 : o1;
      const float* ept = second ? e2 : e1;
      const double dx2 = d2(pt, 0), dy2 = d2(pt, 1), dz2 = d2(pt, 2);
      const double s = std::sin(phi), cs = std::cos(phi);
      const double chi2 = dy2 / (ept[1] * ept[1] + std::sqrt(w11 * w11 * s * s + w7 * w7 * cs * cs)) +
                          dx2 / (ept[0] * ept[0] + std::sqrt(w7 * w7 * s * s + w11 * w11 * cs * cs)) +
                          dz2 / (ept[2] * ept[2] + w10);
      if (!(PROB(static_cast<float>(chi2), 3) > MMCUTS.R(mmc::kBaHit))) {
        ++i;
        continue;
      }
      const int l = lengthen(mml::kMETP, 4);
      ++IQ(l + 2);
      IQ(l + 1) = 21;
      const int w = l + nd(l) - 4;
      Q(w + 1) = static_cast<float>(R), Q(w + 2) = static_cast<float>(phi), Q(w + 3) = static_cast<float>(z);
      Q(w + 4) = static_cast<float>(std::sqrt(dx2 + dy2 + dz2));
      // The hit's two mirror coordinates leave MBUN.
      const int first = i % 2 == 1 ? i : i - 1;
      const int n = entries();
      const int lu = MMLINK.I(mml::kMBUN);
      for (int j = first; j + 2 <= n; ++j) IQ(lu + j) = IQ(lu + j + 2);
      IQ(mb_bank() + 2) -= 2;
      left = std::max(0, left - 2);
      i = first;
    }
  }
}
