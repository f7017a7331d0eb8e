// The end-cap presampler block (code 7): the status words of PERA and one
// short field group per hit of PEAP.
#include <cstdint>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using dd::take;
using fortran::I;
using fortran::Z;

constexpr int kCode = 7, kScheme = 3, kMaxHits = 6080;
// The status words carried, the last two from scheme 3 on.
constexpr int kWords[7] = {1, 2, 3, 4, 7, 8, 9};

uint32_t bits(uint32_t w, int from, int n) { return (w >> (from - 1)) & ((1u << n) - 1u); }

}  // namespace

void DDPEPK() {
  dd::debug(1, " ENTERING DDPEPK");
  const int l = dd::link(RCLINK.I(lk::kDA), 7);
  if (l <= 0) {
    REPORT("DDPEPK", 1, Severity::warning, "No PERA bank present");
    return;
  }
  const int nd = dd::nd(l);
  if (nd < 7) {
    REPORT("DDPEPK", 2, Severity::error, fortran::format("PERA bank too small, nd=", I(3, nd), ", need at least 7"));
    return;
  }
  bool hits = true;
  if (IQ(l + 1) == 0) {
    REPORT("DDPEPK", 3, Severity::info, "PE event not read out, DD packing truncated");
    hits = false;
  }
  if (IQ(l + 2) == 0) {
    REPORT("DDPEPK", 4, Severity::info, "PE low voltage power off, DD packing truncated");
    hits = false;
  }
  if (IQ(l + 5) != 0) {
    REPORT("DDPEPK", 5, Severity::warning, "PE timeout / no zero suppression, DD packing truncated");
    IQ(l + 1) = 0;
    hits = false;
  }
  if (IQ(l + 6) != 0) {
    REPORT("DDPEPK", 6, Severity::warning, "PE left/right mismatch, DD packing truncated");
    hits = false;
  }
  if (hits && IQ(l + 3) == 0 && IQ(l + 4) == 0) {
    REPORT("DDPEPK", 7, Severity::info, "PE HV off everywhere, DD packing truncated");
    hits = false;
  }
  int lap = 0, nhit = 0;
  if (hits) {
    lap = dd::link(l, 1);
    if (lap <= 0) {
      REPORT("DDPEPK", 8, Severity::warning, "No PEAP bank present");
      return;
    }
    nhit = dd::nd(lap);
    if (nhit <= 0) {
      REPORT("DDPEPK", 9, Severity::error, "Empty PEAP bank");
      return;
    }
    if (nhit > kMaxHits) {
      REPORT("DDPEPK", 10, Severity::error, fortran::format("Too many PERA hits:", I(6, nhit), ", truncating to 6080"));
      nhit = kMaxHits;
    }
  }
  const int start = dd::open_block(kCode, kScheme);
  for (int i : kWords) DDADD(i <= nd ? IQ(l + i) : 0, 32);
  DDADD(nhit, 13);
  for (int h = 1; h <= nhit; ++h) {
    const uint32_t w = static_cast<uint32_t>(IQ(lap + h));
    int32_t charge = static_cast<int32_t>(bits(w, 1, 16));
    int32_t module = static_cast<int32_t>(bits(w, 17, 8));
    if (charge == 7791) {
      charge = 4095;
    } else if (charge > 4095) {
      REPORT("DDPEPK", 11, Severity::warning,
             fortran::format("PE charge too high:", I(6, charge), " (shd be 0-4095), wrd=", Z(8, w)));
      charge = 4095;
    }
    if (module > 192) {
      REPORT("DDPEPK", 12, Severity::error, fortran::format("PE module too high:", I(6, module), " (shd be 1-192), wrd=", Z(8, w)));
      module = 192;
    }
    DDADD(static_cast<int32_t>(bits(w, 32, 1)), 1);
    DDADD(static_cast<int32_t>(bits(w, 25, 4)), 4);
    DDADD(module, 8);
    DDADD(charge, 12);
    DDADD(static_cast<int32_t>(bits(w, 29, 3)), 3);
  }
  dd::close_block(kCode, start, "PE");
}

void DDPEUP() {
  dd::debug(1, " ENTERING DDPEUP");
  int ierr = 0;
  DDFIND(kCode, ierr);
  if (ierr != 0) {
    REPORT("DDPEUP", 1, Severity::warning, "Unable to find start of packed PE data");
    return;
  }
  const int start = PTRIN();
  int scheme = 0;
  const int nwords = dd::read_header("DDPEUP", kCode, kScheme, scheme, "PE");
  if (nwords <= 1) return;
  DDRNXT();
  int32_t* slot = dd::da_link(7);
  if (slot == nullptr || !dd::replace_existing(*slot, "DDPEUP", 4, 3, "PERA", "PE", "L")) return;
  dd::debug(1, " BOOKING PERA BANK");
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -7, "PERA", 1, 1, 10, 2, 0);
  for (int i = 0; i < (scheme == 3 ? 7 : 5); ++i) IQ(l + kWords[i]) = take(32);
  const int nhit = take(13);
  const int width = scheme >= 2 ? 28 : 25;
  // The hits must come from the block.
  if (static_cast<int64_t>(nhit) * width > dd::bits_left(start, nwords)) {
    REPORT("DDPEUP", 5, Severity::error, fortran::format("Corrupt PE dense data: hits=", I(6, nhit), " past the block"));
    return;
  }
  dd::debug(1, " BOOKING PEAP BANK");
  int32_t lap = 0, sup = LQ(RCLINK.I(lk::kDA) - 7);
  MZBOOK(ixevent(), lap, sup, -1, "PEAP", 0, 0, nhit, 2, 0);
  for (int h = 1; h <= nhit; ++h) {
    uint32_t w = static_cast<uint32_t>(take(1)) << 31;
    w |= static_cast<uint32_t>(take(4)) << 24;
    w |= static_cast<uint32_t>(take(8)) << 16;
    w |= static_cast<uint32_t>(take(12));
    if (scheme >= 2) w |= static_cast<uint32_t>(take(3)) << 28;
    IQ(lap + h) = static_cast<int32_t>(w);
  }
}
