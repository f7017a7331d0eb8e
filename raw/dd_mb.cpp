// The muon barrel block (code 12): the pulses of real data or the two
// chains of simulated hits, and the status fields.
#include <cstdint>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

constexpr int kMbCode = 12;

// Field widths, offsets and scales of the barrel schemes 1..8 (index 0 unused).
constexpr int kTim[9] = {0, 8, 10, 10, 12, 12, 12, 12, 12};
constexpr int kChg[9] = {0, 12, 14, 14, 14, 14, 14, 14, 14};
constexpr int kDel[9] = {0, 0, 0, 0, 10, 10, 10, 10, 10};
constexpr int kPrp[9] = {0, 0, 0, 13, 13, 13, 13, 13, 13};
constexpr int kLng[9] = {0, 0, 0, 17, 17, 17, 17, 17, 17};
constexpr int kCoa[9] = {0, 0, 0, 17, 17, 17, 17, 17, 17};
constexpr int kMed[9] = {0, 0, 0, 15, 15, 15, 15, 15, 15};
constexpr int kFin[9] = {0, 0, 0, 12, 12, 12, 12, 12, 12};
constexpr int kTOff[9] = {0, 0, 100, 100, 1000, 1000, 1000, 1000, 1000};
constexpr int kTScl[9] = {0, 10000, 10000, 10000, 1000, 1000, 1000, 1000, 1000};
constexpr int kCOff[9] = {0, 1000, 4000, 4000, 4000, 4000, 4000, 4000, 4000};
constexpr int kCScl = 10000;
constexpr int kDOff[9] = {0, 0, 0, 0, 500, 500, 500, 500, 500};
constexpr int kDScl[9] = {0, 0, 0, 0, 100, 100, 100, 100, 100};
constexpr int kPOff[9] = {0, 0, 0, 4000, 4000, 4000, 4000, 4000, 4000};
constexpr int kLOff[9] = {0, 0, 0, 50000, 50000, 50000, 60000, 60000, 60000};
constexpr int kMOff[9] = {0, 0, 0, 16000, 16000, 16000, 16000, 16000, 16000};
constexpr int kFOff[9] = {0, 0, 0, 2000, 2000, 2000, 2000, 2000, 2000};
constexpr int kSimScl = 128;
// Status fields of MBRA words 7..11.
constexpr int kNStat[9] = {0, 0, 0, 0, 0, 4, 4, 4, 5};
constexpr int kStatBits[2][5] = {{24, 2, 1, 2, 8}, {24, 2, 1, 2, 10}};

int32_t take(int nbits) {
  int32_t v = 0;
  DDTAKE(v, nbits);
  return v;
}

int mbra() { return LQ(RCLINK.I(lk::kDA) - 12); }

// One MBLC bank of simulated hits after lsup (link 3 of MBRA or the first
// MBLC); false when a wire number is out of range.
bool mblc(int scheme, int nhits, bool first) {
  int32_t l = 0;
  if (first) {
    int32_t sup = mbra();
    MZBOOK(ixevent(), l, sup, -3, "MBLC", 0, 0, 7 * nhits + 4, 2, 0);
  } else {
    int32_t sup = LQ(mbra() - 3);
    MZBOOK(ixevent(), l, sup, 0, "MBLC", 0, 0, 7 * nhits + 4, 2, 0);
  }
  IQ(l + 1) = nhits;
  IQ(l + 2) = 7;
  IQ(l + 3) = take(3);
  IQ(l + 4) = take(3);
  for (int h = 0; h < nhits; ++h) {
    const int r = l + 4 + 7 * h;
    const int32_t wire = take(8);
    if (wire < 1 || wire > 220) {
      REPORT("DDMBUP", 6, Severity::error, "Bad MB wire number, aborting MB unpack");
      IQ(l + 1) = 0;
      return false;
    }
    IQ(r + 1) = wire;
    IQ(r + 2) = (take(kPrp[scheme]) - kPOff[scheme]) * kSimScl;
    IQ(r + 3) = (take(kLng[scheme]) - kLOff[scheme]) * kSimScl;
    IQ(r + 4) = take(4);
    IQ(r + 5) = (take(kCoa[scheme]) - kLOff[scheme]) * kSimScl;
    IQ(r + 6) = (take(kMed[scheme]) - kMOff[scheme]) * kSimScl;
    IQ(r + 7) = (take(kFin[scheme]) - kFOff[scheme]) * kSimScl;
  }
  return true;
}

// The date YYMMDD from its 16-bit code 1 + YY + 100 DD + 3200 MM.
int32_t date_of(int32_t code) {
  const int32_t k = code - 1;
  return (k % 100) * 10000 + ((k / 3200) % 13) * 100 + (k / 100) % 32;
}

}  // namespace

void DDMBUP() {
  dd::debug(1, " ENTERING DDMBUP");
  int ierr = 0;
  DDFIND(kMbCode, ierr);
  if (ierr != 0) {
    REPORT("DDMBUP", 1, Severity::warning, "Unable to find start of packed MB data");
    return;
  }
  const int start = PTRIN();
  int32_t* slot = dd::da_link(12);
  if (slot == nullptr || !dd::replace_existing(*slot, "DDMBUP", 3, 2, "MBRA", "MB")) return;
  {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -12, "MBRA", 6, 6, 15, 2, 0);
    for (int i = 1; i <= 6; ++i) IQ(l + i) = -1;
  }
  int scheme = 0;
  const int nwords = dd::read_header("DDMBUP", kMbCode, 8, scheme, "MB", 4);
  if (nwords < 2) return;
  DDRNXT();
  const int32_t nh = take(16);
  IQ(mbra() + 2) = nh;
  if (dd::experiment() >= 1000) {
    if (scheme <= 2) return;
    const int32_t nh2 = take(16);
    const int64_t per_hit = 8 + kPrp[scheme] + kLng[scheme] + 4 + kCoa[scheme] + kMed[scheme] + kFin[scheme];
    // The packer writes a bank's record (its two 3-bit words and its hits)
    // only for the banks the event has: none without MBLC, one for a chain
    // of one bank. A record that starts in the block is read, one that is
    // not there is not booked; hits counted beyond the block are damage.
    const int64_t left = dd::bits_left(start, nwords);
    const int64_t first = 6 + per_hit * nh, second = 6 + per_hit * nh2;
    if (nh == 0 && nh2 == 0 && left < 6) return;
    if (first > left || (nh2 > 0 && first + second > left)) {
      REPORT("DDMBUP", 7, Severity::error, "Bad internal MB word count: orig data probably corrupt");
      return;
    }
    if (mblc(scheme, nh, true) && first + second <= left) mblc(scheme, nh2, false);
    return;
  }
  const int width = kTim[scheme] + 8 + 6 * kChg[scheme] + kDel[scheme];
  if (scheme <= 4 && nwords != (width * nh + 15) / 32 + 2) {
    REPORT("DDMBUP", 5, Severity::error, "Bad internal MB word count: orig data probably corrupt");
    return;
  }
  const int nstat = kNStat[scheme];
  const int* sbits = kStatBits[scheme == 8 ? 1 : 0];
  int64_t need = static_cast<int64_t>(width) * nh;
  for (int i = 0; i < nstat; ++i) need += sbits[i];
  if (need > dd::bits_left(start, nwords)) {
    REPORT("DDMBUP", 5, Severity::error, "Bad internal MB word count: orig data probably corrupt");
    return;
  }
  // Scheme 8 flags whether the event had an MBPL at all: without it there
  // is neither date nor pulse, and no MBPL is booked.
  const bool has_mbpl = scheme != 8 || take(1) == 1;
  if (!has_mbpl) {
    if (nh != 0) {
      REPORT("DDMBUP", 5, Severity::error, "Bad internal MB word count: orig data probably corrupt");
      return;
    }
    const int lra = mbra();
    for (int i = 0; i < nstat; ++i) IQ(lra + 7 + i) = take(sbits[i]);
    return;
  }
  dd::debug(1, " LIFTING MBPL BANK");
  int32_t l = 0;
  {
    int32_t sup = mbra();
    MZBOOK(ixevent(), l, sup, -2, "MBPL", 0, 0, 11 * nh + 4, 2, 0);
  }
  IQ(l + 1) = nh;
  IQ(l + 2) = 11;
  if (scheme == 7 && !(nh == 0 && nwords == 3)) IQ(l + 3) = take(20);
  if (scheme == 8) IQ(l + 3) = date_of(take(16));
  for (int h = 0; h < nh; ++h) {
    const int r = l + 4 + 11 * h;
    IQ(r + 1) = take(8);
    IQ(r + 2) = kTScl[scheme] * (take(kTim[scheme]) - kTOff[scheme]);
    for (int c = 0; c < 6; ++c) IQ(r + 3 + c) = kCScl * (take(kChg[scheme]) - kCOff[scheme]);
    if (scheme >= 4) IQ(r + 11) = kDScl[scheme] * (take(kDel[scheme]) - kDOff[scheme]);
  }
  const int lra = mbra();
  for (int i = 0; i < nstat; ++i) IQ(lra + 7 + i) = take(sbits[i]);
}
