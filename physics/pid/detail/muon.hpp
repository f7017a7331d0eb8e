// The muon identification's matching routines.
#pragma once

#include "physics/pid/detail/blocks.hpp"

// One track against one MUON block: segment position and direction, the
// extrapolated track position and direction, the four differences
// (position phi, theta, direction phi, theta), their errors and pulls, and
// the sixteen error terms.
struct Match {
  float seg[3] = {}, sdir[3] = {}, tpos[3] = {}, tdir[3] = {};
  float diff[4] = {}, sig[4] = {}, pull[4] = {}, err[16] = {};
};
void IDMUMA(int ictrk, int imuon, Match& m, int& ierr);
void IDMUWT(int ictrk, int imuon, int izflag, float& weight, int& ierr);
void IDMUML(int ictrk, float dphic, int& nmul);
void IDMUHC(int ictrk, int mode, int& ipass, int& ierr);
int IDMUAC(int ictrk);
void IDMUCA(const id::detail::Blk& ctrk, const id::detail::Blk& muon, float* tpos, float* tdir, float* var);
void IDMUGT(int ictrk, int& iok);
bool IDHOLE(int ictrk);
// The event passes: Idmu90 codes and the best segment of every track.
void IDMUOL();
void IDMUMB();
