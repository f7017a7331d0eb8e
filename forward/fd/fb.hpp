// The FB tube chambers: 4 quadrants a side of X, D and Y planes of 32
// tubes. Their blocks, bank descriptors and routines.
#pragma once
#include <cstdint>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /FBBPAR/: 11 bank descriptors of 5 words (name, links, structural
// links, data words, I/O characteristic): FBSI FBQU FBPL FBLI FBSP FBZC
// FBPA FBCS FBCQ FBCP FDCL.
inline fortran::Common<55> FBBPAR;
XTAVO_JOB_BLOCK(FBBPAR);
namespace fbb {
constexpr int kSide = 1, kQuad = 2, kPlane = 3, kLine = 4, kPoint = 5, kZeta = 6, kFbpa = 7, kCs = 8, kCq = 9, kCp = 10,
              kFdcl = 11;
inline int32_t* desc(int b) { return &FBBPAR.I(5 * (b - 1) + 1); }
}  // namespace fbb
// /FBLINK/: 1-2 system words, 3-4 FBSI right and left, 5 FBQU, 6 FBPL,
// 7 FBLI, 8 the peak tube of the line, 9 FBSP, 10-12 the X, D, Y lines,
// 13 FBZC, 14-15 work links.
inline fortran::Common<16> FBLINK;
XTAVO_JOB_BLOCK(FBLINK);
// /FBLINC/: 1-2 system words, 3 FBCS, 4 FBCQ, 5 FBCP, 6 a work link.
inline fortran::Common<6> FBLINC;
XTAVO_JOB_BLOCK(FBLINC);
// /FBWORK/: 1-3 side, quadrant, plane; 4-35 the plane's tube values,
// 36-67 their present flags (4-17 reused by the position finder).
inline fortran::Common<103> FBWORK;
XTAVO_JOB_BLOCK(FBWORK);
// /FBNUM/: pi, 1/sqrt(2), degrees to radians, radians to degrees.
inline fortran::Common<4> FBNUM;
XTAVO_JOB_BLOCK(FBNUM);
// /FBGPAR/: 1-8 the hardware quadrant of (side, quadrant); 9-200 the tube
// width codes and 201-392 the cumulative widths of table 3 (type - 1) + p;
// 393-416 the forward flags; 417-421 the FBZPLANE card; 422-430 FBNGEOM
// (offsets, widths and first channels of planes 1-3).
inline fortran::Common<430> FBGPAR;
XTAVO_JOB_BLOCK(FBGPAR);
// /FBCTL/: 1 FBFKWT, 2-22 FBZECAL, 23-33 FBCLUN, 34 FBUNDEAD.
inline fortran::Common<34> FBCTL;
XTAVO_JOB_BLOCK(FBCTL);

namespace fbctl {
// /FBCTL/ words: FBFKWT, FBZECAL (2-22: the count, then the algorithm codes), FBCLUN, FBUNDEAD
constexpr int kFkWt = 1, kZetaStudy = 2, kClun = 23, kUndead = 34;
}  // namespace fbctl

namespace fbg {
inline int32_t& hw_quadrant(int s, int q) { return FBGPAR.I(4 * (s - 1) + q); }
inline int table(int q, int p) { return 3 * ((q - 1) % 2) + p; }
inline int32_t& width_code(int q, int p, int t) { return FBGPAR.I(8 + 32 * (table(q, p) - 1) + t); }
inline int32_t& cum_width(int q, int p, int t) { return FBGPAR.I(200 + 32 * (table(q, p) - 1) + t); }
inline int32_t& forward(int s, int q, int p) { return FBGPAR.I(389 + 12 * (s - 1) + 3 * q + p); }
inline float& zplane(int k) { return FBGPAR.R(416 + k); }
inline float& offset(int p) { return FBGPAR.R(421 + p); }
inline float& width(int p) { return FBGPAR.R(424 + p); }
inline float& chan0(int p) { return FBGPAR.R(427 + p); }
}  // namespace fbg

// Set-up and calibration.
void FBKEY();
void FBNGM();
void FBCAED();
void FBCMAK(int side);
void FBMBK();
void FBMBKC();
// Event processing.
void FBDDIN();
void FBRWIN(int plane, int quadrant, int side, int* values, bool& found);
void FBPED(const int* raw, int* out, float& baseline);
void FBODGE(int& plane);
void FBDBG(const char* options, const char* text);
void FBLINE();
void FBLPOS();
void FBZETA(const int32_t* entry, const int* a, int direction, float* zeta, float* pos, int& ok);
void FBZED3(float* c);
void FBZED4(float* c);
void FBZEMC(float* c);
void FBZEPR(const float* c);
void FBZECA(const int* a);
void FBSPT();
void FBSPM();
void FBSPL();
void FBSP2();
void FBSP2F();
void FBOPLC();
void FBXYD(float* c, const float* e, float& chi2, float& delu, float& delv);
void FBZOUT();
// Dense data.
void FBPACK(int side, int& pos, int free, int& status);
void FBDATA(int side, int counts[12][32]);
void FBUN10(const int32_t* d, int n, int side, int& pos, int& status);
void FBUN16(const int32_t* d, int n, int side, int& pos, int& status);
void FBDGET(int plane, int quadrant, int side, int* values, int* flags);

namespace fb {
// The configuration table: 28 entries of key, algorithm, windows, 7
// numerator and 7 denominator weights.
const int32_t* entry(int k);
// The cards' defaults.
void card_defaults();
// Forget the job's memories (packer presence, experiment-8 message,
// loaded zeta coefficients).
void reset_state();
}  // namespace fb
