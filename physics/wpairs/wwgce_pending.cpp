// Stand-in for the energy-flow lane's WWGCE, dropped at the merge: the
// plain sum of the five-vectors of the objects of the object-mode word,
// of jet ijet (all when ijet < 1), without the energy-flow corrections.
#include <cmath>

#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwql.hpp"

void WWGCE(int mode, int ijet, float* p, int& ierr) {
  if (mode < -1 || mode > 4) return;
  static float v[5 * wwt::kMaxObjects];
  static int32_t idst[wwt::kMaxObjects], jet[wwt::kMaxObjects];
  int n = 0, nt = 0, e = 0;
  WWMGET("WW", n, v, idst, jet, nt, e);
  double s[4] = {0, 0, 0, 0};
  for (int k = 0; k < n; ++k) {
    if (ijet >= 1 && jet[k] != ijet) continue;
    for (int i = 0; i < 4; ++i) s[i] += v[5 * k + i];
  }
  for (int i = 0; i < 4; ++i) p[i] = float(s[i]);
  const double m2 = s[3] * s[3] - s[0] * s[0] - s[1] * s[1] - s[2] * s[2];
  p[4] = float(m2 >= 0 ? std::sqrt(m2) : -std::sqrt(-m2));
  ierr = 0;
}
