// The ZEBRA bank store: stores, divisions, banks, link areas, structure
// routines, the I/O characteristic, phases and recovery, and the dumps.
//
// Addresses are LQ indices of the store they belong to. A bank at address L
// has its next link at LQ(L), up at LQ(L+1), origin at LQ(L+2), structural
// link j at LQ(L-j), and IQ(L-5) IDN, IQ(L-4) IDH, IQ(L-3) NL, IQ(L-2) NS,
// IQ(L-1) ND, IQ(L) status, IQ(L+1).. data. IQ(k) is LQ(k+8); Q(k) is the
// word IQ(k) read as REAL.
//
// Link arguments (the library's !L) are references to the caller's link
// word, which may be a word of a link area, a link inside the store or a
// plain variable: the store writes results there and, where the library
// does, records the word's address as a bank's origin.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fortran/fortran.hpp"
#include "fortran/job_state.hpp"

// ---------------------------------------------------------------------------
// /GCBANK/: the primary store, in GEANT's layout.
constexpr int kGcbankWords = 5000000;
inline fortran::Common<kGcbankWords> GCBANK;
XTAVO_JOB_BLOCK(GCBANK);
namespace gcbank {
constexpr int NZEBRA = 1;  // usable size handed to the store (4,999,000)
constexpr int GVERSN = 2;
constexpr int ZVERSN = 3;
constexpr int IXSTOR = 4;  // store index
constexpr int IXDIV = 5;   // event division
constexpr int IXCONS = 6;  // run-constants division
constexpr int FENDQ = 7;   // 16 fence words, 7..22
constexpr int LMAIN = 23;  // = LQ(1)
constexpr int LR1 = 24;    // = LQ(2)
constexpr int WS = 25;     // working space, = LQ(3)
constexpr int kNzebraDefault = 4999000;
}  // namespace gcbank
// The index of the store in /GCBANK/.
inline int ixstor() { return GCBANK.I(gcbank::IXSTOR); }

namespace zebra {
// Array index zero + i of word i of a view of a block of n words (checked
// builds stop on an index outside the block).
inline int view_word(const char* view, const char* block, int i, int zero, int n) {
#ifdef XTAVO_CHECKED
  if (i < -zero || i > n - 1 - zero) fortran::view_index_fault(view, block, i, -zero, n - 1 - zero);
#else
  (void)view, (void)block, (void)n;
#endif
  return zero + i;
}
}  // namespace zebra

// The three views of /GCBANK/. LQ(1) is word 23; IQ(k) = LQ(k+8).
inline int32_t& LQ(int i) { return GCBANK.w[zebra::view_word("LQ", "/GCBANK/", i, 21, kGcbankWords)]; }
inline int32_t& IQ(int i) { return GCBANK.w[zebra::view_word("IQ", "/GCBANK/", i, 29, kGcbankWords)]; }
inline float& Q(int i) {
  return reinterpret_cast<float&>(GCBANK.w[zebra::view_word("Q", "/GCBANK/", i, 29, kGcbankWords)]);
}

// /REBANK/: the message store, a secondary store of its own. Word 1 the
// usable size, 2 the store index, 3 the division-2 index, 4-19 fence,
// 20 = LQRE(1) the permanent link, working space from word 21.
constexpr int kRebankWords = 41000;
inline fortran::Common<kRebankWords> REBANK;
XTAVO_JOB_BLOCK(REBANK);
inline int32_t& LQRE(int i) { return REBANK.w[zebra::view_word("LQRE", "/REBANK/", i, 18, kRebankWords)]; }
inline int32_t& IQRE(int i) { return REBANK.w[zebra::view_word("IQRE", "/REBANK/", i, 26, kRebankWords)]; }
inline float& QRE(int i) {
  return reinterpret_cast<float&>(REBANK.w[zebra::view_word("QRE", "/REBANK/", i, 26, kRebankWords)]);
}

// ---------------------------------------------------------------------------
// Global blocks of the library.
inline fortran::Common<100> QUEST;  // /QUEST/ IQUEST(1..100)
XTAVO_JOB_BLOCK(QUEST);
inline int32_t& IQUEST(int k) { return QUEST.I(k); }

// /ZSTATE/: word 1 version (REAL), word 2 NQPHAS (phase: 0 initialisation,
// > 0 processing, < 0 termination), word 6 NQERR (set once ZFATAL ran).
inline fortran::Common<16> ZSTATE;
XTAVO_JOB_BLOCK(ZSTATE);
namespace zstate {
constexpr int QVERSN = 1, NQPHAS = 2, NQERR = 6;
}
// /ZTELLC/: word 1 trouble identifier, word 2 reply mode.
inline fortran::Common<2> ZTELLC;
XTAVO_JOB_BLOCK(ZTELLC);
// /ZUNIT/: 1 read unit, 2 print unit, 3 second print unit, 4 log unit.
inline fortran::Common<8> ZUNIT;
XTAVO_JOB_BLOCK(ZUNIT);
namespace zunit {
constexpr int IQREAD = 1, IQPRNT = 2, IQPR2 = 3, IQLOG = 4;
}
// /ZLIMIT/: lowest and highest bank address flagged by MZFLAG/MZMARK.
inline fortran::Common<2> ZLIMIT;
XTAVO_JOB_BLOCK(ZLIMIT);
// /ZDATIM/: date (YYMMDD) and time (HHMM) of the job start, set by MZEBRA.
inline fortran::Common<2> ZDATIM;
XTAVO_JOB_BLOCK(ZDATIM);

// Status-word bits (bit 1 = value 1).
constexpr int IQDROP = 25;
constexpr int IQMARK = 26;
constexpr int IQCRIT = 27;
constexpr int IQSYSX = 28;

// ---------------------------------------------------------------------------
// MZ: set-up.
void MZEBRA(int LIST);                // 0 defaults, -1/-2/-3 log choices
void MZEBRA(const int32_t* LIST);     // LIST(1)=n, (2) log level, (3) log unit, (4) print unit
void MZVERS();                        // IQUEST(1) = version x 10000
// FENCE .. LQ1 is the fence; LQ1 = LQ(1); LQR = first permanent reference
// link; LQW = first word of the working space; LQLIM2 = lowest word of
// division 2; LQLAST = last word of the store.
void MZSTOR(int32_t& IXSTOR, std::string_view NAME, std::string_view OPT, int32_t& FENCE,
            int32_t& LQ1, int32_t& LQR, int32_t& LQW, int32_t& LQLIM2, int32_t& LQLAST);
void MZDIV(int IXSTOR, int32_t& IXDIV, std::string_view NAME, int NW, int NWMAX,
           std::string_view OPT);
void MZLOGL(int IXSTOR, int LOGL);
void MZLINK(int IXSTOR, std::string_view NAME, int32_t& LAREA, int32_t& LREF, int32_t& LREFL);
void MZLINT(int IXSTOR, std::string_view NAME, int32_t& LAREA, int32_t& LREF, int32_t& LREFL);
void MZWORK(int IXSTOR, int32_t& DFIRST, int32_t& DLAST, int IFLAG);
void MZXREF(int IXFROM, int IXTO, std::string_view OPT);
int MZIXCO(int IX1, int IX2, int IX3 = 0, int IX4 = 0);
void MZEND();

// MZ: banks.
// NAME(1) IDH, (2) NL, (3) NS, (4) ND, (5..) I/O characteristic.
void MZLIFT(int IXDIV, int32_t& L, int32_t& LSUP, int JB, const int32_t* NAME, int nzero);
void MZBOOK(int IXDIV, int32_t& L, int32_t& LSUP, int JB, std::string_view ID, int NL, int NS,
            int ND, int IOD, int nzero);
void MZBOOK(int IXDIV, int32_t& L, int32_t& LSUP, int JB, std::string_view ID, int NL, int NS,
            int ND, const int32_t* IOD, int nzero);
void MZPUSH(int IXSTOR, int32_t& L, int INCNL, int INCND, std::string_view OPT);
void MZDROP(int IXSTOR, int32_t& L, std::string_view OPT);
void MZWIPE(int IXWIPE);
void MZGARB(int IXGARB, int IXWIPE);
void MZFLAG(int IXSTOR, int32_t& L, int IBIT, std::string_view OPT);
void MZMARK(int IXSTOR, int32_t& L, std::string_view OPT, int NID, const int32_t* IDLIST);
int MZVOLM(int IXSTOR, int32_t& L, std::string_view OPT);
void MZCOPY(int IXDVFR, int32_t& LENTRY, int IXDVTO, int32_t& LSUP, int JBIAS,
            std::string_view OPT);
void MZREPL(int IXDIV, int32_t& LIX, std::string_view OPT);
void MZNEED(int IXDIV, int NEED, std::string_view OPT);
void MZINQS(int IXSTOR);
void MZINQD(int IXDIV);

// MZ: I/O characteristics.
void MZFORM(std::string_view IDH, std::string_view FORM, int32_t& IXIO);
void MZIOCH(int32_t* IOWDS, int NWIO, std::string_view FORM);
// NAME as for MZLIFT, NWMM its size: the characteristic goes to NAME(5..).
void MZIOBK(int32_t* NAME, int NWMM, std::string_view FORM);
void MZIOTC(int IXSTOR, int L, int& NTYPE, int32_t* ITYPE);

// ---------------------------------------------------------------------------
// LZ/NZ/Z*: structure routines.
int LZFIND(int IXSTOR, int LLS, int IT, int JW);
int LZLONG(int IXSTOR, int LLS, int NW, const int32_t* ITV, int JW);
int LZFVAL(int IXSTOR, int LLS, float VAL, float TOL, int JW);
int LZBYT(int IXSTOR, int LLS, int IT, int JBIT, int NBITS);
int LZLAST(int IXSTOR, int LLS);
int LZHEAD(int IXSTOR, int LGO);
int LZFID(int IXDIV, int IDH, int IDN, int LGO);
int LZFIDH(int IXDIV, int IDH, int LGO);
int LZSCAN(int IXDIV, int LGO);
int NZBANK(int IXSTOR, int LLS);
int NZFIND(int IXSTOR, int LLS, int IT, int JW);
int NZLONG(int IXSTOR, int LLS, int NW, const int32_t* ITV, int JW);
void ZSHUNT(int IXSTOR, int LSH, int32_t& LSUP, int JB, int IFLAG);
void ZSORT(int IXSTOR, int32_t& LLS, int JKEY);
void ZSORTI(int IXSTOR, int32_t& LLS, int JKEY);
void ZSORTH(int IXSTOR, int32_t& LLS, int JKEY);
void ZSORV(int IXSTOR, int32_t& LLS, int JKEY, int NKEYS);
void ZSORVI(int IXSTOR, int32_t& LLS, int JKEY, int NKEYS);
void ZSORVH(int IXSTOR, int32_t& LLS, int JKEY, int NKEYS);
void ZTOPSY(int IXSTOR, int32_t& LLS);
void ZPRESS(int IXSTOR, int32_t& LLS);
void ZVERIF(int IXDIV, int IFLRTN, std::string_view TEXT);
// Hollerith words <-> the packed character codes of RZ directories
// (code(c1) + 64 code(c2) + 4096 code(c3) + 262144 code(c4)).
void ZHTOI(const int32_t* IH, int32_t* IV, int N);
void ZITOH(const int32_t* IV, int32_t* IH, int N);

// ---------------------------------------------------------------------------
// Phases, trouble and recovery.
// ZPHASE(0) starts the processing phase (NQPHAS = 1); negative values the
// termination. ZTELL(ID, IFLAG) sets /ZTELLC/, calls ZTELUS and carries out
// max(reply, IFLAG): 0 return, 1 back to QNEXTE (processing phase only,
// else as 2), 2 ZFATAM, 3 ZEND. A fatal store error during processing goes
// through ZTELL(99, 1); before it, the error stops the job (ZABEND).
void ZPHASE(int JPH);
void ZTELL(int ID, int IFLAG);
void ZFATAL();
void ZFATAM(std::string_view MSG);
void ZABEND();
void QNEXTE();
namespace zebra {
// A recovery point for one piece of interactive work (a typed command, a
// button's action): an event abandoned inside it comes back here and the
// work ends there, the session going on. False when that happened.
bool recovery_point(const std::function<void()>& work);
}  // namespace zebra
// The user exits ZTELUS, QNEXT and ZEND are the hooks of zebra::user_exits()
// below; the system sets them at start-up.

// ---------------------------------------------------------------------------
// DZ dumps, printed on the ZEBRA print unit (/ZUNIT/ word 2).
// DZSHOW options: B the bank, L its linear structure, V/D with dependents,
// S the next/up/origin words, Z data in hexadecimal; links ILINK1..ILINK2 and
// data words IDATA1..IDATA2 are shown (0 for both: all).
void DZSHOW(std::string_view TITLE, int IXSTOR, int L, std::string_view OPT, int ILINK1,
            int ILINK2, int IDATA1, int IDATA2);
void DZSNAP(std::string_view TITLE, int IXDIV, std::string_view OPT);
// Verifies the division(s); IQUEST(1) = number of faults found (0 = clean).
void DZVERI(std::string_view TITLE, int IXDIV, std::string_view OPT);
void DZSURV(std::string_view TITLE, int IXSTOR, int L);
void DZSTOR(std::string_view TITLE, int IXSTOR);
void DZAREA(std::string_view TITLE, int IXSTOR, std::string_view AREA, int32_t* LFIRST, int NWORDS,
            std::string_view OPT);
void DZCHST(std::string_view TITLE, int IXSTOR, int L, std::string_view OPT);
// Interactive display of a bank tree / of a division map, drawn through the
// graphics routines registered with zebra::set_graphics (coordinates 0..20
// in both directions); the locator picks a bank, status 0 leaves. Options
// as the library's: N (no documentation), C (colour), I (interactive).
void DZDISP(int IXSTOR, int L, std::string_view CHRZ, std::string_view OPT, int IWDISP,
            int IWMETA, int ILOCNR, int IWTYPE);
void DZDDIV(int IXDIV, int LDUMMY, std::string_view CHRZ, std::string_view OPT, int IWDISP,
            int IWMETA, int ILOCNR, int IWTYPE);

// ---------------------------------------------------------------------------
// Services for the file layers and for tests.
namespace zebra {

// The thrown object that carries a recovery to QNEXTE. Only QNEXTE and
// recovery_point catch it.
struct Recovery {
  int id;
};

// The user exits, set by the system at start-up (and by tests). Unset, the
// trouble call's exit does nothing, the recovery point stops with ZFATAM and
// the job end is the library's: ZPHASE(-1), MZEND, exit status 0, or ABEND
// after ZFATAL.
struct UserExits {
  std::function<void()> ztelus;  // ZTELUS: called by ZTELL, may set the reply
  std::function<void()> qnext;   // QNEXT: entered from QNEXTE
  std::function<void()> zend;    // ZEND: if it returns, the library's end follows
};
UserExits& user_exits();

// A view of any store: LQ/IQ/Q as in the primary store.
struct StoreView {
  int32_t* base = nullptr;  // base[i] is LQ(i)
#ifdef XTAVO_CHECKED
  int lo = 0, hi = -1;  // base[lo..hi]: the store's words, fence included
  const char* name = "a store";
#endif
  int32_t& LQ(int i) const { return base[word("LQ", i, 0)]; }
  int32_t& IQ(int i) const { return base[word("IQ", i, 8)]; }
  float& Q(int i) const { return reinterpret_cast<float&>(base[word("Q", i, 8)]); }

 private:
  int word(const char* v, int i, int shift) const {
#ifdef XTAVO_CHECKED
    if (i + shift < lo || i + shift > hi) fortran::view_index_fault(v, name, i, lo - shift, hi - shift);
#else
    (void)v;
#endif
    return i + shift;
  }
};
// Store of an index (store number in bits 27-30); base == nullptr if none.
StoreView view(int ix);
int store_number(int ix);
// Number of the division in a simple index (0 for a store index).
int division_number(int ix);

// Banks.
bool is_bank(int ixstor, int L);        // L is the address of a bank (live or dead)
bool is_live(int ixstor, int L);
int division_of(int ixstor, int L);     // 0 if L is in no division
int bank_first_word(int ixstor, int L); // LQ index of the bank's first word
int bank_words(int ixstor, int L);      // NIO+NL+ND+10
// Used region of a division: words [lfirst, lend). False if no such division.
bool division_used(int ixdiv, int& lfirst, int& lend);
// Every word a division may come to hold (division 2 down to its lower
// limit, division 1 up to division 2, another its window) written back in
// place, so that the system gives the process their memory now and not as
// the largest event so far reaches deeper. False if no such division.
bool claim_division_reach(int ixdiv);
// Sequential scan: given the index ln of a first word, returns the bank
// address (0 for a short dead region) and sets ln to the next first word.
int scan_next(int ixstor, int& ln, bool& dead);
// Uninitialised room for nw words at the growing end of a division, for a
// reader that writes whole banks into it; returns the first word's index
// (0 when the division cannot supply it; the fatal path is not taken).
int allocate(int ixdiv, int nw);

// I/O characteristics.
struct IoSector {
  int type;   // 0 undefined, 1 B, 2 I, 3 F, 4 D, 5 H, 6 reserve, 7 S
  int count;  // > 0 static, 0 dynamic (count in the preceding word), -1 rest of the bank
};
struct IoDesc {
  std::vector<IoSector> sectors;
  int repeat = 0;  // index into sectors where the walk restarts
  bool valid = true;
};
// Decodes a characteristic from its word 1 (bits 17-32 used; an immediate
// value < 8 with an empty upper half is accepted) and the following nio words.
IoDesc decode_ioch(const int32_t* words, int nio);
// The characteristic of bank L of a store.
IoDesc bank_ioch(int ixstor, int L);
// Walks nd data words with a characteristic; for every piece calls
// fn(type, first word (0-based), count). Count and control words of dynamic
// and self-describing sectors are reported as type 2; the unused rest of a
// bank as type 0.
void walk_ioch(const IoDesc& d, const int32_t* data, int nd,
               const std::function<void(int type, int first, int n)>& fn);
// The same walk for any callable, without a call through std::function
// per piece (the converters of the file layers).
template <class Fn>
void walk_sectors(const IoDesc& d, const int32_t* data, int nd, Fn&& fn) {
  int p = 0;
  size_t k = 0;
  int idle = 0;
  while (p < nd) {
    if (d.sectors.empty() || k >= d.sectors.size()) {
      fn(0, p, nd - p);
      return;
    }
    IoSector sc = d.sectors[k];
    int t = sc.type, n;
    if (t == 7) {
      uint32_t c = static_cast<uint32_t>(data[p]);
      fn(2, p, 1);
      ++p;
      int tt = c & 0xF;
      n = static_cast<int>(c >> 4);
      if (n == 0 || tt >= 8) {
        if (p < nd) fn(0, p, nd - p);
        return;
      }
      t = tt;
    } else if (sc.count == 0) {
      int c = data[p];
      fn(2, p, 1);
      ++p;
      if (c <= 0) {
        if (p < nd) fn(0, p, nd - p);
        return;
      }
      n = c;
    } else if (sc.count < 0) {
      n = nd - p;
    } else {
      n = sc.count;
    }
    int m = std::min(n, nd - p);
    if (m > 0) {
      fn(t, p, m);
      idle = 0;
    } else if (++idle > 64) {
      fn(0, p, nd - p);
      return;
    }
    p += m;
    ++k;
    if (k >= d.sectors.size()) {
      if (d.repeat >= static_cast<int>(d.sectors.size())) {
        if (p < nd) fn(0, p, nd - p);
        return;
      }
      k = static_cast<size_t>(d.repeat);
    }
  }
}

// Encodes a format text; returns the number of words (word 1 with bits 1-16
// as MZIOCH gives them) or -1 with the ZEBRA diagnostic in *err.
int encode_ioch(std::string_view form, int32_t* out, int maxw, std::string* err = nullptr);
// The characteristic MZFORM registered for a bank name; false if none.
bool format_for(int idh, std::vector<int32_t>& words);

// Verification of a division (or store, or compound index): number of faults.
int verify(int ixdiv, std::string_view opt, bool print);

// The graphics routines of the display bridge used by DZDISP and DZDDIV.
struct Graphics {
  std::function<void(int n, const float* x, const float* y)> polyline;
  std::function<void(int n, const float* x, const float* y)> fill_area;
  std::function<void(float x, float y, std::string_view text)> text;
  std::function<void(int ci)> line_color, fill_color, text_color;
  std::function<void(float h)> text_height;
  std::function<void(int wkid)> clear, update;
  // Request locator: istat 1 point chosen, 0 leave.
  std::function<void(int wkid, int lcdnr, int& istat, int& nt, float& px, float& py)> locator;
};
void set_graphics(const Graphics& g);

// Drops every store and resets the library to its state before MZEBRA (tests).
void reset_all();

}  // namespace zebra
