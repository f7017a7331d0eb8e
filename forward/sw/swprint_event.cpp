// Prints of the luminometer's event words: row, tower and layer sums, the
// total energies, tower-layer and tower-row sums, pads hit, the pads of a
// tower, the sum data of a layer, temperatures and position monitors.
#include <algorithm>
#include <string>

#include "fortran/format.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "forward/sw/detail/swprint.hpp"
#include "forward/sw/sw.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using fortran::F;
using fortran::I;
using fortran::X;

using swd::etot;
using swd::lsum;
using swd::rsum;
using swd::tsum;

// Reads word w of SWDATA as a real; the pedestal, temperature and position prints below all take
// their values through it.
float d(int w) { return SWDATA.R(w); }

// "(lead,16F8.0)" over values 1-16, then "(3X,16F8.0)" over 17-32.
template <class V>
void two_lines(const std::string& lead, V value) {
  std::string a = lead, b(3, ' ');
  for (int k = 1; k <= 16; ++k) a += fortran::format(F(8, 0, value(k)));
  for (int k = 17; k <= 32; ++k) b += fortran::format(F(8, 0, value(k)));
  print_line(a);
  print_line(b);
}

using sw::print::selected;

// The tower with the largest tower sum of end e, the first on a tie.
int largest_tower(int e) {
  // Stays 0 if no sum is above -999999; no tower then matches in cross_section and nothing is
  // printed for that end.
  int best = 0;
  float most = -999999.0f;
  for (int t = 1; t <= 32; ++t)
    if (tsum(t, e) > most) most = tsum(t, e), best = t;
  return best;
}

// Draws one row-by-layer table per chosen tower. An itower of 1 to 32 picks that tower, -1 the one
// with the largest tower sum of each end, and another value such as 0 all 32 towers. Selected
// decides which ends take part. The value callback gets row, array layer, tower and end, in that
// order.
template <class V>
void cross_section(int iend, int itower, bool blanks, V value) {
  for (int e = 1; e <= 2; ++e) {
    if (!selected(iend, e)) continue;
    const int largest = itower == -1 ? largest_tower(e) : 0;
    for (int t = 1; t <= 32; ++t) {
      if (itower >= 1 && itower <= 32 && t != itower) continue;
      if (itower == -1 && t != largest) continue;
      print_line(fortran::format(" Longitudinal cross-section through end", I(2, e), ", tower", I(3, t), ", for run",
                                 I(5, sw::print::run()), ", event", I(7, sw::print::event())),
                 blanks ? 1 : 0, blanks ? 1 : 0);
      print_line(" Row");
      // Rows run downwards from 32, so row 1 ends up next to the layer numbers at the foot.
      for (int r = 32; r >= 1; --r) {
        std::string s = fortran::format(I(3, r)) + "   ";
        // Array layers 1-19 are the printed layers 0-18, here as in the other prints.
        for (int j = 1; j <= 19; ++j) s += fortran::format(F(6, 0, value(r, j, t, e)));
        print_line(s);
      }
      // Five blanks, not the six that precede the values: an F6.0 field ends in its decimal point,
      // so the label ends one column earlier, under the units digit. Layer 0 has its values in
      // columns 7-12 and its label in column 11.
      std::string layers(5, ' ');
      for (int j = 0; j <= 18; ++j) layers += fortran::format(I(6, j));
      print_line(layers, 1, 0);
      print_line(fortran::format(X(60), "Layer"));
    }
  }
}

}  // namespace

void SWPRSM() {
  for (int e = 1; e <= 2; ++e) {
    two_lines(fortran::format(I(3, e)), [e](int r) { return rsum(r, e); });
    print_line("");
  }
}

void SWPTSM() {
  for (int e = 1; e <= 2; ++e) two_lines(fortran::format(I(3, e)), [e](int t) { return tsum(t, e); });
  print_line("");
}

void SWPLSM() {
  for (int e = 1; e <= 2; ++e) {
    // The lead is I2 here, so the second line starts with two blanks instead of the three of
    // two_lines; ten layers go on the first line and nine on the second.
    std::string a = fortran::format(I(2, e)), b(2, ' ');
    for (int j = 1; j <= 10; ++j) a += fortran::format(F(10, 1, lsum(j, e)));
    for (int j = 11; j <= 19; ++j) b += fortran::format(F(10, 1, lsum(j, e)));
    print_line(a);
    print_line(b);
    print_line("");
  }
}

void SWPETT() {
  print_line(" End  Layer 0  Layers 1-14  Layers 15-18   Weighted sum", 1, 0);
  for (int e = 1; e <= 2; ++e) {
    const float g1 = etot(1, e), g2 = etot(2, e), g3 = etot(3, e);
    // The last group counts twice: sums of 100, 2000 and 300 give 100 + 2000 + 600 = 2700.
    print_line(fortran::format(I(3, e), F(10, 0, g1), F(13, 0, g2), F(14, 0, g3), X(5), F(10, 0, g1 + g2 + 2 * g3)));
  }
}

// The closing empty line is printed even when iend selects no end.
void SWPTLS(int iend) {
  for (int e = 1; e <= 2; ++e) {
    if (!selected(iend, e)) continue;
    print_line(fortran::format(" Tower-layer sums for end", I(2, e), ":"), 1, 1);
    for (int j = 1; j <= 19; ++j)
      two_lines(fortran::format(I(3, j - 1)), [j, e](int t) { return sww::TLSUM(j, t, e); });
  }
  print_line("");
}

void SWPTRS(int iend) {
  for (int e = 1; e <= 2; ++e) {
    if (!selected(iend, e)) continue;
    print_line(fortran::format(" Tower-row sums for end", I(2, e), ":"), 1, 1);
    for (int r = 1; r <= 32; ++r) two_lines(fortran::format(I(3, r)), [r, e](int t) { return sww::TRSUM(r, t, e); });
  }
  print_line("");
}

void SWPNPD() {
  for (int e = 1; e <= 2; ++e) {
    print_line(fortran::format(" Tower-row pads hit for end", I(2, e), ":"), 1, 1);
    for (int r = 32; r >= 1; --r) {
      std::string s = fortran::format(I(3, r)) + " ";
      // Three characters a tower keep all 32 towers on one line: 4 + 32 * 3 = 100 characters.
      for (int t = 1; t <= 32; ++t) s += fortran::format(I(3, sww::NPAD(r, t, e)));
      print_line(s);
    }
  }
  print_line("");
}

void SWPPAD(int iend, int itower) {
  cross_section(iend, itower, true, [](int r, int j, int t, int e) { return sww::PADS(r, j, t, e); });
}

void SWPPCO(int iend, int itower) {
  cross_section(iend, itower, false, [](int r, int j, int t, int e) { return sww::PCOR(r, j, t, e); });
}

// A positive layer1 is an array layer, capped at 19; 0 asks for the layer with the largest sum,
// and a negative value leaves array layer 1. The end is forced into 1-2. The title shows j - 1, so
// layer1 = 25 prints as layer 18.
void SWPSUM(int iend, int layer1) {
  const int e = std::clamp(iend, 1, 2);
  int j = 1;  // array layer 1-19
  if (layer1 > 0) {
    j = std::min(layer1, 19);
  } else if (layer1 == 0) {
    // The search starts from zero, so array layer 1 stays chosen when no layer sum is positive; on
    // a tie the lower layer wins.
    float most = 0.0f;
    for (int k = 1; k <= 19; ++k)
      if (lsum(k, e) > most) most = lsum(k, e), j = k;
  }
  print_line(fortran::format(" Sum data words for end", I(2, e), " layer", I(3, j - 1), " (run", I(5, CRO.I(cro::kRun)),
                             " event", I(8, CRO.I(cro::kEvent)), ")"));
  print_line("     Amplex 1  Amplex 2  Amplex 3  Amplex 4     Wedge");
  for (int w = 1; w <= 16; ++w) {
    std::string s = fortran::format(I(3, w));
    for (int v = 1; v <= 5; ++v) s += "  " + fortran::format(F(8, 0, sww::SUMS(v, w, j, e)));
    print_line(s);
  }
  print_line(fortran::format(" Event pedestal for end", I(2, e), ":", F(10, 3, d(swd::kPedestal + e - 1))), 1, 1);
}

// Prints what SWDATA holds at the time of the call; unlike SWPPSN it does not call SWUNPT first.
void SWPTMP() {
  print_line(" Detector temperatures:", 1, 0);
  const char* const group[4] = {"RF", "RN", "LF", "LN"};
  for (int g = 0; g < 4; ++g) {
    std::string s = fortran::format(X(1), group[g], ": ");
    // The groups lie one after another with 19 words each: LF, with g = 2, starts at kTemps + 38.
    for (int k = 0; k < 19; ++k) s += fortran::format(F(6, 1, d(swd::kTemps + 19 * g + k)));
    print_line(s);
  }
  auto values = [](int first, int n) {
    std::string s = " ";
    for (int k = 0; k < n; ++k) s += fortran::format(F(7, 2, d(first + k)));
    return s;
  };
  print_line(" Beam pipe temperatures (SW):", 1, 0);
  print_line(values(421, 4));
  print_line(" Beam pipe temperatures (SI):", 1, 0);
  print_line(values(425, 3));
  print_line(" CJ temperature:", 1, 0);
  print_line(values(433, 1), 0, 1);
}

// Returns without a message of its own if the calibration header gives zero or less. The SWPS link
// is then looked up and checked, and SWUNPT runs before the position and pressure words of SWDATA
// are read, so this order has to stay.
void SWPPSN() {
  if (sw::print::calibration_header("SWPPSN") <= 0) return;
  SWLCAL.I(9) = zebra::bank::down(SWLCAL.I(1), 8);
  if (SWLCAL.I(9) <= 0) return REPORT("SWPPSN", 2, Severity::error, "SWPS bank non-existent");
  SWUNPT();
  print_line(fortran::format("   left end, top    :", F(7, 0, d(428)), " microns"));
  print_line(fortran::format("   left end, bottom :", F(7, 0, d(429))));
  print_line(fortran::format("  right end, bottom :", F(7, 0, d(430))));
  print_line(fortran::format("  right end, top    :", F(7, 0, d(431))));
  print_line(fortran::format("  atmospheric pressure   :", F(8, 2, d(432)), " mbar"), 1, 0);
  print_line(fortran::format("  CJ pressure difference :", F(8, 2, d(434)), " mbar"), 0, 1);
}
