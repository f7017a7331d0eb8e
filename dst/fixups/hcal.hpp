// The hadron-calorimeter corrections behind the HTFX and HPFX fix-ups: the
// run-dependent rescaling of the 1998/1999 towers, the two Monte-Carlo
// response models, and the pole-tip sectors of a position.
#pragma once

// The HB (det 1) or HE (det 2) tower energy e of run `run` rescaled.
float QGHTSC(float e, int det, int run);
// The response functions: HB and HE of the first model (QGHC02 a second HB
// function inside QGHBFX), and of the second.
float QGHBFX(float e);
float QGHC02(float e);
float QGHEFX(float e);
float QGHBFQ(float e);
float QGHEFQ(float e);
// The end (0: theta <= pi/2) and the two high-voltage sectors (0-31) of the
// pole tip at (theta, phi); flag 1 when the position lies between sectors.
void QGHPCC(float theta, float phi, int& end, int sector[2], int& flag);
namespace qghtco {
// The last run and event corrected by QGHTCO forgotten (tests).
void forget();
}  // namespace qghtco
