// The calibration of the ADC pairs: the run's dead, ill ("spinning") and
// gain records from the database or their defaults, the per-event dead
// list, and the raw pairs of EBRA turned into block energies EBNG.
#include <algorithm>
#include <cmath>
#include <string>

#include "calib/qo/qo.hpp"
#include "calorimetry/em/eb/detail/ebutil.hpp"
#include "calorimetry/em/eb/eb.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"

namespace {

using fortran::F;
using fortran::I;
using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::live;
using zebra::bank::nd;

// Built-in factors, MeV per ADC count.
constexpr float kLowGain = 20.0f, kHighGain = 2.66667f;
// Above this count the high-gain channel is saturated.
constexpr int kSaturated = 4095;

// The header length of a record bank (word 1), or 0 when the bank cannot
// hold it.
int header(int l) {
  // The strict h < nd(l) guarantees that the count at word h + 1 lies inside the bank.
  const int h = iword(l, 1);
  return h >= 1 && h < nd(l) ? h : 0;
}

// The block entries of a dead or ill list (first word mod 65536): count n,
// entry k of m words from word h + 2.
void print_list(int l, int code_count, int code_line, const char* count_text, const char* line_text, int words) {
  // Entries are printed ten to a line, so 23 of them give lines of 10, 10 and 3. The argument
  // words is the stride between entries: 1 for the dead list, 3 for the ill list.
  const int h = header(l);
  if (h == 0) return;
  const int n = iword(l, h + 1);
  if (n <= 0) return;
  REPORT("EBCALR", code_count, Severity::info, fortran::format(count_text, I(5, n)));
  for (int k = 0; k < n; k += 10) {
    std::string s = line_text;
    for (int j = k; j < n && j < k + 10; ++j) s += fortran::field(I(5, iword(l, h + 2 + words * j) % 65536));
    REPORT("EBCALR", code_line, Severity::info, s);
  }
}
void print_dead(int l) { print_list(l, 5, 6, "Number of EB dead counters   =", "Dead counters  :", 1); }
void print_spinning(int l) { print_list(l, 8, 9, "Number of EB spinning blocks =", "Spinning blocks:", 3); }

// The built-in record of bank b at link j of EBCT.
void lift_default(ebzb::Bank b, int j) {
  int32_t l = 0;
  eb::detail::lift(b, l, EBXLNC.I(eblc::kEBCT), -j, ixcons());
  // The header length must agree with the offset 20 used for the factors below, since header() and
  // factor() find the data through it.
  IQ(l + 1) = 20;
  if (b == ebzb::kEBCC) {
    for (int a = 1; a <= eb::kBlocks; ++a) Q(l + 20 + a) = kLowGain, Q(l + 20 + eb::kBlocks + a) = kHighGain;
  }
}

// The conversion factor of block a, low or high gain: from EBCC, or the
// built-in one when the record lacks the word (or there is no record).
float factor(int lcc, int a, bool high) {
  // The low-gain factors come first, then the high-gain ones: with h = 20, block 100 has words 120
  // and 9560. A record that ends after the first plane still supplies its low-gain factors.
  const int h = header(lcc), w = h + (high ? eb::kBlocks : 0) + a;
  if (h == 0 || w > nd(lcc)) return high ? kHighGain : kLowGain;
  return Q(lcc + w);
}

// Relies on EBDEAD having held the count to 100, the room in /EBXDED/.
bool dead(int a) {
  const int n = EBXDED.I(1);
  for (int k = 2; k <= n + 1; ++k)
    if (EBXDED.I(k) == a) return true;
  return false;
}

// The gain parameter of the event: the base of the running period, less
// the bunch time when the machine ran with bunchlets, held within
// [-20, base + 20].
float gain_parameter() {
  // Outside experiments 7 to 999 the result 0 makes EBGVST return 1, so the energies stay
  // unscaled. For run 7100 with bunchlets and a bunch time of 400, 335 - 400 = -65 is raised to
  // -20.
  const int exp = CRO.I(cro::kExperiment), run = CRO.I(cro::kRun);
  if (exp < 7 || exp > 999) return 0.0f;
  const float base = run >= 7000 ? 335.0f : run >= 6369 ? 500.0f : 750.0f;
  float t = base;
  if (QVBUN.I(qvbun::kBunchMode) != 0) {
    const float q = QVBUN.R(qvbun::kBunchTime);
    t = base - q;
    if (t < -20.0f) {
      REPORT("EBCALB", 16, Severity::warning, fortran::format("QVBTZ too large:", F(8, 2, q)));
      t = -20.0f;
    } else if (t > base + 20.0f) {
      REPORT("EBCALB", 17, Severity::warning, fortran::format("QVBTZ too small:", F(8, 2, q)));
      t = base + 20.0f;
    }
  }
  return t;
}

// Energy in MeV rounded to the nearest integer, halves away from zero.
int32_t round_mev(float e) {
  // Written as a negated test so that NaN also gives 0. The upper cut keeps the conversion within
  // int32_t.
  if (!(e >= 0.0f)) return 0;
  if (e >= 2.0e9f) return 2000000000;
  return static_cast<int32_t>(std::floor(e + 0.5f));
}

}  // namespace

// Sets up the constants of a run below EBCT: dead list at link 4, ill list at link 5, factors at
// link 6. Records come from the database when a top directory is named, otherwise the banks
// already there are used; whatever is still absent is replaced by the built-in record. Without the
// two header banks it gives up early.
void EBCALR() {
  const int ix = ixstor();
  eb::detail::activate_calibration_links();
  auto missing = [](int code, const char* text) {
    REPORT("EBCALR", code, Severity::error, text);
    // The link area is made inactive on the early exits as well as at the normal end.
    EBXLNC.I(1) = 0;
  };
  const int lrco = RCLINK.I(lk::kRCO);
  if (!live(lrco)) return missing(1, "TAVO constants header bank does not exist.");
  RCLINK.I(lk::kDAC) = down(lrco, 3);
  if (!live(RCLINK.I(lk::kDAC))) return missing(2, "TAVO calibration header bank does not exist.");
  EBXLNC.I(eblc::kEBCT) = down(RCLINK.I(lk::kDAC), 6);
  if (!live(EBXLNC.I(eblc::kEBCT))) {
    eb::detail::lift(ebzb::kEBCT, EBXLNC.I(eblc::kEBCT), RCLINK.I(lk::kDAC), -6, ixcons());
    REPORT("EBCALR", 3, Severity::info, "EBCT bank lifted by EBCALR");
  }

  std::string top = RCHTOP[6];
  top.resize(4, ' ');
  if (top == "    ") {
    if (QOFLAG.I(qoflag::kRefresh) > 0) {
      print_dead(down(EBXLNC.I(eblc::kEBCT), 4));
      print_spinning(down(EBXLNC.I(eblc::kEBCT), 5));
    }
  } else {
    struct Record {
      const char* name;
      int code;
      void (*print)(int);
    };
    static constexpr Record records[3] = {
        {"DEADCOUNTERS", 4, print_dead}, {"ILLCOUNTERS", 7, print_spinning}, {"ADCTOMEV", 10, nullptr}};
    for (int r = 0; r < 3; ++r) {
      int32_t keys[10] = {CRO.I(cro::kExperiment), CRO.I(cro::kRun), CRO.I(cro::kEvent)};
      std::string path = "//" + top + "/EBOF/" + records[r].name;
      path.resize(80, ' ');
      QOGET(ixcons(), EBXLNC.I(eblc::kEBCT), -(4 + r), path, keys, "DE");
      const int ll = down(EBXLNC.I(eblc::kEBCT), 4 + r);
      if (QOFLAG.I(qoflag::kError) != 0) {
        REPORT("EBCALR", records[r].code, Severity::warning,
               std::string("Error retrieving data from EB/EBOF/") + records[r].name);
        // After a failed read, a bank still at this link is dropped and the link cleared, so that
        // the default is lifted for it below.
        if (live(ll)) {
          int32_t l = ll;
          MZDROP(ix, l, " ");
        }
        if (live(EBXLNC.I(eblc::kEBCT))) LQ(EBXLNC.I(eblc::kEBCT) - 4 - r) = 0;
      } else if (records[r].print && QOFLAG.I(qoflag::kReadLast) > 0) {
        records[r].print(ll);
      }
    }
  }
  const ebzb::Bank banks[3] = {ebzb::kEBDC, ebzb::kEBIC, ebzb::kEBCC};
  for (int r = 0; r < 3; ++r)
    if (!live(down(EBXLNC.I(eblc::kEBCT), 4 + r))) lift_default(banks[r], 4 + r);
  for (int r = 0; r < 3; ++r) EBXLNC.I(eblc::kEBDC + r) = down(EBXLNC.I(eblc::kEBCT), 4 + r);
  // EBZBGN activates the area again for each event and refills its links from the bank tree.
  EBXLNC.I(1) = 0;
}

void EBDEAD() {
  // The count stays zero on every early return, so a missing or invalid list means that no block
  // is treated as dead.
  EBXDED.I(1) = 0;
  const int l = EBXLNC.I(eblc::kEBDC);
  if (!live(l)) return;
  const int h = header(l), n = iword(l, h + 1);
  if (h == 0 || n < 0 || n > 100) {
    REPORT("EBDEAD", 1, Severity::error, "# of dead counters in EBDC is invalid");
    return;
  }
  EBXDED.I(1) = n;
  for (int k = 1; k <= n; ++k) EBXDED.I(k + 1) = iword(l, h + 1 + k) % 65536;
}

// The divisor for the energies: 1 at t = 0 and about 0.990 at t = 500, which raises them by 1
// percent. The block number is not used.
float EBGVST(float t, int) { return 1.0f - 2.869E-5f * t + 1.751E-8f * t * t; }

// Needs EBZBGN first, for the work bank EBMW, the top bank EB and the calibration links. A status
// other than 0 makes EBBAT skip both clustering stages.
void EBCALB() {
  EBXTMP.I(ebtmp::kCalStatus) = 0;
  EBDEAD();
  const int ix = ixstor();
  eb::detail::lift(ebzb::kEBIM, EBXLNT.I(eblt::kEBIM), EBXLNT.I(eblt::kEBMW), -1, ixevent());
  // Planes 1 and 2 hold the low-gain and high-gain offsets in counts, plane 3 the energy in GeV
  // that the offset stands for. The link is read at each call, so the planes are found even after
  // the bank has moved.
  auto plane = [](int p, int a) -> float& { return Q(EBXLNT.I(eblt::kEBIM) + (p - 1) * eb::kBlocks + a); };

  const int lic = EBXLNC.I(eblc::kEBIC);
  if (!live(lic)) {
    REPORT("EBCALB", 1, Severity::warning, "EB spinning blocks bank does not exist.");
  } else if (const int h = header(lic)) {
    // The count is cut to the triples that fit: 32 data words with a header of 20 leave room for
    // 3. Each triple is address, high-gain offset, low-gain offset.
    const int n = std::min(iword(lic, h + 1), (nd(lic) - h - 1) / 3);
    for (int k = 0; k < n; ++k) {
      const int e = lic + h + 2 + 3 * k, a = IQ(e) % 65536;
      if (a < 1 || a > eb::kBlocks) continue;
      plane(1, a) = static_cast<float>(IQ(e + 2));
      plane(2, a) = static_cast<float>(IQ(e + 1));
    }
  }

  EBXLNT.I(eblt::kEBRA) = eb::detail::ebra();
  const int leb = RCLINK.I(lk::kEB);
  EBXLNT.I(eblt::kEBNG) = down(leb, 2);
  if (live(EBXLNT.I(eblt::kEBNG))) {
    // The existing EBNG is used as it is, and the status 0 lets the clustering run on it.
    if (EBXPRM.I(ebprm::kCalFlag) < 2) return;
    if (!live(EBXLNT.I(eblt::kEBRA))) {
      REPORT("EBCALB", 2, Severity::warning,
             "Raw data bank EBRA does not exist. Remaking EBNG is impossible. Old EBNG is kept.");
      // The old EBNG stays in place, but this status still keeps the event from being clustered.
      EBXTMP.I(ebtmp::kCalStatus) = -1;
      return;
    }
    MZDROP(ix, EBXLNT.I(eblt::kEBNG), " ");
    EBXLNT.I(eblt::kEBNG) = 0;
  }
  if (!live(EBXLNT.I(eblt::kEBRA)) || !live(leb)) {
    REPORT("EBCALB", 3, Severity::error, "Raw data bank EBRA does not exist. Making EBNG is impossible.");
    EBXTMP.I(ebtmp::kCalStatus) = -1;
    return;
  }
  const int lra = EBXLNT.I(eblt::kEBRA);
  const int w2 = iword(lra, 2), w3 = iword(lra, 3);
  if (w2 >= 100 && w2 <= 889999 && w3 % 10 == 1) {
    REPORT("EBCALB", 11, Severity::warning, "Event from a pedestal run ignored.");
    EBXTMP.I(ebtmp::kCalStatus) = 4;
    return;
  }

  const eb::detail::RawPairs raw = eb::detail::raw_pairs(lra);
  const int n = raw.n;
  // One count word and room for all n pairs. With nzero = -1 the data words are not cleared, so
  // the tail left by skipped pairs must be cut off at the end.
  eb::detail::lift(ebzb::kEBNG, EBXLNT.I(eblt::kEBNG), RCLINK.I(lk::kEB), -2, ixevent(), 2 * n + 1, -1);
  IQ(EBXLNT.I(eblt::kEBNG) + 1) = n;
  const float t = gain_parameter();
  const int exp = CRO.I(cro::kExperiment), run = CRO.I(cro::kRun);
  const bool any_dead = EBXDED.I(1) > 0;
  int kept = 0;
  for (int k = 1; k <= n; ++k) {
    // The raw bank is read afresh: the lifts above may have moved it.
    const eb::detail::RawPairs p = eb::detail::raw_pairs(EBXLNT.I(eblt::kEBRA));
    const int32_t a = p.address(k), w = p.packed(k);
    if (a < 1 || a > eb::kBlocks) {
      REPORT("EBCALB", 21, Severity::warning,
             fortran::format("The address ", "\"", I(8, a), "\"", " of the ", I(4, k), "-th pair",
                             " in EBRA bank is out of range."));
      REPORT("EBCALB", 22, Severity::warning, "The pair is simply ignored.");
      continue;
    }
    if (w < 0) {
      REPORT("EBCALB", 23, Severity::error,
             fortran::format("The address ", I(5, a), " has negative ADC high-gain value"));
      continue;
    }
    // High gain sits in the upper 16 bits, low gain in the lower: 19660840 is 300 and 40. Bit 15
    // of the lower half is its sign, hence the test against 32768.
    const int hi = w / 65536, lo = w - 65536 * hi;
    if (lo >= 32768) {
      REPORT("EBCALB", 24, Severity::warning,
             fortran::format("The address ", I(5, a), " has negative ADC low-gain value"));
      continue;
    }
    const float g = EBGVST(t, a);
    // At 4095 high-gain counts or more the low-gain channel, its offset and its factor take over;
    // 1200 low counts then give 24000 MeV with the built-in factor, no offset and g = 1.
    const bool high = hi < kSaturated;
    const float off = plane(high ? 2 : 1, a);
    const float f = factor(EBXLNC.I(eblc::kEBCC), a, high);
    const int count = high ? hi : lo;
    // The offset comes off before scaling and cannot push the energy below zero. With g = 1, 300
    // high counts less 30 give 720 MeV, and plane 3 gets 0.08 GeV.
    int32_t mev = round_mev(std::max(0.0f, count - off) * f / g);
    plane(3, a) = f * off / g * 0.001f;
    if (any_dead && dead(a)) {
      // An offset of 4095 or more only silences the message; the pair of a dead block is left out
      // either way.
      if (off < 4095.0f)
        REPORT("EBCALB", high ? 26 : 25, Severity::warning,
               fortran::format("Data from dead counter", I(5, a), " (", I(5, high ? hi : lo),
                               high ? " high gain counts) ignored." : " low gain counts) ignored."));
      continue;
    }
    // For these two blocks in the early runs of experiment 1, a full low-gain count is replaced by
    // a fixed 80000 MeV, unless the offset is 4095 or more.
    if (!high && lo >= 4095 && (a == 3289 || a == 4333) && exp == 1 && run <= 1942 && off < 4095.0f) mev = 80000;
    const int l = EBXLNT.I(eblt::kEBNG);
    // Pairs are packed without gaps from word 2, because kept advances only for accepted ones. An
    // address that occurs twice in EBRA gives two pairs here.
    IQ(l + 2 + 2 * kept) = a, IQ(l + 3 + 2 * kept) = mev;
    ++kept;
  }
  if (kept < n) {
    IQ(EBXLNT.I(eblt::kEBNG) + 1) = kept;
    // With n = 10 and 7 kept, the bank shrinks by 6 words from 21 to 15, again one count word and
    // the pairs.
    MZPUSH(ix, EBXLNT.I(eblt::kEBNG), 0, -2 * (n - kept), "I");
  }
}
