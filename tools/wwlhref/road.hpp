// The road samples of the reference sets: simulated raw events of each
// reference class at 189 GeV, every chamber, reconstructed by the program
// with its installed cards (PROCESS ON) into DSTs that wwlhref reads. The
// sets filled from them keep their rows (the selection's own variables of
// each event) in the tree, so that the file is written again without the
// road.
#pragma once
#include <string>
#include <vector>

#include "tools/samples/samples.hpp"

namespace wwlhref::road {

// The energy of the road samples and the chambers simulated.
constexpr int kEcm = 189;
constexpr const char* kChambers = "CV,JC,CZ,SI,EB,EE,PB,MB,ME,TE,HC,HP,CS,FK,FT,FB,FE";

// One sample: its name (the DSTs' stem), class and decays, its events in
// chunks (one raw file and DST each) and the seed of its first chunk. The W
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

// The DST of chunk k (0-based) of a sample in directory dir.
inline std::string dst(const std::string& dir, const Sample& s, int k) {
  return dir + "/" + s.name + "_" + std::to_string(k + 1) + ".dst";
}

// The DSTs of a sample present in dir, in chunk order.
std::vector<std::string> dsts(const std::string& dir, const Sample& s);

// The kept rows of the road sets, in the tree.
std::string rows_file();

}  // namespace wwlhref::road
