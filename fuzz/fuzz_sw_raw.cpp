// The luminometer's event pipeline on arbitrary raw banks: SWRA with its
// pad, sum and trigger banks and the slush banks made of whatever words the
// input holds, under card choices the input makes; SWBAT, the raw-data
// print at its most detailed level and SWDROP run on them, with the shower,
// track, azimuth and energy-correction methods the input picks. No input may
// crash or hang the processor or reach outside a block, a bank or the work
// space.
#include <cstdint>
#include <string>

#include "forward/sw/sw.hpp"
#include "framework/blocks.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string sink;
fortran::Common<107> g_cards;

void start() {
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_fuzz::quiet_job(xtavo_test::Start::Dst, sink);
  SWINIT();
  SWSETR();
  g_cards = SWCARD;
}

// A raw-bank word: mostly the 16-bit word kinds of the pad and sum fields.
int32_t raw_word(xtavo_fuzz::InputBytes& in) {
  auto half = [&]() -> uint32_t {
    const uint8_t tag = in.u8();
    const uint16_t v = in.u16();
    if (tag < 60) return 0x4000u | (v & 0x1FFu);  // wedge address
    if (tag < 120) return 0x8000u | (v & 0x3Fu);  // pad address
    if (tag < 220) return v & 0x3FFFu;            // pad or sum data
    return tag < 230 ? 0xFFFFu : v;
  };
  const uint32_t hi = half();
  return static_cast<int32_t>(hi << 16 | half());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  start();
  xtavo_fuzz::InputBytes in(data, size);
  sink.clear();
  SWCARD = g_cards;
  const uint8_t choice = in.u8();
  SWCARD.I(swc::kFilter) = choice % 3;
  SWCARD.I(swc::kUseraw) = choice >> 2 & 1;
  SWCARD.I(swc::kBlobm) = choice >> 3 & 3;
  SWCARD.I(swc::kDebug) = choice >> 5 & 1 ? 0 : -1;
  const uint8_t methods = in.u8();
  static const int kEcorm[7] = {0, 1, 2, 12, 102, 1002, 5};
  SWCARD.I(swc::kClusm) = 1 + methods % 5;
  SWCARD.I(swc::kTrakm) = 1 + methods / 5 % 3;
  SWCARD.I(swc::kPposm) = 1 + methods / 15 % 3;
  SWCARD.I(swc::kEcorm) = kEcorm[methods / 45 % 7];
  SWCARD.R(swc::kClpar5 + 1) = 175, SWCARD.R(swc::kClpar5 + 4) = 1450;  // as the calibration sets them
  xtavo_test::new_event();
  CRO.I(cro::kExperiment) = choice >> 6 & 1 ? 1005 : 5;
  CRO.I(cro::kRun) = choice >> 7 & 1 ? 4000 : 5000;
  for (int k = 0; k < 3; ++k) SWFLAG.I(swf::kEdit + k) = in.u8() & 1;
  const int da = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 22, 0);
  RCLINK.I(lk::kDA) = da;
  const int nlinks = 1 + in.u8() % 7;
  const int swra = xtavo_test::book(da, 22, "SWRA", nlinks, 0);
  for (int link = 1; link <= nlinks; ++link) {
    const int n = in.u16() % 1200;
    if (n == 0 && (in.u8() & 1)) continue;
    int32_t l = 0, sup = swra;
    MZBOOK(ixevent(), l, sup, -link, link <= 4 ? "SWRR" : "SWSR", 0, 0, n, 2, 0);
    for (int w = 1; w <= n; ++w) {
      // Offsets mostly -1 or inside the bank, as the packer writes them.
      if (link <= 4 && w <= 2) IQ(l + w) = in.u8() < 160 ? -1 : in.u16() % (2 * n + 3) - 1;
      else if (link <= 4 && w <= 5) IQ(l + w) = in.i32();
      else IQ(l + w) = link <= 4 ? raw_word(in) : static_cast<int8_t>(in.u8());
    }
  }
  SWBAT();
  SWPRA2(3);
  SWDROP();
  // Then pads the input places itself, with their sums, through the blob,
  // shower and track stages.
  sww::ensure();
  sww::clear(sww::kPads, sww::kEnd - sww::kPads);
  SWFLAG.I(swf::kError) = 0;
  SWDATA.clear();
  xtavo_fuzz::InputBytes pads(data + size / 2, size - size / 2);
  for (int n = pads.u16() % 2000; n > 0 && !pads.done(); --n) {
    const int r = 1 + pads.u8() % 32, l = 1 + pads.u8() % 19, t = 1 + pads.u8() % 32, e = 1 + pads.u8() % 2;
    sww::PCOR(r, l, t, e) = static_cast<float>(pads.u16() % 4000) - 100;
  }
  for (int e = 1; e <= 2; ++e) {
    SWDATA.R(277 + e - 1) = 100;
    for (int t = 1; t <= 32; ++t)
      for (int l = 1; l <= 19; ++l) {
        float s = 0;
        for (int r = 1; r <= 32; ++r) s += sww::PCOR(r, l, t, e), sww::TRSUM(r, t, e) += sww::PCOR(r, l, t, e);
        sww::TLSUM(l, t, e) = s, swd::lsum(l, e) += s, swd::tsum(t, e) += s;
        if (s != 0) SWFLAG.I(swf::tower(t, e)) = 1;
      }
  }
  if (RCLINK.I(lk::kFO) > 0) {
    SWBLOB();
    SWCLUS(0);
    SWTRAK(0);
  }
  return 0;
}
