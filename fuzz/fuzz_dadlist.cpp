// Direct-access (DAD) lists read as a job reads them: the *DADFILE cards
// through the card reader, the list opened by QVOFLX (whose 6-word head
// tells a byte-stream list from an unformatted one), the events positioned
// by RNXTEV in the files of the catalogue, and each event written to an
// output list by RDADOU. No list may crash or hang the job, and the output
// list keeps every entry written before the bad one.
//
// The input is the list file, or "cards\n%%\nlist": the card file (its STOP
// added) and the list. The catalogue names two event files written at
// start-up with the FZ writer. With XTAVO_FUZZ_WRITE_SEEDS naming a
// directory, seed lists made by the program's own writers are put there.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "io/catalog.hpp"
#include "ffread/ffread.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "zebra/fz.hpp"
#include "hbook/hbook.hpp"
#include "io/io.hpp"
#include "fuzz/io_job.hpp"
#include "kernlib/kernlib.hpp"
#include "io/list_util.hpp"
#include "platform/platform.hpp"
#include "platform/remote.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"

namespace {

using namespace xtavo_fuzz;

constexpr const char* kDefaultCards =
    "*CATALOG 0 'filedbs'\n"
    "*DADFILE 'DST' 'IN' 40 0 ' ' 'list.dat'\n"
    "*DADFILE ' ' 'OUT' 41 0 ' ' 'out.dad->copy of the list'\n";

// --- the job ---------------------------------------------------------------

// The records of an unformatted list file.
int list_records(const std::string& file) {
  if (fortran::uopen(74, {.file = file, .status = fortran::FileStatus::Old, .form = fortran::FileForm::Unformatted}) !=
      fortran::kIoOk)
    return -1;
  int n = 0;
  for (std::vector<uint8_t> r; fortran::uread_record(74, r) == fortran::kIoOk && n < 100000;) ++n;
  fortran::uclose(74);
  return n;
}

void run_job(const std::string& cards, const std::string& list) {
  fresh_job();
  write_bytes("list.dat", list);
  fs::remove("out.dad");
  read_cards(cards);
  RIOSET();
  RBKRCO();
  int written = 0;
  bool output = io::first(io::kDadout) > 0 && IQ(io::first(io::kDadout) + io::fb::kOpen) > 0;
  for (int n = 0; n < 200; ++n) {
    int ierr = 0;
    RCNTRL.I(rc::kEventStatus) = 0;
    QVTRIG(ierr);
    if (RCNTRL.I(rc::kEventStatus) != 0 || ierr != 0) break;
    int l = io::first(io::kDadout);
    if (l > 0 && IQ(l + io::fb::kOpen) > 0) {
      int before = IQ(l + io::fb::kOpen);
      RDADOU(l);
      if (io::first(io::kDadout) > 0 && IQ(io::first(io::kDadout) + io::fb::kOpen) == before + 1) ++written;
    }
  }
  RCLOSO();
  close_inputs();
  // The output list holds its title and every entry written.
  if (output && fs::exists("out.dad") && list_records("out.dad") != written + 1) __builtin_trap();
  end_job();
  g_sink.clear();
}

// --- seeds made by the program's writers ----------------------------------

void write_seeds(const char* dir) {
  int fa = file_number(1, 4097), fb = file_number(2, 3), fm = file_number(3, 5);
  const SeedDir save{dir};
  // An output list written by RDADOU over the events of both files, read
  // through the *FILE cards: its entries are the events' real positions.
  fresh_job();
  fs::remove("seed.dad");
  read_cards("*CATALOG 0 'filedbs'\n*FILE 'DST' 'IN' 21 0 'X' ' ' 'b.fz'\n*FILE 'DST' 'IN' 21 0 'X' ' ' 'a.fz'\n"
             "*DADFILE ' ' 'OUT' 41 0 ' ' 'seed.dad->events of b and a'");
  RIOSET();
  RBKRCO();
  for (int n = 0; n < 10; ++n) {
    int ierr = 0;
    RCNTRL.I(rc::kEventStatus) = 0;
    QVTRIG(ierr);
    if (RCNTRL.I(rc::kEventStatus) != 0 || ierr != 0) break;
    // the file numbers of the catalogue
    bool in_a = CRO.I(cro::kRun) == 100;
    const Pos& p = (in_a ? g_pa : g_pb).at(std::clamp(CRO.I(cro::kEvent), 1, in_a ? 3 : 2) - 1);
    QVNHDE.I(nh::kFile) = in_a ? fa : fb;
    QVNHDE.I(nh::kRecord) = p.record;
    QVNHDE.I(nh::kOffset) = p.offset;
    QVUNIT.I(qvunit::kByteStream) = 1;
    RDADOU(io::first(io::kDadout));
  }
  RCLOSO();
  for (int u = 10; u <= 99; ++u) fortran::uclose(u);
  std::string written = read_bytes("seed.dad");
  save("written_by_rdadou.dad", written);
  save("written_by_rdadou_quiet.txt",
       std::string("*CATALOG 0 'filedbs'\n*DADFILE 'DD' 'IN' 40 0 'QO' 'list.dat'\n"
                   "*DADFILE ' ' 'OUT' 41 0 'Q' 'out<run>.dad->v'\n%%\n") +
           written);
  // Unformatted lists with the program's record writer: unknown files,
  // a file that cannot be opened, an all-zero record, a position past the
  // end of its file.
  auto unformatted = [&](const std::string& head, const std::vector<std::vector<int32_t>>& es) {
    fortran::uopen(73, {.file = "seed2.dad", .status = fortran::FileStatus::Replace,
                        .form = fortran::FileForm::Unformatted});
    std::string h = fortran::fixed(head, 40);
    fortran::uwrite_record(73, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(h.data()), 40));
    for (const auto& e : es)
      fortran::uwrite_record(73, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(e.data()), 4 * e.size()));
    fortran::uclose(73);
    return read_bytes("seed2.dad");
  };
  const Pos& a0 = g_pa.at(0);
  const Pos& b1 = g_pb.at(1);
  save("skipped_files.dad",
       unformatted("bad", {{100, a0.event, fa, a0.record, a0.offset},
                           {100, 7, file_number(9, 1), 1, 8},
                           {100, 8, file_number(9, 1), 1, 8},
                           {0, 0, 0, 0, 0},
                           {300, 1, fm, 1, 8},
                           {300, 2, fm, 1, 8},
                           {200, b1.event, fb, b1.record, b1.offset},
                           {200, 9, fb, 999, 8}}));
  save("short_record.dad", unformatted("short", {{100, 1, fa}, {100, 1, fa, a0.record, a0.offset}}));
  save("retries_and_window.txt",
       "*CATALOG 0 'filedbs'\nREADTRY 10 2\nTRIGGER 2 100 2\n*DADFILE 'DATA' 'IN' 40 52 ' ' 'list.dat'\n%%\n" +
           unformatted("w", {{100, 1, fa, a0.record, a0.offset},
                             {100, 2, fa, g_pa.at(1).record, g_pa.at(1).offset},
                             {100, 3, fa, g_pa.at(2).record, g_pa.at(2).offset},
                             {100, 9, file_number(9, 1), 1, 8},
                             {200, 1, fb, g_pb.at(0).record, g_pb.at(0).offset}}));
  // A byte-stream list: a 6-word head marked "1234", then entries of six
  // words, most significant byte first.
  std::vector<int32_t> words(6, 0);
  std::string head = fortran::fixed("1234 bytes", 24);
  std::memcpy(words.data(), head.data(), 24);
  for (const Pos& p : {g_pb.at(0), g_pa.at(1), g_pa.at(0)})
    for (int32_t v : {p.run, p.event, p.run == 100 ? fa : fb, p.record, p.offset, 0})
      words.push_back(static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(v))));
  save("bytes_1234.dad", std::string(reinterpret_cast<const char*>(words.data()), 4 * words.size()));
  // Card forms: catalogue names, options, refusals.
  save("catalogue_name.txt", "*CATALOG 0 'filedbs'\n*DADFILE 'DST' 'IN' 40 0 'Q' '//LISTS/D[1]'\n%%\n" + written);
  save("refusals.txt",
       "*CATALOG 0 'filedbs'\n*DADFILE 'DST' 'IN' 40 0 ' ' 'DUMMY'\n*DADFILE 'DST' 'SIDE' 40 0 ' ' 'x.dad'\n"
       "*DADFILE 'DST' 'OUT' 40 0 ' ' 'x.dad'\n*DADFILE 'RAW' 'IN' 40 0 ' ' 'x.dad'\n"
       "*DADFILE 'DST' 'IN' 40 0 ' ' 'x<run>.dad'\n*DADFILE 'DST' 'IN' 40 0 'Z' 'x.dad'\n"
       "*DADFILE 'DST' 'IN' 140 0 ' ' 'y.dad'\n*DADFILE 'DST' 'IN' 40 0 'Z' '//LISTS/D'\n"
       "*DADFILE 'DST' 'IN' 40 0 ' ' '//LISTS/D[1'\n*DADFILE 'DST' 'IN' 40 0 ' ' '//NOSUCH'\n"
       "*DADFILE 'DST' 'IN' 40 0 ' ' '//LISTS/D[x]'\n*DADFILE 'DST' 'IN' 40 0 ' ' '//LISTS/D[5:6]'\n"
       "*DADFILE 'DST' 'IN' 40 0 ' ' 'l*.dat'\n*DADFILE 'DST' 'IN' 40 0 ' ' 'list.dat'\n"
       "*DADFILE 'DST' 'IN' 40 53 ' ' 'list.dat'\n*DADFILE ' ' 'OUT' 41 7 ' ' 'o.dad'\n%%\n" +
           written);
  save("no_catalogue.txt", "*DADFILE 'DST' 'IN' 40 0 ' ' 'list.dat'\n%%\n" + written);
  save("missing_list.txt", "*CATALOG 0 'filedbs'\n*DADFILE 'DST' 'IN' 40 0 ' ' 'nolist.dad'\n%%\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup_once("dadlist");
  write_seeds_once(write_seeds);
  std::vector<std::string> s = sections(data, size);
  if (s.size() == 1) run_job(kDefaultCards, s[0]);
  else run_job(s[0], s[1]);
  return 0;
}
