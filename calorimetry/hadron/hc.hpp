// The hadron calorimeter: barrel (HB) and end caps (HE), read out through
// towers (raw bank HTRA, calibration HT) and through the strips of the
// streamer-chamber layers (raw bank HSRA, calibration HS). HB and HE are
// twins: the same sub-processes, frame and bank tree, each with its own
// limits and geometry.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"

// /HCCCOM/: the 57-word constants block (I/O word, cards, strip constants).
inline fortran::Common<57> HCCCOM;
namespace hcc {
constexpr int kIoch = 1, kHBBA = 2, kHEBA = 7, kHTHIST = 13, kHTCDUMP = 14, kHSHIST = 15, kHSCDUMP = 16;
constexpr int kHMHIST = 17, kScale = 18, kHtgg2 = 19;
constexpr int kBarrelMuon = 20, kEndcapMuon = 27;      // 20-26, 27-33
constexpr int kBarrelClus = 34, kEndcapClus = 41;      // 34-40, 41-47
constexpr int kBarrelMuon2 = 48, kEndcapMuon2 = 53;    // 48-52, 53-57
}  // namespace hcc

// /HCCHAR/: the strip-layer digits of the access names S1 to S9.
inline std::string HCCHAR = "         ";

// The event routines' link areas: word 1 the flag, 2 reserved, links from 3.
inline fortran::Common<19> HTLINT;
inline fortran::Common<15> HSLINT;
inline fortran::Common<20> HBLINT;
inline fortran::Common<19> HELINT;
namespace htl {
constexpr int kHTRA = 3, kDown1 = 4, kData1 = 9;   // 9-11: the three tower data banks
}
namespace hsl {
constexpr int kHSRA = 3, kContainer = 5, kPart = 7, kWords = 8;
}
// Word roles of /HBLINT/ and /HELINT/ (the end cap has one strip layer less).
struct HcLinks {
  int hh, th, h1, sh, ch, pc, sc, mh, mu;
};
inline constexpr HcLinks kHBLinks{3, 4, 5, 6, 15, 16, 17, 18, 19};
inline constexpr HcLinks kHELinks{3, 4, 5, 6, 14, 15, 16, 17, 18};

// Calibration link areas: HTCT, HTAD, HTA1, HTHT, HTVS, HTGG; HSCT, HSBC,
// HSEC, HSBH, HSEH.
inline fortran::Common<6> HTCLNK;
inline fortran::Common<5> HSCLNK;
inline fortran::Common<5> HTINCO;
inline fortran::Common<5> HSINCO;

// The tower grid: 21 towers in theta by 48 half-wedges of 7.5 degrees.
constexpr int kTowers = 21, kHalfWedges = 48;
extern const float THETOW[kTowers];
extern const float DTHETO[kTowers];

// ---------------------------------------------------------------- frame

void HBINIT();
void HEINIT();
void HBSETR();
void HESETR();
void HBBAT();
void HEBAT();
void HBFIN();
void HEFIN();

// ---------------------------------------------------------------- calibration

void HTINIT();
void HSINIT();
void HTSETR();
void HSSETR();
void HTCALR();
void HSCALR();
void HTCAIN(const std::string& chtop, const int32_t* keys, const std::string& chopt);
void HSCAIN(const std::string& chtop, const int32_t* keys, const std::string& chopt);
void HTCADF();
void HSCADF();
void HTCFIL();
void HSCFIL();
// A tower address word split into side, half-wedge, tower and low part;
// geom gets theta, its half-width, the central phi, its half-width and the
// half-wedge and tower as reals (words 5, 6 untouched). ierr 1 when invalid.
void HTUNPT(int32_t ihtea, int& iside, int& ihw, int& itow, int& ilow, float* geom, int& ierr);
// The ADC value and calibrated energy of a tower data word (-1 when hot).
void HTCALE(int32_t iraw, int ihw, int itow, float& eadc, float& e);
// True when the strip word is in the hot-strip bank at l.
bool HSHOTS(int32_t icode, int l);

// ---------------------------------------------------------------- steps

void HTHVMO();
void HTGNCR();
void HBMPFL();
void HEMPFL();
void HBMWIN();
void HBRHIT();
void HERHIT();
void HBTCLU();
void HETCLU();
void HBSCLU();
void HESCLU();

namespace hc {
// Forgets the first-call state of the calibration fill (a new job).
void reset_state();
}  // namespace hc
