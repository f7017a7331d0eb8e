// Stand-in for the energy flow of the selected objects (WWGCE) until the
// W-pair energy-flow routines arrive: every mode sums the four-vectors of the
// objects of the object-mode word (those of one jet for IJET >= 1), with
// their track-matched energies once the list has them, so that a track and
// its clusters are not counted twice.
#include <cmath>

#include "framework/framework.hpp"
#include "physics/wpairs/wpairs.hpp"

void WWGCE(int MODE, int IJET, float* P, int& IERR) {
  if (MODE < -1 || MODE > 4) {
    REPORT("WWGCE", 1, Severity::error, "WWGCE called with illegal MODE");
    return;
  }
  static float p[5 * wwt::kMaxObjects];
  static int32_t idst[wwt::kMaxObjects], ijet[wwt::kMaxObjects];
  int n = 0, ntrk = 0, ierr = 0;
  if (WWTRKS.I(wwt::kFilled) == 1) WWMGET("MT", n, p, idst, ijet, ntrk, ierr);
  if (WWTRKS.I(wwt::kFilled) != 1 || ierr != 0) WWGETT(n, p, idst, ijet);
  if (n == 0) {
    REPORT("WWGCE", 20, Severity::warning, "No tracks selected for WWGCE.  Output=0.");
    for (int k = 0; k < 5; ++k) P[k] = 0.0f;
    return;
  }
  double s[4] = {0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    if (IJET >= 1 && ijet[i] != IJET) continue;
    for (int k = 0; k < 4; ++k) s[k] += p[5 * i + k];
  }
  for (int k = 0; k < 4; ++k) P[k] = static_cast<float>(s[k]);
  const float m2 = P[3] * P[3] - P[0] * P[0] - P[1] * P[1] - P[2] * P[2];
  P[4] = m2 < 0 ? -std::sqrt(-m2) : std::sqrt(m2);
  IERR = 0;
}
