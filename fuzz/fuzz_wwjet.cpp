// The W-pair jets and lepton identification on DST events built from
// arbitrary bytes: the objects selected, clustered by any scheme letter to
// any resolution or number of jets, the jet charges under any jet-charge
// words, the jet sums, the electron and muon tests at any level, the jet
// print and the tau estimate of an arbitrary candidate. No word may make it
// crash or hang, leave more jets than the jet block holds, or give an
// object a jet number outside -1 to the number of jets.
#include <algorithm>
#include <cstdint>
#include <string>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "fuzz/dst_bytes.hpp"
#include "fuzz/job.hpp"
#include "fortran/intrinsics.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwfit.hpp"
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
  WWQCUT("LOAD", ierr);
  // The choices first, so that short inputs still reach every routine.
  static const int kModes[] = {1111, 1, 11, 10011, 11111, 111111, 11101111, 211};
  static const char* kOpts[] = {"D", "DMT", "KT", "EP", "E0", "P0", "G", "C", "CMT", "X", "e", "pmt"};
  const int mode = kModes[in.u8() % 8];
  const char* opt = kOpts[in.u8() % 12];
  const int njreq = in.u8() % 8;
  const int levels = in.u8();
  const int blocks[4] = {in.u8() % 9, in.u8() % 7, in.u8() % 4, in.u8() % 3};
  in.block("GNRL", 1, 88, 55);
  for (int n = 1; n <= blocks[0]; ++n) in.block("CTRK", n, 24, 82);
  for (int n = 1; n <= blocks[1]; ++n) in.block("ECAL", n, 10, 21);
  for (int n = 1; n <= blocks[2]; ++n) in.block("HCAL", n, 12, 18);
  for (int n = 1; n <= blocks[3]; ++n) in.block("FDET", n, 7, 13);
  QGFUNS();
  WWSLCT();
  // Objects put straight into the lists (block numbers, energies and jet
  // words of any value), beside what the selection kept.
  if (in.u8() & 1) {
    struct Kind {
      int count, pbase, dbase, mtbase, flag, max;
    };
    static const Kind kinds[3] = {{wwt::kNct, wwt::kCtP, wwt::kCtDst, wwt::kCtMt, wwt::kCtFlag, 40},
                                  {wwt::kNec, wwt::kEcP, wwt::kEcDst, wwt::kEcMt, wwt::kEcFlag, 30},
                                  {wwt::kNhc, wwt::kHcP, wwt::kHcDst, wwt::kHcMt, wwt::kHcFlag, 10}};
    for (const Kind& k : kinds) {
      const int m = in.u8() % (k.max + 1);
      for (int n = 1; n <= m; ++n) {
        for (int w = 0; w < 5; ++w) WWTRKS.R(k.pbase + 5 * n + w) = fortran::as_real(in.word());
        WWTRKS.I(k.dbase + n) = in.u8() % 26;
        WWTRKS.R(k.mtbase + n) = fortran::as_real(in.word());
        WWTRKS.I(k.flag + n) = in.u8() % 3 != 0;
      }
      WWTRKS.I(k.count) = m;
    }
    WWTRKS.I(wwt::kNecFree) = std::min(WWTRKS.I(wwt::kNec), int(in.u8() % 31));
  }
  WWTRKS.I(wwt::kMode) = mode;
  float ycut = fortran::as_real(in.word()), y2 = fortran::as_real(in.word());
  WWJET(njreq, opt, ycut, y2, ierr);
  const int njet = WWJETZ.I(4);
  if (njet < 0 || njet > 20 || (ierr != 0 && njet != 0)) __builtin_trap();
  for (int w = wwt::kCtJet + 1; w <= 4217; ++w)
    if (WWTRKS.I(w) < -1 || WWTRKS.I(w) > 20) __builtin_trap();

  WWJTC2.I(1) = static_cast<int8_t>(in.u8());
  WWJTC2.R(2) = fortran::as_real(in.word());
  WWJTC2.I(3) = in.u8() % 3;
  WWJTC2.I(4) = in.u8() & 1;
  float pj[63] = {}, q[21], qs[21], ws[21];
  const int nj = std::min(njet + static_cast<int>(in.u8() % 3), 21);
  for (int j = 0; j < nj; ++j)
    for (int k = 0; k < 3; ++k) pj[3 * j + k] = j < njet ? WWJETZ.R(5 * (j + 1) + k) : fortran::as_real(in.word());
  WWJCHG(pj, nj, q, qs, ws);
  float p[5];
  WWNSUM(in.u8() % 4, p, ierr);
  WWMT(in.u8() % 4, p, ierr);
  WWELSE.I(1) = levels % 5;
  WWMUSE.I(1) = levels / 5 % 3;
  for (int k = 1, m = qg::count("CTRK"); k <= m + 1; ++k) {
    int iel = 0, imu = 0;
    WWELID(k, iel);
    WWMUID(k, imu);
    if ((iel != 0 && iel != 1) || (imu != 0 && imu != 1)) __builtin_trap();
  }
  WWJPRT();
  // An arbitrary lepton candidate for the tau estimate.
  WWLEPT.I(1) = in.u8() % 5;
  WWLEPT.I(wwlept::kCount) = 1;
  for (int k : {wwlept::kNtracks, wwlept::kNecal, wwlept::kNhcal}) WWLEPT.I(k) = static_cast<int8_t>(in.u8());
  for (int k = 0; k < 20; ++k) {
    WWLEPT.I(wwlept::kTracks + k) = static_cast<int16_t>(in.u16());
    WWLEPT.I(wwlept::kEcal + k) = static_cast<int16_t>(in.u16());
    WWLEPT.I(wwlept::kHcal + k) = static_cast<int16_t>(in.u16());
  }
  WWMFPH.I(635) = in.u8() % 3;
  float par[3], v[9];
  WWLPAR(1, " ", in.u8() & 1 ? 5 : 11, par, v, ierr);
  WWJEYI(p, in.u16() % 1000, par, v, ierr);
  return 0;
}
