// The W-pair object selection, standing in until the package is built: no
// object is selected.
#include "physics/wpairs/wpairs.hpp"

void WWSLCT() {}
void WWGETT(int& n, float*, int32_t*, int32_t*) { n = 0; }
