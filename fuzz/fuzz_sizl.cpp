// The silicon improvement and the track refit on arbitrary DST tracks: a
// GNRL block of any run, event and vertex, CTRK blocks of any hit counts,
// fit types, silicon words, helices and covariances, the QGCO copy taken of
// them, then QGSIZL and QGCTRE with options the input chooses. No input may
// crash or hang them, and no track word may become NaN.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "zebra/zebra.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "testing/job.hpp"
#include "testing/si_geometry.hpp"
#include "tracking/silicon/silicon.hpp"

namespace {
std::string sink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xtavo_fuzz::once(xtavo_test::Start::Dst, sink, [] {
    xtavo_test::si_version();
    SIZINI();
  });
  xtavo_fuzz::BankBytes in(data, size);
  sink.clear();
  xtavo_test::new_dst_event(420);
  const int exp = (in.u8() & 1 ? 1000 : 0) + in.u8() % 14;
  CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = exp;
  xtavo_test::si_database_for(exp);
  CRO.I(cro::kSimVersion) = 130 + in.u8() % 20;
  std::array<int32_t, 88> gi{};
  std::array<float, 55> gr{};
  gi[QGGIPA.JGIRUN - 1] = in.i32();
  gi[QGGIPA.JGIEVT - 1] = in.i32();
  gi[QGGIPA.JGPVER - 1] = in.u16() % 1000;
  for (int w : {QGGRPA.JGVX, QGGRPA.JGVY, QGGRPA.JGVZ, QGGRPA.JGVE11, QGGRPA.JGVE21, QGGRPA.JGVE22, QGGRPA.JGVE33})
    gr[w - 1] = static_cast<float>(in.word()) * 1e-3f;
  gr[QGGRPA.JGBZ - 1] = 4.35f;
  int a, b;
  QGSBLK("GNRL", 1, 88, gi.data(), a, 55, gr.data(), b);
  const int ntrk = in.u8() % 12;
  for (int k = 1; k <= ntrk; ++k) {
    std::array<int32_t, 32> ti{};
    std::array<float, 96> tr{};
    for (int w : {QGCIPA.JCNHCV, QGCIPA.JCNHCJ, QGCIPA.JCNHCZ, QGCIPA.JCFTYP, QGCIPA.JCVPAT, QGCIPA.JCIPRE,
                  QGCIPA.JCSIH1, QGCIPA.JCSIH2, QGCIPA.JCIMCT})
      if (w >= 1 && w <= int(ti.size())) ti[w - 1] = in.word();
    for (int j = 1; j <= int(tr.size()); ++j) {
      const int scale = in.u8() % 8;
      tr[j - 1] = static_cast<float>(in.word()) * (scale == 0 ? 1.0f : scale < 4 ? 1e-3f : 1e-6f);
    }
    QGSBLK("CTRK", k, std::min<int>(QGCIPA.NCI, ti.size()), ti.data(), a, std::min<int>(QGCRPA.NCR, tr.size()), tr.data(), b);
  }
  QGFUNS();
  // An association bank of any counts, entries and vertex words.
  if (in.u8() & 1) {
    int32_t lg = QGSFUN.I(qg::kGNRL);
    MZPUSH(ixstor(), lg, 1, 0, "I");
    const int n = in.u8() % 16, ni = 2 + in.u8() % 4, nr = in.u8() % 24;
    const int nd = std::max(3, 3 + (ni + nr) * n + (in.u8() & 1 ? 9 : 0) + (in.u8() % 4 == 0 ? in.u8() % 5 - 2 : 0));
    int32_t l = 0;
    MZBOOK(ixevent(), l, lg, -1, "QGCS", 0, 0, nd, 2, 0);
    IQ(l + 1) = in.u8() % 4 == 0 ? in.i32() : n;
    IQ(l + 2) = ni, IQ(l + 3) = nr;
    for (int w = 4; w <= nd; ++w) {
      const int k = w - 4;
      if (k < ni * n && k % ni == 0) IQ(l + w) = in.u8() % 16;
      else if (k < ni * n) IQ(l + w) = in.word();
      else Q(l + w) = static_cast<float>(in.word()) * 1e-4f;
    }
    QGFUNS();
    static const char* const swaps[] = {"SI", "si", "SX", "  ", "Sx"};
    for (int j = in.u8() % 4; j > 0; --j) {
      int ierr = 0;
      QGTOSI(swaps[in.u8() % 5], in.u8() & 1 ? "CX" : "  ", ierr);
    }
    QGFUNS();
  }
  QGFIX(10);  // the QGCO copy
  for (int k = 1; k <= 10; ++k) QGSIZC.I(k) = in.u8() % 3 == 0 ? in.u8() % 4 : 0;
  QGSIZC.I(qgsz::kVersion) = in.u8() % 8 == 0 ? 100 : 0;
  qgsizl::forget();
  QGSIZL();
  // The hit editing alone, on the words as they are now.
  QGFUNS();
  QGSIZC.I(qgsz::kModel) = in.u8() % 16;
  int nt = 0;
  QGNBLK("CTRK", nt);
  for (int k = 1; k <= nt; ++k) {
    const float h[5] = {0, 0, 0, static_cast<float>(in.word()) * 1e-3f, 0};
    if (in.u8() & 1) QGSIZD(k, h);
    else QGSZDD(k);
  }
  int ierr = 0;
  QGCTRE(static_cast<int8_t>(in.u8()) % 16, in.u16() & 0x107, in.u8() & 1, ierr);
  QGFUNS();
  int n = 0;
  QGNBLK("CTRK", n);
  for (int k = 1; k <= n; ++k)
    for (int j = 1; j <= QGCRPA.NCR; ++j) {
      int iv, oki, okr;
      float r = 0;
      QGFWRD("CTRK", k, 0, iv, oki, j, r, okr);
      if (okr && std::isnan(r)) __builtin_trap();
    }
  return 0;
}
