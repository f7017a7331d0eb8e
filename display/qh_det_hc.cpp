// The hadron calorimeter drawn: barrel and end-cap strip geometry with the
// strips whose high voltage is off (after asking when there are many), tower
// and strip hits, and the HCAL clusters of the DST.
#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "calorimetry/hadron/hc.hpp"
#include "calorimetry/hadron/hp.hpp"
#include "display/detail/dst_words.hpp"
#include "display/display.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_det.hpp"
#include "display/qh_det_services.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_primitives.hpp"
#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "zebra/bank_reads.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::I;

void line(const char* b) {
  int e = 0;
  QHSPLT(b, e);
}
void marker(const char* b) {
  int e = 0;
  QHSPMT(b, e);
}
// The polyline call wants one array per coordinate, so the two points are regrouped from (x, y, z)
// triples into x, y and z pairs.
void seg(const float* a, const float* b) {
  const float x[2] = {a[0], b[0]}, y[2] = {a[1], b[1]}, z[2] = {a[2], b[2]};
  qhprim::pl3(2, x, y, z);
}
void seg_marked(const float* a, const float* b) {
  seg(a, b);
  const float x[2] = {a[0], b[0]}, y[2] = {a[1], b[1]}, z[2] = {a[2], b[2]};
  qhprim::pm3(2, x, y, z);
}
// A chamber below 4500 V counts as dead. Barrel channel c of wedge w: layer
// c of its first half-wedge (1-9) or layer c - 9 of its second (10-18).
constexpr float kDead = 4500;
// Channel 12 of wedge 3, for example, is layer (11 % 9) + 1 = 3 of half-wedge 2 * 2 + 1 + 1 = 6. k
// picks one of the two z halves, numbered as in the Layer tables.
bool barrel_dead(int c, int w, int k) {
  return hc::barrel_hv((c - 1) % 9 + 1, 2 * (w - 1) + (c - 1) / 9 + 1, k) < kDead;
}
bool endcap_dead(int l, int g, int q, int e) { return hc::endcap_hv(l, g, q, e) < kDead; }

// ---- barrel strip tables

// "8x10 7 3606x3" into a list.
std::vector<int> expand(const std::string& s) {
  // Here the example gives ten 8s, one 7 and three 3606s. A token without an x stands for itself
  // once: find gives npos, and substr then takes the whole token.
  std::vector<int> v;
  std::istringstream in(s);
  std::string tok;
  while (in >> tok) {
    const auto x = tok.find('x');
    const int val = std::stoi(tok.substr(0, x));
    const int rep = x == std::string::npos ? 1 : std::stoi(tok.substr(x + 1));
    v.insert(v.end(), rep, val);
  }
  return v;
}

// One layer in the shorthand of expand: strips per module across the wedge, then the module
// lengths of z halves 1 and 2 in tenths of the drawing unit. The three lists must expand to the
// same number of modules, because the table builder indexes the lengths by the module count of the
// first.
struct LayerRow {
  const char *strips, *l1, *l2;
};
// Wedge types 1 and 2, layers 1-9.
const LayerRow kRows[2][9] = {
    {{"8x10", "3298x10", "3982x10"},
     {"8x10", "4043 4428 4428 5438x4 4428 4428 4043", "3221 3606 3606 4616x4 3606 3606 3222"},
     {"7x2 8x7 7x2", "3606x3 4616x5 3606x3", "4428x3 5438x5 4428x3"},
     {"8x5 7 8x5", "4428x3 5438x5 4428x3", "3606x3 4616x5 3606x3"},
     {"7x3 8x6 7x3", "3606x3 4616x6 3606x3", "4428x3 5438x6 4428x3"},
     {"7 8x4 7 8x5 7", "4428x3 5438x6 4428x3", "3606x3 4616x6 3606x3"},
     {"8x12", "3606x3 4616x6 3606x3", "4428x3 5438x6 4428x3"},
     {"7 8x2 7 8x5 7 8x2 7", "4428x4 5438x5 4428x4", "3606x4 4616x5 3606x4"},
     {"8x12", "3195x12", "4085x12"}},
    {{"8x9", "3068x9", "3752x9"},
     {"7x2 8x6 7x2", "3813x2 4268x6 3813x2", "2991x2 3446x6 2991x2"},
     {"8x10", "2991x2 3446x6 2991x2", "3813x2 4268x6 3813x2"},
     {"7x3 8x5 7x3", "3813x2 4268x7 3813x2", "2991x2 3446x7 2991x2"},
     {"7 8x9 7", "2991x2 3446x7 2991x2", "3813x2 4268x7 3813x2"},
     {"8x11", "3813x2 4268x7 3813x2", "2991x2 3446x7 2991x2"},
     {"7x2 8x8 7x2", "2991x2 3446x8 2991x2", "3813x2 4268x8 3813x2"},
     {"7 8x10 7", "3813x2 4268x8 3813x2", "2991x2 3446x8 2991x2"},
     {"8x12", "1847x12", "2737x12"}},
};
// Indexed by wedge number minus 1. Types 3 and 4 have no rows of their own; barrel_layer maps them
// onto the two sets above.
const int kWedgeType[24] = {1, 1, 1, 1, 4, 2, 2, 4, 1, 1, 1, 1, 1, 1, 1, 1, 3, 2, 2, 3, 1, 1, 1, 1};

// One layer of one wedge type: its modules across the wedge and along z.
struct Layer {
  int nmod = 0;
  // Modules in the first half-wedge, by z half. An odd count is split differently in the two
  // halves: 11 modules give 5 for half 1 and 6 for half 2, so the middle module changes
  // half-wedge.
  int nhalf[3] = {};
  // numst[m] is the strip count of module m and cum[m] the number of its last strip; entry 0 is a
  // zero that lets cum[m - 1] work for the first module.
  std::vector<int> numst, cum;  // 1-based
  // pos[m] is the offset of the module's first strip from the wedge's centre line; start and end
  // give its z range and are indexed by z half first.
  std::vector<float> pos, start[3], end[3];
  // Strips lie one unit apart inside a module. With modules of 8, strip 9 in module 2 gives 9 - 16
  // + 8 - 1 = 0, hence pos[2] itself.
  float d(int s, int m) const { return pos[m] + float(s - cum[m] + numst[m]) - 1; }
  // The first module whose last strip reaches s: with modules of 8, strip 8 is in module 1 and
  // strip 9 in module 2. A number past the end falls to the last module.
  int module_of(int s) const {
    for (int m = 1; m <= nmod; ++m)
      if (cum[m] >= s) return m;
    return nmod;
  }
};

// Parsed and computed once, on the first call, for all four wedge types and nine layers; later
// calls just look the layer up. Row and column 0 stay empty so that type and layer keep their
// 1-based numbers.
const Layer& barrel_layer(int t, int l) {
  static const auto tables = [] {
    std::array<std::array<Layer, 10>, 5> tab{};
    for (int t = 1; t <= 4; ++t)
      for (int l = 1; l <= 9; ++l) {
        // Type 2 uses the second set of rows, type 4 uses it in layer 9 alone, and types 1 and 3
        // use the first set throughout.
        const int src = t == 2 || (t == 4 && l == 9) ? 1 : 0;
        const LayerRow& row = kRows[src][l - 1];
        Layer& y = tab[t][l];
        auto st = expand(row.strips), a = expand(row.l1), b = expand(row.l2);
        y.nmod = int(st.size());
        y.numst.assign(1, 0), y.cum.assign(1, 0), y.pos.assign(y.nmod + 1, 0);
        for (int k = 1; k <= 2; ++k) y.nhalf[k] = (k - 1 + y.nmod) / 2;
        // Half of the 0.386 left between neighbouring modules, so the layer has the same margin at
        // both sides.
        float u = 0.193f;
        for (int m = 1; m <= y.nmod; ++m) {
          y.numst.push_back(st[m - 1]);
          y.cum.push_back(y.cum[m - 1] + st[m - 1]);
          y.pos[m] = u;
          u += float(st[m - 1]) + 0.386f;
        }
        // Shifts the layer so that its middle is at 0, the extra 0.5 moving from a strip's edge to
        // its centre. Ten modules of 8 are 83.86 wide: strip 1 comes to 0.193 - 41.93 + 0.5 =
        // -41.237 and strip 80 to +41.237.
        for (int m = 1; m <= y.nmod; ++m) y.pos[m] = y.pos[m] - (u - 0.193f) / 2 + 0.5f;
        // zchop shortens the strips at the outer z ends; zgap is the space between the two halves,
        // narrow in the innermost and outermost layers.
        const float zchop = 5.0f, zgap = (l == 1 || l == 9) ? 0.2f : 13.8f;
        for (int k = 1; k <= 2; ++k) y.start[k].assign(y.nmod + 1, 0), y.end[k].assign(y.nmod + 1, 0);
        for (int m = 1; m <= y.nmod; ++m) {
          const float l1 = float(a[m - 1]) / 10, l2 = float(b[m - 1]) / 10;
          // Half the full length, which centres the pair of modules on z = 0 even when they differ
          // in length. Type 1, layer 1: l1 = 329.8, l2 = 398.2 and gap 0.2 give c = 364.1, so half
          // 1 runs from -359.1 to -34.3 and half 2 from -34.1 to 359.1.
          const float c = (l1 + l2 + zgap) / 2;
          y.start[1][m] = zchop - c, y.end[1][m] = l1 - c;
          y.start[2][m] = c - l2, y.end[2][m] = c - zchop;
        }
      }
    return tab;
  }();
  return tables[t][l];
}

// In layer 1 four wedges lack one 8-strip module at one side: of 80 strips, wedges 8 and 20 keep
// 9-80, wedges 5 and 17 keep 1-72. Strip numbers do not shift, so the tables remain valid.
void strip_range(int w, int l, const Layer& y, int& smin, int& smax) {
  smin = 1, smax = y.cum[y.nmod];
  if (l == 1 && (w == 8 || w == 20)) smin = 9;
  if (l == 1 && (w == 5 || w == 17)) smax = 72;
}

// ---- the dead-strip question

// Asks whether to draw the many dead strips; false for no. End of input or a
// terminal that cannot be read answers no; a read error asks again a few
// times only.
bool ask(int ndead, int per, const char* det, const char* hint, const char* question) {
  print_line(fortran::format(" There seem to be about", I(6, ndead * per), std::string(" dead ") + det + " strips"), 1);
  print_line(" If you have not already done so, try issuing");
  print_line(hint, 0, 1);
  for (int errors = 0; errors < 10;) {
    print_line(question, 1, 1);
    std::string line;
    const int rc = qhdet::services().read_answer(line);
    // Just the read errors count towards the limit of ten; a reply that is neither y nor n repeats
    // the question without using one up.
    if (rc != 0) {
      if (rc < 0 || rc == 4) return false;
      ++errors;
      continue;
    }
    std::string a = line.substr(0, std::min<size_t>(10, line.size()));
    // Padding to ten characters makes the comparison exact: a lone letter with trailing blanks
    // matches, while "yes" does not and leads to another question.
    a.resize(10, ' ');
    if (a == "Y         " || a == "y         ") {
      print_line(" OK, this may take a while...", 1, 1);
      return true;
    }
    if (a == "N         " || a == "n         ") return false;
  }
  return false;
}

// Entries of a named HB or HE bank; entry i of it into w (words delivered).
int hc_count(const std::string& bank) {
  int n = 0;
  HCNBNK(bank, n);
  return n;
}
int hc_fetch(const std::string& bank, int i, int max, float* w) {
  int got = 0;
  // Any status other than 1 becomes zero words, so callers need to test a single number.
  return HCFBNK(bank, i, max, w, got) == 1 ? got : 0;
}

// The tower boxes; false when a barrel fetch delivered nothing.
bool hit_boxes(const char* bank, bool barrel) {
  // An entry holds theta and its half-width, phi and its half-width in words 0-3, and the energy
  // in word 5.
  const int n = hc_count(bank);
  float w[8];
  for (int i = 1; i <= n; ++i) {
    std::fill(w, w + 8, 0.0f);
    const int got = hc_fetch(bank, i, 8, w);
    if (got <= 0) {
      // The barrel gives up at the first empty fetch, and HBDHIT then leaves out the strips too;
      // the end caps pass over the entry and go on.
      if (barrel) return false;
      continue;
    }
    qhdet::pick(i);
    // The absolute value keeps the square root real for a negative energy. Both factors below make
    // the box 25 deep times the root of the energy (336 * 0.0744 = 25, 473 * 0.05285 = 25), so an
    // energy of 4 is drawn 50 deep.
    const float e = std::fabs(w[5]);
    if (!qhdst::finite({w[0], w[1], w[2], w[3], e})) continue;
    if (barrel) {
      QHBOX(336.0f, 336.0f * (1 + std::sqrt(e) * 0.07440476f), w[0] - w[1], w[0] + w[1], w[2] - w[3], w[2] + w[3],
            "RXY ");
    } else {
      const float half_pi = fortran::pi<float> / 2;
      // Theta beyond 90 degrees is the -z end cap. Since the far face is z1 times a factor of at
      // least 1, the box grows away from the centre on either side.
      const float z1 = w[0] > half_pi ? -473.0f : 473.0f;
      QHBOX(z1, z1 * (1 + std::sqrt(e) * 0.052854124f), w[0] - w[1], w[0] + w[1], w[2] - w[3], w[2] + w[3], "Z   ");
    }
  }
  return true;
}

// Strip hits of the layer banks prefix + digit.
void strip_hits(const char* prefix, int layers, bool guard_tan) {
  qhdet::pick(0);
  const std::string digits = "123456789";
  for (int l = 0; l < layers; ++l) {
    const std::string bank = prefix + digits.substr(l, 1);
    const int n = hc_count(bank);
    for (int i = 1; i <= n; ++i) {
      float w[6] = {};
      // Six words describe the two end points: theta in 0-1, phi in 2-3 and radius in 4-5. A
      // shorter entry is skipped, as one end would be incomplete.
      if (hc_fetch(bank, i, 6, w) < 6) continue;
      float p[2][3];
      for (int j = 0; j < 2; ++j) {
        float t = std::tan(w[j]);
        // A tangent of exactly 0 cannot be divided by. With guard_tan it becomes 1, which puts z
        // equal to the radius; without it the line for z below gives 0.
        if (guard_tan && t == 0) t = 1;
        p[j][0] = w[4 + j] * std::cos(w[2 + j]);
        p[j][1] = w[4 + j] * std::sin(w[2 + j]);
        p[j][2] = t != 0 ? w[4 + j] / t : 0;
      }
      if (!qhdst::finite({p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2]})) continue;
      seg_marked(p[0], p[1]);
    }
  }
}

// Runs the given hit builder if the raw data bank has link 9 or link 10 filled. False means
// nothing was run; the callers here draw whatever the hit bank holds in either case.
bool recreate(const char* routine, const char* text, void (*bat)()) {
  const int lda = RCLINK.I(lk::kDA);
  if (!zebra::bank::live(lda)) return false;
  if (!zebra::bank::live(zebra::bank::link(lda, 9)) && !zebra::bank::live(zebra::bank::link(lda, 10))) return false;
  REPORT(routine, 1, Severity::info, text);
  bat();
  return true;
}

}  // namespace

// Draws part of one layer of one wedge, chosen by is: 0 the first and last strips, 105 the module
// outlines, a negative number the strips without high voltage, otherwise that single strip. 105
// cannot clash with a strip number, because the longest layer in the tables has 100 strips.
void HBDGE2(int iw, int il, int is) {
  if (iw < 1 || iw > 24) {
    REPORT("HBDGE2", 1, Severity::error, fortran::format("Invalid HB wedge number:", I(5, iw), " (shd be 1-24)"));
    return;
  }
  if (il < 1 || il > 9) {
    REPORT("HBDGE2", 2, Severity::error, fortran::format("Invalid HB layer number:", I(5, il), " (shd be 1-9)"));
    return;
  }
  const int t = kWedgeType[iw - 1];
  const Layer& y = barrel_layer(t, il);
  int smin, smax;
  strip_range(iw, il, y, smin, smax);
  // A wedge spans 15 degrees (0.2617994 rad) and is drawn about its middle: wedge 1 at 7.5
  // degrees, wedge 24 at 352.5.
  const float phw = (float(iw) - 0.5f) * 0.2617994f, cw = std::cos(phw), sw = std::sin(phw);
  const float r = 336.0f + 12.5f * float(il - 1);
  // d is measured along the tangent at the wedge's middle, so a layer is a flat plane at distance
  // r and not an arc.
  auto at = [&](float d, float z, float* p) {
    p[0] = r * cw - d * sw, p[1] = r * sw + d * cw, p[2] = z;
  };
  if (is == 105) {
    for (int m = 1; m <= y.nmod; ++m) {
      if (y.cum[m] < smin || y.cum[m] > smax) continue;
      const int a = m == 1 ? 1 : y.cum[m - 1], b = y.cum[m] - 1;
      for (int k = 1; k <= 2; ++k) {
        float p[3], q[3];
        line("HBStripsLine");
        for (float z : {y.start[k][m], y.end[k][m]}) {
          at(y.d(a, m), z, p), at(y.d(b, m), z, q);
          seg(p, q);
        }
        if (m == y.nmod) continue;
        // The outer z end is the start in half 1 and the end in half 2. These are the outer ends
        // of this module and the next, compared to find a step in length between them; the last
        // module has no neighbour and was passed over above.
        const float o1 = k == 1 ? y.start[1][m] : y.end[2][m], o2 = k == 1 ? y.start[1][m + 1] : y.end[2][m + 1];
        line("HBStripEdgeLine");
        if (std::fabs(o1 - o2) > 1.0f) {
          at(y.d(b, m), o1, p), at(y.d(b, m), o2, q);
        }
        seg(p, q);
      }
    }
    return;
  }
  // Pairs of strip number and z half, gathered first so that the three strip modes share one
  // drawing loop at the end.
  std::vector<std::pair<int, int>> list;
  if (is == 0 || (is >= smin && is <= smax)) {
    line("HBStripEdgeLine");
    marker("HBStripEdgeMark");
    if (is == 0) list = {{smin, 1}, {smin, 2}, {smax, 1}, {smax, 2}};
    else list = {{is, 1}, {is, 2}};
  } else if (is > 0) {
    REPORT("HBDGE2", 3, Severity::error,
           fortran::format("Invalid HB strip number:", I(5, is), " (shd be", I(3, smin), "--", I(3, smax), ")"));
    return;
  } else {
    line("HBStripDeadLine");
    marker("HBStripDeadMark");
    for (int k = 1; k <= 2; ++k)
      for (int j = 1; j <= 2; ++j) {
        // High voltage belongs to a half-wedge, so j selects both the channel (layer il or il + 9)
        // and the modules it feeds. With 11 modules, z half 1 takes 1-5 and 6-11, z half 2 takes
        // 1-6 and 7-11.
        if (!barrel_dead(il + 9 * (j - 1), iw, k)) continue;
        const int m1 = j == 1 ? 1 : y.nhalf[k] + 1, m2 = j == 1 ? y.nhalf[k] : y.nmod;
        for (int m = m1; m <= m2; ++m) {
          if (y.cum[m] < smin || y.cum[m] > smax) continue;
          for (int s = m == 1 ? 1 : y.cum[m - 1]; s <= y.cum[m]; ++s) list.push_back({s, k});
        }
      }
  }
  for (auto [s, k] : list) {
    const int m = y.module_of(s);
    float p[3], q[3];
    at(y.d(s, m), y.start[k][m], p), at(y.d(s, m), y.end[k][m], q);
    seg_marked(p, q);
  }
}

// Takes one flag word for the whole barrel or one per wedge. The bits add up: 1 draws the edge
// strips, 2 the module outlines, 4 the dead strips, so 5 means edges and dead strips.
void HBDGEO(const int32_t* list, int n) {
  if (n != 1 && n != 24) {
    REPORT("HBDGEO", 1, Severity::error, fortran::format("Invalid value of NFLAG:", I(5, n), ", shd be 1 or 24"));
    return;
  }
  auto flag = [&](int w) { return n == 1 ? list[0] : list[w - 1]; };
  int ndead = 0;
  bool dead[25] = {};
  for (int w = 1; w <= 24; ++w) {
    // Negative flags are left out before the bit test, since a negative number can have bit 4 set;
    // the drawing loop below reports them.
    if (flag(w) < 0 || !(flag(w) & 4)) continue;
    for (int k = 1; k <= 2; ++k)
      for (int c = 1; c <= 18; ++c)
        if (barrel_dead(c, w, k)) ++ndead, dead[w] = true;
  }
  // Counted in chambers and shown to the user as strips, 45 a chamber: 17 chambers read as about
  // 765. The question comes before any drawing, and a no ends the call with nothing drawn, edges
  // and modules included.
  if (ndead > 16 && !ask(ndead, 45, "HB", " the command SET/HITS HB 2.",
                         " Do you want to show the dead strips anyway(y/n)?"))
    return;
  for (int w = 1; w <= 24; ++w) {
    const int f = flag(w);
    if (f > 7 || f < 0) {
      REPORT("HBDGEO", 2, Severity::error, fortran::format("Unrecognized flag value:", I(10, f)));
      continue;
    }
    if (f & 1)
      for (int l = 1; l <= 9; ++l) HBDGE2(w, l, 0);
    if (f & 2)
      for (int l = 1; l <= 9; ++l) HBDGE2(w, l, 105);
    if ((f & 4) && dead[w])
      for (int l = 1; l <= 9; ++l) HBDGE2(w, l, -1);
  }
}

// icode decides what istr means: with 1 (edge) and 3 (dead) it is a strip, 1-288; with 2 it is a
// module, 1-36, drawn by its two sides. The checks come first because HESFYM and HEGETX are called
// with these numbers.
void HEDGE2(int iend, int iquad, int ilay, int istr, int icode) {
  auto bad = [](int code, const char* head, int v, const char* tail) {
    REPORT("HEDGE2", code, Severity::error, fortran::format(head, I(6, v), tail));
  };
  if (iend < 1 || iend > 2) return bad(1, "Invalid HE end number:", iend, ", shd be 1-2");
  if (iquad < 1 || iquad > 4) return bad(2, "Invalid HE quadrant number:", iquad, ", shd be 1-4");
  if (ilay < 1 || ilay > 8) return bad(3, "Invalid HE layer number:", ilay, ", shd be 1-8");
  if (icode < 1 || icode > 3) return bad(4, "Invalid HE code number:", icode, ", shd be 1-3");
  if (icode != 2 && (istr < 1 || istr > 288)) return bad(5, "Invalid HE strip number:", istr, ", shd be 1-288");
  if (icode == 2 && (istr < 1 || istr > 36)) return bad(6, "Invalid HE module number:", istr, ", shd be 1-36");
  if (icode == 1) line("HBStripEdgeLine"), marker("HBStripEdgeMark");
  else if (icode == 3) line("HBStripDeadLine"), marker("HBStripDeadMark");
  else line("HBStripsLine");
  // Layers are 13.5 apart, from 426.5 for layer 1 to 521 for layer 8, with end 1 on the negative
  // side.
  const float z = (iend == 1 ? -1.0f : 1.0f) * (426.5f + 13.5f * float(ilay - 1));
  auto ends = [&](int s, float* a, float* b) {
    float y = 0, x1 = 0, x2 = 0;
    HESFYM(iquad, s, y);
    HEGETX(1, ilay, s, x1, x2);
    // HEGETX is asked for quadrant 1 whatever the quadrant drawn, so its x values are mirrored for
    // quadrants 2 and 3; y comes from HESFYM with the true quadrant.
    if (iquad == 2 || iquad == 3) x1 = -x1, x2 = -x2;
    a[0] = x1, a[1] = y, a[2] = z;
    b[0] = x2, b[1] = y, b[2] = z;
  };
  float a[3], b[3];
  if (icode != 2) {
    ends(istr, a, b);
    seg_marked(a, b);
    return;
  }
  float c[3], d[3];
  // A module is 8 strips: module 1 has strips 1-8 and module 36 has 281-288. Joining the matching
  // ends of its first and last strip gives the two sides.
  ends(8 * istr - 7, a, b);
  ends(8 * istr, c, d);
  seg(a, c);
  seg(b, d);
}

// Same flag bits as HBDGEO, with one word for everything or one per quadrant. Words 1-4 are the
// quadrants of end 1 and 5-8 those of end 2, so word 6 is end 2, quadrant 2.
void HEDGEO(const int32_t* list, int n) {
  if (n != 1 && n != 8) {
    REPORT("HEDGEO", 1, Severity::error, fortran::format("Invalid value of NFLAG:", I(5, n), ", shd be 1 or 8"));
    return;
  }
  auto flag = [&](int i) { return n == 1 ? list[0] : list[i - 1]; };
  int ndead = 0;
  bool dead[9] = {};
  for (int i = 1; i <= 8; ++i) {
    if (flag(i) < 0 || !(flag(i) & 4)) continue;
    const int e = (i - 1) / 4 + 1, q = (i - 1) % 4 + 1;
    for (int g = 1; g <= 6; ++g)
      for (int l = 1; l <= 8; ++l)
        if (endcap_dead(l, g, q, e)) ++ndead, dead[i] = true;
  }
  // Here the question already comes at 16 chambers, of 48 strips each (768 strips), and a no again
  // ends the call before any drawing.
  if (ndead >= 16 && !ask(ndead, 48, "HE", " the command SET/HITS HB(yes HB, not HE) 2.",
                          " Do you want to show dead strips anyway(y/n)?"))
    return;
  for (int i = 1; i <= 8; ++i) {
    const int f = flag(i), e = (i - 1) / 4 + 1, q = (i - 1) % 4 + 1;
    if (f > 7 || f < 0) {
      REPORT("HEDGEO", 2, Severity::error, fortran::format("Unrecognized flag value:", I(10, f)));
      continue;
    }
    if (f & 1)
      for (int l = 1; l <= 8; ++l) HEDGE2(e, q, l, 1, 1), HEDGE2(e, q, l, 288, 1);
    if (f & 2)
      for (int l = 1; l <= 8; ++l)
        for (int k = 1; k <= 36; ++k) HEDGE2(e, q, l, k, 2);
    // dead[i] tells that some chamber of the quadrant is dead, so each is tested again here. Group
    // g feeds strips 48 * (g - 1) + 1 to 48 * g: group 2 has 49-96, and six groups make up the
    // 288.
    if ((f & 4) && dead[i])
      for (int g = 1; g <= 6; ++g)
        for (int l = 1; l <= 8; ++l)
          if (endcap_dead(l, g, q, e))
            for (int s = 48 * (g - 1) + 1; s <= 48 * g; ++s) HEDGE2(e, q, l, s, 3);
  }
}

void HBDHIT(const int32_t* list, int) {
  for (const std::string code : {"HT", "HS"}) QHUNPK(&code, 1);
  line("HBHitLine");
  // Comes after the unpacking, so the hits are rebuilt from raw data just when the DST has not
  // supplied them.
  if (hc_count("HBTH") == 0) recreate("HBDHIT", "Calling HBBAT to recreate hits", HBBAT);
  if (!hit_boxes("HBTH", true)) return;
  if (list[0] == 2) HBDSTR();
}

void HEDHIT(const int32_t* list, int) {
  for (const std::string code : {"HT", "HS"}) QHUNPK(&code, 1);
  line("HEHitLine");
  if (hc_count("HETH") == 0) recreate("HEDHIT", "Calling HEBAT to recreate hits", HEBAT);
  hit_boxes("HETH", false);
  if (list[0] == 2) HEDSTR();
}

void HBDSTR() {
  line("HBStripsLine");
  marker("HBStripsMark");
  strip_hits("HBS", 9, false);
}

void HEDSTR() {
  line("HEStripsLine");
  marker("HEStripsMark");
  strip_hits("HES", 8, true);
}

void HMDREC(const int32_t*, int) {
  const int n = qhdst::count("HCAL");
  for (int i = 1; i <= n; ++i) QHODHC(i, qhflags::od()[3], 1);
}

namespace {
bool gHpPlaneSet = false;  // the pole-tip geometry checked once a job
void forget_hp_plane() { gHpPlaneSet = false; }
float pole_z(float theta) { return theta > fortran::pi<float> / 2 ? -349.3f : 349.3f; }
// Looks the HP bank up afresh under the HC bank and stores the result, 0 if there is none, in the
// shared link word. Callers use this and not a saved address, since a rebuild can create or move
// banks.
int hp_bank() {
  const int lhc = RCLINK.I(lk::kHC);
  RCLINK.I(lk::kHP) = zebra::bank::live(lhc) ? zebra::bank::link(lhc, 3) : 0;
  return RCLINK.I(lk::kHP);
}
}  // namespace
XTAVO_JOB_RESET(forget_hp_plane, kDisplay)

void HPDHIT(const int32_t* list, int) {
  // The pole-tip geometry, when no calibration has given one yet.
  if (!gHpPlaneSet) {
    // A zero in word 5 is taken as geometry not yet filled in; values already there are kept. The
    // flag limits the test to once until the job reset clears it.
    if (HPMEAS.R(5) == 0) hp::default_geometry();
    gHpPlaneSet = true;
  }
  const std::string code = "HP";
  QHUNPK(&code, 1);
  line("HPHitLine");
  // A function and not a value, because HPBAT below may create the bank and the link must then be
  // read again.
  auto pads = [] { return zebra::bank::link(hp_bank(), 1); };
  if (!zebra::bank::live(hp_bank()) || !zebra::bank::live(pads())) {
    const int lda = RCLINK.I(lk::kDA);
    if (!zebra::bank::live(lda) || !zebra::bank::live(zebra::bank::link(lda, 11))) return;
    REPORT("HPDHIT", 1, Severity::info, "Calling HPBAT to recreate hits");
    HPBAT();
    if (!zebra::bank::live(pads())) return;
  }
  const int lp = pads();
  if (zebra::bank::nd(lp) < 1 || !std::isfinite(Q(lp + 1))) return;
  // The count is a real word: it is clamped before the conversion, which is undefined for a float
  // outside the int range, and then held to what the bank has room for. After the count come two
  // words a pad, so 7 words allow at most 3 pads.
  const int n = std::min(int(std::clamp(Q(lp + 1), -1e6f, 1e6f)), (zebra::bank::nd(lp) - 1) / 2);
  if (n < 1) return;
  for (int i = 1; i <= n; ++i) {
    qhdet::pick(i);
    const float a = Q(lp + 2 * i), e = std::fabs(Q(lp + 2 * i + 1));
    if (!qhdst::finite({a, e})) continue;
    float th = 0, ph = 0, dth = 0, dph = 0, thmax, thmin, phmax, phmin, z;
    HPTPOS(int(std::clamp(a, -1e9f, 1e9f)), th, ph, dth, dph, thmax, thmin, phmax, phmin, z);
    // The depth is again 25 times the root of the energy, as 349.3 * 0.07157 = 25.
    const float z1 = pole_z(th);
    QHBOX(z1, z1 * (1 + std::sqrt(e) * 0.071571715f), th - dth, th + dth, ph - dph, ph + dph, "Z   ");
  }
  if (list[0] == 2) HPDSTR();
}

void HPDSTR() {
  qhdet::pick(0);
  line("HPStripsLine");
  marker("HPStripsMark");
  const int lhp = hp_bank();
  if (!zebra::bank::live(lhp) || !zebra::bank::live(zebra::bank::link(lhp, 2))) return;
  int n = 0;
  HPFNCS(n);
  std::vector<float> phi(500), sphi(500), z(500);
  std::vector<int> endcap(500), sector(500), layer(500), strip(500);
  for (int k = 1; k <= n && k <= 100000; ++k) {
    int ns = 0;
    HPFSCC(k, ns, phi.data(), sphi.data(), z.data(), endcap.data(), sector.data(), layer.data(), strip.data());
    ns = std::clamp(ns, 0, 500);
    for (int s = 0; s < ns; ++s) {
      const float c = std::cos(phi[s]), sn = std::sin(phi[s]);
      // A strip is a radial line at fixed phi and z, from radius 59 to 179.
      const float a[3] = {59.0f * c, 59.0f * sn, z[s]}, b[3] = {179.0f * c, 179.0f * sn, z[s]};
      seg_marked(a, b);
    }
  }
}

void HPDREC(const int32_t*, int) {
  line("HPRecLine");
  const int lhp = hp_bank();
  const int lh = zebra::bank::live(lhp) ? zebra::bank::link(lhp, 2) : 0;
  if (!zebra::bank::live(lh) || zebra::bank::nd(lh) < 1 || !std::isfinite(Q(lh + 1))) return;
  const int n = std::min(int(std::clamp(Q(lh + 1), -1e6f, 1e6f)), 100000);
  int lc = zebra::bank::link(lh, 1);
  // The walk stops at the stated count or at the end of the chain, whichever comes first. Clusters
  // too short or not finite are passed over but still advance i, so the pick number remains the
  // position in the chain.
  for (int i = 1; i <= n && zebra::bank::live(lc); ++i, lc = LQ(lc)) {
    if (zebra::bank::nd(lc) < 12) continue;
    qhdet::pick(i);
    const float e = std::fabs(Q(lc + 2));
    if (!qhdst::finite({e, Q(lc + 9), Q(lc + 10), Q(lc + 11), Q(lc + 12)})) continue;
    const float z1 = pole_z(Q(lc + 10));
    // Words 10 and 9 bound the cluster in theta, words 12 and 11 in phi, with the higher-numbered
    // word passed first as the lower limit.
    QHBOX(z1, z1 * (1 + std::sqrt(e) * 0.071571715f), Q(lc + 10), Q(lc + 9), Q(lc + 12), Q(lc + 11), "Z   ");
  }
}
