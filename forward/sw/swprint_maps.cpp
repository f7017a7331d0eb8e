// Pictures of a luminometer event: the pads hit in a layer (or the
// tower-row sums) of both ends side by side, the blobs on the same frame
// with their list, and the radial shower shape of the hottest layer.
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "forward/sw/detail/swprint.hpp"
#include "forward/sw/sw.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"

namespace {

using fortran::A;
using fortran::F;
using fortran::I;
using fortran::X;

using swd::lsum;
using swd::tsum;

using sw::print::event;
using sw::print::run;

// Text placed in a line so that it ends at column c (columns from 1).
void put_ending(std::string& l, int c, const std::string& s) {
  // A line shorter than c is filled up with blanks first; text already in the columns is
  // overwritten. The string may not be longer than c, or the start position would fall before the
  // line.
  if (static_cast<int>(l.size()) < c) l.resize(c, ' ');
  l.replace(c - s.size(), s.size(), s);
}

std::string tower_numbers() {
  std::string l;
  // A row line has seven characters before its left half and 49 before its right one, so tower t
  // stands in column 7 + t or 49 + t. Tower 16 of the left half is written in columns 22-23.
  for (int half : {7, 49})
    for (int t : {8, 16, 24, 32}) put_ending(l, half + t, std::to_string(t));
  return l;
}

// Both leads are six characters wide, which puts the first corner in column 7, above the bar that
// row_line draws; the inner bars mark each eighth tower.
std::string border(bool top) {
  std::string quarter;
  for (int k = 0; k < 4; ++k) quarter += "-------|";
  return std::string(top ? " Row  " : "      ") + "+" + quarter + "+" + std::string(8, ' ') + "+" + quarter + "+";
}

// 0, 270, 180, 90 under the left half, 180, 270, 0, 90 under the right:
// centred on their tower's column, 0 in it, 90 ending in it.
std::string azimuths() {
  std::string l;
  const char* const left[4] = {"0", "270", "180", "90"};
  const char* const right[4] = {"180", "270", "0", "90"};
  for (int h = 0; h < 2; ++h)
    for (int k = 0; k < 4; ++k) {
      const std::string s = (h == 0 ? left : right)[k];
      const int col = (h == 0 ? 7 : 49) + 8 * (k + 1);
      // Three digits go one column further to be centred: the left 270 belongs to column 7 + 16 =
      // 23 and fills columns 22-24.
      put_ending(l, s.size() == 3 ? col + 1 : col, s);
    }
  return l;
}

// A half of a row line: the dotted guide on rows below 32 that are
// multiples of 4, else blank.
std::string guide(int r) {
  // Both results are 32 characters long, as the callers write to positions 0-31 by tower. The dots
  // fall on towers 4, 8, up to 28.
  if (r < 32 && r % 4 == 0) {
    std::string g;
    for (int k = 0; k < 7; ++k) g += "   .";
    return g + "    ";
  }
  return std::string(32, ' ');
}

// The limits are tested from the highest down and are exclusive: 200 gives '+', 201 gives '*'. At
// 8 or below the character already there is kept, so the guide dots show through.
char symbol(float v, char keep) {
  if (v > 1200) return '@';
  if (v > 200) return '*';
  if (v > 30) return '+';
  if (v > 8) return '-';
  return keep;
}

// Each half has to be 32 characters, or the bars no longer meet those of border. The callers pass
// end 2 as the left half and end 1 as the right.
std::string row_line(int r, const std::string& left, const std::string& right) {
  return fortran::format(I(3, r)) + "   |" + left + "|" + std::string(8, ' ') + "|" + right + "|";
}

}  // namespace

// A positive layer1 is an array layer, capped at 19; 0 takes the layer with the largest sum over
// both ends, and a negative value shows the tower-row sums instead of the pads.
void SWPMAP(int layer1) {
  int layer = 0;  // array layer 1-19; 0 the total view
  if (layer1 >= 1) {
    layer = std::min(layer1, 19);
  } else if (layer1 == 0) {
    float most = -999999.0f;
    // Starting from 1 keeps the search from ending with 0, which would mean the total view.
    layer = 1;
    for (int j = 1; j <= 19; ++j)
      if (lsum(j, 1) + lsum(j, 2) > most) most = lsum(j, 1) + lsum(j, 2), layer = j;
  }
  if (layer > 0)
    print_line(fortran::format(" Cross-section through layer", I(3, layer - 1), " for run", I(5, run()), ", event",
                               I(7, event())),
               0, 1);
  else
    print_line(fortran::format(" Cross-section view of total energy for run", I(5, run()), ", event", I(7, event())),
               0, 1);
  print_line(fortran::format(X(20), "Left", X(38), "Right"));
  print_line(tower_numbers());
  print_line(border(true));
  // A box beside rows 26 to 21. Its limits repeat those in symbol, so the two must be changed
  // together; each piece is 13 characters wide.
  auto legend = [](int r) -> std::string {
    switch (r) {
      case 26:
      case 21:
        return "+-----------+";
      case 25:
        return "| -  > 8    |";
      case 24:
        return "| +  > 30   |";
      case 23:
        return "| *  > 200  |";
      case 22:
        return "| @  > 1200 |";
      default:
        return std::string(13, ' ');
    }
  };
  for (int r = 32; r >= 1; --r) {
    std::string half[3] = {"", guide(r), guide(r)};  // by end
    for (int e = 1; e <= 2; ++e)
      for (int t = 1; t <= 32; ++t) {
        const float v = layer > 0 ? sww::PADS(r, layer, t, e) : sww::TRSUM(r, t, e);
        half[e][t - 1] = symbol(v, half[e][t - 1]);
      }
    std::string angle(11, ' ');
    if (layer > 0 && r % 4 == 0) {
      const double R = 6.2005 + 0.25 * (r - 0.5), Z = 238.94 + 0.66 * (r - 1);
      const double mrad = 1000.0 * std::atan(R / Z);
      // Both forms fill 11 characters, the width of the blank default, so the legend stays in
      // line; the unit is written on row 32 alone.
      angle = r == 32 ? fortran::format("- ", F(4, 1, mrad), " mrad") : fortran::format("- ", F(4, 1, mrad)) + "     ";
    }
    print_line(row_line(r, half[2], half[1]) + " " + angle + "  " + legend(r));
  }
  print_line(border(false));
  print_line(azimuths());
}

// The picture appears for a positive level; the list follows at any level if an end has blobs.
void SWPBLB(int level) {
  print_line(fortran::format(" Blobs for run", I(5, run()), " event", I(7, event()), ":"));
  print_line(fortran::format(X(18), "Left (2)", X(34), "Right (1)"));
  // The list stops at 25 blobs an end, letters A to Y, while the picture can show higher numbers.
  auto count = [](int e) { return std::min(SWBLB.I(swb::kCount + e - 1), 25); };
  if (level > 0) {
    print_line(tower_numbers());
    print_line(border(true));
    for (int r = 32; r >= 1; --r) {
      std::string half[3] = {"", guide(r), guide(r)};
      for (int e = 1; e <= 2; ++e)
        for (int t = 1; t <= 32; ++t) {
          const int n = SWBLB.I(swb::map(r, t, e));
          // Blob 1 becomes 'A', the same letter that stands between the two halves of the list.
          // Zero leaves the guide in place, and 63 is shut out because 64 + 63 = 127 is not a
          // printable character.
          if (n > 0 && n < 63) half[e][t - 1] = static_cast<char>(64 + n);
        }
      print_line(row_line(r, half[2], half[1]));
    }
    print_line(border(false));
    print_line(azimuths(), 0, 1);
  }
  const int n1 = count(1), n2 = count(2);
  if (n1 < 1 && n2 < 1) return;
  // The heading and an entry are both 32 characters wide, which is why 32 blanks can stand in for
  // an end with no blob to show.
  const std::string heading = " t1  r1  t2  r2  nPads energy ID";
  print_line(std::string(6, ' ') + (n2 > 0 ? heading : std::string(32, ' ')) + std::string(10, ' ') +
             (n1 > 0 ? heading : std::string(32, ' ')));
  const float factor = SWDATA.R(swd::kFactor);
  auto entry = [factor](int j, int e) {
    auto at = [j, e](int first) { return swb::blob(first, j, e); };
    const int cls = SWBLB.I(at(swb::kClass));
    const char* code = cls == 1 ? "EM" : cls == 2 ? "TR" : cls == 3 ? "HA" : "??";
    // A zero factor gives energy 0 instead of a division by zero; the cap at 999 holds the number
    // within its column.
    float energy = factor != 0.0f ? SWBLB.R(at(swb::kEnergy)) / factor : 0.0f;
    energy = std::min(energy, 999.0f);
    return fortran::format(I(3, SWBLB.I(at(swb::kTower1))), X(1), I(3, SWBLB.I(at(swb::kRow1))), X(1),
                           I(3, SWBLB.I(at(swb::kTower2))), X(1), I(3, SWBLB.I(at(swb::kRow2))), X(1),
                           I(5, SWBLB.I(at(swb::kNpad))), F(8, 2, energy), X(1), A(2, code));
  };
  for (int j = 1; j <= std::max(n1, n2); ++j) {
    const std::string left = j <= n2 ? entry(j, 2) : std::string(32, ' ');
    const std::string right = j <= n1 ? entry(j, 1) : std::string(32, ' ');
    print_line(std::string(6, ' ') + left + std::string(5, ' ') + static_cast<char>(64 + j) + std::string(4, ' ') +
               right);
  }
}

void SWPROF(int iend) {
  if (iend != 1 && iend != 2) return;
  int tower = 0;
  float most = -1.0f;
  for (int t = 1; t <= 32; ++t)
    if (tsum(t, iend) > most) most = tsum(t, iend), tower = t;
  // A tower sum of 100 or less ends the call with nothing printed; the same goes below for a best
  // layer of 10 or less.
  if (most <= 100.0f) return;
  int layer = 0;
  float emax = -1.0f;
  for (int j = 1; j <= 19; ++j) {
    // Layers are compared by their PCOR sum over the 32 rows of the chosen tower, not by the layer
    // sums of the whole end.
    float s = 0.0f;
    for (int r = 1; r <= 32; ++r) s += sww::PCOR(r, j, tower, iend);
    if (s > emax) emax = s, layer = j;
  }
  if (layer == 0 || emax <= 10.0f) return;
  // The histogram is temporary: booked, printed and deleted in this call. Another one kept under
  // this number in //PAWC would be lost. The current HBOOK directory is left at //PAWC.
  const int id = 12345678;
  HCDIR("//PAWC", " ");
  // 32 channels from 1 to 33 are one unit wide, so channel r holds row r, taken from shape[r - 1].
  HBOOK1(id, "Shower shape", 32, 1.0f, 33.0f, 0.0f);
  float shape[32];
  for (int r = 1; r <= 32; ++r) shape[r - 1] = sww::PCOR(r, layer, tower, iend);
  HPAK(id, shape);
  // The minimum and the options, among them the logarithmic scale, have to be set before HPRINT
  // draws.
  HMINIM(id, 10.0f);
  HIDOPT(id, "1EVL");
  HIDOPT(id, "LOGY");
  print_line(fortran::format(" Tower", I(3, tower), " layer", I(3, layer - 1), ":"), 0, 1);
  HPRINT(id);
  HDELET(id);
}
