// Multiple scattering of the central detector's material cylinders on a
// helix covariance.
#include <cstdint>
#include <cstdlib>

#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"

namespace {

// Bit value -> its /CTOCR/ thickness (radiation lengths) and radius words;
// the outermost first.
struct Cylinder {
  int bit, thickness, radius;
  bool needs_radius;
};
constexpr Cylinder kCylinders[] = {{1024, 29, 30, false}, {512, 27, 28, false}, {256, 25, 26, false},
                                   {128, 23, 24, true},   {64, 21, 22, true},   {32, 19, 20, true},
                                   {16, 11, 12, false},   {8, 9, 10, false},    {4, 3, 4, false},
                                   {2, 5, 6, false},      {1, 7, 8, false}};
constexpr int64_t kRphiOnly = int64_t{1} << 28, kSzOnly = int64_t{1} << 29;

}  // namespace

void QGADMS(const float par[5], float cov[15], int mask, int& done) {
  done = 0;
  const int64_t m = std::llabs(static_cast<int64_t>(mask));
  const int64_t layers = m % kRphiOnly;
  if (layers < 1 || layers > 2047) return;
  float c[15];
  for (int i = 0; i < 15; ++i) c[i] = cov[i];
  for (const Cylinder& cy : kCylinders) {
    if ((m & cy.bit) == 0) continue;
    const float r = CTOCR.R(cy.radius);
    if (cy.needs_radius && !(r > 0)) continue;
    float out[15];
    int ierr = 0;
    QWPIPE(par[0], par[2], par[3], CTOCR.R(ctocr::kMass), CTOCR.R(ctocr::kField), r, CTOCR.R(cy.thickness), c, out,
           ierr);
    if (ierr != 0) continue;
    for (int i = 0; i < 15; ++i) c[i] = out[i];
    done += cy.bit;
  }
  if (mask < 0)
    for (int i = 0; i < 15; ++i) c[i] = cov[i] - (c[i] - cov[i]);
  // Words 44, 54, 55 and 11..33: the s-z and the r-phi parts.
  if (m & kRphiOnly)
    for (int i : {9, 13, 14}) c[i] = cov[i];
  if (m & kSzOnly)
    for (int i = 0; i < 6; ++i) c[i] = cov[i];
  for (int i = 0; i < 15; ++i) cov[i] = c[i];
}
