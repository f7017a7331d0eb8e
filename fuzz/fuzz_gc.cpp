// The energy flow on DST events built from arbitrary bytes: CTRK, ECAL,
// HCAL, FDET, SIW and GNRL blocks of any counts and words, links to
// anywhere, recorded or simulated experiments, and card values of any kind;
// the kernel run per matching method with arbitrary option strings and
// cone axes, the cuts and the user selection with any block numbers. No
// word may make it crash, hang or read or write outside its blocks.
#include <cstdint>
#include <string>

#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "fuzz/dst_bytes.hpp"
#include "fuzz/job.hpp"
#include "physics/eflow/eflow.hpp"
#include "testing/job.hpp"

namespace {

using Bytes = xtavo_fuzz::DstBytes;

std::string sink;

// The card words of /GCCOM/ (1-5, 7-10, 12-14, 16-24, 26-128, 137-143).
bool card_word(int w) {
  return (w >= 1 && w <= 5) || (w >= 7 && w <= 10) || (w >= 12 && w <= 14) || (w >= 16 && w <= 24) ||
         (w >= 26 && w <= 128 && w != 121 && w != 25) || (w >= 137 && w <= 143);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int32_t saved[143];
  xtavo_fuzz::once(xtavo_test::Start::Dst, sink, [] {
    GCINIT();
    GCSETR();
    for (int k = 0; k < 143; ++k) saved[k] = GCCOM.I(k + 1);
  });
  sink.clear();
  for (int k = 0; k < 143; ++k) GCCOM.I(k + 1) = saved[k];
  Bytes in(data, size);
  for (int n = in.u8() % 6; n > 0; --n) {
    const int w = 1 + in.u8() % 143;
    const int32_t v = in.word();
    if (card_word(w)) GCCOM.I(w) = v;
  }
  xtavo_test::new_dst_event(420);
  static int serial = 0;
  const int exp = in.u8() & 1 ? 1 + in.u8() % 16 : 1000 + in.u8();
  CRO.I(cro::kExperiment) = CRO.I(cro::header(2)) = exp;
  CRO.I(cro::kRun) = CRO.I(cro::header(3)) = 1 + in.u8();
  CRO.I(cro::kEvent) = CRO.I(cro::header(4)) = ++serial;
  const int ntrk = in.u8() % 8;
  for (int n = 1; n <= ntrk; ++n) in.block("CTRK", n, 24, 82);
  for (int n = 1, m = in.u8() % 5; n <= m; ++n) in.block("ECAL", n, 10, 21);
  for (int n = 1, m = in.u8() % 4; n <= m; ++n) in.block("HCAL", n, 12, 18);
  for (int n = 1, m = in.u8() % 3; n <= m; ++n) in.block("FDET", n, 6, 12);
  for (int n = 1, m = in.u8() % 3; n <= m; ++n) in.block("SIW", n, 2, 7);
  if (in.u8() & 3) in.block("GNRL", 1, 90, 58);
  QGFUNS();
  static constexpr const char* kOptions[] = {" ", "N", "D", "M", "H", "NH", "DH", "MH", "FS", "CTO", "UM", "UD"};
  for (int k = in.u8() % 4; k >= 0; --k) {
    std::string opt = kOptions[in.u8() % 12];
    for (int n = in.u8() % 3; n > 0; --n) opt += char(in.u8());
    if (in.u8() & 1) GCURES();
    for (int n = in.u8() % 4; n > 0; --n) GCUSEL(std::string(1, char(in.u8())), static_cast<int8_t>(in.u8()) * 5);
    float p[4] = {7, 7, 7, 7};
    if (in.u8() & 1) {
      const float axis[3] = {fortran::as_real(in.word()), fortran::as_real(in.word()), fortran::as_real(in.word())};
      GCEA(p, axis, fortran::as_real(in.word()), opt);
    } else {
      GCE(p, opt);
    }
    const int st = GCEFN1.I(gcefn1::kStatus);
    if (st != 0 && st != 1 && st != 4 && st != 10) __builtin_trap();
    if (GCEFN1.I(gcefn1::kObjects) < 0 || GCEFN1.I(gcefn1::kObjects) > 500) __builtin_trap();
    if (GCEFN1.I(gcefn1::kPieces) < 0 || GCEFN1.I(gcefn1::kPieces) > 500) __builtin_trap();
  }
  for (int b = -1; b <= 3; ++b) {
    GCUTQF(b);
    GCUTQS(b);
  }
  return 0;
}
