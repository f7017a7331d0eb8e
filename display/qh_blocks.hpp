// The display package's own global blocks, addressed by word number from 1,
// and the event loop's state.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /QHDATA/: workstation state.
inline fortran::Common<17> QHDATA;
XTAVO_JOB_BLOCK(QHDATA);
namespace qhd {
constexpr int kWkType = 1, kPhigsOpen = 2, kMetaState = 3, kWkId = 4, kWkMeta = 5;
constexpr int kWinDz = 6, kWinLego = 7, kWinDedx = 8, kWinSir = 9, kWinSw = 10, kWinTof = 11, kConnId = 12, kMetaUnit = 13, kMetaOpen = 14, kColour = 15;
constexpr int kPersp = 16, kPerspDist = 17;
}  // namespace qhd

// /QHMETC/: the command line (80 characters) that drew the special picture
// on show, blank for the event picture; the metafile redraw re-executes it.
inline std::string QHMETC(80, ' ');
XTAVO_JOB_VALUE(QHMETC);
// Sets /QHMETC/ to a line, blank-padded or cut to 80 characters.
inline void set_qhmetc(const std::string& line) { QHMETC = (line + std::string(80, ' ')).substr(0, 80); }

// /QHCUTS/: cuts of the drawing routines.
inline fortran::Common<9> QHCUTS;
XTAVO_JOB_BLOCK(QHCUTS);
namespace qhc {
constexpr int kThCut1 = 1, kThCut2 = 2, kThOpt = 3, kPCut = 4, kPOpt = 5, kD0Cut = 6, kZ0Cut = 7;
constexpr int kNhcj = 8, kWwCut = 9;
}  // namespace qhc

// /QHCOLO/: 1-3 colour facilities, 4 the QHCOLOR card, 5-52 red, green and
// blue of colour indices 0-15.
inline fortran::Common<52> QHCOLO;
XTAVO_JOB_BLOCK(QHCOLO);

namespace qhco {
// /QHCOLO/ words: the colour facilities (1-3), QHCOLOR, red, green, blue of colour indices 0-15
constexpr int kFacilities = 1, kColor = 4, kRgb = 5;
}  // namespace qhco

// /QHLIDL/: the particle-identification overlays asked for.
inline fortran::Common<5> QHLIDL;
XTAVO_JOB_BLOCK(QHLIDL);

// /QHODAT/ words by name (the block itself is qhflags::odat()).
namespace qho {
constexpr int kAutoGo = 124, kScale = 125, kMode = 126, kFrame = 128, kStats = 129, kFillBox = 130;
constexpr int kAxes = 133, kHead = 134, kLogo = 135, kShowScale = 136, kFileName = 137, kPrimV = 138;
constexpr int kAuDz = 139, kAuDedx = 140, kAuTof = 141, kAuSir = 142, kAuSw = 143, kAuLego = 144;
constexpr int kBigHead = 145, kBgXy = 146, kBgSi = 147;
}  // namespace qho

// /QHOD/ words by name (the block itself is qhflags::od()).
namespace qhod {
constexpr int kCtrk = 1, kEcal = 2, kHcal = 3, kMuon = 4, kPres = 5, kTof = 6, kFdet = 7, kVrtx = 8;
constexpr int kColo = 9, kTcxy = 10, kTcsz = 11, kSiw = 12, kDte = 13;
}  // namespace qhod

namespace qhevent {
// The call state of the set-up: 0 before the first call, 1 after it without
// a workstation, 2 while the first call with one runs, 3 after that.
int setup_state();
// The argument of the last view update made by the event drawing (0: none
// yet), and the run and event drawn last.
int last_view_update();
// Whether the event of the current record (/CRO/ run and event) is the one
// the event drawing drew last.
bool drawn_now();
// The dense-data indices the last QHUNPK unpacked (empty: none).
const std::vector<int>& last_unpacked();
// The text lines the last header drew, in drawing order.
const std::vector<std::string>& header_lines();
// Back to a fresh job: set-up state, calibration flag, event drawn last.
void reset();
}  // namespace qhevent
