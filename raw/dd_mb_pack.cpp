// The MB block (code 12, scheme 8): the pulses of MBPL with the MBRA status
// words for real data, the first and last MBLC banks of hits for simulated
// data.
#include <cmath>
#include <cstdint>
#include <string>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;

constexpr int kCode = 12, kScheme = 8;
constexpr int kWires = 220;
constexpr int kLastQuietRun = 1974;

// A scaled quantity: scale, offset and width of its field.
struct Field {
  double scale;
  int offset, bits;
  int lo() const { return -offset; }
  int hi() const { return (1 << bits) - 1 - offset; }
  bool fits(int64_t v) const { return v >= lo() && v <= hi(); }
};
constexpr Field kTime{1000, 1000, 12}, kCharge{10000, 4000, 14}, kDelta{100, 500, 10};
constexpr Field kPerp{128, 4000, 13}, kLong{128, 60000, 17}, kCoarse{128, 60000, 17}, kMedium{128, 16000, 15},
    kFine{128, 2000, 12};
constexpr int kStatBits[5] = {24, 2, 1, 2, 10};

// Pulse quantities: rounded half away from zero.
int64_t pulse(int32_t v, const Field& f) { return std::llround(v / f.scale); }
// Coordinates: plus one half, fraction dropped, one less for negative values.
int64_t coordinate(int32_t v, const Field& f) {
  return static_cast<int64_t>(v / f.scale + 0.5) - (v < 0 ? 1 : 0);
}

std::string range(const Field& f) { return fortran::format(" (shd be", I(6, f.lo()), "--", I(6, f.hi()), ")"); }

// Word i of a pulse record of nw words; a word the record lacks is 0.
int32_t record_word(int r, int nw, int i) { return i <= nw ? IQ(r + i) : 0; }

// False when the block has been removed.
bool real_data(int lmbra, int start) {
  const int lpl = dd::link(lmbra, 2);
  if (lpl <= 0) {
    DDADD(0, 1);
    REPORT("DDMBPK", 2, Severity::warning, "No MBPL bank");
  } else {
    const int nd = dd::nd(lpl);
    if (nd < 4) {
      REPORT("DDMBPK", 3, Severity::error, fortran::format("Corrupt MBPL bank: number of data words=", I(10, nd)));
      DDKILL(kCode, start, 0);
      return false;
    }
    const int32_t np = IQ(lpl + 1), nw = IQ(lpl + 2), t0 = IQ(lpl + 3);
    const int64_t want = static_cast<int64_t>(np) * nw + 4;
    if (np < 0 || nw < 0 || want != nd) {
      REPORT("DDMBPK", 4, Severity::error,
             fortran::format("Corrupt MBPL bank: # of data words=", I(10, nd), " expect", I(10, want)));
      DDKILL(kCode, start, 0);
      return false;
    }
    DDADD(1, 1);
    DDADD(100 * t0 - 6800 * (t0 / 100) - 319999 * (t0 / 10000) + 1, 16);
    int written = 0;
    for (int p = 0; p < np; ++p) {
      const int r = lpl + 4 + nw * p;
      const int32_t wire = record_word(r, nw, 1);
      if (wire < 1 || wire > kWires) {
        REPORT("DDMBPK", 5, Severity::error, fortran::format("Invalid MB wire number:", I(6, wire), " (shd be 1-220)"));
        continue;
      }
      const int64_t t = pulse(record_word(r, nw, 2), kTime);
      if (!kTime.fits(t)) {
        REPORT("DDMBPK", 6, Severity::warning, fortran::format("Invalid MB time:", I(6, t)) + range(kTime));
        continue;
      }
      int64_t q[6];
      bool ok = true;
      for (int c = 0; c < 6 && ok; ++c) {
        q[c] = pulse(record_word(r, nw, 3 + c), kCharge);
        if (!kCharge.fits(q[c])) {
          REPORT("DDMBPK", 7, Severity::warning, fortran::format("Invalid MB charge:", I(6, q[c])) + range(kCharge));
          ok = false;
        }
      }
      if (!ok) continue;
      const int64_t d = pulse(record_word(r, nw, 11), kDelta);
      if (!kDelta.fits(d)) {
        REPORT("DDMBPK", 8, Severity::warning, fortran::format("Invalid MB delt:", I(6, d)) + range(kDelta));
        continue;
      }
      DDADD(wire, 8);
      DDADD(static_cast<int32_t>(t + kTime.offset), kTime.bits);
      for (int64_t v : q) DDADD(static_cast<int32_t>(v + kCharge.offset), kCharge.bits);
      DDADD(static_cast<int32_t>(d + kDelta.offset), kDelta.bits);
      ++written;
    }
    DDWRIT(start + 1, 1, written, 16);
  }
  const int nd = dd::nd(lmbra);
  if (nd < 11 && dd::run() > kLastQuietRun)
    REPORT("DDMBPK", 108, Severity::warning, fortran::format("Too few words in MBRA bank:", I(6, nd), " expected >=", I(6, 11)));
  for (int i = 0; i < 5; ++i) DDADD(7 + i <= nd ? IQ(lmbra + 7 + i) : 0, kStatBits[i]);
  return true;
}

// A coordinate in its field, pegged to the nearest end of its range.
void put_coordinate(int32_t v, const Field& f, int code, const char* what) {
  int64_t s = coordinate(v, f);
  if (!f.fits(s)) {
    REPORT("DDMBPK", code, Severity::warning, fortran::format(what, I(8, s)) + range(f));
    s = s < f.lo() ? f.lo() : f.hi();
  }
  DDADD(static_cast<int32_t>(s + f.offset), f.bits);
}

// One MBLC bank; false when the block must be closed as it is.
bool hit_bank(int l, int start, int bit) {
  const int nd = dd::nd(l);
  if (nd < 4 || IQ(l + 2) != 7) {
    REPORT("DDMBPK", 11, Severity::error, fortran::format("Unexpected words/hit in MBLC bank:", I(8, nd < 2 ? 0 : IQ(l + 2))));
    return false;
  }
  DDADD(IQ(l + 3), 3);
  DDADD(IQ(l + 4), 3);
  const int32_t nh = IQ(l + 1);
  if (nh < 0 || static_cast<int64_t>(nh) * 7 + 4 != nd) {
    REPORT("DDMBPK", 12, Severity::error,
           fortran::format("MBLC bank wrong size:", I(5, nd), ", expect=", I(5, 7 * static_cast<int64_t>(nh) + 4),
                           " wds 1-4=", I(5, IQ(l + 1)), I(5, IQ(l + 2)), I(5, IQ(l + 3)), I(5, IQ(l + 4))));
    return false;
  }
  int written = 0;
  for (int h = 0; h < nh; ++h) {
    const int r = l + 4 + 7 * h;
    const int32_t wire = IQ(r + 1);
    if (wire < 1 || wire > kWires) {
      REPORT("DDMBPK", 5, Severity::error, fortran::format("Invalid MB wire number:", I(6, wire), ", shd be 1-220"));
      continue;
    }
    DDADD(wire, 8);
    put_coordinate(IQ(r + 2), kPerp, 13, "Bad MB perp value:");
    put_coordinate(IQ(r + 3), kLong, 14, "Bad MB long. value:");
    int32_t type = IQ(r + 4);
    if (type != 0 && type != 3 && type != 7 && type != 9) {
      REPORT("DDMBPK", 15, Severity::error, fortran::format("Unrecognized hit type:", I(6, type), ", expected 0, 3, 7, or 9"));
      if (type < 1) type = 0;
      if (type > 6) type = 7;
    }
    DDADD(type, 4);
    put_coordinate(IQ(r + 5), kCoarse, 16, "Bad MB coarse Z value:");
    put_coordinate(IQ(r + 6), kMedium, 17, "Bad MB medium Z value:");
    put_coordinate(IQ(r + 7), kFine, 18, "Bad MB fine Z value:");
    ++written;
  }
  DDWRIT(start + 1, bit, written, 16);
  return true;
}

void simulated_data(int lmbra, int start) {
  DDADD(0, 16);
  const int first = dd::link(lmbra, 3);
  if (first <= 0) {
    REPORT("DDMBPK", 9, Severity::warning, "No MBLC bank");
    return;
  }
  int last = first;
  while (LQ(last) > 0) last = LQ(last);
  if (hit_bank(first, start, 1) && last != first) hit_bank(last, start, 17);
}

}  // namespace

void DDMBPK() {
  dd::debug(1, " ENTERING DDMBPK");
  const int start = dd::open_block(kCode, kScheme);
  DDADD(0, 16);
  const int lmbra = dd::link(RCLINK.I(lk::kDA), 12);
  if (lmbra <= 0) {
    REPORT("DDMBPK", 1, Severity::warning, "No MBRA bank");
    DDKILL(kCode, start, 0);
    return;
  }
  if (dd::simulated()) {
    simulated_data(lmbra, start);
  } else if (!real_data(lmbra, start)) {
    return;
  }
  dd::close_block(kCode, start, "MB");
}
