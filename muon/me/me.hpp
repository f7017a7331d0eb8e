// The muon end-cap processor (ME): four strip chambers of four planes, two
// at each end, each plane read out in six regions. Strips become clusters
// and plane coordinates, coordinates become segments and tracks.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// The steering cards and the words derived from them.
inline fortran::Common<6> METUNE;   // ROAD, QUAD, SGMM, SGMC, COSM, HIT2
XTAVO_JOB_BLOCK(METUNE);
inline fortran::Common<15> MEHIS;   // 1-7 keys, 8-14 switches, 15 any selected
XTAVO_JOB_BLOCK(MEHIS);
inline fortran::Common<11> MECALO;  // 1-5 record names, 6 count, 7-11 switches
XTAVO_JOB_BLOCK(MECALO);
inline fortran::Common<2> NMEDB;    // 1 the MEDBAX card, 2 directories to read
XTAVO_JOB_BLOCK(NMEDB);
inline fortran::Common<6> MEFLIN;   // 1-5 units, 6 count
XTAVO_JOB_BLOCK(MEFLIN);
inline fortran::Common<6> MEFLOU;
XTAVO_JOB_BLOCK(MEFLOU);
inline fortran::Common<1> MEDRP;
XTAVO_JOB_BLOCK(MEDRP);
inline fortran::Common<6> MEDICX;   // NEWC, HDEL, XYHI, XYLO, ZSIG, DABS
XTAVO_JOB_BLOCK(MEDICX);
inline fortran::Common<4> MEFORC;
XTAVO_JOB_BLOCK(MEFORC);
inline fortran::Common<10> MEVALI;  // 1-7 validity key, 8-10 first event
XTAVO_JOB_BLOCK(MEVALI);
inline fortran::Common<6> MEPASS;
XTAVO_JOB_BLOCK(MEPASS);
inline fortran::Common<8> MECORR;   // 1-6 card, 7-8 correlation switches
XTAVO_JOB_BLOCK(MECORR);
inline fortran::Common<6> METUSE;
XTAVO_JOB_BLOCK(METUSE);
inline fortran::Common<6> MEDUSE;
XTAVO_JOB_BLOCK(MEDUSE);
inline fortran::Common<6> MEPUSE;
XTAVO_JOB_BLOCK(MEPUSE);
inline fortran::Common<4> MEFORM;   // I/O descriptors of MEMC, MEUN, MESG, METP
XTAVO_JOB_BLOCK(MEFORM);
// /MEDBAX/: word 1 the card's directory, 2-3 the list read.
inline std::string MEDBAX[4] = {"", "    ", "    ", "    "};
XTAVO_JOB_VALUE(MEDBAX);

namespace mec {
// /METUNE/ words (card METUNE)
constexpr int kRoad = 1, kQuad = 2, kSgmm = 3, kSgmc = 4, kCosm = 5, kHit2 = 6;
// /MEDICX/ words (card MEDICX)
constexpr int kNewc = 1, kHdel = 2, kXyhi = 3, kXylo = 4, kZsig = 5, kDabs = 6;
// /MECORR/ words: MECORRLN (1-6), the correlation switches
constexpr int kCorrln = 1, kCorrSwitch = 7;
// /MEVALI/ words: MEVALID (1-7), the first event
constexpr int kValid = 1, kFirstEvent = 8;
// /MEPASS/ words (card MEPASS2)
constexpr int kPass2 = 1;
// /MEHIS/ words: MEHIST keys (1-7); the switches are meh::Key
constexpr int kHistKeys = 1;
// /MECALO/ words: the record names (1-5), their count, the switches
constexpr int kCaloNames = 1, kCaloCount = 6, kCaloSwitch = 7;
// /NMEDB/ words: the MEDBAX card, the directories to read
constexpr int kDbax = 1, kDbDirs = 2;
// /MEFLIN/ words: the units (1-5), their count
constexpr int kFlinUnits = 1, kFlinCount = 6;
// /MEFLOU/ words: the units of MEFLOUT (1-5), their count
constexpr int kFloutUnits = 1, kFloutCount = 6;
// /MEDRP/ words (card MEDROP)
constexpr int kDrop = 1;
// /MEFORC/ words (card MEFORCE)
constexpr int kForce = 1;
}  // namespace mec

namespace meh {
enum Key { kNtrk = 8, kXhit, kYhit, kActv, kUz, kCrln, kNtup, kAny };
}

// /MELINK/: the link area of the store (words 3-20).
inline fortran::Common<20> MELINK;
XTAVO_JOB_BLOCK(MELINK);
namespace mel {
constexpr int kMERA = 3, kMEPL = 4, kMEQD = 5, kMELC = 6, kMEMC = 7, kMEID = 8, kMEUN = 9, kMESH = 10,
              kMESG = 11, kMETR = 12, kMECT = 13, kMECN = 14, kMESI = 15, kMESF = 16, kMEDR = 17,
              kMEGM = 18, kMETP = 20;
}
// /MEDLNK/: the pattern recognition's own links (5-8 the projections).
inline fortran::Common<8> MEDLNK;
XTAVO_JOB_BLOCK(MEDLNK);

// Plane geometry: chamber, x or y measuring, parallel or perpendicular,
// the sign of the depth offset.
namespace mepl {
inline int chamber(int ipl) { return (ipl - 1) / 4 + 1; }
bool measures_y(int ipl);
bool parallel(int ipl);
int depth_sign(int ipl);
// The region code of a coordinate: 6 (pair - 1) + region, negative on y planes.
inline int qid(int ipl, int iqd) { return (6 * ((ipl - 1) / 2) + iqd) * (measures_y(ipl) ? -1 : 1); }
}  // namespace mepl

// Protocol entries.
void MEINIT();
void MEDEFF();
bool MELINT();
void MESETR();
void MECALR();
void MEBAT();
void MESTAT(int32_t& istat, int32_t& itstat);
void MEHVST(int32_t hv1, int32_t hv2, int32_t& noff, int32_t& nbad);
void MEDROP();
void MEWIPE();
void MEFIN();

// Calibration.
void MECLNK();
void MEGINI();
void MEUPCO(const std::string& chopt);
void MEDABS();
void MECFLI(int lun);
void MECFLO(int lun);
void MECHCO();
void MECARZ();
// The word of a survey point name in MESI or MESF; 0 with IERR 1-4.
int MESVNO(const std::string& name, const std::string& bank, int& ierr);

// Clusters and coordinates.
void MECLUS();
void MEDICN();
void MESTCO(int ipl, int iqd, float s, float& x, float& z);

// Pattern recognition: IRET > 0 asks for a second pass.
void MEPATR(int& iret);
void MESEG(int iproj, int& istat);
void MEINDX(int32_t* indx);
int MEDUMZ(float q1, float z1, float q2, float z2);
void MELSF(int iproj);
void MEBITS(int& mask, int iproj, int np);
void MEDIRC(int& iout);
void MECOMB(int& iok, int iflag);
bool MECRLN(int newlp, float phx, float phy);
void MECRPL(int iend, int mask, int idh);
void MENTUP();
// /MEQUAD/: the quadrant identifiers of the segment being fitted.
inline fortran::Common<8> MEQUAD;
XTAVO_JOB_BLOCK(MEQUAD);

namespace me {
// The per-job first-call state forgotten (tests).
void reset_state();
// Position 1-8 of a chamber layer in its projection's stack (1 nearest the
// interaction point) from the magnitude of a quadrant identifier; 0 outside 1-48.
int stack_position(int q);
// True where the xz view's strips are the parallel ones at a stack position 1-8.
inline bool xz_parallel(int newlp) {
  static constexpr bool kXz[8] = {false, true, false, true, true, false, true, false};
  return newlp >= 1 && newlp <= 8 && kXz[newlp - 1];
}
// The reference planes of the two ends.
constexpr float kRefZ = 539.55f;
}  // namespace me
