// The field and the discrete material of the CS fits: the field of the
// event in /CTOCR/ word 1, and the table of layers between the beam and the
// central detectors, refilled and printed when the experiment changes.
#include <string>

#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/detail/csstate.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using fortran::F;
using fortran::I;
using fortran::X;
using zebra::bank::link;
using zebra::bank::live;

constexpr float kDefaultField = 4.35f;   // kG

}  // namespace

void CSBMAG() {
  float& bz = CTOCR.R(ctocr::kField);
  if (csff_i(csff::kInput, 1) == 2) {
    int ival = 0, oki = 0, okr = 0;
    float r = 0;
    QGFWRD("GNRL", 1, 0, ival, oki, QGGRPA.JGBZ, r, okr);
    bz = okr && r == r ? r : 0.0f;
  } else if (bz == 0) {
    const int dac = RCLINK.I(lk::kDAC);
    const int holder = zebra::bank::nl(dac) > 18 ? link(dac, 19) : 0;
    const int field = live(holder) ? link(holder, 1) : 0;
    if (live(field)) bz = zebra::bank::rword(field, 1);
  }
  if (bz == 0) {
    REPORT("CSBMAG", 1, Severity::warning, "Mag field set to default value");
    bz = kDefaultField;
  }
  if (CRO.I(cro::kDebug) >= 2 || CSDBUG.I(10) != 0)
    REPORT("CSBMAG", 2, Severity::info, fortran::format("Mag field =", F(8, 4, bz), " Gauss"));
}

void CSMATE() {
  cs::State& st = cs::state();
  const int iexp = CRO.I(cro::header(hword::kExpt)) % 1000;
  if (iexp == st.material_exp) return;
  st.material_exp = iexp;
  if (csff_i(csff::kFlags, 9) == 0) {
    CTUPOC();
  } else {
    REPORT("CSMATE", 1, Severity::warning, "!!!!!!  Call to CTUPOC suppressed !!!!!!");
    print_line(" CSMATE-   !!!!!!  Call to CTUPOC suppressed !!!!!!", 1, 1);
  }
  // Thickness words 1-10 and radius words 11-18, from /CTOCR/.
  struct Layer {
    int thickness, radius, x0, r;
  };
  static constexpr Layer layers[] = {{1, 11, 5, 6},  {2, 12, 3, 4},   {3, 13, 11, 12}, {7, 15, 19, 20},
                                     {8, 16, 7, 8},  {9, 17, 25, 26}, {10, 18, 27, 28}};
  for (int k = 1; k <= 18; ++k) CSRADX.R(k) = 0;
  for (const Layer& l : layers) {
    CSRADX.R(l.thickness) = CTOCR.R(l.x0);
    CSRADX.R(l.radius) = CTOCR.R(l.r);
  }
  CSRADX.R(5) = CTOCR.R(ctocr::kThick64);
  CSRADX.R(6) = 0.003f, CSRADX.R(14) = 8.8f;

  print_line("");
  print_line(fortran::format(X(1), "CSMATE:", X(2), "Amount and radii of discrete material (expt", I(2, iexp), "):"));
  print_line(fortran::format(X(10), "-----------------------------------------------"));
  print_line(fortran::format(X(5), "                  ", X(5), "%radlen", X(6), "radius"));
  struct Row {
    const char* label;
    float x0, r;
  } rows[] = {
      {"Inner beam-pipe : ", CSRADX.R(7), CSRADX.R(15)},
      {"Outer beam-pipe : ", CSRADX.R(8), CSRADX.R(16)},
      {"SI inner barrel : ", CTOCR.R(ctocr::kThick64), CTOCR.R(ctocr::kRad64)},
      {"SI outer barrel : ", CTOCR.R(ctocr::kThick64), CTOCR.R(ctocr::kRad128)},
      {"SI to CV        : ", CSRADX.R(6), CSRADX.R(14)},
      {"CV axial gas    : ", CSRADX.R(9), CSRADX.R(17)},
      {"CV foil         : ", CSRADX.R(1), CSRADX.R(11)},
      {"CV stereo gas   : ", CSRADX.R(10), CSRADX.R(18)},
      {"CV to CJ        : ", CSRADX.R(2), CSRADX.R(12)},
      {"CJ to CZ        : ", CSRADX.R(3), CSRADX.R(13)},
  };
  for (const Row& r : rows) print_line(fortran::format(X(5), r.label, F(12, 2, 100 * r.x0), F(12, 2, r.r)));
  print_line("");
}
