// Pole-tip final clusters: the copies of the coarse clusters, the muon
// class of each strip cluster, the subtraction of isolated muons and their
// tower energy, and the final clusters made of towers alone.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "calorimetry/hadron/hp.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using hp::cluster;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

// Strips beyond this number take no part in the classification.
constexpr int kMaxMuidStrips = 1000;

void copy_words(int to, int from, int n) {
  // Copied as integers so that the bit patterns of mixed integer and floating words survive.
  for (int k = 1; k <= n; ++k) IQ(to + k) = zebra::bank::iword(from, k);
}

// Drops cluster bank l of the chain at HPCL link j and closes the gap in
// the numbering above it.
void drop_renumbered(int j, int l) {
  // The number is read before the bank is dropped. Dropping 2 from 1, 2, 3 turns 3 into 2, so the
  // numbers stay without gaps for the loops that count through them.
  const int idn = IQ(l - 5);
  int32_t x = l;
  MZDROP(ixstor(), x, " ");
  for (int b : zebra::bank::chain(link(hp::hpcl(), j)))
    if (IQ(b - 5) > idn) --IQ(b - 5);
}

}  // namespace

void HPPHID(float phi1, float phi2, float& dphi) {
  dphi = phi1 - phi2;
  if (dphi > 3.14159f) dphi -= 6.28318f;
  if (dphi < -3.14159f) dphi += 6.28318f;
}

// Copies each coarse tower and strip cluster with its member bank into the final chains 3 and 4,
// which HPNOMU and HPMUHP then change while the coarse ones stay.
void HPDUPL() {
  const int cl = hp::hpcl();
  if (cl == 0) return;
  HPTLIN.I(hp::kHpcl) = cl;
  const int nt = zebra::bank::int_part(Q(cl + 1)), ns = zebra::bank::int_part(Q(cl + 3));
  for (int i = 1; i <= nt; ++i) {
    HPTLIN.I(hp::kClusters + 4) = hp::lift(HPTLIN.I(hp::kHpcl), 3, "HPPM", 1, 12);
    const int pc = cluster(1, i);
    copy_words(HPTLIN.I(hp::kClusters + 4), pc, 12);
    const int cp = link(pc, 1);
    // Member words of a tower cluster go in pairs; an odd last word is left out, so 7 words become
    // 6.
    HPTLIN.I(hp::kClusters + 5) = hp::lift(HPTLIN.I(hp::kClusters + 4), 1, "HPMP", 0, 2 * (nd(cp) / 2));
    copy_words(HPTLIN.I(hp::kClusters + 5), cp, 2 * (nd(cp) / 2));
  }
  for (int j = 1; j <= ns; ++j) {
    // The copy has 14 words but takes 11 from the coarse cluster. HPNOMU fills the last three for
    // muons: class, azimuth and its width.
    HPTLIN.I(hp::kClusters + 6) = hp::lift(HPTLIN.I(hp::kHpcl), 4, "HPSM", 1, 14, "7F 4I -F");
    const int sc = cluster(2, j + 1);
    copy_words(HPTLIN.I(hp::kClusters + 6), sc, 11);
    const int cs = link(sc, 1);
    HPTLIN.I(hp::kClusters + 7) = hp::lift(HPTLIN.I(hp::kClusters + 6), 1, "HPMS", 0, nd(cs));
    copy_words(HPTLIN.I(hp::kClusters + 7), cs, nd(cs));
  }
  const int l = HPTLIN.I(hp::kHpcl);
  // The final counts and energies start equal to the coarse ones in words 1-4; HPMUHP lowers only
  // words 5-8.
  for (int k = 1; k <= 4; ++k) Q(l + 4 + k) = Q(l + k);
}

void HPMUCN() { HPDUPL(); }

// Gives 1 for a narrow track through the whole depth, 2 for a narrow track in the back layers that
// continues to the front among other strips, and 0 otherwise.
void HPMUID(int j, int& iclass) {
  iclass = 0;
  const int sm = cluster(4, j + 3);
  const int ms = link(sm, 1);
  const int k = std::min(nd(ms), kMaxMuidStrips);
  if (k <= 4) return;
  std::vector<int> layer(static_cast<size_t>(k)), num(static_cast<size_t>(k));
  int s1 = 0;
  for (int i = 0; i < k; ++i) {
    int e, s, l, n;
    HPUNPS(zebra::bank::int_part(Q(ms + 1 + i)), e, s, l, n);
    if (i == 0) s1 = s;
    // Strip numbers are made continuous with the sector of the first strip, including the step
    // from 8 to 1: strip 2 of sector 1 becomes 66 when the first strip is in sector 8.
    if (s == s1 % 8 + 1) n += 64;
    else if (s1 == s % 8 + 1) n -= 64;
    layer[static_cast<size_t>(i)] = l, num[static_cast<size_t>(i)] = n;
  }
  int count[11] = {}, lo[11], hi[11];
  // Start values that any strip replaces; they are read only for layers with a count.
  for (int l = 0; l <= 10; ++l) lo[l] = 1 << 20, hi[l] = -(1 << 20);
  for (int i = 0; i < k; ++i) {
    const int l = layer[static_cast<size_t>(i)];
    if (l < 1 || l > 10) continue;
    ++count[l];
    lo[l] = std::min(lo[l], num[static_cast<size_t>(i)]), hi[l] = std::max(hi[l], num[static_cast<size_t>(i)]);
  }
  auto hit = [&](int from, int to) {
    int n = 0;
    for (int l = from; l <= to; ++l) n += count[l] > 0;
    return n;
  };
  auto narrow = [&](int from, int to) {
    // A layer passes with at most four strips spanning at most three numbers. Empty layers pass
    // too, which is why hit is tested separately.
    for (int l = from; l <= to; ++l)
      if (count[l] > 0 && (hi[l] - lo[l] > 3 || count[l] > 4)) return false;
    return true;
  };
  // At least five layers, two of them in each half of the depth, and no wide layer anywhere.
  if (k <= 30 && hit(1, 10) >= 5 && narrow(1, 10) && hit(1, 5) >= 2 && hit(6, 10) >= 2) {
    iclass = 1;
    return;
  }
  if (hit(1, 10) < 6 || !narrow(7, 10) || hit(7, 10) < 2) return;
  bool marked[11] = {};
  for (int i = 0; i < k; ++i) {
    const int l = layer[static_cast<size_t>(i)];
    if (l < 7 || l > 10) continue;
    // Collects distinct front layers, 1-6, with a strip within one number of this back strip;
    // several strips in one layer count once.
    std::set<int> near;
    for (int q = 0; q < k; ++q)
      if (layer[static_cast<size_t>(q)] >= 1 && layer[static_cast<size_t>(q)] <= 6 &&
          std::abs(num[static_cast<size_t>(q)] - num[static_cast<size_t>(i)]) <= 1)
        near.insert(layer[static_cast<size_t>(q)]);
    // Three front layers confirm a back layer, and two confirmed back layers make class 2.
    if (near.size() > 2) marked[l] = true;
  }
  int nmarked = 0;
  for (int l = 7; l <= 10; ++l) nmarked += marked[l];
  if (nmarked >= 2) iclass = 2;
}

void HPNOMU() {
  if (hp::hpcl() == 0) return;
  // The copies must exist first, since HPMUID reads them and the class is stored in them.
  HPDUPL();
  const int cl = HPTLIN.I(hp::kHpcl);
  const int ns = zebra::bank::int_part(Q(cl + 3));
  int n = 0;
  for (int j = 1; j <= ns; ++j) {
    int c = 0;
    HPMUID(j, c);
    if (c <= 0) continue;
    ++n;
    const int sm = cluster(4, j + 3);
    Q(sm + 12) = static_cast<float>(c), Q(sm + 13) = Q(sm + 4), Q(sm + 14) = Q(sm + 5);
  }
  // The negative sign tells HPMUBA and HPMUHP that muons are waiting; without muons the word is
  // zero and both return at once.
  Q(HPTLIN.I(hp::kHpcl) + 21) = -static_cast<float>(n);
}

// Removes class 1 strip clusters from the final chain, with the tower clusters that match them in
// azimuth and energy. Class 2 clusters stay.
void HPMUHP() {
  const int cl = hp::hpcl();
  if (cl == 0) return;
  HPTLIN.I(hp::kHpcl) = cl;
  if (!live(link(cl, 3)) && !live(link(cl, 4))) {
    REPORT("HPMUHP", 1, Severity::error, "ERROR: Must call this routine after have HPPM BANK");
    return;
  }
  if (!(Q(cl + 21) < 0)) return;
  const int n = -zebra::bank::int_part(Q(cl + 21));
  // Each isolated muon once: removing a cluster renumbers the later ones.
  for (int j = 1; j <= zebra::bank::int_part(Q(cl + 7));) {
    const int sm = cluster(4, j + 3);
    if (sm == 0 || zebra::bank::int_part(Q(sm + 12)) != 1) {
      ++j;
      continue;
    }
    // Saved before the bank is dropped, since the matching below still needs them.
    const float es = Q(sm + 2), phis = Q(sm + 4), ws = Q(sm + 5);
    // The positive sign makes a further call return at once, so nothing is subtracted twice.
    Q(cl + 21) = static_cast<float>(n);
    Q(cl + 7) -= 1, Q(cl + 8) -= es;
    drop_renumbered(4, sm);
    std::vector<int> match;   // tower cluster numbers
    float sum = 0;
    const int nt = zebra::bank::int_part(Q(cl + 5));
    for (int t = 1; t <= nt; ++t) {
      const int pm = cluster(3, t + 2);
      if (pm == 0) continue;
      float d = 0;
      HPPHID(Q(pm + 5), phis, d);
      const float width = std::fabs(Q(pm + 6) + ws);
      // A tower cluster matches when the azimuths differ by at most twice the sum of the two
      // widths. They are collected in rising number, on which the reverse removal below relies.
      if (width > 0 && std::fabs(d) / width <= 2) match.push_back(t), sum += Q(pm + 2);
    }
    if (match.empty()) continue;
    std::vector<int> remove;
    const float r = 1.2f * std::sqrt(sum);
    // All matches go if their sum is below the strip energy or within two resolutions, 1.2 *
    // sqrt(sum), of it or of 3. A sum of 4 has r = 2.4 and lies 0.42 from 3, so it goes.
    if (sum < es || (r > 0 && (std::fabs(sum - es) / r < 2 || std::fabs(sum - 3) / r < 2))) {
      remove = match;
    } else if (match.size() > 1) {
      // When the sum is too large, only the first single cluster that passes the same kind of test
      // is removed, and the rest is kept.
      for (int t : match) {
        const float em = Q(cluster(3, t + 2) + 2), rm = 1.2f * std::sqrt(em);
        if (em - es <= 0 || (rm > 0 && (std::fabs(em - es) / rm <= 2 || std::fabs(em - 3) / rm <= 2))) {
          remove.push_back(t);
          break;
        }
      }
    }
    // Highest number first, so that the numbers of the others stand.
    for (auto it = remove.rbegin(); it != remove.rend(); ++it) {
      const int pm = cluster(3, *it + 2);
      Q(cl + 5) -= 1, Q(cl + 6) -= Q(pm + 2);
      drop_renumbered(3, pm);
    }
  }
}

// Turns each remaining final tower cluster into an HPPS bank on chain 5, without a strip cluster.
void HPTWCL() {
  const int cl = hp::hpcl();
  if (cl == 0 || !(Q(cl + 5) > 0)) return;
  HPTLIN.I(hp::kHpcl) = cl;
  const int nt = zebra::bank::int_part(Q(cl + 5));
  for (int i = 1; i <= nt; ++i) {
    const int pm = cluster(3, i + 2);
    HPTLIN.I(hp::kClusters + 8) = hp::lift(HPTLIN.I(hp::kHpcl), 5, "HPPS", 0, 26, "22F -I");
    const int ps = HPTLIN.I(hp::kClusters + 8);
    for (int k = 1; k <= 6; ++k) Q(ps + k) = zebra::bank::rword(pm, k);
    const float th = Q(ps + 3), ph = Q(ps + 5);
    // Unit direction vector from theta and phi.
    Q(ps + 7) = std::sin(th) * std::cos(ph), Q(ps + 8) = std::sin(th) * std::sin(ph), Q(ps + 9) = std::cos(th);
    for (int k = 0; k < 4; ++k) Q(ps + 10 + k) = zebra::bank::rword(pm, 9 + k);
    Q(ps + 18) = static_cast<float>(i);
  }
  const int l = HPTLIN.I(hp::kHpcl);
  // All final tower clusters became combined clusters, so their count and energy carry over
  // unchanged.
  Q(l + 9) = Q(l + 5), Q(l + 10) = Q(l + 6);
  if (CRO.I(cro::kDebug) > 0)
    REPORT("HPTWCL", 1, Severity::info,
           fortran::format("Number of Tower Clusters ", fortran::F(3, 0, Q(l + 9)), " Total Energy ",
                           fortran::F(10, 3, Q(l + 10))));
}
