// End-cap block geometry: the block code to the block's face centre, the z
// of its glass and housing and its shape type. One lookup serves EE and the
// DST's particle identification; EE keeps its own names for it.
#include "calorimetry/em/ee/ee.hpp"
#include "dst/dst.hpp"

void EEQUAD(int p, int q, int& ntype, float& x, float& y, float& z, float& len, float& za, float& zb) {
  QGQUAD(p, q, ntype, x, y, z, len, za, zb);
  // The grid position stays set also for a row or column beyond the quadrant.
  x = 94.0f * static_cast<float>(q);
  y = 94.0f * static_cast<float>(p - 1);
}

void EEBXYZ(int code, int& ntype, float& x, float& y, float& z, float& len, float& za, float& zb) {
  QGBXYZ(code, ntype, x, y, z, len, za, zb);
}
