// The energy flow of the selected objects, the least the tau estimate of
// the lepton parameters asks of it until the energy-flow sums of the W-pair
// package (with their track-cluster corrections) replace this file: the
// plain sum of the objects of the mode word, of one jet or of all.
#include <cmath>
#include <vector>

#include "framework/framework.hpp"
#include "physics/wpairs/wpairs.hpp"

void WWGCE(int mode, int ijet, float* p, int& ierr) {
  if (mode < -1 || mode > 4) {
    REPORT("WWGCE", 1, Severity::error, "WWGCE called with illegal MODE");
    return;
  }
  static std::vector<float> v(5 * wwt::kMaxObjects);
  static std::vector<int32_t> idst(wwt::kMaxObjects), jet(wwt::kMaxObjects);
  int n = 0;
  WWGETT(n, v.data(), idst.data(), jet.data());
  for (int k = 0; k < 5; ++k) p[k] = 0;
  if (n <= 0) {
    REPORT("WWGCE", 20, Severity::warning, "No tracks selected for WWGCE.  Output=0.");
    return;
  }
  double s[4] = {0, 0, 0, 0};
  for (int k = 0; k < n; ++k)
    if (ijet < 1 || jet[size_t(k)] == ijet)
      for (int c = 0; c < 4; ++c) s[c] += v[5 * size_t(k) + size_t(c)];
  const double m2 = s[3] * s[3] - (s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  for (int c = 0; c < 4; ++c) p[c] = float(s[c]);
  p[4] = float(m2 < 0 ? -std::sqrt(-m2) : std::sqrt(m2));
  ierr = 0;
}
