// The primary vertex of the DST tracks, shared by the refits and the
// silicon swap.
#pragma once

namespace fixups {

// True when CTRK track k may come from the GNRL vertex: within 0.5 cm or
// 3 sigma of it in x-y, within 100 cm or 10 sigma of z = 0.
bool vertex_compatible(int k);
// The primary vertex fitted again from the unconstrained DST tracks and,
// when more than 2 took part, stored in GNRL with the tracks' VPAT bits
// (true); status that of the fit.
bool fit_primary(int& status);

}  // namespace fixups
