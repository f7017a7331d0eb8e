// The FT drift chambers: 8 chambers a side, 4 wires a chamber, each wire
// read by a DL300 module sampling its wire signals A and B and its pad 256
// times. Channel 2w-1 is A of wire w, 2w is B, 8+w the pad. Times count 20
// a sample.
//
// Banks of a side under FTPA (down-link 3 of FDPR/FDPL): FTHH with the hits
// FTHT per chamber, FTTC with the candidates FTHL, FTTS with the segments
// FTTF. Work banks of one FTBAT call under FTSA: FTDL with the samples
// FTDC, FTHF with the run lists FTHP/FTHX, and FD00 the DL300 values.
// Reference links of FTHP, FTHX, FTDC, FTHT and FTTF hold the address of a
// position inside a bank's data: the entry is the words after it.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /FTFFS/: the FT cards (see FTINIT); word 6 is set by none.
inline fortran::Common<28> FTFFS;
XTAVO_JOB_BLOCK(FTFFS);
namespace ftf {
constexpr int kPadStart = 2, kPadCount = 3, kStep = 8, kVarMax = 9, kSepMin = 10, kWeights = 12, kWindow = 18;
constexpr int kAbMax = 19, kMethod = 28;
constexpr int kWpn = 1, kZone = 4, kGws = 7, kStag = 11, kGlun = 17, kSsca = 20, kDebu = 22,
              kDiag = 23;  // read by none
}  // namespace ftf
// /FTLINK/ words (the block is declared in fd.hpp): the work banks and the
// event banks in hand.
namespace ftl {
constexpr int kSa = 3, kDl = 4, kHf = 6, kHp = 8, kHx = 9, kDc = 10, kHh = 11, kHt = 11, kTc = 21, kHl = 21;
constexpr int kTs = 30, kTf = 30;  // kHt + c, kHl + c, kTf + c for chamber c
}  // namespace ftl
// /FTCLDF/: FTCADF's temporary link area: 1-2 reserved, 3 the side bank,
// 4 FTCS.
inline fortran::Common<4> FTCLDF;
XTAVO_JOB_BLOCK(FTCLDF);
// /FDBLLT/: FTBLOW's temporary link area, 3 the input bank, 4 the output.
inline fortran::Common<4> FDBLLT;
XTAVO_JOB_BLOCK(FDBLLT);
// /FDDPFT/: FTPACK's link area: 3 + 4(c-1) + w the first-hit positions,
// 36 FTHH, 37 the FTHT in hand. /FDDUFT/: FTUNPK's, 4 the side block
// position, 5 the FT sub-block position.
inline fortran::Common<38> FDDPFT;
XTAVO_JOB_BLOCK(FDDPFT);
inline fortran::Common<6> FDDUFT;
XTAVO_JOB_BLOCK(FDDUFT);

namespace ft {
// Wire coordinates along the chamber and their stagger.
constexpr float kWireZ[4] = {-1.05f, -0.25f, 0.25f, 1.05f};
constexpr float kStagger[4] = {0.1f, 0.1f, -0.1f, -0.1f};
// Chamber of DL300 module m (1..32); wire (m-1) mod 4 + 1.
inline int chamber_of_module(int m) {
  static constexpr int k[8] = {4, 8, 3, 7, 1, 5, 2, 6};
  return m >= 1 && m <= 32 ? k[(m - 1) / 4] : 0;
}
// The pad byte (1 low, 2 high) of a chamber.
inline int pad_byte(int c) { return c == 1 || c == 4 || c == 5 || c == 8 ? 1 : 2; }
// The non-linearity coefficient of side and chamber.
constexpr float kLinearity = 0.75f;
// Time code and charge of a dense-data record word.
int32_t pack_record(int code, float time, float charge);
// Forget the job's memories (first calls, the FT-present flag): for tests.
void reset_state();
}  // namespace ft

// Steering, set-up and shared routines.
void FTTMAK();
void FTSADR(const std::string& option);
void FTZSPA(int32_t& l, int links, int words, int link_step, int word_step, const std::string& option);
void FTGHPL(int chamber, int channel, int& pos);
void FTGDAL(int chamber, int channel, int& pos);
// Raw data and corrections.
void FTDATA(int side);
void FTBLOW(int in, int32_t& out, int limit);
void FTUPHP(int side, int& nw, int& status);
void FTUPH0();
void FTUPH1(int nw, int& status);
void FTUPDA(int side, int nw, int& status);
void FTUPBY(const int32_t* in, float* out, int byte, int n, int max);
void FTRELN(int side);
void FTRLDL(float* x, int n, float p);
void FTSUBP(int side);
// Hits.
void FTHITS(int side);
void FTSEEK(int side, int chamber, int& nw);
// x points at X(1); with before, X(0) is x[-1].
void FTFHIT(const float* x, int n, int& f, int& l, float& t, float& q, int& ipk, float& xmax, bool before = false);
void FTDIFF(const float* x, float* d, int n);
void FTDIF2(const float* x, float* d, int n);
// pad: the position of the wire's pad array of n samples.
void FTPADP(int pad, int n, int p, float& sum, float& peak, int& offset);
// Candidates and segments.
void FTCAND(int side);
void FTSORT(int side, int chamber, int& n);
void FTLEAD(const int* first, const int* current, int& lead, float& time);
void FTTSEG(int side);
void FTFITS(int side, int chamber, int& n);
void FTDDIS(const float* d, float v12, float v34, float* dist, int* flags);
void FTFITL(int n, const float* z, const float* x, const int* flags, float& slope, float& intercept, int& dof,
            float& var, float& eslope, float& eintercept);
// Dense data.
void FTPACK(int side, int& pos, int free, int& present);
void FTCKPK(int side, int fdd, int& side_pos, int& ft_pos, int& found);
void FTUNPK(int side, int& status, int replace);
