// The identification on DST events built from arbitrary bytes: CTRK, MUON,
// HCAL, ECAL, PRES, VRTX, TOF and GNRL blocks of any counts and words, track
// pointers to anywhere, recorded or simulated experiments; every track
// identified as electron and muon with arbitrary masks, every track given
// to the conversion finder, the K0-short finder with a list of any length.
// No word may make it crash, hang, read outside a block or write beyond
// the list it is given. The presampler acceptance of every block.
#include <cstdint>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "fuzz/dst_bytes.hpp"
#include "fuzz/job.hpp"
#include "physics/pid/pid.hpp"
#include "testing/job.hpp"

namespace {

using Bytes = xtavo_fuzz::DstBytes;

std::string sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xtavo_fuzz::once(xtavo_test::Start::Dst, sink, [] { IDINIT(" "); });
  sink.clear();
  Bytes in(data, size);
  xtavo_test::new_dst_event(420);
  static int serial = 0;
  const int exp = in.u8() & 1 ? 1 + in.u8() % 16 : 1000 + in.u8();
  CRO.I(cro::kExperiment) = CRO.I(cro::header(2)) = exp;
  CRO.I(cro::header(3)) = 1 + in.u8();
  CRO.I(cro::header(4)) = ++serial;
  const int ntrk = in.u8() % 8;
  for (int n = 1; n <= ntrk; ++n) in.block("CTRK", n, 24, 82);
  for (int n = 1, m = in.u8() % 4; n <= m; ++n) in.block("MUON", n, 20, 21);
  for (int n = 1, m = in.u8() % 3; n <= m; ++n) in.block("HCAL", n, 12, 18);
  for (int n = 1, m = in.u8() % 3; n <= m; ++n) in.block("ECAL", n, 10, 21);
  for (int n = 1, m = in.u8() % 3; n <= m; ++n) in.block("PRES", n, 5, 11);
  for (int n = 1, m = in.u8() % 3; n <= m; ++n) in.block("VRTX", n, 5, 14);
  for (int n = 1, m = in.u8() % 2; n <= m; ++n) in.block("TOF", n, 6, 12);
  if (in.u8() & 1) in.block("GNRL", 1, 90, 58);
  QGFUNS();
  IDELCT.I(idel::kInn) = 3 + in.u8() % 6;
  for (int t = 0; t <= ntrk + 1; ++t) {
    int flag = 0;
    IDPART(t, "EL", in.u8() | (in.u8() & 3) << 8, flag);
    IDPART(t, "mu", in.u8() | (in.u8() & 15) << 8, flag);
    int ipart = 0, iconv = 0;
    float rconv = 0, rfirst = 0, qual = 0;
    IDGCON(t, in.u8() % 3, ipart, rconv, rfirst, qual, iconv);
    if (iconv < 0 || iconv > 3) __builtin_trap();
    int iacc = 99;
    static constexpr const char* kTypes[] = {"CTRK", "ECAL", "HCAL", "MUON", "TOF "};
    IDPEAC(kTypes[in.u8() % 5], t, iacc);
    if (iacc < -10 || iacc > 3) __builtin_trap();
  }
  // The finder may write its n entries and nothing beyond them.
  const int n = in.u8() % 6;
  std::vector<int> list(n + 4, -7);
  int nk0 = -1;
  IDK0CT(nk0, list.data(), n);
  for (int k = n; k < n + 4; ++k)
    if (list[k] != -7) __builtin_trap();
  if (nk0 < 0 || nk0 > n) __builtin_trap();
  IDLAID();
  return 0;
}
