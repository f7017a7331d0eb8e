// Readers of the packed lead-glass list QGCE under the GNRL bank: they
// rebuild the barrel and end-cap block-energy banks EBNG and EENG of an
// event read from a DST.
#include "blocks.hpp"
#include "dst.hpp"
#include "format.hpp"
#include "framework.hpp"
#include "qg.hpp"
#include "zebra.hpp"

namespace {

constexpr int kBarrelCodes = 9440;

int down(int l, int j) { return l > 0 && j >= 1 && j <= IQ(l - 2) ? LQ(l - j) : 0; }

void say(const char* routine, int code, const char* sev, const std::string& text) {
  set_rcrep(text);
  REPORT(routine, code, sev);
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
  if (down(lrev, 5) <= 0) MZBOOK(QVBANK.I(1), l, lrev, -5, "EC", 7, 7, 7, 2, 0);
  RCLINK.I(10) = LQ(lrev - 5);
  if (down(RCLINK.I(10), j) <= 0) MZBOOK(QVBANK.I(1), l, RCLINK.I(10), -j, id, nl, nl, nd, 2, 0);
  return LQ(RCLINK.I(10) - j);
}

}  // namespace

void QGEBUP() {
  int lce = qgce();
  if (lce <= 0) return;
  int neb = IQ(lce + 2), nee = IQ(lce + 3), pack = IQ(lce + 1);
  if (neb <= 0) return;
  int leb = ec_part(3, "EB", 4, 4);
  if (leb <= 0) return;
  if (down(leb, 2) > 0) {
    say("QGEBUP", 2, "I", "EBNG exists, no unpacking for EB done");
    return;
  }
  int32_t l = 0;
  MZBOOK(QVBANK.I(1), l, LQ(RCLINK.I(10) - 3), -2, "EBNG", 0, 0, 2 * neb + 1, 2, 0);
  int lng = LQ(LQ(RCLINK.I(10) - 3) - 2);
  lce = qgce();
  IQ(lng + 1) = neb;
  int nw = IQ(lce - 1) - 3;
  if (pack == 0) {
    for (int k = 1; k <= neb && k <= nw; ++k) {
      int32_t v = IQ(lce + 3 + k);
      int e = v / 10000, code = v % 10000;
      if (e < QGBKTH.I(1) || e > 200000) {
        say("QGEBUP", 3, "E", "Invalid packed energy " + fortran::field(fortran::I(8, e)) + " zeroed");
        e = 0;
      }
      if (code < 0 || code > 9999) {
        say("QGEBUP", 4, "E", "Invalid packed block code " + fortran::field(fortran::I(8, code)) + " zeroed");
        code = 0;
      }
      IQ(lng + 2 * k) = code;
      IQ(lng + 2 * k + 1) = e;
    }
    return;
  }
  int n = 0;
  for (int k = 1; k <= neb + nee && k <= nw; ++k) {
    uint32_t w = static_cast<uint32_t>(IQ(lce + 3 + k));
    int code = static_cast<int>(w & 0x3fffu);
    if (code > kBarrelCodes) continue;
    if (++n > neb) {
      say("QGEBUP", 5, "E", "Too many decoded EB blocks");
      return;
    }
    IQ(lng + 2 * n) = code;
    IQ(lng + 2 * n + 1) = static_cast<int32_t>(w >> 14);
  }
}

void QGEEUP() {
  int lce = qgce();
  if (lce <= 0) return;
  int neb = IQ(lce + 2), nee = IQ(lce + 3), pack = IQ(lce + 1);
  if (nee <= 0) return;
  int lee = ec_part(5, "EE", 4, 10);
  if (lee <= 0) return;
  if (down(lee, 2) > 0) {
    say("QGEEUP", 2, "I", "EENG exists, no unpacking for EE done");
    return;
  }
  int32_t l = 0;
  MZBOOK(QVBANK.I(1), l, LQ(RCLINK.I(10) - 5), -2, "EENG", 0, 0, 3 * nee + 1, 3, 0);
  int lng = LQ(LQ(RCLINK.I(10) - 5) - 2);
  lce = qgce();
  Q(lng + 1) = static_cast<float>(nee);
  int nw = IQ(lce - 1) - 3;
  if (pack == 0) {
    for (int k = 1; k <= nee && neb + k <= nw; ++k) {
      int32_t v = IQ(lce + 3 + neb + k);
      int base = 20000;
      if (v < 0) {
        base = 10000;
        v = -v;
      }
      int e = v / 10000, code = v % 10000;
      if (e < QGBKTH.I(2) || e > 200000) {
        say("QGEEUP", 3, "E", "Invalid packed energy " + fortran::field(fortran::I(8, e)) + " zeroed");
        e = 0;
      }
      if (code > 4000) {
        say("QGEEUP", 4, "E", "Invalid packed block code " + fortran::field(fortran::I(8, code)) + " zeroed");
        code = 0;
      }
      Q(lng + 3 * k - 1) = static_cast<float>(base + code);
      Q(lng + 3 * k) = static_cast<float>(e) / 1000.0f;
      Q(lng + 3 * k + 1) = 0.0f;
    }
    return;
  }
  int n = 0;
  for (int k = 1; k <= neb + nee && k <= nw; ++k) {
    uint32_t w = static_cast<uint32_t>(IQ(lce + 3 + k));
    int code = static_cast<int>(w & 0x3fffu);
    if (code <= kBarrelCodes) continue;
    if (++n > nee) {
      say("QGEEUP", 5, "E", "Too many decoded EE blocks");
      return;
    }
    int c = code - kBarrelCodes;
    int decimal = (c / 1600) * 10000 + ((c % 1600) / 40) * 100 + c % 40;
    Q(lng + 3 * n - 1) = static_cast<float>(decimal);
    Q(lng + 3 * n) = static_cast<float>(w >> 14) / 1000.0f;
    Q(lng + 3 * n + 1) = 0.0f;
  }
}
