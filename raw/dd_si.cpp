// The silicon microvertex block (code 19): three SIRA words and every SIRD
// read-out bank of its chain, word for word.
#include <cstdint>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;

constexpr int kCode = 19, kScheme = 2, kMaxBanks = 255;

bool old_real_data() { return dd::experiment() < 1000 && dd::run() < 1975; }

}  // namespace

void DDSIPK() {
  dd::debug(1, " ENTERING DDSIPK");
  const int lda = RCLINK.I(lk::kDA);
  if (lda <= 0 || dd::ns(lda) < 20) {
    if (!old_real_data()) REPORT("DDSIPK", 1, Severity::warning, "No SI data to pack, looks like old structure");
    return;
  }
  const int lsira = LQ(lda - 20);
  if (lsira <= 0) {
    REPORT("DDSIPK", 2, Severity::warning, "SIRA bank absent, cannot pack SI data");
    return;
  }
  const int start = dd::open_block(kCode, kScheme);
  const int nd = dd::nd(lsira);
  if (nd < 3) REPORT("DDSIPK", 3, Severity::error, fortran::format("SIRA bank has only", I(2, nd), " words, expected >=3"));
  for (int i = 1; i <= 3; ++i) DDADD(i <= nd ? IQ(lsira + i) : 0, 32);
  const int count_word = PTROUT(), count_bit = BITOUT();
  DDADD(0, 8);
  const int first = dd::ns(lsira) >= 1 ? LQ(lsira - 1) : 0;
  if (first <= 0) {
    REPORT("DDSIPK", 4, Severity::info, "No SIRD bank(s) present, --> no SI data to pack");
  } else {
    int nchain = 0;
    for (int l = first; l > 0 && nchain <= kMaxBanks; l = LQ(l)) ++nchain;
    // The 8-bit count cannot name a longer chain: it is refused whole.
    if (nchain > kMaxBanks) {
      REPORT("DDSIPK", 7, Severity::error, fortran::format("More than", I(4, kMaxBanks), " SIRD banks, SI data not packed"));
    } else {
      int nsird = 0;
      bool complete = true;
      // A walk that ends on a damaged bank leaves NSIRD at 0: the words of
      // the banks copied before it stay in the block, unread.
      for (int l = first; l > 0; l = LQ(l)) {
        const int ndw = dd::nd(l);
        if (ndw < 8) {
          REPORT("DDSIPK", 5, Severity::error, fortran::format("SIRD bank has only", I(2, ndw), " words, expected >=8"));
          complete = false;
          break;
        }
        const int expected = 2 * (IQ(l + 3) & 0xFFFF) + 8;
        if (ndw != expected) {
          REPORT("DDSIPK", 6, Severity::error,
                 fortran::format("SIRD bank contains", I(8, ndw), " words, expected", I(8, expected)));
          complete = false;
          break;
        }
        DDADD(ndw, 16);
        ++nsird;
        if (BITOUT() != 1) DDWNXT();
        if (PTROUT() + ndw - 1 > dd::kBufWords) {
          DDKILL(kCode, start, 1);
          return;
        }
        for (int j = 1; j <= ndw; ++j) DDBUFF(PTROUT() + j - 1) = IQ(l + j);
        PTROUT() += ndw;
      }
      if (complete) DDWRIT(count_word, count_bit, nsird, 8);
    }
  }
  dd::close_block(kCode, start, "SI");
}

void DDSIUP() {
  dd::debug(1, " ENTERING DDSIUP");
  int ierr = 0;
  DDFIND(kCode, ierr);
  if (ierr != 0) {
    if (!old_real_data()) REPORT("DDSIUP", 1, Severity::warning, "Unable to find start of packed SI data");
    return;
  }
  const int block = PTRIN();
  int scheme = 0;
  const int nwords = dd::read_header("DDSIUP", kCode, kScheme, scheme, "SI");
  if (nwords <= 1) return;
  DDRNXT();
  int32_t* slot = dd::da_link(20);
  if (slot == nullptr || !dd::replace_existing(*slot, "DDSIUP", 4, 3, "SIRA", "SI")) return;
  dd::debug(1, " BOOKING SIRA BANK");
  int32_t lsira = 0;
  MZBOOK(ixevent(), lsira, RCLINK.I(lk::kDA), -20, "SIRA", 4, 4, 5, 2, 0);
  for (int i = 1; i <= (scheme == 1 ? 5 : 3); ++i) DDTAKE(IQ(lsira + i), 32);
  int32_t nsird = 0;
  DDTAKE(nsird, 8);
  const int end = block + nwords - 1;  // the block's last word
  int32_t last = 0;
  for (int b = 0; b < nsird; ++b) {
    int32_t ndw = 0;
    DDTAKE(ndw, 16);
    if (BITIN() != 1) DDRNXT();
    // A count that runs past the block is a damaged block.
    if (PTRIN() + ndw - 1 > end) {
      REPORT("DDSIUP", 5, Severity::error, fortran::format("Corrupt SI dense data: SIRD bank of", I(6, ndw), " words"));
      return;
    }
    int32_t l = 0;
    if (b == 0) {
      dd::debug(1, " BOOKING 1ST SIRD BANK");
      MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kDA) - 20), -1, "SIRD", 0, 0, ndw, 2, 0);
    } else {
      MZBOOK(ixevent(), l, last, 0, "SIRD", 0, 0, ndw, 2, 0);
    }
    last = l;
    for (int j = 1; j <= ndw; ++j) IQ(l + j) = DDBUFF(PTRIN() + j - 1);
    PTRIN() += ndw;
  }
}
