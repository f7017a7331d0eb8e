// The EM merging on arbitrary source chains: barrel, presampler and
// end-cap cluster banks of any number, length, name and content, with or
// without their block lists (blocks of any code and stride), EM headers of
// an earlier pass, and any selection of merging processes, through EMBAT.
// EMBAT ends; every EMCL word it leaves is a number and each source cluster
// points to at most one live EMCL that holds it.
#include <cmath>
#include <cstdint>
#include <string>

#include "calorimetry/em/em/em.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string sink;

using zebra::bank::down;
using zebra::bank::live;
using zebra::bank::nd;

void set_up() {
  xtavo_fuzz::quiet_job(xtavo_test::Start::Framework, sink);
  EMINIT();
  EMSETR();
}

float real(xtavo_fuzz::BankBytes& in) { return static_cast<float>(static_cast<int16_t>(in.u16())) / 4096.0f; }

// A cluster bank at the head of the chain at link j of sup.
void cluster(xtavo_fuzz::BankBytes& in, int sup, int j, const char* name, int nl, int ns, bool barrel) {
  const uint8_t shape = in.u8();
  const int nd = shape < 220 ? 28 : in.u8() % 60;
  const int l = xtavo_test::book(sup, j, shape % 17 == 0 ? "XXXX" : name, nl, nd, {.ns = ns});
  for (int w = 1; w <= nd; ++w) Q(l + w) = real(in);
  if (nd >= 4) {
    IQ(l + 1) = in.u8(), IQ(l + 2) = in.u8() % 12, IQ(l + 3) = in.u8() % 4, IQ(l + 4) = in.u8() % 3;
    if (in.u8() < 20) IQ(l + 2) = in.word();
  }
  if (ns >= 2 && in.u8() < 230) {
    const int n = in.u8() % 40;
    const int bl = xtavo_test::book(l, 2, barrel ? "EBBL" : "EEBL", 0, n);
    for (int k = 1; k <= n; ++k) {
      const uint8_t c = in.u8();
      Q(bl + k) = k % 2 == 1 ? static_cast<float>(barrel ? 1 + (c * 37 + in.u8()) % 9500
                                                         : (1 + c % 2) * 10000 + (1 + in.u8() % 39) * 100 + 1 + in.u8() % 39)
                             : real(in) + 1.0f;
    }
  }
}

void chain(xtavo_fuzz::BankBytes& in, int j, const char* top, int h, const char* name, int nl, int ns, bool barrel) {
  if (in.u8() < 40) return;
  const int t = xtavo_test::book(RCLINK.I(lk::kEC), j, top, 4, 10);
  int sup = t, link = h;
  if (h > 0) {
    if (in.u8() < 20) return;
    sup = xtavo_test::book(t, h, "HDR ", 2, 1);
    link = 1;
  }
  const int n = in.u8() % 8;
  for (int k = 0; k < n; ++k) cluster(in, h > 0 ? down(down(RCLINK.I(lk::kEC), j), h) : down(RCLINK.I(lk::kEC), j),
                                      link, name, nl, ns, barrel);
  (void)sup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (set_up(), true);
  (void)ready;
  xtavo_fuzz::BankBytes in(data, size);
  xtavo_test::new_event();
  chain(in, 3, "EB  ", in.u8() % 2 ? 4 : 3, "EBCL", 9, 7, true);
  chain(in, 2, "PB  ", 0, "PBGC", 3, 2, true);
  chain(in, 5, "EE  ", in.u8() % 2 ? 4 : 3, "EECL", 9, 7, false);
  const int emc = down(RCLINK.I(lk::kECC), 6);
  if (live(emc))
    for (int k = 1; k <= 5; ++k) IQ(emc + k) = in.u8() % 7;
  CRO.I(cro::kDebug) = in.u8() % 4;
  const int passes = 1 + in.u8() % 2;
  for (int p = 0; p < passes; ++p) EMBAT();
  CRO.I(cro::kDebug) = 0;
  const int h = down(RCLINK.I(lk::kEC), 6);
  for (int k = 1; k <= zebra::bank::ns(h); ++k) {
    const int l = LQ(h - k);
    if (!live(l)) continue;
    xtavo_fuzz::require_finite(l, 5);
  }
  for (int j : {3, 5})
    for (int head : {3, 4})
      for (int l : zebra::bank::chain(down(down(down(RCLINK.I(lk::kEC), j), head), 1)))
        if (const int o = zebra::bank::link(l, 9); o != 0 && live(o) && IQ(o - 4) == fortran::hollerith("EMCL")) {
          bool held = false;
          const int kind = j == 3 ? emk::kEB : emk::kEE;
          for (int m = 1; m <= em::kind_count(o, kind); ++m) held |= LQ(em::kind_bank(o, kind) - m) == l;
          if (!held) __builtin_trap();
        }
  sink.clear();
  return 0;
}
