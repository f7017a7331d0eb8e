// TE: the tile end-cap scintillators, a timing detector read out by TDC and
// ADC channels. Per event the raw TERA tree becomes hits (the TDC values of
// one channel with its ADC value), and each TDC value a TECL bank with its
// time calibrated against the bunch-crossing signal.
#pragma once
#include <cstdint>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

constexpr int kTeMaxHits = 170;   // hits and raw entries of each kind
constexpr int kTeMaxValues = 10;  // TDC values of one hit

// /TE2/: the hit table of the current event.
struct Te2 {
  int32_t ntdc_hits;                   // hits opened by TDC entries
  int32_t reserved;                    // never set
  int32_t ntdc[kTeMaxHits];            // TDC values of the hit
  int32_t tdc_address[kTeMaxHits];
  int32_t adc_address[kTeMaxHits];
  int32_t tdc[kTeMaxHits][kTeMaxValues];
  int32_t adc[kTeMaxHits];
  int32_t tdc2[kTeMaxHits][kTeMaxValues];
  int32_t tdc_used[kTeMaxHits];        // per raw TDC entry
  int32_t adc_used[kTeMaxHits];        // per raw ADC entry
  int32_t tdc_address_copy[kTeMaxHits];
  int32_t k[kTeMaxHits], l[kTeMaxHits], n[kTeMaxHits];
  int32_t nhits;                       // all hits found (more may be found than are stored)
};
inline Te2 TE2{};
XTAVO_JOB_VALUE(TE2);

// /TE1/: the two lift descriptions (header 1-5, TECL 6-10), the card TEBA
// (11-30) and the card position of each process key (31-50).
inline fortran::Common<50> TE1;
XTAVO_JOB_BLOCK(TE1);
namespace te1 {
constexpr int kHeader = 1, kTecl = 6, kCard = 11, kKeys = 31;
}

// /TELK/: the raw tree (TERA, hit header, TDC bank, ADC bank, header link 3
// and the five lists); /TETLIN/: the TECL being filled.
inline fortran::Common<15> TELK;
XTAVO_JOB_BLOCK(TELK);
inline fortran::Common<3> TETLIN;
XTAVO_JOB_BLOCK(TETLIN);

// Fields of a TE address word: type K (bits 1-4), group L (5-12), channel
// N (13-18); bits 1-18 the CIA address.
inline int te_type(int32_t a) { return a & 0xF; }
inline int te_group(int32_t a) { return (a >> 4) & 0xFF; }
inline int te_channel(int32_t a) { return (a >> 12) & 0x3F; }
inline int32_t te_cia(int32_t a) { return a & 0x3FFFF; }
constexpr int32_t te_address(int k, int l, int n) { return (k & 0xF) | ((l & 0xFF) << 4) | ((n & 0x3F) << 12); }

void TEINIT();
void TESETR();
void TEBAT();
void TECAL();
void TEFIN();
void TEDROP();
void TESTAT(int& istat, int& iword);
// The calibrated time of one TDC value of channel (k, l, n).
void TECALB(int n, int k, int l, int bx, int tdc, int tdc2, int adc, int& time, int& out1, int& out2, int& ierr);

namespace te {
// The time offset and the time walk of a channel of type 1-3 at an ADC
// value; an index outside the offset tables gives no offset.
float offset(int k, int l, int n);
float walk(int k, int n, int adc);
}  // namespace te
