// The user selection of DST blocks: the kernel's option U uses only the
// blocks marked here.
#include <cstdlib>
#include <string>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "physics/eflow/eflow.hpp"

// Marks or unmarks DST blocks in GCECOM by detector letter and block number: a positive number
// sets the flag, a negative one clears it, and zero flags all 500 blocks of the detector. GCURES
// zeroes the words from the first flag through the fifth count.
void GCURES() {
  for (int k = gcecom::flag(1, 1); k <= gcecom::selected(5); ++k) GCECOM.I(k) = 0;
}

void GCUSEL(const std::string& cdet, int nblk) {
  const char letter = cdet.empty() ? ' ' : cdet[0];
  // Checked before anything is stored, because the number's magnitude becomes the flag index.
  if (nblk > 500 || nblk < -500) {
    REPORT("GCUSEL", 1, Severity::error,
           fortran::format("Bad block number for ", fortran::A(std::string(1, letter)), " :", fortran::I(6, nblk)));
    return;
  }
  int c = 0;
  switch (letter) {
    case 'C': case 'c': c = 1; break;
    case 'E': case 'e': c = 2; break;
    case 'H': case 'h': c = 3; break;
    case 'F': case 'f': c = 4; break;
    case 'S': case 's': c = 5; break;
    default:
      REPORT("GCUSEL", 2, Severity::error, std::string("Unknown detector code:") + letter);
      return;
  }
  auto& e = GCECOM;
  if (nblk > 0) {
    e.I(gcecom::flag(c, nblk)) = 1;
    ++e.I(gcecom::selected(c));
  } else if (nblk < 0) {
    e.I(gcecom::flag(c, -nblk)) = 0;
    --e.I(gcecom::selected(c));
  } else {
    for (int b = 1; b <= 500; ++b) e.I(gcecom::flag(c, b)) = 1;
  }
}
