// The DST fix-up and monitoring subsystem: the routines the event chain,
// the I/O package and the QG processor call.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "dst/qgcs.hpp"
#include "fortran/common.hpp"
#include "tracking/central/dx/qgdx.hpp"
#include "tracking/siassoc/qgcs_tracks.hpp"
#include "fortran/job_state.hpp"

// /QGCFIX/: the fix-up control block. Word 128 the number of DST fix-ups
// applied to the current event (a positive count: the event's DST differs
// from the one read).
inline fortran::Common<132> QGCFIX;
XTAVO_JOB_BLOCK(QGCFIX);

// /QGCFIX/ words 1-2 the package version, 3-27 the catalogue codes, 28-52
// and 53-77 the QGFIX and QGNOFIX cards, 78-102 the calling sequence,
// 103-127 the fix-ups applied to the current event, 129 a blank word, 130
// "ALL ", 131-132 the run and event of the last call.
// /QGCHFX/: the catalogue, 25 texts of 60 characters (code, kind flag + D
// or M, description from character 8).
inline fortran::Common<375> QGCHFX;
XTAVO_JOB_BLOCK(QGCHFX);
// /QGCESM/: the EB smearing factor of card QGEBSM (1.0: by experiment).
inline fortran::Common<1> QGCESM;
XTAVO_JOB_BLOCK(QGCESM);
// /QGFDCT/: the FD fix-up cards QGFDBT, QGFBPOS (logical), QGFDFX (two
// logicals) and QGFDEMIN (real, 5.0).
inline fortran::Common<5> QGFDCT;
XTAVO_JOB_BLOCK(QGFDCT);
// /QGEDFX/: the FD energy fix-up's record of the event, words 2n-1 and 2n
// the energy of FDET cluster n before and after (room for 25 clusters).
constexpr int kQgedfxBlocks = 25;
inline fortran::Common<2 * kQgedfxBlocks> QGEDFX;
XTAVO_JOB_BLOCK(QGEDFX);

namespace qgfd {
// /QGFDCT/ words (cards QGFDBT, QGFBPOS, QGFDFX (2), QGFDEMIN)
constexpr int kFdbt = 1, kFbpos = 2, kFdfx = 3, kFdemin = 5;
// /QGCESM/ words (card QGEBSM)
constexpr int kEbSmear = 1;
}  // namespace qgfd

// The fix-ups of a step of the event chain: stage 0 applies the catalogue,
// stage 10 keeps the QGCO copy of the central tracks.
void QGFIX(int step);
// True when the fix-up of that code was applied to the current event.
bool QGFIXD(const std::string& code);
namespace qgfix {
// The fix-ups applied to the event at hand: the count of /QGCFIX/ word 128
// when its run and event (words 131-132) are the current ones, else none
// (an event read after processing was turned off has had no fix-up).
int applied_to_current_event();
}  // namespace qgfix

// The fix-ups of the catalogue.
// The silicon improvement of the DST tracks (fix-up SIZL).
void QGSIZL();
// Its steps: the first-call defaults and printout, every call the material
// and the first events' track prints; the QGTOSI card (1 'SX', 2 'SI'); the run's silicon model (/QGSIZC/ 111);
// the silicon hits of track itrk for data and simulation; the refit with
// silicon (helix and errors a into b); the tuning of the track without
// silicon (QGSIZT) and of the refit (QGSIZS); the obsolete version 1.00.
void QGSIZA();
// The material cylinders of /CTOCR/ for the experiment of the record.
void QGCTOC();
int QGSIZG();
void QGSIZH();
void QGSZDD(int itrk);
void QGSIZD(int itrk, const float* helix);
void QGSIZF(int itrk, int iflag, const float* ha, const float* ea, float* hb, float* eb);
void QGSIZT(int itrk, int iflag, float* h, float* e, int& nsi);
void QGSIZS(int itrk, int& iflag, float* h, float* e, int nsi);
namespace qgsizs {
// The first-call note forgotten (for tests).
void forget();
}  // namespace qgsizs
void QGSIZO();
namespace qgsizo {
// The job's call count and first-call state forgotten (for tests).
void forget();
}  // namespace qgsizo
// The n tracks with iflag >= 0 written into the CTRK blocks of the current
// set: helix h, errors e, momentum from the helix, nsi silicon hits in NHCV.
void QGSIZU(int n, const int* iflag, const float* h, const float* e, const int* nsi);
// A uniform number in (0, 1) and two standard Gaussian numbers from
// generator sequence 1.
float QGSZRU();
void QGSZRG(float& g1, float& g2);
// The generated particle itree of CTRK track itrk (0 for none or real
// data) and its helix at (x, y, z).
void QGTRTK(int itrk, float x, float y, float z, int& itree, float helix[5]);
namespace qgsizl {
// The job's state (calls, last event, run model, defaults) forgotten (for tests).
void forget();
// The generator seed of an event.
int32_t seed(int32_t ievt, int32_t irun);
}  // namespace qgsizl
// Simulation versions 133 and 134: track momenta scaled by a polynomial in
// the generated particle's log10(pT) (the factor of a charge and pT).
void QGPSCA();
float qgpsca_factor(float charge, float pt);
// Real-data track momenta scaled for the changes of the magnetic field, once
// an event.
void QGPMAG();
namespace qgpmag {
// No event scaled yet in the job by QGPMAG or QGPSCA (for tests).
void forget();
}  // namespace qgpmag
// Constrains in z to the primary vertex the tracks without a silicon z hit
// (all for ntrk 0, else the ntrk of list).
void QGZCON(int ntrk, const int* list, int& ierr);
// The dE/dx update after tracking changes (catalogue entry DXBT); status 0
// when done, else the reason nothing was changed.
void QGDXUP(int& status);
// The energy loss in the material in front of the jet chamber, for CTRK
// block itrk (0 all, 200 at most) of that mass, isign +1 to correct and -1
// to undo (mass 0: the pion's, or the mass saved when it was corrected).
void QGLOSC(int itrk, float mass, int isign);
// The energy de (GeV) a particle of momentum p, mass and dip tanl loses from
// radius r (cm) to the jet chamber in experiment iexp; ierr -1 for none.
void QGLOSS(int iexp, float r, float p, float amass, float tanl, float& de, int& ierr);
// /DXWORK/: the scratch block of the dE/dx update; words 601-800 the mass
// with which the energy-loss correction of track k was applied (0: none).
inline fortran::Common<800> DXWORK;
XTAVO_JOB_BLOCK(DXWORK);
// The TE times of the DTE blocks corrected (data of 1997 and 1998) or
// converted and smeared (simulation); QGTECS repairs the numbering of one
// MIP-plug hit, QGTETC gives the raw and corrected time of DTE block iblk.
void QGTEFX();
void QGTECS(int ith, int& iph, int& icap);
void QGTETC(int iblk, int& tdc, int& tdccor, int& ierr);
namespace qgte {
// The seed of an event's smearing, within the generator's range.
int64_t seed(int64_t run, int64_t event);
// The last call, the reference time and the run found forgotten (tests).
void forget();
}  // namespace qgte
void QGPEFX();
// EB cluster energy and angle correction for particle type ipart: mode 0
// every pure EB cluster from its blocks, 1 cluster iblk from its blocks, 2
// cluster iblk from ein and thin, 3 ein and thin into the outputs only.
void QGEBCO(int ipart, int imode, int iblk, float ein, float thin, float& eout, float& thout, float& sige,
            float& sigth);
// EB energy smearing of simulated events with that factor.
void QGEBSM(float factor);
// HCAL fix-ups: HB and HE tower energies (QGHTCO for the data of
// experiments 10 and 11, QGHTMC for simulated events), and the HP towers
// through the high-voltage trips of the run (QGHPGE imitates them in a
// simulated event of the assigned run, QGHPFI restores the energy of towers
// with one channel tripped).
void QGHTFX();
void QGHTMC();
void QGHPFX();
void QGHPGE(int irun);
void QGHPFI(int run);
// The high-voltage channels (0-2) on in run irun of the HP tower of HCAL
// block n, and of the tower at (theta, phi).
int QGHPHV(int n, int irun);
int QGHPCH(float theta, float phi, int run);
void QGHTCO();
// The corrected HB (det 1) or HE (det 2) cluster energy of the two
// simulation generations; 0 for an energy not above 0.
float QGHTEC(float e, int det);
float QGHTEQ(float e, int det);
namespace qghtfx {
// No simulated event corrected yet by QGHTMC (for tests).
void forget();
}  // namespace qghtfx
namespace qghp {
// A trip of the HP high-voltage sector (0-31) of an end (0 forward) over
// runs first to last; the list QGHPCH reads.
struct Trip {
  int end, sector, first, last;
};
std::vector<Trip>& trips();
// The trip intervals of 1998-2000 the list starts from.
extern const std::vector<Trip> kTripTable;
}  // namespace qghp
void QGFPFX();
// The right-hand gamma-catcher clusters of the KEMU24 and KEMU25
// simulations turned back by pi in azimuth.
void QGFEFX();
namespace qgfefx {
// The first-call message forgotten (for tests).
void forget();
}  // namespace qgfefx
void QGGCFX();
namespace fixups_pending {
// The factor of the last QGEBSM call (the catalogue's tests read it).
inline float ebsm_factor = -1.0f;
}  // namespace fixups_pending
// Makes current the DST tracks with silicon ("SI" r-phi and z hits, "si"
// and "SX" r-phi hits only) or without (blank), building the silicon
// version from QGCS the first time; chvrtx "CX" finds the vertices again
// with the silicon tracks. ierr 1 without DST, QGCS or its tracks, 2 when
// the build failed (the version without silicon stays current).
void QGTOSI(const std::string& chswap, const std::string& chvrtx, int& ierr);
// The current CTRK blocks printed with the state of the swap.
void QGPTRK();

// Cards, monitoring and the silicon banks under GNRL (the QG processor).
void QGFDIN();
void QGDXIN();
void QGFIXI();
void QGSICS();
void QGBOOH();
void QGANAL();

// The forward fix-ups of the current event's FDET blocks: the FK energy of
// clusters without a measured radius, the noisy presampler energy (data) and
// the gamma-catcher clusters of sectors dead in the assigned run (Monte Carlo).
void QGFDFX();
namespace qgfdfx {
// The job-long state of QGFDFX and QGFPFX forgotten (for tests).
void forget();
}  // namespace qgfdfx

// Actions of the /QG commands of the subsystem.
void QGCTRX();
void QGTOSX();
void QGDXBX();
// Smears the CTRK helices of a simulated event by the factors of /QGSMDR/
// about the true helices of the generated particles (fix-up SMGL), and a
// caller's helix of track itrk by its own factors.
void QGSMGL();
void QGSMGT(int itrk, const float fact[5], float helix[5]);
namespace qgsmgl {
// The first-call message and the last event smeared forgotten (for tests).
void forget();
}  // namespace qgsmgl
// The helix of a particle of momentum p and charge at vertex in field bz,
// and the point, momentum and charge of a helix.
void QGPTOO(const float vertex[3], const float p[3], float charge, float bz, float helix[5], int& ierr);
void QGOTOP(const float helix[5], float point[3], float p[3], float& charge, float bz, int& ierr);
// The z constraint to the primary vertex taken away from the constrained
// CTRK blocks (flag 1 when any was), and the primary vertex found again
// after the tracks changed (ierr 0 on success).
void QGZUNC(int& flag);
void QGFPRI(int& ierr);
// The z0 of CTRK block itrk as it would be without the z constraint.
void QGUNCZ(int itrk, float& z0);
// The two CTRK tracks itrk1, itrk2 of a V0 refitted in z to their common
// vertex: copies of their words (22 integers, 79 reals) without the
// primary-vertex z constraint and with the V0 vertex's, the vertex, the
// error of its z and the momenta there; the DST blocks are left as read.
// ierr 0, -1 a block missing, -2 no crossing, -3 the z refit failed, else
// the dE/dx update's code for the second track.
void QGV0ZF(int itrk1, int itrk2, const float pvtx[3], int32_t* iw1, int32_t* iw2, float* rw1, float* rw2,
            float v0vtx[3], float& sigz, float p1[3], float p2[3], int& ierr);
// The V0 vertex of two tracks' real words: the circles' crossing, its z
// from both tracks and the primary vertex pvtx, the arc lengths s and the
// momenta there; ierr -1 no crossing, -2 a degenerate vertex (no flight
// distance, a track without s-z correlation or measured at the crossing).
void QGV0Z(const float* rw1, const float* rw2, const float pvtx[3], float v0vtx[3], float& sigz, float s[2],
           float p1[3], float p2[3], int& ierr);
// /QGUCTK/: the CTRK blocks QGZUNC unconstrained in its last call (word 1
// the count, words 2-201 the first 200 blocks).
inline fortran::Common<201> QGUCTK;
XTAVO_JOB_BLOCK(QGUCTK);
namespace fixups {
// The vertex package's routines the fix-ups call. That package sits above
// them (it links them), so the program sets these; unset, no vertex is
// found (ISTAT -1) and no constraint removed (ISTAT 1).
struct VertexPackage {
  // The primary vertex of the tracks of the CX track source: the tracks
  // used (200 at most), the vertex, its packed covariance, four quality
  // words, two work arrays of 200 and the status (0 good).
  void (*CXFPRI)(int& ntrk, int32_t* itrk, float* xyz, float* cov, float* chi, float* chixy, float* chiz,
                 int& istat) = [](int& ntrk, int32_t*, float*, float*, float*, float*, float*, int& istat) {
    ntrk = 0;
    istat = -1;
  };
  // The words of a CTRK block copied with the z constraint taken away.
  void (*CXUNCZ)(int ni, int nr, const int32_t* iwin, const float* rwin, int32_t* iwout, float* rwout,
                 int& iflag) = [](int, int, const int32_t*, const float*, int32_t*, float*, int& iflag) {
    iflag = 1;
  };
  // The CX vertex finder run on the tracks of its track source.
  void (*CXBAT)() = [] {};
  // The CX track-source selection (0: the DST's tracks, unconstrained).
  int32_t& (*track_source)() = []() -> int32_t& {
    static int32_t none = 0;
    return none;
  };
};
inline VertexPackage vertex_package;
}  // namespace fixups

// The helix, covariance and momentum (px, py, pz) of CTRK block itrk at the
// reference point xp.
void QGMOVE(int itrk, const float xp[3], float helix[5], float cov[15], float pvec[3]);
// The three values packed in a CTRK MLLH word.
void QGCTMA(int iword, float& a, float& b, float& c);


