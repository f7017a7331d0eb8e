// Global event shapes of the selected objects: thrust, major and minor,
// the sphericity and linearised momentum tensors and the Fox-Wolfram
// moments, kept in /WWTHRC/.
#include "framework/framework.hpp"
#include "libs/px.hpp"
#include "physics/wpairs/ww4q.hpp"
#include "physics/wpairs/wpairs.hpp"

void WWTHRU(int MODE, float& THRUST, float& SPHER, float& OBLAT, float& APLAN, int& IERR) {
  for (int w : {1, 2, 3, 13, 14, 15, 25, 26, 27}) WWTHRC.R(w) = -1.0f;
  for (int w = 37; w <= 43; ++w) WWTHRC.R(w) = -1.0f;
  THRUST = SPHER = OBLAT = APLAN = -1.0f;
  IERR = 0;
  const int saved = WWTRKS.I(wwt::kMode);
  WWTRKS.I(wwt::kMode) = MODE;
  static float p[5 * wwt::kMaxObjects];
  static int32_t idst[wwt::kMaxObjects], ijet[wwt::kMaxObjects];
  int n = 0;
  WWGETT(n, p, idst, ijet);
  // Each routine writes its outputs only on success.
  float v[9], a[9];
  int e = 0;
  PXLTH4(n, 5, p, v, a, e);
  if (e == 0) {
    for (int k = 0; k < 3; ++k) WWTHRC.R(1 + k) = v[k];
    for (int k = 0; k < 9; ++k) WWTHRC.R(4 + k) = a[k];
    THRUST = WWTHRC.R(3);
    OBLAT = WWTHRC.R(2) - WWTHRC.R(1);
  } else {
    IERR = -1;
    REPORT("WWTHRU", 1, Severity::warning, "Thrust algorithm failed...");
  }
  e = 0;
  PXJSP3(n, 5, p, v, a, e);
  if (e == 0) {
    for (int k = 0; k < 3; ++k) WWTHRC.R(13 + k) = v[k];
    for (int k = 0; k < 9; ++k) WWTHRC.R(16 + k) = a[k];
    SPHER = 1.5f * (WWTHRC.R(13) + WWTHRC.R(14));
    APLAN = 1.5f * WWTHRC.R(13);
  } else {
    IERR = -1;
    REPORT("WWTHRU", 2, Severity::warning, "Sphericity algorithm failed...");
  }
  e = 0;
  PXLSP3(n, 5, p, v, a, e);
  if (e == 0) {
    for (int k = 0; k < 3; ++k) WWTHRC.R(25 + k) = v[k];
    for (int k = 0; k < 9; ++k) WWTHRC.R(28 + k) = a[k];
  } else {
    IERR = -1;
    REPORT("WWTHRU", 3, Severity::warning, "Linearized Sphericity algorithm failed...");
  }
  e = 0;
  float h0 = 0, h[6] = {};
  PXFOX4(6, n, 5, p, h0, h, e);
  if (e == 0) {
    WWTHRC.R(37) = h0;
    for (int k = 0; k < 6; ++k) WWTHRC.R(38 + k) = h[k];
  } else {
    IERR = -1;
    REPORT("WWTHRU", 4, Severity::warning, "Fox-Wolfram algorithm failed...");
  }
  WWTRKS.I(wwt::kMode) = saved;
}
