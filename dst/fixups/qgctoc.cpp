// The material cylinders the multiple scattering of the silicon improvement
// passes: beam pipe, silicon barrels, vertex chamber and jet chamber walls
// of the event's data-taking period.
#include "dst/fixups/fixups.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/central/ct/ct.hpp"

namespace {

// Words 2-12 and 19-30 of /CTOCR/: the pion mass, then (thickness in
// radiation lengths, radius in cm) pairs.
struct Cylinder {
  int word;
  float thickness, radius;
};
constexpr Cylinder kDefault[] = {{3, 0.0104f, 23.5f},  {5, 0.0035f, 17.5f},  {7, 0.0108f, 8.2f},
                                 {9, 0.0492f, 105.0f}, {11, 0.0933f, 190.0f}, {19, 0.0031f, 5.4f},
                                 {21, 0.0071f, 6.3f},  {23, 0.0071f, 7.6f},  {25, 0.0029f, 13.25f},
                                 {27, 0.002f, 20.25f}, {29, 0.0006f, 6.96f}};

void set(int word, float thickness, float radius) { CTOCR.R(word) = thickness, CTOCR.R(word + 1) = radius; }

}  // namespace

void QGCTOC() {
  const int e = CRO.I(cro::header(hword::kExpt)) % 1000;
  CTOCR.R(ctocr::kMass) = 0.1395f;
  for (const Cylinder& c : kDefault) set(c.word, c.thickness, c.radius);
  if (e == 1) {
    set(7, 0.0088f, 8.0f);
    for (int w : {19, 21, 23, 29}) set(w, 0, 0);
  } else if (e == 2 || e == 3) {
    set(21, 0.0046f, 6.2f);
    set(23, 0.0046f, 7.7f);
    set(29, 0, 0);
  } else if (e == 6) {
    for (int w : {21, 23, 29}) set(w, 0, 0);
  }
  REPORT("QGCTOC", 1, Severity::info, fortran::format("CTOCAL parameters set/updated for expt. # ", fortran::I(2, e)));
}
