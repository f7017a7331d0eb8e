// The secondary-vertex records of the b-tagging library by name, and the
// small pieces its vertex finders and networks share.
#pragma once
#include <algorithm>
#include <cmath>

#include "physics/pid/bt.hpp"

namespace bt::vx {

constexpr int kMaxVx = 30, kMaxSlots = 200, kMaxTracks = 200, kMaxJets = 15;

// /BTVTXI/
inline int& nvxtot() { return BTVTXI.I(btvi::kNvxtot); }
inline int& ivxtrk(int v, int k) { return BTVTXI.I(1 + v + 30 * (k - 1)); }
inline int& nvxtrk(int v) { return BTVTXI.I(6001 + v); }
inline int& ivxoft(int t) { return BTVTXI.I(6031 + t); }
inline int& ivxjet(int v) { return BTVTXI.I(6231 + v); }
inline int& nvxjet(int j) { return BTVTXI.I(6261 + j); }
inline int& ifvxjt(int j) { return BTVTXI.I(6291 + j); }
inline int& lvxtrk(int k, int v) { return BTVTXI.I(6321 + k + 200 * (v - 1)); }
inline int& nvxsig(int v) { return BTVTXI.I(12321 + v); }
inline int& nvxdof(int v) { return BTVTXI.I(12351 + v); }

// /BTVTXR/
inline float* pvx(int v) { return BTVTXR.rat(5 * (v - 1) + 1); }
inline float* xvx(int v) { return BTVTXR.rat(150 + 3 * (v - 1) + 1); }
inline float* vvx(int v) { return BTVTXR.rat(240 + 6 * (v - 1) + 1); }
inline float& chivx(int v) { return BTVTXR.R(420 + v); }
inline float& prbvx(int v) { return BTVTXR.R(450 + v); }
inline float& dlxy(int v) { return BTVTXR.R(480 + v); }
inline float& dlxyer(int v) { return BTVTXR.R(510 + v); }
inline float& axsig(int v) { return BTVTXR.R(540 + v); }
inline float& sigvx(int t, int v) { return BTVTXR.R(570 + t + 200 * (v - 1)); }
inline float& dl3d(int v) { return BTVTXR.R(12570 + v); }
inline float& dl3der(int v) { return BTVTXR.R(12600 + v); }
inline float& vxnn(int v) { return BTVTXR.R(12630 + v); }
inline float& vxchg(int v) { return BTVTXR.R(12660 + v); }
inline float& vxcher(int v) { return BTVTXR.R(12690 + v); }
inline float& trknn(int t, int v) { return BTVTXR.R(12780 + t + 200 * (v - 1)); }

// The jets.
inline int njets() { return std::min(std::max(BTJETI.I(btji::kNJets), 0), kMaxJets); }
inline int npv(int j) { return std::min(std::max(BTJETI.I(btji::kNPvTrk + j), 0), kMaxSlots); }
inline int pvtrk(int j, int k) { return BTJETI.I(btji::kPvTrk + j + 15 * (k - 1)); }
inline int ntrk(int j) { return std::min(std::max(BTJETI.I(btji::kNTrk + j), 0), kMaxSlots); }
inline int trk(int j, int k) { return BTJETI.I(btji::kTrk + j + 15 * (k - 1)); }
inline const float* jetp(int j) { return BTJETR.rat(5 * (j - 1) + 1); }

inline bool two_d() { return BT2D3D.I(bt23::kMode) == 0 || BT2D3D.I(bt23::kMode) == 2; }

// The track is in the chosen primary vertex's x-y list.
inline bool in_primary_xy(int t) {
  const int n = std::min(BTPRII.I(btpi::kChosenXY), 200);
  for (int k = 1; k <= n; ++k)
    if (BTPRII.I(btpi::kChosenXY + k) == t) return true;
  return false;
}

// Every word of vertex slot v emptied (SIGVX to "none computed").
void clear_slot(int v);

// The signed significance b/s of track t at (x, v) by the mode's routine;
// false when the routine failed or the error is not positive.
bool significance(int t, const float* x, const float* v, int flag, float& b, float& s);

// The fit of the mode from the start point x: position and covariance in
// x, v, chi-square and probability (2-D: the sum of the x-y contributions
// and PROB over n - 2, 1 below one degree of freedom), the per-track
// contributions in chit (n words); false when the fit failed.
bool fit(int n, const int* list, float* x, float* v, float& chi2, float& prob, float* chit = nullptr);

// The azimuth error term of AXSIG: sin(phi_d - phi_jet) L / sqrt(E + extra),
// E from the combined covariance c (packed); 0 when the root is not positive.
float axis_significance(const double* d, double l, const double* c, int jet, double extra);

// 1/sin(theta) of jet j, 1 when the jet has no transverse momentum.
double inverse_sin(int j);

}  // namespace bt::vx
