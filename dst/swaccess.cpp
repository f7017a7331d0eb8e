// Luminometer clusters and tracks: SIW blocks with the packed bank QGSL
// under the GNRL block bank, or the FDET blocks of older DSTs.
#include <cmath>
#include <cstdint>
#include <string>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

// Unpacks luminometer clusters and tracks into flat float arrays. The header version picks the
// source: from 407 on the SIW blocks and the packed QGSL bank, below that the FDET blocks chosen
// by a bit of their source word. The count routines give the range of valid numbers; the unpack
// routines take one such number and zero their output first. Offsets into QGSL come from SWQGPM,
// which QGSWIN fills for the layout version in the bank's first word, so it must run before a
// track or record is located. The variable here remembers that version, and -1 forces a refill.
int last_layout = -1;


// Bits a to b inclusive, counted from 1 at the low end: field(0x00050000, 17, 20) shifts by 16,
// masks with 0xF and gives 5. The full-width case has its own mask because shifting a 32-bit value
// by 32 is undefined.
uint32_t field(uint32_t w, int a, int b) {
  int n = b - a + 1;
  uint32_t mask = n >= 32 ? 0xffffffffu : ((1u << n) - 1u);
  return (w >> (a - 1)) & mask;
}

std::string i_(int w, int v) { return fortran::field(fortran::I(w, v)); }

int count(const char* name) {
  int n = 0;
  QGNBLK(name, n);
  return n;
}

// Asks QGFWRD for an integer word alone by passing 0 as the real position; rword does the reverse.
// A word that is not found comes back as 0, so callers can't tell it from a stored zero.
int iword(const char* name, int n, int pos) {
  int v = 0, oki, okr;
  float r;
  QGFWRD(name, n, pos, v, oki, 0, r, okr);
  return oki ? v : 0;
}

float rword(const char* name, int n, int pos) {
  int v, oki, okr;
  float r = 0;
  QGFWRD(name, n, 0, v, oki, pos, r, okr);
  return okr ? r : 0.0f;
}

// Number of the n-th FDET block whose SOUR has the given bit value, 0 if none.
int nth_fdet(int n, int32_t bit) {
  // A number below 1 matches nothing, because seen is already 1 at the first comparison; the
  // result is then 0, as it is for a number past the last match.
  int m = count("FDET"), seen = 0;
  for (int j = 1; j <= m; ++j)
    if (iword("FDET", j, QGFIPA.JFSOUR) & bit)
      if (++seen == n) return j;
  return 0;
}

int count_fdet(int32_t bit) {
  int m = count("FDET"), seen = 0;
  for (int j = 1; j <= m; ++j)
    if (iword("FDET", j, QGFIPA.JFSOUR) & bit) ++seen;
  return seen;
}

// In the 1-based counting of field() these are bits 20 and 25 of the FDET source word.
constexpr int32_t kClusterBit = 1 << 19, kTrackBit = 1 << 24;

// The GNRL block bank (-1 when absent) and the QGSL bank under it (0 when none).
int gnrl_bank() { return QGSFUN.I(qg::kGNRL) > 0 ? QGSFUN.I(qg::kGNRL) : -1; }
// The number of structural links is tested before link 4 is read, since a bank with fewer has no
// such link. A negative lg, as gnrl_bank returns for a missing bank, also gives 0.
int qgsl_bank(int lg) { return lg > 0 && IQ(lg - 2) >= 4 && LQ(lg - 4) > 0 ? LQ(lg - 4) : 0; }

// Data word k of QGSL, 0 beyond the bank.
uint32_t qw(int l, int k) { return k >= 1 && k <= IQ(l - 1) ? static_cast<uint32_t>(IQ(l + k)) : 0u; }

// n-bit fields, nf of them, packed from record word w0 on (w0 is 1-based in the record).
uint32_t packed(int l, int rec, int w0, int nbits, int idx) {
  uint64_t v = 0;
  // Fields run on across word boundaries, low bit first. With 15-bit fields, idx 2 starts at bit
  // 30: its two lowest bits are the top bits of word w0 and the other 13 are the low bits of word
  // w0 + 1.
  int first = idx * nbits;
  for (int b = 0; b < nbits; ++b) {
    int bit = first + b;
    uint32_t w = qw(l, rec + w0 + bit / 32);
    v |= static_cast<uint64_t>((w >> (bit % 32)) & 1u) << b;
  }
  return static_cast<uint32_t>(v);
}

}  // namespace

namespace qg {
// The layout number in the bank is a 4-bit value, so -1 can't equal it and the next QGSWIN call
// fills SWQGPM again.
void reset_sw_layout() { last_layout = -1; }
XTAVO_JOB_RESET(reset_sw_layout, kDst)
}  // namespace qg

void QGSWIN(int lvers) {
  if (lvers == last_layout) return;
  last_layout = lvers;
  // Every layout number other than 1 gets the second table. Entry 1, the number of words ahead of
  // the track words, is 8 in the first layout and 9 in the second.
  int v = lvers == 1 ? 1 : 2;
  SWQGPM.clear();
  SWQGPM.I(1) = v == 1 ? 8 : 9;
  for (int k = 2; k <= 9; ++k) SWQGPM.I(k) = k - 1;
  SWQGPM.I(10) = v == 1 ? 0 : 9;
  for (int k = 11; k <= 21; ++k) SWQGPM.I(k) = 1;
  const int a[] = {3, 2, 3, 1, 1, 112, 1, 2, 3, 6, 7, 8, 9, 10, 70, 79, 81, 83, 110, 111, 112,
                   1, 1, 3, 1, 1, 1, 1, 60, 9, 2, 2, 27, 1, 1, 1};
  // Fills entries 22 to 57. Those used below are 22, the length of a short record (3 words), 27,
  // the length of a long one (112 words), and 28, the place of the source word in a record (1).
  for (int k = 0; k < 36; ++k) SWQGPM.I(22 + k) = a[k];
  for (int k = 58; k <= 60; ++k) SWQGPM.I(k) = v == 1 ? 0 : 1;
}

namespace {
void report_version(const char* routine, int code) {
  REPORT(routine, code, Severity::success,
      "QG Version =" + i_(4, qg::header_version()) + ", N(SIW) =" + i_(4, count("SIW ")));
}
}  // namespace

void QGSWNG(int& n) {
  QGFUNS();
  n = qg::header_version() >= 407 ? count("SIW ") : count_fdet(kClusterBit);
  report_version("QGSWNG", 1);
}

void QGSWNT(int& n) {
  QGFUNS();
  n = 0;
  if (qg::header_version() < 407) {
    n = count_fdet(kTrackBit);
    return;
  }
  int lg = gnrl_bank();
  if (lg < 0) {
    REPORT("QGSWNT", 1, Severity::warning, "GNRL bank doesn't exist; can't get QGSL bank");
    return;
  }
  int ls = qgsl_bank(lg);
  // SWQGPM may still be empty here because this routine doesn't call QGSWIN, hence the fallback to
  // word 1. The count has four bits, so it can't exceed 15.
  if (ls > 0) n = static_cast<int>(field(qw(ls, SWQGPM.I(28) > 0 ? SWQGPM.I(28) : 1), 1, 4));
}

void QGSWTC(int itrk, float* values) {
  // The caller must provide four floats. They are cleared first, so every early return leaves
  // zeros.
  for (int k = 0; k < 4; ++k) values[k] = 0.0f;
  QGFUNS();
  if (qg::header_version() < 407) {
    int j = nth_fdet(itrk, kTrackBit);
    if (j == 0) return;
    values[0] = static_cast<float>(iword("FDET", j, QGFIPA.JFDTI1));
    values[1] = rword("FDET", j, QGFRPA.JFTHET) >= 1.57f ? 2.0f : 1.0f;
    values[2] = rword("FDET", j, QGFRPA.JFDE);
    values[3] = rword("FDET", j, QGFRPA.JFPHI);
    return;
  }
  int lg = gnrl_bank();
  if (lg < 0) {
    REPORT("QGSWTC", 1, Severity::warning, "GNRL bank doesn't exist; can't get QGSL bank");
    return;
  }
  // A bank without room for the link is reported as an error; a link that is there but empty makes
  // the test further down return without a message.
  if (IQ(lg - 2) < 4) {
    REPORT("QGSWTC", 3, Severity::error, "QGSL bank doesn't exist; can't get cluster");
    return;
  }
  int ls = qgsl_bank(lg);
  if (ls <= 0) return;
  uint32_t head = qw(ls, 1);
  QGSWIN(static_cast<int>(field(head, 17, 20)));
  int nt = static_cast<int>(field(head, 1, 4));
  if (itrk < 1 || itrk > nt) {
    REPORT("QGSWTC", 2, Severity::error, i_(12, itrk) + " is a bad cluster number (" + i_(2, nt) + " available)");
    return;
  }
  // Each track takes one word behind the header words. In the second layout track 2 is at 9 + 1 *
  // 1 + 1 = word 11.
  uint32_t w = qw(ls, SWQGPM.I(1) + (itrk - 1) * SWQGPM.I(19) + SWQGPM.I(20));
  values[0] = static_cast<float>(field(w, 1, 1) + 1);
  values[1] = static_cast<float>(field(w, 2, 2) + 1);
  // The divisors are the largest values of the bit fields, 2047 for 11 bits and 524287 for 19, so
  // a full field gives exactly the upper end of the scale.
  values[2] = static_cast<float>(field(w, 3, 13)) * 240.0f / 2047.0f;
  values[3] = 2.0f * fortran::pi<float> * static_cast<float>(field(w, 14, 32)) / 524287.0f;
}

void QGSWGC(int iclus, float* values) {
  for (int k = 0; k < 140; ++k) values[k] = 0.0f;
  // Gives the array 1-based indices: V(1) is values[0], and V(140) is the last float the caller
  // has to provide.
  auto V = [&](int k) -> float& { return values[k - 1]; };
  QGFUNS();
  if (qg::header_version() < 407) {
    int j = nth_fdet(iclus, kClusterBit);
    if (j == 0) return;
    float th = rword("FDET", j, QGFRPA.JFTHET);
    // The angle is folded so that both ends measure it from their own side of the axis: 3.10
    // becomes about 0.04 with end 2.
    bool back = th >= fortran::pi<float> / 2;
    V(1) = back ? 2.0f : 1.0f;
    V(5) = back ? fortran::pi<float> - th : th;
    V(11) = rword("FDET", j, QGFRPA.JFE);
    V(12) = rword("FDET", j, QGFRPA.JFDE);
    V(6) = rword("FDET", j, QGFRPA.JFDTHE);
    V(8) = rword("FDET", j, QGFRPA.JFPHI);
    V(9) = rword("FDET", j, QGFRPA.JFDPHI);
    V(24) = rword("FDET", j, QGFRPA.JFEPRE);
    int32_t pad2 = iword("FDET", j, QGFIPA.JFPAD2);
    V(13) = static_cast<float>(pad2 / 65536);
    // The low 16 bits count steps of 1/1024 above 992, so 32768 gives 32 + 992 = 1024. The upper
    // half of the same word went into V(13).
    V(118) = static_cast<float>(field(pad2, 1, 16)) / 1024.0f + 992.0f;
    V(25) = static_cast<float>(field(iword("FDET", j, QGFIPA.JFSOUR), 22, 24));
    V(28) = static_cast<float>(iword("FDET", j, QGFIPA.JFDTI2)) / 1.0e6f;
    uint32_t pad1 = iword("FDET", j, QGFIPA.JFPAD1);
    V(29) = field(pad1, 1, 10) * 22.0f / 1024.0f;
    V(30) = field(pad1, 11, 16) / 32.0f - 1.0f;
    V(31) = field(pad1, 17, 22) / 64.0f;
    V(32) = field(pad1, 23, 32) / 1024.0f;
    uint32_t dti1 = iword("FDET", j, QGFIPA.JFDTI1);
    for (int f = 0; f < 6; ++f) V(37 + f) = static_cast<float>(field(dti1, 1 + 5 * f, 5 + 5 * f));
    return;
  }
  report_version("QGSWGC", 11);
  int nsiw = count("SIW ");
  if (iclus < 1 || iclus > nsiw) {
    REPORT("QGSWGC", 1, Severity::error, i_(12, iclus) + " is a bad cluster number (" + i_(2, nsiw) + " available)");
    return;
  }
  int lg = gnrl_bank();
  // With no GNRL bank lg is -1 and ls becomes 0, so the words from the SIW block are still filled
  // before the return at the missing QGSL bank.
  int ls = qgsl_bank(lg);
  int nt = 0, ns = 0, lv = 0;
  if (lg < 0) {
    REPORT("QGSWGC", 2, Severity::warning, "GNRL bank doesn't exist; can't get QGSL bank");
  } else if (ls > 0) {
    uint32_t head = qw(ls, 1);
    nt = static_cast<int>(field(head, 1, 4));
    ns = static_cast<int>(field(head, 5, 10));
    lv = static_cast<int>(field(head, 17, 20));
    QGSWIN(lv);
  }
  uint32_t sour = iword("SIW ", iclus, QGSIPA.JSSOUR);
  int end = static_cast<int>(field(sour, 1, 1)) + 1;
  int pid = static_cast<int>(field(sour, 2, 4));
  float th = rword("SIW ", iclus, QGSRPA.JSTHET);
  V(1) = static_cast<float>(end);
  V(11) = rword("SIW ", iclus, QGSRPA.JSE);
  V(3) = rword("SIW ", iclus, QGSRPA.JSR);
  V(4) = rword("SIW ", iclus, QGSRPA.JSDR);
  V(32) = rword("SIW ", iclus, QGSRPA.JSLSHD);
  V(5) = end == 1 ? th : fortran::pi<float> - th;
  V(8) = rword("SIW ", iclus, QGSRPA.JSPHI);
  V(25) = static_cast<float>(pid);
  if (ls <= 0) {
    REPORT("QGSWGC", 3, Severity::warning, "QGSL bank doesn't exist; data partially unpacked");
    return;
  }
  // The SIW source word carries the number of the cluster's record in QGSL. Short records come
  // first, ns of them, then the long ones.
  int k = static_cast<int>(field(sour, 5, 11));
  int first = SWQGPM.I(1) + nt * SWQGPM.I(19);  // last word before the records
  // rec is the word before the record, so w(1) is its first word. With 9 header words, nt = 2 and
  // ns = 3, first is 11; record 2 has rec = 14, and record 5 has rec = 11 + 9 + 112 = 132.
  int rec = k <= ns ? first + (k - 1) * SWQGPM.I(22)
                    : first + ns * SWQGPM.I(22) + (k - ns - 1) * SWQGPM.I(27);
  auto w = [&](int n) { return qw(ls, rec + n); };
  auto lo = [&](int n) { return static_cast<float>(field(w(n), 1, 16)); };
  auto hi = [&](int n) { return static_cast<float>(field(w(n), 17, 32)); };
  uint32_t s = w(SWQGPM.I(28));
  // The record repeats the cluster number, end and PID of the SIW block. A mismatch in any of them
  // is reported, and unpacking goes on with the same record.
  if (static_cast<int>(field(s, 17, 23)) != iclus)
    REPORT("QGSWGC", 4, Severity::error,
        "Backlink (" + i_(3, field(s, 17, 23)) + ") of QGSL block" + i_(3, k) + " .NE. " + i_(3, iclus));
  std::string hex = fortran::field(fortran::Z(8, 8, s));
  if (static_cast<int>(field(s, 1, 1)) + 1 != end)
    REPORT("QGSWGC", 5, Severity::error, "Source word (" + hex + ") is not for end " + i_(1, end));
  if (static_cast<int>(field(s, 2, 4)) != pid)
    REPORT("QGSWGC", 6, Severity::error, "Source word (" + hex + ") with bad PID (should be" + i_(2, pid) + ")");
  V(13) = static_cast<float>(field(s, 5, 16));
  V(20) = static_cast<float>(field(s, 24, 28)) + 1.0f;
  V(109) = static_cast<float>(field(s, 29, 31)) - 3.0f;
  if (k > ns) {
    // Word 2 holds two 16-bit values in layout 1. Later layouts squeeze them into 8 bits each and
    // use the upper half for three more fields. Layout 0 leaves all of these at zero.
    if (lv == 1) {
      V(7) = lo(2) * 22.0f / 65535.0f;
      V(10) = hi(2) * 22.0f / 65535.0f;
    } else if (lv > 1) {
      V(7) = field(w(2), 1, 8) * 22.0f / 255.0f;
      V(10) = field(w(2), 9, 16) * 22.0f / 255.0f;
      V(120) = static_cast<float>(field(w(2), 17, 19));
      V(124) = static_cast<float>(field(w(2), 20, 22)) - 4.0f;
      V(123) = field(w(2), 23, 32) * 0.2f / 1023.0f - 0.1f;
    }
    // The 19 five-bit fields take 95 bits, words 3 to 5, and the 19 fifteen-bit ones take 285
    // bits, words 70 to 78. The single values therefore resume at words 6 and 79.
    for (int f = 0; f < 19; ++f) {
      V(33 + f) = static_cast<float>(packed(ls, rec, 3, 5, f)) + 1.0f;
      V(52 + f) = packed(ls, rec, 70, 15, f) * 120.0f / 32767.0f - 1.0f;
    }
    V(28) = lo(6) / 65535.0f - 0.5f;
    V(29) = hi(6) * 22.0f / 65535.0f;
    V(30) = lo(7) * 22.0f / 65535.0f;
    V(31) = hi(7) / 65535.0f;
    V(15) = lo(8) * 240.0f / 65535.0f;
    V(17) = hi(8) * 240.0f / 65535.0f;
    V(16) = lo(9) * 240.0f / 65535.0f;
    V(18) = hi(9) * 240.0f / 65535.0f;
    V(112) = lo(110) * 120.0f / 65535.0f;
    V(111) = hi(110) * 120.0f / 65535.0f;
    V(110) = static_cast<float>(field(w(111), 1, 5)) - 1.0f;
    V(2) = hi(111) * 520.0f / 65535.0f - 20.0f;
    V(114) = lo(112) * 120.0f / 65535.0f;
    V(113) = hi(112) * 120.0f / 65535.0f;
    // Maps 0 to 65535 onto -3 to 57; the eight values in words 79 to 82 share this scale.
    V(86) = lo(79) / 65535.0f * 60.0f - 3.0f;
    V(87) = hi(79) / 65535.0f * 60.0f - 3.0f;
    V(88) = lo(80) / 65535.0f * 60.0f - 3.0f;
    V(89) = hi(80) / 65535.0f * 60.0f - 3.0f;
    V(105) = lo(81) / 65535.0f * 60.0f - 3.0f;
    V(106) = hi(81) / 65535.0f * 60.0f - 3.0f;
    V(107) = lo(82) / 65535.0f * 60.0f - 3.0f;
    V(108) = hi(82) / 65535.0f * 60.0f - 3.0f;
  } else {
    // A short record has just three words, so most of the output stays zero. V(28) keeps the scale
    // it has in a long record but comes from the upper half of word 2.
    V(116) = static_cast<float>(field(w(2), 1, 12));
    V(28) = hi(2) / 65535.0f - 0.5f;
    V(115) = lo(3) / 65535.0f * 75000.0f;
    V(27) = hi(3) * 300.0f / 65535.0f - 150.0f;
  }
}
