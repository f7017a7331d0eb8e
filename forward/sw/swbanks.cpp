// The luminometer's cluster bank SWGC (140 reals per cluster) and trigger
// cluster bank SWTC (4 reals per trigger cluster) under the SW bank, link 3
// of FO, with the routines that book, fill, read, update and delete them.
#include <string>

#include "fortran/format.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/framework.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;
using zebra::bank::down;
using zebra::bank::nd;

constexpr int kWords = 140, kMax = 127;

int io(int w, int fallback) { return SWZIO.I(w) != 0 ? SWZIO.I(w) : fallback; }

// The SW bank, booked under FO when missing; 0 without FO.
int book_sw_bank() {
  int32_t fo = sw::fo();
  if (fo <= 0) return 0;
  if (sw::sw_bank() <= 0) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, fo, -3, "SW  ", 2, 2, 0, 2, 0);
    sw::sw_bank();
  }
  return RCLINK.I(lk::kSW);
}

int swgc() { return SWLDAT.I(swl::kSwgc) = down(sw::sw_bank(), 1); }
int swtc() { return SWLDAT.I(swl::kSwtc) = down(sw::sw_bank(), 2); }

// The look-up shared by the SWGC routines: the bank, or 0 after a message.
int lookup(const char* routine) {
  if (sw::fo() <= 0) {
    REPORT(routine, 1, Severity::error, "FO doesn't exist; can't book SWGC bank");
    return 0;
  }
  if (sw::sw_bank() <= 0) {
    REPORT(routine, 2, Severity::error, "The SW bank doesn't exist");
    return 0;
  }
  const int l = swgc();
  if (l <= 0) REPORT(routine, 3, Severity::error, "The global cluster bank has not been booked");
  return l;
}

void dump(int l) {
  if (sw_level() > 0) DZSHOW("SWGC", ixstor(), l, "BZS", 0, 0, 0, 0);
}

// The record-size check: word 2 must be 140.
bool sized(const char* routine, int code, int l) {
  if (nd(l) >= 2 && IQ(l + 2) == kWords) return true;
  REPORT(routine, code, Severity::error,
         fortran::format("Cluster size not filled right in SWGC: ", I(12, nd(l) >= 2 ? IQ(l + 2) : 0)));
  dump(l);
  return false;
}

int count_of(const char* routine, int which) {
  if (sw::fo() <= 0) {
    REPORT(routine, 1, Severity::error, "No FO bank!");
    return 0;
  }
  if (sw::sw_bank() <= 0) {
    REPORT(routine, 2, Severity::error, "No SW bank!");
    return 0;
  }
  const int l = which == 1 ? swgc() : swtc();
  return l > 0 && nd(l) >= 1 ? IQ(l + 1) : -1;
}

// Shortens (negative) or lengthens bank l, keeping its link word current.
void resize(int32_t& l, int by, int link_word) {
  MZPUSH(ixstor(), l, 0, by, "I");
  SWLDAT.I(link_word) = l;
}

}  // namespace

void SWGCBK() {
  const int sw = book_sw_bank();
  if (sw <= 0) {
    REPORT("SWGCBK", 1, Severity::error, "FO doesn't exist; can't book SWGC bank");
    return;
  }
  if (int32_t old = swgc(); old > 0) MZDROP(ixstor(), old, " ");
  int32_t sup = sw, l = 0;
  MZBOOK(ixevent(), l, sup, -1, "SWGC", 0, 0, 2 + 10 * kWords, io(1, 3), -1);
  IQ(l + 1) = 0;
  IQ(l + 2) = kWords;
  SWLDAT.I(swl::kSwgc) = l;
}

void SWGCFL(const float* rec) {
  int32_t l = lookup("SWGCFL");
  if (l <= 0 || !sized("SWGCFL", 4, l)) return;
  const int n = IQ(l + 1);
  if (n < 0 || 2 + kWords * n > nd(l)) {
    REPORT("SWGCFL", 4, Severity::error, fortran::format("Cluster count not valid in SWGC: ", I(12, n)));
    return;
  }
  if (n >= kMax)
    REPORT("SWGCFL", 5, Severity::warning, fortran::format("Maximum number of clusters in bank (", I(3, kMax), ")"));
  if (nd(l) < kWords * n + kWords + 2) resize(l, 5 * kWords, swl::kSwgc);
  for (int k = 0; k < kWords; ++k) Q(l + kWords * n + 3 + k) = rec[k];
  IQ(l + 1) = n + 1;
}

void SWGCEN() {
  int32_t l = lookup("SWGCEN");
  if (l <= 0 || !sized("SWGCEN", 4, l)) return;
  const int excess = nd(l) - 2 - kWords * IQ(l + 1);
  if (excess > 0) resize(l, -excess, swl::kSwgc);
  if (excess < 0) REPORT("SWGCEN", 5, Severity::error, "WARNING: Bank was to small for the clusters");
}

void SWGCUP(int i, const float* rec) {
  if (sw::sw_bank() <= 0) {
    REPORT("SWGCUP", 1, Severity::error, "The SW bank doesn't exist");
    return;
  }
  const int l = swgc();
  if (l <= 0) {
    REPORT("SWGCUP", 2, Severity::error, "The global cluster bank has not been booked");
    return;
  }
  const int n = IQ(l + 1);
  // A record beyond the bank's words is refused as well.
  if (i < 1 || i > n || 2 + kWords * i > nd(l)) {
    REPORT("SWGCUP", 3, Severity::error,
           fortran::format(I(3, i), "is not a valid cluster number (max", I(12, n), ")"));
    return;
  }
  for (int k = 0; k < kWords; ++k) Q(l + 2 + kWords * (i - 1) + 1 + k) = rec[k];
}

void SWGNGC(int& n) {
  n = 0;
  const int c = count_of("SWGNGC", 1);
  if (c > 0) n = c;
}

void SWGTNC(int& n) { SWGNGC(n); }

void SWGTGC(int i, float* rec) {
  for (int k = 0; k < kWords; ++k) rec[k] = 0.0f;
  if (i <= 0) {
    REPORT("SWGTGC", 1, Severity::error, fortran::format("Bad argument to SWGTGC call:", I(12, i)));
    return;
  }
  if (sw::fo() <= 0) return REPORT("SWGTGC", 2, Severity::error, "No FO bank!");
  if (sw::sw_bank() <= 0) return REPORT("SWGTGC", 3, Severity::error, "No SW bank!");
  const int l = swgc();
  if (l <= 0) return REPORT("SWGTGC", 4, Severity::error, "No SWGC bank!");
  const int n = nd(l) >= 1 ? IQ(l + 1) : 0;
  if (n < i || 2 + kWords * i > nd(l)) {
    REPORT("SWGTGC", 5, Severity::error,
           fortran::format("Bad argument to SWGTGC call:", I(9, i), " (", I(9, n), "available)"));
    return;
  }
  if (!sized("SWGTGC", 6, l)) return;
  for (int k = 0; k < kWords; ++k) rec[k] = Q(l + 2 + kWords * (i - 1) + 1 + k);
}

void SWCLDL(int i) {
  int32_t l = lookup("SWCLDL");
  if (l <= 0 || !sized("SWCLDL", 4, l)) return;
  const int n = IQ(l + 1);
  if (nd(l) != 2 + kWords * n) {
    REPORT("SWCLDL", 5, Severity::error,
           fortran::format("Bank size (", I(12, nd(l)), ") should be", I(12, 2 + kWords * n)));
    dump(l);
    return;
  }
  if (i < 1 || i > n) {
    REPORT("SWCLDL", 6, Severity::error, fortran::format("Bad cluster number (", I(12, i), ")"));
    return;
  }
  IQ(l + 1) = n - 1;
  for (int w = l + 3 + kWords * (i - 1); w < l + 3 + kWords * (n - 1); ++w) IQ(w) = IQ(w + kWords);
  resize(l, -kWords, swl::kSwgc);
}

void SWTCBK() {
  const int sw = book_sw_bank();
  if (sw <= 0) return;
  if (int32_t old = swtc(); old > 0) MZDROP(ixstor(), old, " ");
  int32_t sup = sw, l = 0;
  MZBOOK(ixevent(), l, sup, -2, "SWTC", 0, 0, 41, io(2, 3), -1);
  IQ(l + 1) = 0;
  SWLDAT.I(swl::kSwtc) = l;
}

void SWTCFL(const float* rec) {
  if (sw::sw_bank() <= 0) return REPORT("SWTCFL", 1, Severity::error, "The SW bank doesn't exist");
  int32_t l = swtc();
  if (l <= 0) return REPORT("SWTCFL", 2, Severity::error, "The global cluster bank has not been booked");
  const int m = IQ(l + 1);
  if (m < 0 || 1 + 4 * m > nd(l)) return;  // a count the bank cannot hold
  if (nd(l) < 4 * m + 5) resize(l, 20, swl::kSwtc);
  for (int k = 0; k < 4; ++k) Q(l + 4 * m + 2 + k) = rec[k];
  IQ(l + 1) = m + 1;
}

void SWTCEN() {
  int32_t l = SWLDAT.I(swl::kSwtc);
  if (l <= 0 || l != swtc()) return;
  const int excess = nd(l) - 1 - 4 * IQ(l + 1);
  if (excess > 0) resize(l, -excess, swl::kSwtc);
  if (excess < 0) REPORT("SWTCEN", 1, Severity::error, "WARNING: Bank was to small for the clusters");
}

void SWGNTC(int& m) {
  m = 0;
  const int c = count_of("SWGNTC", 2);
  if (c == -1 && sw::sw_bank() > 0) REPORT("SWGNTC", 3, Severity::error, "No SWTC bank!");
  if (c > 0) m = c;
}

void SWGTTC(int i, float* rec) {
  for (int k = 0; k < 4; ++k) rec[k] = 0.0f;
  if (i <= 0) return REPORT("SWGTTC", 1, Severity::error, fortran::format("Bad argument to SWGTTC call:", I(12, i)));
  if (sw::fo() <= 0) return REPORT("SWGTTC", 2, Severity::error, "No FO bank!");
  if (sw::sw_bank() <= 0) return REPORT("SWGTTC", 3, Severity::error, "No SW bank!");
  const int l = swtc();
  if (l <= 0) return REPORT("SWGTTC", 4, Severity::error, "No SWTC bank!");
  const int m = IQ(l + 1);
  if (m < i || 1 + 4 * i > nd(l)) {
    REPORT("SWGTTC", 5, Severity::error,
           fortran::format("Bad argument to SWGTTC call:", I(9, i), " (", I(9, m), "available)"));
    return;
  }
  for (int k = 0; k < 4; ++k) rec[k] = Q(l + 1 + 4 * (i - 1) + 1 + k);
}
