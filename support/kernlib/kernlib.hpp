// kernlib: bit fields, word vectors, sorts, text, date and time.
//
// Conventions of the library:
// - word arrays are pointers to their first element; positions count from
//   1 where the library counts from 1 (IUCOMP returns 1 for the first word);
// - bits are numbered from 1 at the least significant end of a 32-bit word;
// - a count N <= 0 does nothing (functions then return 0 unless noted);
// - CHARACTER arguments are std::string_view (input) or std::string& (in
//   place / output); an output string keeps its length, which is the
//   declared length of the Fortran variable: results are blank-padded or
//   truncated to it.
// Routines that copy words of any type (UCOPY, VZERO, UFILL, VBLANK, ...)
// accept int32_t* and float* alike, and mixed.
#pragma once
#include <bit>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /SLATE/: 40 words of secondary results (GETENVF, DATIME, ...).
inline fortran::Common<40> SLATE;
XTAVO_JOB_BLOCK(SLATE);

namespace kernlib {

// A 4-byte word type: int32_t, uint32_t or float.
template <class T>
concept Word = sizeof(T) == 4 && std::is_trivially_copyable_v<T>;

// Word helpers behind the typed front ends below.
void copy_words(const void* a, void* b, int n);   // forward order
void fill_words(void* a, int n, int32_t w);
void reverse_copy_words(const void* a, void* b, int n);
void swap_words(void* a, void* b, int n);
void sortzv_words(const int32_t* a, int32_t* index, int n, int mode, int nway, int nsort);

// Fortran ISHFT: positive counts shift left, negative logically right;
// counts of 32 or more in either direction give 0.
constexpr uint32_t ishft(uint32_t w, int s) {
  if (s >= 32 || s <= -32) return 0;
  return s >= 0 ? w << s : w >> -s;
}

// --- Job time limit behind TIMEL ----------------------------------------
// Linux has no batch limit, so TIMEL counts down from a job time limit in
// CPU seconds: time left = limit - CPU seconds used by the process (and its
// waited-for children) since it started. The limit starts as the value of
// the environment variable XTAVO_JOB_TIME_LIMIT when that holds a positive
// number, else kDefaultJobTimeLimit (about 11.6 days, so the TSAFE check
// never fires by default); TIMEST or set_job_time_limit change it.
constexpr double kDefaultJobTimeLimit = 999999.0;
void set_job_time_limit(double seconds);
double job_time_limit();

// --- Clock for DATIME/DATIMH ---------------------------------------------
// By default the local time of the system; tests may freeze it.
void set_fixed_time(std::optional<std::tm> t);
std::tm local_now();

// ABEND calls this handler (if set) before it ends the program. The handler
// may flush or record; if it returns, ABEND still exits with status 1.
void set_abend_handler(std::function<void()> handler);

// SLEEPF hands its seconds to this hook instead of sleeping when one is set
// (tests of retry loops record the waits instead of waiting).
void set_sleep_hook(std::function<void(int)> hook);

}  // namespace kernlib

// ===================== Bits and bytes (bit 1 = LSB) =====================

int JBIT(int32_t iw, int j);              // bit j of iw, 0 or 1
void SBIT0(int32_t& ix, int j);           // clear bit j
void SBIT1(int32_t& ix, int j);           // set bit j
void SBIT(int32_t ia, int32_t& ix, int j);  // bit j of ix = low bit of ia
// nb-bit field starting at bit j, right-justified (ISHFT formula of the
// library: a field running past bit 32 gives the bits that exist).
int32_t JBYT(int32_t iw, int j, int nb);
// The low nb bits of ia into the field at j of ix; bits past bit 32 are lost.
void SBYT(int32_t ia, int32_t& ix, int j, int nb);
// The field at ja of ia into the field at j of ix.
void CBYT(int32_t ia, int ja, int32_t& ix, int j, int nb);
// JBYT(iw, j, nb) AND mask / OR mask.
int32_t JBYTET(int32_t mask, int32_t iw, int j, int nb);
int32_t JBYTOR(int32_t mask, int32_t iw, int j, int nb);
// iw with its field at j replaced by (field AND / OR the low nb bits of ia).
int32_t MBYTET(int32_t ia, int32_t iw, int j, int nb);
int32_t MBYTOR(int32_t ia, int32_t iw, int j, int nb);
int NUMBIT(int32_t iw);                   // number of one bits

// Continuous byte strings: bytes of nbits bits (1..32) stored one after the
// other from the most significant bit of source word 1 on, across word
// boundaries. BLOW expands nbytes of them into one word each, right-adjusted
// with zero fill; BUNCH packs nbytes right-adjusted bytes (their low nbits)
// into ceil(nbytes*nbits/32) words, the last one zero-padded. Bad counts do
// nothing.
void BLOW(const int32_t* source, int32_t* target, int nbytes, int nbits);
void BUNCH(const int32_t* source, int32_t* target, int nbytes, int nbits);

// Byte inversion of n 32-bit words in place (big-endian words).
void VXINVB(int32_t* ixv, int n);

// ============================ Word vectors ==============================

// B(i) = A(i), i = 1..n, forward order (overlap with B after A propagates,
// as the library's loop does).
template <kernlib::Word A, kernlib::Word B>
inline void UCOPY(const A* a, B* b, int n) { kernlib::copy_words(a, b, n); }
// B(i) = A(n+1-i); in place (a == b) reverses the vector.
template <kernlib::Word A, kernlib::Word B>
inline void UCOPIV(const A* a, B* b, int n) { kernlib::reverse_copy_words(a, b, n); }
// Integer negated copy: IX(i) = -IA(i).
void UCOPYN(const int32_t* ia, int32_t* ix, int n);
// Real negated copy: X(i) = -A(i).
void VCOPYN(const float* a, float* x, int n);

template <kernlib::Word A>
inline void VZERO(A* a, int n) { kernlib::fill_words(a, n, 0); }
// A(jl..jr) = 0.
template <kernlib::Word A>
inline void UZERO(A* a, int jl, int jr) {
  if (jr >= jl) kernlib::fill_words(a + (jl - 1), jr - jl + 1, 0);
}
// IV(jl..jr) = the word istuff.
template <kernlib::Word A, kernlib::Word S>
inline void UFILL(A* iv, int jl, int jr, S istuff) {
  if (jr >= jl) kernlib::fill_words(iv + (jl - 1), jr - jl + 1, std::bit_cast<int32_t>(istuff));
}
// A(1..n) = alpha.
void VFILL(float* a, int n, float alpha);
void VFILL(int32_t* a, int n, int32_t alpha);
// A(1..n) = four blanks.
template <kernlib::Word A>
inline void VBLANK(A* a, int n) { kernlib::fill_words(a, n, 0x20202020); }
// Swap A(i) and B(i), i = 1..n.
template <kernlib::Word A, kernlib::Word B>
inline void USWOP(A* a, B* b, int n) { kernlib::swap_words(a, b, n); }

void VADD(const float* a, const float* b, float* x, int n);   // X = A + B
void VSUB(const float* a, const float* b, float* x, int n);   // X = A - B
void VMUL(const float* a, const float* b, float* x, int n);   // X = A * B
void VSCALE(const float* a, float alpha, float* x, int n);    // X = A * alpha
void VBIAS(const float* a, float alpha, float* x, int n);     // X = A + alpha
float VDOT(const float* a, const float* b, int n);            // sum A*B (REAL sums)
// Cosine of the angle between A and B, clipped to +-1; a zero vector gives
// +-1 (the sign of the 0/0), n <= 0 gives 0.
float VDOTN(const float* a, const float* b, int n);
float VMOD(const float* a, int n);                            // |A|, 0 when the sum <= 0
float VDIST(const float* a, const float* b, int n);           // |A - B|
float VDIST2(const float* a, const float* b, int n);          // |A - B|^2
float VSUM(const float* a, int n);
int LVMAX(const float* a, int n);   // index of the first maximum, 0 when n <= 0
int LVMIN(const float* a, int n);   // index of the first minimum, 0 when n <= 0
int MINFZE(const float* a, int n);  // index of the first minimum, 1 when n <= 1
// First j with IVECT(j) == itext (word equality), 0 when none.
template <kernlib::Word T, kernlib::Word V>
inline int IUCOMP(T itext, const V* ivect, int n) {
  const int32_t w = std::bit_cast<int32_t>(itext);
  for (int j = 0; j < n; ++j)
    if (std::bit_cast<int32_t>(ivect[j]) == w) return j + 1;
  return 0;
}
// Search IVECT(1), IVECT(1+inc), ... up to IVECT(n) (n counts words) for
// itext: its position j in IVECT, 0 when absent or inc < 1.
int IUHUNT(int32_t itext, const int32_t* ivect, int n, int inc);
// C = A x B (three components; C may be A or B).
void CROSS(const float* a, const float* b, float* c);
// The angle b moved by multiples of 2 pi to within pi of a.
float PROXIM(float b, float a);

// =============================== Sorts ==================================

// Index sort of A through INDEX(1..n): mode < 0 integer keys, 0 Hollerith
// (unsigned word comparison), > 0 real; nway 0 ascending, else descending;
// nsort 0 sets INDEX to 1..n first, else the given INDEX selects the
// elements. The library's heap sort, so ties come out in its order (the
// descending order is the ascending one reversed).
template <kernlib::Word T>
inline void SORTZV(const T* a, int32_t* index, int n, int mode, int nway, int nsort) {
  kernlib::sortzv_words(reinterpret_cast<const int32_t*>(a), index, n, mode, nway, nsort);
}
// Sort the nr rows of A(nc, nr) (row k = words (k-1)*nc+1 .. k*nc) by the
// key in column |ncs|: increasing for ncs > 0, decreasing for ncs < 0.
// Rows with equal keys keep their order; NaN keys sort as the largest.
void SORTR(float* a, int nc, int nr, int ncs);
void SORTI(int32_t* a, int nc, int nr, int ncs);
void SORTD(double* a, int nc, int nr, int ncs);
// In-place ascending sorts; NaN values go to the end.
void FLPSOR(float* a, int n);
void INTSOR(int32_t* ia, int n);

// =============================== Text ===================================

int LENOCC(std::string_view chv);          // length without trailing blanks
void CLTOU(std::string& line);             // a-z to A-Z in place
void CUTOL(std::string& line);             // A-Z to a-z in place
// Last position of character ch in chv(jl:jr); jr + 1 when it is absent.
int ICFILA(char ch, std::string_view chv, int jl, int jr);
// First position of ch in chv(jl:jr); jr + 1 when absent.
int ICFIND(char ch, std::string_view chv, int jl, int jr);
// chsrc with every occurrence of the token replaced by text, into chtg
// (blank-padded or truncated to its length; an empty chtg takes the whole
// result). SLATE word 1 = number of characters of the result stored.
void CCOSUB(std::string_view chsrc, std::string_view token, std::string_view text,
            std::string& chtg);
// str with leading blanks removed and every run of blanks between words
// replaced by nspace blanks (0: all blanks removed), blank-padded to the
// length of str.
std::string SPACES(std::string_view str, int nspace);
// Number of blank-separated words, and word n (from 1; empty when absent).
int WORDS(std::string_view str);
std::string WORD(std::string_view str, int n);

// Characters to Hollerith: j characters per word (j > 4 means 4), the rest
// of each word blank; nch <= 0 (or j < 1) does nothing. Characters past the
// end of mch count as blanks.
void UCTOH(std::string_view mch, int32_t* ivj, int j, int nch);
// Hollerith with i characters per word into chv(1:nch); chv beyond nch is
// unchanged and nothing is written past its length.
void UHTOC(const int32_t* ivi, int i, std::string& chv, int nch);

// =========================== Date and time ==============================

// id = YYMMDD, it = HHMM of the local time; SLATE words 1-6 = full year,
// month, day, hour, minute, second.
void DATIME(int& id, int& it);
// Two Hollerith words each: "dd/mm/yy" and "hh.mm.ss".
void DATIMH(int32_t* nd, int32_t* nt);
// CPU seconds (user + system, own + children) since the first timer call.
void TIMEX(float& t);
// CPU seconds since the previous TIMED call (the first: since the first
// timer call).
void TIMED(float& t);
// Job time left: the job time limit minus the CPU time of the job so far
// (see set_job_time_limit).
void TIMEL(float& t);
// Set the job time limit (seconds) and start the TIMEX timer.
void TIMEST(float t);

// Job abort: flushes the logical units and ends the program with status 1.
[[noreturn]] void ABEND();

// Suspend the job for the given seconds (nothing for 0 or less).
void SLEEPF(int seconds);

// text = value of environment variable name (trailing blanks of name
// ignored), blank-padded to the length of text; SLATE word 1 = characters
// stored, 0 when the variable is not defined.
void GETENVF(std::string_view name, std::string& text);
// Set environment variable name (trailing blanks of name and value ignored);
// irc = 0 on success, else the system's error number (an empty or invalid
// name gives EINVAL).
void SETENVF(std::string_view name, std::string_view value, int& irc);
