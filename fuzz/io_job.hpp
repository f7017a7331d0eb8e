// The job the list and file targets run: the stores started once in a
// private working directory, two event files written there with the FZ
// writer (a.fz: run 100, three events; b.fz: run 200, two) and their
// positions read back, a catalogue (filedbs) naming them; before each input
// the I/O as before the first card, with every stream, list and catalogue
// state forgotten and no message lines printed.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "io/catalog.hpp"
#include "ffread/ffread.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "fuzz/files.hpp"
#include "zebra/fz.hpp"
#include "io/io.hpp"
#include "kernlib/kernlib.hpp"
#include "io/list_util.hpp"
#include "testing/cards.hpp"
#include "testing/job.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"

namespace xtavo_fuzz {

namespace fs = std::filesystem;

// The job's printing (unit 6), dropped before each input.
inline std::string g_sink;

// n events of the run written to the file: a REV with one CD bank below.
inline void write_events(const std::string& file, int run, int n) {
  fortran::uopen(70, {.file = file, .status = fortran::FileStatus::Replace, .form = fortran::FileForm::Unformatted,
                      .access = fortran::FileAccess::Stream});
  FZFILE(70, 8100, "XO");
  for (int evt = 1; evt <= n; ++evt) {
    int32_t h[64] = {};
    h[0] = 1;
    h[1] = 7;
    h[2] = run;
    h[3] = evt;
    int32_t& lrev = RCLINK.I(lk::kREV);
    if (lrev > 0) MZDROP(ixstor(), lrev, " ");
    lrev = 0;
    MZBOOK(ixevent(), lrev, lrev, 1, "REV", 10, 10, 64, 2, 0);
    for (int k = 0; k < 64; ++k) IQ(lrev + 1 + k) = h[k];
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -4, "CD", 1, 1, 3, 2, 0);
    IQ(l + 1) = evt;
    FZOUT(70, ixevent(), lrev, 1, " ", CRO.at(cro::kHeaderDesc), 64, h);
  }
  FZENDO(70, "TQ");
  fortran::uclose(70);
  if (RCLINK.I(lk::kREV) > 0) MZDROP(ixstor(), RCLINK.I(lk::kREV), " ");
  RCLINK.I(lk::kREV) = 0;
}

// Where an event stands in its file: physical record and word offset.
struct Pos {
  int run, event, record, offset;
};
inline std::vector<Pos> positions(const std::string& file) {
  std::vector<Pos> out;
  fortran::uopen(72, {.file = file, .status = fortran::FileStatus::Old, .form = fortran::FileForm::Unformatted,
                      .access = fortran::FileAccess::Stream, .action = fortran::FileAction::Read});
  FZFILE(72, 8100, "XI");
  for (int guard = 0; guard < 100; ++guard) {
    int32_t lsup = 0, h[64] = {};
    int nuh = 64;
    FZIN(72, ixevent(), lsup, 2, " ", nuh, h);
    if (IQUEST(1) != 0) break;
    out.push_back({h[2], h[3], IQUEST(5), IQUEST(6)});
    if (lsup > 0) MZDROP(ixstor(), lsup, " ");
  }
  FZENDI(72, "TQ");
  fortran::uclose(72);
  return out;
}

// The words of the logical record at p: its length word (file order) plus
// two.
inline int lr_words(const std::string& file, const Pos& p) {
  std::ifstream f(file, std::ios::binary);
  f.seekg(((p.record - 1) * 8100L + p.offset) * 4);
  uint32_t w = 0;
  f.read(reinterpret_cast<char*>(&w), 4);
  return static_cast<int>(__builtin_bswap32(w)) + 2;
}

// The file number of a catalogue line: the line, and word 5's low 12 bits.
inline int file_number(int line, int w5) {
  return static_cast<int>(static_cast<uint32_t>(line) | (static_cast<uint32_t>(w5 & 0xFFF) << 20));
}

// The events of a.fz and b.fz.
inline std::vector<Pos> g_pa, g_pb;
inline bool g_whole_job = false;

// The start-up, once a process, in the directory xtavo-fuzz-<name>-<pid>;
// with whole_job every processor declares its keys (QVPINI), as a job does.
inline void setup_once(const std::string& name, bool whole_job = false) {
  static bool done = false;
  if (done) return;
  done = true;
  g_whole_job = whole_job;
  kernlib::set_abend_handler([] { __builtin_trap(); });
  // A private working directory: the job's files are made there.
  std::string dir = (fs::temp_directory_path() / ("xtavo-fuzz-" + name + "-" + std::to_string(::getpid()))).string();
  fs::create_directories(dir);
  remove_at_exit(dir);
  if (::chdir(dir.c_str()) != 0) std::abort();
  xtavo_test::start_job(whole_job ? xtavo_test::Start::Processors : xtavo_test::Start::Stores, &g_sink);
  write_events("a.fz", 100, 3);
  write_events("b.fz", 200, 2);
  g_pa = positions("a.fz");
  g_pb = positions("b.fz");
  std::ofstream cat("filedbs", std::ios::binary | std::ios::trunc);
  auto line = [](const std::string& name, const std::string& where, int w5, int n) {
    return fortran::fixed(name + " " + where + " DST X " + std::to_string(w5) + " " + std::to_string(n) + " 0 0 0",
                          160);
  };
  cat << line("//KOLM/ZELM/DST/R100", "PCLX::" + (fs::current_path() / "a.fz").string(), 4097, 1)
      << line("//KOLM/ZELM/DST/R200", "::b.fz", 3, 2) << line("//KOLM/ZELM/DST/R300", "PCLX::missing.fz", 5, 3)
      << line("//KOLM/ZELM/LISTS/D1", "PCLX::list.dat", 1, 4);
  ::setenv("ZELM_P_DB", dir.c_str(), 1);
}

// The job as before the first card: a fresh job of the start-up's level
// (every block and first-call state reset), its printing dropped.
inline void fresh_job() {
  xtavo_test::fresh_job(g_whole_job ? xtavo_test::Start::Processors : xtavo_test::Start::Stores, &g_sink);
  RECNTL.I(rec::kLimitS) = -2;  // no message lines
  RSSYST();
  g_sink.clear();
}

// Events taken by QVTRIG, at most max, until the job's end status is set
// (with stop_on_error, also at the first read that fails).
inline void trigger(int max, bool stop_on_error = false) {
  for (int n = 0; n < max; ++n) {
    int ierr = 0;
    RCNTRL.I(rc::kEventStatus) = 0;
    QVTRIG(ierr);
    if (RCNTRL.I(rc::kEventStatus) != 0 || (stop_on_error && ierr != 0)) break;
  }
}

// The input streams closed, or dropped when not open, as at the job's end.
inline void close_inputs() {
  while (io::first(io::kInput) > 0) {
    int32_t& lfile = io::chain(io::kInput);
    if (IQ(lfile + io::fb::kOpen) > 0) RCLSIO(lfile, 1);
    else MZDROP(ixstor(), lfile, ".");
  }
}

// The job's end: the event division checked, units 10-99 closed.
inline void end_job() {
  if (zebra::verify(ixevent(), "CLSU", false) != 0) __builtin_trap();
  for (int u = 10; u <= 99; ++u) fortran::uclose(u);
}

// A card file read on unit 4 by FFGO (its STOP added).
using xtavo_test::read_cards;

// The sections of an input "a\n%%\nb[\n%%\nc]" (at most three), or the
// input alone.
inline std::vector<std::string> sections(const uint8_t* data, size_t size) {
  std::string s(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> v;
  for (std::size_t from = 0;;) {
    std::size_t at = s.find("\n%%\n", from);
    if (at == std::string::npos || v.size() == 2) {
      v.push_back(s.substr(from));
      break;
    }
    v.push_back(s.substr(from, at - from));
    from = at + 4;
  }
  return v;
}

}  // namespace xtavo_fuzz
