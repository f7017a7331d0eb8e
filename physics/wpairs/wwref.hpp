// The reference tables of the qq l nu likelihood (/WWREF/, /WENRFS/,
// /PPREF/, /CROSSX/), the constant tables of its variables, the likelihood
// reference file's readers and the package's end of job.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// ---------------------------------------------------------------- tables
// /WWREF/ (Fortran order: first index fastest). Indices: j variable 1-29,
// k class 1-10, m reference sample 1-7, b bin 1-52.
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
static_assert(sizeof(WwrefBlock) == 330373 * 4);
inline WwrefBlock WWREF{};
XTAVO_JOB_VALUE(WWREF);

// /WENRFS/: the densities of the single-W likelihood, WEVPDF(i, m, b).
struct WenrfsBlock {
  float WEVPDF[52][10][14];
  int32_t WEVUSE[14];
  float& wevpdf(int i, int m, int b) { return WEVPDF[b - 1][m - 1][i - 1]; }
  int32_t& wevuse(int i) { return WEVUSE[i - 1]; }
};
static_assert(sizeof(WenrfsBlock) == 7294 * 4);
inline WenrfsBlock WENRFS{};
XTAVO_JOB_VALUE(WENRFS);

// /PPREF/: the lepton-energy distributions of the lepton choice.
struct PprefBlock {
  float PPDIST[2][22];
  float PPBEST;
  float PPQLIN;
  float& ppdist(int b, int col) { return PPDIST[col - 1][b - 1]; }  // b 1-22: channel b - 1
};
static_assert(sizeof(PprefBlock) == 46 * 4);
inline PprefBlock PPREF{};
XTAVO_JOB_VALUE(PPREF);

// /CROSSX/: 1-10 the Z*/gamma efficiency of class k, 11-20 that of the
// class's own W-pair sample.
inline fortran::Common<20> CROSSX;
XTAVO_JOB_BLOCK(CROSSX);

// /WWETCM/: 1 ETCOK, the tau-identification references were read.
inline fortran::Common<10> WWETCM;
XTAVO_JOB_BLOCK(WWETCM);

namespace wwref {
// The blocks' 1-based views as free functions, for the readers.
inline float& refpdf(int j, int k, int m, int b) { return WWREF.refpdf(j, k, m, b); }
inline float& refpd2(int j, int k, int m, int b) { return WWREF.refpd2(j, k, m, b); }
inline float& refpd3(int j, int k, int m, int b) { return WWREF.refpd3(j, k, m, b); }
inline float& refpd4(int j, int c, int b) { return WWREF.refpd4(j, c, b); }
inline float& refpdz(int j, int b) { return WWREF.refpdz(j, b); }
inline int32_t& refuse(int j, int k) { return WWREF.refuse(j, k); }
inline int32_t& refus2(int j, int k) { return WWREF.refus2(j, k); }
inline int32_t& refus3(int j) { return WWREF.refus3(j); }
inline float& refnev(int k, int m) { return WWREF.refnev(k, m); }
inline float& refcut(int k) { return WWREF.refcut(k); }
inline float& wevpdf(int i, int m, int b) { return WENRFS.wevpdf(i, m, b); }
inline int32_t& wevuse(int i) { return WENRFS.wevuse(i); }
inline float& ppdist(int c, int col) { return PPREF.ppdist(c + 1, col); }  // channel c 0-21

// The 29 likelihood variables: label, bin count NB, range of the NB - 2
// channels (index 0 unused); identifier offset 10 j.
constexpr int kNvar = 29;
inline constexpr const char* LKCHAR[30] = {
    "",       "Elept ", "p200  ", "prob l", "NCT   ", "NEC   ", "y23   ", "rvis  ", "rmis  ", "ctmis ",
    "ptsum ", "coslms", "ephot ", "masslv", "p2-500", "coslep", "Plept ", "Pspr  ", "sprime", "csljet",
    "nminjt", "nlpjet", "Mass  ", "mismax", "enq1q2", "cqqmin", "cqqmax", "ejtmin", "eboome", "masstv"};
inline constexpr int LKBIN[30] = {0,  22, 22, 22, 42, 42, 22, 22, 22, 22, 22, 22, 22, 22, 22,
                                  22, 52, 22, 42, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22};
inline constexpr float LKLOW[30] = {0,   0,  0,  -20, 0,  0, 0, 0.2f, 0, 0, 0,  -1, 0, 0,   0,
                                    -1,  0,  -5, 0,   -1, 0, 0, 0,    -1, 0, 0, 0, 0, -50, 20};
inline constexpr float LKHIGH[30] = {0, 100, 50, 0, 80, 80, 0.1f, 1.2f, 1, 1, 80, 1,  100, 100, 50,
                                     1, 25,  0,  200, 1, 20, 20,  2,    1, 200, 1, 1, 100, 50, 120};
inline constexpr int LKID(int j) { return 10 * j; }

// The 14 variables of the single-W likelihood (index 0 unused).
constexpr int kNwev = 14;
inline constexpr const char* WEVCHA[15] = {"",       "NCT   ", "NEC   ", "y23   ", "rvis  ", "rmis  ",
                                           "ctmis ", "ptsum ", "ephot ", "Pspr  ", "sprime", "msjtjt",
                                           "mrecoi", "acop  ", "acol  "};
inline constexpr int WEVBIN[15] = {0, 42, 42, 22, 22, 22, 22, 22, 22, 22, 42, 22, 22, 38, 38};
inline constexpr float WEVLOW[15] = {0, 0, 0, 0, 0, 0, 0, 0, 0, -10, 0, 0, 0, 0, 0};
inline constexpr float WEVHIG[15] = {0, 80, 80, 0.1f, 1.2f, 1, 1, 100, 100, 0, 200, 120, 160, 180, 180};
inline constexpr int WEVID(int i) { return 10 * i; }

// The initial reference counts REFNEV(k, m), classes 1-7 by samples 1-7.
inline constexpr int CINIT[7][7] = {{13025, 466, 918, 43, 38, 847, 234}, {197, 12946, 24, 967, 39, 475, 59},
                                    {30, 17, 867, 20, 1, 354, 19},       {3, 78, 6, 962, 3, 71, 10},
                                    {203, 213, 690, 693, 37, 3347, 811}, {203, 213, 690, 693, 37, 3347, 811},
                                    {48, 35, 64, 61, 37, 516, 809}};

// The classes the tables are filled for, and the thousands digit of a class
// in the histogram identifiers.
inline constexpr int kClasses[6] = {1, 2, 3, 4, 6, 7};
inline constexpr int kprime(int k) { return k <= 5 ? k : k - 1; }

// The bin of value x in a table of nb bins over [low, high): bin 1 the
// underflow, nb the overflow.
int bin(float x, float low, float high, int nb);
}  // namespace wwref

// The same binning tables indexed from 0 (variable j at j - 1).
namespace wwlk {
inline constexpr const int* LKBIN = &wwref::LKBIN[1];
inline constexpr const float* LKLOW = &wwref::LKLOW[1];
inline constexpr const float* LKHIGH = &wwref::LKHIGH[1];
inline constexpr const int* WEVBIN = &wwref::WEVBIN[1];
inline constexpr const float* WEVLOW = &wwref::WEVLOW[1];
inline constexpr const float* WEVHIG = &wwref::WEVHIG[1];
}  // namespace wwlk

// Unpacks the two qq l nu reference directories in memory into the tables.
void WWGREF(int& ierr);

// ---------------------------------------------------------------- file
// Fills /WWRMAT/ from the matrix references in memory.
void WW4QGR();
// Copies the histograms of SRCDIR of an open file into memory TGTDIR.
void WWEVTI(const std::string& srcdir, const std::string& tgtdir, int& ierr);
// Makes the target of the last successful WWEVTI current.
void WWETCD();
namespace wwlhfi {
// LUNTRY: the unit of the open reference file plus 1000.
int luntry();
// Back to the start of a job: no file open, no WWEVTI target.
void reset();
}  // namespace wwlhfi

// ---------------------------------------------------------------- end of job
void WWFIN();
void WWHFIN();
