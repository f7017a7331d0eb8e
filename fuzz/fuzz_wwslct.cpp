// The W-pair object selection on DST events built from arbitrary bytes:
// CTRK, ECAL, HCAL, FDET and SIW blocks of any counts and words, any cut
// set and object-mode word, then the objects handed out. No word may make
// it crash, hang, write past /WWTRKS/ or the caller's 530 objects, or
// leave a count outside its list.
#include <cstdint>
#include <string>

#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "fuzz/dst_bytes.hpp"
#include "fuzz/job.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "testing/job.hpp"

namespace {

using Bytes = xtavo_fuzz::DstBytes;

std::string sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xtavo_fuzz::once(xtavo_test::Start::Dst, sink, [] { WWINIT(); });
  sink.clear();
  Bytes in(data, size);
  in.new_event();
  int ierr = 0;
  static const char* kSets[] = {" ", "QQQQ", "QQLN", "LNLN", "RESTORE", "SAVE"};
  WWQCUT(kSets[in.u8() % 6], ierr);
  WWQCUT("LOAD", ierr);
  in.block("GNRL", 1, 88, 55);
  for (int n = 1, m = in.u8() % 24; n <= m; ++n) in.block("CTRK", n, 24, 82);
  for (int n = 1, m = in.u8() % 16; n <= m; ++n) in.block("ECAL", n, 10, 21);
  for (int n = 1, m = in.u8() % 6; n <= m; ++n) in.block("HCAL", n, 12, 18);
  for (int n = 1, m = in.u8() % 14; n <= m; ++n) in.block("FDET", n, 7, 13);
  for (int n = 1, m = in.u8() % 14; n <= m; ++n) in.block("SIW", n, 3, 8);
  QGFUNS();
  WWSLCT();
  if (WWTRKS.I(wwt::kNct) < 0 || WWTRKS.I(wwt::kNct) > wwt::kMaxCt || WWTRKS.I(wwt::kNec) > wwt::kMaxEc ||
      WWTRKS.I(wwt::kNecFree) > WWTRKS.I(wwt::kNec) || WWTRKS.I(wwt::kNhc) > wwt::kMaxHc ||
      WWTRKS.I(wwt::kNgc) > wwt::kMaxFwd || WWTRKS.I(wwt::kNfd) > wwt::kMaxFwd || WWTRKS.I(wwt::kNsw) > wwt::kMaxFwd)
    __builtin_trap();
  if (in.u8() & 1) WWSELT(in.u8() & 1 ? "CT" : "hc", in.u8() % 4, "D", in.u8() & 1 ? "A" : "ONLY");
  static float p[5 * wwt::kMaxObjects];
  static int32_t idst[wwt::kMaxObjects], ijet[wwt::kMaxObjects];
  static const int kModes[] = {1111, 1, 110, 1000, 1100000, 10000000, 11111, 211, 11111111};
  WWTRKS.I(wwt::kMode) = kModes[in.u8() % 9];
  int n = 0;
  WWGETT(n, p, idst, ijet);
  if (n < 0 || n > wwt::kMaxObjects) __builtin_trap();
  WWSLCT();
  return 0;
}
