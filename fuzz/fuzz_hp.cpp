// The pole tips on arbitrary raw trees: an HPRA with tower and strip banks
// of any length and content, its HV words, a calibration structure with
// arbitrary pedestals, factors, cuts, hot channels and multiplicity limits,
// cards for zero suppression, thresholds and the strip limit, in real and
// simulated events, through HPBAT (the whole chain), HPSTAT, HMBAT and the
// cluster prints.
// Every routine ends with its messages and the hit and cluster words it
// leaves are numbers.
#include <cmath>
#include <cstdint>
#include <string>

#include "calorimetry/hadron/hc.hpp"
#include "calorimetry/hadron/hp.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "hbook/hbook.hpp"
#include "testing/banks.hpp"
#include "testing/hadron_run.hpp"
#include "testing/job.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string sink;

using zebra::bank::down;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

void set_up() {
  xtavo_fuzz::quiet_job(xtavo_test::Start::Framework, sink);
  CRO.I(cro::kExperiment) = 1005;
  CRO.I(cro::header(hword::kExpt)) = 1005;
  xtavo_test::hadron_run();
  HPINIT();
  // Every monitoring histogram, filled by the calibration step.
  HLIMIT(-1000000);
  HP1.I(hp::kHphi) = 123456;
  HPSETR();
  HPCALR();
}

// A tower word near the valid layouts most of the time.
int32_t tower_word(xtavo_fuzz::BankBytes& in, int pole) {
  if (in.u8() < 30) return in.word();
  const int s = in.u8() < 230 ? pole - 1 : 2 - pole, sector = in.u8() % 10, pad = in.u8() % 23;
  const int adc = in.u8() < 20 ? in.u16() : in.u8() * 4;
  return static_cast<int32_t>(static_cast<uint32_t>(s << 15 | sector << 8 | pad) << 16 | (adc & 0xFFFF));
}
int32_t strip_word(xtavo_fuzz::BankBytes& in, int pole) {
  if (in.u8() < 30) return in.word();
  const int g = (pole == 2 ? 256 : 0) + in.u8() % 162, f = in.u8() % 34, n = in.u8() < 240 ? in.u8() % 8 : in.u16();
  return static_cast<int32_t>(static_cast<uint32_t>((g - 1) * 32 + f) << 16 | (n & 0xFFFF));
}

void raw(xtavo_fuzz::BankBytes& in, int da) {
  const int ra = xtavo_test::book(da, 11, in.u8() < 250 ? "HPRA" : "HPRX", 4, in.u8() < 240 ? 64 : in.u8() % 70);
  for (int k = 41; k <= nd(ra); ++k) IQ(ra + k) = in.u8() < 200 ? -1 : in.word();
  const char* names[4] = {"HPRT", "HPRS", "HPLT", "HPLS"};
  for (int j = 1; j <= 4; ++j) {
    if (in.u8() < 30) continue;
    const int n = in.u8() < 250 ? in.u8() % 60 : in.u16() % 12000;
    const int l = xtavo_test::book(down(RCLINK.I(lk::kDA), 11), j, names[j - 1], 0, n);
    const int pole = j <= 2 ? 1 : 2;
    const int32_t base = j % 2 == 1 ? tower_word(in, pole) : strip_word(in, pole);
    for (int i = 1; i <= n; ++i) {
      const int32_t w = in.u8() < 100 ? base + (in.u8() % 4 << 16) : (j % 2 == 1 ? tower_word(in, pole) : strip_word(in, pole));
      IQ(l + i) = w;
    }
  }
}

// Arbitrary contents of some calibration banks.
void calibration(xtavo_fuzz::BankBytes& in) {
  const int ct = link(RCLINK.I(lk::kDAC), 11);
  const int changes = in.u8() % 6;
  for (int c = 0; c < changes; ++c) {
    const int j = 2 + in.u8() % 8, l = link(ct, j);
    if (!live(l) || nd(l) < 1) continue;
    const int k = 1 + in.u16() % nd(l);
    IQ(l + k) = in.word();
  }
}

float real(xtavo_fuzz::BankBytes& in) { return static_cast<float>(static_cast<int16_t>(in.u16())) / 64.0f; }

void numbers(int l) { xtavo_fuzz::require_numbers(l); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (set_up(), true);
  (void)ready;
  xtavo_fuzz::BankBytes in(data, size);
  xtavo_test::new_event();
  const int exp[4] = {5, 1, 1005, 1000};
  const int x = exp[in.u8() % 4];
  CRO.I(cro::kExperiment) = x;
  CRO.I(cro::header(hword::kExpt)) = x;
  HPZRSP.I(hp::kHpzs) = in.u8() < 220 ? 1 : 0;
  HP2.I(hp::kHptw) = in.u8() < 40 ? 1 : 0;
  HP4.R(hp::kThresh) = in.u8() < 200 ? 0.0f : real(in);
  HP4.R(hp::kThresh + 1) = in.u8() < 200 ? 0.0f : real(in);
  HPMSTR.I(hp::kMaxStEc) = in.u8() < 200 ? 500 : in.u8();
  HPMSTR.I(hp::kMaxGap) = in.u8() < 200 ? 4 : in.u8() % 70 - 2;
  HPMSTR.I(hp::kMinStr) = in.u8() < 200 ? 3 : in.u8() % 8;
  calibration(in);
  int da = down(RCLINK.I(lk::kREV), 3);
  if (!live(da)) da = RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 20, 1);
  if (in.u8() < 240) raw(in, RCLINK.I(lk::kDA));
  HPBAT();
  if (in.u8() < 60) HPMUHP();
  int32_t id = 0, it = 0;
  HPSTAT(id, it);
  HMBAT();
  // The prints read every cluster bank through the find routines.
  for (auto print : {HPPTWC, HPPTWF, HPPSTC, HPPSTF, HPPASC, HPPASF, HPPMUK, HPPMUS, HPPMUB}) print();
  const int hp = RCLINK.I(lk::kHP);
  numbers(down(hp, 1));
  const int cl = down(hp, 2);
  numbers(cl);
  for (int j = 1; j <= 6; ++j)
    for (int l : zebra::bank::chain(link(cl, j))) {
      if (j != 2 && j != 4 && j != 5) numbers(l);
      numbers(down(l, 1));
    }
  sink.clear();
  // The next event starts from the default structure.
  HPCALR();
  return 0;
}
