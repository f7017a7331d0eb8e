// Fixtures for the catalogue and list tests: a catalogue file, event files
// with the positions of their events, DAD lists and NanoDST lists.
#pragma once
#include <cstring>
#include <functional>
#include <fstream>

#include "io/catalog.hpp"
#include "io/detail/io_internal.hpp"
#include "io/tests/io_fixture.hpp"
#include "io/list_util.hpp"
#include "fortran/units.hpp"

namespace cat {

// One catalogue line per 160-byte record.
inline void write_catalogue(const std::string& file, const std::vector<std::string>& lines) {
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  for (const std::string& l : lines) f << fortran::fixed(l, 160);
}

// A catalogue line: name, node::path, two descriptive words, word 5, line number.
inline std::string line(const std::string& name, const std::string& where, int w5, int number) {
  return name + " " + where + " DST X " + std::to_string(w5) + " " + std::to_string(number) + " 0 0 0";
}

inline int file_number(int line, int w5) { return static_cast<int>(static_cast<uint32_t>(line) | (static_cast<uint32_t>(w5 & 0xFFF) << 20)); }

struct Pos {
  int run, event, record, offset;
};

// The d/s address of every event of an exchange-format file.
inline std::vector<Pos> positions(const std::string& file, int lun = 72) {
  std::vector<Pos> out;
  fortran::uopen(lun, {.file = file, .status = fortran::FileStatus::Old, .form = fortran::FileForm::Unformatted,
                       .access = fortran::FileAccess::Stream, .action = fortran::FileAction::Read});
  FZFILE(lun, iot::kFzRecl, "XI");
  for (int guard = 0; guard < 1000; ++guard) {
    int32_t lsup = 0, h[64] = {};
    int nuh = 64;
    FZIN(lun, ixevent(), lsup, 2, " ", nuh, h);
    if (IQUEST(1) != 0) break;
    out.push_back({h[2], h[3], IQUEST(5), IQUEST(6)});
    if (lsup > 0) MZDROP(ixstor(), lsup, " ");
  }
  FZENDI(lun, "TQ");
  fortran::uclose(lun);
  return out;
}

struct Entry {
  int run, event, fileno, record, offset;
};

// An unformatted DAD list: a 40-character header record, then the entries.
inline void write_dad_list(const std::string& file, const std::string& header, const std::vector<Entry>& entries,
                           int lun = 73) {
  fortran::uopen(lun, {.file = file, .status = fortran::FileStatus::Replace, .form = fortran::FileForm::Unformatted});
  std::string h = fortran::fixed(header, 40);
  fortran::uwrite_record(lun, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(h.data()), 40));
  for (const Entry& e : entries) {
    int32_t w[5] = {e.run, e.event, e.fileno, e.record, e.offset};
    fortran::uwrite_record(lun, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(w), 20));
  }
  fortran::uclose(lun);
}

// The records of an unformatted DAD list written by the program.
inline std::vector<std::vector<uint8_t>> read_records(const std::string& file, int lun = 74) {
  std::vector<std::vector<uint8_t>> recs;
  if (fortran::uopen(lun, {.file = file, .status = fortran::FileStatus::Old, .form = fortran::FileForm::Unformatted}) != 0)
    return recs;
  for (std::vector<uint8_t> r; fortran::uread_record(lun, r) == fortran::kIoOk;) recs.push_back(r);
  fortran::uclose(lun);
  return recs;
}

class Catalogue : public iot::Job {
 protected:
  void SetUp() override {
    iot::Job::SetUp();
    io::reset_catalog_state();
    for (int k = 5; k <= 31; ++k) QVUNIT.I(k) = 0;
    QVUNIT.I(qvunit::kDadSkipped) = 0;
    RSSYST();
    ::setenv("ZELM_P_DB", dir.dir().c_str(), 1);
  }
  void TearDown() override {
    io::reset_catalog_state();
    iot::Job::TearDown();
  }

  // The events delivered by the input stream, as run*1000+event.
  std::vector<int> read_all(int max = 50, const std::function<void()>& after_each = {}) {
    std::vector<int> got;
    for (int n = 0; n < max; ++n) {
      int ierr = 0;
      RCNTRL.I(rc::kEventStatus) = 0;
      QVTRIG(ierr);
      if (RCNTRL.I(rc::kEventStatus) != 0 || ierr != 0) break;
      got.push_back(CRO.I(cro::kRun) * 1000 + CRO.I(cro::kEvent));
      if (after_each) after_each();
    }
    return got;
  }
};

}  // namespace cat
