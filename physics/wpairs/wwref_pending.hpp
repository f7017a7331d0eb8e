// The qq l nu reference tables the likelihood selection reads: densities,
// use flags, cuts and event counts (/WWREF/), the single-W densities
// (/WENRFS/), the lepton-choice distributions (/PPREF/), the class
// efficiencies (/CROSSX/) and the binning of the likelihood variables.
// Stand-in layout for the reference-file lane, which fills these blocks;
// its header replaces this one at the merge.
#pragma once
#include <cstdint>

#include "fortran/common.hpp"

// /WWREF/: Fortran arrays, first index fastest, 1-based accessors.
struct WwrefBlock {
  float REFPDF[52][7][10][29];
  float REFVAR[10][29];
  int32_t REFUSE[10][29];
  float PREVAL[10][25];
  int32_t PRENPS[10];
  int32_t PREOK[10];
  int32_t PRECUT[10][25];
  float REFCUT[10];
  float REFPD2[52][7][10][29];
  int32_t REFUS2[10][29];
  float CATPRB[10][10];
  float REFNEV[10][10];
  float REFPDZ[52][29];
  int32_t REFUS3[29];
  float REFPD3[52][7][10][29];
  float REFPD4[52][7][29];

  float& refpdf(int j, int k, int m, int b) { return REFPDF[b - 1][m - 1][k - 1][j - 1]; }
  float& refpd2(int j, int k, int m, int b) { return REFPD2[b - 1][m - 1][k - 1][j - 1]; }
  float& refpd3(int j, int k, int m, int b) { return REFPD3[b - 1][m - 1][k - 1][j - 1]; }
  float& refpd4(int j, int c, int b) { return REFPD4[b - 1][c - 1][j - 1]; }
  float& refpdz(int j, int b) { return REFPDZ[b - 1][j - 1]; }
  float& refvar(int j, int k) { return REFVAR[k - 1][j - 1]; }
  int32_t& refuse(int j, int k) { return REFUSE[k - 1][j - 1]; }
  int32_t& refus2(int j, int k) { return REFUS2[k - 1][j - 1]; }
  int32_t& refus3(int j) { return REFUS3[j - 1]; }
  float& preval(int i, int k) { return PREVAL[k - 1][i - 1]; }
  int32_t& precut(int i, int k) { return PRECUT[k - 1][i - 1]; }
  int32_t& prenps(int k) { return PRENPS[k - 1]; }
  int32_t& preok(int k) { return PREOK[k - 1]; }
  float& refcut(int k) { return REFCUT[k - 1]; }
  float& catprb(int k, int m) { return CATPRB[m - 1][k - 1]; }
  float& refnev(int k, int m) { return REFNEV[m - 1][k - 1]; }
};
static_assert(sizeof(WwrefBlock) ==
              4 * (3 * 105560 + 290 + 290 + 250 + 10 + 10 + 250 + 10 + 290 + 100 + 100 + 1508 + 29 + 10556));
inline WwrefBlock WWREF;

// /WENRFS/: WEVPDF(14, 10, 52) and WEVUSE(14).
struct WenrfsBlock {
  float WEVPDF[52][10][14];
  int32_t WEVUSE[14];
  float& wevpdf(int i, int m, int b) { return WEVPDF[b - 1][m - 1][i - 1]; }
  int32_t& wevuse(int i) { return WEVUSE[i - 1]; }
};
static_assert(sizeof(WenrfsBlock) == 4 * (7280 + 14));
inline WenrfsBlock WENRFS;

// /PPREF/: PPDIST(22, 2), PPBEST, PPQLIN.
struct PprefBlock {
  float PPDIST[2][22];
  float PPBEST;
  float PPQLIN;
  float& ppdist(int b, int col) { return PPDIST[col - 1][b - 1]; }
};
static_assert(sizeof(PprefBlock) == 4 * 46);
inline PprefBlock PPREF;

// /CROSSX/: k the Z*/gamma efficiency of class k, 10 + k its own signal's.
inline fortran::Common<20> CROSSX;

// Binning of the 29 likelihood variables and the 14 single-W variables:
// NB bins, bin 1 below low, NB at or above high.
namespace wwlk {
inline constexpr int LKBIN[29] = {22, 22, 22, 42, 42, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22,
                                  52, 22, 42, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22};
inline constexpr float LKLOW[29] = {0, 0, -20, 0, 0, 0, 0.2f, 0, 0, 0, -1, 0, 0, 0, -1,
                                    0, -5, 0, -1, 0, 0, 0, -1, 0, 0, 0, 0, -50, 20};
inline constexpr float LKHIGH[29] = {100, 50, 0, 80, 80, 0.1f, 1.2f, 1, 1, 80, 1, 100, 100, 50, 1,
                                     25, 0, 200, 1, 20, 20, 2, 1, 200, 1, 1, 100, 50, 120};
inline constexpr int WEVBIN[14] = {42, 42, 22, 22, 22, 22, 22, 22, 22, 42, 22, 22, 38, 38};
inline constexpr float WEVLOW[14] = {0, 0, 0, 0, 0, 0, 0, 0, -10, 0, 0, 0, 0, 0};
inline constexpr float WEVHIG[14] = {80, 80, 0.1f, 1.2f, 1, 1, 100, 100, 0, 200, 120, 160, 180, 180};
}  // namespace wwlk
