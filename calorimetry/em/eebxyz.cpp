// The end-cap block geometry, taken from the DST's end-cap model until the
// end-cap calorimetry package is built.
#include "calorimetry/em/em.hpp"
#include "dst/dst.hpp"

void EEBXYZ(int code, int& ntype, float& x, float& y, float& z, float& len, float& za, float& zb) {
  QGBXYZ(code, ntype, x, y, z, len, za, zb);
}
