// Routines of other subsystems that the per-event chain and the commands call.
#pragma once
#include <cstdint>
#include <string>

// DST fix-ups (dst/fixups).
void QGFIX(int step);
void QGTOSI(const std::string& chswap, const std::string& chvrtx, int& ierr);
// Dense raw data (raw).
void DDRBAT(int level);
void DDUBAT();
// Silicon banks rebuilt from the DST (tracking/silicon).
void SIQGBU();
// Vertex blocks of the DST (dst).
void QGVRTX();
// Luminosity from the DST (forward/fd).
void LMDST();
// Event-type words (physics/selection).
void QVEVTY();
// Monte-Carlo truth for the display and its printing (dst).
void QVEXTR(int ixdiv, int32_t& ltree, const std::string& title);
void QVEXJE(int ixdiv, int32_t& ljets, const std::string& title);
void RPTREE(int itrack);
// The track source of CX and the input code of CS: 0 or 4 means the DST.
struct CxcntlBlock {
  int32_t source = 1;
};
inline CxcntlBlock CXCNTL;
struct CscxusBlock {
  int32_t input = 1;
};
inline CscxusBlock CSCXUS;

// The calibration database and run conditions (calib).
void QOGET(int ixdiv, int32_t& lsup, int jbias, const std::string& chpath, const int32_t* keys,
           const std::string& chopt);
void QOMOD(const std::string& chtop, int& idate, int& itime);
void SUBEAM(float* xyz, float* width, float* error, int& iflag);

// Position of a named GNRL word in the DST version read (0 when absent).
int gnrl_int_pos(const std::string& word);
int gnrl_real_pos(const std::string& word);
