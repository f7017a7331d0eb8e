// Scratch RZ files for tests, benchmarks and fuzz targets: a new file with
// its top directory made, and a file opened again as a reader opens it.
// Support level (the RZ package only).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "zebra/rz.hpp"

namespace xtavo_test {

// A new RZ file path on unit lun, records of lrec words, with the top
// directory top made: one key word a tag, of the types chform, room for nrec
// records, RZMAKE options opt. False when the file cannot be made.
inline bool make_rz_file(int lun, const std::string& path, int lrec, const std::string& top, std::string_view chform,
                         const std::vector<std::string>& tags, int nrec, std::string_view opt = " ") {
  int st = -1;
  std::string d;
  RZOPEN(lun, d, path, "N", lrec, st);
  if (st != 0) return false;
  RZMAKE(lun, top, static_cast<int>(tags.size()), chform, tags, nrec, opt);
  return IQUEST(1) == 0;
}

// The RZ file path opened again on unit lun (the record length taken from
// the file, and left in lrec when given) and attached as top with the
// options opt; false when it cannot be opened. RZFILE's answer is in IQUEST.
inline bool open_rz_file(int lun, const std::string& path, const std::string& top, std::string_view opt = " ",
                         int* lrec = nullptr) {
  int l = 0, st = -1;
  std::string d;
  RZOPEN(lun, d, path, opt, l, st);
  if (st != 0) return false;
  if (lrec) *lrec = l;
  RZFILE(lun, top, opt);
  return true;
}

}  // namespace xtavo_test
