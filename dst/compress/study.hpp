// The study mode of DC: per-event value statistics in banks of the
// job-statistics division, the ntuples and event prints, and the dictionary
// built from them at the end of the job.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /DCLINK/: 3-1142 structural links (DCIN, the DCID, DCIB, DCFL, DCRD,
// DCRE chains, the DCWI, DCDE, DCBI, DCBE tables), 1143-1145 reference
// links (DCBL at 1144, DCWL at 1145).
inline fortran::Common<1145> DCLINK;
XTAVO_JOB_BLOCK(DCLINK);

namespace dc {

constexpr int kIntTitles = 250, kRealTitles = 317;
// Word counts of the study banks.
constexpr int kIntValues = 256, kRealValues = 2048, kDenseWords = 131072;
constexpr int kIntTable = 2 * kIntValues + 4, kBitTable = 33, kRealTable = 2 * kRealValues + 2, kExpTable = 513;
constexpr int kWordTable = 2 * kDenseWords + 2, kByteTable = 257;

// /DCLINK/ words of the study banks.
inline int32_t& int_values(int t) { return DCLINK.I(3 + t); }    // DCID, t = 1..250
inline int32_t& int_bits(int t) { return DCLINK.I(253 + t); }    // DCIB
inline int32_t& real_values(int t) { return DCLINK.I(504 + t); } // DCRD, t = 1..317
inline int32_t& real_exps(int t) { return DCLINK.I(821 + t); }   // DCRE
// Dense-data part k (1 outer, 2 inner, 3 luminometer): word and byte tables.
int32_t& dense_words(int k);
int32_t& dense_bytes(int k);

// The QG version the study started with (0 before the first event).
int study_version();
void reset_study();  // a new job (tests)

// Where the dictionary lines go: one call per line.
using LineSink = std::function<void(const std::string&)>;
// The dictionary file header and its two count lines.
void dictionary_header(const LineSink& out, int index, int version, int ident);
// The dictionary lines of every quantity and dense-data part studied
// (the DST study when dst, the dense data when dense), the statistics
// printed and the compression table added up.
void dictionary_lines(const LineSink& out, bool dst, bool dense);

}  // namespace dc

void DCBAT();
void DCSETB();
void DCANAL();
void DCANAD();
void DCNTUP();
void DCINAN(int g, const int32_t* first, int nt, int stride, int nq);
void DCREAN(int g, const int32_t* first, int nt, int stride, int nq);
void DCDDAN(const int32_t* first, int n, int32_t* words, int32_t* bytes);
void DCHFRQ(int32_t value, int32_t* table, int32_t* counts, int nmax, int32_t& ndist);
void DCITOR(const int32_t* in, float* out, int n);

void DCFIN();
void DCPTAB(const std::string& title);
