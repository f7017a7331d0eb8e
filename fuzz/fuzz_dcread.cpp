// The compressed-DST reader on arbitrary records with a dictionary loaded:
// the input gives header word 1, the REVC counts, the parts' presence and
// the bit stream. Every record is read or refused (status -3), and every
// block bank rebuilt holds the words its counts promise.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dst/compress/build.hpp"
#include "dst/compress/dc.hpp"
#include "dst/dst.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "fuzz/job.hpp"
#include "testing/job.hpp"
#include "tools/samples/samples.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/fz.hpp"
#include "zebra/zebra.hpp"

namespace {
namespace zb = zebra::bank;
std::string sink;

void set_up() {
  xtavo_fuzz::quiet_job(xtavo_test::Start::Framework, sink);
  dc::define_fixed_groups();
  int v = qg::kProgramVersion;
  DCDEFI(v);
  dc::book_top();
  // A dictionary of sample events: tables, exponent lists, special values.
  samples::Generator gen(samples::Config{});
  dc::Builder b;
  for (int i = 0; i < 12; ++i) {
    const samples::Event ev = gen.next(samples::Kind::Any);
    samples::book_event(ev);
    samples::set_header(samples::header_of(ev));
    b.add_event();
  }
  { std::ofstream("fort.46") << b.text(18, 420, 1); }
  fortran::uopen(46, {.file = "fort.46", .status = fortran::FileStatus::Old});
  int lun = 46;
  DCRDIC(lun);
  if (dc::loaded() != 1) __builtin_trap();
  DCCOM.I(453) = 1;  // dense data decoded
  MZWIPE(ixevent());
}

uint32_t word(const uint8_t* d, size_t size, size_t at) {
  uint32_t w = 0;
  for (size_t k = 0; k < 4; ++k) w = (w << 8) | (at + k < size ? d[at + k] : 0u);
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (set_up(), true);
  (void)ready;
  if (size < 8) return 0;
  MZWIPE(ixevent());
  for (int k = 1; k <= 44; ++k) RCLINK.I(k) = 0;
  for (int k = 3; k <= 13; ++k) DCOLNK.I(k) = 0;
  // Bytes 0-3: the control field and record type; 4: the REVC shape
  // (bits 0-2 copied banks present, 3-5 dense-data parts); 5-7 the counts.
  const uint32_t w1 = word(data, size, 0);
  const int shape = data[4];
  std::vector<int32_t> rest;
  for (size_t at = 8; at < size; at += 4) rest.push_back(static_cast<int32_t>(word(data, size, at)));
  const int n = static_cast<int>(rest.size());
  const int nce = shape & 1 ? data[5] % 8 : 0, nsi = shape & 2 ? data[6] % 8 : 0, nmc = shape & 4 ? data[7] % 8 : 0;
  std::vector<int32_t> revc = {static_cast<int32_t>((nce << 16) | nsi), static_cast<int32_t>(nmc << 8 | (nmc ? nmc : 0)), 0,
                               0};
  for (int k = 0; k < nce + nsi + 2 * nmc; ++k) revc.push_back(k < n ? rest[static_cast<size_t>(k)] : k);
  int32_t& l = DCOLNK.I(12);
  MZBOOK(ixevent(), l, l, 1, "REVC", 4, 4, static_cast<int>(revc.size()), 2, 0);
  for (size_t k = 0; k < revc.size(); ++k) IQ(l + 1 + static_cast<int>(k)) = revc[k];
  int32_t lds = 0, sup = l;
  MZBOOK(ixevent(), lds, sup, -1, "DCDS", 0, 0, n, 1, 0);
  for (int k = 0; k < n; ++k) IQ(lds + 1 + k) = rest[static_cast<size_t>(k)];
  for (int p = 0; p < 3; ++p) {
    if (!((shape >> (3 + p)) & 1)) continue;
    const int m = std::min(n, 6);
    int32_t lp = 0, s = DCOLNK.I(12);
    MZBOOK(ixevent(), lp, s, -(2 + p), "DCDP", 0, 0, m, 1, 0);
    for (int k = 0; k < m; ++k) IQ(lp + 1 + k) = rest[static_cast<size_t>(n - 1 - k)];
  }
  fortran::uopen(70, {.file = "fort.47", .status = fortran::FileStatus::Replace, .form = fortran::FileForm::Unformatted,
                      .access = fortran::FileAccess::Stream});
  FZFILE(70, 8100, "XO");
  int32_t head[64] = {};
  head[0] = static_cast<int32_t>(w1);
  head[1] = 1007, head[2] = 1, head[3] = 1;
  FZOUT(70, ixevent(), DCOLNK.I(12), 1, " ", 2, 64, head);
  FZENDO(70, "TQ");
  fortran::uclose(70);
  MZDROP(ixstor(), DCOLNK.I(12), " ");
  DCOLNK.I(12) = 0;
  fortran::uopen(71, {.file = "fort.47", .status = fortran::FileStatus::Old, .form = fortran::FileForm::Unformatted,
                      .access = fortran::FileAccess::Stream, .action = fortran::FileAction::Read});
  FZFILE(71, 8100, "XI");
  int nuh = 64;
  int32_t lsup = 0;
  FZIN(71, ixevent(), lsup, 2, "S", nuh, CRO.at(cro::kHeader));
  if (IQUEST(1) == 0) {
    CRO.I(cro::kHeaderWords) = nuh;
    QGSFUN.clear();
    DCREAD(0);
    DCREAD(71);
    const int st = IQUEST(1);
    if (st != 0 && st != -3) __builtin_trap();
    // Every block bank: NBLK blocks of its integer and real words.
    const int lqg = RCLINK.I(lk::kQG);
    for (int t = 1; t <= 13 && st == 0 && lqg > 0; ++t) {
      const int lb = zb::link(lqg, t);
      if (lb <= 0) continue;
      const int nblk = IQ(lb - 5), nd = zb::nd(lb), w = IQ(lb + 1);
      if (nblk < 1 || w < 0 || w > nd - 1 || w % nblk != 0 || (nd - 1 - w) % nblk != 0) __builtin_trap();
    }
  }
  FZENDI(71, "TQ");
  fortran::uclose(71);
  sink.clear();
  return 0;
}
