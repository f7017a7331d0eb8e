// The monitoring histograms of the presampler (PRES), electromagnetic
// (ECAL), time-of-flight (TOF), hadron calorimeter (HCAL) and luminometer
// (SIW) blocks.
#include <cmath>
#include <string>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/qgmon.hpp"
#include "dst/qgpos.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"

namespace {

// Books and fills the histograms of five detector blocks from tables whose rows pair a histogram's
// number, title and binning with a pointer to a member of a global block such as QGEIPA. That
// member holds the position of a word, which fixups::iword or rword turns into the value for one
// numbered block. A QGBO routine books what the matching QGAN routine fills, so booking has to
// come first, and both walk the same rows. Plots that need arithmetic or an edge from GCONST are
// written out by number in both routines, and the two places must change together.
int blocks(const char* type) {
  int n = 0;
  QGNBLK(type, n);
  return n;
}

// One histogram of a real word: number, title, binning, word, in degrees.
template <class Block>
struct Real {
  int id;
  const char* title;
  int nx;
  float lo, hi;
  // Points at an int32_t although the word is real, because the member holds the word's position
  // and not its value.
  int32_t Block::* rw;
  // When set, the value is multiplied by RADDEG at filling, so lo and hi must be given in degrees.
  bool degrees = false;
};
// The integer counterpart of Real, kept as a separate type so that fill_ints reads through iword
// and fill_reals through rword.
template <class Block>
struct Int {
  int id;
  const char* title;
  int nx;
  float lo, hi;
  int32_t Block::* iw;
  // Sends the word to QGHBIT, which takes the mask whole; such rows use 33 bins from -0.5 to 32.5
  // so that a bit number sits at a bin centre.
  bool bits = false;
};

// Works for both row types because it touches just the five booking fields they share.
template <class Row>
void book_rows(const Row* rows, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) qgmon::book1(rows[k].id, rows[k].title, rows[k].nx, rows[k].lo, rows[k].hi, 0);
}
// Takes the row count from the array's type, so a row added to a table is booked without a count
// to update.
template <class Row, std::size_t N>
void book_rows(const Row (&rows)[N]) {
  book_rows(rows, N);
}
// Resolves each row's position through pos, reads that word of block n and fills the row's
// histogram. Pos must be the block the table's member pointers belong to, which the shared
// template parameter enforces.
template <class Block, std::size_t N>
void fill_reals(const char* type, int n, const Real<Block> (&rows)[N], const Block& pos) {
  for (const auto& r : rows) {
    const float v = fixups::rword(type, n, pos.*r.rw);
    qgmon::fill(r.id, r.degrees ? v * GCONST.RADDEG : v);
  }
}
template <class Block, std::size_t N>
void fill_ints(const char* type, int n, const Int<Block> (&rows)[N], const Block& pos) {
  for (const auto& r : rows) {
    const int v = fixups::iword(type, n, pos.*r.iw);
    // The mask is passed as an integer, since a float holds 24 significant bits and would lose low
    // bits of a wide mask.
    if (r.bits) QGHBIT(r.id, v);
    else qgmon::fill(r.id, static_cast<float>(v));
  }
}

using PR = QGPRPABlock;
using PI_ = QGPIPABlock;
// The barrel family; the end cap's has the same words 50 on.
const Int<PI_> kPresInts[2][2] = {
    {{302, "JPNCTR  PB: Number of pointing CTRK tracks", 40, -0.5f, 39.5f, &PI_::JPNCTR},
     {303, "JPIECA  PB: Pointer to EM cluster", 80, -0.5f, 79.5f, &PI_::JPIECA}},
    {{352, "JPNCTR  PE: Number of pointing CTRK tracks", 40, 0, 40, &PI_::JPNCTR},
     {353, "JPIECA  PE: Pointer ot EM cluster", 80, 0, 80, &PI_::JPIECA}}};
// The first index is the family, 0 for PB and 1 for PE, and is the f of QGBOPR and QGANPR. Both
// halves list the same words in the same order, but the binning differs, as with multiplicity up
// to 200 against 1000.
const Real<PR> kPresReals[2][9] = {
    {{307, "JPMULT  PB: Observed multiplicity", 100, 0, 200, &PR::JPMULT},
     {308, "JPDMUL  PB: Error in observed multiplicty", 50, 0, 50, &PR::JPDMUL},
     {309, "JPTHET  PB: Theta of cluster", 100, 0, 4, &PR::JPTHET},
     {310, "JPDTHE  PB: Error in theta", 50, 0, 0.5f, &PR::JPDTHE},
     {311, "JPPHI   PB: Phi of cluster", 100, 0, 8, &PR::JPPHI},
     {312, "JPDPHI  PB: Error in phi", 50, 0, 0.5f, &PR::JPDPHI},
     {313, "JPSIZU  PB: Size in U - strips", 100, 0, 100, &PR::JPSIZU},
     {314, "JPSIZV  PB: Size in V - strips", 100, 0, 100, &PR::JPSIZV},
     {315, "JPWECA  PB: Weight of match to EM cluster", 100, 0, 1, &PR::JPWECA}},
    {{357, "JPMULT  PE: Observed multiplicity", 100, 0, 1000, &PR::JPMULT},
     {358, "JPDMUL  PE: Error in mult.  Not yet implemented", 100, 0, 100, &PR::JPDMUL},
     {359, "JPTHET  PE: Theta of cluster", 100, 0, 4, &PR::JPTHET},
     {360, "JPDTHE  PE: Error in theta", 50, 0, 0.5f, &PR::JPDTHE},
     {361, "JPPHI   PE: Phi of cluster", 100, 0, 8, &PR::JPPHI},
     {362, "JPDPHI  PE: Error in phi", 50, 0, 0.5f, &PR::JPDPHI},
     {363, "JPSIZU  PE: Size in vert. strips", 100, 0, 100, &PR::JPSIZU},
     {364, "JPSIZV  PE: Size in horz. strips", 100, 0, 100, &PR::JPSIZV},
     {365, "JPWECA  PE: Weight of match to EM cluster", 100, 0, 1, &PR::JPWECA}}};

using EI = QGEIPABlock;
using ER = QGERPABlock;
// Row order is free because each row carries its own number. Number 407 is absent as it is a
// difference of two words, filled by hand in QGANEC.
const Int<EI> kEcalInts[] = {
    {426, "Detector bit mask", 33, -0.5f, 32.5f, &EI::JESOUR, true},
    {427, "JEITOF: Best TOF", 50, -0.5f, 49.5f, &EI::JEITOF},
    {401, "JENBLO: No. of blocks", 50, -0.5f, 49.5f, &EI::JENBLO},
    {402, "JENB90: No. blocks, 90%", 50, -0.5f, 49.5f, &EI::JENB90},
    {403, "JENCTR: No. of CTRK", 50, -0.5f, 49.5f, &EI::JENCTR},
    {404, "JENPRE: No. of PRES", 50, -0.5f, 49.5f, &EI::JENPRE},
    {405, "JENMUO: No. of MUON", 50, -0.5f, 49.5f, &EI::JENMUO},
    {406, "JEIHCA: Best HCAL", 50, -0.5f, 49.5f, &EI::JEIHCA},
};
// The phi rows run to 378 in 84 bins, which gives 4.5 degrees a bin and keeps a value of exactly
// 360 inside the axis.
const Real<ER> kEcalReals[] = {
    {408, "JEE   : Corrected energy", 100, -10, 90, &ER::JEE},
    {409, "JEDE  : Error in corr. energy", 50, 0, 5, &ER::JEDE},
    {410, "JEERAW: Raw energy", 100, 0, 100, &ER::JEERAW},
    {411, "JEDERA: Error in raw energy", 50, 0, 5, &ER::JEDERA},
    {412, "JETHET: Theta (degrees)", 100, 0, 200, &ER::JETHET, true},
    {413, "JEDTHE: Error in theta (degrees)", 50, 0, 5, &ER::JEDTHE, true},
    {414, "JEPHI : Phi (degrees)", 84, 0, 378, &ER::JEPHI, true},
    {415, "JEDPHI: Error in phi (degrees)", 50, 0, 5, &ER::JEDPHI, true},
    {416, "JETHE1: Min theta (degrees)", 100, 0, 200, &ER::JETHE1, true},
    {417, "JETHE2: Max theta (degrees)", 100, 0, 200, &ER::JETHE2, true},
    {418, "JEPHI1: Min phi (degrees)", 84, 0, 378, &ER::JEPHI1, true},
    {419, "JEPHI2: Max phi (degrees)", 84, 0, 378, &ER::JEPHI2, true},
    {423, "JEWHCA: Weight, best HCAL", 100, 0, 1, &ER::JEWHCA},
    {1426, "JEINVM: Invariant cluster mass", 50, 0, 1, &ER::JEINVM},
};
// Words of later DST versions.
const Real<ER> kEcalLater[] = {
    {420, "JEFMOM: First moment", 60, 0, 0.3f, &ER::JEFMOM},
    {421, "JECDST: Dist to max block", 60, 0, 0.6f, &ER::JECDST},
    {422, "JEFRMX: E frac in max block", 55, 0, 1.1f, &ER::JEFRMX},
    {1424, "JEFSMX: E frac in second block", 50, 0, 1, &ER::JEFSMX},
    {1425, "JEDFSB: Distance 1 and 2", 50, 0, 50, &ER::JEDFSB},
};

using TR = QGTRPABlock;
// JTDTHT appears twice on purpose, in bins of 0.04 over -2 to 2 and in bins of 0.004 around zero.
const Real<TR> kTofReals[] = {
    {452, "TOF pulse-height", 100, 0, 20, &TR::JTMULT},
    {453, "TOF pulse-height error", 100, 0, 5, &TR::JTDMUL},
    {454, "TOF theta", 100, 0.57f, 2.57f, &TR::JTTHET},
    {455, "TOF error in theta", 100, 0, 0.2f, &TR::JTDTHE},
    {457, "Time-of-flight (ns)", 100, -50, 50, &TR::JTTOF},
    {458, "TOF error (ns)", 50, 0, 2, &TR::JTDTOF},
    {459, "Dtheta (fav-unfavoured)", 100, -2, 2, &TR::JTDTHT},
    {460, "Dtheta (fav-unfavoured) fine", 100, -0.2f, 0.2f, &TR::JTDTHT},
};

using HI_ = QGHIPABlock;
using HR = QGHRPABlock;
// Filled for every HCAL block, also those that QGANHC then drops for their energy, so these plots
// can hold more entries than those of kHcalReals.
const Int<HI_> kHcalInts[] = {
    {501, "Detector bit mask", 33, -0.5f, 32.5f, &HI_::JHSOUR, true},
    {502, "No. of strips in cluster", 40, -0.5f, 39.5f, &HI_::JHNSTR},
    {503, "No. of towers in cluster", 20, -0.5f, 19.5f, &HI_::JHNTOW},
    {504, "Mask of operationnal layers", 33, -0.5f, 32.5f, &HI_::JHTWBT, true},
    {505, "No. of pointing CTRK", 10, -0.5f, 9.5f, &HI_::JHNCTR},
    {507, "No. of pointing ECAL", 40, -0.5f, 39.5f, &HI_::JHNECA},
    {509, "No. of pointing MUON", 40, -0.5f, 39.5f, &HI_::JHNMUO},
    {510, "No. of hits 1-4", 33, -0.5f, 32.5f, &HI_::JHNL14, true},
    {511, "No. of hits 5-8", 33, -0.5f, 32.5f, &HI_::JHNL58, true},
    {512, "No. of hits 9", 33, -0.5f, 32.5f, &HI_::JHNL90, true},
};
const Real<HR> kHcalReals[] = {
    {524, "Error in Corr. theta", 60, 0, 0.24f, &HR::JHDTHE},
    {525, "Corrected phi", 70, 0, 7, &HR::JHPHI},
    {526, "Error in Corr. phi", 90, 0, 1.8f, &HR::JHDPHI},
    {533, "JHTHE1: Min theta (degrees)", 100, 0, 200, &HR::JHTHE1, true},
    {534, "JHTHE2: Max theta (degrees)", 100, 0, 200, &HR::JHTHE2, true},
    {535, "JHPHI1: Min phi (degrees)", 84, 0, 378, &HR::JHPHI1, true},
    {536, "JHPHI2: Max phi (degrees)", 84, 0, 378, &HR::JHPHI2, true},
    {537, "JHFIN1: E frac in layer 1", 55, 0, 1.1f, &HR::JHFIN1},
    {538, "JHET  : Tower energy", 50, 0, 50, &HR::JHET},
    {539, "JHES  : Strip energy", 50, 0, 50, &HR::JHES},
    {540, "JHEUNC: Uncorrected energy", 50, 0, 50, &HR::JHEUNC},
    {541, "JHDYSC: y Size of HES cluster", 50, 1, 51, &HR::JHDYSC},
    {542, "JHDXSC: x Size of HES cluster", 50, 1, 51, &HR::JHDXSC},
};

// The luminometer families by kind: the first number, the name, whether the
// energy is shown, the dr range's top.
struct SiwFamily {
  // The family's plots take consecutive numbers from here, so booking and filling must step
  // through them in the same order.
  int first;
  const char* name;
  // Without an energy plot the later numbers move down by one: 732 is an energy and 733 its theta,
  // while 743 is already the theta of a track.
  bool energy;
  float dr_hi;
  int dr_nx;
};
// Indexed by kind - 1 in QGANSW, so the order of the rows is fixed by the coding of the source
// word. Six plots from 732 end at 737, well short of the next family.
const SiwFamily kSiw[4] = {{732, "Electromagnetic cluster", true, 0.25f, 50},
                           {743, "Track", false, 0.25f, 50},
                           {752, "Hadronic cluster", true, 0.25f, 50},
                           {762, "Blob", true, 2, 40}};

}  // namespace

// Number 301 is shared by both families and is therefore booked once, outside the loop.
void QGBOPR() {
  qgmon::book1(301, "JPSOUR  PB: Detector bit mask", 33, -0.5f, 32.5f, 0);
  for (int f = 0; f < 2; ++f) {
    book_rows(kPresInts[f]);
    book_rows(kPresReals[f]);
  }
  qgmon::end_booking();
}

void QGANPR() {
  for (int n = 1, np = blocks("PRES"); n <= np; ++n) {
    const int sour = fixups::iword("PRES", n, QGPIPA.JPSOUR);
    // Fills the source word as a plain number, not bit by bit, so a value of 32 lands in the last
    // bin.
    qgmon::fill(301, static_cast<float>(sour));
    // Only the exact value 32 selects the PE tables; any other source word is filled as PB.
    const int f = sour == 32 ? 1 : 0;
    fill_ints("PRES", n, kPresInts[f], QGPIPA);
    fill_reals("PRES", n, kPresReals[f], QGPRPA);
  }
}

void QGBOEC() {
  book_rows(kEcalInts);
  qgmon::book1(407, "JENBLO-JENB90", 50, -0.5f, 49.5f, 0);
  book_rows(kEcalReals);
  book_rows(kEcalLater);
  qgmon::book2(1401, "Energy: raw vs corr", 50, 0, 50, 50, 0, 50, 0);
  qgmon::book2(1402, "Energy vs theta", 45, 0, 180, 50, 0, 50, 0);
  qgmon::book1(424, "Max-min theta (degrees)", 60, 0, 120, 0);
  // The difference is signed and can reach a full turn either way, hence the axis from -360 to 360
  // in bins of 9 degrees.
  qgmon::book1(425, "Max-min phi (degrees)", 80, -360, 360, 0);
  qgmon::end_booking();
}

// Fills the ECAL plots cluster by cluster. A cluster of exactly zero energy is reported and left
// out of all of them, bit mask included, while a negative energy goes through and the axis of 408
// starts at -10 to show it.
void QGANEC() {
  const auto& er = QGERPA;
  for (int n = 1, ne = blocks("ECAL"); n <= ne; ++n) {
    auto r = [n](int w) { return fixups::rword("ECAL", n, w); };
    const float e = r(er.JEE);
    if (e == 0) {
      REPORT("QGANEC", 1, Severity::warning, "ECAL cluster found with zero energy");
      continue;
    }
    fill_ints("ECAL", n, kEcalInts, QGEIPA);
    // For 12 blocks of which 9 are counted in JENB90 this fills 3.
    qgmon::fill(407, static_cast<float>(double(fixups::iword("ECAL", n, QGEIPA.JENBLO)) -
                                        fixups::iword("ECAL", n, QGEIPA.JENB90)));
    fill_reals("ECAL", n, kEcalReals, QGERPA);
    // The test is on the word's position, not its value: a position of 0 or less skips the plot,
    // while a present word that holds zero is still filled.
    for (const auto& row : kEcalLater)
      if (QGERPA.*row.rw > 0) qgmon::fill(row.id, r(QGERPA.*row.rw));
    const float deg = GCONST.RADDEG;
    qgmon::fill(1401, e, r(er.JEERAW));
    // The table's degrees flag does not reach these hand-written fills, so the conversion is
    // repeated here and in the two differences below.
    qgmon::fill(1402, r(er.JETHET) * deg, e);
    qgmon::fill(424, (r(er.JETHE2) - r(er.JETHE1)) * deg);
    qgmon::fill(425, (r(er.JEPHI2) - r(er.JEPHI1)) * deg);
  }
}

void QGBOTF() {
  qgmon::book1(451, "Bits set (0-10) in quality flag", 33, -0.5f, 32.5f, 0);
  book_rows(kTofReals);
  // Kept out of kTofReals because its upper edge is read from GCONST when booking runs.
  qgmon::book1(456, "TOF phi", 80, 0, GCONST.TWOPI, 0);
  qgmon::end_booking();
}

void QGANTF() {
  // The block name is padded with a blank to four characters, as in the reads below.
  for (int n = 1, nt = blocks("TOF "); n <= nt; ++n) {
    QGHBIT(451, fixups::iword("TOF ", n, QGTIPA.JTFLAG));
    fill_reals("TOF ", n, kTofReals, QGTRPA);
    qgmon::fill(456, fixups::rword("TOF ", n, QGTRPA.JTPHI));
  }
}

void QGBOHC() {
  book_rows(kHcalInts);
  // The axis from -2 to 2 covers energies from 0.01 to 100 in steps of a tenth of a decade.
  qgmon::book1(521, "log10(Corrected Energy)", 40, -2, 2, 0);
  qgmon::book1(522, "Error/sqrt(Corr.Energy)", 20, 0, 2, 0);
  qgmon::book1(523, "Corrected theta", 50, 0, GCONST.PI, 0);
  book_rows(kHcalReals);
  qgmon::book2(1501, "JHTHET vs (JHTHE2-JHTHE1)", 60, 0, 1.2f, 20, 0, GCONST.PI, 0);
  qgmon::book2(1502, "JHPHI vs (JHPHI2-JHPHI1)", 90, 0, 0.9f, 20, 0, GCONST.TWOPI, 0);
  qgmon::end_booking();
}

void QGANHC() {
  const auto& hr = QGHRPA;
  for (int n = 1, nh = blocks("HCAL"); n <= nh; ++n) {
    auto r = [n](int w) { return fixups::rword("HCAL", n, w); };
    fill_ints("HCAL", n, kHcalInts, QGHIPA);
    const float e = r(hr.JHE);
    // Written as a negation so that an energy that is not a number is dropped too; the logarithm
    // and the square root below need a positive value.
    if (!(e > 0)) {
      REPORT("QGANHC", 1, Severity::info, "HCAL energy .le. 0; a known feature of the clustering");
      continue;
    }
    qgmon::fill(521, std::log10(e));
    // An error of 2 on an energy of 16 gives 2 / 4 = 0.5.
    qgmon::fill(522, r(hr.JHDE) / std::sqrt(e));
    qgmon::fill(523, r(hr.JHTHET));
    fill_reals("HCAL", n, kHcalReals, QGHRPA);
    qgmon::fill(1501, r(hr.JHTHE2) - r(hr.JHTHE1), r(hr.JHTHET));
    qgmon::fill(1502, r(hr.JHPHI2) - r(hr.JHPHI1), r(hr.JHPHI));
  }
}

void QGBOSW() {
  qgmon::book1(731, "JSSOUR: Source word", 33, -0.5f, 32.5f, 0);
  for (const SiwFamily& f : kSiw) {
    const std::string n = f.name;
    int id = f.first;
    // The number advances only when the energy plot exists, exactly as in QGANSW.
    if (f.energy) qgmon::book1(id++, (n + " energy").c_str(), 30, 0, 60, 0);
    qgmon::book1(id++, (n + " theta").c_str(), 48, -0.06f, 0.06f, 0);
    qgmon::book1(id++, (n + " phi").c_str(), 22, 0, GCONST.TWOPI, 0);
    qgmon::book1(id++, (n + " r").c_str(), 45, 5, 15, 0);
    qgmon::book1(id++, (n + " dr").c_str(), f.dr_nx, 0, f.dr_hi, 0);
    qgmon::book1(id++, (n + " LSHD").c_str(), 50, 0, 1, 0);
  }
  qgmon::end_booking();
}

void QGANSW() {
  const auto& sr = QGSRPA;
  for (int n = 1, ns = blocks("SIW "); n <= ns; ++n) {
    auto r = [n](int w) { return fixups::rword("SIW ", n, w); };
    const int sour = fixups::iword("SIW ", n, QGSIPA.JSSOUR);
    QGHBIT(731, sour);
    // Drops bit 0 and keeps the next three bits. A source word of 5 gives 5 >> 1 = 2, the track
    // family. The unsigned cast keeps the result within 0 to 7 for a negative word.
    const int kind = static_cast<int>((static_cast<uint32_t>(sour) >> 1) % 8);
    // Kinds 0 and 5 to 7 have no family and show up in histogram 731 alone.
    if (kind < 1 || kind > 4) continue;
    const SiwFamily& f = kSiw[kind - 1];
    // Brings both sides near zero, with the sign telling them apart: 0.04 stays, and 3.10 becomes
    // about -0.04, inside the axis of -0.06 to 0.06.
    const float th = r(sr.JSTHET), folded = th <= GCONST.PIBY2 ? th : th - GCONST.PI;
    int id = f.first;
    if (f.energy) qgmon::fill(id++, r(sr.JSE));
    // The order of this list must match the booking order theta, phi, r, dr, LSHD in QGBOSW.
    for (float v : {folded, r(sr.JSPHI), r(sr.JSR), r(sr.JSDR), r(sr.JSLSHD)}) qgmon::fill(id++, v);
  }
}
