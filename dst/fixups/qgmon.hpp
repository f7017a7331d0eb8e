// The DST monitoring histograms: the twelve watched types, each booked in
// //PAWC/QG/<type> and filled at the end of every event, and what their
// booking and filling routines share.
#pragma once

#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /QGANC/: the names of the booked types, "XXXX" for those not booked.
inline fortran::Common<12> QGANC;
XTAVO_JOB_BLOCK(QGANC);

// Type name's booking (action "BOOK") or filling routine.
void QGANGO(const std::string& name, const std::string& action);
// The set bits of iword counted in histogram id.
void QGHBIT(int id, int32_t iword);
// The header set (HEAD) or the header set and the rest (GNRL) booked.
void QGBGEN(const std::string& name);
void QGANHD();
void QGANGE();
// The other types' booking and filling routines.
void QGBOCT();
void QGANCT();
void QGBOPR();
void QGANPR();
void QGBOEC();
void QGANEC();
void QGBOTF();
void QGANTF();
void QGBOHC();
void QGANHC();
void QGBOMU();
void QGANMU();
void QGBOFD();
void QGANFD();
void QGBOVX();
void QGANVX();
void QGBOAT();
void QGANAT();
void QGBOSW();
void QGANSW();

// The FDET monitoring's pair record /QGFDC/: 1-2 the FDET clusters right
// and left, 3-4 the SIW clusters, 5-10 and 11-16 the FD records right and
// left, 17-22 and 23-28 the luminometer records; a record holds E, theta,
// phi, r, x, y.
inline fortran::Common<28> QGFDC;
XTAVO_JOB_BLOCK(QGFDC);
// /QGFDOF/: the face offsets of the FD and luminometer sides (never set:
// all 0).
inline fortran::Common<23> QGFDOF;
XTAVO_JOB_BLOCK(QGFDOF);
// The DST version: the QG header bank's identifier, 0 without one.
int IQGVNF();
// The right-left pairs of FDET (FK) and SIW clusters ir, il (0: none).
void QGFDRL(int ir, int il);
void QGSWRL(int ir, int il);
// A record (E, theta, phi, r, x, y) of side jside of "FD" or "SW" brought to
// the detector face, in place.
void QGFDCL(const std::string& chdet, int jside, float* rec);
// The FK radius acceptance of a cluster of source word jsour: ok2 beyond the
// inner radius, ok1 within both; theta folded beyond 1.5.
void QGFDST(int32_t jsour, float& theta, bool& ok1, bool& ok2);

namespace qgmon {
// The twelve types in their fixed order.
inline constexpr const char* kTypes = "HEADGNRLCTRKPRESECALTOF HCALMUONFDETVRTXATRKSIW ";
// The options every booking routine ends with.
void end_booking();
// Booking and filling in the current directory: the types share numbers
// (HEAD and GNRL 101-196), each directory keeps its own.
void book1(int id, const char* title, int nx, float lo, float hi, float vmx);
void book2(int id, const char* title, int nx, float xlo, float xhi, int ny, float ylo, float yhi, float vmx);
// A one-dimensional fill of x, a two-dimensional one of (x, y).
void fill(int id, float x);
void fill(int id, float x, float y);
// The case value of a muon candidate's CASE word: the highest nonzero digit
// repeated at a lower place, else the units.
int muon_case(int code);
// The saved states of the filling routines forgotten (tests).
void forget();
}  // namespace qgmon
