// The FE gamma catcher: 16 photodiodes a side, two to each of 8 azimuthal
// segments of 45 degrees. Raw ADCs from the raw bank or the dense data,
// pedestals and gains, segment energies, the cluster bank FEPA, the FE
// sub-block of the dense data, the calibration banks and their defaults.
#include <algorithm>
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "forward/fd/fd.hpp"
#include "forward/fd/fe.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::A;
using fortran::F;
using fortran::G;
using fortran::I;
using fortran::X;
using zebra::bank::down;
using zebra::bank::live;
using zebra::bank::nd;

int level() { return CRO.I(cro::kDebug); }
int experiment() { return CRO.I(cro::kExperiment); }
// The shift is done on an unsigned copy, so a word with its top bit set gives 0 to 65535 and not a
// negative number.
int high(int32_t w) { return static_cast<int>(static_cast<uint32_t>(w) >> 16); }
int low(int32_t w) { return w & 0xFFFF; }

// The packer's memory of FE raw data, one for both sides.
bool g_pack_present = true;

// Word of (side, index) with side running fastest.
int sw(int side, int k) { return 2 * (k - 1) + side; }

// The defaults of real data: pedestal, width, gain, relative gain error
// of diodes 1-16, right side then left side.
constexpr float kDefault[2][16][4] = {
    {{102.5f, 10.2f, 0.1402f, 0.0279f}, {121.9f, 12.1f, 0.1196f, 0.033f}, {112.2f, 8.9f, 0.1193f, 0.0289f},
     {114.2f, 10.1f, 0.1034f, 0.0211f}, {43.2f, 9.0f, 0.0899f, 0.0225f},  {46.0f, 10.0f, 0.0691f, 0.0194f},
     {-1.0f, 0.0f, 0.0f, 0.0f},         {45.5f, 10.2f, 0.0917f, 0.0163f}, {84.6f, 7.9f, 0.1228f, 0.0229f},
     {108.9f, 9.3f, 0.1132f, 0.028f},   {38.0f, 5.9f, 0.1426f, 0.0262f},  {21.6f, 10.0f, 0.1237f, 0.0244f},
     {128.0f, 8.0f, 0.1265f, 0.0376f},  {126.5f, 10.2f, 0.0963f, 0.0271f}, {124.0f, 7.0f, 0.1166f, 0.0227f},
     {115.0f, 7.1f, 0.1056f, 0.0191f}},
    {{75.0f, 8.2f, 0.0989f, 0.0248f},  {89.5f, 7.3f, 0.111f, 0.0315f},   {75.5f, 7.3f, 0.1003f, 0.0302f},
     {68.0f, 8.0f, 0.0947f, 0.0268f},  {126.3f, 7.1f, 0.1088f, 0.0312f}, {96.5f, 6.3f, 0.141f, 0.026f},
     {83.0f, 6.6f, 0.1575f, 0.0403f},  {95.2f, 7.2f, 0.1351f, 0.0376f},  {63.8f, 7.1f, 0.1272f, 0.0292f},
     {78.5f, 7.2f, 0.0982f, 0.029f},   {73.0f, 10.5f, 0.0889f, 0.0185f}, {90.0f, 9.8f, 0.1f, 0.0266f},
     {57.0f, 8.9f, 0.1311f, 0.0303f},  {75.0f, 10.4f, 0.1337f, 0.0313f}, {84.0f, 7.5f, 0.0697f, 0.0218f},
     {60.0f, 9.6f, 0.0757f, 0.0226f}}};

// Segment azimuths (degrees) of segments 1-8.
constexpr float kPhi[8] = {112.5f, 157.5f, 202.5f, 247.5f, 292.5f, 337.5f, 22.5f, 67.5f};

// The FECS bank of a side and its FEPE (kind 0) or FECA (kind 1) bank.
int& fecs(int side) { return FDLINC.I(3 + side); }
int& payload(int side, int kind) { return FDLINC.I((kind == 0 ? 9 : 11) + side); }

// Book (or refill) the default FEPE or FECA bank of a side under its FECS.
void book_default(int side, int kind) {
  // FEPE hangs on link 3 of the FECS and FECA on link 4. A bank that is already there is kept and
  // its 32 words are overwritten, so calling this twice does not stack banks.
  int32_t l = down(fecs(side), 3 + kind);
  if (!live(l)) {
    int32_t sup = fecs(side);
    MZBOOK(ixcons(), l, sup, -(3 + kind), kind == 0 ? "FEPE" : "FECA", 0, 0, 32, 3, 0);
  }
  payload(side, kind) = l;
  // Experiment numbers from 1000 up are simulation and get the same constants for every diode.
  // Real data take columns 0-1 of the table for kind 0 and 2-3 for kind 1: diode 1 of side 1 gets
  // pedestal 102.5 in word 1 and width 10.2 in word 17.
  const bool mc = experiment() >= 1000;
  for (int d = 1; d <= 16; ++d) {
    const float* v = kDefault[side - 1][d - 1];
    const float first = mc ? (kind == 0 ? 100.0f : 0.1f) : v[2 * kind];
    const float second = mc ? (kind == 0 ? 10.0f : 0.03f) : v[2 * kind + 1];
    Q(l + d) = first, Q(l + 16 + d) = second;
  }
}

// Copy words 1-16 and 17-32 of a payload bank into two /FECALI/ arrays.
void load(int side, int bank, int first_word, int second_word) {
  // The bank holds one side in a row while the block interleaves the sides. With first_word 64,
  // diode 16 of side 2 goes to word 64 + 32 = 96, the last gain word.
  for (int d = 1; d <= 16; ++d) {
    FECALI.R(first_word + sw(side, d)) = Q(bank + d);
    FECALI.R(second_word + sw(side, d)) = Q(bank + 16 + d);
  }
}

float& raw(int side, int d) { return FERAW.R(sw(side, d)); }
float& energy(int side, int d) { return FERAW.R(32 + sw(side, d)); }
float& energy_sq_error(int side, int d) { return FERAW.R(80 + sw(side, d)); }
float& subtracted(int side, int d) { return FERAW.R(112 + sw(side, d)); }
float& segment_energy(int side, int k) { return FERAW.R(64 + sw(side, k)); }
float& segment_error(int side, int k) { return FERAW.R(144 + sw(side, k)); }

float pedestal(int side, int d) { return FECALI.R(sw(side, d)); }
float width(int side, int d) { return FECALI.R(32 + sw(side, d)); }
float gain(int side, int d) { return FECALI.R(64 + sw(side, d)); }
float gain_error(int side, int d) { return FECALI.R(96 + sw(side, d)); }

}  // namespace

namespace fd::detail {
// A new job starts as if data had been present, so its first side without FE data is warned about
// again.
void reset_fe_state() { g_pack_present = true; }
XTAVO_JOB_RESET(reset_fe_state, kProcessor)
}  // namespace fd::detail

namespace fe {
float azimuth(int side, int k) {
  const int e = experiment();
  // For these experiments side 1 is turned by half a circle: segment 1 becomes (1 + 3) % 8 + 1 =
  // 5, at 292.5 instead of 112.5 degrees, and segment 5 becomes 1.
  if (side == 1 && e >= 9 && e <= 998) k = (k + 3) % 8 + 1;
  return kPhi[k - 1];
}
}  // namespace fe

void FEBAT(int side) {
  float adc[16] = {};
  bool ok = false;
  FEDATA(side, adc, ok);
  // Without data the side has no raw values: nothing of an earlier side or
  // event is carried into its clusters.
  for (int d = 1; d <= 16; ++d) raw(side, d) = ok ? adc[d - 1] : 0.0f;
  FECLUS.clear();
  bool calibrated = false;
  FEPED(calibrated);
  // This test comes before the one on the data, so an uncalibrated side is written with count -1
  // even if it has no data either. A calibrated side without data keeps the count 0 left by the
  // clear above.
  if (!calibrated) {
    FECLUS.I(1) = -1;
    FEZOUT(side);
    return;
  }
  FEGAIN();
  if (!ok) {
    FEZOUT(side);
    return;
  }
  const bool dump = level() > 3;
  if (dump) {
    REPORT("FEBAT", 0, Severity::info, fortran::format(A("FE data side "), I(2, side)));
    print_line(fortran::format(X(5), "Diode", X(10), "Raw ADC   ", X(10), "Pedestal  ", X(10), "    Gain  ", X(10),
                               "   Energy "));
  }
  for (int d = 1; d <= 16; ++d) {
    // The order within the loop matters: FEERSQ reads the subtracted ADC from the block, so that
    // must be stored first.
    subtracted(side, d) = raw(side, d) - pedestal(side, d);
    energy(side, d) = subtracted(side, d) * gain(side, d);
    if (dump)
      print_line(fortran::format(I(10, d), G(20, 6, raw(side, d)), G(20, 6, pedestal(side, d)), G(20, 6, gain(side, d)),
                                 G(20, 6, energy(side, d))));
    energy_sq_error(side, d) = FEERSQ(side, d);
    // A negative pedestal marks a dead diode. The 1000 GeV stored here is a marker that makes the
    // choice between the two diodes below fall on the partner.
    if (pedestal(side, d) < 0.0f) energy(side, d) = 1000.0f;
  }
  for (int k = 1; k <= 8; ++k) {
    const int a = 2 * k - 1, b = 2 * k;
    const float ea = energy(side, a), eb = energy(side, b);
    const float da = std::sqrt(energy_sq_error(side, a)), db = std::sqrt(energy_sq_error(side, b));
    float e = (ea + eb) / 2.0f, de = (da + db) / 2.0f;
    // Both diodes see the same segment, so their mean is used unless they differ by more than 20
    // GeV, when the lower one wins. Energies 5 and 7 give 6, 5 and 30 give 5, and 3 with a dead
    // partner at 1000 gives 3. The error follows the same choice.
    if (eb - ea > 20.0f) e = ea, de = da;
    else if (eb - ea < -20.0f) e = eb, de = db;
    segment_energy(side, k) = e, segment_error(side, k) = de;
  }
  // The header energy is in MeV, so dividing by 500 gives twice the beam energy in GeV: 27500
  // becomes 55.
  const float twice_beam = CRO.I(cro::header(hword::kEbea)) / 500.0f;
  int n = 0;
  for (int k = 1; k <= 8; ++k) {
    float& e = segment_energy(side, k);
    // Exactly 1000 is left only when both diodes are dead, as the mean of two markers. It has to
    // be tested before the beam limit, which would also catch it and report it as a plain
    // overflow.
    if (e == 1000.0f) {
      REPORT("FEBAT", 1, Severity::warning,
             fortran::format(A(" Hot FE segment,side "), I(2, k), I(2, side), A(" suppressed")));
      e = 0.0f;
    } else if (e > twice_beam) {
      REPORT("FEBAT", 8 * side + k, Severity::warning,
             fortran::format(F(15, 2, e), A(" GeV in FE segment,side "), I(2, k), I(2, side), A(" returned as 0.0 ")));
      e = 0.0f;
    } else if (e > 2.0f) {
      // Each segment above 2 GeV is a cluster of its own and neighbours are not merged, so there
      // are at most 8, which is what the FECLUS arrays hold. Lower segments are skipped without a
      // message. Because e is a reference, the suppressed cases above also clear the segment
      // energy in FERAW.
      ++n;
      FECLUS.R(1 + n) = e;
      FECLUS.R(9 + n) = segment_error(side, k);
      FECLUS.R(19 + n) = fe::azimuth(side, k);
    }
  }
  FECLUS.I(1) = n;
  FEZOUT(side);
}

void FEDATA(int side, float* adc, bool& ok) {
  ok = true;
  // The raw bank is used only if the raw links of both sides are set, whichever side is asked for.
  // Otherwise the ADCs come from the dense data, and only if that is missing too does the call
  // fail.
  if (!live(RCLINK.I(lk::kDA)) || FDLINK.I(fdl::at(fdl::kRawSide, 1)) == 0 ||
      FDLINK.I(fdl::at(fdl::kRawSide, 2)) == 0) {
    if (!live(FDLINK.I(fdl::kFdd))) {
      REPORT("FEDATA", 2, Severity::error, "no raw data, but FEDATA called!!");
      ok = false;
      return;
    }
    for (int k = 1; k <= 8; ++k) {
      // A segment that FEDGET does not find stays at 0 counts and ok stays true; the -1 values
      // FEDGET starts with never get into adc.
      adc[2 * k - 2] = adc[2 * k - 1] = 0.0f;
      float v[2];
      bool found = false;
      FEDGET(k, side, v, found);
      if (found) adc[2 * k - 2] = v[0], adc[2 * k - 1] = v[1];
    }
    return;
  }
  const int side_raw = FDLINK.I(fdl::at(fdl::kSideRaw, side));
  const int fe = FDLINK.I(fdl::at(fdl::kFeRaw, side)) = down(side_raw, 1);
  if (!live(fe)) {
    ok = false;
    return;
  }
  if (nd(fe) != 16) {
    REPORT("FEDATA", 1, Severity::error, "data is wrong length");
    ok = false;
    return;
  }
  // The ADC of a diode sits in the upper 16 bits of its word.
  for (int d = 1; d <= 16; ++d) adc[d - 1] = static_cast<float>(high(IQ(fe + d)));
}

void FEDGET(int k, int side, float* values, bool& found) {
  values[0] = values[1] = -1.0f;
  found = false;
  const int l = FDLINK.I(fdl::kFdd);
  if (!live(l)) return REPORT("FEDGET", 1, Severity::error, " LFDD link does not exist");
  if (k < 1 || k > 8 || side < 1 || side > 2)
    return REPORT("FEDGET", 2, Severity::error, "Bad parameters; oct 1-8, side 1-2 only");
  const int total = nd(l);
  int base = l;
  // The two sides lie one after the other, each starting with its own length. With 40 in the first
  // word, side 2 starts at word 41. A length below 1 or one that reaches the end of the bank means
  // there is no side 2 to read.
  if (side == 2) {
    const int nr = IQ(l + 1);
    if (nr < 1 || nr >= total) return;
    base += nr;
  }
  // The side's words, bounded by the bank.
  const int n = std::min(IQ(base + 1), total - (base - l));
  // Bit 0x10 of the side's second word tells that FE data are present; the upper half of the same
  // word is the format version that picks the search below.
  if (n <= 2 || !(IQ(base + 2) & 0x10)) return;
  const int version = high(IQ(base + 2));
  int at = 0;
  if (version >= 2) {
    // From version 2 on, the sub-blocks are walked by the length in the low half of their headers
    // until one has bit 0x100000. A zero length must end the search, or r would never advance.
    for (int r = 3; r <= n;) {
      const int32_t w = IQ(base + r);
      if (w & 0x100000) {
        at = r;
        break;
      }
      if (low(w) == 0) return;
      r += low(w);
    }
  } else {
    // Earlier versions carry no such mark: FE is simply the fourth sub-block. With lengths 10, 20
    // and 5 the start moves from word 3 to 13, 33 and 38.
    at = 3;
    for (int skip = 0; skip < 3 && at <= n; ++skip) {
      const int c = low(IQ(base + at));
      if (c <= 0) return;
      at += c;
    }
  }
  if (at < 3 || at > n) return;
  const int length = low(IQ(base + at));
  // A full FE sub-block is its header and 8 segment words, as FEPACK writes it, so the length must
  // be at least 9. The second test keeps the wanted word within the side.
  if (length <= 8 || at + k > n) return;
  const int32_t w = IQ(base + at + k);
  values[0] = static_cast<float>(low(w)), values[1] = static_cast<float>(high(w));
  found = true;
}

void FEPED(bool& ok) {
  for (int s = 1; s <= 2; ++s) {
    if (!live(payload(s, 0))) {
      // FECADF writes the gains along with the pedestals, so a side that lacked only its pedestals
      // ends up with default gains as well.
      REPORT("FEPED", 1, Severity::warning, "Cannot find 1992 FE ped calibration: using defaults");
      FECADF(s);
    }
    if (const int l = payload(s, 0); live(l)) load(s, l, 0, 32);
  }
  // Only the experiment number decides this, with simulation judged like the data it stands for:
  // 1002 leaves 2 and counts as uncalibrated, as 2 does.
  ok = experiment() % 1000 >= 3;
}

void FEGAIN() {
  for (int s = 1; s <= 2; ++s) {
    // A pedestal bank without its gains takes the default gains.
    if (!live(payload(s, 1))) {
      // Default gains need a live FECS to hang from. Without one the side is skipped and its gain
      // words in FECALI stay as they were.
      if (!live(fecs(s))) continue;
      REPORT("FEGAIN", 1, Severity::warning, "Cannot find FE gain calibration: using defaults");
      book_default(s, 1);
    }
    load(s, payload(s, 1), 64, 96);
  }
}

float FEERSQ(int side, int d) {
  // Two parts are added in quadrature: the counts times the gain error, and the pedestal width
  // turned into energy. For 100 counts, gain 0.1402, its error 0.0279 and width 10.2 they are 2.79
  // and 1.43, giving about 9.83, or 3.1 GeV once FEBAT takes the root.
  const float a = subtracted(side, d) * gain_error(side, d), b = width(side, d) * gain(side, d);
  return a * a + b * b;
}

void FEZOUT(int side) {
  // The radius, its error and the azimuth error are the same for all clusters, 22.5 degrees being
  // half a segment. They are set before the test on the side bank, so FECLUS has them even when no
  // bank is booked.
  FECLUS.R(18) = 168.0f, FECLUS.R(19) = 25.0f, FECLUS.R(28) = 22.5f;
  int32_t sup = FDLINK.I(fdl::at(fdl::kSide, side));
  if (!live(sup)) return;
  // A FEPA from an earlier call is dropped first, so processing a side again replaces its
  // clusters.
  if (int32_t old = down(sup, 1); live(old)) MZDROP(ixstor(), old, " ");
  const int n = FECLUS.I(1);
  int32_t l = 0;
  // The count takes one word and each cluster six, so 2 clusters need 13 words and the second
  // starts at word 8. A count of -1 still books one word, which tells readers that the calibration
  // was missing.
  MZBOOK(ixevent(), l, sup, -1, "FEPA", 0, 0, 6 * std::max(n, 0) + 1, 3, 0);
  FDLINK.I(fdl::at(fdl::kFe, side)) = l;
  Q(l + 1) = static_cast<float>(n);
  if (n < 0) return REPORT("FEZOUT", 1, Severity::warning, "FE calibration unavailable for this data");
  for (int c = 1; c <= n; ++c) {
    float* w = &Q(l + 2 + 6 * (c - 1));
    w[0] = FECLUS.R(1 + c), w[1] = FECLUS.R(9 + c), w[2] = FECLUS.R(18), w[3] = FECLUS.R(19);
    w[4] = FECLUS.R(19 + c), w[5] = FECLUS.R(28);
  }
}

void FEPACK(int side, int& pos, int free, int& ok) {
  ok = 0;
  if (free < 9) return REPORT("FEPACK", 1, Severity::error, "FD DD format corrupted; no space for FE");
  float adc[16] = {};
  bool have = false;
  FEDATA(side, adc, have);
  if (!have) {
    // The message is given only when the state changes, not for each side or event, while the
    // status bit 8 is set every time.
    if (g_pack_present) REPORT("FEPACK", 2, Severity::warning, "No FE raw data; can't pack FE DD");
    g_pack_present = false;
    FDDSTA |= 8;
    return;
  }
  if (!g_pack_present) REPORT("FEPACK", 2, Severity::info, "FE raw data present; can pack FE DD");
  g_pack_present = true;
  const int fdd = FDLINK.I(fdl::kFdd);
  bool limited = false;
  auto clamp = [&](float v) {
    // The limit of 32767 keeps each ADC in 15 bits, so the second diode can be shifted by 16
    // without reaching the sign bit. Any change of value sets limited, a lost fraction included.
    const int c = std::clamp(static_cast<int>(v), 0, 32767);
    limited |= static_cast<float>(c) != v;
    return static_cast<uint32_t>(c);
  };
  for (int k = 1; k <= 8; ++k)
    IQ(fdd + pos + 1 + k) = static_cast<int32_t>(clamp(adc[2 * k - 2]) | clamp(adc[2 * k - 1]) << 16);
  if (limited) REPORT("FEPACK", 3, Severity::error, "Unpacked raw gamma catcher ADCs are bad");
  IQ(fdd + pos + 1) = 9;
  // The position moves on only after a complete block; the early returns leave pos untouched and
  // ok at 0.
  pos += 9;
  ok = 1;
}

void FESETC() {
  const int r = RCLINK.I(lk::kFOC) ? down(RCLINK.I(lk::kFOC), 1) : 0, l = RCLINK.I(lk::kFOC) ? down(RCLINK.I(lk::kFOC), 2) : 0;
  if (!live(r) || !live(l)) return;
  // Word 1 of the two side banks holds the source flags of the calibration, in which FECMOV sets
  // bit 0. A source is reported only if both sides agree.
  const int a = IQ(r + 1), b = IQ(l + 1);
  if (a != b)
    return REPORT("FESETC", 91, Severity::warning,
                  fortran::format(A("FE calibn differs S1,S2 = "), fortran::Z(4, static_cast<uint32_t>(a)),
                                  fortran::Z(4, static_cast<uint32_t>(b))));
  REPORT("FESETC", 3, Severity::info, "FE calibration data from " + FDCCAB(a));
}

void FECADF(int side) {
  std::string text;
  for (int s = 1; s <= 2; ++s) {
    // Any side other than 1 or 2 means both sides.
    if (side == 1 || side == 2) {
      if (s != side) continue;
    }
    if (!live(fecs(s))) return REPORT("FECADF", 1, Severity::error, "FE calibration structure not booked");
    book_default(s, 0);
    book_default(s, 1);
    text = experiment() >= 1000 ? "Created df FE MC calibration " : "Created df FE data calibration ";
  }
  REPORT("FECADF", 2, Severity::success, text);
}

void FECMOV() {
  // The link is read again on each pass, so the loop ends only because every branch takes the
  // first bank out of the chain, by dropping it or by moving it.
  while (const int l = FDCTMP.I(4)) {
    const int s = IQ(l - 5);
    const int sb = s == 1 || s == 2 ? down(RCLINK.I(lk::kFOC), s) : 0;
    if (!live(sb) || fortran::hollerith_text(IQ(l - 4)) != "FECS") {
      // A bank of no side we know, or not an FE calibration bank: dropped
      // alone.
      int32_t lone = l;
      MZDROP(ixstor(), lone, " ");
      continue;
    }
    // Link 1 of the side bank must be free before the new FECS is attached, so the one it replaces
    // goes first.
    if (int32_t old = down(sb, 1)) {
      if (level() > 3) REPORT("FECMOV", s, Severity::info, "Droppping bank at LFECS ");
      MZDROP(ixstor(), old, " ");
      fecs(s) = 0;
    }
    int32_t sup = sb;
    ZSHUNT(ixstor(), l, sup, -1, 0);
    const int now = down(down(RCLINK.I(lk::kFOC), s), 1);
    fecs(s) = now;
    const int side_bank = down(RCLINK.I(lk::kFOC), s);
    IQ(side_bank) |= 1;
    IQ(side_bank + 1) |= 1;
  }
}

void FESETR() {
  if (FDMSW.I(fdm::kFeMoni)) FEMSET();
}

void fd::dummy_routine(const char* name, const char* text) {
  if (level() > 0 || CRO.I(cro::kEvent) == 1) REPORT(name, 99, Severity::info, text);
}

void FEMONI() { fd::dummy_routine("FEMONI"); }
void FEMSET() { fd::dummy_routine("FEMSET"); }

// The FE banks of the title-bank file: FECS pairs (side 1, side 2) with the
// FEPE and FECA that follow each, placed by FDTPUT once a pair is complete.
void FET2QO(const std::string& code) {
  (void)code;
  int pending = 0;
  fd::detail::each_title(FDTITL.I(1), [&](int b, const std::string& name) {
    if (name == "FECS") {
      // A third FECS starts a new pair, so the finished pair is placed before its links are
      // reused. The last pair, or a single FECS left over, is placed after the loop.
      if (pending == 2) FDTPUT(), pending = 0;
      if (level() > 1) {
        std::string ipv = "FECS, IPV = ";
        for (int w = 1; w <= 6; ++w) ipv += fortran::format(I(10, zebra::bank::iword(b, w)));
        REPORT("FET2QO", 2, Severity::info, ipv);
      }
      int32_t cur = 0;
      if (pending == 0) {
        FDCTMP.I(3) = 0;
        ZSHUNT(ixstor(), b, FDCTMP.I(3), 1, 0);
        FDCTMP.I(5) = FDCTMP.I(3);
      } else {
        // The second FECS is chained behind the first, and FDCTMP word 5 then points to it, so the
        // payload banks that follow are attached to the right side.
        int32_t prev = FDCTMP.I(3);
        ZSHUNT(ixstor(), b, prev, 0, 0);
        FDCTMP.I(5) = LQ(FDCTMP.I(3));
      }
      ++pending;
      // The bank is grown, never shrunk, to 5 links and 20 words, because links 3 and 4 and words
      // 7 and 8 are used below. One with 2 links and 8 words gains 3 and 12. The push can move the
      // bank, so its address is read again afterwards.
      MZPUSH(ixstor(), FDCTMP.I(5), std::max(0, 5 - zebra::bank::nl(FDCTMP.I(5))),
             std::max(0, 20 - nd(FDCTMP.I(5))), "R");
      cur = FDCTMP.I(5);
      // A file records no header parameters of its own.
      IQ(cur + 7) = IQ(cur + 8) = 0;
    } else if ((name == "FEPE" || name == "FECA") && pending > 0 && live(FDCTMP.I(5))) {
      const int link = name == "FEPE" ? 3 : 4;
      if (level() > 4) DZSHOW("FET2QO", ixstor(), b, "B", 0, 0, 0, 0);
      // If a payload bank occurs twice for one FECS, the later one wins. One that comes before any
      // FECS is ignored.
      if (int32_t old = down(FDCTMP.I(5), link)) MZDROP(ixstor(), old, " ");
      ZSHUNT(ixstor(), b, FDCTMP.I(5), -link, 0);
    }
    });
  if (pending > 0 && live(FDCTMP.I(3))) FDTPUT();
}
