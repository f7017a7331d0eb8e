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

// Every set of the file, of the energies of road::kEnergies.
std::vector<Set> sets();

// Starts the job the selection routines run in (before the file opens).
void prepare();

// Books the histograms and ntuples of set s into the current memory
// directory (//PAWC/...) from the kept rows of its energy. Sets whose
// selection routines are not built stay empty. The qq l nu sets of an
// energy share one sample, the road's.
void fill(const Set& s);

// The selection's steps on the road samples' DSTs of energy ecm in dir
// (wwlhroad): its rows written to the file rows. The sets of each energy
// are booked from the rows kept in the tree (road::rows_file(ecm)).
bool write_road_rows(const std::string& dir, int ecm, const std::string& rows);

}  // namespace wwlhref
