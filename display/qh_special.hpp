// Special pictures drawn through the HIGZ bridge: their windows opened and
// closed around the drawing.
#pragma once
#include <string>

// Opens ("O...", "o...") or closes (anything else) the picture of HIGZ
// window iwk.
void QHOHIG(int iwk, const std::string& option);

namespace qhspecial {
// Windows used since the job began (tests).
void reset();
}  // namespace qhspecial
