// The barrel lead-glass blocks for the EB fix-ups: their angles, the
// event's block list, the cluster owning a block.
#pragma once

// The lower, centre and upper polar angles and azimuths of EB block iblk
// (1-9440; zeros outside).
void QGTHPH(int iblk, float theta[3], float phi[3]);
// The event's EB blocks from EBNG: their count (at most 1000), numbers and
// energies (MeV).
void QGEBBL(int& n, int* addr, float* energy);
// The raw energy and the energy-weighted polar angle of ECAL cluster iblk
// from its blocks.
void QGEBRA(int iblk, float& e, float& th);
// The ECAL cluster owning packed block address addr, 0 when none.
void QGEBBC(int addr, int& iblk);
// The real word at position jpos of ECAL block iblk set to value.
void QGEBSD(int jpos, int iblk, float value);
namespace qgebsm {
// The factor of EB smearing-table row q (1-59) and column c (1-160), as
// the job's first call made it; 0 before that call.
float factor(int q, int c);
// The table forgotten: the next call makes it again (tests).
void forget();
}  // namespace qgebsm
