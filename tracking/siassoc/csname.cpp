// The name of a fit's hit-count code: the parts present of SI, CV, CJ and CZ.
#include "tracking/siassoc/siassoc.hpp"

void CSNAME(int icode, std::string& name) {
  const int c = icode < 0 ? -icode : icode;
  const int si = c / 1000000, cv = (c / 10000) % 100, cj = (c / 10) % 1000, cz = c % 10;
  name.clear();
  if (si > 0) name += "SI";
  if (cv > 0) name += "CV";
  if (cj > 0) name += "CJ";
  if (cz > 0) name += "CZ";
  name.resize(8, ' ');
}
