// Pole-tip combined clusters: each final tower cluster matched in phi with
// the strip clusters of its endcap; an unambiguous match gives the tower's
// energy and theta with the strips' phi, the rest stay towers or strips
// alone. The tower behind a point of the pole-tip face.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "calorimetry/hadron/hp.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;
using hp::cluster;
using zebra::bank::int_part;
using zebra::bank::link;
using zebra::bank::nd;

// Joins tower and strip clusters into HPPS banks lifted under the cluster bank. HPCRPS asks HPTWST
// for the strips in the phi window of each tower and keeps the matches both by tower and by strip.
// HPAMBG then groups the strips whose matches cannot be settled: a tower that touches a group is
// written alone, another matched tower gives one bank for each of its strips. Strips without a
// tower come last, and the number and energy go to words 9 and 10. If the event lacks one kind of
// cluster, the matching is skipped.
constexpr int kMaxClusters = 100, kMaxGroups = 10;
// Strips alone have no measured theta and get one of these; 2.81359 is pi - 0.328, the same angle
// at the opposite end.
constexpr float kThetaLeft = 2.81359f, kThetaRight = 0.328f, kSigmaTheta = 0.155f;

constexpr float kRings[2][6] = {{59, 83, 107, 131, 155, 179}, {59, 85.13f, 109.75f, 134.37f, 158.99f, 179}};
// Line j across a sector is v = kAlpha[j] * u + kBeta[j], from the lower edge at j = 0 to the
// upper edge at j = 6.
constexpr float kAlpha[7] = {-0.41421f, -0.23639f, 0, 0, 0, 0.23639f, 0.41421f};
constexpr float kBeta[7] = {1.1f, 0, -11, 0, 11, 0, -1.1f};
// Indexed by layout, ring and column; 0 means no tower. Towers 9 to 13 in the middle stand in
// column 3 of the first layout and column 4 of the second, so for a point in column 4 the first
// gives 0 and the second finds the tower.
constexpr int kPads[2][5][6] = {{{0, 1, 9, 0, 0, 14}, {0, 2, 10, 0, 0, 15}, {3, 8, 11, 0, 21, 16}, {4, 6, 12, 0, 19, 17},
                                 {5, 7, 13, 0, 20, 18}},
                                {{0, 1, 0, 9, 0, 14}, {0, 2, 0, 10, 0, 15}, {3, 8, 0, 11, 21, 16}, {4, 6, 0, 12, 19, 17},
                                 {5, 7, 0, 13, 20, 18}}};

int first_strip_endcap(int sm) {
  int e = 0, s, l, k;
  HPUNPS(int_part(zebra::bank::rword(link(sm, 1), 1)), e, s, l, k);
  return e;
}

int new_pps() {
  // The link at kHpcl must be set before this. The format of 22 floats, then integers, fits the
  // packed words 23-26 written by strip_words.
  HPTLIN.I(hp::kClusters + 8) = hp::lift(HPTLIN.I(hp::kHpcl), 5, "HPPS", 0, 26, "22F -I");
  return HPTLIN.I(hp::kClusters + 8);
}

void direction(int ps) {
  // Words 3 and 5, theta and phi, must be filled before the call.
  const float th = Q(ps + 3), ph = Q(ps + 5);
  Q(ps + 7) = std::sin(th) * std::cos(ph), Q(ps + 8) = std::sin(th) * std::sin(ph), Q(ps + 9) = std::cos(th);
}

void strip_words(int ps, int sm, int s) {
  Q(ps + 17) = Q(sm + 12);
  Q(ps + 19) = static_cast<float>(s);
  Q(ps + 20) = Q(sm + 1), Q(ps + 21) = Q(sm + 2);
  // HPFRL1 leaves its argument untouched when the counts add up to 0, so it needs a value
  // beforehand.
  float f = 0;
  HPFRL1(sm, f);
  Q(ps + 22) = f;
  for (int k = 0; k < 4; ++k) IQ(ps + 23 + k) = IQ(sm + 8 + k);
}

// Towers alone: t0 when the event has no strip clusters.
void towers_alone(int t, bool t0) {
  const int pm = cluster(3, t + 2), ps = new_pps();
  for (int k = 1; k <= 6; ++k) Q(ps + k) = zebra::bank::rword(pm, k);
  direction(ps);
  if (t0) Q(ps + 10) = Q(ps + 3) + Q(ps + 4), Q(ps + 11) = Q(ps + 3) - Q(ps + 4);
  else Q(ps + 10) = zebra::bank::rword(pm, 9), Q(ps + 11) = zebra::bank::rword(pm, 10);
  Q(ps + 12) = zebra::bank::rword(pm, 11), Q(ps + 13) = zebra::bank::rword(pm, 12);
  Q(ps + 18) = static_cast<float>(t);
}

// Strips alone: s0 when the event has no tower clusters.
void strips_alone(int s, bool s0) {
  const int sm = cluster(4, s + 3), ps = new_pps();
  const int e = first_strip_endcap(sm);
  const float th = e == 1 ? kThetaLeft : kThetaRight;
  int side = 0, sector = 0, tower = 0, ierr = 1;
  HPGTAD(th, Q(sm + 4), side, sector, tower, ierr);
  int dead = 0, hot = 0;
  if (ierr == 0) HPDDHT(side, sector, tower, dead, hot);
  // The strip energy is used where the tower behind the cluster is dead; with a working tower, or
  // none found, the energy is 0.
  Q(ps + 2) = dead != 0 ? Q(sm + 2) : 0.0f;
  Q(ps + 3) = th, Q(ps + 4) = kSigmaTheta;
  Q(ps + 5) = Q(sm + 4), Q(ps + 6) = Q(sm + 5);
  if (!s0) direction(ps);
  Q(ps + 10) = th + kSigmaTheta, Q(ps + 11) = th - kSigmaTheta;
  Q(ps + 12) = Q(sm + 6), Q(ps + 13) = Q(sm + 7);
  Q(ps + 14) = 1, Q(ps + 15) = 1, Q(ps + 16) = 1;
  strip_words(ps, sm, s);
}

void combined(int t, int s, int nmatch, float sum_s) {
  const int pm = cluster(3, t + 2), sm = cluster(4, s + 3), ps = new_pps();
  Q(ps + 1) = Q(pm + 1);
  // Several strips share the tower energy in proportion to their own: a tower of 30 with strips of
  // 2 and 1 gives 20 and 10. One strip, or a sum that is not positive, takes the full tower
  // energy.
  Q(ps + 2) = nmatch > 1 && sum_s > 0 ? Q(pm + 2) * Q(sm + 2) / sum_s : Q(pm + 2);
  Q(ps + 3) = Q(pm + 3), Q(ps + 4) = Q(pm + 4);
  Q(ps + 5) = Q(sm + 4), Q(ps + 6) = Q(sm + 5);
  direction(ps);
  Q(ps + 10) = Q(pm + 9), Q(ps + 11) = Q(pm + 10);
  Q(ps + 12) = Q(sm + 6), Q(ps + 13) = Q(sm + 7);
  // Word 14 tells a single match (1) from a shared tower (0).
  Q(ps + 14) = nmatch == 1 ? 1.0f : 0.0f, Q(ps + 15) = 1;
  Q(ps + 18) = static_cast<float>(t);
  strip_words(ps, sm, s);
}

}  // namespace

void HPFRL1(int sm, float& frac) {
  int count[10];
  // Ten counts lie one to a byte, lowest byte first: four in word 9, four in word 10 and two in
  // word 11. The result is the share of the first.
  for (int k = 0; k < 4; ++k) count[k] = (zebra::bank::iword(sm, 9) >> (8 * k)) & 0xFF;
  for (int k = 0; k < 4; ++k) count[4 + k] = (zebra::bank::iword(sm, 10) >> (8 * k)) & 0xFF;
  for (int k = 0; k < 2; ++k) count[8 + k] = (zebra::bank::iword(sm, 11) >> (8 * k)) & 0xFF;
  int sum = 0;
  for (int c : count) sum += c;
  if (sum > 0) frac = static_cast<float>(count[0]) / static_cast<float>(sum);
}

void HPGTAD(float theta, float phi, int& side, int& sector, int& tower, int& ierr) {
  ierr = 0, tower = 0, sector = 0;
  const float rho = 349.3f * std::fabs(std::tan(theta));
  const float x = rho * std::cos(phi), y = rho * std::sin(phi);
  side = theta > 3.14159265f / 2 ? 1 : 0;
  // The second layout is tried if the first finds no tower. Theta 0.328 with phi 0 gives rho of
  // about 118.9, ring 3, sector 1, v = 0 and column 3: tower 11, whose default position is x =
  // 118.829, y = 0. A rho that is not finite skips the loop and ends with ierr 1.
  for (int layout = 0; layout < 2 && std::isfinite(rho); ++layout) {
    if (rho < 59 || rho > 179) break;
    int ring = 1;
    while (ring < 5 && kRings[layout][ring] < rho) ++ring;
    // Half a sector is added so that sector 1 is centred on phi = 0. fmod keeps the sign, hence
    // the step up for negative angles.
    float a = std::fmod(phi + 0.39269876f, 6.2831853f);
    if (a < 0) a += 6.2831853f;
    sector = static_cast<int>(a / 0.7853975f) + 1;
    const float al = 0.7853975f * static_cast<float>(sector - 1);
    // u runs along the middle of the sector and v across it, so one set of lines serves all eight.
    const float u = x * std::cos(al) + y * std::sin(al), v = y * std::cos(al) - x * std::sin(al);
    auto line = [&](int j) { return kAlpha[j] * u + kBeta[j]; };
    if (v < line(0)) break;
    int column = 0;
    for (int j = 1; j <= 6 && column == 0; ++j) {
      if (ring <= 2 && (j == 1 || j == 5)) continue;
      if (v <= line(j)) column = j;
    }
    if (column == 0) {
      if (!(v < line(6) + 1)) break;
      column = 7;
    }
    // Just above the upper sector edge there is no tower of the tables.
    tower = column <= 6 ? kPads[layout][ring - 1][column - 1] : 0;
    if (layout == 0 && rho > 177 && sector >= 2) tower = 0;
    if (sector == 7 && ((layout == 0 && rho > 167) || (layout == 1 && rho > 164))) tower = 0;
    if (tower > 0) break;
  }
  // Sector 9 can occur just below a full turn, as 8 * 0.7853975 is slightly less than 6.2831853.
  if (tower < 1 || tower > 21 || sector < 1 || sector > 8) ierr = 1;
}

void HPTWST(const float* tc, int& n, int* list) {
  n = 0;
  float w = std::fabs(tc[5] - tc[4]);
  // A range across phi = 0 is taken the short way round: limits 6.2 and 0.1 differ by 6.1, which
  // becomes about 0.18.
  if (w > 3.14159f) w = 6.28318f - w;
  const int cl = hp::hpcl();
  const int ns = std::min(int_part(zebra::bank::rword(cl, 7)), kMaxClusters);
  for (int i = 1; i <= ns; ++i) {
    const int sm = cluster(4, i + 3);
    if (sm == 0 || first_strip_endcap(sm) != static_cast<int>(tc[3])) continue;
    float d = 0;
    HPPHID(Q(sm + 4), tc[1], d);
    // The list holds strip cluster numbers from 1, and the caller must give it room for
    // kMaxClusters.
    if (std::fabs(d) < w && n < kMaxClusters) list[n++] = i;
  }
}

void HPAMBG(int ns, const std::vector<std::vector<int>>& tower_strips, const std::vector<std::vector<int>>& strip_towers,
            std::vector<std::vector<int>>& groups) {
  groups.clear();
  // Group index of each strip, -1 while it has none.
  std::vector<int> in(static_cast<size_t>(ns + 1), -1);
  for (int i = 1; i <= ns; ++i)
    for (int t : strip_towers[static_cast<size_t>(i)]) {
      const auto& ts = tower_strips[static_cast<size_t>(t)];
      if (ts.size() <= 1) continue;
      for (int b : ts) {
        if (b <= i) continue;
        // Two strips that match this tower and no other are no ambiguity; combined shares the
        // tower between them.
        if (strip_towers[static_cast<size_t>(i)].size() <= 1 && strip_towers[static_cast<size_t>(b)].size() <= 1) continue;
        int& gi = in[static_cast<size_t>(i)];
        int& gb = in[static_cast<size_t>(b)];
        if (gi < 0 && gb < 0) {
          // With ten groups in use a new pair is passed over, and its strips count as unambiguous
          // unless another pair adds them to a group.
          if (static_cast<int>(groups.size()) >= kMaxGroups) continue;
          groups.push_back({i, b});
          gi = gb = static_cast<int>(groups.size()) - 1;
        } else if (gi < 0) {
          groups[static_cast<size_t>(gb)].push_back(i), gi = gb;
        } else if (gb < 0) {
          groups[static_cast<size_t>(gi)].push_back(b), gb = gi;
        }
      }
    }
  // Strips join in the order in which pairs are met, so the numbers are put in order afterwards.
  for (auto& g : groups) std::sort(g.begin(), g.end());
  if (!groups.empty() && CRO.I(cro::kDebug) > 0) {
    const int unit = CRO.I(cro::kPrintUnit);
    fortran::uwrite_line(unit, fortran::format(" HPAMBG: NAMB ", I(5, static_cast<int>(groups.size()))));
    for (size_t g = 0; g < groups.size(); ++g) {
      std::string line = fortran::format(" HPAMBG: N,JAMB,IAMB", I(4, static_cast<int>(g + 1)),
                                         I(4, static_cast<int>(groups[g].size())));
      for (size_t k = 0; k < groups[g].size() && k < 23; ++k) line += fortran::format(I(4, groups[g][k]));
      fortran::uwrite_line(unit, line);
    }
  }
}

void HPCRPS() {
  const int cl = hp::hpcl();
  if (cl == 0) return;
  HPTLIN.I(hp::kHpcl) = cl;
  const int nt = std::min(int_part(Q(cl + 5)), kMaxClusters), ns = std::min(int_part(Q(cl + 7)), kMaxClusters);
  if (nt < 1 && ns < 1) return;
  // The address is read again at each use, since lifting an HPPS bank may move the cluster bank.
  auto l = [] { return HPTLIN.I(hp::kHpcl); };
  if (nt < 1) {
    for (int s = 1; s <= ns; ++s) strips_alone(s, true);
    Q(l() + 9) = Q(l() + 7), Q(l() + 10) = Q(l() + 8);
  } else if (ns < 1) {
    for (int t = 1; t <= nt; ++t) towers_alone(t, true);
    Q(l() + 9) = Q(l() + 5), Q(l() + 10) = Q(l() + 6);
  } else {
    std::vector<std::vector<int>> ts(static_cast<size_t>(nt + 1)), st(static_cast<size_t>(ns + 1)), groups;
    for (int t = 1; t <= nt; ++t) {
      const int pm = cluster(3, t + 2);
      int e = 0, s, k;
      HPUNPT(int_part(zebra::bank::rword(link(pm, 1), 1)), e, s, k);
      // In the order HPTWST expects: phi at index 1, the endcap at 3 and the two phi limits at 4
      // and 5.
      const float tc[6] = {Q(pm + 2), Q(pm + 5), Q(pm + 6), static_cast<float>(e), Q(pm + 12), Q(pm + 11)};
      int n = 0, list[kMaxClusters];
      HPTWST(tc, n, list);
      for (int q = 0; q < n; ++q) {
        ts[static_cast<size_t>(t)].push_back(list[q]);
        st[static_cast<size_t>(list[q])].push_back(t);
      }
    }
    HPAMBG(ns, ts, st, groups);
    auto grouped = [&](int s) {
      for (const auto& g : groups)
        if (std::find(g.begin(), g.end(), s) != g.end()) return true;
      return false;
    };
    int count = 0;
    double energy = 0;
    for (int t = 1; t <= nt; ++t) {
      const auto& m = ts[static_cast<size_t>(t)];
      // One grouped strip is enough to leave the tower alone, even if its other matches are clear.
      if (m.empty() || std::any_of(m.begin(), m.end(), grouped)) {
        towers_alone(t, false);
        ++count, energy += Q(cluster(3, t + 2) + 2);
        continue;
      }
      float sum = 0;
      // The sum must be complete before the first bank is written, as combined divides by it.
      for (int s : m) sum += Q(cluster(4, s + 3) + 2);
      for (int s : m) {
        combined(t, s, static_cast<int>(m.size()), sum);
        ++count, energy += Q(cluster(4, s + 3) + 2);
      }
    }
    Q(l() + 9) = static_cast<float>(count), Q(l() + 10) = static_cast<float>(energy);
    for (int s = 1; s <= ns; ++s) {
      // A strip with any tower match is passed over, also when its group kept it out of a combined
      // cluster.
      if (!st[static_cast<size_t>(s)].empty()) continue;
      strips_alone(s, false);
      ++count, energy += Q(cluster(4, s + 3) + 2);
    }
    Q(l() + 9) = static_cast<float>(count), Q(l() + 10) = static_cast<float>(energy);
  }
  if (CRO.I(cro::kDebug) > 0)
    REPORT("HPCRPS", 1, Severity::info,
           fortran::format("Number of Clusters ", fortran::F(3, 0, Q(l() + 9)), " Total Energy ",
                           fortran::F(10, 3, Q(l() + 10))));
}
