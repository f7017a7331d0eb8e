// The heavy-flavour ancestry of the generated particles, standing in until
// the CS Monte Carlo truth is built: no b or charm hadrons, no tau leptons,
// no particle traced to the primary vertex.
#include "tracking/siassoc/siassoc.hpp"

void CSTRBD(int& nb, int32_t*, int& nd, int32_t*, int& ntau, int32_t*) { nb = nd = ntau = 0; }
void CSTRVX(int, int& jb, int& jd, int& jtau, int& jmv) { jb = jd = jtau = jmv = 0; }
