// The processor table: what the framework knows of every processor code.
#include "framework/processors.hpp"

#include <cstring>
#include <iterator>
#include <string>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fortran/job_state.hpp"

namespace proc {
namespace {

constexpr unsigned kCC = kCalled | kCleared;

// Rows 1-52 in /CRVER/ order, then the processors without a version group.
// Dummy kinds: IKU GIKU INIT SETR CALR BAT STAT DROP FIN.
Row g_rows[] = {
    {.code = "QV", .crver = 1, .dummy = "---------"},
    {.code = "QH", .crver = 2, .dummy = "-LP------"},
    {.code = "US", .crver = 3, .dummy = "LL-I----L", .monitor = 1, .entries = {.init = USINIT}},
    {.code = "CV", .crver = 4, .dummy = "LLP------", .top = lk::kCV, .stat_bit = 0, .monitor = 4, .flags = kCC,
     .clear_own = lk::kCV, .clear_after = {lk::kCT, lk::kCX}, .raw = {1}},
    {.code = "CJ", .crver = 5, .dummy = "LL-------", .top = lk::kCJ, .stat_bit = 2, .monitor = 5, .flags = kCC,
     .bat_codes = "JC", .clear_own = lk::kCJ, .clear_after = {lk::kCT, lk::kCX}, .raw = {2}},
    {.code = "CZ", .crver = 6, .dummy = "-LP------", .top = lk::kCZ, .stat_bit = 4, .monitor = 6, .flags = kCC,
     .clear_own = lk::kCZ, .clear_after = {lk::kCT, lk::kCX}, .raw = {3}},
    {.code = "CT", .crver = 7, .dummy = "-LP----I-", .top = lk::kCT, .monitor = 7, .flags = kCC, .clear_own = lk::kCT,
     .clear_after = {lk::kCX, 0}},
    {.code = "CX", .crver = 8, .dummy = "-LP------", .top = lk::kCX, .monitor = 9, .flags = kCC, .no_ct = 2,
     .on_dst = OnDst::kAfterClassification},
    {.code = "CE", .crver = 9, .dummy = "LLP----I-", .monitor = 12, .flags = kCC, .no_ct = 4},
    {.code = "TB", .crver = 10, .dummy = "LLLIWWWIL", .top = lk::kTB, .stat_bit = 6, .monitor = 14, .flags = kCC,
     .clear_own = lk::kTB, .clear_after = {lk::kEM, 0}, .raw = {4}},
    {.code = "PB", .crver = 11, .dummy = "-LP------", .top = lk::kPB, .stat_bit = 8, .monitor = 15, .flags = kCC,
     .clear_own = lk::kPB, .clear_after = {lk::kEM, 0}, .raw = {5}},
    {.code = "EB", .crver = 12, .dummy = "LLP----I-", .top = lk::kEB, .stat_bit = 10, .monitor = 16, .flags = kCC,
     .clear_own = lk::kEB, .clear_after = {lk::kEM, 0}, .raw = {6}},
    {.code = "PE", .crver = 13, .dummy = "LLLIWWWIL", .top = lk::kPE, .stat_bit = 12, .monitor = 17, .flags = kCC,
     .clear_own = lk::kPE, .clear_after = {lk::kEM, 0}, .raw = {7}},
    {.code = "EE", .crver = 14, .dummy = "LLP----I-", .top = lk::kEE, .stat_bit = 14, .monitor = 18, .flags = kCC,
     .clear_own = lk::kEE, .clear_after = {lk::kEM, 0}, .raw = {8}},
    {.code = "EM", .crver = 15, .dummy = "LLP----I-", .top = lk::kEM, .monitor = 19, .flags = kCC,
     .clear_own = lk::kEM},
    {.code = "HB", .crver = 16, .dummy = "LLP----I-", .top = lk::kHB, .stat_bit = 16, .monitor = 20, .flags = kCC,
     .stat_code = "HT", .clear_own = lk::kHB, .clear_after = {lk::kHM, 0}, .raw = {9, 10}},
    {.code = "HE", .crver = 17, .dummy = "LLP----I-", .top = lk::kHE, .stat_bit = 18, .monitor = 21, .flags = kCC,
     .stat_code = "HS", .clear_own = lk::kHE, .clear_after = {lk::kHM, 0}, .raw = {9, 10}},
    {.code = "HP", .crver = 18, .dummy = "-LP----I-", .top = lk::kHP, .stat_bit = 20, .monitor = 22, .flags = kCC,
     .clear_own = lk::kHP, .clear_after = {lk::kHM, 0}, .raw = {11}},
    {.code = "HM", .crver = 19, .dummy = "-LP----IL", .init = "INIR", .top = lk::kHM, .monitor = 23, .flags = kCC,
     .clear_own = lk::kHM},
    {.code = "MB", .crver = 20, .dummy = "-LP----I-", .top = lk::kMB, .stat_bit = 22, .monitor = 24, .flags = kCC,
     .clear_own = lk::kMB, .clear_after = {lk::kMM, 0}, .raw = {12}},
    {.code = "ME", .crver = 21, .dummy = "L-P------", .top = lk::kME, .stat_bit = 24, .monitor = 25, .flags = kCC,
     .clear_own = lk::kME, .clear_after = {lk::kMM, 0}, .raw = {13}},
    {.code = "MM", .crver = 22, .dummy = "-LP----I-", .top = lk::kMM, .monitor = 26, .flags = kCC,
     .clear_own = lk::kMM},
    {.code = "FD", .crver = 23, .dummy = "LLP----I-", .top = lk::kFD, .stat_bit = 26, .monitor = 27, .flags = kCC,
     .bat_codes = "FDLM", .clear_own = lk::kFD, .raw = {14}, .fo_raw = 2},
    {.code = "DD", .crver = 24, .dummy = "--P------", .monitor = 3},
    {.code = "QG", .crver = 25, .dummy = "-LP-----L", .monitor = 29, .flags = kCalled},
    {.code = "QW", .crver = 26, .dummy = "---------"},
    {.code = "QO", .crver = 27, .dummy = "--P------", .monitor = 2},
    {.code = "TT", .crver = 28, .dummy = "--LIIW--L", .init = "INIR"},
    {.code = "TR", .crver = 29, .dummy = "--P------"},
    {.code = "FI", .crver = 30, .dummy = "--LIIW--L"},
    {.code = "ON", .crver = 31, .dummy = "--LI----L"},
    {.code = "JC", .crver = 32, .dummy = "L-P------"},
    {.code = "SU", .crver = 33, .dummy = "--P------"},
    {.code = "OP", .crver = 34, .dummy = "--P------"},
    {.code = "DX", .crver = 35, .dummy = "--P------", .monitor = 8, .flags = kCC, .no_ct = 1},
    {.code = "SI", .crver = 36, .dummy = "LLP------", .top = lk::kSI, .stat_bit = 28, .monitor = 10, .flags = kCC,
     .clear_own = lk::kSI, .raw = {20}},
    {.code = "CS", .crver = 37, .dummy = "-LP------", .init = "INIR", .monitor = 11, .flags = kCC, .raw = {20},
     .no_ct = 3, .on_dst = OnDst::kBeforeBlocks},
    {.code = "LL", .crver = 38, .dummy = "--P------", .monitor = 30},
    {.code = "LA", .crver = 39, .dummy = "--LI-W--L"},
    {.code = "BT", .crver = 40, .dummy = "--P------"},
    {.code = "ID", .crver = 41, .dummy = "--P------"},
    {.code = "LM", .crver = 42, .dummy = "--P------"},
    {.code = "DC", .crver = 43, .dummy = "--P------"},
    {.code = "SW", .crver = 44, .dummy = "--P------", .top = lk::kSW, .stat_bit = 30, .monitor = 28, .flags = kCC,
     .clear_own = lk::kSW, .raw = {22}},
    {.code = "CU", .crver = 45, .dummy = "---------"},
    {.code = "HI", .crver = 46, .dummy = "--P------"},
    {.code = "GC", .crver = 47, .dummy = "--P------"},
    {.code = "SQ", .crver = 48, .dummy = "---------"},
    {.code = "PX", .crver = 49, .dummy = "---------"},
    {.code = "TE", .crver = 50, .dummy = "L-P-W----", .top = lk::kTE, .stat_bit = 32, .monitor = 31, .flags = kCC,
     .clear_own = lk::kTE, .clear_after = {lk::kEM, 0}, .raw = {23}},
    {.code = "WW", .crver = 51, .dummy = "--P------"},
    {.code = "MT", .crver = 52, .dummy = "--P------"},
    {.code = "CF", .crver = 0, .dummy = "---------", .top = lk::kCF, .flags = kCC, .clear_own = lk::kCF},
    {.code = "CA", .crver = 0, .dummy = "---------", .monitor = 13, .flags = kCC, .no_ct = 5},
    {.code = "HS", .crver = 0, .dummy = "---------"},
    {.code = "HT", .crver = 0, .dummy = "---------"},
    {.code = "SC", .crver = 0, .dummy = "--LII---L", .entries = {.bat = SCBAT}},
};

const char* suffix(const Row& r, Kind k) {
  static const char* const kNames[kKinds] = {"IKU", "GIKU", "", "SETR", "CALR", "BAT", "STAT", "DROP", "FIN"};
  return k == kInit ? r.init : kNames[k];
}

Entry entry(const Row& r, Kind k) {
  const Entries& e = r.entries;
  switch (k) {
    case kIku: return e.iku;
    case kGiku: return e.giku;
    case kInit: return e.init;
    case kSetr: return e.setr;
    case kCalr: return e.calr;
    case kBat: return e.bat;
    case kDrop: return e.drop;
    case kFin: return e.fin;
    default: return nullptr;
  }
}

// The row's dummy of one entry.
void dummy(const Row& r, Kind k) {
  std::string name = std::string(r.code) + suffix(r, k);
  switch (r.dummy[k]) {
    case 'L': RDUMLS(name.c_str()); break;
    case 'I': RDUMRP(name.c_str(), Severity::info); break;
    case 'W': RDUMRP(name.c_str(), Severity::warning); break;
    case 'P': RDUMPR(r.code); break;
    default: break;
  }
}

}  // namespace

Row* rows_begin() { return std::begin(g_rows); }
Row* rows_end() { return std::end(g_rows); }

Row* row(const char* code) {
  if (!code || !code[0] || !code[1]) return nullptr;
  for (Row& r : g_rows)
    if (r.code[0] == code[0] && r.code[1] == code[1]) return &r;
  return nullptr;
}

void fill(const char* code, const Entries& e) {
  Row* r = row(code);
  if (!r) return;
  auto keep = [](auto mine, auto given) { return given ? given : mine; };
  Entries& m = r->entries;
  m.iku = keep(m.iku, e.iku);
  m.giku = keep(m.giku, e.giku);
  m.init = keep(m.init, e.init);
  m.setr = keep(m.setr, e.setr);
  m.calr = keep(m.calr, e.calr);
  m.bat = keep(m.bat, e.bat);
  m.stat = keep(m.stat, e.stat);
  m.drop = keep(m.drop, e.drop);
  m.fin = keep(m.fin, e.fin);
  m.input = keep(m.input, e.input);
  m.dst = keep(m.dst, e.dst);
}

void reset_entries() {
  for (Row& r : g_rows) r.entries = {};
  row("US")->entries.init = USINIT;
  row("SC")->entries.bat = SCBAT;
}

void call(const char* code, Kind kind) {
  Row* r = row(code);
  if (!r) return;
  if (kind == kStat) {
    int32_t idet = 0, itrg = 0;
    stat(code, idet, itrg);
    return;
  }
  if (Entry f = entry(*r, kind)) f();
  else dummy(*r, kind);
}

void stat(const char* code, int32_t& idet, int32_t& itrg) {
  Row* r = row(code);
  if (!r) return;
  if (r->entries.stat) {
    r->entries.stat(idet, itrg);
    return;
  }
  dummy(*r, kStat);
  idet = 0;
  itrg = 0;
}

void call_each(const char* codes, Kind kind) {
  for (const char* c = codes; *c; ++c) {
    if (*c == ' ') continue;
    call(c, kind);
    ++c;
  }
}

void call_present(const char* codes, Kind kind) {
  for (const char* c = codes; *c; ++c) {
    if (*c == ' ') continue;
    char code[3] = {c[0], c[1], 0};
    if (present(code)) call(code, kind);
    ++c;
  }
}

const Row* by_monitor(int code) {
  if (code <= 0) return nullptr;
  for (const Row& r : g_rows)
    if (r.monitor == code) return &r;
  return nullptr;
}

}  // namespace proc

int crver_group(const char* code) {
  const proc::Row* r = proc::row(code);
  return r ? r->crver : 0;
}
