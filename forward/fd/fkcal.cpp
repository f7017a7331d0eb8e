// The FK calibration: the pedestal and gain banks FKPE and FKCA below the
// FKCS header of each side, their defaults, their moves from the
// calibration database, the transfer into /FKCALS/ at a run and the
// per-event constants of the online dense data.
#include <algorithm>
#include <string>

#include "fortran/format.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "forward/fd/fd.hpp"
#include "forward/fd/fk.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::A;
using fortran::F;
using fortran::I;
using fortran::L;
using fortran::Z;
using zebra::bank::down;
using zebra::bank::live;
using zebra::bank::nd;

constexpr int kPe = 3, kCa = 4, kFkcs = 5;  // links of FKCS and of the side bank
// An FKCA of this length carries per-segment correction factors: 2 sides of 16 segments with 3
// factors each fill words 10 to 105, as FKCCOR reads them.
constexpr int kUpdateWords = 105;

int level() { return CRO.I(cro::kDebug); }
int foc() { return RCLINK.I(lk::kFOC); }
int side_bank(int s) { return down(foc(), s); }
// Bits count from 1, so bit(word, 5) tests the value 16.
bool bit(int32_t word, int k) { return (word >> (k - 1)) & 1; }
int mask() { return FDCAEN.I(fd::kFK); }
bool flag(int k) { return FKCALF.I(k) != 0; }
// /FDLINC/ words of the FK block: the header, FKPE and FKCA of a side.
int32_t& header_link(int s) { return FDLINC.I(53 + s); }
int pe_of(int s) { return FDLINC.I(59 + s); }
int ca_of(int s) { return FDLINC.I(61 + s); }
// A bank not yet taken into /FKCALS/ (status bit 1 clear) of n words.
bool fresh_bank(int l, int n) { return live(l) && nd(l) == n && !bit(IQ(l), 1); }

// The source word of FK on both sides and the FK loaded bits of a side
// bank (status bit 5, source bits of word 5).
void mark_loaded(int sb, int source) {
  if (!live(sb)) return;
  IQ(sb) |= 1 << 4;
  // The source bits accumulate, so a later load leaves earlier ones set; FKSETC compares this word
  // between the sides.
  IQ(sb + 5) |= source;
}

// Drop side s's FKCS with everything below it (the one bank of both sides
// is dropped once).
void drop_header(int s, const char* routine, int threshold) {
  int32_t& h = header_link(s);
  if (h == 0) return;
  if (live(h)) {
    if (level() > threshold) REPORT(routine, 1, Severity::info, "Droppping bank at LFKCS ");
    int32_t l = h;
    // With a bank shared by both sides the other link is cleared before the drop, so a call for
    // that side then returns at the zero test instead of dropping the bank again.
    if (header_link(3 - s) == h) header_link(3 - s) = 0;
    MZDROP(ixstor(), l, " ");
  }
  h = 0;
}

// The order of the tests is a priority, since several flags can be set at once: dense data wins
// over a loaded bank, and default values are named only when neither flag 1 nor flag 2 is set.
const char* source_name() {
  if (flag(5)) return "Dense data";
  if (flag(1)) return "VNCAL";
  if (flag(2)) return "constants record";
  if (flag(3)) return "default values";
  if (flag(4)) return "Title banks";
  return "????";
}

void report_scale() {
  REPORT("FKSETC", 30, Severity::info,
         fortran::format(A("FK, FP  factors Alpha, Beta set to "), F(6, 3, fkc::alpha(1)), F(6, 3, fkc::beta(1))));
}

// The built-in ALPHA and BETA of an experiment.
void builtin_scale(int e, float& a, float& b) {
  a = 1.0f, b = 1.0f;
  if (e >= 1004) {
    a = 1.0235415f, b = 1.0476371f;
  } else if (e >= 4 && e <= 7) {
    a = 0.881f, b = 1.625f;
  }
}

}  // namespace

// Books FKPE and FKCA afresh below an existing FKCS and fills them with the same values for the 16
// segments. Side 1 or 2 selects that side, and another value selects both. A side without its side
// bank or header is reported and passed over.
void FKCADF(int side) {
  static constexpr float kPed[3] = {65.0f, 60.0f, 100.0f}, kSecond[3] = {1.0f, 1.25f, 2.85f},
                         kGain[3] = {0.03f, 0.075f, 1.0f};
  for (int s = 1; s <= 2; ++s) {
    if (side == 1 || side == 2 ? s != side : false) continue;
    if (!live(side_bank(s))) {
      REPORT("FKCADF", 92, Severity::fatal, fortran::format(A("No FDCS bank side "), I(2, s)));
      continue;
    }
    if (!live(down(side_bank(s), kFkcs))) {
      REPORT("FKCADF", 91, Severity::fatal, fortran::format(A("No FKCS bank side "), I(2, s)));
      continue;
    }
    // Booking may move banks: the header is found again after each.
    int32_t pe = 0, ca = 0, sup = down(side_bank(s), kFkcs);
    if (int32_t old = down(sup, kPe)) MZDROP(ixstor(), old, " ");
    // The 96 words are 3 layers of 16 pedestals followed by 3 layers of 16 second constants.
    MZBOOK(ixcons(), pe, sup, -kPe, "FKPE", 0, 0, 96, 3, 0);
    sup = down(side_bank(s), kFkcs);
    if (int32_t old = down(sup, kCa)) MZDROP(ixstor(), old, " ");
    // The 50 words are 48 gains and then alpha and beta in words 49 and 50.
    MZBOOK(ixcons(), ca, sup, -kCa, "FKCA", 0, 0, 50, 3, 0);
    // Booking FKCA may have moved FKPE, so its address is taken again through the links before it
    // is filled.
    pe = down(down(side_bank(s), kFkcs), kPe);
    for (int k = 0; k < 3; ++k)
      for (int g = 1; g <= 16; ++g) {
        // For k = 1 and g = 5 the pedestal goes to word 21 and the second constant to word 69.
        // FKSETC unpacks with the same layout, so the two must change together.
        Q(pe + 16 * k + g) = kPed[k], Q(pe + 48 + 16 * k + g) = kSecond[k];
        Q(ca + 16 * k + g) = kGain[k];
      }
    Q(ca + 49) = 1.0f, Q(ca + 50) = 1.0f;
  }
  REPORT("FKCADF", 1, Severity::success, "Created SZELM126.0 Df FK Calibration ");
}

// Works out which source is in force, copies newly loaded banks into the /FKCALS/ arrays and sets
// the scale factors and radius limits. It does nothing unless one of the three arguments is true.
// FKINIC and FKDDCC act on the flags set here, so this has to run before them.
void FKSETC(bool first, bool fresh, bool new_experiment) {
  if (first)
    FKSETP();
  else if (!fresh && !new_experiment)
    return;
  const int r = side_bank(1), l = side_bank(2);
  int32_t source = live(r) ? IQ(r + 5) : 0;
  const int32_t left = live(l) ? IQ(l + 5) : 0;
  if (source != left) {
    REPORT("FKSETC", 91, Severity::warning,
           fortran::format(A("FK calibrations differ side 1 & 2 "), Z(10, static_cast<uint32_t>(source)),
                           Z(10, static_cast<uint32_t>(left))));
    // A source counts only if both sides have it: words 5 and 1 leave 1.
    source &= left;
  }
  const int32_t used = source & mask();
  for (int k = 1; k <= 4; ++k) FKCALF.I(k) = bit(used, k);
  FKCALF.I(5) = FKCALF.I(6) = 0;
  const int e = CRO.I(cro::kExperiment);
  if (e < 1000 && CRO.I(cro::kRun) >= 3000) {
    // The update flag needs the long FKCA on side 1 as well as bits 5 and 6 of the enabling mask.
    FKCALF.I(6) = live(ca_of(1)) && nd(ca_of(1)) == kUpdateWords && bit(mask(), 5) && bit(mask(), 6);
    // Dense data is used with an update, or when bit 5 allows it and none of sources 1, 2 and 4
    // was loaded. Default values, source 3, do not prevent it. The test takes the unmasked source
    // word, so a loaded bank counts even if the mask disables its source.
    FKCALF.I(5) = FKCALF.I(6) || (bit(mask(), 5) && !bit(source, 1) && !bit(source, 2) && !bit(source, 4));
  }
  if (level() > 4) {
    REPORT("FKSETC", 11, Severity::info,
           fortran::format(A("FKCASW "), L(2, flag(1)), L(2, flag(2)), L(2, flag(3)), L(2, flag(4)), L(2, flag(5)),
                           L(2, flag(6))));
  }
  // One bank may serve both sides (identifier 3): what counts is decided
  // for both sides before any is marked as taken.
  bool take_pe[3] = {}, take_ca[3] = {};
  // The length must match exactly, so a 105-word update FKCA is not copied here; FKCCOR reads it
  // in place.
  for (int s = 1; s <= 2; ++s) take_pe[s] = fresh_bank(pe_of(s), 96), take_ca[s] = fresh_bank(ca_of(s), 50);
  for (int s = 1; s <= 2; ++s) {
    if (take_ca[s]) {
      const int ca = ca_of(s);
      for (int k = 1; k <= 3; ++k)
        for (int g = 1; g <= 16; ++g) fkc::gain(k, g, s) = Q(ca + 16 * (k - 1) + g);
      fkc::alpha(s) = Q(ca + 49), fkc::beta(s) = Q(ca + 50);
    }
    if (take_pe[s]) {
      const int pe = pe_of(s);
      for (int k = 1; k <= 3; ++k)
        for (int g = 1; g <= 16; ++g)
          fkc::pedestal(k, g, s) = Q(pe + 16 * (k - 1) + g), fkc::second(k, g, s) = Q(pe + 48 + 16 * (k - 1) + g);
    }
    if (take_pe[s] || take_ca[s]) {
      REPORT("FKSETC", 20 + s, Severity::info,
             std::string(take_pe[s] ? "FKPE " : "     ") + (take_ca[s] ? "FKCA " : "     ") + "transferred to FKCALB");
    }
  }
  for (int s = 1; s <= 2; ++s) {
    // Setting the bit makes fresh_bank refuse this bank on later calls, so its constants are not
    // copied over the arrays again.
    if (take_ca[s]) IQ(ca_of(s)) |= 1;
    if (take_pe[s]) IQ(pe_of(s)) |= 1;
  }
  if (flag(5) || flag(3)) {
    // A factor that is not positive, or a new experiment, brings in the built-in pair; otherwise
    // the values already in FKESC stand.
    if (FKESC.R(fke::kAlpha) <= 0.0f || FKESC.R(fke::kBeta) <= 0.0f || new_experiment)
      builtin_scale(e, FKESC.R(fke::kAlpha), FKESC.R(fke::kBeta));
    // Beta is stored relative to alpha: for experiment 5 it is 1.625 / 0.881, about 1.845. Words
    // 49 and 50 of FKCA are copied as they are, without this division.
    for (int s = 1; s <= 2; ++s)
      fkc::alpha(s) = FKESC.R(fke::kAlpha), fkc::beta(s) = FKESC.R(fke::kBeta) / FKESC.R(fke::kAlpha);
    report_scale();
  }
  FKRECN.R(fkr::kRmax) = 420.0f;
  // The remainder makes experiment 1004 count like 4, with 150 mm, and 1002 like 2, with 100 mm.
  FKRECN.R(fkr::kRmin) = e % 1000 > 3 ? 150.0f : 100.0f;
  REPORT("FKSETC", 1, Severity::info, "FK calibrations from " + fortran::fixed(source_name(), 20));
  if (flag(5) && flag(6)) {
    REPORT("FKSETC", 2, Severity::info,
           std::string("Dense data calibration updated from ") + (flag(1) ? "VNCAL" : flag(4) ? "Title banks" : "????"));
  }
  if (first || new_experiment) {
    report_scale();
    REPORT("FKSETC", 31, Severity::info,
           fortran::format(A("FK radius limits (mm) are "), F(8, 3, FKRECN.R(fkr::kRmin)), F(8, 3, FKRECN.R(fkr::kRmax))));
  }
}

void FKINIC(int side) {
  if (level() > 3) REPORT("FKINIC", 1, Severity::info, fortran::format(A("IBFDCA(NNFK) = "), Z(10, mask())));
  if (flag(6)) {
    if (ca_of(1) == 0)
      REPORT("FKINIC", 91, Severity::warning, "No update to FKDD constants ");
    else
      REPORT("FKINIC", 2, Severity::info, "Updating FKDD constants from FKCA ");
  }
  // FKDDCC handles both sides in one call, so it is started for side 1 alone.
  if (flag(5) && side == 1) {
    if (!live(FDLINK.I(fdl::kOnlineFdd)))
      REPORT("FKINIC", 91, Severity::fatal, "FKDDCC called, but LFDDD invalid");
    else
      FKDDCC();
  }
}

void FKCCOR(int side, int seg, float* gains) {
  // The factors of both sides lie in the FKCA of side 1, whichever side is being corrected.
  const int u = ca_of(1);
  float f[3];
  // Side 1, segment 1 reads words 10 to 12, and side 2, segment 16 reads words 103 to 105, the end
  // of the bank.
  for (int k = 0; k < 3; ++k) f[k] = zebra::bank::rword(u, 48 * side - 41 + 3 * seg + k);
  for (int k = 0; k < 3; ++k) gains[k] *= f[k];
  if (level() >= 4) {
    print_line(fortran::format(A(" FKCCOR ; Side, Seg, "), I(6, side), I(6, seg), F(10, 3, f[0]), F(10, 3, f[1]), F(10, 3, f[2])));
    print_line(fortran::format(A(" FKCCOR ; Gains      "), fortran::X(12), F(10, 3, gains[0]), F(10, 3, gains[1]),
                               F(10, 3, gains[2])));
  }
}

// Decodes the constants sent with the event for each seed segment and its two neighbours. The
// calibrated marks are cleared first, so a segment marked 0 afterwards got nothing from this event
// and still holds its earlier constants.
void FKDDCC() {
  for (int s = 1; s <= 2; ++s)
    for (int g = 1; g <= 16; ++g) fkc::calibrated(g, s) = 0;
  const int l = FDLINK.I(fdl::kOnlineFdd);
  for (int s = 1; s <= 2; ++s) {
    int data = 0, cal = 0, ndata = 0, ncal = 0;
    const int side_words = fd::detail::dense_side_words(l, s);
    if (side_words > 4) {
      data = fd::detail::dense_block(l, s, 0x10000);
      cal = fd::detail::dense_block(l, s, 0x1000000);
      ndata = data ? IQ(data) & 0xFFFF : 0;
      ncal = cal ? IQ(cal) & 0xFFFF : 0;
    }
    // A seed takes 14 words after the leading word, so 29 words give 2 seeds.
    const int nseeds = ndata > 14 ? ndata / 14 : 0;
    if (ncal <= 4) continue;
    REPORT("FKDDCC", s, Severity::info,
           fortran::format(A("Retrieving "), I(3, nseeds), A(s == 1 ? " RH constants from DD " : " LH constants from DD ")));
    for (int c = 0; c < nseeds; ++c) {
      const int seed = IQ(data + 1 + 14 * c);
      // A bad seed number is skipped while c still advances, which keeps later seeds in step with
      // their calibration words.
      if (seed < 1 || seed > 16) continue;
      for (int d = -1; d <= 1; ++d) {
        // Three words a segment, nine a seed, inside the sub-block.
        const int w = 3 + 9 * c + 3 * (d + 1);
        // Word w + 2 must lie below the length: one seed's last triple is at 9 to 11 and needs a
        // length of 12.
        if (w + 2 >= ncal) break;
        // Segments close into a ring: seed 1 with d = -1 gives 16, and seed 16 with d = 1 gives 1.
        const int g = (seed - 1 + d + 16) % 16 + 1;
        auto lo = [&](int k) { return static_cast<float>(IQ(cal + w + k) & 0xFFFF); };
        auto hi = [&](int k) { return static_cast<float>(static_cast<uint32_t>(IQ(cal + w + k)) >> 16); };
        // The first word pairs the gain of layer 2 with the pedestal of layer 1, and the second
        // word the reverse. A low half of 3000 gives a gain of 0.03, and a high half of 6500 a
        // pedestal of 65.
        fkc::gain(2, g, s) = lo(0) / 100000.0f, fkc::pedestal(1, g, s) = hi(0) / 100.0f;
        fkc::gain(1, g, s) = lo(1) / 100000.0f, fkc::pedestal(2, g, s) = hi(1) / 100.0f;
        fkc::gain(3, g, s) = lo(2) / 1000.0f, fkc::pedestal(3, g, s) = hi(2) / 100.0f;
        // The gains were just decoded, so a segment shared by two seeds is corrected from raw
        // values each time and the factors do not pile up.
        if (flag(6)) {
          float gains[3] = {fkc::gain(1, g, s), fkc::gain(2, g, s), fkc::gain(3, g, s)};
          FKCCOR(s, g, gains);
          for (int k = 1; k <= 3; ++k) fkc::gain(k, g, s) = gains[k - 1];
        }
        fkc::calibrated(g, s) = 1;
      }
    }
  }
}

// Moves an FKCS that serves both sides from /FDCTMP/ word 3 to below side 1. Length stays -2
// unless the bank is placed, when it becomes 1 and names starts with FK.
void FKCMV1(int& length, std::string& names) {
  names = std::string(40, ' ');
  length = -2;
  int32_t& got = FDCTMP.I(3);
  if (!live(got)) return;
  if (!bit(mask(), 1)) {
    MZDROP(ixstor(), got, "L");
    got = 0;
    REPORT("FKCMV1", 90, Severity::warning, "Access to FDOF/FK inhibited by FDCABIT card");
    return;
  }
  const std::string name = fortran::hollerith_text(IQ(got - 4));
  if (name != "FKCS") {
    REPORT("FKCMV1", 91, Severity::error, "Expected FKCS bank, not " + name);
    return;
  }
  for (int s = 1; s <= 2; ++s) drop_header(s, "FKCMOV", 3);
  // Identifier 3 marks the bank as common to both sides.
  IQ(got - 5) = 3;
  const int32_t moved = got;
  int32_t sup = side_bank(1);
  ZSHUNT(ixstor(), moved, sup, -kFkcs, 0);
  got = 0;
  // Both links hold the same address, which drop_header relies on to recognise a shared bank.
  header_link(1) = header_link(2) = down(side_bank(1), kFkcs);
  for (int s = 1; s <= 2; ++s) mark_loaded(side_bank(s), 1);
  length = 1;
  names.replace(0, 4, "FK  ");
}

void FKCMV2() {
  // The chain at /FDCTMP/ word 4; each bank leaves it as it is placed.
  while (live(FDCTMP.I(4))) {
    const int b = FDCTMP.I(4);
    const int id = IQ(b - 5);
    if (id == 3) {
      const int update = down(b, kCa);
      // The length is checked before the old header is dropped, so a bad update leaves the present
      // calibration in place.
      if (nd(update) != kUpdateWords) {
        REPORT("FKCMV2", 91, Severity::error,
               fortran::format(A("Invalid bank length for FK update block:"), I(4, nd(update))));
        return;
      }
      REPORT("FKCMV2", 3, Severity::info, "FK online calibration will be updated ");
      drop_header(1, "FKCMV2", 4);
      int32_t sup = side_bank(1);
      ZSHUNT(ixstor(), FDCTMP.I(4), sup, -kFkcs, 0);
      header_link(1) = down(side_bank(1), kFkcs);
      // The value 33 sets source bits 1 and 6 on both sides, although the bank hangs below side 1.
      for (int s = 1; s <= 2; ++s) mark_loaded(side_bank(s), 1 | 32);
      return;
    }
    if (id != 1 && id != 2) {
      // A bank of no side stays in the chain for the caller to drop.
      return;
    }
    drop_header(id, "FKCMV2", 4);
    int32_t sup = side_bank(id);
    ZSHUNT(ixstor(), FDCTMP.I(4), sup, -kFkcs, 0);
    header_link(id) = down(side_bank(id), kFkcs);
    mark_loaded(side_bank(id), 1);
  }
}

// The FK banks of the title-bank file: each FKCS heads a structure that
// takes the FKPE and FKCA titles after it and is placed by FDTPUT when the
// next FKCS begins and at the end.
void FKT2QO(const std::string& code) {
  (void)code;
  fd::detail::each_title(FDTITL.I(1), [&](int b, const std::string& name) {
    if (name == "FKCS") {
      if (live(FDCTMP.I(3))) FDTPUT();
      if (level() > 1) {
        std::string ipv = "IPV = ";
        for (int w = 1; w <= 6; ++w) ipv += fortran::format(I(10, zebra::bank::iword(b, w)));
        REPORT("FKT2QO", 2, Severity::info, ipv);
      }
      ZSHUNT(ixstor(), b, FDCTMP.I(3), 1, 0);
      int32_t& h = FDCTMP.I(3);
      // The header is grown to at least 5 links and 20 words, so links 3 and 4 and words 7 and 8
      // exist. With 2 links it gains 3; the lower bound of 0 keeps a larger bank from shrinking.
      MZPUSH(ixstor(), h, std::max(0, 5 - zebra::bank::nl(h)), std::max(0, 20 - nd(h)), "R");
      // A file records no header parameters of its own.
      IQ(h + 7) = IQ(h + 8) = 0;
    } else if ((name == "FKCA" || name == "FKPE") && live(FDCTMP.I(3))) {
      const int link = name == "FKCA" ? kCa : kPe;
      if (level() > 4) DZSHOW("FKT2QO", ixstor(), b, "B", 0, 0, 0, 0);
      if (int32_t old = down(FDCTMP.I(3), link)) MZDROP(ixstor(), old, " ");
      ZSHUNT(ixstor(), b, FDCTMP.I(3), -link, 0);
    }
    });
  // The last structure has no FKCS after it to trigger its placing.
  if (live(FDCTMP.I(3))) FDTPUT();
}
