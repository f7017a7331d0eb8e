// The vertex-chamber block (code 1, scheme 8): the number of central tracks
// whose hits carry pointers, the slow-control readings of real data, then
// one record per sector with hits, wire by wire, each hit with the tracks
// that use it.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::F;
using fortran::I;
using fortran::Z;

constexpr int kCode = 1, kScheme = 8;
constexpr int kSectors = 36, kWires = 18, kMaxOnWire = 7;
// Bits of the scheme written: track numbers, temperatures, pressure, ramp voltages.
constexpr int kTrackBits = 8, kTempBits = 8, kPressBits = 18, kRampBits = 11;
constexpr float kTMin = 17.0f, kTMax = 27.0f, kRMin = 0.0f, kRMax = 110.0f;
constexpr int32_t kPMin = 5300000, kPMax = 6300000;

constexpr int32_t kSectorCode[kSectors] = {0x101, 0x111, 0x102, 0x112, 0x201, 0x211, 0x301, 0x311, 0x302,
                                           0x312, 0x202, 0x212, 0x401, 0x411, 0x402, 0x412, 0x501, 0x511,
                                           0x601, 0x611, 0x602, 0x612, 0x701, 0x711, 0x801, 0x811, 0x802,
                                           0x812, 0x702, 0x712, 0x901, 0x911, 0x902, 0x912, 0xA01, 0xA11};

int sector_of(int32_t code) {
  for (int s = 0; s < kSectors; ++s)
    if (kSectorCode[s] == code) return s + 1;
  return 0;
}

// The tracks using each hit position of a sector half (84 axial positions,
// 42 stereo): their number and up to three signed track numbers.
struct Uses {
  int8_t n[kSectors][2][84];
  int32_t track[kSectors][2][3][84];
};

// A code of nbits bits from its unrounded value raw, truncated; outside
// its range it is pegged to the nearer end.
int32_t pegged(double raw, int nbits, bool& outside) {
  const double top = static_cast<double>((1u << nbits) - 1u);
  outside = !(raw > -1.0) || raw >= top + 1.0;
  if (!(raw > -1.0)) return 0;
  if (raw >= top + 1.0) return static_cast<int32_t>(top);
  return static_cast<int32_t>(raw);
}

// Temperatures and ramp voltages: scaled, half added, fraction dropped.
int32_t linear(float v, float lo, float hi, int nbits, int code, const char* what) {
  const double top = static_cast<double>((1u << nbits) - 1u);
  bool outside = false;
  const int32_t k = pegged((static_cast<double>(v) - lo) / (hi - lo) * top + 0.5, nbits, outside);
  if (outside)
    REPORT("DDCVPK", code, Severity::warning, fortran::format(what, F(6, 2, v), ", allowed range=", F(6, 2, lo), "--", F(6, 2, hi)));
  return k;
}

// The pressure word: scaled and rounded to the nearest integer.
int32_t pressure(int32_t p) {
  const double top = static_cast<double>((1u << kPressBits) - 1u);
  const double x = (static_cast<double>(p) - kPMin) / (kPMax - kPMin) * top;
  bool outside = false;
  const double r = std::round(x);
  const int32_t k = pegged(r < 0 ? r - 0.5 : r, kPressBits, outside);
  if (outside)
    REPORT("DDCVPK", 9, Severity::warning,
           fortran::format("CV pressure=", I(10, p), ", allowed range=", I(10, kPMin), "--", I(10, kPMax)));
  return k;
}

void slow_control(bool& no_volts) {
  float t1 = 0, t2 = 0, r1 = 0, r2 = 0;
  int32_t p = 0, x = 0, y = 0, a5 = 0, a7 = 0, a4 = 0, a6 = 0, a3 = 0, ap = 0;
  DDCVPT(t1, t2, p, r1, r2, x, y, a5, a7, a4, a6, a3, ap);
  no_volts = r1 <= 0 && r2 <= 0;
  const int32_t ct1 = linear(t1, kTMin, kTMax, kTempBits, 7, "CV left temp= ");
  const int32_t ct2 = linear(t2, kTMin, kTMax, kTempBits, 8, "CV right temp=");
  const int32_t cp = pressure(p);
  const int32_t cr1 = linear(r1, kRMin, kRMax, kRampBits, 10, "CV A ramp voltage=");
  const int32_t cr2 = linear(r2, kRMin, kRMax, kRampBits, 11, "CV S ramp voltage=");
  if (a5 < 0 || a5 > 991231 || a4 < 0 || a4 > 991231)
    REPORT("DDCVPK", 12, Severity::warning, fortran::format("CV voltage dates=", I(10, a5), I(10, a4), ", shd be 0--991231"));
  if (a7 < 0 || a7 > 240000 || a6 < 0 || a6 > 240000)
    REPORT("DDCVPK", 13, Severity::warning, fortran::format("CV voltage times=", I(10, a7), I(10, a6), ", shd be 0--240000"));
  if (a3 < 0 || a3 > 5) {
    REPORT("DDCVPK", 14, Severity::warning, fortran::format("CV lam number=", I(10, a3), " shd be 0-5"));
    a3 = a3 < 0 ? 0 : 5;
  }
  DDADD(ct1, kTempBits);
  DDADD(ct2, kTempBits);
  DDADD(cp, kPressBits);
  DDADD(cr1, kRampBits);
  DDADD(cr2, kRampBits);
  DDADD(x, 32);
  DDADD(y, 12);
  DDADD(a5, 20);
  DDADD(a4, 20);
  DDADD(a7, 18);
  DDADD(a6, 18);
  DDADD(a3, 3);
  DDADD(ap, 12);
}

// The number of tracks whose hits get pointers, checked bank by bank.
int track_count() {
  const int lrev = RCLINK.I(lk::kREV);
  const int lcd = dd::link(lrev, 4);
  if (lcd > 0) RCLINK.I(lk::kCD) = lcd;
  const int lct = dd::link(lcd, 4);
  if (lct > 0) RCLINK.I(lk::kCT) = lct;
  if (lcd <= 0 || lct <= 0) {
    REPORT("DDCVPK", 3, Severity::info, "Unable to store track pointers for CV hits");
    return 0;
  }
  const int nmax = (1 << kTrackBits) - 1;
  int ntrk = dd::ns(lct);
  if (ntrk > nmax) {
    REPORT("DDCVPK", 2, Severity::warning, "Too many CT tracks to store, truncating");
    ntrk = nmax;
  }
  for (int i = 1; i <= ntrk; ++i) {
    const int ts = LQ(lct - i);
    const int th = ts > 0 && dd::nd(ts) >= 40 ? dd::link(ts, 1) : 0;
    if (th <= 0 || dd::nd(th) != IQ(ts + 4) + 2) {
      REPORT("DDCVPK", 30, Severity::warning, "LCTTS/LCTTH bank missing/corrupt - cant store CT");
      REPORT("DDCVPK", 3, Severity::info, "Unable to store track pointers for CV hits");
      return 0;
    }
  }
  return ntrk;
}

// The hit positions that the tracks' CV hit codes name.
void fill_uses(int ntrk, Uses& u) {
  std::memset(u.n, 0, sizeof u.n);
  const int lct = RCLINK.I(lk::kCT);
  for (int i = 1; i <= ntrk; ++i) {
    const int ts = LQ(lct - i);
    const int th = LQ(ts - 1);
    const int32_t w5 = IQ(ts + 5);
    const int ncv = w5 % 100 + w5 / 100;
    int entered = 0;
    for (int k = 1; k <= dd::nd(th) - 2; ++k) {
      int32_t a = 0, b = 0, c = 0;
      DDCTDC(1, IQ(th + k), a, b, c);
      if (a < 1 || a > 2 * kSectors) continue;
      const bool axial = a <= kSectors;
      // A code ending in 00 names no side of the wire.
      if (b < 1 || b > (axial ? 84 : 42) || c == 0) {
        REPORT("DDCVPK", 4, Severity::warning, "CTTH bank inconsistent with CVRA");
        continue;
      }
      const int s = (axial ? a : a - kSectors) - 1, g = axial ? 0 : 1;
      const int side = c % 2 == 1 ? -1 : 1;
      const int n = u.n[s][g][b - 1];
      if (n >= 3) {
        REPORT("DDCVPK", axial ? 5 : 6, Severity::warning, "Too many CT tracks assoc to CV hit");
        continue;
      }
      u.n[s][g][b - 1] = static_cast<int8_t>(n + 1);
      u.track[s][g][n][b - 1] = i * side;
      if (++entered >= ncv) break;
    }
  }
}

struct Kept {
  int32_t tdc, z, adc;
};

}  // namespace

void DDCVPK() {
  dd::debug(1, " ENTERING DDCVPK");
  const bool real = !dd::simulated();
  const int lra = dd::link(RCLINK.I(lk::kDA), 1);
  if (lra <= 0) {
    REPORT("DDCVPK", 1, Severity::warning, "No CVRA raw data bank found");
    return;
  }
  const int iblk = dd::open_block(kCode, kScheme);
  const int ntrk = track_count();
  // The track count fills its word; the rest of the word stays zero.
  DDWRIT(iblk + 1, 1, ntrk, 32);
  DDWNXT();
  static Uses uses;
  if (ntrk > 0) fill_uses(ntrk, uses);

  const int nsrec_at = PTROUT();
  DDADD(0, 16);
  bool no_volts = true;
  if (real) slow_control(no_volts);

  int nsrec = 0;
  const int nd = dd::nd(dd::link(RCLINK.I(lk::kDA), 1));
  if (nd == 0) {
    if (real && no_volts)
      REPORT("DDCVPK", 77, Severity::info, "No volts on chamber, so no data expected");
    else
      REPORT("DDCVPK", 78, Severity::info, "CVRA raw data bank is empty");
  }
  std::vector<Kept> kept[kWires + 1];
  // Hit codes number a sector's hits from its record; a sector named again
  // in the bank would share those numbers, so its hits go without tracks.
  bool seen[2 * kSectors + 1] = {};
  for (int pos = 1; pos <= nd;) {
    const int l = dd::link(RCLINK.I(lk::kDA), 1);
    const uint32_t head = static_cast<uint32_t>(IQ(l + pos));
    const int sector = sector_of(static_cast<int32_t>(head & 0xFFFFu));
    if (sector == 0) {
      REPORT("DDCVPK", 16, Severity::error, fortran::format("Unrecognized sector cba/chan/crate code:", Z(4, head & 0xFFFFu)));
      DDKILL(kCode, iblk, 0);
      return;
    }
    const int nm1 = static_cast<int>(head >> 16) - 1;
    if (nm1 % 2 != 0)
      REPORT("DDCVPK", 17, Severity::error,
             fortran::format("Number of CVRA hit words in sector", I(3, sector), " is odd:", I(6, nm1)));
    const int nhw = nm1 / 2;
    if (pos + nhw > nd) {
      REPORT("DDCVPK", 18, Severity::error,
             fortran::format("CVRA bank too small:", I(6, nd), " cur pos=", I(6, pos), " nhits=", I(6, nhw)));
      break;
    }
    for (auto& k : kept) k.clear();
    int nkept = 0;
    for (int h = 1; h <= nhw; ++h) {
      const uint32_t w = static_cast<uint32_t>(IQ(l + pos + h));
      const int wire = static_cast<int>(w & 31u);
      if (wire < 1 || wire > kWires) {
        REPORT("DDCVPK", 19, Severity::error, fortran::format("Invalid CV wire number:", I(6, wire)));
        continue;
      }
      if (static_cast<int>(kept[wire].size()) == kMaxOnWire) {
        REPORT("DDCVPK", 20, Severity::error, fortran::format("Too many hits on wire", I(3, wire), ": ", I(6, kMaxOnWire + 1)));
        continue;
      }
      const int32_t adc = static_cast<int32_t>((w >> 28) + 16 * ((w >> 15) & 1u) + 32 * ((w >> 8) & 1u));
      kept[wire].push_back({static_cast<int32_t>((w >> 16) & 0xFFFu), static_cast<int32_t>((w >> 9) & 63u), adc});
      ++nkept;
    }
    pos += nhw + 1;
    if (nkept == 0) continue;
    ++nsrec;
    const bool repeated = seen[sector];
    seen[sector] = true;
    if (repeated && ntrk > 0)
      REPORT("DDCVPK", 21, Severity::warning,
             fortran::format("CVRA sector", I(3, sector), " repeated, its hits packed without track pointers"));
    uint32_t mask = 0;
    for (int wire = 1; wire <= kWires; ++wire)
      if (!kept[wire].empty()) mask |= 1u << (wire - 1);
    DDADD(sector, 6);
    DDADD(nkept, 8);
    DDADD(static_cast<int32_t>(mask), 18);
    int position[2] = {0, 0};
    for (int wire = 1; wire <= kWires; ++wire) {
      const int g = wire <= 12 ? 0 : 1;
      for (size_t r = 0; r < kept[wire].size(); ++r) {
        DDADD(r == 0 ? 0 : 1, 1);
        const int b = position[g]++;
        if (ntrk > 0) {
          const int n = repeated ? 0 : uses.n[sector - 1][g][b];
          DDADD(n, 2);
          for (int t = 0; t < n; ++t) {
            const int32_t v = uses.track[sector - 1][g][t][b];
            DDADD(v < 0 ? -v : v, kTrackBits);
            DDADD(v > 0 ? 1 : 0, 1);
          }
        }
        const Kept& k = kept[wire][r];
        DDADD(k.tdc, 12);
        DDADD(k.z, 6);
        DDADD(k.adc, 6);
      }
    }
  }
  DDWRIT(nsrec_at, 1, nsrec, 16);
  // The last word's unused bits are zero whatever the buffer held.
  if (BITOUT() != 1) DDWRIT(PTROUT(), BITOUT(), 0, 33 - BITOUT());
  dd::close_block(kCode, iblk, "CV");
}
