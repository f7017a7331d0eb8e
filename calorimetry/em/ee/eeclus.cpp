// Coarse clusters: connected groups of hit blocks grown from seeds by a
// flood fill that also crosses dead blocks, one cluster bank with its block
// list per group; single-block clusters of implausible energy removed.
// The dead-block energy estimated from the four side neighbours.
#include <cmath>
#include <vector>

#include "calorimetry/em/ee/detail/eeutil.hpp"
#include "fortran/format.hpp"
#include "hbook/hbook.hpp"

namespace {

using namespace ee::detail;
using fortran::F;
using fortran::I;

// Limits of the working space: block entries (hits and dead blocks),
// clusters, dead blocks taken into clusters.
constexpr int kMaxEntries = 3200;
constexpr int kMaxClusters = 1000;
constexpr int kMaxDeadTaken = 100;

// The maps of hit energies and cluster numbers of the event.
void cluster_maps(int eng, int ndigi, const std::vector<int>& cluster) {
  const int ev = CRO.I(cro::kEvent);
  if (eei(eef::kHi, 1) < 2 || ev < eei(eef::kHi, 2) || ev > eei(eef::kHi, 3)) return;
  hbook::enter_directory("EE");
  for (int id : {13010, 13011, 13020, 13021}) HRESET(id, " ");
  for (int i = 0; i < ndigi; ++i) {
    const int code = code_of(Q(eng + 3 * i + 2)), n = code / 10000;
    if (n != 1 && n != 2) continue;
    const float x = static_cast<float>(code % 100) + 0.001f, y = static_cast<float>(code % 10000 / 100) + 0.001f;
    const float e = Q(eng + 3 * i + 3);
    HF2(13000 + 10 * n, x, y, static_cast<float>(std::max(1, ee::detail::int_of(20.0 * e))));
    HF2(13001 + 10 * n, x, y, static_cast<float>(cluster[i]));
  }
  for (int id : {13010, 13011, 13020, 13021}) HPRINT(id);
}

}  // namespace

bool EECNTC(int a, int b, int mode) {
  if (a / 10000 != b / 10000) return false;
  const int dr = std::abs(a % 10000 / 100 - b % 10000 / 100), dc = std::abs(a % 100 - b % 100);
  if (dr > 1 || dc > 1) return false;
  return !(mode == 2 && dr == 1 && dc == 1);
}

void EECLUS() {
  int32_t& top = RCLINK.I(lk::kEE);
  if (ee::detail::ee_top() == 0) return;
  if (alive(down(top, 3)) != 0 || alive(down(top, 4)) != 0)
    REPORT("EECLUS", 1, Severity::error, "EE clusters already exist");
  const int eec = alive(down(RCLINK.I(lk::kECC), 5));
  if (eec == 0) return REPORT("EECLUS", 2, Severity::error, "No EEC bank found");
  EELINK.I(eel::kEECU) = alive(down(eec, 2));
  if (EELINK.I(eel::kEECU) == 0) return REPORT("EECLUS", 3, Severity::error, "No EECU bank found");
  int32_t& head = EELINK.I(eel::kEECH);
  head = ee::detail::book(ixevent(), top, 3, eebank::kEECH);
  ee::detail::stamp_header(head, &Q(EELINK.I(eel::kEECU) + 1));
  EEEENG();
  const int eng = alive(down(top, 2));
  EELINK.I(eel::kEENG) = eng;
  if (eng == 0) return REPORT("EECLUS", 4, Severity::warning, "No EENG bank found");
  const float count = rword(eng, 1);
  int ndigi = std::isfinite(count) ? zebra::bank::int_part(count) : 0;
  ndigi = std::min(ndigi, (nd(eng) - 1) / 3);
  if (ndigi < 1) {
    if (ee::detail::debug_level() > 0) REPORT("EECLUS", 5, Severity::warning, "EENG bank is empty");
    return;
  }
  const int ndead = std::clamp(EECDED.I(1), 0, kMaxDeadBlocks);
  if (ndigi + ndead > kMaxEntries) {
    REPORT("EECLUS", 9, Severity::warning,
           fortran::format("Too many EE blocks:", I(6, ndigi), " hits, only", I(6, kMaxEntries - ndead), " used"));
    ndigi = kMaxEntries - ndead;
  }
  const float seed = Q(EELINK.I(eel::kEECU) + 1), further = Q(EELINK.I(eel::kEECU) + 2);
  auto energy = [&](int i) { return Q(EELINK.I(eel::kEENG) + 3 * i + 3); };
  auto code = [&](int i) { return i < ndigi ? code_of(Q(EELINK.I(eel::kEENG) + 3 * i + 2)) : EECDED.I(2 + i - ndigi); };

  if (ndead > 0)
    for (int i = 0; i < ndigi; ++i) {
      const float e = energy(i);
      if (!(e > seed || e > further)) continue;
      for (int d = 0; d < ndead; ++d)
        if (EECDED.I(2 + d) == code(i)) {
          REPORT("EECLUS", 6, Severity::warning,
                 fortran::format("EENG energy set to zero for dead block:", I(6, code(i)), ", (was", F(8, 3, e), " GeV)"));
          Q(EELINK.I(eel::kEENG) + 3 * i + 3) = 0.0f;
          Q(EELINK.I(eel::kEENG) + 3 * i + 4) = 0.0f;
          break;
        }
    }

  // The flood fill: cluster number by entry (hits, then dead blocks).
  std::vector<int> cluster(ndigi + ndead, 0), stack, dead_taken;
  std::vector<int> blocks;   // blocks per cluster
  stack.reserve(ndigi + ndead);
  bool full = false;
  for (int c = 1;; ++c) {
    int start = -1;
    for (int i = 0; i < ndigi && start < 0; ++i)
      if (cluster[i] == 0 && energy(i) >= seed) start = i;
    if (start < 0) break;
    if (c > kMaxClusters) {
      full = true;
      break;
    }
    cluster[start] = c;
    blocks.push_back(1);
    int current = start;
    for (;;) {
      const int cc = code(current);
      for (int j = 0; j < ndigi; ++j) {
        if (j == current || cluster[j] != 0 || !(energy(j) >= further) || !EECNTC(cc, code(j), 1)) continue;
        cluster[j] = c, ++blocks.back();
        stack.push_back(j);
      }
      for (int d = ndigi; d < ndigi + ndead; ++d) {
        if (cluster[d] != 0 || code(d) == cc || !EECNTC(cc, code(d), 1)) continue;
        if (static_cast<int>(dead_taken.size()) >= kMaxDeadTaken) continue;
        cluster[d] = c, ++blocks.back();
        stack.push_back(d);
        dead_taken.push_back(d);
      }
      if (stack.empty()) break;
      current = stack.back();
      stack.pop_back();
    }
  }
  if (full)
    REPORT("EECLUS", 10, Severity::warning,
           fortran::format("More than", I(5, kMaxClusters), " EE clusters, the rest not made"));
  const int nclus = static_cast<int>(blocks.size());
  if (ee::detail::debug_level() > 0)
    REPORT("EECLUS", 7, Severity::info, fortran::format("No. of coarse EE clusters found =", I(3, nclus)));

  for (int c = 1; c <= nclus; ++c) {
    int32_t& cl = EELINK.I(eel::kEECL);
    cl = ee::detail::book(ixevent(), EELINK.I(eel::kEECH), 1, eebank::kEECL);
    const int nb = blocks[c - 1];
    IQ(cl + 1) = c, IQ(cl + 2) = nb;
    EELINK.I(eel::kEEBL) = ee::detail::book(ixevent(), cl, 2, eebank::kEEBL, 3 * nb);
    const int bl = EELINK.I(eel::kEEBL), e = EELINK.I(eel::kEENG);
    int k = 0, ndead_in = 0;
    float sum = 0.0f;
    for (int i = 0; i < ndigi; ++i)
      if (cluster[i] == c) {
        for (int w = 0; w < 3; ++w) Q(bl + 3 * k + 1 + w) = Q(e + 3 * i + 2 + w);
        sum += Q(e + 3 * i + 3);
        ++k;
      }
    for (int d : dead_taken)
      if (cluster[d] == c) {
        Q(bl + 3 * k + 1) = static_cast<float>(code(d));
        Q(bl + 3 * k + 2) = Q(bl + 3 * k + 3) = 0.0f;
        ++k, ++ndead_in;
      }
    Q(EELINK.I(eel::kEECL) + 5) = sum;
    IQ(EELINK.I(eel::kEECL) + 3) = ndead_in;
    EEPOSC();
  }

  Q(EELINK.I(eel::kEECH) + 1) = static_cast<float>(nclus);
  float total = 0.0f;
  for (int l = alive(down(EELINK.I(eel::kEECH), 1)); l != 0;) {
    const int next = alive(LQ(l));
    const float raw = Q(l + 5);
    if (IQ(l + 2) == 1 && raw > Q(EELINK.I(eel::kEECU) + 6)) {
      const int bl = alive(down(l, 2));
      REPORT("EECLUS", 8, Severity::warning,
             fortran::format("Hot block cluster killed, block=", I(6, code_of(rword(bl, 1))), " energy=",
                             F(6, 1, rword(bl, 2))));
      int32_t dead = l;
      EELINK.I(eel::kWork + 3) = next;
      MZDROP(ixstor(), dead, " ");
      Q(EELINK.I(eel::kEECH) + 1) -= 1.0f;
      l = EELINK.I(eel::kWork + 3);
      continue;
    }
    total += Q(l + 7);
    l = next;
  }
  Q(EELINK.I(eel::kEECH) + 2) = total;
  cluster_maps(EELINK.I(eel::kEENG), ndigi, cluster);
  EELINK.I(eel::kWork + 3) = 0;
}

void EEDEAD() {
  const int top = ee::detail::ee_top();
  if (top == 0) return;
  const int head = alive(down(top, 4)) != 0 ? alive(down(top, 4)) : alive(down(top, 3));
  if (head == 0) return;
  EELINK.I(eel::kEECH) = head;
  const bool print = eei(eef::kDead, 6) != 0;
  const float rmax = eer(eef::kDead, 1), a0 = eer(eef::kDead, 2), a1 = eer(eef::kDead, 3);
  const float emin = eer(eef::kDead, 4), margin = eer(eef::kDead, 5) * 3.1415927f / 180.0f;
  for (EELINK.I(eel::kEECL) = alive(down(head, 1)); EELINK.I(eel::kEECL) != 0;
       EELINK.I(eel::kEECL) = alive(LQ(EELINK.I(eel::kEECL)))) {
    const int cl = EELINK.I(eel::kEECL);
    if (print) print_line(fortran::format(" No. of dead blocks= ", I(6, IQ(cl + 3))));
    const int nb = IQ(cl + 2), ndead = IQ(cl + 3), nlive = nb - ndead;
    if (!(Q(cl + 7) > emin) || ndead < 1 || nlive < 2 || !(Q(cl + 16) > margin) ||
        !(Q(cl + 17) < 3.1415927f - margin))
      continue;
    const float before = Q(cl + 7);
    const int bl = alive(down(cl, 2));
    if (nd(bl) < 3 * nb) continue;
    for (int k = nlive; k < nb; ++k) {
      const int b = EELINK.I(eel::kEEBL) = alive(down(EELINK.I(eel::kEECL), 2));
      const int dcode = code_of(Q(b + 3 * k + 1));
      if (print) print_line(fortran::format(" Dead block ID=", I(6, dcode)));
      int n = 0;
      double p = 1.0, m1 = 0.0, m2 = 0.0;
      for (int i = 0; i < nlive; ++i) {
        if (!EECNTC(dcode, code_of(Q(b + 3 * i + 1)), 2)) continue;
        const double e = std::max(0.01, static_cast<double>(Q(b + 3 * i + 2)));
        ++n;
        p *= e;
        if (e > m1) m2 = m1, m1 = e;
        else if (e > m2) m2 = e;
      }
      double estimate = 0.0;
      if (n == 4) {
        if (m1 / m2 > rmax) p = m2 * p * rmax / m1;
        estimate = std::max(0.0, a1 * std::pow(p, 0.25) + a0);
      }
      if (print) print_line(fortran::format(" Estimate=", F(10, 3, estimate)));
      if (!(estimate > 0.0)) continue;
      Q(b + 3 * k + 2) = Q(b + 3 * k + 3) = static_cast<float>(estimate);
      Q(EELINK.I(eel::kEECL) + 5) += static_cast<float>(estimate);
      EEPOSC();
      REPORT("EEDEAD", 1, Severity::info,
             fortran::format("Change cluster energy from", F(7, 3, before), " to", F(7, 3, Q(EELINK.I(eel::kEECL) + 7)),
                             " (dead block=", I(5, dcode), ")"));
    }
  }
}
