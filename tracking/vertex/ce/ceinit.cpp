// CE initialisation: the version banner, the field, the link area, the
// cards and their defaults, the tracking package's state, the detector
// names and the statistics banks of CE and CA.
#include <cmath>

#include "ffread/ffread.hpp"
#include "geant/geant.hpp"
#include "tracking/vertex/ce/ceutil.hpp"
#include "tracking/vertex/field/field.hpp"
#include "fortran/job_state.hpp"

using namespace ce::detail;

namespace {

void gtrack_state() {
  static const char* kMech[30] = {"NEXT", "MULS", "LOSS", "FIEL", "DCAY", "PAIR", "COMP", "PHOT", "BREM", "DRAY",
                                  "ANNI", "HADR", "ECOH", "EVAP", "FISS", "ABSO", "ANNH", "CAPT", "EINC", "INHE",
                                  "MUNU", "TOFM", "PFIS", "SCUT", "RAYL", "PARA", "PRED", "LOOP", "NULL", "STOP"};
  for (int k = 0; k < 30; ++k) GCTRAK.NAMEC[k] = holl(kMech[k]);
  GCTRAK.MAXNST = 2000;
  GCTRAK.IGAUTO = 1;
  GCTRAK.UPWGHT = 1.0f;
  GCTRAK.TOFG = 0;
  GCMULO.EKMIN = 1.0e-5f;
  GCMULO.EKMAX = 1.0e4f;
  GCMULO.NEKBIN = 90;
  GCMULO.NEK1 = 91;
  GCMULO.EKINV = static_cast<float>(1.0 / std::log10(1.0e9));
  GCMULO.GEKA = static_cast<float>(90.0 / std::log10(1.0e9));
  GCMULO.GEKB = static_cast<float>(1.0 - GCMULO.GEKA * std::log10(1.0e-5));
  for (int i = 1; i <= 91; ++i) {
    GCMULO.EKBIN[i - 1] = static_cast<float>(std::log10(1.0e-5) + (i - 1) / GCMULO.GEKA);
    GCMULO.ELOW[i - 1] = std::pow(10.0f, GCMULO.EKBIN[i - 1]);
  }
}

}  // namespace

namespace {
int g_links_store_ceinit = -1;  // the store whose link area is declared
void forget_links_store_ceinit() { g_links_store_ceinit = -1; }
}  // namespace
XTAVO_JOB_RESET(forget_links_store_ceinit, kProcessor)

void CEINIT() {
  enter_banner("CE", "CE324   3.24/01   020403");

  // The user routines of the tracking package: the field map is the one
  // its steppers call.
  field::install();

  if (g_links_store_ceinit != ixstor()) {
    MZLINK(ixstor(), "/CELINK/", CELINK.I(1), CELINK.I(1), CELINK.I(2));
    g_links_store_ceinit = ixstor();
  }
  CELINK.clear();

  CCE.clear();
  CECOMM.clear();
  CACUTS.clear();
  FFKEY("CEEXTRAP", CCE.at(cce::kExtrap), 2, "MIXED");
  FFKEY("CEASSOC", CCE.at(cce::kAssoc), 4, "MIXED");
  FFKEY("CACUTS", &CACUTS.R(1), 80, "REAL");
  FFKEY("CEHISTS", CCE.at(cce::kHists), 5, "MIXED");
  FFKEY("CEGEOM", CCE.at(cce::kGeom), 1, "MIXED");
  FFKEY("CEMASS", CECOMM.at(cec::kMassKey), 1, "MIXED");
  FFKEY("CEPTMIN", &CECOMM.R(cec::kPtMin), 1, "REAL");
  FFKEY("CEPPMIN", &CECOMM.R(cec::kPMin), 1, "REAL");
  FFKEY("CEPARAMS", &CECOMM.R(cec::kParams), 6, "REAL");
  FFKEY("CEDEBUG", CECOMM.at(cec::kDebugCard), 5, "INTEGER");

  gtrack_state();

  CECOMM.R(cec::kMuMass) = 0.10565839f;
  CECOMM.R(cec::kPMass) = 0.9382723f;
  CECOMM.I(cec::kMassKey) = holl("MUON");
  CECOMM.R(cec::kPtMin) = 0.1f;
  CECOMM.R(cec::kPMin) = 0.3f;
  const float params[6] = {0.01f, 1500.0f, 2000.0f, 1.0e-5f, 41.0f, 9.0f};
  for (int k = 0; k < 6; ++k) CECOMM.R(cec::kParams + k) = params[k];
  const struct {
    int word;
    float v;
  } cuts[] = {{1, 3.1415925f}, {2, 0.02945f}, {21, 0.15f}, {22, 0.08f}, {23, 0.05f}, {24, 0.05f},
              {25, 0.15f},     {26, 0.06f},   {27, 0.12f}, {28, 0.06f}, {41, 0.1f},  {42, 0.1f},
              {43, 0.2f},      {44, 0.2f},    {45, 0.1f},  {46, 0.1f}};
  for (const auto& c : cuts) CACUTS.R(c.word) = c.v;
  const float muon[14] = {3.14f, 0.5f, 3.14f, 0.08f, 0.2f, 0.2f, 0.2f, 0.1f, 0.08f, 0.08f, 0.08f, 0.1f, 100.0f, 0.1f};
  for (int k = 0; k < 14; ++k) CACUTS.R(61 + k) = muon[k];

  const std::string names = "CT  TB  PB  PE  EB  EE  HX  HB  HE  HP  MB  ME  ENDPTE   ";
  for (int k = 0; k < 14; ++k) CANAME.I(can::kNames + k) = fortran::hollerith(names.substr(4 * k, 4));

  // CES and CAS below the central detector's statistics bank.
  const int lcds = RCLINK.I(lk::kCDS);
  if (live(lcds) && ns(lcds) >= 10) {
    int32_t sup = lcds;
    if (!live(link(lcds, 10))) MZBOOK(ixstat(), RCLINK.I(105), sup, -10, "CES ", 0, 0, 24, 2, 0);
    RCLINK.I(105) = link(RCLINK.I(lk::kCDS), 10);
    sup = RCLINK.I(lk::kCDS);
    if (!live(link(sup, 8))) MZBOOK(ixstat(), RCLINK.I(106), sup, -8, "CAS ", 0, 0, 20, 2, 0);
    RCLINK.I(106) = link(RCLINK.I(lk::kCDS), 8);
  }
}
