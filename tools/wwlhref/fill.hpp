// The reference sets of the likelihood reference file: which sets each
// energy has, and the step that books a set's reference histograms and
// ntuples into the current memory directory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace wwlhref {

enum class Kind {
  FourJet,      // LS4Q: the four-jet likelihood references
  QqlnuWw,      // LSQLWW: the qq l nu references, W-pair samples
  QqlnuQq,      // LSQLQQ: the qq l nu references, Z*/gamma sample
  FourJetMat,   // RL4Q: the four-jet matrix references 98, 99, 9101, 9201
  FourJetPc,    // PC4Q: PC likelihood definitions 9001 and 9002
  JetPairing,   // PC4JL/PC5JL: PC definition 9001 of a jet-pairing likelihood
  Tau,          // EVILTAU: the tau-identification references
};

struct Set {
  std::string name;  // directory under //WWLHREF/WW
  Kind kind;
  int ecm;           // nominal centre-of-mass energy (GeV)
};

// The nominal energies of the energy sets, and every set of the file.
inline constexpr int kEnergies[6] = {206, 200, 189, 184, 171, 161};
std::vector<Set> sets();

// The generator seed of the reference events; the tests use others.
constexpr uint32_t kSeed = 620717;

// Starts the job the selection routines run in (before the file opens).
void prepare();

// Books the histograms and ntuples of set s into the current memory
// directory (//PAWC/...). Sets whose selection routines are not built
// stay empty. The qq l nu sets of an energy share one sample: per true
// class 150 semileptonic W pairs, 300 Z*/gamma and 200 single-W events.
void fill(const Set& s);

// The selection's steps on the road samples' DSTs in dir (wwlhroad): the
// rows of the road's energy written to the file rows. The sets of that
// energy are booked from the rows kept in the tree (road::rows_file()).
bool write_road_rows(const std::string& dir, const std::string& rows);

}  // namespace wwlhref
