// Raw-trigger histograms: dead time, trigger-bit and PAM-result rates and
// the occupancy of the theta-phi matrix per layer and per layer pair.
#include <string>

#include "calib/tr/detail/state.hpp"
#include "calib/tr/tr.hpp"
#include "framework/blocks.hpp"
#include "hbook/hbook.hpp"
#include "zebra/bank_reads.hpp"

using namespace tr::detail;

namespace {

constexpr uint32_t k24 = 0xFFFFFFu;
const char* const kLayerNames[5] = {"TT ", "TOF", "EM ", "HAD", "MU "};
const char* const kPairNames[9] = {"TT -TOF", "TT - EM", "TT -HAD", "TT - MU", "TOF- EM",
                                   "TOF-HAD", "TOF- MU", "MU - EM", "MU -HAD"};
constexpr int kPairs[9][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {4, 2}, {4, 3}};

// Bits from..from+23 of the bit stream of the bank from word first.
uint32_t stream24(int l, int64_t first, int from) {
  uint32_t v = 0;
  for (int i = 0; i < 24; ++i) {
    const int b = from + i;
    v |= ((static_cast<uint32_t>(trra_word(l, first + b / 32)) >> (b % 32)) & 1u) << i;
  }
  return v;
}

// This event's rows of the five layers from sub-block 2 (m = N1).
void event_rows(int l, int64_t m, uint32_t rows[5][6]) {
  const int64_t first[3] = {m + 6, m + 12, m + 17};
  const int layer[3] = {0, 2, 3};
  for (int i = 0; i < 3; ++i)
    for (int r = 0; r < 6; ++r) rows[layer[i]][r] = stream24(l, first[i], 24 * r);
  const uint32_t tof = static_cast<uint32_t>(trra_word(l, m + 11)) & k24;
  rows[1][0] = rows[1][5] = 0;
  for (int r = 1; r <= 4; ++r) rows[1][r] = tof;
  uint32_t g[5];
  for (int i = 0; i < 5; ++i) g[i] = stream24(l, m + 22, 24 * i);
  rows[4][0] = g[0];
  rows[4][1] = g[1] | g[2];
  rows[4][2] = rows[4][3] = g[2];
  rows[4][4] = g[2] | g[3];
  rows[4][5] = g[4];
}

void refill(int id, const int32_t cells[6][24], float scale) {
  HRESET(id, " ");
  for (int r = 0; r < 6; ++r)
    for (int j = 0; j < 24; ++j)
      HFILL(id, static_cast<float>(r + 1), static_cast<float>(j + 1), static_cast<float>(cells[r][j]) * scale);
}

}  // namespace

void TRHBOK() {
  HCDIR("//PAWC/TR", " ");
  HBOOK1(1000, "DEAD TIME distribution - fine scale $", 52, 0.0f, 26.0f, 0.0f);
  HBOOK1(1001, "DEAD TIME distribution - coarse scale$", 100, 0.0f, 1000.0f, 0.0f);
  HBOOK1(110000, "Integrated PAM input rates$", 120, 0.5f, 120.5f, 0.0f);
  HBOOK1(210000, "Integrated PAM layer results$", 32, 0.5f, 32.5f, 0.0f);
  for (int k = 0; k < 5; ++k)
    HBOOK2(311000 + 1000 * k, std::string("Integrated TPM ") + kLayerNames[k] + " input rates", 6, 0.5f, 6.5f, 24,
           0.5f, 24.5f, 0.0f);
  for (int k = 0; k < 9; ++k)
    HBOOK2(411000 + 1000 * k, std::string("Integrated TPM correlated ") + kPairNames[k] + " input rates", 6, 0.5f,
           6.5f, 24, 0.5f, 24.5f, 0.0f);
}

void TRHFIL() {
  HCDIR("//PAWC/TR", " ");
  RCLINK.I(lk::kDA) = zebra::bank::down(RCLINK.I(lk::kREV), 3);
  const int l = trra();
  if (l == 0) return;
  JobState& s = job();
  ++s.hist_events;
  const float scale = 100.0f / static_cast<float>(s.hist_events);
  const float x = 0.1f * static_cast<float>(trra_word(l, 7));
  HF1(1000, x, 1.0f);
  HF1(1001, x, 1.0f);
  const int64_t m = trra_word(l, 1);
  const uint32_t pam = static_cast<uint32_t>(trra_word(l, m + 1));
  for (int i = 0; i < 32; ++i)
    if (pam >> i & 1u) ++s.pam_counts[static_cast<size_t>(i)];
  for (int n = 1; n <= 120; ++n)
    if (static_cast<uint32_t>(trra_word(l, m + 2 + (n - 1) / 32)) >> ((n - 1) % 32) & 1u)
      ++s.bit_counts[static_cast<size_t>(n - 1)];
  float v[120];
  for (int i = 0; i < 32; ++i) v[i] = static_cast<float>(s.pam_counts[static_cast<size_t>(i)]) * scale;
  HPAK(210000, v);
  for (int i = 0; i < 120; ++i) v[i] = static_cast<float>(s.bit_counts[static_cast<size_t>(i)]) * scale;
  HPAK(110000, v);
  uint32_t rows[5][6];
  event_rows(l, m, rows);
  for (int k = 0; k < 5; ++k) {
    for (int r = 0; r < 6; ++r)
      for (int j = 0; j < 24; ++j)
        if (rows[k][r] >> j & 1u) ++s.cells[k][r][j];
    refill(311000 + 1000 * k, s.cells[k], scale);
  }
  for (int p = 0; p < 9; ++p) {
    for (int r = 0; r < 6; ++r) {
      const uint32_t both = rows[kPairs[p][0]][r] & rows[kPairs[p][1]][r];
      for (int j = 0; j < 24; ++j)
        if (both >> j & 1u) ++s.pair_cells[p][r][j];
    }
    refill(411000 + 1000 * p, s.pair_cells[p], scale);
  }
}
