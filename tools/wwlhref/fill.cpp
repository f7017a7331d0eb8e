// The filling step of the reference sets. Each kind has its own function,
// called with the set's energy and seed; the selections' variable routines
// plug in here.
#include "tools/wwlhref/fill.hpp"

#include <cstdlib>

namespace wwlhref {
namespace {

// Four-jet likelihood references (histograms of the four-jet variables by
// class: qqqq W pairs; qq(gamma), ZZ, semileptonic).
void four_jet(int /*ecm*/, uint32_t /*seed*/) {}
// The qq l nu references of the W-pair samples (classes 1-4, 6, 7 by
// samples 1-4, 6, 7; 100, 210, 9900, 10010 + 1000 k' + m, 520009 + 10 i).
void qqlnu_ww(int /*ecm*/, uint32_t /*seed*/) {}
// The qq l nu references of the Z*/gamma sample (1000 k' + 10 j + 5, 9900,
// 520005 + 10 i).
void qqlnu_qq(int /*ecm*/, uint32_t /*seed*/) {}
// The four-jet matrix references.
void four_jet_matrix(int /*ecm*/, uint32_t /*seed*/) {}
// The definition rows (block LICCRF) and references of the four-jet PC
// likelihoods 9001 and 9002.
void four_jet_pc(int /*ecm*/, uint32_t /*seed*/) {}
// The definition 9001 of a jet-pairing PC likelihood.
void jet_pairing(const std::string& /*name*/, uint32_t /*seed*/) {}
// The tau-identification references.
void tau(uint32_t /*seed*/) {}

}  // namespace

std::vector<Set> sets() {
  std::vector<Set> v;
  for (int e : kEnergies) {
    const std::string n = std::to_string(e);
    v.push_back({"LS4Q" + n, Kind::FourJet, e});
    v.push_back({"LSQLWW" + n, Kind::QqlnuWw, e});
    v.push_back({"LSQLQQ" + n, Kind::QqlnuQq, e});
    v.push_back({"RL4Q" + n, Kind::FourJetMat, e});
    v.push_back({"PC4Q" + n, Kind::FourJetPc, e});
  }
  for (const char* e : {"189", "184"})
    for (const char* j : {"PC4JL", "PC5JL"})
      for (const char* ab : {"A", "B"}) v.push_back({std::string(j) + e + ab, Kind::JetPairing, std::atoi(e)});
  v.push_back({"EVILTAU", Kind::Tau, 189});
  return v;
}

void fill(const Set& s) {
  const uint32_t seed = kSeed + uint32_t(s.ecm) * 16 + uint32_t(s.kind);
  switch (s.kind) {
    case Kind::FourJet: four_jet(s.ecm, seed); break;
    case Kind::QqlnuWw: qqlnu_ww(s.ecm, seed); break;
    case Kind::QqlnuQq: qqlnu_qq(s.ecm, seed); break;
    case Kind::FourJetMat: four_jet_matrix(s.ecm, seed); break;
    case Kind::FourJetPc: four_jet_pc(s.ecm, seed); break;
    case Kind::JetPairing: jet_pairing(s.name, seed); break;
    case Kind::Tau: tau(seed); break;
  }
}

}  // namespace wwlhref
