// The CT processor's initialisation: banner, defaults and data cards.
#include <string>

#include "ffread/ffread.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/dummy.hpp"
#include "framework/framework.hpp"
#include "tracking/central/central.hpp"
#include "tracking/central/ct/ct.hpp"

namespace {

constexpr float kMcut[27] = {13.25f, 200.0f, 20.25f, 200.0f, 189.93f, 196.0f, 50.0f, 10.0f, 99.0f,
                             6.0f,   25.0f,  45.0f,  20.0f,  12.0f,   35.0f,  1.5f,  100.0f, 3.5f,
                             50.0f,  50.0f,  50.0f,  1.0f,  0.0f,    1.0f,   23.75f, 0.1f,  4.0f};
constexpr float kFcut[8] = {3.5f, 4.0f, 4.0f, 0.2f, 0.5f, 3.0f, 100.0f, 10.0f};
constexpr float kVadp[6] = {16.0f, 0.04f, 25.0f, 25.0f, 5.0f, 50.0f};
constexpr float kOcr[30] = {4.35f,  0.1395f, 0.0104f, 23.5f,  0.0035f, 17.5f, 0.0108f, 8.2f,  0.0492f, 105.0f,
                            0.0933f, 190.0f, -0.01f,  0.1f,   0.0f,    0.02f, 0.002f,  1.1f,  0.0031f, 5.4f,
                            0.0071f, 6.3f,   0.0071f, 7.6f,   0.0029f, 13.25f, 0.002f, 20.25f, 0.0006f, 6.96f};

}  // namespace

namespace ct {
float default_ocr(int w) { return kOcr[w - 1]; }
}  // namespace ct

void CTPLOI() { RDUMRP("CTPLOI", Severity::info); }

void CTINIT() {
  enter_banner("CT", "CT      3.20/01   020403");
  CTPRMO.clear();
  for (int j = 0; j < 27; ++j) CTMCUT.R(j + 1) = kMcut[j];
  for (int j = 0; j < 8; ++j) CTFCUT.R(j + 1) = kFcut[j];
  for (int j = 0; j < 6; ++j) CTVADP.R(j + 1) = kVadp[j];
  CTPRMO.I(ctprmo::kHistD0) = 1;
  CTOCR.clear();
  for (int j = 0; j < 30; ++j) CTOCR.R(j + 1) = kOcr[j];
  CTOCI.I(1) = 0;
  CTOCS.clear();
  CTOCS.R(ctocs::kFitSet) = 4.9e-13f, CTOCS.R(ctocs::kFitSet + 2) = 2.5e-9f, CTOCS.R(ctocs::kFitSet + 5) = 1.0e-4f,
  CTOCS.R(ctocs::kFitSet + 6) = 2.25e-4f, CTOCS.R(ctocs::kFitSet + 8) = 9.0f;
  CTOCS.R(ctocs::kBankSet + 5) = 1.225e-5f, CTOCS.R(ctocs::kBankSet + 8) = 0.01f,
                            CTOCS.R(ctocs::kBankSet2 + 5) = 4.9e-5f, CTOCS.R(ctocs::kBankSet2 + 8) = 0.01f;
  CTLMAC.I(ctuse::kMupd) = 5, CTLMAC.I(ctuse::kAmb) = 5, CTLMAC.I(ctuse::kAmb + 1) = 5, CTLMAC.I(ctuse::kAmb + 2) = 1;
  CTCVCC.I(ctuse::kCvCal) = 0;
  CTIUSE.I(ctuse::kZcFit) = 5;
  CTPLOI();
  const int32_t blank = fortran::hollerith("    ");
  for (int j = 1; j <= 8; ++j) CTDUSE.I(j) = blank;
  for (int j = 1; j <= 3; ++j) CTDMAC.I(j) = blank;
  CTDMAC.I(ctuse::kMvad) = 0;
  FFKEY("CTCVCAL", CTCVCC.at(ctuse::kCvCal), 1, "INTEGER");
  FFKEY("CTDEBUG", CTPRMO.at(ctprmo::kDebugFirst), 7, "INTEGER");
  FFKEY("CTPRINT", CTPRMO.at(ctprmo::kPrintFirst), 7, "INTEGER");
  FFKEY("CTHIST", CTPRMO.at(ctprmo::kHistJv), 6, "INTEGER");
  FFKEY("CTMCUT", CTMCUT.rat(ctmcut::kRadvj), 27, "REAL");
  FFKEY("CTFCUT", CTFCUT.rat(ctfcut::kDrpcxy), 8, "REAL");
  FFKEY("CTUSE", CTDUSE.at(ctuse::kUse), 4, "MIXED");
  FFKEY("CTMACH", CTDMAC.at(ctuse::kMach), 3, "MIXED");
  FFKEY("CTMVAD", CTDMAC.at(ctuse::kMvad), 1, "MIXED");
  FFKEY("CTVADD", CTVADP.rat(ctvadp::kChmjva), 6, "REAL");
  FFKEY("CTBMAG", CTOCR.rat(ctocr::kField), 1, "REAL");
  FFKEY("CTOCAL", CTOCR.rat(ctocr::kField), 30, "REAL");
  FFKEY("CTOCSY", CTOCS.rat(ctocs::kFitSet), 27, "REAL");
  FFKEY("CTFINL", CTDUSE.at(ctuse::kFinal), 4, "MIXED");
  FFKEY("CTTIMER", CTPRMO.at(ctprmo::kTimer), 1, "INTEGER");
  FFKEY("CTMUPD", CTLMAC.at(ctuse::kMupd), 1, "INTEGER");
  FFKEY("CTAMB", CTLMAC.at(ctuse::kAmb), 3, "INTEGER");
  FFKEY("CTZCFIT", CTIUSE.at(ctuse::kZcFit), 1, "INTEGER");
  CTSTAI();
}

// The central-track routines the I/O package calls: no conversion of the
// tracks of an event read is made yet.
bool ctcvcal_on() { return CTCVCC.I(ctuse::kCvCal) != 0; }
