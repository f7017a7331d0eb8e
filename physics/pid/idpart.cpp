// The identification package's frame and its electron and muon answers,
// standing in until that package is built: no cards to set up, and nothing
// identified unless a test sets the answers.
#include "physics/pid/pid.hpp"

#include <algorithm>
#include <cstring>

namespace idanswers {
Answers& answers() {
  static Answers a;
  return a;
}
}  // namespace idanswers

namespace {
bool listed(const std::vector<int>& v, int t) { return std::find(v.begin(), v.end(), t) != v.end(); }
}  // namespace

void IDSETR() {}

void IDPART(int itrk, const char* type, int /*isel*/, int& iflag) {
  const auto& a = idanswers::answers();
  iflag = 0;
  if (std::strncmp(type, "EL", 2) == 0) iflag = listed(a.electrons, itrk) ? 1 : 0;
  else if (std::strncmp(type, "MU", 2) == 0) iflag = listed(a.muons, itrk) ? 1 : 0;
}
