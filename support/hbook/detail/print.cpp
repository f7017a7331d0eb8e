// Line-printer output: HPRINT, HISTDO, HLDIR, HPDIR.
#include <algorithm>
#include <cmath>
#include <map>

#include "hbook/detail/hbint.hpp"
#include "kernlib/kernlib.hpp"

using namespace hbook;
using namespace hbook::detail;
using fortran::A;
using fortran::E;
using fortran::format;
using fortran::I;
using fortran::X;

namespace {


float shown(const Hist& h, int i) { return value(h, i); }   // profiles: the means

// Profiles take their error from prof_error. Other histograms use the square root of the summed
// squared weights, or of the content when err2 is empty, so an unweighted channel holding 25 shows
// 5.
float error_of(const Hist& h, int i) {
  if (h.kind == Kind::Prof) return prof_error(h, i);
  // Negative weights can make a content negative. The absolute value keeps sqrt from returning
  // NaN.
  return std::sqrt(std::fabs(h.err2.empty() ? h.cont[i] : h.err2[i]));
}

// Day, month and two-digit year. tm_mon counts from 0, hence the +1; tm_year counts from 1900, so
// 125 becomes 25.
std::string date_text() {
  std::tm t = kernlib::local_now();
  return format(I(2, 2, t.tm_mday), "/", I(2, 2, t.tm_mon + 1), "/", I(2, 2, t.tm_year % 100));
}

// A step of 1, 2 or 5 times a power of ten at least v.
double nice_step(double v, bool integer) {
  // An empty or inverted range still gets a usable step, so callers can divide by the result.
  if (v <= 0) return 1;
  double p = std::pow(10.0, std::floor(std::log10(v)));
  // This value stands when v lies between 5p and 10p: for 7, p is 1 and the step is 10. For 0.03,
  // p is 0.01 and the loop stops at 0.05.
  double s = 10 * p;
  for (double m : {1.0, 2.0, 5.0})
    if (m * p >= v * (1 - 1e-9)) {
      s = m * p;
      break;
    }
  // Steps below 1 are raised to 1, so that no row of an integer-valued plot falls between two
  // whole numbers.
  if (integer) s = std::max(1.0, std::ceil(s));
  return s;
}

// Rows of digits of integer values, most significant row first. Each row is
// prefixed by `label` (first row) or blanks and the power of ten.
void digit_rows(const std::string& label, const std::vector<long long>& v) {
  // The largest magnitude fixes the number of rows, and one negative value is enough to add a row
  // of signs. For -5 and 12 the output is a row with '-' over the first column, then " 1", then
  // "52".
  long long mx = 0;
  bool neg = false;
  for (long long x : v) {
    mx = std::max(mx, std::llabs(x));
    neg |= x < 0;
  }
  int nd = 1;
  for (long long m = mx; m >= 10; m /= 10) ++nd;
  if (neg) {
    // The sign row takes over the label. Its 14 columns match the prefix of the digit rows below
    // (10 of label, 3 of power, 1 blank), which keeps signs above their digits.
    std::string l = fortran::fixed(label, 14);
    for (long long x : v) l += x < 0 ? '-' : ' ';
    out(l);
  }
  long long p = 1;
  for (int k = 1; k < nd; ++k) p *= 10;
  for (int k = nd; k >= 1; --k, p /= 10) {
    std::string lab = (k == nd && !neg) ? label : "";
    // The power of ten is printed only while it fits three digits; higher rows leave that field
    // blank.
    std::string l = fortran::fixed(lab, 10) + (p <= 999 ? format(I(3, p)) : std::string(3, ' ')) + " ";
    for (long long x : v) {
      long long a = std::llabs(x);
      // Leading zeros are left blank, but the units row prints its digit even for 0, so a zero
      // value shows as a single 0.
      if (a < p && k > 1) l += ' ';
      else l += char('0' + (a / p) % 10);
    }
    out(l);
  }
}

// Values shown as integers with a common power-of-ten factor.
void value_rows(const std::string& label, const std::vector<float>& vals, int sig) {
  // Whole numbers below 1e9 are printed exactly, with no factor. Otherwise the exponent e is
  // chosen so that the largest value keeps about sig digits.
  double mx = 0;
  bool integral = true;
  for (float x : vals) {
    mx = std::max(mx, double(std::fabs(x)));
    if (x != std::floor(x)) integral = false;
  }
  int e = 0;
  // With sig = 3 and a maximum of 12.5, e is 1 - 2 = -1, so 12.5 prints as 125 under "*10**-1".
  // The cap at 0 means fractional values with a large maximum are only rounded to integers, never
  // scaled down.
  if (!integral && mx > 0) e = std::min(0, int(std::floor(std::log10(mx))) - (sig - 1));
  else if (mx >= 1e9) e = int(std::floor(std::log10(mx))) - (sig - 1);
  double f = std::pow(10.0, -e);
  std::vector<long long> v;
  for (float x : vals) v.push_back(std::llround(double(x) * f));
  // The factor line carries the label when there is one, and digit_rows then gets an empty label
  // so that it is not printed twice.
  if (e != 0) out(format(A(fortran::fixed(label, 10)), A(" *10**"), I(3, e)));
  digit_rows(e != 0 ? "" : label, v);
}

// The 13 blanks put the first dash under the left border of the plot, and the two extra dashes
// cover both borders.
void rule(int n) { out(format(X(13), A(std::string(n + 2, '-')))); }

// Prints the histogram in blocks of at most 100 channels. Each block has its own plot and value
// rows, chosen by the option bits, and the totals follow once after the last block. The print
// number is shared with print_2d through S().prints.
void print_1d(const Hist& h) {
  State& s = S();
  ++S().prints;
  out("");
  if (!h.title.empty()) {
    out(format(X(10), A(h.title)));
    out("");
  }
  out(format(" HBOOK     ID = ", I(10, h.id), X(40), "DATE  ", A(date_text()), X(14), "NO =",
             I(6, S().prints)));
  out("");
  for (int first = 1; first <= h.nx; first += 100) {
    int last = std::min(h.nx, first + 99);
    int n = last - first + 1;
    std::vector<float> c;
    for (int i = first; i <= last; ++i) c.push_back(shown(h, i));
    if (!(h.opt & kNphi)) {
      // The vertical scale comes from the channels of this block alone, so two blocks of one
      // histogram can have different steps unless limits were set. Zero is kept in range unless an
      // explicit minimum replaces it.
      float mx = *std::max_element(c.begin(), c.end());
      float mn = std::min(0.f, *std::min_element(c.begin(), c.end()));
      if (h.has_max) mx = h.vmax;
      if (h.has_min) mn = h.vmin;
      bool integral = std::all_of(c.begin(), c.end(), [](float x) { return x == std::floor(x); });
      // At least 10 rows are allowed however small the page size is.
      int maxrows = std::max(10, s.pagesize - 21);
      // With contents from 0 to 130 and 40 rows, the raw step is 3.25, nice_step gives 5 and the
      // top row becomes 26.
      double step = nice_step(double(mx - mn) / maxrows, integral || (h.opt & k1evl));
      // Rows are whole multiples of step. The small tolerance keeps rounding noise from adding a
      // row when a limit falls exactly on a multiple.
      int top = int(std::ceil(mx / step - 1e-9)), bot = int(std::floor(mn / step + 1e-9));
      // An all-zero block would otherwise have no rows at all.
      if (top <= bot) top = bot + 1;
      std::vector<int> ht;
      // Heights are rounded to the nearest row: with step 5, a content of 12 reaches row 2 and 13
      // reaches row 3.
      for (float x : c) ht.push_back(int(std::floor(x / step + 0.5)));
      bool negative = bot < 0;
      // The bottom row is normally left out because the rule stands in for it; with negative
      // contents it is printed, since bars can end there.
      for (int k = top; k > bot || (negative && k == bot); --k) {
        double lev = k * step;
        // Steps of 1 or more are whole numbers, so the level can be printed as an integer without
        // loss; smaller steps need the exponent form.
        std::string l = integral || step >= 1 ? format(I(10, std::llround(lev)), X(3), "I")
                                              : format(E(10, 3, lev), X(3), "I");
        for (int j = 0; j < n; ++j) {
          int hj = ht[j];
          // Neighbours outside the block count as height 0, which gives the first and last bars of
          // a block their outer sides.
          int lo = j > 0 ? ht[j - 1] : 0;
          int hi = j + 1 < n ? ht[j + 1] : 0;
          // Bars grow away from row 0 in either direction, and row 0 itself belongs to no bar.
          bool inside = hj > 0 ? (k > 0 && k <= hj) : (k < 0 && k >= hj);
          char ch = ' ';
          // The filled style wins over the star style when both bits are set; the outline is the
          // default.
          if (h.opt & kBlac) {
            ch = inside ? 'X' : ' ';
          } else if (h.opt & kStar) {
            ch = k == hj ? '*' : ' ';
          } else if (k == hj) {
            ch = '-';
          } else if (inside) {
            // The sides of a bar stand out where a neighbour is lower.
            bool edge = hj > 0 ? (k > lo || k > hi) : (k < lo || k < hi);
            ch = edge ? 'I' : ' ';
          }
          // When bars go below zero, row 0 is dotted where nothing else was drawn, marking the
          // axis.
          if (ch == ' ' && negative && k == 0) ch = '.';
          l += ch;
        }
        l += 'I';
        out(l);
      }
      rule(n);
    }
    std::vector<long long> chn;
    for (int i = first; i <= last; ++i) chn.push_back(i);
    if (!(h.opt & kNpch)) {
      digit_rows(" CHANNELS", chn);
      rule(n);
    }
    if (!(h.opt & kNpco)) {
      value_rows(" CONTENTS", c, 3);
      rule(n);
    }
    if (h.opt & (kErro | kPerr)) {
      std::vector<float> e;
      for (int i = first; i <= last; ++i) e.push_back(error_of(h, i));
      value_rows(" ERRORS", e, 3);
      rule(n);
    }
    if (h.opt & kInte) {
      std::vector<float> e;
      double sum = 0;
      // Channels of earlier blocks are summed first, so the running integral continues across
      // blocks. Underflow is not included.
      for (int i = 1; i < first; ++i) sum += shown(h, i);
      for (int i = first; i <= last; ++i) e.push_back(float(sum += shown(h, i)));
      value_rows(" INTEGRAT", e, 3);
      rule(n);
    }
    if ((h.opt & kPfun) && !h.func.empty()) {
      // func holds channel 1 at index 0, unlike cont, where index 0 is the underflow; hence first
      // - 1.
      std::vector<float> e(h.func.begin() + (first - 1), h.func.begin() + last);
      value_rows(" FUNCTION", e, 3);
      rule(n);
    }
    if (!(h.opt & kNplo)) {
      std::vector<float> e;
      float w = (h.xmax - h.xmin) / h.nx;
      for (int i = first; i <= last; ++i) e.push_back(h.xmin + (i - 1) * w);
      value_rows(" LOW-EDGE", e, 2);
      rule(n);
    }
  }
  if (!(h.opt & kNpst)) {
    double all = 0;
    // Only channels 1 to nx are summed here; underflow and overflow are printed separately.
    for (int i = 1; i <= h.nx; ++i) all += shown(h, i);
    out(format(" * ENTRIES = ", I(10, h.entries), "      * ALL CHANNELS = ", E(10, 4, all),
               "      * UNDERFLOW = ", E(10, 4, shown(h, 0)), "      * OVERFLOW = ",
               E(10, 4, shown(h, h.nx + 1))));
    out(format(" * BIN WID = ", E(10, 4, (h.xmax - h.xmin) / h.nx), "      * MEAN VALUE   = ",
               E(10, 4, stati(h, 1)), "      * R . M . S = ",
               E(10, 4, stati(h, 2))));
  }
}

// One character per cell after division by scale: blank for exactly 0, '.' below 1 (negative
// contents too), '+' for 1, digits for 2 to 9, letters for 10 to 35 and '*' above. With scale 2, a
// content of 5 gives '2' and 24 gives 'C'.
char cell_char(float v, float scale) {
  if (v == 0) return ' ';
  double x = v / scale;
  if (x < 1) return '.';
  int k = int(x);
  if (k == 1) return '+';
  if (k <= 9) return char('0' + k);
  if (k <= 35) return char('A' + k - 10);
  return '*';
}

void print_2d(const Hist& h) {
  ++S().prints;
  out("");
  if (!h.title.empty()) {
    out(format(X(10), A(h.title)));
    out("");
  }
  out(format(" HBOOK     ID = ", I(10, h.id), X(40), "DATE  ", A(date_text()), X(14), "NO =",
             I(6, S().prints)));
  out("");
  // The map shows at most 100 X channels, while the class sums at the end cover all of them.
  int nx = std::min(h.nx, 100);
  if (h.opt & kTabl) {
    // The table: one row per Y channel, from the top.
    for (int j = h.ny + 1; j >= 0; --j) {
      std::string lab = j == h.ny + 1 ? "OVE" : j == 0 ? "UND" : format(I(3, j));
      std::string l = " " + fortran::fixed(lab, 3) + " ";
      for (int i = 0; i <= nx + 1; ++i) l += format(fortran::G(11, 4, h.cont[i + (h.nx + 2) * j]));
      out(l);
    }
    return;
  }
  float mx = 0;
  for (int j = 1; j <= h.ny; ++j)
    for (int i = 1; i <= h.nx; ++i) mx = std::max(mx, h.cont[i + (h.nx + 2) * j]);
  // The largest in-range cell is brought to about 35, the last letter. Underflow and overflow rows
  // are not in that maximum, so they can still show '*'. A maximum of 35 or less is left unscaled.
  float scale = mx > 35 ? mx / 35.f : 1.f;
  std::vector<long long> chn;
  for (int i = 1; i <= nx; ++i) chn.push_back(i);
  digit_rows(" CHANNELS", chn);
  out(format(X(13), A(std::string(nx + 2, '*'))));
  for (int j = h.ny + 1; j >= 0; --j) {
    std::string lab = j == h.ny + 1 ? "OVE" : j == 0 ? "UND" : format(I(3, j));
    std::string l = format(X(9), A(3, lab), X(1), "*");
    for (int i = 1; i <= nx; ++i) l += cell_char(h.cont[i + (h.nx + 2) * j], scale);
    l += "*";
    out(l);
  }
  out(format(X(13), A(std::string(nx + 2, '*'))));
  std::vector<float> e;
  float w = (h.xmax - h.xmin) / h.nx;
  for (int i = 1; i <= nx; ++i) e.push_back(h.xmin + (i - 1) * w);
  value_rows(" LOW-EDGE", e, 2);
  // Contents in the nine classes: under, inside and over each axis.
  double cls[3][3] = {};
  for (int j = 0; j <= h.ny + 1; ++j)
    for (int i = 0; i <= h.nx + 1; ++i) {
      int a = i == 0 ? 0 : i == h.nx + 1 ? 2 : 1;
      int b = j == 0 ? 0 : j == h.ny + 1 ? 2 : 1;
      // The first index is the Y class and the second the X class, so printing b downwards puts Y
      // overflow on top, as in the map.
      cls[b][a] += h.cont[i + (h.nx + 2) * j];
    }
  out("");
  out(format(" * ENTRIES = ", I(10, h.entries), "      * SCALE = ", E(10, 4, scale)));
  for (int b = 2; b >= 0; --b)
    out(format(X(10), "I", E(11, 4, cls[b][0]), " I", E(11, 4, cls[b][1]), " I", E(11, 4, cls[b][2]), " I"));
}

// Settles the object before reading it, then chooses the layout by kind. Projections of a 2-D
// histogram follow as 1-D prints and take print numbers of their own; ntuples get one line and no
// number.
void print_one(Hist& h) {
  settle(h);
  if (h.kind == Kind::H1 || h.kind == Kind::Prof) {
    print_1d(h);
  } else if (h.kind == Kind::H2) {
    print_2d(h);
    if (h.prox) print_1d(*h.prox);
    if (h.proy) print_1d(*h.proy);
  } else {
    out("");
    out(format(" ******  NTUPLE ID=", I(10, h.id), "  ENTRIES=", I(10, h.nrows), "   ", A(h.title)));
  }
}

// Profiles count as one-dimensional and share "1" with plain histograms.
const char* type_of(const Hist& h) {
  return h.kind == Kind::H2 ? "2" : (h.kind == Kind::RWN || h.kind == Kind::CWN) ? "N" : "1";
}

void list_mem(Dir* d, const std::vector<std::string>& path, bool tree, bool ntonly) {
  out("");
  out("");
  out(" ===> Directory : " + path_text(path));
  for (auto& h : d->objs) {
    if (ntonly && h->kind != Kind::RWN && h->kind != Kind::CWN) continue;
    out(format(X(1), I(10, h->id), X(1), "(", A(type_of(*h)), ")", X(3), A(h->title)));
  }
  if (tree)
    for (auto& sd : d->subs) {
      // Each subdirectory gets its own copy of the path, so siblings do not see each other's
      // names.
      auto p = path;
      p.push_back(sd->name);
      list_mem(sd.get(), p, tree, ntonly);
    }
}

void list_file(const std::vector<std::string>& path, bool tree) {
  out("");
  out("");
  out(" ===> Directory : " + path_text(path));
  for (auto& k : fdir_keys(path)) {
    // Objects sit under second key 0; other values are the hidden row buffers of ntuples and are
    // not listed.
    if (k.second != 0) continue;
    std::vector<int32_t> w;
    std::string why;
    int rc = fdir_get(path, k.first, 0, 999999, w);
    // Kind and title come from the object itself, so it is read in full: code 0 goes to decode,
    // code 2 to the bank reader. An object that yields nothing is skipped without a message.
    auto h = rc == 0 ? decode(w, why) : rc == 2 ? fdir_get_banks(path, k.first, 999999) : nullptr;
    if (!h) continue;
    out(format(X(1), I(10, k.first), X(1), "(", A(type_of(*h)), ")", X(3), A(h->title)));
  }
  if (tree)
    for (auto& sd : fdir_subs(path)) {
      auto p = path;
      p.push_back(sd);
      list_file(p, tree);
    }
}

}  // namespace

void HPRINT(int id) {
  ensure_init();
  if (id == 0) {
    for (auto& h : S().cur->objs) print_one(*h);
    return;
  }
  Hist* h = lookup(id);
  if (!h) {
    hbug("Unknown histogram", "HPRINT", id);
    return;
  }
  print_one(*h);
}

void HISTDO() {
  ensure_init();
  auto& v = S().cur->objs;
  for (auto& h : v) settle(*h);
  out("");
  out(format(X(10), A(std::string(100, '*'))));
  out(format(X(10), "*", X(3), "NO", X(3), "*", X(10), "TITLE", X(35), "*", X(6), "ID", X(1), "*",
             " B/C ", "*", "  ENTRIES ", "*", " DIM ", "*", " NX ", "*"));
  out(format(X(10), A(std::string(100, '*'))));
  int k = 0;
  for (auto& h : v) {
    ++k;
    int dim = h->kind == Kind::H2 ? 2 : (h->kind == Kind::RWN || h->kind == Kind::CWN) ? 0 : 1;
    // Ntuples count their entries in nrows, so the entries field is not used for them here or in
    // the empty test below.
    int ent = (h->kind == Kind::RWN || h->kind == Kind::CWN) ? h->nrows : h->entries;
    out(format(X(10), "*", I(6, k), X(2), "*", X(1), A(fortran::fixed(h->title, 49)), "*", I(8, h->id), X(1), "*",
               I(4, h->bits ? h->bits : 32), X(1), "*", I(10, ent), "*", I(4, dim), X(1), "*",
               I(4, h->nx), "*"));
  }
  out(format(X(10), A(std::string(100, '*'))));
  out("");
  out(format(X(10), "MEMORY UTILISATION", X(5), "MAXIMUM TOTAL SIZE OF COMMON /PAWC/ ",
             I(10, S().nwpaw), X(3), "USED", I(10, S().used)));
  for (auto& h : v) settle(*h);
  for (auto& h : v) {
    bool empty = h->kind != Kind::RWN && h->kind != Kind::CWN && h->entries == 0;
    if (empty) {
      out("");
      out(format(" HISTOGRAM ID=", I(10, h->id), "  IS EMPTY"));
    } else {
      print_one(*h);
    }
  }
}

void HLDIR(std::string_view chpath, std::string_view chopt) {
  ensure_init();
  std::string o = up(chopt);
  std::vector<std::string> c;
  if (!resolve(chpath, c)) {
    say(" HPATH.  ERROR IN PATHNAME," + std::string(fortran::trim(chpath)));
    return;
  }
  bool tree = o.find('T') != std::string::npos;
  // The first path element tells memory from file: PAWC is the memory tree, anything else is
  // looked up among the histogram files.
  if (c[0] == "PAWC") {
    Dir* d = mem_dir(c);
    if (!d) {
      say(" HCDIR. UNKNOWN DIRECTORY " + std::string(fortran::trim(chpath)));
      return;
    }
    list_mem(d, c, tree, o.find('N') != std::string::npos);
  } else {
    if (!fdir_exists(c)) {
      say(" RZCDIR. Unknown directory " + path_text(c));
      return;
    }
    list_file(c, tree);
  }
}

// HPRINT(0) works on the current directory, so d is made current for the call and the old one is
// put back afterwards. The last pointer is cleared at both switches so that it does not carry over
// between directories.
static void pdir(Dir* d, bool tree) {
  State& s = S();
  Dir* old = s.cur;
  s.cur = d;
  s.last = nullptr;
  HPRINT(0);
  if (tree)
    for (auto& sd : d->subs) pdir(sd.get(), tree);
  s.cur = old;
  s.last = nullptr;
}

void HPDIR(std::string_view chpath, std::string_view chopt) {
  ensure_init();
  std::vector<std::string> c;
  if (!resolve(chpath, c)) {
    say(" HPATH.  ERROR IN PATHNAME," + std::string(fortran::trim(chpath)));
    return;
  }
  if (c[0] != "PAWC") {
    say(" HPDIR cannot print RZ files");
    return;
  }
  Dir* d = mem_dir(c);
  if (!d) {
    say(" HCDIR. UNKNOWN DIRECTORY " + std::string(fortran::trim(chpath)));
    return;
  }
  if (up(chopt).find('I') != std::string::npos) {
    Dir* old = S().cur;
    S().cur = d;
    S().last = nullptr;
    HISTDO();
    S().cur = old;
    S().last = nullptr;
    return;
  }
  pdir(d, up(chopt).find('T') != std::string::npos);
}
