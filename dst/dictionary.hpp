// The static DST word dictionary: the 13 block types and the three
// Monte-Carlo views, with the names and print formats of their words.
#pragma once

namespace qg {

struct Word {
  const char* name;    // 4 characters
  const char* format;  // 4 characters
};

struct TypeDict {
  const char* name;   // 4 characters, blank padded
  const char* title;  // 12 characters
  int nint, nreal;    // full word counts
  const Word* ints;
  const Word* reals;
};

extern const TypeDict kTypes[13];  // GNRL CTRK PRES ECAL TOF HCAL MUON FDET VRTX ATRK USER SIW DTE
extern const TypeDict kViews[3];   // TREE JETS XTRA

}  // namespace qg
