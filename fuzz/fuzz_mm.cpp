// The muon matching over arbitrary input: barrel tracks MBTR with their hit
// banks, end-cap tracks METR/METP, unused end-cap clusters MEUN, unused
// barrel hits MBUN with their coordinates MBMC, and the hadron
// calorimeter's candidate chains HBMU and HEMU, all of arbitrary lengths
// and words, through MMBAT (and MMTOHM again, as the association calls it).
// No word may make a routine crash, hang or read outside a bank.
#include <cstdint>
#include <string>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "muon/mb/mb.hpp"
#include "muon/mm/mm.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string sink;

void setup() {
  xtavo_fuzz::once(xtavo_test::Start::Framework, sink, [] {
    MBINIT();
    MMINIT();
  });
}

using xtavo_test::book;

void fill(xtavo_fuzz::BankBytes& in, int l, int nd) {
  for (int k = 1; k <= nd; ++k) IQ(l + k) = in.word();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  xtavo_fuzz::BankBytes in(data, size);
  const uint8_t mode = in.u8();
  xtavo_test::new_event();
  const int lmu = book(RCLINK.I(lk::kREV), 7, "MU  ", 3, 2);
  RCLINK.I(lk::kMU) = lmu;
  IQ(lmu + 1) = in.word(), IQ(lmu + 2) = in.word();
  if (mode & 1) {
    const int lmb = book(RCLINK.I(lk::kMU), 1, "MB  ", 4, 2);
    IQ(lmb + 1) = in.word(), IQ(lmb + 2) = in.word();
    for (int t = in.u8() % 6; t > 0; --t) {
      const int nd = in.u8() % 80;
      const int l = book(lmb, 3, "MBTR", 1, nd, {.ns = 1});
      fill(in, l, nd);
      if (in.u8() & 1) {
        const int nh = in.u8() % 20;
        fill(in, book(l, 1, "MBTH", 0, nh), nh);
      }
    }
    const int nmc = in.u16() % 400;
    fill(in, book(lmb, 2, "MBMC", 0, nmc), nmc);
    const int nun = in.u16() % 600;
    fill(in, book(lmb, 4, "MBUN", 0, nun), nun);
    if (in.u8() & 1) book(lmb, 1, "MBLC", 0, 4);
  }
  if (mode & 2) {
    const int lme = book(RCLINK.I(lk::kMU), 2, "ME  ", 3, 0);
    const int ntr = in.u8() % 6;
    const int ltr = book(lme, 3, "METR", ntr, 1);
    IQ(ltr + 1) = in.word();
    for (int t = 1; t <= ntr; ++t) {
      const int nd = in.u8() % 80;
      fill(in, book(ltr, t, "METP", 1, nd, {.ns = 0}), nd);
    }
    const int lmc = book(lme, 2, "MEMC", 4, 4);
    for (int p = 1; p <= 4; ++p) {
      if (!(in.u8() & 1)) continue;
      const int lid = book(lmc, p, "MEID", 3, 25, {.ns = 2});
      const int nd = in.u16() % 700;
      fill(in, book(lid, 1, "MEUN", 1, nd, {.ns = 0}), nd);
    }
  }
  for (int side = 0; side < 2; ++side) {
    if (!(mode & (4 << side))) continue;
    const int word = side ? lk::kHE : lk::kHB;
    RCLINK.I(word) = book(RCLINK.I(lk::kREV), 6 - side, side ? "HE  " : "HB  ", 3, 2);
    const int lh = book(RCLINK.I(word), 3, "HCMH", 1, 1);
    IQ(lh + 1) = in.word();
    for (int c = in.u8() % 5; c > 0; --c) {
      const int nd = in.u8() % 60;
      fill(in, book(lh, 1, side ? "HEMU" : "HBMU", 0, nd, {.iod = 3}), nd);
    }
  }
  for (int k = 1; k <= 7; ++k) MMCUTS.R(k) = (mode & 0x40) ? 0.0f : 0.01f;
  MMBAT();
  if (mode & 0x80) MMTOHM();
  return 0;
}
