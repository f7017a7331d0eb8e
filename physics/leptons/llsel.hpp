// The LL class blocks: the cut-failure flags and counting modes of the
// Bhabha and electron-pair classes, the trigger-definition state and the
// routines of the preselections, vetoes, classes, trigger tests and the
// end-of-job summary.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fortran/common.hpp"
#include "physics/leptons/leptons.hpp"
#include "physics/leptons/llmm.hpp"
#include "fortran/job_state.hpp"

// /LLCTBH/: 1-9 the Bhabha cut failures of the event, 10-18 their counting
// modes (1 count when failed, 2 when passed).
inline fortran::Common<18> LLCTBH;
XTAVO_JOB_BLOCK(LLCTBH);
// /LLCTEP/: the same for the electron-pair class.
inline fortran::Common<18> LLCTEP;
XTAVO_JOB_BLOCK(LLCTEP);
// /LLTDF/: the LL copy of the trigger and pre-trigger definitions.
inline fortran::Common<28> LLTDF;
XTAVO_JOB_BLOCK(LLTDF);
namespace lltdf {
constexpr int kUsed = 1, kAlone = 5, kPreUsed = 9, kPreAlone = 11, kTofMe = 13, kTmMe = 14, kPemTm = 15,
              kTtPem = 16, kCvEb = 17, kDefined = 18, kChanged = 19, kLoaded = 20, kPreInfo = 21, kPemRl = 22,
              kTttoBebs = 23, kToemWedge = 24, kPemmuCv = 25, kTo1Me = 26, kEbloTm = 27, kEeprMe = 28;
}  // namespace lltdf

// Bhabha class.
void LLBFIL();
float LLNWMZ(float cost);
// Electron-pair class and its helpers.
void LLCLTR(int k, int& itrk, int& nmatch, int& mode, float& pq, float& psum, float& dphi, float& dthe);
void LLECCU(float c1, float c2, float& cut1, float& cut2);
void LLESCU(float c, float& cut);
void LLEPCU(float c, float& cut);
void LLEPOQ(const float e[3], const float theta[3], const float phi[3]);
float LLOPAN(float theta1, float phi1, float theta2, float phi2);
float LLTHVZ(float theta, float zv);
void LLCWAB(const float theta[2], const float e[2], int& iflag);
void LLEP4V(float v[9]);
// Trigger tests.
void LLTRD(int32_t iword);
// End of job.
void LLFIN();
void LLFSTA(int lun);
void LLPRBH(int lun);
void LLPRB2(int lun);  // the second entry of the Bhabha printer
void LLPREP(int lun);
void LLPRMP(int lun);
void LLPRTP(int lun);

namespace ll {
// Row-wise ntuple id booked in //PAWC/LL, written through to the LL
// directory of the histogram file when that file is open.
void book_row_ntuple(int id, const std::string& title, const std::vector<std::string>& tags, int nprime);
// The saved definition names of the trigger tests forgotten (tests).
void reset_trigger_names();
}  // namespace ll
