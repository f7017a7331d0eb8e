// ME strip clusters: the raw regions of MERA, clusters ended where the
// marker bit changes, centroids converted to plane coordinates, and the
// coordinate bank ordered for the pattern recognition.
#include <algorithm>
#include <cmath>

#include "hbook/hbook.hpp"
#include "muon/me/detail/meutil.hpp"

using namespace me::detail;

namespace {

// A region keeps at most its first 100 clusters: close() in MECLUS reports the 101st and from then
// on records nothing for that region.
constexpr int kMaxClusters = 100;
// A cluster with more strips than this is dropped whole rather than cut short, and its number is
// given to the next one.
constexpr int kMaxStrips = 30;
// Strip numbers index the dead-strip tables of MECLUS directly, so those arrays have kTable + 1
// entries and larger numbers must be caught before the lookup.
constexpr int kTable = 600;

// Known dead strips, plane * 10000 + region * 1000 + strip.
constexpr int kKnownDead[] = {
    11480,  11481,  11512,  41465,  81299,  111257, 121257, 121318, 131065, 131129, 151032, 22128,  42150,  42224,
    42251,  42432,  102192, 112287, 112288, 112289, 112290, 112291, 112292, 112293, 112294, 152257, 152367, 13385,
    63065,  83464,  133064, 133255, 133256, 133320, 133448, 153251, 153252, 153448, 163064, 163512, 24031,  24128,
    24193,  24384,  24385,  24448,  34001,  34009,  34010,  34128,  34129,  34192,  34193,  34256,  34257,  34384,
    34385,  34448,  34449,  44128,  114064, 114449, 114513, 144192, 144193, 144385, 144448, 144449, 144512, 144513,
    154033, 154192, 154257, 164512, 164513, 25160,  16160,  26032,  76032};

// The planes and regions of the coordinate groups.
constexpr int kGroupPlane[8] = {1, 1, 5, 5, 9, 9, 13, 13};
// Selects the row of kHalfRegions, counted from 1. The order is 1, 2 for the groups on planes 1 to
// 8 and 2, 1 for those on planes 9 to 16, which fixes the order of the 32 coordinate slots in
// MEMC.
constexpr int kGroupHalf[8] = {1, 2, 1, 2, 2, 1, 2, 1};
constexpr int kHalfRegions[2][3] = {{3, 4, 6}, {1, 2, 5}};

int me_tree() { return link(mu(), 2); }

}  // namespace

namespace me::detail {

// Walks the counted blocks of the bank: a count t with t words, a count x with x words, the number
// of regions, then for each region a strip count followed by its strip words. With t = 2 and x = 3
// the second count is word 4, the number of regions word 8 and the first strip count word 9. On a
// count that leaves the bank it returns false, but the regions already accepted stay in the vector
// and both cluster finders go on with those.
bool raw_regions(int lra, const char* routine, std::vector<RawRegion>& regions) {
  regions.clear();
  const int n = nd(lra);
  auto past = [&](int64_t word) {
    REPORT(routine, 9, Severity::warning,
           fortran::format("MERA counts run past the bank at word", fortran::I(12, word), " of",
                           fortran::I(8, n)));
    return false;
  };
  if (n < 1) return past(1);
  // Counts are held in 64 bits so that adding a huge damaged count cannot wrap round and slip past
  // the comparison with n.
  const int64_t t = iw(lra, 1);
  if (t < 0 || t + 2 > n) return past(t + 2);
  const int64_t x = iw(lra, static_cast<int>(t + 2));
  if (x < 0 || t + x + 3 > n) return past(t + x + 3);
  const int64_t nreg = iw(lra, static_cast<int>(t + x + 3));
  int64_t pos = t + x + 4;
  for (int64_t r = 0; r < nreg; ++r) {
    if (pos > n) return past(pos);
    const int64_t ns = iw(lra, static_cast<int>(pos));
    // The last strip word is pos + ns, so a region may end exactly on the last word of the bank. A
    // count of zero is accepted here and skipped by the callers.
    if (ns < 0 || pos + ns > n) return past(pos + ns);
    regions.push_back({static_cast<int>(pos + 1), static_cast<int>(ns)});
    pos += ns + 1;
  }
  return true;
}

// Must run before store_region, which takes the MEPL link from MELINK and returns without storing
// when that bank is not live. Banks already in the event are reused, so both finders may call this
// freely, and the two common links are set again each time.
void book_me_tree() {
  if (!mu()) return;
  if (!live(me_tree())) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kMU), -2, "ME  ", 3, 3, 0, 2, 0);
  }
  RCLINK.I(lk::kME) = me_tree();
  // MEPL has 16 links, one for each plane; store_region hangs the MEQD banks from them.
  if (!live(link(me_tree(), 1))) {
    int32_t l = 0;
    int32_t sup = me_tree();
    MZBOOK(ixevent(), l, sup, -1, "MEPL", 16, 16, 0, 2, 0);
  }
  MELINK.I(mel::kMEPL) = link(me_tree(), 1);
}

// Coordinates are kept as integers in hundredths, and build_memc divides by 100 again. If MESTCO
// leaves x untouched, pqcor shows it as about -99990.
Cluster convert(int ipl, int iqd, double centroid) {
  Cluster c;
  float x = -999.9f, z = 0;
  MESTCO(ipl, iqd, static_cast<float>(centroid), x, z);
  c.pqcor = zebra::bank::int_part(x * 100);
  c.zpl = zebra::bank::int_part(z * 100);
  return c;
}

// Fills plane link ipl of MEPL and region link iqd of MEQD. An empty cluster list still books a
// one-word MELC with count 0, which build_memc reads as no coordinates.
void store_region(int ipl, int iqd, const std::vector<Cluster>& clusters) {
  if (!live(MELINK.I(mel::kMEPL))) return;
  if (!live(link(MELINK.I(mel::kMEPL), ipl))) {
    int32_t l = 0;
    int32_t sup = MELINK.I(mel::kMEPL);
    MZBOOK(ixevent(), l, sup, -ipl, "MEQD", 6, 6, 0, 2, 0);
  }
  MELINK.I(mel::kMEQD) = link(MELINK.I(mel::kMEPL), ipl);
  // A region met twice in one event keeps its last record.
  int32_t old = link(MELINK.I(mel::kMEQD), iqd);
  // The old bank is dropped before the new one is hung from the same link.
  if (live(old)) MZDROP(ixstor(), old, " ");
  const int ncl = static_cast<int>(clusters.size());
  int32_t l = 0;
  int32_t sup = MELINK.I(mel::kMEQD);
  MZBOOK(ixevent(), l, sup, -iqd, "MELC", 0, 0, 7 * ncl + 1, 2, 0);
  MELINK.I(mel::kMELC) = l;
  IQ(l + 1) = ncl;
  for (int c = 1; c <= ncl; ++c) {
    const Cluster& k = clusters[c - 1];
    // Word 1 is the count, so cluster c fills words 7c - 5 to 7c + 1: words 2 to 8 for the first,
    // 9 to 15 for the second. build_memc reads back pqcor at 7c, zpl at 7c - 2 and phtot at 7c +
    // 1, so a change of this layout has to be made there too.
    const int b = l + 7 * c - 5;
    IQ(b) = c;
    IQ(b + 1) = k.split;
    IQ(b + 2) = k.nstr;
    IQ(b + 3) = k.zpl;
    IQ(b + 4) = k.mptot;
    IQ(b + 5) = k.pqcor;
    IQ(b + 6) = k.phtot;
  }
  if (debug_level() > 2) {
    using fortran::I;
    out(" JCR JNSTCL   JZPL   JPQCOR  JMPTOT  JPHTOT  *MECLUS* ");
    for (int c = 1; c <= ncl; ++c) {
      const Cluster& k = clusters[c - 1];
      out(fortran::format(fortran::X(1), I(3, c), I(6, k.nstr), I(8, k.zpl), I(8, k.pqcor), I(8, k.mptot),
                          I(8, k.phtot)));
    }
  }
}

// Makes two passes over the same slots, first to count and then to fill, because the bank is
// booked at its final size. The slot order and the limit on each count must be the same in both
// passes, or the filling would not match the booked length.
void build_memc() {
  const int lpl = MELINK.I(mel::kMEPL);
  if (!live(lpl) || !live(me_tree())) return;
  auto melc = [lpl](int ipl, int iqd) {
    const int lqd = link(lpl, ipl);
    return live(lqd) ? link(lqd, iqd) : 0;
  };
  int counts[33] = {};
  int total = 0;
  for (int k = 1; k <= 32; ++k) {
    // Each group covers four consecutive planes. Slot 18 gives g = 4, so plane 9 + 1 = 10 and half
    // 2, that is regions 1, 2 and 5.
    const int g = (k - 1) / 4, ipl = kGroupPlane[g] + (k - 1) % 4;
    for (int iqd : kHalfRegions[kGroupHalf[g] - 1]) {
      const int l = melc(ipl, iqd);
      // The stored count is held between 0 and the number of seven-word records the bank has room
      // for, so a damaged count cannot lead to reads past its end.
      if (live(l)) counts[k] += std::clamp(iw(l, 1), 0, (nd(l) - 1) / 7);
    }
    total += counts[k];
  }
  if (total == 0) return;
  // The format is made once and its handle kept in MEFORM: 32 integer counts, then floating-point
  // words.
  if (MEFORM.I(1) == 0) MZFORM("MEMC", "32I -F", MEFORM.I(1));
  int32_t lmc = 0;
  int32_t sup = me_tree();
  MZBOOK(ixevent(), lmc, sup, -2, "MEMC", 4, 4, 32 + 5 * total, MEFORM.I(1), 0);
  MELINK.I(mel::kMEMC) = lmc;
  const bool hist = MEHIS.I(meh::kAny) && MEHIS.I(meh::kXhit);
  if (hist) HCDIR("//PAWC/ME", " ");
  // The first coordinate follows the 32 counts. Coordinates carry no slot number, so a reader
  // finds those of slot k by adding up the counts before it, five words to each coordinate.
  int w = lmc + 33;
  for (int k = 1; k <= 32; ++k) {
    IQ(lmc + k) = counts[k];
    const int g = (k - 1) / 4, ipl = kGroupPlane[g] + (k - 1) % 4;
    // The error depends on whether the plane counts as parallel; both constants are integers in
    // hundredths.
    const float err = 0.01f * (mepl::parallel(ipl) ? MEDICX.I(mec::kXylo) : MEDICX.I(mec::kXyhi));
    for (int iqd : kHalfRegions[kGroupHalf[g] - 1]) {
      const int l = melc(ipl, iqd);
      if (!live(l)) continue;
      const int ncl = std::clamp(iw(l, 1), 0, (nd(l) - 1) / 7);
      for (int c = 1; c <= ncl; ++c) {
        Q(w) = iw(l, 7 * c) / 100.0f;
        Q(w + 1) = err;
        Q(w + 2) = iw(l, 7 * c - 2) / 100.0f;
        Q(w + 3) = static_cast<float>(iw(l, 7 * c + 1));
        Q(w + 4) = static_cast<float>(mepl::qid(ipl, iqd));
        w += 5;
        // One histogram channel for each plane and region: plane 2, region 3 fills 6 * 1 + 3 = 9.
        if (hist) HFILL(2, static_cast<float>(6 * (ipl - 1) + iqd), 0, 1);
      }
    }
  }
  if (hist) HCDIR("//PAWC", " ");
}

}  // namespace me::detail

// Goes region by region through MERA. Strips are gathered while the marker stays the same, close()
// turns each group into a cluster, and store_region writes the region's list. The coordinate bank
// is built once after the loop, since it needs the clusters of all regions.
void MECLUS() {
  using fortran::I;
  const int lra = MELINK.I(mel::kMERA) = mera();
  if (!live(lra)) return;
  std::vector<RawRegion> regions;
  raw_regions(lra, "MECLUS", regions);
  const int nreg = static_cast<int>(regions.size());
  if (debug_level() > 0)
    REPORT("MECLUS", 1, Severity::info,
           fortran::format("DEBUG; ", I(4, nreg), " active quadrant-plane regions this event."));
  if (nreg == 0) return;
  book_me_tree();
  const int hdel = MEDICX.I(mec::kHdel);
  int stored_regions = 0, stored_clusters = 0;
  std::vector<int32_t> w;
  std::vector<int> ph, s, m;
  std::vector<Cluster> clusters;
  int corr[kTable + 1];
  bool has_corr[kTable + 1];
  for (const RawRegion& r : regions) {
    if (r.nstr <= 0) continue;
    const int n = r.nstr;
    // The strip arrays count from 1 like the bank words, so entry 0 is unused.
    w.assign(n + 1, 0);
    ph.assign(n + 1, 0), s.assign(n + 1, 0), m.assign(n + 1, 0);
    for (int j = 1; j <= n; ++j) {
      w[j] = iw(lra, r.first + j - 1);
      ph[j] = strip_ph(w[j]), s[j] = strip_number(w[j]), m[j] = strip_marker(w[j]);
    }
    // Corrections hold for one region only, as the same strip numbers occur again in the next.
    std::fill(std::begin(corr), std::end(corr), 0);
    std::fill(std::begin(has_corr), std::end(has_corr), false);
    // Plane and region are taken from the first strip word and used for the whole region.
    const int ipl = strip_plane(w[1]), iqd = strip_region(w[1]);
    clusters.clear();
    int ncl = 0;

    // A lone strip has no neighbours to weight, so its centroid is the strip's middle: strip 7
    // gives 6.5.
    if (n == 1 && !strip_ignored(w[1])) {
      Cluster c = convert(ipl, iqd, s[1] - 0.5);
      c.nstr = 1, c.mptot = ph[1], c.phtot = ph[1];
      ncl = 1;
      clusters.push_back(c);
    } else if (n > 1) {
      int count = 0, sum = 0, jmax = 1, phmax = ph[1];
      bool open = false;
      auto close = [&](int j) {
        const bool last = j == n;
        // Returning false leaves the cluster open in the caller, so the following strips run on in
        // it and no record is made.
        if (++ncl > kMaxClusters) {
          REPORT("MECLUS", last ? 7 : 8, Severity::warning,
                 fortran::format(fortran::X(1), "More than MXCLUS clusters; no more recorded. IPL,IQD=",
                                 I(8, ipl), I(8, iqd)));
          return false;
        }
        double sps = 0, sp = 0;
        // The centroid uses the highest strip and one entry on each side. Heights 10, 40 and 20 on
        // strips 20, 21 and 22 give (200 + 840 + 440) / 70 = 21.14.
        for (int k = std::max(1, jmax - 1); k <= std::min(n, jmax + 1); ++k) {
          if (strip_ignored(w[k])) continue;
          const bool in_table = s[k] <= kTable;
          if (!in_table && last) {
            REPORT("MECLUS", 5, Severity::info, fortran::format(fortran::X(1), " MECLUS 1111--JST TOO LARGE !", I(12, s[k])));
            continue;
          }
          // A corrected dead strip counts whatever its marker; any other neighbour must share the
          // marker of the highest strip, which keeps out strips of the adjoining cluster.
          if (in_table && has_corr[s[k]]) {
            sps += double(corr[s[k]]) * s[k], sp += corr[s[k]];
          } else if (m[k] == m[jmax]) {
            sps += double(ph[k]) * s[k], sp += ph[k];
          }
        }
        const int phtot = static_cast<int>(sp);
        // When the three strips together do not exceed hdel the weights mean little, and the
        // middle of the highest strip is used. The same test avoids a division by zero as long as
        // hdel is not negative.
        const double centroid = phtot > hdel ? sps / sp : s[jmax] - 0.5;
        if (debug_level() > 2) {
          out(fortran::format(fortran::X(1), " JSTMAX= ", I(6, s[jmax]), "  KPHTOT= ", I(6, phtot), "  JNUM= ", I(6, count)));
          out(fortran::format(fortran::X(1), " ICR= ", I(3, ncl), "IPL= ", I(3, ipl), " IQD= ", I(2, iqd), " CGCLU= ",
                              fortran::F(6, 2, centroid)));
        }
        if (count > kMaxStrips) {
          // The number is given back and true returned, so the oversized cluster ends without a
          // record.
          --ncl;
          return true;
        }
        Cluster c = convert(ipl, iqd, centroid);
        c.nstr = count, c.mptot = sum, c.phtot = phtot;
        clusters.push_back(c);
        return true;
      };
      auto join = [&](int j, int v) {
        ++count, sum += v;
        // The strict comparison keeps the first of several equally high strips.
        if (v > phmax) phmax = v, jmax = j;
      };
      for (int j = 1; j <= n; ++j) {
        if (strip_ignored(w[j])) continue;
        if (!open) {
          open = true, count = 0, sum = 0, jmax = j, phmax = ph[j];
        }
        // Handled before the marker comparison, because the last strip has no successor to compare
        // with.
        if (j == n) {
          join(j, ph[j]);
          close(j);
          open = false;
          break;
        }
        if (m[j] == m[j + 1]) {
          join(j, ph[j]);
          continue;
        }
        // The marker changes here, but a low strip between two high ones with consecutive numbers
        // is taken as dead, and the cluster runs on. With hdel = 10, heights 50, 3, 70 give the
        // strip (50 + 70) / 2 = 60.
        if (j > 1 && s[j - 1] + 1 == s[j] && s[j] + 1 == s[j + 1] && std::abs(ph[j - 1]) > 2 * hdel &&
            ph[j] < hdel && ph[j + 1] > 2 * hdel) {
          int st = s[j];
          if (st > kTable) {
            REPORT("MECLUS", 6, Severity::info, fortran::format(fortran::X(1), " MECLUS 1112--IST IS TOO LARGE !", I(12, st)));
            st = kTable;
          }
          corr[st] = (std::abs(ph[j - 1]) + ph[j + 1]) / 2;
          has_corr[st] = true;
          if (debug_level() > 0) {
            // Same packing as kKnownDead: plane 10, region 2, strip 192 gives 102192. The list
            // only chooses the message; the correction is made either way.
            const int key = ipl * 10000 + iqd * 1000 + s[j];
            const bool known = std::find(std::begin(kKnownDead), std::end(kKnownDead), key) != std::end(kKnownDead);
            REPORT("MECLUS", known ? 2 : 3, Severity::info,
                   fortran::format(known ? "DEBUG; Dead strip correction for known dead strip                 number "
                                         : "DEBUG; Dead strip correction for UNKNOWN dead strip               number ",
                                   I(8, key)));
          }
          join(j, corr[st]);
          continue;
        }
        ++count, sum += ph[j];
        if (close(j)) open = false;
      }
    }
    ncl = std::min(ncl, kMaxClusters);
    // Checked before storing because both numbers serve as link numbers in store_region.
    if (ipl < 1 || iqd < 1 || iqd > 6) {
      REPORT("MECLUS", 7, Severity::info,
             fortran::format(fortran::X(1), "MECLUS 3005 Exp,Run,Evt", I(10, CRO.I(cro::kExperiment)),
                             I(10, CRO.I(cro::kRun)), I(10, CRO.I(cro::kEvent)), " Check:IPL,IQD=", I(10, ipl),
                             I(10, iqd)));
      continue;
    }
    ++stored_regions;
    stored_clusters += static_cast<int>(clusters.size());
    store_region(ipl, iqd, clusters);
  }
  if (debug_level() > 2)
    REPORT("MECLUS", 4, Severity::info,
           fortran::format("DEBUG; There are ", I(2, nreg), " active quad-planes with an", fortran::X(1),
                           "average ", fortran::F(5, 2, stored_clusters / double(nreg)), " clusters/plane."));
  if (stored_clusters > 0) build_memc();
}
