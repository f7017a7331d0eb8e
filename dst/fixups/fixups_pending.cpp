// The fix-ups of the catalogue not built yet: each leaves the event as read.
#include <cstdio>

#include "dst/fixups/fixups.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"

void QGZUNC(int& flag) { flag = 0; }
void QGFPRI(int& ierr) { ierr = 0; }
void QGZCON(int, const int*, int& ierr) { ierr = 0; }
void QGTEFX() {}
void QGEBCO(int, int) {}
void QGFEFX() {}

void QGEBSM(float factor) {
  fixups_pending::ebsm_factor = factor;
  if (CRO.I(cro::kExperiment) <= 1007) return;
  if (factor <= 0.1f) {
    char line[80];
    std::snprintf(line, sizeof line, "EB MC smearing program too small RFACT %g", factor);
    print_line(line);
    print_line("RFACT=1.0 is recommended for 97,98 data");
  }
}
