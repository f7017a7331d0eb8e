// Automatic loading of the dictionaries of one QG version from the files
// the set-up found in the dictionary directory.
#include <string>

#include "dst/compress/dc.hpp"
#include "dst/compress/record.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/framework.hpp"

namespace dc {

Control& last_control() {
  static Control c;
  return c;
}

void load_version(int v, bool writer) {
  if (v < 1 || v > 18) return;
  for (int i = 1; i <= DCCDIR.I(22); ++i) {
    if (DCCDIR.I(22 + i) != v) continue;
    const std::string& file = DCCDIC[1 + i];
    if (writer) {
      std::string path = file;
      path.resize(80, ' ');
      REPORT("DCREAD", 1, Severity::info, "Automatic loading of dictionary" + path);
    } else {
      REPORT("DCREAD", 1, Severity::info, "Automatically loading dictionary " + file);
    }
    // Unit 99 when it is free, else the first free unit.
    const int lun = fortran::uopened(99) ? fortran::ufree() : 99;
    if (lun <= 0) continue;
    fortran::OpenSpec spec;
    spec.file = file;
    spec.status = fortran::FileStatus::Old;
    spec.action = fortran::FileAction::Read;
    if (fortran::uopen(lun, spec) != fortran::kIoOk) continue;
    DCRDIC(lun);
    fortran::uclose(lun);
  }
  DCCDIR.I(72 + v) = 1;
}

}  // namespace dc
