// The user's handles on the chargino preselection: the Setcuts commands and
// the printed table of the cuts with the quantities of the last event.
#include <cctype>
#include <cstdio>
#include <string>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kuip/cmdargs.hpp"
#include "physics/selection/vimsel.hpp"

namespace {

std::string f72(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%7.2f", v);
  return b;
}

// The line padded (or cut) so that the next text starts at column col.
std::string& at(std::string& l, int col) {
  l.resize(size_t(col - 1), ' ');
  return l;
}

void mail(const std::string& l) { print_line(l); }

}  // namespace

void QVCHSC() {
  std::string name(32, ' ');
  int npar = 0;
  KUPATL(name, npar);
  // The command's own name, upper case, as 8 characters.
  name = name.substr(0, name.find_last_not_of(' ') + 1);
  name = name.substr(name.find_last_of('/') + 1);
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  name.resize(8, ' ');
  for (const qvchcu::Set& s : qvchcu::kSets)
    if (name == s.command) {
      for (int k = 0; k < s.n; ++k) KUGETR(QVCHCU.R(s.word + k));
      return;
    }
}

void QVCHPR() {
  using namespace qvchva;
  const std::string frame(50, '*');
  for (const char* l : {"", "", "**     Selection criteria used in VIMSEL        **", "", ""}) mail(*l ? l : frame);
  static const char* const kTrackLabels[12] = {"Min. number of CJ hits",
                                               "1/(Fract of max. possible CJ hits)",
                                               "d0 cut",
                                               "z0 cut",
                                               "Radius of first CJ hit",
                                               "Chi^2 of track fit in r/phi",
                                               "Chi^2 of track fit in s/z",
                                               "Transverse momentum of track",
                                               "Maximal momentum / EBEAM",
                                               "Min raw energy in EB cluster",
                                               "Min raw energy in EE cluster",
                                               "Min no. of blocks in EE cluster"};
  auto quality = [&](int from, int to) {
    for (int k = from; k <= to; ++k) {
      std::string l = std::string("* ") + kTrackLabels[k - 1];
      at(l, 40) += ": " + f72(QVCHCU.R(k));
      at(l, 50) += "|";
      mail(l);
    }
  };
  mail("*      Track Quality cuts:                       *");
  mail("*      -------------------                       *");
  quality(1, 9);
  mail(frame);
  mail("*      ECAL quality cuts:                        *");
  mail("*      ------------------                        *");
  quality(10, 12);

  // The rows of the selection blocks: the label, the offset of its cut in
  // each set (-1: not in that selection), the current values.
  const float w = 2 * QVCHVA.R(kEbeam);
  const auto two = [](int a, int b) { return f72(QVCHVA.R(a)) + f72(QVCHVA.R(b)); };
  char n[16];
  std::snprintf(n, sizeof n, "%7d", QVCHVA.I(kNGood));
  struct Row {
    const char* label;
    int off[3];
    std::string now;
  };
  const Row rows[] = {
      {"E in hemispheres", {0, 0, 0}, two(kE1, kE2)},
      {"E in FD cal", {1, 1, 1}, two(kEF1, kEF2)},
      {"Min # good charged tracks", {2, 2, 2}, n},
      {"Max # good charged tracks", {-1, 3, -1}, n},
      {"E_vis/sqrt(s)", {3, 4, 3}, f72(QVCHVA.R(kEvis) / w)},
      {"Acopl. angle", {4, 5, -1}, f72(QVCHVA.R(kAcop))},
      {"Scale of corr with E_vis", {5, -1, -1}, ""},
      {"cos(th_p_miss)", {6, 6, 4}, f72(QVCHVA.R(kCosMiss))},
      {"cos(th_jet_max)", {7, 7, -1}, f72(QVCHVA.R(kCosJet))},
      {"cos(th_thrust)", {8, 8, 5}, f72(QVCHVA.R(kCosThrust))},
      {"p_t/sqrt(s)", {-1, 9, 6}, f72(QVCHVA.R(kPt) / w)},
      {"E inside cones", {-1, 10, -1}, two(kCone1, kCone2)},
      {"E outside cones", {-1, 11, -1}, f72(QVCHVA.R(kOutside))},
      {"Total invariant mass", {-1, -1, 7}, f72(QVCHVA.R(kMass))},
      {"E frac. in forw. reg.", {9, 12, 8}, f72(QVCHVA.R(kForward))},
  };
  struct Block {
    const char *title, *dashes;
    int loose, tight;
  };
  static constexpr Block kBlocks[3] = {
      {"*      General Selection (1)                     *", "*      ---------------------                     *",
       qvchcu::kLoose1, qvchcu::kTight1},
      {"*      Low Multiplicity Selection (2)            *", "*      -----------------------------             *",
       qvchcu::kLoose2, qvchcu::kTight2},
      {"*      Monojet Selection (3)                     *", "*      ---------------------                     *",
       qvchcu::kLoose3, qvchcu::kTight3}};
  for (int b = 0; b < 3; ++b) {
    mail(frame);
    mail(kBlocks[b].title);
    mail(kBlocks[b].dashes);
    mail("*                            Loose Cut Tight Cut |   Curr Value");
    for (const Row& r : rows) {
      if (r.off[b] < 0) continue;
      std::string l = std::string("* ") + r.label;
      at(l, 29) += ": " + f72(QVCHCU.R(kBlocks[b].loose + r.off[b]));
      at(l, 41) += f72(QVCHCU.R(kBlocks[b].tight + r.off[b]));
      at(l, 50) += "|" + r.now;
      mail(l);
    }
  }
  mail(frame);
}
