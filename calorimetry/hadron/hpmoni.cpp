// The pole-tip monitoring histograms of //PAWC/HP/MONITOR and DST_MON, their
// fills by the calibration step, and the end of the job: the listings, the
// strip occupancy maps on a logarithmic scale, the hot-strip list and the
// write-back.
#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "calorimetry/hadron/hp.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "hbook/hbook.hpp"

namespace {

using fortran::F;
using fortran::I;

// Bit d, counted from 0, of option word k in HP1. Word 1 selects the families booked by
// book_monitor and word 4 those booked by HPDMIN.
bool bit(int k, int d) { return (HP1.I(k) >> d & 1) != 0; }
// The number takes a field of ten columns, so titles of one family have equal length whatever the
// number.
std::string numbered(const std::string& text, int n) { return text + fortran::field(I(10, n)); }

void h1(int id, const std::string& title, int nx, float lo, float hi) { hbook::book1(id, title, nx, lo, hi, 0); }
void h2(int id, const std::string& title, int nx, float xlo, float xhi, int ny, float ylo, float yhi) {
  hbook::book2(id, title, nx, xlo, xhi, ny, ylo, yhi, 0);
}

// The energy of towers 1-8 by sector goes to 4000 + ..., clear of the
// cut histograms 1001-1018.
constexpr int kOuterEnergy = 4000;

// Per pole, during one calibration step.
struct Pole {
  // sum takes the towers before the cut, energy those after it. The stored energy is split again:
  // inner holds towers 9-13, outer holds towers 1-8 and 14-21.
  float sum = 0, energy = 0, outer = 0, inner = 0;
  // hits and groups count stored towers, groups by the ranges 1-8, 9-13 and 14-21. raw and kept
  // count strips before and after the cut.
  int hits = 0, groups[3] = {}, kept_strips = 0, raw = 0, kept = 0;
  // Strip counts by layer and half: cell 2 * (layer - 1) is the half with strips 1-32, the next
  // cell the half with strips 33-64.
  int cells_raw[20] = {}, cells_kept[20] = {};
};
// Shared by the tower and the strip fills. towers_done and strips_done each clear the whole
// struct, so the towers of a pole must be closed before its strips begin, and one pole before the
// next.
Pole g_pole;

// Side code of pole p: pole 1 is endcap 2.
int endcap(int p) { return p == 1 ? 2 : 1; }

}  // namespace

// Books one family for each of bits 1-6 of option word 1. The fill methods test the same bits and
// rebuild the same identifiers by arithmetic, so a changed number or bit here has to be changed
// there too.
void hp::book_monitor() {
  if (bit(1, 1)) {
    h1(1, "NUMBER OF LEFT(ENDCAP = 1) HP TOWER HITS", 169, 0, 169);
    h1(2, "NUMBER OF RIGHT(ENDCAP = 2) HP TOWER HITS", 169, 0, 169);
    // Identifiers 11-18 and 21-28, one bin for each of the 21 towers of a sector.
    for (int e = 1; e <= 2; ++e)
      for (int s = 1; s <= 8; ++s) h1(10 * e + s, numbered("HP TOWER HITS (CAP-SECTOR) ", 10 * e + s), 21, 1, 22);
    // Identifiers 31-51 and 61-81, clear of the sector histograms before them and of 91-96 after
    // them. The title shows 100 * e + t instead of the identifier.
    for (int e = 1; e <= 2; ++e)
      for (int t = 1; t <= 21; ++t) h1(30 * e + t, numbered("HP TOWER HITS (CAP-TOWER) ", 100 * e + t), 8, 1, 9);
    const char* groups[3] = {"1-8", "9-13", "14-21"};
    // Side 0 is endcap 1 with 91-93, side 1 is endcap 2 with 94-96. towers_done picks the base 94
    // for pole 1, since pole 1 is endcap 2.
    for (int side = 0; side < 2; ++side)
      for (int g = 0; g < 3; ++g)
        h1(91 + 3 * side + g,
           std::string("NUMBER OF ") + (side == 0 ? "LEFT" : "RIGHT") + " HP TOWER HITS TOWERS " + groups[g], 169, 0,
           169);
  }
  if (bit(1, 2)) {
    h1(3, "ENERGY OF LEFT(ENDCAP = 1) HP TOWER HITS", 100, 0, 50);
    h1(4, "ENERGY OF RIGHT(ENDCAP = 2) HP TOWER HITS", 100, 0, 50);
    h1(7, "ENERGY OF LEFT(ENDCAP = 1) HP NOSUM HITS", 100, 0, 5);
    h1(8, "ENERGY OF RIGHT(ENDCAP = 2) HP NOSUM HITS", 100, 0, 5);
    h1(9, "ENERGY OF LEFT ENDCAP TOWERS 1-8,14-21", 100, 0, 10);
    h1(10, "ENERGY OF LEFT ENDCAP TOWERS 9-13", 100, 0, 10);
    h1(19, "ENERGY OF RIGHT ENDCAP TOWERS 1-8,14-21", 100, 0, 10);
    h1(20, "ENERGY OF RIGHT ENDCAP TOWERS 9-13", 100, 0, 10);
    // Runs from 101 to 436, 168 towers for each endcap. Endcap 2, sector 3, tower 5 gives 100 +
    // 168 + 42 + 5 = 315.
    for (int e = 1; e <= 2; ++e)
      for (int s = 1; s <= 8; ++s)
        for (int t = 1; t <= 21; ++t) {
          int a = 0;
          // The packed tower address serves only for the title; the identifier is computed
          // separately.
          HPPAKT(e, s, t, a);
          h1(100 + 168 * (e - 1) + 21 * (s - 1) + t, numbered("HP TOWER ENERGY (CAP-SECTOR-PAD) ", a), 100, 0, 5);
        }
    const int bases[3] = {kOuterEnergy, 2000, 3000};
    const char* titles[3] = {"HP TOWER ENERGY TOWERS 1-8   (CAP-SECTOR) ", "HP TOWER ENERGY TOWERS 9-13  (CAP-SECTOR) ",
                             "HP TOWER ENERGY TOWERS 14-21 (CAP-SECTOR) "};
    // Sixteen histograms above each base: endcap 1 takes 1-8 and endcap 2 takes 9-16, so endcap 2,
    // sector 3 is base + 11.
    for (int g = 0; g < 3; ++g)
      for (int e = 1; e <= 2; ++e)
        for (int s = 1; s <= 8; ++s) h1(bases[g] + 8 * (e - 1) + s, numbered(titles[g], 10 * e + s), 100, 0, 5);
  }
  if (bit(1, 3)) {
    h1(5, "NUMBER OF LEFT(ENDCAP = 1) HP STRIP HITS", 200, 0, 200);
    h1(6, "NUMBER OF STRIP(ENDCAP = 2) HP STRIP HITS", 200, 0, 200);
    // Identifiers 501-660. The fill in group writes the same number as 410 + 80 * e + 10 * s + l:
    // endcap 2, sector 3, layer 4 is 604 either way.
    for (int e = 1; e <= 2; ++e)
      for (int s = 1; s <= 8; ++s)
        for (int l = 1; l <= 10; ++l)
          h1(500 + 80 * (e - 1) + 10 * (s - 1) + l,
             numbered("HP STRIP HITS (CAP-SECTOR-LAYER) ", e * 1000000 + s * 1000 + l), 64, 1, 65);
  }
  if (bit(1, 4)) {
    const char* total[4] = {"Total right energy before cut", "Total left energy before cut",
                            "Total right energy after cut", "Total left energy after cut"};
    const char* single[4] = {"Individual right energy before cut", "Individual left energy before cut",
                             "Individual right energy after cut", "Individual left energy after cut"};
    const char* tables[4] = {"Total right pad vs sector mult. bef. cut", "Total  left pad vs sector mult. bef. cut",
                             "Total right pad vs sector mult. aft. cut", "Total  left pad vs sector mult. aft. cut"};
    // Offsets 1 and 2 are poles 1 and 2 before the cut, 11 and 12 the same poles after it. The
    // right side comes first because pole 1 is the right endcap.
    const int ids[4] = {1, 2, 11, 12};
    for (int k = 0; k < 4; ++k) h1(1000 + ids[k], total[k], 100, 0, 20);
    for (int k = 0; k < 4; ++k) h1(1300 + ids[k], single[k], 100, 0, 20);
    for (int k = 0; k < 4; ++k) HTABLE(1200 + ids[k], tables[k], 8, 1, 9, 21, 1, 22, 0);
    for (int k = 0; k < 4; ++k) {
      // The second axis is the running tower number 21 * (sector - 1) + tower, 1 to 168. The grid
      // written below adds 0.1 to cells of the map itself, so its contents are not purely hits,
      // each of which weighs 1.
      h2(1100 + ids[k], single[k], 100, 0, 10, 168, 1, 169);
      // Grid lines on the plot.
      for (int x = 1; x <= 9; ++x)
        for (int i = 1; i <= 168; ++i) hbook::fill(1100 + ids[k], static_cast<float>(x), i + 0.1f, 0.1f);
    }
  }
  if (bit(1, 5)) {
    // The after-cut copies lie 300 above the originals, as in 1013 and 1313, and the fills use the
    // same distance.
    for (int cut = 0; cut <= 300; cut += 300) {
      const char* after = cut ? " after cut" : "";
      // The first axis is the group number j, ten layers of 16 half sectors; the second is the
      // number of strips hit in the group. Its axis starts at 1, so empty groups go to the
      // underflow.
      h2(1013 + cut, std::string("Right ") + (cut ? "strip multiplicity after cut" : "chambers strip multiplicity"),
         160, 1, 161, 32, 1, 33);
      h2(1014 + cut, std::string("Left ") + (cut ? "strip multiplicity after cut" : "chambers strip multiplicity"),
         160, 1, 161, 32, 1, 33);
      h1(1023 + cut, std::string("Right total strip multiplicity") + after, 100, 0, 100);
      h1(1024 + cut, std::string("Left total strip multiplicity") + after, 100, 0, 100);
      h2(1025 + cut, std::string("Right strips layer F/R ") + (cut ? "mult. after cut" : "multiplicity"), 20, 1, 21, 50,
         0, 50);
      h2(1026 + cut, std::string("Left  strips layer F/R ") + (cut ? "mult. after cut" : "multiplicity"), 20, 1, 21, 50,
         0, 50);
    }
  }
  if (bit(1, 6)) {
    const char* maps[4] = {"Right strips before cut (log z-scale)", "Left strips before cut (log z-scale)",
                           "Right strips after cut (log z-scale)", "Left strips after cut (log z-scale)"};
    // The 160 by 32 cells of 1015-1018 are what log_maps unpacks into its 5120 words; the two
    // sizes must stay equal.
    for (int k = 0; k < 4; ++k) h2(1015 + k, maps[k], 160, 1, 161, 32, 1, 33);
  }
}

// Books the DST histograms by the bits of option word 4 and changes no directory, so the caller
// has to select the one they belong in.
void HPDMIN() {
  // The event word of the DST monitoring has no place in /HPEVNT/ (three
  // words): nothing to reset.
  const char* types[5] = {"All     ", "BXRSA   ", "TP-mulr ", "GPMH    ", "Dimuons "};
  const char* sides[2] = {"Left  ", "Right "};
  for (int i = 1; i <= 5; ++i) {
    // The first type, all events, hangs on bit 2; the other four share bit 1.
    if (!bit(4, i == 1 ? 2 : 1)) continue;
    const std::string type = types[i - 1];
    for (int j = 0; j < 2; ++j) {
      const std::string t = type + sides[j];
      // Each type owns twelve identifiers. Three for the left side and three for the right are
      // followed by three more for each, so type 2 has 13-15 left, 16-18 right, 19-21 left and
      // 22-24 right.
      h1(12 * i - 11 + 3 * j, t + "Clust energy", 100, 0, 10);
      h1(12 * i - 10 + 3 * j, t + "Total Energy", 100, 0, 20);
      h2(12 * i - 9 + 3 * j, t + "Hit map     ", 100, -1.75f, 1.75f, 100, -1.75f, 1.75f);
      h1(12 * i - 5 + 3 * j, t + "Strip multi.", 100, 0, 100);
      h1(12 * i - 4 + 3 * j, t + "Longitudinal", 10, 1, 11);
      h2(12 * i - 3 + 3 * j, t + "Strips * Pad", 100, 0, 20, 100, 0, 100);
    }
    // Clear of each other and of the per-type identifiers 1-60.
    h2(60 + i, "Tower R*L   " + type, 100, 0, 25, 100, 0, 25);
    h2(70 + i, "Strips R*L  " + type, 50, 0, 50, 50, 0, 50);
  }
  if (bit(4, 3)) {
    const char* names[4] = {"Cluster energy ", "Total energy   ", "Tower map      ", "Tower multi.   "};
    const char* cuts[2] = {"(no cut off)   ", "(Cut at .8GeV) "};
    const float lo[4] = {-1, -2.5f, 1, 0}, hi[4] = {9, 17.5f, 169, 100};
    const int nx[4] = {100, 100, 168, 100};
    // Identifiers 101-116: eight for each cut, four for each side within it, one for each
    // quantity.
    for (int c = 0; c < 2; ++c)
      for (int j = 0; j < 2; ++j)
        for (int q = 0; q < 4; ++q)
          h1(101 + 8 * c + 4 * j + q, std::string(sides[j]) + names[q] + cuts[c], nx[q], lo[q], hi[q]);
    // The three raw strip histograms of a side are interleaved: 121-123 are left and 124-126
    // right.
    for (int j = 0; j < 2; ++j) h2(121 + 3 * j, std::string(sides[j]) + "raw Strips map  ", 512, 0, 512, 10, 1, 11);
    for (int j = 0; j < 2; ++j) h1(122 + 3 * j, std::string(sides[j]) + "raw Strips angle", 512, 0, 512);
    for (int j = 0; j < 2; ++j) h1(123 + 3 * j, std::string(sides[j]) + "raw Strips depth", 10, 1, 11);
  }
  // The comparison of DST with raw data needs both kinds of histograms, hence bits 2 and 3
  // together with its own bit 4.
  if (bit(4, 2) && bit(4, 3) && bit(4, 4)) {
    for (int j = 0; j < 2; ++j) h2(201 + j, std::string(sides[j]) + "Dst * Raw pad energy", 100, 0, 25, 100, 0, 25);
    for (int j = 0; j < 2; ++j)
      h2(203 + j, std::string(sides[j]) + "Dst * Raw strip multiplicity", 100, 0, 100, 100, 0, 100);
  }
}

// Identifier 0 addresses all histograms of the current directory, so the directory must be
// selected before this call, and the call must precede HPRINT.
void HPPHIS() {
  HIDOPT(0, "1EVL");
  HIDOPT(0, "BLAC");
  HIDOPT(0, "INTE");
  HPAGSZ(53);
}

// ---------------------------------------------------------------- fills of the calibration step

hp::Monitor::Monitor() : on_(HP1.I(hp::kHphi) != 0 && hbook::has_directory("HP/MONITOR")) {
  // With the option off or the directory absent the object does nothing: every method tests on_
  // first.
  if (!on_) return;
  // The current directory is read before it is changed, so that the destructor can restore it. The
  // fills below depend on MONITOR staying current for the life of the object.
  HCDIR(previous_, "R");
  HCDIR("//PAWC/HP/MONITOR", " ");
}
hp::Monitor::~Monitor() {
  if (on_) HCDIR(previous_, " ");
}

// A call with stored false fills the histograms before the cut and returns; one with stored true
// fills those after it. A value that is not finite is dropped at once, since it would spoil the
// pole sums.
void hp::Monitor::tower(int p, int sector, int pad, float e, bool stored) {
  if (!on_ || !std::isfinite(e)) return;
  // k is the running tower number: sector 3, tower 5 gives 47. s is the side code, which runs
  // opposite to p, so identifiers with p and those with s must not be mixed.
  const int k = 21 * (sector - 1) + pad, s = endcap(p);
  const bool cuts = bit(1, 4);
  if (!stored) {
    g_pole.sum += e;
    if (cuts) {
      hbook::fill(1100 + p, e, static_cast<float>(k), 1);
      hbook::fill(1200 + p, static_cast<float>(sector), static_cast<float>(pad), 1);
      hbook::fill(1300 + p, e, 0, 1);
    }
    return;
  }
  if (cuts) {
    hbook::fill(1110 + p, e, static_cast<float>(k), 1);
    hbook::fill(1210 + p, static_cast<float>(sector), static_cast<float>(pad), 1);
    hbook::fill(1310 + p, e, 0, 1);
  }
  if (bit(1, 1)) {
    hbook::fill(10 * s + sector, static_cast<float>(pad), 0, 1);
    hbook::fill(30 * s + pad, static_cast<float>(sector), 0, 1);
  }
  const int g = pad <= 8 ? 0 : pad <= 13 ? 1 : 2;
  if (bit(1, 2)) {
    hbook::fill(100 + 168 * (s - 1) + k, e, 0, 1);
    const int bases[3] = {kOuterEnergy, 2000, 3000};
    hbook::fill(bases[g] + 8 * (s - 1) + sector, e, 0, 1);
    hbook::fill(s == 1 ? 7 : 8, e, 0, 1);
  }
  // Counted whatever the option bits say; towers_done decides which totals are filled.
  ++g_pole.hits, ++g_pole.groups[g];
  g_pole.energy += e;
  (g == 1 ? g_pole.inner : g_pole.outer) += e;
}

// Fills the totals of pole p from the shared sums, then clears them for the strips or the next
// pole.
void hp::Monitor::towers_done(int p) {
  if (!on_) return;
  if (bit(1, 4)) {
    // Filled for an empty pole too, at zero, whereas the energy totals under bit 2 are filled only
    // when positive.
    hbook::fill(1000 + p, g_pole.sum, 0, 1);
    hbook::fill(1010 + p, g_pole.energy, 0, 1);
  }
  if (bit(1, 1)) {
    hbook::fill(p == 1 ? 2 : 1, static_cast<float>(g_pole.hits), 0, 1);
    for (int g = 0; g < 3; ++g) hbook::fill((p == 1 ? 94 : 91) + g, static_cast<float>(g_pole.groups[g]), 0, 1);
  }
  if (bit(1, 2)) {
    if (g_pole.energy > 0) hbook::fill(p == 1 ? 4 : 3, g_pole.energy, 0, 1);
    if (g_pole.outer > 0) hbook::fill(p == 1 ? 19 : 9, g_pole.outer, 0, 1);
    if (g_pole.inner > 0) hbook::fill(p == 1 ? 20 : 10, g_pole.inner, 0, 1);
  }
  g_pole = Pole{};
}

// raw and kept are the 32 strip bits of group j before and after the cut. Group totals go into
// g_pole for strips_done.
void hp::Monitor::group(int p, int j, uint32_t raw, uint32_t kept) {
  if (!on_) return;
  const int nraw = std::popcount(raw), nkept = std::popcount(kept);
  // j counts half sectors through the layers. For j = 38 the layer is 37 / 16 + 1 = 3, the sector
  // 18 % 8 + 1 = 3, and the even number means strips 33-64.
  const int layer = (j - 1) / 16 + 1, sector = ((j - 1) / 2) % 8 + 1, first = j % 2 == 1 ? 1 : 33;
  const int cell = 2 * (layer - 1) + (j % 2 == 0 ? 1 : 0);
  g_pole.raw += nraw, g_pole.kept += nkept;
  g_pole.cells_raw[cell] += nraw, g_pole.cells_kept[cell] += nkept;
  if (bit(1, 5)) {
    hbook::fill(1012 + p, static_cast<float>(j), static_cast<float>(nraw), 1);
    if (nkept > 0) hbook::fill(1312 + p, static_cast<float>(j), static_cast<float>(nkept), 1);
  }
  for (int q = 0; q < 32; ++q) {
    // The highest bit is the first strip of the group, so q = 4 in group 38 is strip 33 + 4 = 37.
    const uint32_t m = 1u << (31 - q);
    if (bit(1, 6) && (raw & m)) hbook::fill(1014 + p, static_cast<float>(j), static_cast<float>(q + 1), 1);
    if (!(kept & m)) continue;
    if (bit(1, 6)) hbook::fill(1016 + p, static_cast<float>(j), static_cast<float>(q + 1), 1);
    if (bit(1, 3)) hbook::fill(410 + 80 * endcap(p) + 10 * sector + layer, static_cast<float>(first + q), 0, 1);
  }
}

// Closes the strips of pole p as towers_done closes its towers, and clears the shared sums.
void hp::Monitor::strips_done(int p) {
  if (!on_) return;
  if (bit(1, 3)) hbook::fill(p == 1 ? 6 : 5, static_cast<float>(g_pole.kept), 0, 1);
  if (bit(1, 5)) {
    hbook::fill(1022 + p, static_cast<float>(g_pole.raw), 0, 1);
    hbook::fill(1322 + p, static_cast<float>(g_pole.kept), 0, 1);
    for (int c = 0; c < 20; ++c) {
      // The halves put each value in the middle of its bin: cell 0 goes to bin 1, and a cell
      // without strips falls in the lowest count bin.
      hbook::fill(1024 + p, c + 1.5f, g_pole.cells_raw[c] + 0.5f, 1);
      hbook::fill(1324 + p, c + 1.5f, g_pole.cells_kept[c] + 0.5f, 1);
    }
  }
  g_pole = Pole{};
}

// ---------------------------------------------------------------- end of the job

namespace {

void say(const std::string& line) { fortran::uwrite_line(CRO.I(cro::kPrintUnit), line); }

// The record of integers as "(8I9)" writes it.
void write_ints(int lun, std::initializer_list<int> v) {
  std::string line;
  int k = 0;
  for (int x : v) {
    // Flushes when a ninth value arrives, and k restarts at 1 because x already belongs to the new
    // line. A list of exactly eight gives a single line.
    if (k++ == 8) fortran::uwrite_line(lun, line), line.clear(), k = 1;
    line += fortran::field(I(9, x));
  }
  fortran::uwrite_line(lun, line);
}

// The strip maps on the logarithmic scale of occupancy; the hot-strip list
// on the HPGIVEHS unit.
void log_maps(int n) {
  // The caller guarantees n > 0. raw keeps the two maps from before the cut, because the hot-strip
  // test needs counts and the maps are overwritten with logarithms.
  std::vector<float> work(5120), raw[2];
  for (int id = 1015; id <= 1018; ++id) {
    if (!hbook::exists(id)) continue;
    HUNPAK(id, work.data(), "HIST", 0);
    if (id <= 1016) raw[id - 1015] = work;
    for (float& c : work) {
      const float v = c / static_cast<float>(n);
      // One hit per event gives 10, one in a hundred gives 4. Low rates are held at 0.1, so they
      // still differ from empty cells, which stay 0.
      if (v > 0) c = std::max(3.0f * std::log10(v) + 10.0f, 0.1f);
    }
    // Replaces the counts in the histogram for good; a second pass would take logarithms of
    // logarithms.
    HPAK(id, work.data());
  }
  const int lun = HP3.I(hp::kGivehsUnit);
  if (lun < 1) return;
  const float threshold = HP3.R(hp::kGivehsThreshold);
  struct Hot {
    int i, sector, layer, strip;
  };
  std::vector<Hot> hot;
  for (int i = 0; i < 2; ++i)
    for (int m = 0; m < 5120 && !raw[i].empty(); ++m) {
      // m runs over strips within groups, while the unpacked map runs over groups first, hence the
      // index below. m = 1188 is group 38, strip 5 of it, which becomes sector 3, layer 3, strip
      // 37.
      const int r = m / 32 + 1, c = m % 32 + 1;
      if (raw[i][static_cast<size_t>((c - 1) * 160 + (r - 1))] / static_cast<float>(n) > threshold)
        hot.push_back({i, (m / 64) % 8 + 1, m / 512 + 1, m % 64 + 1});
    }
  bool opened = false;
  // A unit that is already open is written from where it stands and left open. If opening fails
  // the list is skipped, but the maps are already converted.
  if (!fortran::uopened(lun)) {
    fortran::OpenSpec spec;
    if (fortran::uopen(lun, spec) != fortran::kIoOk) return;
    opened = true;
  }
  const int exp = CRO.I(cro::kExperiment), run = CRO.I(cro::kRun);
  // The first word equals the number of five-integer records that follow: the zero record and one
  // for each hot strip.
  write_ints(lun, {static_cast<int>(hot.size()) + 1, exp, run, 1, exp, run, 12345678, 0});
  write_ints(lun, {0, 0, 0, 0, 0});
  for (const Hot& h : hot) write_ints(lun, {h.i, h.sector, h.layer, h.strip, 1});
  // Closed, so that the write-back reads the whole list from its start.
  if (opened) fortran::uclose(lun);
}

void scale_table(int n) {
  say("");
  say("");
  say(fortran::format(" Scale for the strips map log scale based on", I(6, n), " events:"));
  std::string a(10, ' '), b(10, ' '), c(10, ' ');
  for (int i = 1; i <= 9; ++i) {
    // Inverts the map scale: 1 stands for 0.001 hits per event, 4 for 0.01 and 7 for 0.1.
    const double o = std::pow(10.0, (i - 10) / 3.0);
    a += fortran::field(I(8, i));
    b += fortran::field(F(8, 5, static_cast<float>(o)));
    // The equivalent count is truncated, so scale value 1 with 500 events prints 0, not 0.5.
    c += fortran::field(I(8, static_cast<int>(o * n)));
  }
  say(a), say(b), say(c);
}

}  // namespace

// Visits the four directories in turn, converts the strip maps, prints what is asked for, then
// calls HPCALW and restores the directory found on entry.
void HPFIN() {
  std::string previous;
  HCDIR(previous, "R");
  const bool any = HP1.I(hp::kHphi) != 0;
  if (any) HCDIR("//PAWC/HP", " ");
  const int n = HPNORM.I(1);
  // Without events the occupancy has no divisor, so the maps stay as counts and no hot-strip list
  // is written.
  const bool maps = bit(1, 6) && n > 0;
  const char* names[4] = {"MONITOR", "CLUSTER", "MATCH", "DST_MON"};
  for (int k = 1; k <= 4; ++k) {
    const bool listed = HP1.I(hp::kHphiGiven + k) != 0;
    const std::string path = std::string("HP/") + names[k - 1];
    // MONITOR is entered even when it is not to be listed, since the conversion and the hot-strip
    // list need only the map option.
    if (!(listed || (k == 1 && maps)) || !hbook::has_directory(path)) continue;
    HCDIR("//PAWC/" + path, " ");
    if (listed) {
      HPPHIS();
      HLDIR("//PAWC/" + path, " ");
    }
    // Comes before HPRINT so that the printed maps are on the logarithmic scale explained by the
    // table.
    if (k == 1 && maps) {
      log_maps(n);
      if (listed) scale_table(n);
    }
    if (listed) HPRINT(0);
    HCDIR("//PAWC/HP", " ");
  }
  if (any) HCDIR("//PAWC/HP", " ");
  // Must follow the loop, which completes the hot-strip list and the converted maps.
  HPCALW();
  HCDIR(previous, " ");
}
