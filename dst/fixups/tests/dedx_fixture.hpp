// What the dE/dx tests share: fresh tables of the current version and the
// header of a simulated event whose data type is known.
#pragma once
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/qgdx.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"

namespace dedxtest {

// The tables filled again, no selection made, every message line printed.
inline void fresh_tables() {
  for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
  DXPAR.clear();
  DXDAT.clear();
  DXPAR.I(dxp::kVersion) = 205;
  QGDXSX();
}

// A simulated 1995 event of generator 137 (expectation set 15, replaced by
// the 1995 data set 39).
inline void simulated_1995(int event) {
  CRO.I(cro::header(hword::kExpt)) = CRO.I(cro::kExperiment) = 1007;
  CRO.I(cro::header(hword::kRun)) = CRO.I(cro::kRun) = 100;
  CRO.I(cro::header(hword::kEvt)) = CRO.I(cro::kEvent) = event;
  CRO.I(cro::kSimVersion) = 137;
}

}  // namespace dedxtest
