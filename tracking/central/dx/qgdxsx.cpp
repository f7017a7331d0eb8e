// The dE/dx parameter tables of the DST recalculation and the truncated-mean
// correction by number of hits.
#include <cmath>

#include "dst/dst.hpp"
#include "tracking/central/dx/qgdx.hpp"

namespace {

// Jet-chamber expectation constants (/CJDX/ words 1-7) of every set: the
// chamber's nominal curve, table 5 holding four times its value.
constexpr float kExpect[7] = {0.472726f, 11.62683f, 2.262988f, 0.159558f, 4.0f, 1.171145f, 0.46092f};

// Run ranges of experiments 1 and 2.
constexpr int kRanges1[19][2] = {{0, 1048},    {1049, 1057}, {1058, 1059}, {1060, 1189}, {1190, 1230},
                                 {1231, 1337}, {1338, 1399}, {1400, 1499}, {1500, 1599}, {1600, 1709},
                                 {1710, 1759}, {1760, 1795}, {1796, 1820}, {1821, 1850}, {1851, 1882},
                                 {1883, 1897}, {1898, 1924}, {1925, 1945}, {1946, 1999}};
constexpr int kRanges2[24][2] = {{2000, 2304}, {2241, 2279}, {2280, 2300}, {2301, 2330}, {2331, 2345},
                                 {2346, 2361}, {2362, 2375}, {2376, 2385}, {2386, 2402}, {2403, 2406},
                                 {2407, 2414}, {2415, 2423}, {2424, 2450}, {2451, 2468}, {2469, 2474},
                                 {2475, 2490}, {2491, 2506}, {2507, 2525}, {2526, 2534}, {2535, 2543},
                                 {2544, 2562}, {2563, 2570}, {2571, 2576}, {2577, 9999}};

// Simulation expectation sets by experiment: versions 202-203 (1-9) and
// 204 on (1-10; 45 beyond).
constexpr int kMcSetsOld[9] = {27, 41, 37, 34, 42, 42, 39, 36, 43};
constexpr int kMcSets[10] = {27, 41, 37, 34, 42, 42, 39, 36, 43, 44};

void put(int first, std::initializer_list<float> v) {
  for (float x : v) DXDAT.R(first++) = x;
}

}  // namespace

float QGDXTC(float dedx, int n, int nused, float /*flo*/, float fhi, const float par[2]) {
  // With one hit, no kept hits or parameters that would give a zero factor or divisor, the value
  // comes back uncorrected.
  if (n <= 1 || nused <= 0 || par[0] == 0.0f) return dedx;
  const float den = par[0] + par[1] / static_cast<float>(n);
  if (den == 0.0f) return dedx;
  // The first factor averages the ideal kept number fhi x n with the real one, relative to the
  // real one; the second tends to 1 as n grows. For n = 5, 3 kept, fhi = 0.7 and the defaults
  // 6.6469 and 1.8222 it is 1.083 x 0.948 = 1.027.
  return dedx * 0.5f * (fhi * static_cast<float>(n) + static_cast<float>(nused)) / static_cast<float>(nused) *
         par[0] / den;
}

float QGDXTR(int n) {
  // These words must be filled before the call, and a dE/dx of 1 makes the result the bare factor.
  const float flo = DXDAT.R(694), fhi = DXDAT.R(695);
  const float a[2] = {DXDAT.R(696), DXDAT.R(697)};
  // The kept count in double: 0.7 x 5 hits keeps 3, not 4.
  const double dn = n;
  // The casts cut toward zero, so flo = 0 gives int(-0.5) = 0 and no low charge is dropped.
  const int m = static_cast<int>(double(fhi) * dn - 0.5) + 1 - static_cast<int>(double(flo) * dn - 0.5);
  return QGDXTC(1.0f, n, m, flo, fhi, a);
}

void QGDXSX() {
  // Experiments 11 to 20 keep set 45; the next loop replaces the first ten.
  for (int e = 1; e <= 20; ++e) DXDAT.I(517 + e) = 45;
  for (int e = 1; e <= 10; ++e) DXDAT.I(517 + e) = kMcSets[e - 1];
  for (int w = 1; w <= 450; ++w) DXDAT.R(w) = 0.0f;
  for (int w = 1926; w <= 2025; ++w) DXDAT.R(w) = 0.0f;
  for (int w = 2028; w <= 2127; ++w) DXDAT.R(w) = 1.0f;
  for (int w = 453; w <= 457; ++w) DXDAT.R(w) = 0.0f;
  for (int w = 485; w <= 517; w += 3) put(w, {1.0f, 0.0f, 0.0f});
  // Six words per period, for two tables of 100 periods each, the second starting at word 1326.
  // Base 1 with zero slopes and step makes the factor in QGDXTH exactly 1, so these defaults
  // correct nothing.
  for (int w = 726; w <= 1925; w += 6) put(w, {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f});

  // Expectation sets 1-45.
  for (int k = 0; k < 7; ++k)
    for (int s = 1; s <= 45; ++s) DXDAT.R(50 * k + s) = kExpect[k];
  // Resolution sets 1-27: 3.5 % at 159 hits, falling as 1/sqrt(hits).
  for (int s = 1; s <= 27; ++s) DXDAT.R(350 + s) = 0.035f, DXDAT.R(400 + s) = 0.5f;
  put(451, {0.32f, 0.2f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f});
  // The nine-entry set table of versions 202-203 in words 500-508.
  for (int e = 1; e <= 9; ++e) DXDAT.I(499 + e) = kMcSetsOld[e - 1];
  DXDAT.R(538) = 0.5f;
  put(539, {0.17f, 0.20f, 0.1313f, 0.1398f, 3.765f, 3.291f, 9.7f, 8.62f});
  put(547, {-2.501f, -2.0963f, -3.4484f, -3.4984f, 1.622f, 1.0795f, 2.2594f, 2.2311f});
  // Evenly spaced values from 0.897 to 1.265 in words 555 to 597; the middle one, k = 21, is
  // 1.081.
  for (int k = 0; k < 43; ++k) DXDAT.R(555 + k) = 0.897f + (1.265f - 0.897f) * static_cast<float>(k) / 42.0f;
  // First and last run alternate. The two tables fill words 598 to 635 and 636 to 683 without a
  // gap, so a further range would run into the words behind.
  for (int r = 0; r < 19; ++r) DXDAT.I(598 + 2 * r) = kRanges1[r][0], DXDAT.I(599 + 2 * r) = kRanges1[r][1];
  for (int r = 0; r < 24; ++r) DXDAT.I(636 + 2 * r) = kRanges2[r][0], DXDAT.I(637 + 2 * r) = kRanges2[r][1];
  put(684, {0.99841f, 0.99202f});
  put(686, {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f});
  put(694, {0.0f, 0.7f, 6.6469f, 1.8222f});
  put(698, {0.5f, 0.9f, 0.418f, 1.919f});
  put(702, {3.5942e-05f, 5.924e-05f, -0.01793f, -0.01922f, 9.7f, 9.7f});
  put(708, {-0.107913f, 1.06282f, -3.27285f, 4.10511f, -1.87633f});
  put(713, {-0.0971217f, 0.956538f, -2.945565f, 3.694599f, -1.688697f});
  put(718, {-0.0621619f, 0.0819035f, 0.0135501f, 0.399128f, -0.629487f, -0.0736407f, 1.34908f, 0.6f});
  // QGDXTH reads word 1925 + n as the reference dE/dx of period n.
  for (int w = 1926; w <= 2025; ++w) DXDAT.R(w) = 6.72f;
  put(2026, {250.0f, 0.73f});
  // These entries replace the 1 set above, so they must come after that loop.
  DXDAT.R(2028 + 25) = 0.5f, DXDAT.R(2028 + 26) = 0.7f;
  DXDAT.R(2078 + 25) = 2.5f, DXDAT.R(2078 + 26) = 7.0f;

  // Comes last because QGDXTR reads words 694 to 697. The factors fill DXPAR 24 to 223, right
  // below the words that QGDXQE writes.
  for (int n = 1; n <= 200; ++n) DXPAR.R(23 + n) = QGDXTR(n);
}
