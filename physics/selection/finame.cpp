// Filter category names, in their simplest working form until the filter
// tables of the event classification are built: every category 1..32 of
// every version gets a name made of its number.
#include <string>

#include "fortran/format.hpp"
#include "physics/selection/selection.hpp"

void FINAME(int version, int category, std::string& name, int& ierr) {
  if (category < 1 || category > 32) {
    ierr = 1;
    return;
  }
  if (version < 0) {
    ierr = 2;
    return;
  }
  ierr = 0;
  name = fortran::format("FILTER", fortran::I(3, category));
  name.resize(12, ' ');
}
