// The momentum-resolution table of the monitoring study: for each quantity
// its mean and width against the track momentum, one column per
// combination of detectors in the fit.
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/siassoc_monitor/siassoc_monitor.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::A;
using fortran::F;
using fortran::I;
using fortran::X;

constexpr int kIds[33] = {501, 551, 601, 502, 552, 602, 503, 553, 603, 504, 554, 604, 505, 555, 605, 511, 561,
                          611, 512, 562, 612, 513, 563, 613, 521, 571, 621, 522, 572, 622, 523, 573, 623};
constexpr const char* kCombinations[8] = {"CJ", "CVCJ", "CJCZ", "CVCJCZ", "SICJ", "SICVCJ", "SICJCZ", "SICVCJCZ"};

std::string point_dir(int code) { return fortran::format("PP", I(6, code)); }
std::string combination_dir(int c) {
  std::string n = kCombinations[c];
  n.resize(8, ' ');
  return n;
}

struct Cells {
  float p[20] = {}, m[160] = {}, s[160] = {}, em[160] = {}, es[160] = {};
};

// The title of histogram id in the CVCJCZ directory of the first point:
// blank from its first "//" on.
std::string title_of(int id, int code) {
  HCDIR("//PAWC/CS/CSHIS8", " ");
  HCDIR(point_dir(code), " ");
  HCDIR(combination_dir(3), " ");
  std::string t(80, ' ');
  int nx, ny, nwt, loc;
  float xmi, xma, ymi, yma;
  if (HEXIST(id)) HGIVE(id, t, nx, xmi, xma, ny, ymi, yma, nwt, loc);
  t.resize(80, ' ');
  if (const size_t k = t.find("//"); k != std::string::npos) t.replace(k, std::string::npos, 80 - k, ' ');
  return t;
}

void table(int id, const std::string& title, const char* what, const float* v, const float* e, const Cells& c, int np) {
  std::string under(80, ' ');
  const size_t end = title.find("     ");
  for (size_t k = 0; k < std::min<size_t>(end, 80); ++k) under[k] = '=';
  print_line(fortran::format(X(1), "CSHIF8.", X(4), "ID=", I(8, id), X(5), A(4, what), " :", X(5), A(80, title)));
  print_line(fortran::format(X(1), X(7), X(4), "   ", X(8), X(5), "====", "==", X(5), A(80, under)), 0, 1);
  print_line(fortran::format(X(6), "Mom", X(13), "CJ", X(8), "CVCJ", X(8), "CJCZ", X(6), "CVCJCZ", X(11), "SICJ", X(6),
                             "SICVCJ", X(6), "SICJCZ", X(4), "SICVCJCZ"));
  print_line(fortran::format(X(6), "---", X(13), "--", X(8), "----", X(8), "----", X(6), "------", X(11), "----", X(6),
                             "------", X(6), "------", X(4), "--------"));
  auto rows = [&](const float* a) {
    for (int p = 0; p < np; ++p) {
      fortran::Line l;
      l << X(1) << F(8, 3, c.p[p]) << X(3);
      for (int k = 0; k < 8; ++k) {
        if (k == 4) l << X(3);
        l << F(12, 3, a[8 * p + k]);
      }
      print_line(l.take());
    }
  };
  rows(v);
  print_line(fortran::format(X(12), "+/-"));
  rows(e);
}

}  // namespace

void CSHIF8() {
  const int np = std::min(CSHSC8.I(1), 20);
  if (np < 1) return;
  for (int id : kIds) {
    Cells c;
    int found = 0;
    for (int p = 0; p < np; ++p) {
      int code = CSHSC8.I(2 + p);
      HCDIR("//PAWC/CS/CSHIS8", " ");
      HCDIR(point_dir(code), " ");
      c.p[p] = float(code > 900000 ? code - 900000 : code) / 1000.0f;
      for (int k = 0; k < 8; ++k) {
        HCDIR(combination_dir(k), " ");
        if (IQUEST(1) == 0 && HEXIST(id)) {
          ++found;
          int n = 0;
          HNOENT(id, n);
          if (n >= 1) {
            std::string t(80, ' ');
            int nx = 0, ny, nwt, loc;
            float xmi, xma, ymi, yma;
            HGIVE(id, t, nx, xmi, xma, ny, ymi, yma, nwt, loc);
            const int j = 8 * p + k;
            if (nx == 49 && csff_i(csff::kFlags, 4) == 0) {
              float chi2 = 0;
              CSFITG(id, c.m[j], c.s[j], c.em[j], c.es[j], chi2);
            } else {
              c.m[j] = HSTATI(id, 1, "HIST", 0), c.s[j] = HSTATI(id, 2, "HIST", 0);
              c.em[j] = c.s[j] / float(n), c.es[j] = c.s[j] / (2.0f * float(n));
            }
          }
        }
        HCDIR("//PAWC/CS/CSHIS8", " ");
        HCDIR(point_dir(code), " ");
      }
    }
    if (found == 0) continue;
    const std::string title = title_of(id, CSHSC8.I(2));
    table(id, title, "Mean", c.m, c.em, c, np);
    if (id < 600 || id > 699) table(id, title, "Rms ", c.s, c.es, c, np);
  }
  HCDIR("//PAWC", " ");
}
