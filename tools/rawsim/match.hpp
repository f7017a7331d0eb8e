// Truth matching for tests and benchmarks: reconstructed tracks to
// generated particles by the majority of their hits, findable particles,
// efficiency, fakes, clones, and residuals and pulls against the true helix.
#pragma once
#include <array>
#include <map>
#include <vector>

#include "tools/rawsim/rawsim.hpp"

namespace rawsim::truth {

// The five track parameters of the system's convention.
struct Helix {
  double kappa = 0, phi0 = 0, d0 = 0, tanl = 0, z0 = 0;
};
// The helix of a particle from its production point and momentum in a
// uniform field along +z (kG).
Helix helix_of(const Vec3 &x0, const Vec3 &p, double q, double bz);

struct TruthHit {
  int code = 0;      // the hit code of the hit bank
  int particle = 0;  // 0 for noise
  int flags = 0;
  int also = 0;      // another particle whose crossing the hit holds (merged)
};
// The truth of a vertex-chamber event (CVMC layout).
std::vector<TruthHit> truth_of(const std::vector<CvTruthHit> &hits);

struct Track {
  std::vector<int> hits;     // hit codes
  bool alternative = false;  // e.g. the mirror solution of another track: not counted
  bool has_helix = false;
  Helix h;
  std::array<double, 15> cov{};  // packed: 0, 2, 5, 9, 14 the variances
};

struct Options {
  int min_hits = 8;         // a particle with this many true hits is findable
  double min_purity = 0.7;  // fraction of a track's hits from its particle
};

struct Match {
  int track = 0;     // index into the tracks
  int particle = 0;  // majority particle, 0 for none
  int nhits = 0, nmatched = 0;
  double purity = 0;
  bool fake = false, clone = false;
};

struct Summary {
  int tracks = 0;  // counted tracks (alternatives left out)
  int findable = 0, found = 0, fakes = 0, clones = 0;
  double efficiency = 0;  // found / findable
  std::vector<Match> matches;
  // Per found track: reco - true and the pulls (0 where no error).
  std::vector<std::array<double, 5>> residuals, pulls;
};

Summary match(const std::vector<TruthHit> &truth, const std::vector<Track> &tracks,
              const std::map<int, Helix> &true_helix, const Options &o = {});

}  // namespace rawsim::truth
