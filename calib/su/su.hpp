// The run conditions (SU): corrected detector status per event, lists of
// unusable events, beam spot and processing pass, beam energy and hot
// calorimeter channels, from built-in tables and from the run-conditions
// database (top directory SUDB).
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /SULINK/: the package's link area; words 1-2 the store's bookkeeping,
// 3 the beam spot, 4 the beam energy, 5 the hot-channel list.
inline fortran::Common<5> SULINK;
XTAVO_JOB_BLOCK(SULINK);
namespace sulink {
constexpr int kBeam = 3, kEnergy = 4, kHot = 5;
}

// /SUFFRD/: the SUBEAM card, four characters as Hollerith; 0 when absent.
inline fortran::Common<1> SUFFRD;
XTAVO_JOB_BLOCK(SUFFRD);

namespace suf {
// /SUFFRD/ words (card SUBEAM)
constexpr int kSubeam = 1;
}  // namespace suf

// The package's initialisation entry.
void SUINIT();

// Detector status: the corrected status words of the current event, and
// the corrected pair of each subdetector.
void SUALL();
void SUUNPK(int& idstat, int& itstat, int ibit);
void SUCV(int& idstat, int& itstat);
void SUCJ(int& idstat, int& itstat);
void SUCZ(int& idstat, int& itstat);
void SUTB(int& idstat, int& itstat);
void SUPB(int& idstat, int& itstat);
void SUEB(int& idstat, int& itstat);
void SUPE(int& idstat, int& itstat);
void SUEE(int& idstat, int& itstat);
void SUHT(int& idstat, int& itstat);
void SUHS(int& idstat, int& itstat);
void SUHP(int& idstat, int& itstat);
void SUMB(int& idstat, int& itstat);
void SUME(int& idstat, int& itstat);
void SUFD(int& idstat, int& itstat);
void SUSI(int& idstat, int& itstat);
void SUSW(int& idstat, int& itstat);
// Jet-chamber and barrel lead-glass refinements (iflag 1: the pair was
// decoded from the header, 0: computed from the raw data).
void SUCJDO(int& idstat, int& itstat);
void SUEBDO(int& idstat, int& itstat, int iflag);

// Unusable events: iok 0 skips the event.
void SUSKIP(int& iok);
void SUPHYS(int& iok);

// Beam spot and processing pass.
int SUPASS();
void SUBEAM(float* vtx, float* wid, float* verr, int& iflag);
void SUSWBM(int run, int ib, float* bspm, float* ebspm, float* excm, float* eexcm, int& iflag);

// Beam energy (GeV), its error and the fill number.
void SUEBEA(float& ebeam, float& debeam, int& ifill);

// Hot calorimeter channels: ihot 3 no hot channel, 1 on a hot channel
// within its energy, 2 on a hot channel but more energetic; ierr 0 answered.
void SUHOTC(int idet, int iclus, int& ihot, int& ierr);
void SUHC96(int idet, int iclus, int& ihot, int& ierr, const std::string& top);
void SUHCDI(int& icode, int iclus, int& ihot, int& ierr, const std::string& top, float phi, float costh, float e);
void SUHCD2(int& icode, int iclus, int& ihot, int& ierr, const std::string& top, float phi, float costh, float e,
            int nsize, float dtheta, float dphi);

namespace su {
// The link area /SULINK/ declared to the store (once; SUINIT does it).
void declare_links();
// The package's remembered state (first calls, last directory, last run
// read) forgotten, as in a fresh job (tests, benchmarks).
void reset();
}  // namespace su
