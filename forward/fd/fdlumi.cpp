// The Bhabha luminosity selection of the forward calorimeters: right-left
// pairs of merged clusters under the MAINBAR, TB and CU cuts into FDLU, the
// event-type bits checked against the best pair, and the job's statistics.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "calib/tr/tr.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "forward/fd/fd.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/evtype.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::A;
using fortran::F;
using fortran::I;
using zebra::bank::down;
using zebra::bank::live;
using zebra::bank::rword;

// The CU cuts as FDCUTS words 1 to 10, in the order of kCuNames. FDCUIN loads them and FDPRCU
// compares the current cuts with them, so a changed default or order must be followed in both
// arrays and in the cut() numbers of FDLUMI.
constexpr float kCuDefaults[10] = {0.6666667f, 20.0f, 15.0f, 0.055f, 0.115f, 0.065f, 0.105f, 0.0f, 6.0f, 0.45f};
constexpr const char* kCuNames[10] = {"Ebar / Ebeam", "Abs DPhi",      "Phi (quad )",    "Theta min",      "Theta max",
                                      "Theta bar min", "Theta bar max", "Theta use Calo", "Dphi Tube-Calo", "Eclus / Ebeam"};
// Label k - 1 belongs to counter k of FDBHST.
constexpr const char* kLabels[12] = {"Calls           ", "FD     triggers ", "FDSUM  triggers ", "FDSEG  triggers ",
                                     "FDHIOR triggers ", "Etotb  events   ", "Emainb events   ", "CUBED  events   ",
                                     "       FB type 0", "       FB type 1", "       FB type 2", "       FB type 3"};
constexpr int kEvty = 28;  // /CRO/ word of EVTY

float cut(int k) { return FDCUTS.R(k); }
// Bits count from 1 at the low end: bit 18 is 1 << 17, the CU bit of an FDLU status.
bool bit(int32_t w, int b) { return (w >> (b - 1) & 1) != 0; }
// FDMERG sets bit 13 when the FK radius has a positive error and bit 4 when an FB cluster matched.
// With neither, the cluster's radius is only one of the limits rmin or rmax.
bool measured(int l) { return bit(IQ(l), 13) || bit(IQ(l), 4); }
// FK outer and presampler energy of the merged cluster's FK cluster.
float fk_word(int l, int k) {
  // The FDCL identifier is 100 * FK number + FB number, and link 2 points to the FK bank with 11
  // words per cluster. Identifier 302 gives i = 3, so k = 4 reads word 11 * 2 + 1 + 4 = 27. A dead
  // link or a number below 1 gives 0.
  const int fkpa = zebra::bank::link(l, 2), i = IQ(l - 5) / 100;
  return live(fkpa) && i >= 1 ? rword(fkpa, 11 * (i - 1) + 1 + k) : 0.0f;
}

// One right-left combination; right and left are bank addresses. w is indexed by FDLU word number,
// so w[0] and w[1] stay zero and status goes into word 1.
struct Pair {
  int right, left, status;
  float w[17];
};

}  // namespace

void FDCUIN() {
  for (int k = 1; k <= 10; ++k) FDCUTS.R(k) = kCuDefaults[k - 1];
  // Words 11 and 12 are the angle and energy cuts of MAINBAR; 13, 14 and 15 are the weaker-side
  // energy, angle and mean energy cuts of TB.
  static constexpr float kOther[5] = {20.0f, 32.0f, 15.0f, 10.0f, 23.0f};
  for (int k = 11; k <= 15; ++k) FDCUTS.R(k) = kOther[k - 11];
}

// Combines each right FDCL cluster with each left one, so FDMERG must have filled both chains. The
// early returns leave nbook at 0 and book nothing.
void FDLUMI(int& nbook) {
  nbook = 0;
  const int fdo = RCLINK.I(lk::kFD);
  if (!live(fdo)) return;
  // k scales the MAINBAR and TB energy cuts to the beam, relative to 46. At a beam energy of 45.6
  // it is 0.9913, and cut 12 of 32 becomes about 31.7.
  float eb = CRO.I(cro::header(hword::kEbea)) / 1000.0f, k = eb / 46.0f;
  if (eb < 10.0f || eb > 250.0f) {
    REPORT("FDLUMI", 91, Severity::warning, "Ebeam reset to 45.6 ");
    eb = 45.6f, k = 0.99130434f;
  }
  const int rhead = down(down(fdo, 1), 6), lhead = down(down(fdo, 2), 6);
  if (!live(rhead) || !live(lhead)) return;
  for (int s = 1; s <= 2; ++s) {
    const int head = s == 1 ? rhead : lhead;
    // fk_word reads the FK energies through link 2, so an unset link on either chain head ends the
    // selection before any pair is formed.
    if (live(zebra::bank::link(head, 2))) continue;
    REPORT("FDLUMI", 91 + s, Severity::error, "FK link not set in FCLU bank");
    DZSHOW("FDLUMI", ixstor(), head, "B", 0, 0, 0, 0);
    return;
  }
  const float zr = std::fabs(FDGCON.R(fdg::kFkFront)), zl = std::fabs(FDGCON.R(fdg::kFkFront + 1));
  std::vector<Pair> booked;
  float best = -1.0f;
  for (int r : zebra::bank::chain(rhead))
    for (int l : zebra::bank::chain(lhead)) {
      Pair p{r, l, 0, {}};
      float* w = p.w;
      w[2] = Q(r + 3), w[3] = Q(l + 3);
      // Word 5 of a cluster is its radius; the polar angle follows from it and the distance of
      // that side's FK front.
      w[4] = std::atan(Q(r + 5) / zr), w[5] = std::atan(Q(l + 5) / zl);
      // The left azimuth is turned by half a circle so that back-to-back clusters get equal
      // angles: right 30 and left 210 become 30 and 30.
      w[6] = Q(r + 7), w[7] = std::fmod(Q(l + 7) + 180.0f, 360.0f);
      float eor = fk_word(r, 4), eol = fk_word(l, 4), epr = fk_word(r, 3), epl = fk_word(l, 3);
      w[8] = eor, w[9] = eol;
      w[10] = (w[2] + w[3]) / 2, w[11] = (w[4] + w[5]) / 2;
      // Folding the mean into one quadrant also removes the half-turn error of a plain average
      // across zero: 359 and 1 average to 180, which folds to 0 just as the true mean does.
      w[12] = std::fmod((w[6] + w[7]) / 2, 90.0f);
      const float ac = std::fmod(std::fabs(w[6] - w[7]), 360.0f);
      // Takes the shorter way round the circle: 350 and 5 differ by 345, which becomes 15.
      w[13] = std::min(ac, 360.0f - ac);
      w[14] = std::min(w[2], w[3]);
      const bool mr = measured(r), ml = measured(l);
      const float fr = Q(r + 15), fl = Q(l + 15);
      // When only one side has a measured radius, the other side's FK energies exchange their own
      // radius correction, already applied by FDMERG, for that of the measured side. The zero test
      // protects the division. Words 8 and 9 were filled before and keep the unexchanged energies.
      if (mr && !ml && fl != 0.0f) {
        eol *= fr / fl, epl *= fr / fl;
        if (CRO.I(cro::kDebug) > 2) print_line(fortran::format(A(" FDLUMI, FEFKR = "), F(10, 4, fr / fl)));
      } else if (ml && !mr && fr != 0.0f) {
        eor *= fl / fr, epr *= fl / fr;
        if (CRO.I(cro::kDebug) > 2) print_line(fortran::format(A(" FDLUMI, FEFKL = "), F(10, 4, fl / fr)));
      }
      // Word 15 is the mean outer FK energy for MAINBAR; word 16 adds the mean presampler energy
      // for TB.
      w[15] = (eor + eol) / 2;
      w[16] = w[15] + (epr + epl) / 2;
      const bool mainbar = w[15] > k * cut(12) && w[13] < cut(11);
      // TB also looks at the weaker side, so one energetic side can't carry the pair through on
      // the mean alone.
      const bool tb = w[16] > k * cut(15) && std::min(epr + eor, epl + eol) > k * cut(13) && w[13] < cut(14);
      // CU uses merged energies against the beam itself, not k. With the default cuts and a beam
      // of 45.6, the mean must exceed 30.4 and the weaker side 20.52.
      const bool cu_e = w[10] > eb * cut(1) && w[14] > eb * cut(10);
      // The mean angle must lie in the narrower window and each side's own angle in the wider one.
      const bool cu_t = cut(6) < w[11] && w[11] < cut(7) && std::min(w[4], w[5]) > cut(4) && std::max(w[4], w[5]) < cut(5);
      // The folded azimuth must keep clear of both quadrant edges; the default of 15 leaves 15 to
      // 75 degrees.
      const bool cu_p = w[13] < cut(2) && cut(3) < w[12] && w[12] < 90.0f - cut(3);
      const bool cu = cu_e && cu_t && cu_p;
      if (CRO.I(cro::kDebug) > 2)
        REPORT("FDLUMI", 1, Severity::info,
               fortran::format(A("LUMB/TB/CU   "), fortran::L(2, mainbar), fortran::L(2, tb), fortran::L(2, cu),
                               A(" fail E/Th/Ph "), fortran::L(2, !cu_e), fortran::L(2, !cu_t), fortran::L(2, !cu_p)));
      const bool accepted = mainbar || tb || cu;
      // A pair that passes a selection is booked whatever its energy. One that fails all three is
      // booked only if its mean energy exceeds that of the pair booked last, so events without a
      // Bhabha still get an FDLU bank.
      if (!accepted && !(w[10] > best)) continue;
      best = w[10];
      int& st = p.status;
      // Bits 1 and 2 mark a matched FB cluster on the right and left: the identifier carries an FB
      // number and word 13, the match distance, is positive. Bits 13 to 15 record failed CU parts,
      // bits 16 to 18 the passed MAINBAR, TB and CU selections.
      if (IQ(r - 5) % 100 != 0 && Q(r + 13) > 0.0f) st |= 1;
      if (IQ(l - 5) % 100 != 0 && Q(l + 13) > 0.0f) st |= 2;
      if (!cu_e) st |= 1 << 12;
      if (!cu_t) st |= 1 << 13;
      if (!cu_p) st |= 1 << 14;
      if (mainbar) st |= 1 << 15;
      if (tb) st |= 1 << 16;
      if (cu) st |= 1 << 17;
      booked.push_back(p);
      if (accepted && (!mr || !ml))
        REPORT("FDLUMI", 2, Severity::info,
               fortran::format(A("Bhabha event without R(FK) measurement; "), A("MB/TB/CU = "), fortran::L(1, mainbar),
                               fortran::L(1, tb), fortran::L(1, cu)));
    }
  // The chain from the highest mean energy down (equal ones in reverse).
  std::vector<Pair> chain = booked;
  bool reordered = false;
  if (chain.size() != 1) {
    // A stable ascending sort followed by a reversal gives descending energy with equal pairs in
    // reverse booking order; a direct descending stable sort would keep them in booking order.
    std::stable_sort(chain.begin(), chain.end(), [](const Pair& a, const Pair& b) { return a.w[10] < b.w[10]; });
    std::reverse(chain.begin(), chain.end());
    // The most energetic CU pair goes to the front because FDLSTA looks at the chain head only.
    // The rotation keeps the rest in order: energies 44, 43 (CU), 40 become 43, 44, 40.
    const auto cu = std::find_if(chain.begin(), chain.end(), [](const Pair& p) { return bit(p.status, 18); });
    if (cu != chain.end() && cu != chain.begin()) {
      REPORT("FDLUMI", 92, Severity::warning, "Reordering FD clusters ");
      std::rotate(chain.begin(), cu, cu + 1);
      reordered = true;
    }
  }
  // The format is made once and its handle kept: word 1 holds bits, the rest are floating point.
  static int io = -1;
  if (io < 0) MZFORM("FDLU", "1B -F", io);
  // Each bank is lifted at the head of link 3, so booking from the last pair to the first leaves
  // the banks in the order of the vector.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    int32_t l = 0, sup = RCLINK.I(lk::kFD);
    MZBOOK(ixevent(), l, sup, -3, "FDLU", 4, 0, 16, io, 0);
    // Left identifier 302 and right identifier 101 give 302101.
    IQ(l - 5) = 1000 * IQ(it->left - 5) + IQ(it->right - 5);
    IQ(l) |= it->status;
    LQ(l - 1) = it->right, LQ(l - 2) = it->left;
    // Only the three selection bits reach the clusters, and they are ORed in, so a cluster shared
    // by several pairs collects the selections of all of them.
    const int sel = it->status & (7 << 15);
    IQ(it->right) |= sel, IQ(it->left) |= sel;
    IQ(l + 1) = it->status;
    for (int k = 2; k <= 16; ++k) Q(l + k) = it->w[k];
    ++nbook;
  }
  // The CU pair moved to the head.
  if (reordered && CRO.I(cro::kDebug) != 0) DZSHOW("FDLUMI", ixstor(), down(RCLINK.I(lk::kFD), 3), "B", 0, 0, 0, 0);
}

// Counts in FDBHST from INIT through one FILL per event to END. The option is padded and cut to
// four characters, so "END" and "END " are the same.
void FDLSTA(const std::string& option) {
  const std::string opt = (option + "    ").substr(0, 4);
  if (opt == "INIT") {
    FDBHST.clear();
    REPORT("FDLSTA", 1, Severity::info, "Initialised ");
  } else if (opt == "FILL") {
    REPORT("FDLSTA", -1, Severity::info, "Vn 420.3 called ");
    FDBHST.I(1) += 1;
    if (REVTYP(17) != 0) FDBHST.I(2) += 1;
    const int32_t* trig = CRO.at(cro::header(hword::kTrwd));
    if (TRBTST(trig, TRMAPS.I(171)) == 1) FDBHST.I(3) += 1;
    if (TRBTST(trig, TRMAPS.I(172)) == 1) FDBHST.I(4) += 1;
    if (TRBTST(trig, TRMAPS.I(168)) == 1) FDBHST.I(5) += 1;
    const int lu = down(RCLINK.I(lk::kFD), 3);
    // The trigger counters above have already been raised when an event without FDLU leaves here;
    // its EVTY bits stay unchecked.
    if (!live(lu) || IQ(lu - 4) != fortran::hollerith("FDLU")) {
      REPORT("FDLSTA", 91, Severity::warning, "no FDLU bank ! ");
      return;
    }
    if (CRO.I(cro::kDebug) > 1) DZSHOW("FDLSTA", ixstor(), lu, "B", 0, 0, 0, 0);
    for (int k = 1; k <= 16; ++k) FDBH.I(k) = zebra::bank::iword(lu, k);
    // Each row ties a status bit of FDLU to its FDBHST counter and its EVTY bit, all numbered from
    // 1. CUBED is status bit 18, counter 8 and EVTY bit 3, so its mask is 4.
    struct Sel {
      int bit, counter, evty, set_code, clear_code;
      const char* name;
    } sels[3] = {{18, 8, 3, 11, 21, "CUBED"}, {17, 6, 1, 12, 22, "TOTB"}, {16, 7, 2, 13, 23, "MAINB"}};
    for (const Sel& s : sels) {
      const bool on = bit(IQ(lu), s.bit);
      if (on) {
        FDBHST.I(s.counter) += 1;
        // Status bits 1 and 2 form the FB type 0 to 3, counted in words 9 to 12. A match on the
        // left only is type 2 and goes to word 11.
        if (s.bit == 18) FDBHST.I(9 + (bit(IQ(lu), 1) ? 1 : 0) + (bit(IQ(lu), 2) ? 2 : 0)) += 1;
      }
      const int32_t mask = 1 << (s.evty - 1);
      const bool ev = (CRO.I(kEvty) & mask) != 0;
      // The header is corrected both ways to agree with the head FDLU bank, with a message for
      // each change.
      if (on && !ev) {
        CRO.I(kEvty) |= mask;
        REPORT("FDLSTA", s.set_code, Severity::warning, std::string(s.name) + " not set in header ");
      } else if (!on && ev) {
        CRO.I(kEvty) &= ~mask;
        REPORT("FDLSTA", s.clear_code, Severity::warning, std::string(s.name) + " incorrectly set in header ");
      }
    }
  } else if (opt == "END ") {
    REPORT("FDLSTA", 9, Severity::info, "Bhabha Statistics ");
    for (int k = 1; k <= 12; ++k) {
      const int n = FDBHST.I(k);
      if (n == 0) continue;
      // The first eight counters are percentages of the FD triggers, the four FB types percentages
      // of the CUBED events. An empty reference prints 0 instead of dividing by it.
      const int ref = k <= 8 ? FDBHST.I(2) : FDBHST.I(8);
      const float pc = ref != 0 ? 100.0f * n / ref : 0.0f;
      print_line(fortran::format(fortran::X(10), A("FDSTAT :"), fortran::X(2), I(10, n), fortran::X(10), A(kLabels[k - 1]),
                                 A(" ( "), F(8, 2, pc), A("% )")));
    }
    FDPRCU("CU");
  } else {
    REPORT("FDLSTA", 91, Severity::error, " unknown option " + option);
  }
}

void FDPRCU(const std::string& option) {
  if (option.substr(0, 2) != "CU") return;
  // Columns 11-100 framed, separators at 60, 80 and 100.
  auto framed = [](const std::string& a, const std::string& b, const std::string& c) {
    // Positions are counted from 0 here, so l[10] is column 11. The texts are cut to 43 and 17
    // characters so that they end before the next separator and the line stays 100 long.
    std::string l(100, ' ');
    l[10] = l[59] = l[79] = l[99] = '*';
    auto put = [&](int col, const std::string& s) { l.replace(col - 1, s.size(), s); };
    put(16, a.substr(0, 43));
    put(62, b.substr(0, 17));
    put(82, c.substr(0, 17));
    return l;
  };
  const std::string stars = std::string(10, ' ') + std::string(90, '*');
  print_line(stars);
  print_line(framed("              CUBED ", "     Default", "     Actual"));
  print_line(framed("              cut  ", "      Value ", "      Value"));
  print_line(stars);
  for (int k = 1; k <= 10; ++k) {
    // An exact comparison is enough, because FDCUIN copies these same constants; an untouched cut
    // compares equal and a changed one gets the arrows.
    const bool differs = FDCUTS.R(k) != kCuDefaults[k - 1];
    const std::string name = std::string(differs ? ">>>>" : "    ") + "  " + kCuNames[k - 1];
    print_line(framed(name, fortran::format(F(15, 4, kCuDefaults[k - 1])), fortran::format(F(15, 4, FDCUTS.R(k)))));
    print_line(framed("", "", ""));
  }
  print_line(stars);
}
