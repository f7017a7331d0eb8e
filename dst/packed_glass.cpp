// The packed lead-glass list QGCE under the GNRL bank: its writer, which
// packs the blocks of every merged electromagnetic cluster, and its readers,
// which rebuild the barrel and end-cap block-energy banks EBNG and EENG of
// an event read from a DST.
#include <algorithm>
#include <cstdint>

#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "framework/services.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "dst/qg.hpp"
#include "zebra/zebra.hpp"
#include "dst/bank_words.hpp"

namespace {

using namespace zebra::bank;

constexpr int kBarrelCodes = 9440;



// Energy field of a block word: MeV, 0 to 200000.
uint32_t packed_energy(float gev) {
  float mev = 1000.0f * gev;
  if (!(mev > 0.0f)) return 0;
  if (mev >= 200000.0f) return 200000;
  return static_cast<uint32_t>(mev);
}

uint32_t block_word(int code, float gev) {
  return (static_cast<uint32_t>(code) & 0x3fffu) | (packed_energy(gev) << 14);
}

// The packed list, 0 when there is none.
int qgce() {
  int lg = QGSFUN.I(qg::kGNRL);
  if (lg <= 0 || IQ(lg - 3) < 2) return 0;
  int l = LQ(lg - 2);
  return l > 0 && IQ(l - 1) >= 3 ? l : 0;
}

// The calorimeter top bank EC and its sub-bank at link j, booked when absent.
int ec_part(int j, const char* id, int nl, int nd) {
  int32_t& lrev = RCLINK.I(lk::kREV);
  if (lrev <= 0) return 0;
  int32_t l = 0;
  if (down(lrev, 5) <= 0) MZBOOK(ixevent(), l, lrev, -5, "EC", 7, 7, 7, 2, 0);
  RCLINK.I(lk::kEC) = LQ(lrev - 5);
  if (down(RCLINK.I(lk::kEC), j) <= 0) MZBOOK(ixevent(), l, RCLINK.I(lk::kEC), -j, id, nl, nl, nd, 2, 0);
  return LQ(RCLINK.I(lk::kEC) - j);
}

}  // namespace

namespace qg {

// Link of a merged cluster's EB or EE fine-cluster list: the EM processor's
// link table (words 8-14) at the kind number of EB (word 29) or EE (word
// 31); links 2 and 4 while the table is unset.
int em_fine_list_link(bool endcap) {
  const fortran::Common<40>& emcpar = services.EMCPAR();
  int kind = emcpar.I(endcap ? 31 : 29);
  int l = kind >= 1 && kind <= 7 ? emcpar.I(7 + kind) : 0;
  return l > 0 ? l : (endcap ? 4 : 2);
}

}  // namespace qg

void QGPKNG() {
  QGFUNS();
  if (QGSFUN.I(qg::kGNRL) <= 0) {
    REPORT("QGPKNG", 1, Severity::error, "No GNRL bank; no blocks packed");
    return;
  }
  if (RCLINK.I(lk::kEM) <= 0) {
    REPORT("QGPKNG", 2, Severity::info, "No EC header bank found.");
    return;
  }
  int ncl = IQ(RCLINK.I(lk::kEM) - 2);
  QGSFUN.I(20) = ncl;
  long size = 3;
  for (int i = 1; i <= ncl; ++i) {
    int c = link(RCLINK.I(lk::kEM), i);
    if (c > 0 && iword(c, 2) > 0) size += iword(c, 2);
  }
  // Counts beyond every block code twice over are no counts: the list is
  // kept to that size (what does not fit is counted, not stored).
  if (size > 3 + 2 * 0x4000) size = 3 + 2 * 0x4000;
  // The list hangs at link 2 of the GNRL bank; a list of an earlier pass goes.
  int32_t& lg = QGSFUN.I(qg::kGNRL);
  if (IQ(lg - 3) < 2) MZPUSH(GCBANK.I(gcbank::IXSTOR), lg, 2 - IQ(lg - 3), 0, "I");
  if (LQ(lg - 2) > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(lg - 2), "L");
  int32_t lbook = 0;
  MZBOOK(ixevent(), lbook, lg, -2, "QGCE", 0, 0, static_cast<int>(size), 2, 0);
  int lce = LQ(QGSFUN.I(qg::kGNRL) - 2);
  IQ(lce + 1) = 1;
  int lem = RCLINK.I(lk::kEM);
  int next = 4, neb = 0, nee = 0;
  for (int i = 1; i <= ncl; ++i) {
    int c = link(lem, i);
    if (c <= 0) continue;
    int nblo = iword(c, 2) > 0 ? iword(c, 2) : 0;
    // The cluster's slots end at the list's end, whatever its count says.
    int end = next + std::min(nblo, nd(lce) + 1 - next), found = 0;
    // A block beyond the cluster's slots is counted but not stored: it would
    // overwrite the next cluster or run past the bank.
    auto put = [&](uint32_t w, int& total) {
      ++found;
      if (next >= end || next > nd(lce)) return;
      IQ(lce + next++) = static_cast<int32_t>(w);
      ++total;
    };
    int leb = link(c, qg::em_fine_list_link(false));
    for (int j = 1, n = iword(leb, 1); j <= n && j <= IQ(leb - 3); ++j) {
      int f = link(leb, j);
      if (f <= 0) continue;
      int bl = link(f, 2);
      if (bl <= 0) {
        REPORT("QGPKNG", 3, Severity::warning, "EB cluster has no EBBL bank");
        continue;
      }
      for (int b = 1, m = iword(f, 2); b <= m && 2 * b <= nd(bl); ++b) {
        int code = int_part(Q(bl + 2 * b - 1));
        if (code < 1 || code > kBarrelCodes) {
          REPORT("QGPKNG", 4, Severity::warning, "Invalid EB block number" + fortran::field(fortran::I(6, code)) + " set to 0");
          code = 0;
        }
        put(block_word(code, Q(bl + 2 * b)), neb);
      }
    }
    int lee = link(c, qg::em_fine_list_link(true));
    for (int j = 1, n = iword(lee, 1); j <= n && j <= IQ(lee - 3); ++j) {
      int f = link(lee, j);
      if (f <= 0) continue;
      int bl = link(f, 2);
      if (bl <= 0) {
        REPORT("QGPKNG", 3, Severity::warning, "EE cluster has no EEBL bank");
        continue;
      }
      for (int b = 1, m = iword(f, 2); b <= m && 3 * b - 1 <= nd(bl); ++b) {
        int decimal = int_part(Q(bl + 3 * b - 2));
        int a = decimal / 10000, row = decimal / 100 % 100, col = decimal % 100;
        int code = kBarrelCodes + col + 40 * row + 1600 * a;
        if (decimal < 0 || row >= 40 || col >= 40 || code <= kBarrelCodes || code > 0x3fff) {
          // A code that does not fit the end-cap range is stored as 0, which
          // the readers take for a barrel word: it is counted with those.
          REPORT("QGPKNG", 4, Severity::warning, "Invalid EE block number" + fortran::field(fortran::I(6, decimal)) + " set to 0");
          put(block_word(0, Q(bl + 3 * b - 1)), neb);
          continue;
        }
        put(block_word(code, Q(bl + 3 * b - 1)), nee);
      }
    }
    if (found != nblo) {
      int num = iword(c, 1);
      REPORT("QGPKNG", 5, Severity::warning,
          "Cluster" + fortran::field(fortran::I(3, num)) + " has" + fortran::field(fortran::I(4, found)) +
              " blocks found," + fortran::field(fortran::I(4, nblo)) + " expected");
    }
    next = end;
  }
  IQ(lce + 2) = neb;
  IQ(lce + 3) = nee;
}

void QGEBUP() {
  int lce = qgce();
  if (lce <= 0) return;
  int neb = IQ(lce + 2), pack = IQ(lce + 1);
  if (neb <= 0) return;
  // A count beyond the words of the list (a corrupt record) is cut to them.
  if (neb > IQ(lce - 1) - 3) {
    REPORT("QGEBUP", 6, Severity::error, "Packed list shorter than its EB block count");
    neb = IQ(lce - 1) - 3;
  }
  int leb = ec_part(3, "EB", 4, 4);
  if (leb <= 0) return;
  if (down(leb, 2) > 0) {
    REPORT("QGEBUP", 2, Severity::info, "EBNG exists, no unpacking for EB done");
    return;
  }
  int32_t l = 0;
  MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kEC) - 3), -2, "EBNG", 0, 0, 2 * neb + 1, 2, 0);
  int lng = LQ(LQ(RCLINK.I(lk::kEC) - 3) - 2);
  lce = qgce();
  IQ(lng + 1) = neb;
  int nw = IQ(lce - 1) - 3;
  if (pack == 0) {
    for (int k = 1; k <= neb && k <= nw; ++k) {
      int32_t v = IQ(lce + 3 + k);
      int e = v / 10000, code = v % 10000;
      if (e < QGBKTH.I(qgsm::kLgThresh) || e > 200000) {
        REPORT("QGEBUP", 3, Severity::error, "Invalid packed energy " + fortran::field(fortran::I(8, e)) + " zeroed");
        e = 0;
      }
      if (code < 0 || code > 9999) {
        REPORT("QGEBUP", 4, Severity::error, "Invalid packed block code " + fortran::field(fortran::I(8, code)) + " zeroed");
        code = 0;
      }
      IQ(lng + 2 * k) = code;
      IQ(lng + 2 * k + 1) = e;
    }
    return;
  }
  // Every data word is scanned: a cluster with fewer blocks than its slots
  // leaves zero words, and the blocks of the next clusters follow them.
  int n = 0;
  for (int k = 1; k <= nw; ++k) {
    uint32_t w = static_cast<uint32_t>(IQ(lce + 3 + k));
    if (w == 0) continue;
    int code = static_cast<int>(w & 0x3fffu);
    if (code > kBarrelCodes) continue;
    if (++n > neb) {
      REPORT("QGEBUP", 5, Severity::error, "Too many decoded EB blocks");
      return;
    }
    IQ(lng + 2 * n) = code;
    IQ(lng + 2 * n + 1) = static_cast<int32_t>(w >> 14);
  }
}

void QGEEUP() {
  int lce = qgce();
  if (lce <= 0) return;
  // A barrel count that is not positive means no barrel part before the end-cap words.
  int neb = IQ(lce + 2) > 0 ? IQ(lce + 2) : 0, nee = IQ(lce + 3), pack = IQ(lce + 1);
  if (nee <= 0) return;
  if (nee > IQ(lce - 1) - 3) {
    REPORT("QGEEUP", 6, Severity::error, "Packed list shorter than its EE block count");
    nee = IQ(lce - 1) - 3;
  }
  int lee = ec_part(5, "EE", 4, 10);
  if (lee <= 0) return;
  if (down(lee, 2) > 0) {
    REPORT("QGEEUP", 2, Severity::info, "EENG exists, no unpacking for EE done");
    return;
  }
  int32_t l = 0;
  MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kEC) - 5), -2, "EENG", 0, 0, 3 * nee + 1, 3, 0);
  int lng = LQ(LQ(RCLINK.I(lk::kEC) - 5) - 2);
  lce = qgce();
  Q(lng + 1) = static_cast<float>(nee);
  int nw = IQ(lce - 1) - 3;
  if (pack == 0) {
    for (int k = 1; k <= nee && k <= nw - neb; ++k) {
      int64_t v = IQ(lce + 3 + neb + k);
      int base = 20000;
      if (v < 0) {
        base = 10000;
        v = -v;
      }
      int e = static_cast<int>(v / 10000), code = static_cast<int>(v % 10000);
      if (e < QGBKTH.I(qgsm::kLgThresh + 1) || e > 200000) {
        REPORT("QGEEUP", 3, Severity::error, "Invalid packed energy " + fortran::field(fortran::I(8, e)) + " zeroed");
        e = 0;
      }
      if (code > 4000) {
        REPORT("QGEEUP", 4, Severity::error, "Invalid packed block code " + fortran::field(fortran::I(8, code)) + " zeroed");
        code = 0;
      }
      Q(lng + 3 * k - 1) = static_cast<float>(base + code);
      Q(lng + 3 * k) = static_cast<float>(e) / 1000.0f;
      Q(lng + 3 * k + 1) = 0.0f;
    }
    return;
  }
  int n = 0;
  for (int k = 1; k <= nw; ++k) {
    uint32_t w = static_cast<uint32_t>(IQ(lce + 3 + k));
    int code = static_cast<int>(w & 0x3fffu);
    if (code <= kBarrelCodes) continue;
    if (++n > nee) {
      REPORT("QGEEUP", 5, Severity::error, "Too many decoded EE blocks");
      return;
    }
    int c = code - kBarrelCodes;
    int decimal = (c / 1600) * 10000 + ((c % 1600) / 40) * 100 + c % 40;
    Q(lng + 3 * n - 1) = static_cast<float>(decimal);
    Q(lng + 3 * n) = static_cast<float>(w >> 14) / 1000.0f;
    Q(lng + 3 * n + 1) = 0.0f;
  }
}
