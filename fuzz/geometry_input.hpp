// The input as an initialisation stream: written to a file of its own,
// read by RGETIN on unit lun into a geometry emptied first, the unit closed
// and the file removed. What was read stays in the GEANT store.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "framework/framework.hpp"
#include "fortran/units.hpp"
#include "fuzz/files.hpp"
#include "geant/geant.hpp"
#include "zebra/fz.hpp"

namespace xtavo_fuzz {

inline void read_geometry_input(int lun, const std::string& tag, const uint8_t* data, size_t size) {
  const std::string path = input_file(tag, ".fz", data, size);
  const int lrec = block_length(data, size);
  geant::reset_geometry();
  if (open_fz_unit(lun, path, false, lrec)) {
    int ierr = 0;
    RGETIN(lun, ierr);
    FZENDI(lun, "TQ");
    fortran::uclose(lun);
  }
  std::remove(path.c_str());
}

}  // namespace xtavo_fuzz
