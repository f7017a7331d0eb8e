// The CJ pattern recognition of the jet chamber: its steering, its result
// tree, the track banks and the routines through which other code reads
// CJ tracks, hits and end points.
//
// A CJ hit code is sign * (10000 * sector + point number), the sign the
// side of the drift solution (negative: the - side). Coordinates are global
// (cm), errors covariance elements (cm^2).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "framework/event_banks.hpp"
#include "tracking/jet/cj/cj_sector.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "fortran/job_state.hpp"

// Words of /CJLBKS/.
namespace cjl {
constexpr int kRaw = 3, kDigitsTop = 4, kDigits = 5, kPM = 24, kSW = 25, kSM = 45, k1S = 46, k2S = 47, kMM = 48,
              kHT = 49, kHS = 50, kST = 57, kME = 58, kTM = 59;
}  // namespace cjl

// /CJEPTS/: words 17-21 the helix of the track being fitted (common frame);
// 1-16 the pick-up's prediction in the next sector.
inline fortran::Common<21> CJEPTS;
XTAVO_JOB_BLOCK(CJEPTS);
// /CJFITC/ (card CJHDROP): the largest fractions of hits dropped in r-phi
// and z, and the cuts in errors of the two views.
inline fortran::Common<4> CJFITC;
XTAVO_JOB_BLOCK(CJFITC);
// /CJPIKC/ (card CJPIKCUT): the pick-up's r-phi and z roads in nominal
// resolutions, and its largest wire gap.
inline fortran::Common<3> CJPIKC;
XTAVO_JOB_BLOCK(CJPIKC);

namespace cjfit {
// /CJFITC/ words (card CJHDROP)
constexpr int kDropFracR = 1, kDropFracZ = 2, kDropCutR = 3, kDropCutZ = 4;
// /CJPIKC/ words (card CJPIKCUT)
constexpr int kPickRoadR = 1, kPickRoadZ = 2, kPickGap = 3;
}  // namespace cjfit

// Books the banks of a new track of ns segments and nh hits below CJTM:
// itrk its number, ierr 0 booked, 1 a bank could not be booked, 5 no track
// top bank. The addresses are left in /CJLTRK/ words 3-13.
void CJBKTK(int ns, int nh, int& itrk, int& ierr);
// Fills the momentum words 34-40 of a track bank from its helix.
void CJTKMO(int ltk);

// Access routines.
void CJFPTP(int itrk, float* par, float* cov, int& ierr);
void CJHITL(int itrk, int nmax, int& n, int32_t* codes);
void CJGETR(int itrk, int nmax, int& n, float* rres, float* zres, int& ierr);
void CJGTEP(int itrk, int iend, float* p, float* d, float& a, float& b, float* v1, float* v2, int& ierr);
void CJEPGT(int itrk, float* p, float& dp, float& s, int& icode, int& ierr);
void CJFAHI(int isect, int ipt, int iside, float* xyz, int mode, int& iok);
void CJFAEM(int isect, int ipt, int imode, float psi, float* e, int& iok);
void CJGETH(int nhit, const int32_t* codes, int mode, float* xyz, float* e, int& iok);
void CJGTRH(int itrk, int nmax, int mode, int& n, int32_t* codes, float* x, float* y, float* z, float* e6,
            int& ierr);
void CJFMIS(int isect, int nmax, int32_t* list, int& n);

// The entries the processor's method dispatch calls: the initialisation,
// run set-up and event of the conformal mapping, and the merging in and
// across sectors with its run listing.
void CJCOMI(int& iok);
void CJCOSR(int& iok);
void CJCOMX();
void CJMS2I(int& iok);
void CJMJ2I(int& iok);
void CJMJL2(int iprint, int& ipage, int& iline);

// Steering of one event and its printouts.
void CJDOAL(int& ierr);
void CJPSTE(int& ierr);
void CJMSTE(int& ierr);
void CJEPDO(int& ierr);
void CJPSUM();
void CJPTRK(int level);
// Start and end of the event's CJ processing.
void CJPBGN(int& ierr);
void CJPEND();

// The final fit of a track made of n segments (codes 10000 * sector +
// segment): ierr 0 stored, 1 no space, 2 too many segments or hits, 3 too
// few z points, 4 too few r-phi points, 5 no track top, 6 a segment with too
// many hits, 7 fit failure. mode goes into the track bank (word 2).
void CJSTRA(int n, const int32_t* list, const int32_t* codes, int& ierr, int mode);
// The hits to drop in r-phi (ndr of them in ldr) and in z (ndz in ldz).
void CJDRPH(int n, const float* resr, const float* resz, const float* sigr, const float* sigz, int& ndr,
            int32_t* ldr, int& ndz, int32_t* ldz);
// The points of n hits of one sector (signed point numbers) recomputed along
// the helix: x, y in the sector's drift frame, z, and the local crossing
// angle of the track in work. Nothing changes when the sector has no digits.
void CJXYZF(int isect, const int32_t* hits, int n, float kappa, float phi0, float d0, float tanl, float z0, float* x,
            float* y, float* z, float* work);
// The pick-up of further hits along a track in the next sector: the
// sector, the number of points and their signed numbers; ierr 0 searched,
// -1 too curved, -2 no search.
void CJEPPI(int n, const int32_t* codes, int& isect, int& nadd, int32_t* hits, int& ierr);
void CJHPIK(int isect, int iw1, int iw2, float px, float py, float cutr, float cutz, int nmiss, int& nadd,
            int32_t* hits);
// Common frame to the frame of sector isect (mode 1 drift, 2 sector frame).
void CJMTOD(int isect, int mode, const float* xm, float* xd);

// The cross-sector merging with the final fit, and the end point of a track.
void CJMERG(int& ierr);
// /CJMEVA/: the cross-sector merging's table of the event. Per segment
// (index n, from 0) its code, candidate flag (0 stays in its sector, 1
// candidate, 2 seed of a track, 3 attached, 4 attached mirrored, 5 seed
// mirrored) and used mark; the single candidates that pass 1 left with
// their records as stored and mirrored; the tracks with their segment
// lists, end records and status (1 live, 2 absorbed).
struct CjMergeTable {
  struct Single {
    int segment = 0;
    std::array<float, 40> rec{}, mirror{};
    float ratio = 0;  // stored over mirrored chi-square
    bool ok = false, mirror_ok = false, used = false;
    int later = -1;  // >= 0: the ratio is still to be taken, from the sector state kept there
  };
  struct Track {
    std::vector<int> list;
    std::array<float, 40> rec{};
    int status = 1;
  };
  std::vector<int32_t> code;
  std::vector<int> flag;
  std::vector<bool> used;
  std::vector<Single> singles;
  std::vector<Track> tracks;
  void clear();
  // The ratio of single c, taken now if it is still to be taken.
  float single_ratio(size_t c);
};
inline CjMergeTable CJMEVA;
XTAVO_JOB_VALUE(CJMEVA);
// The merging of the event on the table: pass 1 segment to segment, 2
// single candidates onto tracks, 3 single candidates with each other, the
// mirrorings chosen (CJMEOP), 4 track to track, the hand-over to the final
// fit (CJMEFI). A pass's ierr 1 is a list of more than 50 segments;
// CJMEFI's ierr is the final fit's error 1 or 2. CJMERA builds the table
// and runs them; ierr 1 no space for the tracks, 2 a dimension exceeded.
void CJMERA(int& ierr);
void CJMEP1(int& ierr);
void CJMEP2(int& ierr);
void CJMEP3(int& ierr);
void CJMEOP(int& ierr);
void CJMEP4(int& ierr);
void CJMEFI(int& ierr);
// End records of pieces (40 words: end 1, end 2), built (mode 0) or joined
// with par2 before (2) or after (3); the match test of two records.
void CJCURT(int n, const int32_t* list, const int32_t* codes, float* par, int mode, const float* par2, int& ierr);
void CJMTCH(const float* par1, const float* par2, int pass, int& match, float* work);
// The cuts of the merging and of the final fit with their cards.
void CJMERI();
// The run statistics of the CJ processor at the end of the job.
void CJQUIT();
void CJEPST(int itrk, float* p, float& dp, float& s, int& code, int& istat);
namespace cj {
// z of the end-plate facet of sector sec on the given side of its wire
// plane (+1, -1) at the global point (x, y), on the end tanl points to.
float end_plate_z(int sec, int side, float tanl, float x, float y);
}  // namespace cj
// The next wires a track would cross after its last hit (sectors signed by
// the side of the wire plane), and the nearest unassigned point on each.
void CJEPNW(int itrk, int nwmax, const float* helix, int& nw, int32_t* sects, int32_t* wires, int& istat1,
            int& istat2, int& ierr);
void CJEPLH(int nw, const int32_t* sects, const int32_t* wires, const float* circ, float* xy, int32_t* pts,
            int& ierr);
