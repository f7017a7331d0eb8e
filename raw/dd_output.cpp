// The end of a packing pass: a block taken back out of the buffer, and the
// stream written into the event as the DD banks DDOU, DDCD and DDLU.
#include <cstdint>
#include <string>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;

constexpr uint32_t kCount20 = 0xFFFFFu;

struct BankTable {
  const char* name;
  const char* trace;
  int codes[16];
  int n;
};
const BankTable kBanks[3] = {
    {"DDLU", "SILICON TUNGSTEN WORDS", {20}, 1},
    {"DDCD", "CENTRAL DETECTOR WORDS", {19, 1, 2, 3}, 4},
    {"DDOU", "OUTER DETECTOR WORDS", {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 21}, 16},
};

int32_t& head_link() {
  static int32_t none = 0;
  const int lrev = RCLINK.I(lk::kREV);
  if (lrev <= 0 || dd::nl(lrev) < 9) return none = 0;
  return LQ(lrev - 9);
}

}  // namespace

void DDKILL(int idet, int iwstart, int iprint) {
  std::string name = "??";
  if (idet >= 1 && idet <= dd::kCodes) {
    name = dd::kNames[idet];
  } else {
    REPORT("DDKILL", 100, Severity::error, fortran::format("Unrecognized detector code:", I(3, idet)));
  }
  if (iprint != 0)
    REPORT("DDKILL", idet, Severity::error, "DD buffer overflowed during " + name + "packing, deleting " + name + " words");
  // The removed block's words are cleared too: a later block's padding and
  // the fields it leaves unwritten must not carry them.
  const int end = PTROUT() < dd::kBufWords ? PTROUT() : dd::kBufWords;
  for (int k = iwstart < 1 ? 1 : iwstart; k <= end; ++k) DDBUFF(k) = 0;
  PTROUT() = iwstart;
  BITOUT() = 1;
  if (iwstart >= 1 && iwstart <= dd::kBufWords) DDBUFF(iwstart) = 0;
}

void DDLOGN(int iappend) {
  dd::debug(1, " ENTERING DDLOG: PTROUT,BITOUT=" + fortran::field(I(12, PTROUT())) +
                   fortran::field(I(12, BITOUT())));
  const int lrev = RCLINK.I(lk::kREV);
  if (lrev <= 0 || dd::nl(lrev) < 9) return;
  RCLINK.I(lk::kDD) = LQ(lrev - 9);
  // 0 replace, 1 everything appended to the head bank, 2 the central
  // detector appended to the second bank.
  int mode = 0;
  if (iappend != 0 && RCLINK.I(lk::kDD) > 0) {
    const int lout = RCLINK.I(lk::kDD);
    const int c1 = static_cast<int>(static_cast<uint32_t>(IQ(lout + 1)) & kCount20);
    if (c1 != dd::nd(lout)) {
      REPORT("DDLOGN", 1, Severity::error,
             fortran::format("Old noncent DD bank has IQ(LDD+1)=", I(10, c1), " ndata=", I(10, dd::nd(lout))));
    } else {
      mode = 2;
      const int lcen = LQ(lout);
      if (lcen <= 0) {
        mode = 1;
      } else {
        const int c2 = static_cast<int>(static_cast<uint32_t>(IQ(lcen + 1)) & kCount20);
        if (c2 != dd::nd(lcen)) {
          REPORT("DDLOGN", 2, Severity::error,
                 fortran::format("Old central DD bank has IQ(LDD+1)=", I(10, c2), " ndata=", I(10, dd::nd(lcen))));
          MZDROP(ixstor(), LQ(RCLINK.I(lk::kDD)), "L");
          mode = 1;
        }
      }
    }
  }
  if (mode == 0 && RCLINK.I(lk::kDD) > 0) {
    dd::debug(1, " Dropping DD Bank");
    MZDROP(ixstor(), head_link(), "L");
    RCLINK.I(lk::kDD) = 0;
  }
  if (PTROUT() > dd::kBufWords) {
    REPORT("DDLOGN", 2, Severity::error, "DD buffer overflowed, no DD bank will be written");
    return;
  }
  const int ntotal = BITOUT() == 1 ? PTROUT() - 1 : PTROUT();
  DDBUFF(1) = ntotal;

  for (const BankTable& t : kBanks) {
    int first[16] = {}, len[16] = {}, n = 0;
    for (int i = 0; i < t.n; ++i) {
      int ierr = 0;
      DDFIND(t.codes[i], ierr);
      if (ierr != 0) continue;
      first[i] = PTRIN();
      int32_t nw = 0;
      DDREAD(first[i], 17, nw, 16);
      // A header left without a length (a packer that found nothing to
      // pack) reaches no bank; a block is copied only as far as the stream
      // goes.
      if (nw < 1) continue;
      if (nw > ntotal - first[i] + 1) nw = ntotal - first[i] + 1;
      len[i] = nw;
      n += nw;
    }
    if (t.codes[0] == 20 && n == 0) continue;
    int l = 0;
    if (mode == 0) {
      int32_t& lsup = RCLINK.I(lk::kREV);
      MZBOOK(ixevent(), RCLINK.I(lk::kDD), lsup, -9, t.name, 1, 1, n + 1, 1, 0);
      l = RCLINK.I(lk::kDD);
      IQ(l + 1) = 1;
    } else {
      RCLINK.I(lk::kDD) = head_link();
      const bool second = mode == 2 && t.codes[0] == 19;
      int32_t& target = second ? LQ(RCLINK.I(lk::kDD)) : RCLINK.I(lk::kDD);
      MZPUSH(ixstor(), target, 0, n, "I");
      RCLINK.I(lk::kDD) = head_link();
      l = second ? LQ(RCLINK.I(lk::kDD)) : RCLINK.I(lk::kDD);
      IQ(l + 1) = static_cast<int32_t>(static_cast<uint32_t>(IQ(l + 1)) & kCount20);
    }
    int at = l + (IQ(l + 1) & static_cast<int32_t>(kCount20)) + 1;
    for (int i = 0; i < t.n; ++i)
      for (int j = 0; j < len[i]; ++j) IQ(at++) = DDBUFF(first[i] + j);
    const uint32_t used = (static_cast<uint32_t>(IQ(l + 1)) & kCount20) + static_cast<uint32_t>(n);
    IQ(l + 1) = static_cast<int32_t>((used & 0x3FFFFFFu) | (3u << 26));
    dd::debug(1, " STORED" + fortran::field(I(12, n)) + " " + t.trace);
  }

  if (DDMCN.I(dd::kMonitor) != 0) {
    const unsigned classes = dd::event_classes();
    for (int k = 1; k <= dd::kCodes; ++k) {
      int nwords = 0, ierr = 0;
      DDDSIZ(k, nwords, ierr);
      if (ierr != 0) {
        REPORT("DDLOGN", 17, Severity::info, fortran::format("DDDSIZ failed [", I(5, ierr), "] for detector ", I(2, k)));
        continue;
      }
      dd::add_size(dd::kDdPacked, k, classes, nwords);
    }
  }
  PTROUT() = 2;
  BITOUT() = 1;
}
