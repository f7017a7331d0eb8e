// The raw-data monitor of the end-cap chambers: per quadrant and end the
// trigger bit of every trigger segment beside the pulse height summed over
// its strips, then the strips themselves.
#include <algorithm>
#include <array>
#include <vector>

#include "muon/me/detail/meutil.hpp"
#include "muon/me/meprint.hpp"

using namespace me::detail;

namespace {
using fortran::I;
using fortran::X;

// Prints the ME raw data of one event on unit 6 as tables by quadrant and group of eight planes.
// MEMONI finds the raw bank, then trigger_bits unpacks the trigger words and fill_strips adds the
// pulse heights and stores the strips. Both write into one Tables object, made anew and zeroed for
// each call, and print_quadrant reads it only once they are finished. A record with mixed
// quadrants or planes stops the job of filling, and then no table is printed.
void print(const std::string& line) { fortran::uwrite_line(6, line); }

// Segment-range group by quadrant and plane.
constexpr int kGroup[6][16] = {{4, 2, 4, 2, 1, 3, 1, 3, 3, 1, 3, 1, 2, 4, 2, 4},
                               {4, 6, 4, 6, 5, 3, 5, 3, 3, 5, 3, 5, 6, 4, 6, 4},
                               {8, 6, 8, 6, 5, 7, 5, 7, 7, 5, 7, 5, 6, 8, 6, 8},
                               {8, 2, 8, 2, 1, 7, 1, 7, 7, 1, 7, 1, 2, 8, 2, 8},
                               {9, 10, 9, 10, 11, 12, 11, 12, 12, 11, 12, 11, 10, 9, 10, 9},
                               {13, 10, 13, 10, 11, 14, 11, 14, 14, 11, 14, 11, 10, 13, 10, 13}};
// Strip range (low, high] of trigger segments 1-6 by group.
constexpr int kRange[14][6][2] = {
    {{0, 64}, {32, 128}, {96, 192}, {160, 256}, {224, 352}, {320, 448}},
    {{0, 64}, {64, 128}, {128, 224}, {224, 288}, {288, 384}, {384, 512}},
    {{0, 64}, {32, 128}, {96, 224}, {192, 320}, {288, 416}, {384, 512}},
    {{0, 64}, {64, 128}, {128, 224}, {224, 352}, {352, 448}, {448, 576}},
    {{448, 512}, {384, 480}, {320, 416}, {256, 352}, {160, 288}, {64, 192}},
    {{448, 512}, {384, 448}, {288, 384}, {224, 288}, {128, 224}, {0, 128}},
    {{512, 576}, {416, 544}, {320, 448}, {256, 352}, {160, 288}, {64, 192}},
    {{512, 576}, {416, 512}, {320, 416}, {224, 320}, {128, 224}, {0, 128}},
    {{160, 224}, {96, 160}, {0, 96}, {0, 0}, {0, 0}, {0, 0}},
    {{0, 96}, {96, 160}, {160, 224}, {999, 999}, {999, 999}, {999, 999}},
    {{0, 96}, {96, 160}, {128, 256}, {999, 999}, {999, 999}, {999, 999}},
    {{96, 192}, {32, 128}, {0, 64}, {0, 0}, {0, 0}, {0, 0}},
    {{0, 64}, {64, 128}, {128, 224}, {999, 999}, {999, 999}, {999, 999}},
    {{0, 64}, {32, 128}, {96, 192}, {999, 999}, {999, 999}, {999, 999}}};

// Quadrant of trigger words 1-20 and the planes their bit fields belong to.
constexpr int kTrigQuad[20] = {3, 2, 3, 2, 3, 2, 3, 2, 4, 1, 4, 1, 4, 1, 4, 1, 5, 6, 5, 6};
// Each row serves two neighbouring trigger words, whose quadrants kTrigQuad tells apart; within a
// word the planes follow the bit fields from the lowest bits up.
constexpr int kSixPlanes[4][4] = {{7, 2, 5, 4}, {10, 15, 12, 13}, {8, 1, 6, 3}, {9, 16, 11, 14}};
constexpr int kThreePlanes[2][8] = {{7, 8, 2, 1, 5, 6, 4, 3}, {10, 9, 15, 16, 12, 11, 13, 14}};

constexpr int kMaxStrip = 1024;

// Number 0 marks an empty slot, which is how print_quadrant tells absent strips. f1 holds the
// strip's marker, f2 is 1 when the strip is ignored.
struct Strip {
  int number = 0, ph = 0, f1 = 0, f2 = 0;
};

// The work tables, indexed [quadrant - 1][plane - 1].
struct Tables {
  std::array<std::array<std::array<int, 6>, 16>, 6> sumph{}, trig{};
  std::array<std::array<int, 16>, 6> first{}, last{};
  std::vector<Strip> strips = std::vector<Strip>(6 * 16 * (kMaxStrip + 1));
  // Quadrant and plane count from 1 while the strip number is used directly, hence 1025 slots per
  // plane. Quadrant 2, plane 1, strip 5 is slot 16 * 1025 + 5 = 16405.
  Strip& strip(int q, int p, int s) { return strips[((q - 1) * 16 + (p - 1)) * (kMaxStrip + 1) + s]; }
};

int nsegments(int q) { return q <= 4 ? 6 : 3; }

void trigger_bits(int lra, Tables& t) {
  for (int n = 1; n <= 20; ++n) {
    // Trigger words start at word 6 of the bank. A shorter bank ends the loop and leaves the
    // remaining bits at 0.
    if (5 + n > nd(lra)) break;
    const uint32_t w = static_cast<uint32_t>(iw(lra, 5 + n));
    const int q = kTrigQuad[n - 1];
    if (n <= 16) {
      // Four fields of six bits each. Word 11 belongs to quadrant 4 and takes row ((11 - 1) % 8) /
      // 2 = 1, so its bits 6-11 are the six segments of plane 15.
      const int* planes = kSixPlanes[((n - 1) % 8) / 2];
      for (int k = 0; k < 4; ++k)
        for (int s = 0; s < 6; ++s) t.trig[q - 1][planes[k] - 1][s] = (w >> (6 * k + s)) & 1;
    } else {
      // Eight fields of three bits each: words 17 and 18 cover planes 1-8, words 19 and 20 planes
      // 9-16.
      const int* planes = kThreePlanes[(n - 17) / 2];
      for (int k = 0; k < 8; ++k)
        for (int s = 0; s < 3; ++s) t.trig[q - 1][planes[k] - 1][s] = (w >> (3 * k + s)) & 1;
    }
  }
}

// The strips of the selected records into the tables; false when a record
// mixes quadrants or planes.
bool fill_strips(int lra, int iend, int iquad, const std::vector<RawRegion>& regions, Tables& t) {
  for (const RawRegion& r : regions) {
    if (r.nstr <= 0) continue;
    const int32_t w0 = iw(lra, r.first);
    // The first word speaks for the whole record; in_record below holds every further word to the
    // same quadrant and plane.
    const int q = strip_region(w0), p = strip_plane(w0);
    // IQUAD 0 takes all quadrants. IEND 1 keeps planes 1-8, 2 keeps planes 9-16, and other values
    // keep both ends.
    if ((iquad != 0 && q != iquad) || (iend == 1 && p > 8) || (iend == 2 && p < 9)) continue;
    for (int k = 0; k < r.nstr; ++k) {
      const int32_t w = iw(lra, r.first + k);
      if (!in_record(w, q, p, "MEMONI", "  ")) return false;
      if (q > 6) break;  // no such quadrant: nothing to table
      const int s = strip_number(w), ph = strip_ph(w);
      const int g = kGroup[q - 1][p - 1];
      // Ranges overlap in some groups, so a strip can count twice: in group 1, strip 40 lies in
      // (0, 64] and (32, 128] and adds to segments 1 and 2. Pairs with equal limits match no
      // strip.
      for (int seg = 0; seg < 6; ++seg)
        if (s > kRange[g - 1][seg][0] && s <= kRange[g - 1][seg][1]) t.sumph[q - 1][p - 1][seg] += ph;
      t.strip(q, p, s) = {s, ph, strip_marker(w), strip_ignored(w) ? 1 : 0};
      int& f = t.first[q - 1][p - 1];
      int& l = t.last[q - 1][p - 1];
      // Zero means that no strip has been seen yet, so the first one sets the lower limit instead
      // of being compared with it.
      f = f == 0 ? s : std::min(f, s);
      l = std::max(l, s);
    }
  }
  return true;
}

void heading(int q, int p0) {
  print("");  // (1X/...): the skipped column alone is no character
  print(fortran::format("  QUADRANT", I(4, q)));
  fortran::Line line;
  line << " PLANES " << I(3, p0) << X(6);
  for (int p = p0 + 1; p < p0 + 8; ++p) line << X(6) << I(3, p) << X(7);
  print(line.str());
}

// Segment sums and trigger bits come first, then the strips of the eight planes side by side, each
// row holding one strip number.
void print_quadrant(int q, int p0, Tables& t) {
  heading(q, p0);
  print("  SEG SUMPH  TRIG    SUMPH  TRIG    SUMPH  TRIG    SUMPH  TRIG    SUMPH  TRIG    SUMPH  TRIG    SUMPH  "
        "TRIG    SUMPH  TRIG");
  for (int seg = 1; seg <= nsegments(q); ++seg) {
    fortran::Line line;
    line << X(1) << I(2, seg);
    for (int p = p0; p < p0 + 8; ++p)
      line << I(7, t.sumph[q - 1][p - 1][seg - 1]) << X(3) << I(2, t.trig[q - 1][p - 1][seg - 1]) << X(3);
    print(line.str());
  }
  int lo = 0, hi = 0;
  for (int p = p0; p < p0 + 8; ++p) {
    const int f = t.first[q - 1][p - 1];
    if (f == 0) continue;
    lo = lo == 0 ? f : std::min(lo, f);
    hi = std::max(hi, t.last[q - 1][p - 1]);
  }
  auto row = [&](int s) {
    fortran::Line line;
    line << X(1);
    for (int p = p0; p < p0 + 8; ++p) {
      // Strip numbers outside the table print as zeros, which allows the row after the last
      // possible strip.
      const Strip st = s >= 1 && s <= kMaxStrip ? t.strip(q, p, s) : Strip{};
      line << I(3, st.number) << I(4, st.ph) << X(1) << I(1, st.f1) << I(1, st.f2) << I(4, 0) << X(2);
    }
    print(line.str());
  };
  // Without strips a single row of zeros stands in place of the strip table.
  if (lo == 0) {
    row(0);
    return;
  }
  heading(q, p0);
  print("  ST  PH FL DSP   ST  PH FL DSP   ST  PH FL DSP   ST  PH FL DSP   ST  PH FL DSP   ST  PH FL DSP   ST  PH FL "
        "DSP   ST  PH FL  DSP");
  auto has = [&](int s) {
    if (s < 1 || s > kMaxStrip) return false;
    for (int p = p0; p < p0 + 8; ++p)
      if (t.strip(q, p, s).number != 0) return true;
    return false;
  };
  // Each run of strips is followed by one closing row, and the limit hi + 1 gives the last run its
  // own. Strips 10, 11 and 20 print rows 10, 11, 12, 20 and 21, with rows 12 and 21 all zeros.
  for (int s = lo; s <= hi + 1; ++s)
    if (has(s) || has(s - 1)) row(s);
}

}  // namespace

void MEMONI(int IEND, int IQUAD) {
  const int lra = raw_bank("MEMONI", "MEMONI: LDA LE. 0 ", "No ME raw data found");
  if (lra == 0) return;
  // Positions outside the bank read as 0. The 64-bit index keeps sums of large counts from
  // overflowing before they are checked.
  auto word = [&](int64_t k) { return k >= 1 && k <= nd(lra) ? iw(lra, static_cast<int>(k)) : 0; };
  // Each count is located through the ones before it: with 25 trigger and 3 extra words, NEXTRA is
  // word 27 and NACTIV word 31.
  const int ntrig = word(1), nextra = word(int64_t{ntrig} + 2), nactiv = word(int64_t{ntrig} + nextra + 3);
  REPORT("MEMONI", 9, Severity::info,
         fortran::format(" NACTIV NTRIG NEXTRA ", I(10, nactiv), I(10, ntrig), I(10, nextra)));
  int32_t idstat = 0, itstat = 0;
  MESTAT(idstat, itstat);
  REPORT("MEMONI", 0, Severity::info,
         fortran::format(X(1), "MEMONI--IDSTAT=", I(6, idstat), " ITSTAT=", I(6, itstat)));
  Tables t;
  trigger_bits(lra, t);
  std::vector<RawRegion> regions;
  raw_regions(lra, "MEMONI", regions);
  if (!fill_strips(lra, IEND, IQUAD, regions, t)) return;
  // Two tables per quadrant: l = 3 gives quadrant 2 with planes 1-8, l = 4 the same quadrant with
  // planes 9-16.
  for (int l = 1; l <= 12; ++l) {
    const int q = (l + 1) / 2;
    if (IQUAD == 0 || IQUAD == q) print_quadrant(q, l % 2 == 1 ? 1 : 9, t);
  }
}
