// The I/O tests on the common fresh job: stores, the framework's cards and
// the temporary tree, a scratch working directory, captured printing; and
// exchange-format event files written and read back with the FZ library.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "ffread/ffread.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "zebra/fz.hpp"
#include "hbook/hbook.hpp"
#include "fortran/hollerith.hpp"
#include "io/io.hpp"
#include "testing/cards.hpp"
#include "testing/job_fixture.hpp"
#include "testing/scratch.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"

namespace iot {

// One record of an event file: header words and the banks below REV.
struct Bank {
  std::string id;
  int link;                   // link of REV it hangs at (0: the record has no data part)
  std::vector<std::string> below;  // banks at links 1.. of this bank
};

struct Record {
  std::vector<int32_t> header;  // 64 words
  std::vector<Bank> banks;
  bool header_only = false;
  const char* top = "REV";  // the entry bank
  int top_words = 64;
};

inline Record event(int run, int evt, int type = 1, bool full = true) {
  Record r;
  r.header.assign(64, 0);
  r.header[0] = type;
  r.header[1] = 7;  // experiment
  r.header[2] = run;
  r.header[3] = evt;
  r.header[14] = 960815;
  r.header[15] = 123456;
  r.header[22] = 45600;
  r.header[23] = 1234;
  for (int k = 24; k < 28; ++k) r.header[k] = 100 * evt + k;
  if (full)
    r.banks = {{"EX", 1, {}},           {"UT", 2, {}},         {"DA", 3, {"TRIG"}},
               {"CD", 4, {"CTTS", "CVHT"}}, {"EC", 5, {"EB"}}, {"HC", 6, {}},
               {"MU", 7, {}},           {"FO", 8, {}},         {"QG", 10, {"GNRL", "CTRK"}}};
  return r;
}

// Book the event tree of a record in the event division; returns REV.
inline int book_event(const Record& r) {
  int32_t& lrev = RCLINK.I(lk::kREV);
  if (lrev > 0) MZDROP(ixstor(), lrev, " ");
  lrev = 0;
  MZBOOK(ixevent(), lrev, lrev, 1, r.top, 10, 10, r.top_words, 2, 0);
  for (int k = 0; k < r.top_words; ++k) IQ(lrev + 1 + k) = r.header[k];
  for (const Bank& b : r.banks) {
    int32_t l = 0;
    int nb = static_cast<int>(b.below.size());
    MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -b.link, b.id, nb + 1, nb + 1, 3, 2, 0);
    IQ(l + 1) = b.link;
    for (int j = 0; j < nb; ++j) {
      int32_t ls = 0;
      int32_t sup = LQ(RCLINK.I(lk::kREV) - b.link);
      MZBOOK(ixevent(), ls, sup, -(j + 1), b.below[j], 0, 0, 2, 2, 0);
      IQ(ls + 1) = 10 * b.link + j;
    }
  }
  return RCLINK.I(lk::kREV);
}

constexpr int kFzRecl = 8100;

// Write records to an exchange-format file with the FZ writer.
inline void write_file(const std::string& file, const std::vector<Record>& recs, int lun = 70) {
  fortran::uopen(lun, {.file = file, .status = fortran::FileStatus::Replace, .form = fortran::FileForm::Unformatted,
                       .access = fortran::FileAccess::Stream});
  FZFILE(lun, kFzRecl, "XO");
  for (const Record& r : recs) {
    int lrev = r.banks.empty() && r.header_only ? 0 : book_event(r);
    if (r.header_only) {
      FZOUT(lun, ixevent(), 0, 1, "Z", CRO.at(cro::kHeaderDesc), 64, r.header.data());
    } else {
      FZOUT(lun, ixevent(), lrev, 1, " ", CRO.at(cro::kHeaderDesc), 64, r.header.data());
    }
    EXPECT_EQ(IQUEST(1), 0) << "FZOUT";
  }
  FZENDO(lun, "TQ");
  fortran::uclose(lun);
  if (RCLINK.I(lk::kREV) > 0) MZDROP(ixstor(), RCLINK.I(lk::kREV), " ");
  RCLINK.I(lk::kREV) = 0;
}

// The identifiers of every bank of the structure at l.
inline void collect(int l, std::multiset<std::string>& ids) {
  for (; l > 0; l = LQ(l)) {
    ids.insert(std::string(fortran::trim(fortran::hollerith_text(IQ(l - 4)))));
    int ns = IQ(l - 2);
    for (int j = 1; j <= ns; ++j)
      if (LQ(l - j) > 0) collect(LQ(l - j), ids);
  }
}

struct ReadBack {
  std::vector<int32_t> header;
  std::multiset<std::string> banks;
};

// Every d/s record of a file, its header and banks; run-constants records
// (header word 1 = 105) are left out unless asked for.
inline std::vector<ReadBack> read_file(const std::string& file, int lun = 71, bool constants = false) {
  std::vector<ReadBack> out;
  if (fortran::uopen(lun, {.file = file, .status = fortran::FileStatus::Old, .form = fortran::FileForm::Unformatted,
                           .access = fortran::FileAccess::Stream, .action = fortran::FileAction::Read}) != 0)
    return out;
  FZFILE(lun, kFzRecl, "XI");
  for (int guard = 0; guard < 10000; ++guard) {
    int32_t lsup = 0;
    int32_t h[64] = {};
    int nuh = 64;
    FZIN(lun, ixevent(), lsup, 2, " ", nuh, h);
    int st = IQUEST(1);
    if (st > 3 || st < 0) break;
    if (st != 0) continue;
    ReadBack r;
    r.header.assign(h, h + nuh);
    if (lsup > 0) {
      int32_t l = lsup;
      collect(l, r.banks);
      MZDROP(ixstor(), l, " ");
    }
    if (constants || nuh < 1 || h[0] != 105) out.push_back(r);
  }
  FZENDI(lun, "TQ");
  fortran::uclose(lun);
  return out;
}

using xtavo_test::lines_of;

// The whole text of a file (empty when it cannot be read).
inline std::string slurp(const std::string& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test on the stores alone (crash and fatal messages report and go on,
// as after initialisation) and the I/O as before the first card
// (XTAVO_IO_TEST_PRINT set: its printing shown).
class Job : public xtavo_test::JobTest {
 protected:
  Job() : JobTest(xtavo_test::Start::Stores, "XTAVO_IO_TEST_PRINT") {}
  void SetUp() override {
    JobTest::SetUp();
    xtavo_test::reset_io_job();
    out.clear();
  }
  void TearDown() override {
    JobTest::TearDown();
    for (int u = 10; u <= 99; ++u) fortran::uclose(u);
    zebra::fz::reset();
  }

  // Read a card file through FFREAD.
  void cards(const std::string& text) { xtavo_test::read_cards(text, dir.path("cards.txt")); }

  // The I/O set-up, then the run-constants tree as the set-up phase books it.
  void set_up_io() {
    RIOSET();
    RBKRCO();
  }

  // The banks of a stream's chain.
  std::vector<int> banks(int link) const {
    std::vector<int> v;
    for (int l = io::first(link); l > 0; l = LQ(l)) v.push_back(l);
    return v;
  }

  xtavo_test::ScratchDir dir{true};
};

}  // namespace iot
