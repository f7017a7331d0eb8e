// Processor selection: the group cards become the order numbers of the
// group banks and the step counts of RCO.
#include <vector>

#include "framework/blocks.hpp"
#include "fortran/fstring.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/hollerith.hpp"
#include "zebra/zebra.hpp"

namespace {

struct GroupCard {
  int word;           // first /RCNTRL/ word of the card
  int count_word;     // /RCNTRL/ word of the number of names
  const char* key;    // group keyword for "RERUN"
  const char* label;  // message prefix
  int bank;           // /RCLINK/ word of the group bank
  int rco;            // RCO data word of the step count
  std::vector<std::string> table;
  std::vector<std::string> all;
};

const std::vector<GroupCard>& cards() {
  static const std::vector<GroupCard> c = {
      {28, 21, "CD", "CENTRAL:process ", 48, 4,
       {"CV", "CJ", "CZ", "CT", "DX", "CF", "CX", "SI", "CS", "CE", "CA"},
       {"CV", "CJ", "CZ", "CT", "DX", "CX", "SI", "CS", "CE", "CA"}},
      {48, 22, "EC", "ECAL:process ", 49, 5, {"TB", "TE", "PB", "EB", "PE", "EE", "EM"},
       {"TB", "TE", "PB", "EB", "PE", "EE", "EM"}},
      {68, 23, "HC", "HCAL:process ", 50, 6, {"HB", "HE", "HP", "HM"}, {"HB", "HE", "HP", "HM"}},
      {88, 24, "MU", "MUON:process ", 51, 7, {"MB", "ME", "MM"}, {"MB", "ME", "MM"}},
      {108, 25, "FO", "FORWARD:process ", 52, 8, {"FD", "TRUC", "SW"}, {"FD", "SW"}},
  };
  return c;
}

std::string word_text(int w) { return fortran::hollerith_text(RCNTRL.I(w)); }

}  // namespace

void RFLSET() {
  int lrco = RCLINK.I(lk::kRCO);
  if (lrco <= 0) return;
  for (int k = 1; k <= 10; ++k) IQ(lrco + k) = 0;
  for (const GroupCard& g : cards()) {
    int lb = RCLINK.I(g.bank);
    if (lb <= 0) continue;
    for (int k = 1; k <= IQ(lb - 1); ++k) IQ(lb + k) = 0;
  }

  int nrerun = 0;
  RGETNB(RCNTRL.at(rc::kRerun), nrerun);
  RCNTRL.I(rc::kRerunCount) = nrerun;
  auto rerun_has = [&](const std::string& name) {
    for (int k = 0; k < nrerun; ++k)
      if (fortran::trim(word_text(169 + k)) == fortran::trim(name)) return true;
    return false;
  };

  int code = 0;
  for (const GroupCard& g : cards()) {
    ++code;
    int n = 0;
    RGETNB(RCNTRL.at(g.word), n);
    RCNTRL.I(g.count_word) = n;
    if (n < 1) continue;
    std::vector<std::string> names;
    for (int k = 0; k < n; ++k) names.push_back(word_text(g.word + k));
    if (fortran::trim(names[0]) == "ALL") {
      names.clear();
      for (const auto& a : g.all) names.push_back(fortran::fixed(a, 4));
      for (int k = 0; k < 20; ++k)
        RCNTRL.I(g.word + k) = k < static_cast<int>(names.size()) ? fortran::hollerith(names[k]) : fortran::hollerith("    ");
      RCNTRL.I(g.count_word) = static_cast<int>(names.size());
    }
    int lb = RCLINK.I(g.bank);
    int searched = static_cast<int>(g.table.size());
    if (g.bank == 52 && lb > 0) searched = std::min(searched, IQ(lb - 1));
    int k = 0;
    for (const std::string& nm : names) {
      int pos = 0;
      for (int j = 0; j < searched; ++j)
        if (fortran::trim(nm) == g.table[j]) {
          pos = j + 1;
          break;
        }
      if (pos == 0) {
        set_rcrep(std::string(g.label) + fortran::fixed(nm, 4) + " not found");
        REPORT("RFLSET", code, Severity::warning);
        continue;
      }
      ++k;
      bool forced = rerun_has(nm) || rerun_has(g.key) || rerun_has("ALL");
      if (lb > 0 && pos <= IQ(lb - 1)) IQ(lb + pos) = forced ? -k : k;
    }
    IQ(RCLINK.I(lk::kRCO) + g.rco) = k;
  }

  int nqg = 0;
  RGETNB(RCNTRL.at(rc::kQgBlk), nqg);
  RCNTRL.I(rc::kQgNblk) = nqg;
  if (nqg >= 1 && RCNTRL.I(rc::kUpdate) < 0) RCNTRL.I(rc::kUpdate) = 1;
  else if (RCNTRL.I(rc::kUpdate) < 1) RCNTRL.I(rc::kUpdate) = 0;
  if (nqg >= 1 && RCNTRL.I(rc::kDdPack) < 0) RCNTRL.I(rc::kDdPack) = 1;
  else if (RCNTRL.I(rc::kDdPack) < 1) RCNTRL.I(rc::kDdPack) = 0;
}
