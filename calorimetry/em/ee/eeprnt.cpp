// The printed summary of the end-cap clusters of an event, by level: the
// totals, the coarse clusters with their fine daughters, the fine clusters
// with their parents, at the highest level the errors and block lists.
#include <string>

#include "calorimetry/em/ee/detail/eeutil.hpp"
#include "fortran/format.hpp"

namespace {

using namespace ee::detail;
using fortran::A;
using fortran::F;
using fortran::I;
using fortran::X;

std::string event_tag() {
  return fortran::format("Event", I(5, CRO.I(cro::kExperiment)), "/", I(4, CRO.I(cro::kRun)), "/",
                         I(6, CRO.I(cro::kEvent)));
}

// A cluster whose word 15, the z part of its direction, is exactly 0 counts in n and e but in
// neither left nor right, so the two sides need not add up to e.
struct Sums {
  int n = 0;
  float e = 0.0f, left = 0.0f, right = 0.0f;
};
Sums sums(int head) {
  Sums s;
  for (int l : zebra::bank::chain(alive(down(head, 1)))) {
    ++s.n, s.e += rword(l, 5);
    if (rword(l, 15) < 0.0f) s.left += rword(l, 5);
    if (rword(l, 15) > 0.0f) s.right += rword(l, 5);
  }
  return s;
}

// The column widths must match the line built in clusters(): "Clus" after four blanks ends at
// column 8, just where X(5) with I(3) ends, and each energy or angle column is ten wide like X(3)
// with F(7, 3). Change both together.
void heading(bool fine) {
  print_line(fortran::format(X(4), "Clus", X(2), "Nblk", X(2), "Dead", X(2), "Ill", X(4), "E(unc)", X(3), "E(corr)",
                             X(5), "Theta", X(7), "Phi", X(4), "Sig(r)", X(4), "Sig(s)", X(3),
                             fine ? "Parent" : "Daughters"));
}

// The clusters of one header; fine ones name their parent, coarse ones
// their daughters.
void clusters(int32_t& head, int level, bool fine) {
  if (alive(down(head, 1)) == 0) return;
  bool first = true;
  for (int l : zebra::bank::chain(alive(down(head, 1)))) {
    // From level 3 on every cluster is followed by its errors and blocks, so the heading is
    // printed again for each; below that it stands once above the table.
    if (first || level >= 3) heading(fine);
    first = false;
    std::string line = fortran::format(X(5), I(3, iword(l, 1)), X(2), I(4, iword(l, 2)), X(4), I(2, iword(l, 3)), X(3),
                                       I(2, iword(l, 4)));
    // Words 5, 7, 9 and 11 are the energy before and after the correction, theta and phi as EEPOSC
    // uses or fills them; words 22 and 23 are its two spreads, printed with two decimals.
    for (int w : {5, 7, 9, 11}) line += fortran::format(X(3), F(7, 3, rword(l, w)));
    for (int w : {22, 23}) line += fortran::format(X(3), F(7, 2, rword(l, w)));
    if (fine) {
      // Link 8 of a fine cluster points to the coarse cluster it was made from, so word 1 of that
      // bank is the parent's number.
      line += fortran::format(I(9, iword(alive(zebra::bank::link(l, 8)), 1)));
    } else {
      int ndau = 0, list[10];
      EEFFCC(iword(l, 1), ndau, list);
      // At most five daughters fit on the line, and a cluster with none prints a single 0. With
      // ndau = 7 five numbers appear, with ndau = 0 the bounds give one pass.
      for (int k = 0; k < std::max(1, std::min(ndau, 5)); ++k)
        line += fortran::format(X(k == 0 ? 3 : 0), I(3, ndau == 0 ? 0 : list[k]));
    }
    print_line(line);
    if (level < 3) continue;
    // The 25 blanks skip the four count columns, so each error stands directly under its value:
    // words 6, 8, 10 and 12 below 5, 7, 9 and 11.
    print_line(fortran::format(X(25), X(3), F(7, 3, rword(l, 6)), X(3), F(7, 3, rword(l, 8)), X(3),
                               F(7, 3, rword(l, 10)), X(3), F(7, 3, rword(l, 12))));
    print_line(fortran::format(X(16), "Block", X(4), "Energy", X(5), "Error"));
    const int bl = alive(down(l, 2)), n = iword(l, 2), d = iword(l, 3), ill = iword(l, 4);
    for (int k = 0; k < n && 3 * k + 3 <= nd(bl); ++k) {
      // The flag goes by position in the list: good blocks first, then the ill ones, then the
      // dead. With n = 10, ill = 1 and d = 2, k from 0 to 6 is blank, 7 is ILL, 8 and 9 are DEAD.
      const char* flag = k < n - ill - d ? "    " : k < n - d ? "ILL " : "DEAD";
      print_line(fortran::format(X(15), I(6, int_of(rword(bl, 3 * k + 1))), X(3), F(7, 3, rword(bl, 3 * k + 2)), X(3),
                                 F(7, 3, rword(bl, 3 * k + 3)), X(4), A(4, flag)));
    }
    print_line(" ");
  }
}

}  // namespace

// The caller's list must hold ten numbers, all of which are cleared first. ndau goes on counting
// past ten while further numbers are dropped, so a reader must limit its loop itself, as
// clusters() does.
void EEFFCC(int iclus, int& ndau, int* list) {
  for (int k = 0; k < 10; ++k) list[k] = 0;
  ndau = 0;
  const int top = ee::detail::ee_top(), ch = alive(down(top, 3)), fh = alive(down(top, 4));
  if (ch == 0 || iclus <= 0 || iclus > int_of(rword(ch, 1))) return;
  int coarse = 0;
  for (int l : zebra::bank::chain(alive(down(ch, 1))))
    if (iword(l, 1) == iclus) {
      coarse = l;
      break;
    }
  if (coarse == 0 || fh == 0) return;
  for (int l : zebra::bank::chain(alive(down(fh, 1))))
    if (zebra::bank::link(l, 8) == coarse && ++ndau <= 10) list[ndau - 1] = iword(l, 1);
}

void EEPRNT(int level) {
  const int top = ee::detail::ee_top();
  if (top == 0) return REPORT("EEPRNT", 1, Severity::warning, "No EE bank found");
  const int eng = alive(down(top, 2));
  float raw = 0.0f;
  for (int i = 0; i < int_of(rword(eng, 1)) && 3 * i + 4 <= nd(eng); ++i) raw += rword(eng, 3 * i + 3);
  EELINK.I(eel::kEECH) = alive(down(top, 3));
  EELINK.I(eel::kEEFH) = alive(down(top, 4));
  const Sums c = sums(EELINK.I(eel::kEECH)), f = sums(EELINK.I(eel::kEEFH));
  if (level <= 1) {
    print_line(event_tag() + fortran::format(": Clusts C/F=", I(3, c.n), "/", I(3, f.n), ", Etot L/R=",
                                              F(7, 3, c.left), "/", F(7, 3, c.right), " GeV"),
               1, 0);
    return;
  }
  if (c.n == 0) {
    print_line(event_tag() + fortran::format(": no EE clusters found - ", X(3), "Total EE raw energy=", F(7, 3, raw),
                                              " GeV"),
               1, 0);
    return;
  }
  // Fine clusters are booked at the head of their chain, so they do not lie in the order of their
  // numbers; sorting on integer word 1 lists both levels by cluster number. The sort relinks the
  // chain in the store, not a copy.
  for (const int h : {EELINK.I(eel::kEECH), EELINK.I(eel::kEEFH)})
    if (alive(down(h, 1)) != 0) ZSORTI(ixstor(), LQ(h - 1), 1);
  print_line(event_tag() + fortran::format(": ", I(3, c.n), " EE coarse clusters ", "found.", X(3),
                                            "Tot clus energy=", F(7, 3, c.e), " GeV"),
             1, 0);
  clusters(EELINK.I(eel::kEECH), level, false);
  print_line(event_tag() + fortran::format(": ", I(3, f.n), " EE fine clusters ", "found.", X(3), "Tot clus energy=",
                                            F(7, 3, f.e), " GeV"),
             1, 0);
  if (EELINK.I(eel::kEEFH) != 0) clusters(EELINK.I(eel::kEEFH), level, true);
}

void EEDUMC() {
  if (!ee::detail::dump_event()) return;
  const int top = ee::detail::ee_top();
  if (alive(RCLINK.I(lk::kEC)) == 0 || top == 0) return REPORT("EEDUMC", 1, Severity::warning, "No EE header bank found");
  switch (eei(eef::kDump, 4)) {
    case 1: return EEPRNT(2);
    case 2: return EEPRNT(3);
    case 4: return DZSHOW("EE banks", ixstor(), top, "BLV", 0, 0, 0, 0);
    default: return;
  }
}
