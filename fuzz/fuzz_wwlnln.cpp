// The l nu l nu selection on DST events built from arbitrary bytes: CTRK,
// ECAL, HCAL, MUON, FDET, SIW, DTE and TOF blocks and a generator tree of
// any counts and words (daughter links pointing anywhere), any event-type
// bits and steering switches. No word may make it crash or hang, or leave
// a count, mask or class of the ntuple row that is not a whole number.
#include <cmath>
#include <cstdint>
#include <string>

#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "fuzz/dst_bytes.hpp"
#include "fuzz/job.hpp"
#include "hbook/hbook.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwll.hpp"
#include "testing/job.hpp"
#include "zebra/zebra.hpp"

namespace {

using Bytes = xtavo_fuzz::DstBytes;

std::string sink;

// MC -> GENE -> TREE with n entries of arbitrary words.
void tree(Bytes& in, int n) {
  if (n <= 0 || RCLINK.I(lk::kREV) <= 0) return;
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -9, "MC", 4, 4, 1, 2, 0);
  RCLINK.I(lk::kMC) = LQ(RCLINK.I(lk::kREV) - 9);
  MZBOOK(ixevent(), l, RCLINK.I(lk::kMC), -1, "GENE", 3, 3, 6, 2, 0);
  int32_t lg = LQ(RCLINK.I(lk::kMC) - 1);
  IQ(lg + 1) = n;
  IQ(lg + 2) = in.u8() % 4;
  IQ(lg + 5) = 22;
  IQ(lg + 6) = 8;
  MZBOOK(ixevent(), l, lg, -1, "TREE", 0, 0, 22 * n, 2, 0);
  const int lt = LQ(LQ(RCLINK.I(lk::kMC) - 1) - 1);
  static const int kCodes[] = {15, -15, 11, 13, 211, -211, 213, 20213, 24, -24, 16, 22, 111, 321, 12, 0};
  for (int i = 0; i < n; ++i) {
    const int b = lt + 22 * i;
    IQ(b + 1) = in.u8() & 1 ? kCodes[in.u8() % 16] : in.word();
    IQ(b + 2) = in.u8() % (n + 2);
    IQ(b + 3) = in.u8() & 3 ? i + 2 + in.u8() % 3 : in.word();
    IQ(b + 4) = in.u8() % 5;
    for (int k = 11; k <= 16; ++k) Q(b + k) = fortran::as_real(in.word());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xtavo_fuzz::once(xtavo_test::Start::Dst, sink, [] {
    WWINIT();
    WWHIST.I(14) = 1;
    WWLLSR();
  });
  sink.clear();
  Bytes in(data, size);
  in.new_event();
  CRO.I(cro::header(hword::kEbea)) = in.u8() & 1 ? in.word() : 94500;
  CRO.I(cro::header(hword::kEvty)) = in.u8() & 3 ? 1 << 3 : in.word();
  CRO.I(cro::header(hword::kTrwc)) = in.word();
  WWLLRA.I(wwc::kBxRsa) = in.u8() % 5 == 0;
  WWLLBG.I(wwc::kLlDebug) = in.u8() % 9 == 0;
  WWLLBG.I(wwc::kLlMpDebug) = in.u8() % 9 == 0;
  int ierr = 0;
  WWQCUT("LOAD", ierr);
  in.block("GNRL", 1, 88, 55);
  for (int n = 1, m = in.u8() % 12; n <= m; ++n) in.block("CTRK", n, 24, 82);
  for (int n = 1, m = in.u8() % 10; n <= m; ++n) in.block("ECAL", n, 10, 21);
  for (int n = 1, m = in.u8() % 5; n <= m; ++n) in.block("HCAL", n, 12, 18);
  for (int n = 1, m = in.u8() % 8; n <= m; ++n) in.block("MUON", n, 18, 19);
  for (int n = 1, m = in.u8() % 6; n <= m; ++n) in.block("FDET", n, 7, 13);
  for (int n = 1, m = in.u8() % 4; n <= m; ++n) in.block("SIW", n, 3, 8);
  for (int n = 1, m = in.u8() % 4; n <= m; ++n) in.block("TOF ", n, 3, 10);
  const int ndte = in.u8() % 8 == 0 ? 195 + in.u8() % 10 : in.u8() % 40;
  for (int n = 1; n <= ndte; ++n) in.block("DTE", n, 7, 0);
  QGFUNS();
  tree(in, in.u8() % 24);
  QGFUNS();
  int isel = -1, iway = 0, ipres = 0, m3j = 0;
  int32_t m2j[6], m1j[3];
  WWLVLV(isel, iway, ipres, m2j, m3j, m1j, ierr);
  if (isel < 0 || isel > 1 || ierr != 0 || ipres < 0 || ipres > 1) __builtin_trap();
  // Counts, masks and classes are whole numbers whatever the words copied
  // into the other columns.
  for (int c : {9, 10, 11, 12, 35, 36, 37, 58, 59, 60, 61, 62, 63, 64, 87, 117, 120, 121, 126, 127, 128, 129, 130})
    if (!std::isfinite(WWLLVC.R(c)) || WWLLVC.R(c) != std::round(WWLLVC.R(c))) __builtin_trap();
  const float mskpro = WWLLVC.R(64), kclass = WWLLVC.R(117);
  if ((mskpro != -1.0f && mskpro != 0.0f && mskpro != 999.0f) || kclass < 0.0f || kclass > 6.0f) __builtin_trap();
  WWLNLN(isel, ierr);
  return 0;
}
