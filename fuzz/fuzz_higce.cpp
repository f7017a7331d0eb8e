// The express line's energy flows, isolated photons and track times of
// flight on DST events built from arbitrary bytes: CTRK, ECAL, HCAL, FDET,
// SIW and TOF blocks of any counts and words, each of the four flows in any
// order with any matching-cut mode. No word may make it
// crash, hang or leave the object list or the matching result outside
// their tables.
#include <cstdint>
#include <string>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "fuzz/dst_bytes.hpp"
#include "fuzz/job.hpp"
#include "physics/eflow/eflow.hpp"
#include "physics/eflow/mt.hpp"
#include "physics/selection/hi.hpp"
#include "testing/job.hpp"

namespace {

using Bytes = xtavo_fuzz::DstBytes;

std::string sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xtavo_fuzz::once(xtavo_test::Start::Dst, sink, [] {
    MTINIT();
    GCINIT();
    GCSETR();
  });
  sink.clear();
  Bytes in(data, size);
  in.express_line_event();
  QGFUNS();
  GCDEFI();
  HIANAL.clear();
  HIPHOT(in.u8() % 5);
  if (HIGAMM.I(higamm::kNgam) < 0 || HIGAMM.I(higamm::kNgam) > 3) __builtin_trap();
  for (int k = 1, m = qg::count("CTRK"); k <= m; ++k) {
    float t = 0;
    int ok = 0;
    HIDTOF(k, t, ok);
  }
  HIFLAG.I(hif::kMtmt) = in.u8() % 3;
  for (int k = 0, m = 1 + in.u8() % 4; k < m; ++k) HIGCE(1 + in.u8() % 4);
  const int n = GCEFN1.I(gcefn1::kPieces), c = HI2MTC.I(hi2mtc::kCount);
  if (n < 0 || n > gcefn1::kMax || c < 0 || c > hi2mtc::kMax) __builtin_trap();
  for (int o = 1; o <= n; ++o) {
    const int cls = GCEFN1.I(gcefn1::piece_class(o));
    if (cls < 1 || cls > 5) __builtin_trap();
  }
  return 0;
}
