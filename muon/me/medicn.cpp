// The profile cluster finder: dead strips filled in from their neighbours,
// clusters found from steep rises and falls of the pulse-height profile,
// touching clusters split at the valley strip, whose pulse height they share.
#include <algorithm>
#include <cmath>

#include "muon/me/detail/meutil.hpp"
#include "fortran/job_state.hpp"

using namespace me::detail;

namespace {

// Highest strip number of the profile, which is indexed by strip number from 1.
constexpr int kProfile = 577;
constexpr int kMaxClusters = 100;
// Set once both geometry banks have been found, so later events skip that test; the job reset
// clears it.
bool g_checked = false;

// Tells for which runs, region and planes the strips of region 6 are renumbered in blocks of 32.
bool y_region6_reversed(int ipl, int iqd) {
  const int run = CRO.I(cro::kRun);
  return run >= 1381 && run <= 1499 && iqd == 6 && mepl::measures_y(ipl);
}

}  // namespace

void me::detail::reset_profile_state() { g_checked = false; }
XTAVO_JOB_RESET(me::detail::reset_profile_state, kProcessor)

void MEDICN() {
  using fortran::A;
  using fortran::I;
  auto invalid = [](int code, const char* name, int v) {
    REPORT("MEDICN", code, Severity::warning, fortran::format("Invalid value for ", A(5, name), " = ", I(12, v)));
  };
  // A failed check leaves the flag unset, so the test and its warning come again on the next call.
  if (!g_checked) {
    const int lct = link(dac(), 13);
    if (!live(lct)) return invalid(1, "LMECT", lct);
    const int lgm = nl(lct) >= 3 ? link(lct, 3) : 0;
    if (!live(lgm)) return invalid(4, "LMEGM", lgm);
    g_checked = true;
  }
  const int lra = MELINK.I(mel::kMERA) = mera();
  if (!live(lra)) return;
  std::vector<RawRegion> regions;
  raw_regions(lra, "MEDICN", regions);
  const int nreg = static_cast<int>(regions.size());
  if (debug_level() > 0)
    REPORT("MEDICN", 6, Severity::info,
           fortran::format("DEBUG; ", I(4, nreg), " active quadrant-plane regions this event."));
  if (nreg == 0) return;
  book_me_tree();
  const int hdel = MEDICX.I(mec::kHdel);
  int total = 0, largest = 0;
  std::vector<Cluster> clusters;
  int p[kProfile + 3];
  bool dead[kProfile + 3];
  for (const RawRegion& r : regions) {
    if (r.nstr <= 0) continue;
    std::fill(std::begin(p), std::end(p), 0);
    std::fill(std::begin(dead), std::end(dead), false);
    const int32_t w1 = iw(lra, r.first);
    const int ipl = strip_plane(w1), iqd = strip_region(w1);
    for (int j = 0; j < r.nstr; ++j) {
      const int32_t w = iw(lra, r.first + j);
      // A word that does not belong to this plane and region ends the work on the whole event:
      // regions stored before it remain, but build_memc is not reached.
      if (!in_record(w, iqd, ipl, "MEDICN", "The ")) return;
      int s = strip_number(w);
      if (y_region6_reversed(ipl, iqd)) {
        const int s0 = s - 1;
        // The order of the 32-strip blocks is turned round while the order within a block stays:
        // strip 33 is the first of block 1 and becomes 1 + 32 * 5 = 161.
        s = s0 % 32 + 1 + 32 * (6 - s0 / 32);
      }
      // Strips outside the profile (beyond 577, or renumbered below 1) are not seen.
      if (s >= 1 && s <= kProfile) p[s] = strip_ph(w);
    }
    if (iqd > 6) continue;

    const int lct = link(dac(), 13);
    const int ldr = live(lct) && nl(lct) >= 5 ? link(lct, 5) : 0;
    MELINK.I(mel::kMEDR) = ldr;
    // Without a usable dead-strip bank the region is still searched, just with no strips filled
    // in.
    if (!live(lct)) {
      invalid(1, "LMECT", lct);
    } else if (!live(ldr)) {
      invalid(4, "LMEDR", ldr);
    } else {
      const int n = std::clamp(iw(ldr, 1), 0, nd(ldr) - 1);
      for (int e = 1; e <= n; ++e) {
        const int32_t d = iw(ldr, 1 + e);
        // An entry is used if its top two bits hold 1 and it names this plane and region.
        if (((d >> 30) & 3) != 1 || strip_plane(d) != ipl || strip_region(d) != iqd) continue;
        // An entry describes a run: first strip 100 and count 3 mark strips 100, 101 and 102. The
        // run is cut to the profile below.
        const int f = (d >> 13) & 0x3FF, count = d & 0xFF;
        for (int s = std::max(f, 1); s <= std::min(f + count - 1, kProfile); ++s) dead[s] = true;
      }
    }

    clusters.clear();
    // These flags are the state of the scan: with neither in nor fall it looks for a steep rise,
    // in follows the cluster to its maximum, and fall means a steep drop has been seen. shared
    // tells that the cluster began at a valley strip.
    bool in = false, fall = false, shared = false;
    // istart is the strip before the cluster, or the shared valley, and istop the strip that ends
    // the sum, itself left out. split is 0 for a separate cluster, 1 if it touches the next, -1 if
    // it touches the previous and 2 if both.
    int istart = 0, istop = 0, imax = 0, sum = 0, ncl = 0, split = 0;
    bool dropped = false;
    // A dead run is filled once, when its first strip is reached. Otherwise a run of three would
    // be met again one strip later as a run of two and filled from its neighbours.
    bool handled[kProfile + 3] = {};
    // Strips outside the profile read as zero, so the neighbours of strips 1 and 577 need no
    // special care.
    auto at = [&](int s) { return s >= 1 && s <= kProfile ? p[s] : 0; };
    // The neighbour L of the maximum, reduced when it is the valley shared with the cluster below.
    auto left = [&]() -> double {
      double l = at(imax - 1);
      if ((split == -1 || split == 2) && imax - 1 == istart) {
        // The valley is divided in proportion to the two strips beside it. With 40 below, a valley
        // of 30 and 60 above, the upper cluster takes 30 * 60 / 100 = 18.
        const int den = at(imax) + at(imax - 2);
        l = den < 1 ? l / 2 : l * at(imax) / den;
      }
      return l;
    };
    // Centroid and phtot come from the maximum and its two neighbours, while mptot is the sum over
    // the cluster that the caller must have completed in sum.
    auto record = [&](double l, double rr, int nstr) {
      const double c = at(imax), k = c + l + rr;
      const double centroid = k > hdel ? (c * imax + l * (imax - 1) + rr * (imax + 1)) / k : imax;
      Cluster cl = convert(ipl, iqd, centroid);
      cl.split = split, cl.nstr = nstr, cl.mptot = sum, cl.phtot = static_cast<int>(k);
      clusters.push_back(cl);
    };
    auto close = [&]() {
      // sum is not cleared here, because for a shared cluster it already holds the part of the
      // valley left by the cluster below.
      for (int t = istart + 1; t <= istop - 1; ++t) sum += at(t);
      record(left(), at(imax + 1), istop - istart - 1 + (shared ? 1 : 0));
      in = fall = false;
    };
    auto too_many = [&]() {
      REPORT("MEDICN", 3, Severity::warning,
             fortran::format("There are more than", I(5, kMaxClusters), " clusters in Quad", I(3, iqd), " -Plane",
                             I(3, ipl), " and it is dropped."));
      // Unlike MECLUS, which keeps the first 100, this finder stores nothing at all for such a
      // region.
      dropped = true;
    };
    for (int s = 1; s <= kProfile && !dropped; ++s) {
      // Filling must come before the comparison with the previous strip, or a dead strip would
      // look like a steep fall and split a cluster.
      if (dead[s] && !handled[s]) {
        int len = 1;
        while (s + len <= kProfile && dead[s + len]) ++len;
        // One or two dead strips take the mean of the live strips on either side; longer runs are
        // set to zero.
        if (len == 1) {
          p[s] = s == 1 ? at(2) / 2 : (at(s - 1) + at(s + 1)) / 2;
        } else if (len == 2) {
          p[s] = p[s + 1] = s == 1 ? at(3) / 2 : (at(s - 1) + at(s + 2)) / 2;
        } else {
          for (int t = s; t < s + len; ++t) p[t] = 0;
        }
        for (int t = s; t < s + len; ++t) handled[t] = true;
      }
      const int pv = p[s], q = at(s - 1);
      if (!in && !fall) {
        // Strip 1 has no predecessor, so its height itself must exceed hdel; elsewhere the step
        // from the strip before must.
        if ((s == 1 && pv > hdel) || (s > 1 && pv - q > hdel)) {
          if (++ncl > kMaxClusters) {
            too_many();
            break;
          }
          istart = s - 1, imax = s, in = true, shared = false, sum = 0, split = 0;
        }
      } else if (in) {
        if (pv > q) {
          imax = s;
        } else {
          if (q - pv > hdel) fall = true, in = false, istop = s;
          if (pv < hdel) {
            if (!fall) istop = s;
            // A cluster whose maximum stays below hdel is withdrawn and its number given back.
            if (at(imax) >= hdel) {
              close();
            } else {
              --ncl;
              in = fall = shared = false, sum = 0, split = 0;
            }
          }
        }
      } else {
        if (pv - q <= hdel) {
          // Each further steep drop moves istop on; a gentle slope leaves it where it was.
          if (q - pv > hdel) istop = s;
          if (pv < hdel) close();
        } else {
          // A steep rise after a fall: the cluster closes at the valley and the next one starts there.
          split = split == -1 ? 2 : 1;
          for (int t = istart + 1; t <= istop - 1; ++t) sum += at(t);
          int nstr = istop - istart - 1 + (shared ? 1 : 0) + 1;
          const int v = s - 1;
          int share = 0;
          if (v == istop) {
            const int den = at(s) + at(v - 1);
            // The lower cluster's part in the example above is 40 * 30 / 100 = 12. Any remainder
            // of the integer division goes to the upper one, which receives at(v) - share.
            share = den < 1 ? at(v) / 2 : at(v - 1) * at(v) / den;
            sum += share;
          } else {
            sum += at(istop);
          }
          double rr = at(imax + 1);
          // If the maximum's upper neighbour is the stop strip, it is weighted in proportion too,
          // so that it does not pull the centroid fully towards the next cluster.
          if (imax + 1 == istop) {
            const int den = at(imax) + at(istop + 1);
            rr = den < 1 ? rr / 2 : rr * at(imax) / den;
          }
          record(left(), rr, nstr);
          if (++ncl > kMaxClusters) {
            too_many();
            break;
          }
          // The valley becomes istart of the new cluster, which left() needs to recognise a shared
          // neighbour.
          istart = v, imax = s, in = true, fall = false, shared = true, split = -1;
          sum = at(v) - share;
        }
      }
    }
    if (dropped) continue;
    // A cluster still open at the end of the profile is not recorded.
    ncl = static_cast<int>(clusters.size());
    total += ncl;
    largest = std::max(largest, ncl);
    // Regions without clusters are not stored, so an earlier MELC of the same region would stay.
    if (ncl > 0) store_region(ipl, iqd, clusters);
  }
  if (debug_level() > 2)
    REPORT("MEDICN", 5, Severity::info,
           fortran::format("DEBUG; There are ", I(2, nreg), " active quad-planes with an", fortran::X(1), "average ",
                           fortran::F(5, 2, total / double(nreg)), " and maximum ", I(3, largest),
                           " clusters /plane."));
  if (total > 0) build_memc();
}
