// Matching reconstructed tracks to the generated particles.
#include "fortran/intrinsics.hpp"
#include "tools/rawsim/match.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace rawsim::truth {

Helix helix_of(const Vec3 &x0, const Vec3 &p, double q, double bz) {
  // The track convention: PHI0 the direction at the point of closest
  // approach to the origin, D0 > 0 with the origin to the right of the
  // motion, Z0 the z there, KAPPA < 0 for a positive particle in +z field.
  Helix h;
  double pt = std::hypot(p.x, p.y);
  if (pt <= 0) return h;
  double psi = std::atan2(p.y, p.x);
  h.tanl = p.z / pt;
  h.kappa = -q * samples::kFieldConstant * bz / pt;
  double S = 0;
  if (h.kappa == 0) {
    h.phi0 = psi;
    h.d0 = -x0.x * std::sin(psi) + x0.y * std::cos(psi);
    S = x0.x * std::cos(psi) + x0.y * std::sin(psi);
  } else {
    double rho = 1 / (2 * h.kappa);
    double cx = x0.x - rho * std::sin(psi), cy = x0.y + rho * std::cos(psi);
    double a = std::hypot(cx, cy), R = std::fabs(rho), sg = h.kappa > 0 ? 1 : -1;
    // The point of the circle nearest the origin and the direction there.
    double f = a > 0 ? 1 - R / a : 0;
    double px = cx * f, py = cy * f;
    h.phi0 = a > 0 ? std::atan2(-cx * sg, cy * sg) : psi;
    h.d0 = -px * std::sin(h.phi0) + py * std::cos(h.phi0);
    S = std::remainder(psi - h.phi0, 2 * fortran::pi<double>) / (2 * h.kappa);
  }
  if (h.phi0 < 0) h.phi0 += 2 * fortran::pi<double>;
  h.z0 = x0.z - S * h.tanl;
  return h;
}

std::vector<TruthHit> truth_of(const std::vector<CvTruthHit> &hits) {
  std::vector<TruthHit> out;
  for (const CvTruthHit &h : hits) out.push_back({h.code, h.particle, h.flags});
  return out;
}

Summary match(const std::vector<TruthHit> &truth, const std::vector<Track> &tracks,
              const std::map<int, Helix> &true_helix, const Options &o) {
  Summary s;
  // The particles of every hit: its own and, for merged crossings, one more.
  std::unordered_map<int, std::pair<int, int>> owner;
  std::map<int, int> per_particle;
  for (const TruthHit &h : truth) {
    const bool noise = (h.flags & kFlagNoise) != 0;
    const int p = noise ? 0 : h.particle, q = noise || h.also == p ? 0 : h.also;
    owner[h.code] = {p, q};
    if (p > 0) ++per_particle[p];
    if (q > 0) ++per_particle[q];
  }
  std::map<int, bool> findable;
  for (const auto &[p, n] : per_particle)
    if (n >= o.min_hits) findable[p] = false, ++s.findable;
  // Majority particle of every counted track.
  for (size_t t = 0; t < tracks.size(); ++t) {
    const Track &tr = tracks[t];
    if (tr.alternative) continue;
    ++s.tracks;
    std::map<int, int> count;
    for (int code : tr.hits) {
      auto it = owner.find(code);
      if (it == owner.end()) {
        ++count[0];
        continue;
      }
      ++count[it->second.first];
      if (it->second.second > 0) ++count[it->second.second];
    }
    Match m;
    m.track = static_cast<int>(t);
    m.nhits = static_cast<int>(tr.hits.size());
    for (const auto &[p, n] : count)
      if (p > 0 && n > m.nmatched) m.particle = p, m.nmatched = n;
    m.purity = m.nhits > 0 ? double(m.nmatched) / m.nhits : 0;
    m.fake = m.particle == 0 || m.purity < o.min_purity;
    s.matches.push_back(m);
  }
  // The purest track of a particle finds it; the others are clones.
  std::vector<size_t> order(s.matches.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return s.matches[a].nmatched > s.matches[b].nmatched; });
  std::map<int, bool> taken;
  for (size_t k : order) {
    Match &m = s.matches[k];
    if (m.fake) {
      ++s.fakes;
      continue;
    }
    if (taken[m.particle]) {
      m.clone = true;
      ++s.clones;
      continue;
    }
    taken[m.particle] = true;
    auto f = findable.find(m.particle);
    if (f != findable.end()) f->second = true, ++s.found;
    const Track &tr = tracks[static_cast<size_t>(m.track)];
    auto th = true_helix.find(m.particle);
    if (tr.has_helix && th != true_helix.end()) {
      const Helix &a = tr.h;
      const Helix &b = th->second;
      std::array<double, 5> r{a.kappa - b.kappa, std::remainder(a.phi0 - b.phi0, 2 * fortran::pi<double>), a.d0 - b.d0, a.tanl - b.tanl,
                              a.z0 - b.z0};
      std::array<double, 5> p{};
      const int diag[5] = {0, 2, 5, 9, 14};
      for (int k2 = 0; k2 < 5; ++k2) {
        double v = tr.cov[static_cast<size_t>(diag[k2])];
        p[static_cast<size_t>(k2)] = v > 0 ? r[static_cast<size_t>(k2)] / std::sqrt(v) : 0;
      }
      s.residuals.push_back(r);
      s.pulls.push_back(p);
    }
  }
  s.efficiency = s.findable > 0 ? double(s.found) / s.findable : 0;
  return s;
}

}  // namespace rawsim::truth
