// The road samples of the reference sets: simulated raw events of each
// reference class at each energy of the sets, every chamber, reconstructed
// by the program with its installed cards (PROCESS ON) into DSTs that
// wwlhref reads. The sets filled from them keep their rows (the
// selection's own variables of each event) in the tree, one file an
// energy, so that the file is written again without the road.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "tools/samples/samples.hpp"

namespace wwlhref::road {

// The nominal energies of the sets (GeV), each simulated at its own, and
// the chambers simulated.
inline constexpr int kEnergies[6] = {206, 200, 189, 184, 171, 161};
inline bool known_energy(int ecm) {
  for (int e : kEnergies)
    if (e == ecm) return true;
  return false;
}
// The energy an argument names, or 0 with the tool's message on stderr
// when it names none of the sets' energies.
inline int energy_argument(const char* tool, const std::string& arg) {
  const int e = std::atoi(arg.c_str());
  if (known_energy(e) && std::to_string(e) == arg) return e;
  std::string list;
  for (int k : kEnergies) list += " " + std::to_string(k);
  std::fprintf(stderr, "%s: no reference sets at %s GeV (the sets' energies:%s)\n", tool, arg.c_str(), list.c_str());
  return 0;
}
constexpr const char* kChambers = "CV,JC,CZ,SI,EB,EE,PB,MB,ME,TE,HC,HP,CS,FK,FT,FB,FE";

// One sample: its name (the DSTs' stem), class and decays, its events in
// chunks (one raw file and DST each) and the seed of its first chunk at
// 189 GeV (the other energies' seeds lie 1000 per GeV away). The W
// pairs decay as they come, so that the qq l nu classes keep their shares
// and the four-quark events serve the four-jet sets.
struct Sample {
  const char* name;
  samples::Kind kind;
  samples::Decays decays;
  int chunks;
  int events;  // per chunk
  int seed;
};
inline constexpr Sample kSamples[] = {
    {"ww", samples::Kind::WPairs, samples::Decays::All, 14, 650, 720100},
    {"zgamma", samples::Kind::ZGamma, samples::Decays::Hadronic, 30, 400, 720300},
    {"zz4q", samples::Kind::ZPairs, samples::Decays::Hadronic, 2, 400, 720400},
    {"singlew", samples::Kind::SingleW, samples::Decays::Hadronic, 2, 300, 720500},
};

// The seed of chunk k (0-based) of a sample at energy ecm: the energies'
// seeds stay apart, as one energy's seeds span less than 1000.
constexpr int seed(const Sample& s, int ecm, int k) { return s.seed + 1000 * (ecm - 189) + k; }

// No two chunks of the road, of any energy, share a seed.
constexpr bool seeds_apart() {
  constexpr int n = int(std::size(kSamples));
  for (int e1 : kEnergies)
    for (int i1 = 0; i1 < n; ++i1)
      for (int k1 = 0; k1 < kSamples[i1].chunks; ++k1)
        for (int e2 : kEnergies)
          for (int i2 = 0; i2 < n; ++i2)
            for (int k2 = 0; k2 < kSamples[i2].chunks; ++k2)
              if ((e1 != e2 || i1 != i2 || k1 != k2) && seed(kSamples[i1], e1, k1) == seed(kSamples[i2], e2, k2))
                return false;
  return true;
}
static_assert(seeds_apart(), "two road chunks share a seed");

// The DST of chunk k (0-based) of a sample at energy ecm in directory dir
// (its subdirectory of the energy).
inline std::string dst(const std::string& dir, int ecm, const Sample& s, int k) {
  return dir + "/" + std::to_string(ecm) + "/" + s.name + "_" + std::to_string(k + 1) + ".dst";
}

// The DSTs of a sample at energy ecm present in dir, in chunk order.
std::vector<std::string> dsts(const std::string& dir, int ecm, const Sample& s);

// The kept rows of the road sets of energy ecm, in the tree.
std::string rows_file(int ecm);

}  // namespace wwlhref::road
