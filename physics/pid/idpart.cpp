// The identification package's entries the display package calls, standing
// in until that package is built: no cards to declare, nothing to set up.
#include "physics/pid/pid.hpp"

void IDLAIN() {}
void IDSETR() {}

#include <algorithm>
#include <cstring>

namespace idanswers {
Answers& answers() {
  static Answers a;
  return a;
}
}  // namespace idanswers

namespace idlavr {
float* words() {
  static float w[kWords + 1];
  return w;
}
}  // namespace idlavr

namespace {
bool listed(const std::vector<int>& v, int t) { return std::find(v.begin(), v.end(), t) != v.end(); }
}  // namespace

void IDPART(int itrk, const char* type, int /*isel*/, int& iflag) {
  const auto& a = idanswers::answers();
  iflag = 0;
  if (std::strncmp(type, "EL", 2) == 0) iflag = listed(a.electrons, itrk) ? 1 : 0;
  else if (std::strncmp(type, "MU", 2) == 0) iflag = listed(a.muons, itrk) ? 1 : 0;
}

void IDGCON(int itrk, int /*ictddx*/, float* pair, int& iflag) {
  iflag = 0;
  for (int k = 0; k < 4; ++k) pair[k] = 0;
  for (const auto& [t, f] : idanswers::answers().conversions)
    if (t == itrk) iflag = f;
}

void IDK0CT(int& n, int* list, int max) {
  n = 0;
  for (int t : idanswers::answers().k0_tracks)
    if (n < max) list[n++] = t;
}

void IDLAID() {
  float* w = idlavr::words();
  std::fill(w, w + idlavr::kWords + 1, 0.0f);
  int j = 0;
  for (const auto& [t1, t2] : idanswers::answers().lambdas) {
    if (j == idlavr::kMaxCandidates) break;
    ++j;
    w[8 * j - 4] = float(t1);
    w[8 * j - 3] = float(t2);
  }
  w[1] = float(j);
}
