// Writing sample DSTs through the program's own output streams: a DST
// output file declared by a *FILE card, one event tree per generated event
// handed to the end-of-event writer.
#include <filesystem>
#include <fstream>

#include "framework/blocks.hpp"
#include "ffread/ffread.hpp"
#include "framework/framework.hpp"
#include "zebra/fz.hpp"
#include "hbook/hbook.hpp"
#include "io/io.hpp"
#include "tools/samples/samples.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"

namespace samples {

// The stores, the message facility and the framework's blocks, once per
// process; messages of any severity report and go on.
void prepare_stores() { framework::open_stores_and_messages(); }

// A fresh I/O set-up from the given card text.
bool open_streams(const std::string& card_text, const std::string& scratch, std::string& msg) {
  // Empty event and constants divisions: the same job gives the same file.
  io::fresh_start({.event = true, .constants = true});
  // The card file for the output stream, read through FFREAD.
  std::filesystem::path cards = scratch + ".cards";
  {
    std::ofstream f(cards);
    if (!f) {
      msg = "cannot write the card file " + cards.string();
      return false;
    }
    f << card_text << "\nSTOP\n";
  }
  int in = 4;
  if (fortran::uopen(in, {.file = cards.string(), .status = fortran::FileStatus::Old,
                          .action = fortran::FileAction::Read}) != 0) {
    msg = "cannot read the card file " + cards.string();
    return false;
  }
  FFSET("LINP", in);
  FFGO();
  fortran::uclose(in);
  std::error_code ec;
  std::filesystem::remove(cards, ec);
  RIOSET();
  RBKRCO();
  return true;
}

void set_header(const std::array<int32_t, 64>& h) {
  CRO.I(cro::kHeaderWords) = 64;
  for (int w = 0; w < 64; ++w) CRO.I(cro::kHeader + w) = h[static_cast<size_t>(w)];
  CRO.I(cro::kExperiment) = h[1];
  CRO.I(cro::kRun) = h[2];
  CRO.I(cro::kEvent) = h[3];
}

int book_current(const Event& ev) {
  MZWIPE(ixevent());
  RCLINK.I(lk::kREV) = 0;
  const int lrev = book_event(ev);
  set_header(header_of(ev));
  return lrev;
}

void write_constants_record(int32_t lfile, int experiment, int run) {
  std::array<int32_t, 64> h{};
  h[0] = 105;
  h[1] = experiment;
  h[2] = run;
  set_header(h);
  QVWDAO(lfile, ixcons(), RCLINK.I(lk::kRCO), 1, " ", CRO.at(cro::kHeaderDesc), CRO.I(cro::kHeaderWords),
         CRO.at(cro::kHeader));
}

WriteResult write_sample(const std::string& path, Kind k, int n, const Config& c, const ConstantsBooker& constants) {
  WriteResult r;
  prepare_stores();
  std::filesystem::path p(path);
  std::string file = p.filename().string();
  // The base name goes into a quoted card field ending by column 80.
  if (file.empty() || file.size() > kMaxCardName) {
    r.ierr = 1;
    r.message = "the file name " + file + " is longer than " + std::to_string(kMaxCardName) + " characters";
    return r;
  }
  InDirectory here(p.parent_path());
  if (here.error()) {
    r.ierr = 1;
    r.message = "cannot enter the directory " + p.parent_path().string() + ": " + here.error().message();
    return r;
  }
  // The job reads nothing: an empty input file stands for the input stream.
  std::string empty = file + ".none";
  std::error_code ec;
  std::filesystem::remove(file, ec);   // the output is opened as a new file
  {
    std::ofstream f(empty);
    if (!f) {
      r.ierr = 1;
      r.message = "cannot write beside " + path;
      return r;
    }
  }
  std::string cards = "*FILE 'DATA' 'IN' 21 0 'X' ' ' '" + empty + "'\n*FILE 'DST' 'OUT' 32 0 'X' ' ' '" + file + "'";
  if (!open_streams(cards, file, r.message)) {
    r.ierr = 1;
    return r;
  }
  if (io::first(io::kDst) <= 0) {
    r.ierr = 1;
    r.message = "no DST output stream for " + path;
    return r;
  }
  if (constants || c.beam_constants) {
    if (c.beam_constants) book_beam_constants();
    if (constants) constants();
    write_constants_record(io::first(io::kDst), kExperiment, c.run);
  }
  Generator gen(c);
  for (int i = 0; i < n; ++i) {
    Event ev = gen.next(k);
    book_event(ev);
    set_header(header_of(ev));
    RCNTRL.I(rc::kEventActive) = 1;
    RIOSEL(0, 1);
    QVWOUT();
    RCNTRL.I(rc::kEventActive) = 0;
    ++r.events;
  }
  RCLOSO();
  io::drop_top(lk::kREV);
  for (int u = 10; u <= 99; ++u) fortran::uclose(u);
  std::filesystem::remove(empty, ec);
  return r;
}

}  // namespace samples
