// The pole tips' muon candidates, standing in until the pole-tip muon
// identification is built: no candidates.
#include "calorimetry/hadron/hc.hpp"

void HPFNMU(int32_t& N) { N = 0; }

void HPFMUB(int, int32_t&, int32_t&, int32_t&, float&, float&, float&, float&, float&, float&, float&, float*, float*,
            float*) {}
