// Helpers shared by the dense-data drivers, packers and unpackers: debug
// lines, event classes of the monitoring, bank words, block opening and
// closing, and the handling of a raw bank that already exists.
#include <cstdint>
#include <string>

#include "calib/tr/tr.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace dd {

void debug(int level, const std::string& text) {
  if (DDPRTC.I(dd::kLogLevel) >= level) fortran::uwrite_line(CRO.I(cro::kPrintUnit), text);
}

unsigned event_classes() {
  unsigned c = 1u;
  // BXRSA: trigger signal 73 on the event's four trigger words.
  if (TRBTST(CRO.at(cro::header(hword::kTrwd)), TRMAPS.I(120 + 73)) == 1) c |= 2u;
  const uint32_t w = static_cast<uint32_t>(CRO.I(cro::header(hword::kEvty)));
  static constexpr int kBits[4] = {16, 18, 19, 20};
  for (int i = 0; i < 4; ++i)
    if ((w >> (kBits[i] - 1)) & 1u) c |= 4u << i;
  return c;
}

void add_size(int q0, int k, unsigned classes, int nwords) {
  for (int c = 1; c <= kClasses; ++c) {
    if (!(classes & (1u << (c - 1)))) continue;
    const int w = q0 + 21 * (c - 1) + k;
    DDMCN.I(w) += nwords;
    DDMCN.I(w + kCountOffset) += 1;
  }
}

int experiment() {
  const int lrev = RCLINK.I(lk::kREV);
  return lrev > 0 && nd(lrev) >= 2 ? IQ(lrev + 2) : CRO.I(cro::header(hword::kExpt));
}

int run() {
  const int lrev = RCLINK.I(lk::kREV);
  return lrev > 0 && nd(lrev) >= 3 ? IQ(lrev + 3) : CRO.I(cro::header(hword::kRun));
}

int nd(int l) { return IQ(l - 1); }
int nl(int l) { return IQ(l - 3); }
int ns(int l) { return IQ(l - 2); }
int link(int l, int j) { return l > 0 && j >= 1 && j <= nl(l) ? LQ(l - j) : 0; }

int book_da() {
  int32_t& lrev = RCLINK.I(lk::kREV);
  if (lrev <= 0) return 0;
  if (nl(lrev) >= 3 && LQ(lrev - 3) > 0) return RCLINK.I(lk::kDA) = LQ(lrev - 3);
  debug(1, " BOOKING  DA BANK");
  MZBOOK(ixevent(), RCLINK.I(lk::kDA), lrev, -3, "DA", 23, 23, 23, 2, 0);
  return RCLINK.I(lk::kDA);
}

int32_t* da_link(int j) {
  const int lda = book_da();
  return lda > 0 && ns(lda) >= j ? &LQ(lda - j) : nullptr;
}

int open_block(int code, int scheme) {
  if (BITOUT() != 1) DDWNXT();
  const int start = PTROUT();
  if (start >= 1 && start <= kBufWords) DDBUFF(start) = 0;
  DDADD(code, 6);
  DDADD(scheme, 5);
  DDWNXT();
  return start;
}

void close_block(int code, int start, const char* what) {
  if (BITOUT() != 1) DDWNXT();
  const int nwords = PTROUT() - start;
  DDWRIT(start, 17, nwords, 16);
  debug(1, " STORED" + fortran::field(fortran::I(12, nwords)) + " " + what + " WORDS AT" +
               fortran::field(fortran::I(12, start)));
  if (PTROUT() > kBufWords) DDKILL(code, start, 1);
}

bool replace_existing(int32_t& l, const char* routine, int code_keep, int code_drop, const std::string& name,
                      const std::string& what, const char* opt) {
  if (l <= 0) return true;
  if (DDPARM.I(dd::kOverride) == 0) {
    REPORT(routine, code_keep, Severity::warning, name + " bank exists, ignoring " + what + " dense data");
    return false;
  }
  REPORT(routine, code_drop, Severity::warning, name + " bank already exists, dropping to recreate");
  MZDROP(ixstor(), l, opt);
  return true;
}

int read_header(const char* routine, int code, int maxscheme, int& scheme, const char* name, int message) {
  int32_t c = 0, s = 0, nwords = 0;
  const int at = PTRIN();
  DDTAKE(c, 6);
  DDTAKE(s, 5);
  scheme = s;
  if (c != code || s < 1 || s > maxscheme) {
    using fortran::I;
    REPORT(routine, message, Severity::error,
           fortran::format("Invalid ", name, " header: ", name, " code=", I(3, c), "(shd be", I(2, code),
                           "), packing code=", I(3, s), "(shd be 1-", I(2, maxscheme), ")"));
    return -1;
  }
  DDREAD(at, 17, nwords, 16);
  return nwords;
}

int64_t bits_left(int start, int nwords) {
  return (static_cast<int64_t>(start) + nwords - PTRIN()) * 32 - (BITIN() - 1);
}

int32_t take(int nbits) {
  int32_t v = 0;
  DDTAKE(v, nbits);
  return v;
}

bool simulated() { return experiment() >= 1000; }

}  // namespace dd
