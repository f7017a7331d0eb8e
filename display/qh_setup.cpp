// The package's initialisation and set-up: its blocks and cards, the
// detector lists and mode applied after the cards are read, the opening of
// the graphics with its colours, and the news banner.
#include <array>
#include <cstdint>
#include <string>

#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_options.hpp"
#include "display/qh_store.hpp"
#include "display/qh_views.hpp"
#include "bridges/phigs_bridge.hpp"
#include "ffread/ffread.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "kuip/kuip.hpp"
#include "physics/pid/pid.hpp"
#include "fortran/job_state.hpp"

namespace {
// /QHODAT/ words 1..147 (index 0 unused).
std::array<int32_t, 148> gOdat{};
int gState = 0;

// Colour table of indices 0-15: red, green, blue.
constexpr float kColours[16][3] = {{0, 0, 0},     {1, 1, 1},     {1, 0, 0},   {0, 1, 0},     {0, 0, 1},   {1, 1, 0},
                                   {1, 0, 1},     {0, 1, 1},     {.5f, .5f, .5f}, {0, .5f, 1}, {0, 1, 1},   {.5f, 0, 1},
                                   {.5f, 1, 0},   {1, 0, .5f},   {1, .5f, 0}, {1, .7f, 0}};

// The menu layout the cards may change; nothing reads it.
struct MenuLayout {
  std::array<float, 6> pos[4] = {{0.05f, 0.6f, 0.05f, 0.15f, 0.0f, 1.0f},
                                 {0.66f, 0.99f, 0.66f, 0.95f, 0.0f, 1.0f},
                                 {0.7f, 0.74f, 0.3f, 0.9f, 0.0f, 1.0f},
                                 {0.8f, 0.84f, 0.3f, 0.9f, 0.0f, 1.0f}};
} gMenu;
}  // namespace

namespace qhflags {
int32_t* odat() { return gOdat.data(); }
}  // namespace qhflags

namespace qhevent {
int setup_state() { return gState; }
void reset_setup() { gState = 0; }
XTAVO_JOB_RESET(reset_setup, kDisplay)
}  // namespace qhevent

// The menu layout and its position cards, and the colour card.
void QHGINI() {
  gMenu = MenuLayout{};
  FFKEY("QHMENPOS", gMenu.pos[0].data(), 6, "REAL");
  FFKEY("QHVALPOS", gMenu.pos[1].data(), 6, "REAL");
  FFKEY("QHRUNPOS", gMenu.pos[2].data(), 6, "REAL");
  FFKEY("QHEVTPOS", gMenu.pos[3].data(), 6, "REAL");
  QHCOLO.I(qhco::kColor) = -1;
  FFKEY("QHCOLOR", QHCOLO.at(qhco::kColor), 1, "INTEGER");
}

void QHINIT() {
  for (int w : {qhd::kWkType, qhd::kPhigsOpen, qhd::kMetaState, qhd::kMetaOpen}) QHDATA.I(w) = 0;
  for (int w = 2; w <= 123; ++w) gOdat[w] = -999;
  gOdat[1] = gOdat[42] = gOdat[83] = 0;
  gOdat[qho::kScale] = 0;
  reinterpret_cast<float&>(gOdat[qho::kScale]) = 1.0f;
  gOdat[qho::kMode] = 300;
  QHCUTS.R(qhc::kThCut1) = 0.0f;
  QHCUTS.R(qhc::kThCut2) = GCONST.PI;
  QHCUTS.R(qhc::kPCut) = 0.0f;
  auto& od = qhflags::od();
  od.fill(0);
  for (int w : {1, 2, 3, 4, 6, 7, 8, 12, 13}) od[w] = 1;
  FFKEY("DRAW", QHDATA.at(qhd::kWkType), 5, "MIXED");
  FFKEY("QHWKTYPE", QHDATA.at(qhd::kWkType), 5, "MIXED");
  FFKEY("DSCALE", reinterpret_cast<float*>(&gOdat[qho::kScale]), 1, "REAL");
  FFKEY("QHSCALE", reinterpret_cast<float*>(&gOdat[qho::kScale]), 1, "REAL");
  FFKEY("DGEO", &gOdat[2], 40, "MIXED");
  FFKEY("QHGEOM", &gOdat[2], 40, "MIXED");
  FFKEY("DHIT", &gOdat[43], 40, "MIXED");
  FFKEY("QHHITS", &gOdat[43], 40, "MIXED");
  FFKEY("DREC", &gOdat[84], 40, "MIXED");
  FFKEY("QHRECON", &gOdat[84], 40, "MIXED");
  FFKEY("QHMODE", &gOdat[qho::kMode], 1, "MIXED");
  FFKEY("QHPCUT", QHCUTS.at(qhc::kPCut), 2, "MIXED");
  FFKEY("QHTHCUT", QHCUTS.at(qhc::kThCut1), 3, "MIXED");
  FFKEY("QHOD", &od[1], 9, "INTEGER");
  IDLAIN();
  QHGINI();
  QHAMPI();
  enter_banner("QH", "XTAVO   2.13/01   020403");
}

namespace {
// Default flag, highest flag and item-list descriptor of each detector and
// kind; detectors not listed are all 0.
struct Default {
  const char* det;
  int f[3][3];  // GEOM, HITS, RECO: flag, highest, list
};
const Default kDefaults[] = {
    {"CV", {{1, 7, 0}, {0, 13, 1072}, {0, 2, 0}}},         {"CJ", {{0, 1, 73024}, {0, 4, 97024}, {0, 12, 0}}},
    {"CZ", {{1, 3, 121024}, {0, 3, 145024}, {0, 1, 169024}}}, {"TB", {{0, 0, 0}, {0, 2, 0}, {0, 0, 0}}},
    {"PB", {{0, 1, 0}, {0, 2, 193016}, {0, 1, 0}}},        {"EB", {{1, 1, 0}, {0, 1, 0}, {0, 0, 0}}},
    {"EE", {{0, 2, 209002}, {0, 12, 211002}, {0, 0, 0}}},  {"HB", {{0, 7, 213024}, {0, 2, 0}, {0, 0, 0}}},
    {"HE", {{0, 7, 237008}, {0, 2, 0}, {0, 0, 0}}},        {"HP", {{0, 0, 0}, {0, 2, 0}, {0, 1, 0}}},
    {"MB", {{1, 5, 0}, {0, 4, 0}, {0, 0, 0}}},             {"ME", {{1, 5, 0}, {0, 5, 0}, {0, 0, 0}}},
    {"FD", {{0, 0, 0}, {0, 0, 0}, {0, 2, 0}}},             {"CT", {{0, 0, 0}, {0, 1, 0}, {0, 3, 0}}},
    {"EM", {{0, 0, 0}, {0, 0, 0}, {0, 2, 0}}},             {"HM", {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}}},
    {"MM", {{0, 0, 0}, {0, 0, 0}, {0, 3, 0}}},             {"CE", {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}}},
    {"TR", {{0, 0, 0}, {0, 7, 0}, {0, 0, 0}}},             {"MC", {{0, 0, 0}, {0, 0, 0}, {0, 13, 0}}},
    {"QG", {{0, 0, 0}, {0, 0, 0}, {2, 4, 0}}},             {"US", {{0, 9999, 0}, {0, 9999, 0}, {0, 9999, 0}}},
    {"SI", {{0, 3, 0}, {0, 3, 0}, {0, 4, 0}}},             {"PX", {{0, 0, 0}, {0, 0, 0}, {0, 3, 0}}},
};

void default_flags() {
  auto& f = qhflags::flag();
  for (int w = 1; w <= 243; ++w) f[w] = 0;
  for (const Default& d : kDefaults) {
    int idet = 0;
    for (int i = 0; i < qhflags::kDetectors; ++i)
      if (qhflags::codes()[i].compare(0, 2, d.det) == 0) idet = i + 1;
    for (int k = 0; k < 3; ++k) {
      f[27 * k + idet] = d.f[k][0];
      f[81 + 27 * k + idet] = d.f[k][1];
      f[162 + 27 * k + idet] = d.f[k][2];
    }
  }
}

// The words every set-up starts from.
void every_setup() {
  for (int w : {qho::kStats, qho::kAxes, qho::kHead, qho::kLogo, qho::kShowScale, qho::kFileName}) gOdat[w] = 1;
  gOdat[qho::kFillBox] = 0;
  for (int w = qho::kPrimV; w <= qho::kBigHead; ++w) gOdat[w] = 0;
  for (int w = 1; w <= 5; ++w) QHLIDL.I(w) = 0;
  QHCUTS.R(qhc::kD0Cut) = 999999.0f;
  QHCUTS.R(qhc::kZ0Cut) = 999999.0f;
  for (int w : {qhc::kThOpt, qhc::kPOpt, qhc::kNhcj, qhc::kWwCut}) QHCUTS.I(w) = 0;
  QHDATA.I(qhd::kPersp) = 0;
}
}  // namespace

// The news banner, let through the limit on success messages.
void QHNEWS() {
  int limit = RECNTL.I(rec::kLimitS);
  RECNTL.I(rec::kLimitS) = 9999;
  for (const char* line : {"************   XTavo News   9/9/96  ****************     ",
                           "This is the new PHIGS-only version of XTavo", "New features in QH211 include:             ",
                           "1. SET/DST DTE 1 to display TE hits        ",
                           "****************************************************     ",
                           "Now initializing PHIGS; this may take a little time..."})
    REPORT("QHNEWS", 0, Severity::success, line);
  RECNTL.I(rec::kLimitS) = limit;
}

// Colour representation of one index on a workstation.
void QHSCR(int wkid, int index, float red, float green, float blue) {
  const float rgb[3] = {red, green, blue};
  PSCR(wkid, index, 3, rgb);
}

void QHPINI() {
  POPPH(0, 0);
  QHDATA.I(qhd::kWkMeta) = 2;
  QHDATA.I(qhd::kWkId) = 1;
  QHDATA.I(qhd::kConnId) = 12;
  const int wkid = QHDATA.I(qhd::kWkId);
  POPWK(wkid, QHDATA.I(qhd::kConnId), QHDATA.I(qhd::kWkType));
  const int card = QHCOLO.I(qhco::kColor);
  if (card == 1) {
    QHDATA.I(qhd::kColour) = 1;
    REPORT("QHPINI", 5, Severity::info, "Forcing colour display");
  } else if (card == 0) {
    QHDATA.I(qhd::kColour) = 0;
    REPORT("QHPINI", 6, Severity::info, "Forcing black and white display");
  } else {
    QHDATA.I(qhd::kColour) = 0;
    int errind = 0;
    PQCF(QHDATA.I(qhd::kWkType), errind, QHCOLO.I(qhco::kFacilities), QHCOLO.I(qhco::kFacilities + 1),
         QHCOLO.I(qhco::kFacilities + 2));
    if (QHCOLO.I(2) == 1) QHDATA.I(qhd::kColour) = 1;
  }
  qhbundles::set_colour_display(QHDATA.I(qhd::kColour) == 1);
  QHDATA.I(qhd::kPhigsOpen) = 1;
  for (int w = 6; w <= 11; ++w) QHDATA.I(w) = 1;
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) QHCOLO.R(5 + 16 * c + i) = kColours[i][c];
  for (int w = 0; w < 48; ++w) qhopts::setup_colours()[w] = QHCOLO.R(5 + w);
  const int last = QHDATA.I(qhd::kColour) == 1 ? 15 : 1;
  for (int i = 0; i <= last; ++i) QHSCR(wkid, i, QHCOLO.R(5 + i), QHCOLO.R(21 + i), QHCOLO.R(37 + i));
  PSDUS(wkid, 3, 0);
}

namespace qhflags {
void set_defaults() { default_flags(); }
}  // namespace qhflags

void QHSETR() {
  every_setup();
  if (gState == 0) {
    IDSETR();
    gOdat[qho::kAutoGo] = 1;
  }
  default_flags();
  KUEXIT(QHEXIT);
  QHNEWS();
  const int wktype = QHDATA.I(qhd::kWkType);
  qhdispatch::set_workstation_type(wktype);
  if (wktype == 0) {
    if (gState == 0) gState = 1;
    return;
  }
  const bool first = gState < 2;
  if (first) {
    gState = 2;
    QHPINI();
    QHSTIN();
    QHWNDW(-900, 900, -900, 900, -900, 900);
  }
  gOdat[1] = qhflags::apply_detector_card(&gOdat[2], 0);
  gOdat[42] = qhflags::apply_detector_card(&gOdat[43], 27);
  gOdat[83] = qhflags::apply_detector_card(&gOdat[84], 54);
  if (gOdat[83] > 0) {
    // A DREC card naming QG presets the DST object switches from its flag.
    const int32_t qg = fortran::hollerith("QG  ");
    for (int p = 0; p < gOdat[83]; ++p)
      if (gOdat[84 + p] == qg) QHODST(qhflags::flag()[54 + 22]);
  }
  auto& f = qhflags::flag();
  for (int w = 1; w <= 243; ++w) f[243 + w] = f[w];
  std::string warning;
  gOdat[qho::kMode] = qhflags::decode_mode(gOdat[qho::kMode], warning);
  if (!warning.empty()) REPORT("QHSETR", 1, Severity::warning, warning);
  QHSTRI();
  if (first) {
    gState = 3;
    return;
  }
  QHBAT();
}
