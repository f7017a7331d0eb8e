// The dE/dx update over arbitrary CTRK blocks and QGCO copies: any header
// words, version, mode and weight option, track words and copy words. No
// word may make it crash, hang or write outside the banks; the borrowed
// copy goes back to GNRL link 6 and the current tracks stay at the QG
// header's link 2; the saved energy-loss masses are kept.
#include <cstdint>
#include <cstring>
#include <string>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/qgdx.hpp"
#include "dst/qgpos.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "testing/job.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::down;

std::string sink;

// A track word: mostly a physical value, sometimes any bit pattern.
float real_word(xtavo_fuzz::InputBytes& in, float scale) {
  const uint8_t tag = in.u8();
  if (tag < 200) return scale * static_cast<float>(static_cast<int16_t>(in.u16())) / 32768.0f;
  const int32_t bits = in.i32();
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

int pick(xtavo_fuzz::InputBytes& in, std::initializer_list<int> values) {
  const uint8_t tag = in.u8();
  if (tag >= 240) return in.i32();
  return *(values.begin() + tag % values.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xtavo_fuzz::once(xtavo_test::Start::Dst, sink, [] { xtavo_fuzz::drop_graphics_output(); });
  xtavo_fuzz::InputBytes in(data, size);
  RCLINK.I(lk::kMC) = 0;
  xtavo_test::new_dst_event(420);

  // The header of the selection and the cards.
  CRO.I(cro::header(hword::kDat)) = pick(in, {0, 910514, 910515});
  CRO.I(cro::header(hword::kExpt)) = CRO.I(cro::kExperiment) = pick(in, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, -1, 1001, 1004, 1007, 1012});
  CRO.I(cro::header(hword::kRun)) = CRO.I(cro::kRun) = pick(in, {100, 1500, 2250, 2550, 4311, 4500, 5517, 6435, 9000});
  CRO.I(cro::header(hword::kEvt)) = CRO.I(cro::kEvent) = in.i32();
  CRO.I(cro::header(hword::kPver)) = pick(in, {500, 600, 1000, 1300, 1600, 1700, 1832, 2000, 10000});
  CRO.I(cro::header(hword::kCdat)) = pick(in, {0, 910413, 910600, 931115, 960923, 990101});
  CRO.I(cro::kSimVersion) = pick(in, {129, 133, 135, 137});
  DXPAR.I(dxp::kInit) = in.u8() & 1;
  DXPAR.I(dxp::kExpt) = pick(in, {0, 3, 25});
  DXPAR.I(dxp::kVersion) = pick(in, {205, 204, 203, 202, 150});
  DXPAR.I(dxp::kMode) = pick(in, {-3, -2, -1, 1, 2, 3, 0});
  DXPAR.I(dxp::kWeight) = pick(in, {-2, -1, -3, 1, 2, 3, 0});
  if (DXDAT.I(1) == 0) QGDXSX();

  // GNRL and the tracks.
  int32_t giw[88] = {}, ni = 0, nr = 0;
  float grw[55] = {};
  giw[QGGIPA.JGPVER - 1] = pick(in, {420, 588, 900});
  QGSBLK("GNRL", 1, 88, giw, ni, 55, grw, nr);
  const uint8_t tag = in.u8();
  const int ntrk = tag < 240 ? tag % 9 : 195 + tag % 10;
  for (int k = 1; k <= ntrk; ++k) {
    int32_t iw[30] = {};
    float rw[60] = {};
    iw[QGCIPA.JCDXBT - 1] = in.i32();
    const int w[] = {QGCRPA.JCKAPP, QGCRPA.JCPHI0, QGCRPA.JCD0, QGCRPA.JCTLAM, QGCRPA.JCZ0, QGCRPA.JCQ,
                     QGCRPA.JCR1, QGCRPA.JCR2, QGCRPA.JCDEDX, QGCRPA.JCDDED, QGCRPA.JCP, QGCRPA.JCEM11};
    const float scale[] = {0.01f, 7.0f, 50.0f, 5.0f, 100.0f, 1.5f, 200.0f, 200.0f, 20.0f, 2.0f, 50.0f, 1e-6f};
    for (int j = 0; j < 12; ++j) rw[w[j] - 1] = k > 8 && j != 8 ? rw[w[j] - 1] : real_word(in, scale[j]);
    QGSBLK("CTRK", k, 30, iw, ni, 60, rw, nr);
  }
  // The copy as the catalogue makes it, then words of it changed.
  if (in.u8() < 230) QGFIX(10);
  const int32_t lqg = RCLINK.I(lk::kQG), gnrl = down(lqg, 1), ctrk = down(lqg, 2), copy = down(gnrl, 6);
  if (copy > 0) {
    const int nd = IQ(copy - 1);
    for (int n = in.u8() % 16; n > 0 && nd > 0; --n) IQ(copy + 1 + in.u16() % nd) = in.i32();
  }
  if (in.u8() & 1) {
    QGCFIX.I(103) = fortran::hollerith("LOSS");
    for (int k = 1; k <= 200; ++k) DXWORK.R(600 + k) = k <= ntrk && (k & 1) ? 0.13956755f : 0.0f;
  } else {
    QGCFIX.I(103) = 0;
  }
  int32_t masses[200];
  for (int k = 0; k < 200; ++k) masses[k] = DXWORK.I(601 + k);

  int status = 0;
  if (in.u8() & 1) {
    QGDXUP(status);
  } else {
    QGDXBT(in.i32(), in.i32(), in.i32(), status);
  }
  if (down(lqg, 2) != ctrk || down(gnrl, 6) != copy) __builtin_trap();
  for (int k = 0; k < 200; ++k)
    if (DXWORK.I(601 + k) != masses[k]) __builtin_trap();
  if (zebra::verify(ixevent(), "CLSU", false) != 0) __builtin_trap();
  QGCFIX.I(103) = 0;
  sink.clear();
  return 0;
}
