// xtavo: the interactive reconstruction and display program.
#include <cstdio>

#include "fortran.hpp"

int main() {
  fortran::uwrite_line(6, " XTAVO: the processing framework is not linked into this build yet.");
  return 0;
}
