// The DX calibration structure: read for real data, built with the
// simulation defaults for simulated runs.
#include <string>

#include "calib/qo/qo.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/central/dx/detail/store.hpp"
#include "tracking/central/dx/dx.hpp"

using namespace dx::detail;
namespace f = fortran;

namespace {

constexpr int kDacLink = 21;

bool first_pass() { return DXFFRD.I(dx::kFirst) != 0; }

void deselect(int code, const char* text) {
  DXFFRD.I(dx::kSelected) = 0;
  REPORT("DXCALR", code, Severity::error, text);
}

// Per-experiment constants: DXGN words 1-7, 11, 31, 32, 35.
struct ExpConst {
  float w[7], q11, r31, r32, o35;
};
constexpr ExpConst kExp[8] = {
    {{0.512603f, 10.30929f, 2.145572f, 0.201099f, 1.0f, 1.042476f, 0.16319f}, 0.04663f, 0.031f, 0.45f, 0.000047f},
    {{0.513828f, 10.2989f, 2.153842f, 0.197734f, 1.0f, 1.031262f, 0.142741f}, 0.04663f, 0.0295f, 0.45f, 0.000047f},
    {{0.477403f, 11.25038f, 2.260745f, 0.213653f, 1.0f, 1.138062f, 0.417982f}, 0.03924f, 0.03075f, 0.45f, 0.000047f},
    {{0.48204f, 11.43858f, 2.267149f, 0.162554f, 1.0f, 1.159799f, 0.460057f}, 0.03924f, 0.03075f, 0.45f, 0.000037f},
    {{0.46892f, 11.80208f, 2.24009f, 0.176815f, 1.0f, 1.181413f, 0.470674f}, 0.03924f, 0.0285f, 0.47f, 0.000037f},
    {{0.46892f, 11.80208f, 2.24009f, 0.176815f, 1.0f, 1.181413f, 0.470674f}, 0.03924f, 0.0285f, 0.47f, 0.000037f},
    {{0.472726f, 11.62683f, 2.262988f, 0.159558f, 1.0f, 1.171145f, 0.46092f}, 0.03924f, 0.03f, 0.47f, 0.000037f},
    {{0.472726f, 11.62683f, 2.262988f, 0.159558f, 1.0f, 1.171145f, 0.46092f}, 0.03924f, 0.03f, 0.47f, 0.000037f},
};

}  // namespace

int DXDSBL() {
  const int dac = RCLINK.I(lk::kDAC);
  if (dac <= 0 || IQ(dac - 2) < kDacLink) return 1;
  const int div = ixcons();
  const int ct = book(div, dac, -kDacLink, "DXCT", 4, 10, 2);
  if (ct <= 0) return 1;
  const int st = book(div, ct, -1, "DXST", 24, 10, 3);
  const char* names[3] = {"DXGN", "DXAG", "DXGS"};
  for (int k = 0; k < 3; ++k)
    if (book(div, lq(RCLINK.I(lk::kDAC), kDacLink), -(2 + k), names[k], 0, 50, 3) <= 0) return 1;
  if (st <= 0) return 1;
  for (int s = 1; s <= 24; ++s) {
    const int sc = book(div, lq(lq(RCLINK.I(lk::kDAC), kDacLink), 1), -s, "DXSC", 2, 10, 3);
    if (sc <= 0) return 1;
    if (book(div, sc, -1, "DXRG", 0, 160, 3) <= 0) return 1;
    if (book(div, lq(lq(lq(RCLINK.I(lk::kDAC), kDacLink), 1), s), -2, "DXWB", 0, 160, 3) <= 0) return 1;
  }
  return 0;
}

int DXDSSL() {
  DXLICO.clear();
  const int ct = lq(RCLINK.I(lk::kDAC), kDacLink);
  if (ct <= 0) return 1;
  DXLICO.I(dx::kDXCT) = ct;
  const int st = lq(ct, 1);
  DXLICO.I(dx::kDXST) = st;
  for (int k = 2; k <= 4; ++k) DXLICO.I(dx::kDXGN + k - 2) = lq(ct, k);
  for (int s = 1; s <= 24; ++s) {
    const int sc = lq(st, s);
    DXLICO.I(dx::kDXSC - 1 + s) = sc;
    DXLICO.I(dx::kDXRG - 1 + s) = lq(sc, 1);
    DXLICO.I(dx::kDXWB - 1 + s) = lq(sc, 2);
  }
  for (int k = 1; k <= 77; ++k)
    if (DXLICO.I(k) <= 0) return 1;
  return 0;
}

int DXDSDF() {
  if (DXDSSL() != 0) return 1;
  int e = CRO.I(cro::kExperiment);
  if (e > 1000) e -= 1000;
  if (e < 1 || e > 8) e = 8;
  REPORT("DXDSDF", 1, Severity::info, f::format("Use dE/dx Monte Carlo constants for experiment ", f::I(2, e)));
  const int ct = DXLICO.I(dx::kDXCT), gn = DXLICO.I(dx::kDXGN), ag = DXLICO.I(dx::kDXAG);
  const int32_t head[4] = {980430, 105600, 10 * e + 6, 443905};
  for (int k = 0; k < 4; ++k) IQ(ct + 1 + k) = head[k];
  const float a41[5] = {-0.02613f, 0.274783f, -0.936961f, 1.302153f, -0.640974f};
  for (int k = 0; k < 5; ++k) Q(ag + 41 + k) = a41[k];
  const float g21[7] = {0.0f, 0.7f, 6.6469f, 1.8222f, 0.99222f, 0.00005031f, -1.85f};
  for (int k = 0; k < 7; ++k) Q(gn + 21 + k) = g21[k];
  Q(gn + 33) = 0.02567f;
  Q(gn + 34) = 0.483f;
  const float g36[6] = {0.32f, 0.2f, 0.73f, 1.0f, 1.0f, 0.349f};
  for (int k = 0; k < 6; ++k) Q(gn + 36 + k) = g36[k];
  const ExpConst& c = kExp[e - 1];
  for (int k = 0; k < 7; ++k) Q(gn + 1 + k) = c.w[k];
  Q(gn + 11) = c.q11;
  Q(gn + 31) = c.r31;
  Q(gn + 32) = c.r32;
  Q(gn + 35) = c.o35;
  return 0;
}

void DXCALR() {
  if (DXFFRD.I(dx::kSelected) == 0) return;
  DXFFRD.I(dx::kMc) = CRO.I(cro::kExperiment) >= 1000 ? 1 : 0;
  const bool mc = DXFFRD.I(dx::kMc) != 0;
  if (mc && first_pass()) REPORT("DXCALR", 1, Severity::info, "DX will run on MONTE CARLO data.");
  std::string top = RCHTOP[19];
  while (!top.empty() && top.back() == ' ') top.pop_back();
  bool read = false;
  if (!mc && !top.empty() && (first_pass() || DXFFRD.I(dx::kPending) == 0) && RCLINK.I(lk::kDAC) > 0) {
    const int32_t keys[7] = {CRO.I(cro::kExperiment), CRO.I(cro::kRun), CRO.I(cro::kEvent), 0, 0, 0, 0};
    const int before = QOFLAG.I(qoflag::kReadLast);
    QOFLAG.I(qoflag::kReadLast) = 0;
    int32_t dac = RCLINK.I(lk::kDAC);
    QOGET(ixcons(), dac, -kDacLink, "//" + top.substr(0, 4) + "/DXOF/DEDX", keys, "DE");
    read = QOFLAG.I(qoflag::kError) == 0 && QOFLAG.I(qoflag::kReadLast) != 0;
    if (!read) QOFLAG.I(qoflag::kReadLast) = before;
  }
  if (read) {
    REPORT("DXCALR", 5, Severity::info, "DX calibration structure read in.");
    const int ct = lq(RCLINK.I(lk::kDAC), kDacLink);
    if (ct > 0 && nd(ct) >= 3)
      REPORT("DXCALR", 10, Severity::info,
             f::format("Record = ", f::I(3, IQ(ct + 3)), "  Date/Time = ", f::I(8, 8, IQ(ct + 1)), "/",
                       f::I(8, 8, 100 * static_cast<int64_t>(IQ(ct + 2)))));
  } else {
    const int dac = RCLINK.I(lk::kDAC);
    if (dac <= 0) {
      deselect(1, "NO calibration header bank DAC found. DX aborts.");
      return;
    }
    int ct = lq(dac, kDacLink);
    if (mc && DXFFRD.I(dx::kMcDrop) == 1 && ct > 0) {
      int32_t l = ct;
      MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
      REPORT("DXCALR", 11, Severity::info, "(old) MC calibration structure dropped.");
      ct = 0;
    }
    if (ct <= 0) {
      if (!mc) {
        deselect(2, "NO calibration structure read in. DX aborts.");
        return;
      }
      if (DXDSBL() != 0) {
        deselect(4, "Failed to create calibration structure. DX aborts.");
        return;
      }
      DXFFRD.I(dx::kPending) = 1;
      REPORT("DXCALR", 3, Severity::info, "DX calibration structure created.");
    }
  }
  if (DXFFRD.I(dx::kPending) != 0) {
    if (DXDSSL() != 0) {
      deselect(6, "Missing calibration structure. DX aborts.");
      return;
    }
    if (DXDSDF() != 0) {
      deselect(8, "Failed to fill calibration structure with defaults. DX aborts.");
      return;
    }
    DXFFRD.I(dx::kPending) = 0;
    REPORT("DXCALR", first_pass() ? 7 : 9, Severity::info,
           first_pass() ? "DX calibration structure initially filled with defaults."
                        : "DX calibration structure filled with defaults.");
  }
}
