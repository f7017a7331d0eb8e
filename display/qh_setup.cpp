// The package's set-up: its detector-list and mode cards declared at
// initialisation and applied after the cards are read.
#include <array>
#include <cstdint>
#include <string>

#include "display/display.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_store.hpp"
#include "ffread/ffread.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"

namespace {
// /QHODAT/ words 1..147 (index 0 unused): counts, the three card lists, the
// mode and the display switches.
std::array<int32_t, 148> gOdat{};
bool gFirst = true;
}  // namespace

namespace qhflags {
int32_t* odat() { return gOdat.data(); }
}  // namespace qhflags

void QHINIT() {
  for (int w = 2; w <= 123; ++w) gOdat[w] = -999;
  gOdat[1] = gOdat[42] = gOdat[83] = 0;
  gOdat[126] = 300;
  FFKEY("DGEO", &gOdat[2], 40, "MIXED");
  FFKEY("QHGEOM", &gOdat[2], 40, "MIXED");
  FFKEY("DHIT", &gOdat[43], 40, "MIXED");
  FFKEY("QHHITS", &gOdat[43], 40, "MIXED");
  FFKEY("DREC", &gOdat[84], 40, "MIXED");
  FFKEY("QHRECON", &gOdat[84], 40, "MIXED");
  FFKEY("QHMODE", &gOdat[126], 1, "MIXED");
  QHAMPI();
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
}  // namespace

// The news banner, let through the limit on success messages.
void QHNEWS() {
  int limit = RECNTL.I(1);
  RECNTL.I(1) = 9999;
  for (const char* line : {"************   XTavo News   9/9/96  ****************     ",
                           "This is the new PHIGS-only version of XTavo", "New features in QH211 include:             ",
                           "1. SET/DST DTE 1 to display TE hits        ",
                           "****************************************************     ",
                           "Now initializing PHIGS; this may take a little time..."})
    REPORT("QHNEWS", 0, "S", line);
  RECNTL.I(1) = limit;
}

void QHSETR() {
  QHNEWS();
  if (gFirst) QHSTIN();
  gFirst = false;
  default_flags();
  gOdat[1] = qhflags::apply_detector_card(&gOdat[2], 0);
  gOdat[42] = qhflags::apply_detector_card(&gOdat[43], 27);
  gOdat[83] = qhflags::apply_detector_card(&gOdat[84], 54);
  auto& f = qhflags::flag();
  for (int w = 1; w <= 243; ++w) f[243 + w] = f[w];
  std::string warning;
  gOdat[126] = qhflags::decode_mode(gOdat[126], warning);
  if (!warning.empty()) REPORT("QHSETR", 1, "W", warning);
  QHSTRI();
}
