// The generator truth of a simulated event for debugging the presampler:
// its tracks, its vertices and the presampler hits per sector.
#include <cmath>
#include <string>

#include "calorimetry/em/pb/pb.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "zebra/bank_reads.hpp"

using fortran::A;
using fortran::F;
using fortran::I;
using fortran::X;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

namespace {

// The simulation header below the event's EX bank, and its link j.
int truth(int j) { return link(link(RCLINK.I(lk::kEX), 2), j); }

// The lines go out as reports of level 0 and severity info, so PBVERT and PBPCHE pass through
// REPORT, while PBKINE writes with print_line.
void say(const char* routine, const std::string& line) { REPORT(routine, 0, Severity::info, line); }

// Up to n real words from word k of bank l as F5.0 fields.
std::string f5(int l, int k, int n) {
  // A count of zero or less gives an empty string, so a track or vertex without entries still
  // prints its main line. The caller keeps k + n within the bank.
  std::string s;
  for (int i = 0; i < n; ++i) s += fortran::format(F(5, 0, Q(l + k + i)));
  return s;
}

}  // namespace

// Track number 0 lists every track and a positive number lists that one. The column titles are
// printed first, so they appear even when the event has no truth or the number is out of range.
void PBKINE(int itra) {
  print_line(fortran::format(X(3), "KINE", X(5), "NAME", X(10), "TYPE", X(6), "PX", X(7), "PY", X(7), "PZ", X(3),
                             "ENERGY", X(7), "THETA", X(4), "PHI", X(5), "VORIGIN", X(2), "VGENER"),
             1, 0);
  const int lkine = truth(3);
  if (!live(lkine) || nd(lkine) < 1) return;
  // The bank holds real words, so the track count is stored as a real and has to be cut to an
  // integer before it is used as a limit.
  const int n = static_cast<int>(Q(lkine + 1));
  if (itra < 0 || itra > n) return;
  for (int i = itra == 0 ? 1 : itra; i <= (itra == 0 ? n : itra); ++i) {
    const int lt = link(lkine, i);
    // Words 1 to 7 are read below, the last being the number of vertices that follow from word 8,
    // so a shorter bank is skipped without ending the list.
    if (!live(lt) || nd(lt) < 7) continue;
    const double px = Q(lt + 1), py = Q(lt + 2), pz = Q(lt + 3), pt = std::hypot(px, py);
    // The value 99.99999 marks an undefined angle. A track along the beam has no phi, but its
    // theta is still 0 or pi from atan2(0, pz); theta is undefined only when the whole momentum is
    // zero.
    const double phi = pt == 0 ? 99.99999 : std::atan2(py, px);
    const double theta = pt == 0 && pz == 0 ? 99.99999 : std::atan2(pt, pz);
    const int type = static_cast<int>(Q(lt + 5));
    std::string name(20, ' ');
    const int lp = link(GCLINK.JPART, type);
    // The name takes five words of four characters, which is why the bank needs at least 5 data
    // words. Without a usable particle bank the name stays blank and the columns keep their place.
    if (type >= 1 && live(lp) && nd(lp) >= 5) name = fortran::hollerith_unpack(&IQ(lp + 1), 20);
    const int nv = static_cast<int>(Q(lt + 7));
    std::string line = fortran::format(X(1), I(5, i), X(3), A(15, name.substr(0, 15)), I(5, type), X(1), F(8, 4, px), X(1),
                                       F(8, 4, py), X(1), F(8, 4, pz), X(1), F(8, 4, Q(lt + 4)), X(4), F(8, 4, theta),
                                       F(8, 4, phi), X(4), F(5, 0, Q(lt + 6))) +
                       "   " + f5(lt, 8, std::min(nv, 5));
    print_line(line);
    // Further vertices go five to a line under the first five: the main line is 97 characters wide
    // up to that column. With nv = 12 the words are 8 to 12, then 13 to 17, then 18 and 19.
    for (int k = 5; k < nv; k += 5) print_line(std::string(97, ' ') + f5(lt, 8 + k, std::min(5, nv - k)));
  }
}

void PBVERT(int ivtx) {
  say("PBVERT", fortran::format(X(2), "VERT", X(4), "VX", X(7), "VY", X(7), "VZ", X(7), "TOFG", X(3), "TBEAM", X(3),
                                "TARG", X(3), "GENER TRACKS"));
  const int lvert = truth(2);
  if (!live(lvert) || nd(lvert) < 1) return;
  const int n = static_cast<int>(Q(lvert + 1));
  if (ivtx < 0 || ivtx > n) return;
  for (int i = ivtx == 0 ? 1 : ivtx; i <= (ivtx == 0 ? n : ivtx); ++i) {
    const int lv = link(lvert, i);
    if (!live(lv) || nd(lv) < 7) continue;
    const int nt = static_cast<int>(Q(lv + 7));
    // The factor 1.0e9 turns the time of flight from seconds into nanoseconds, so that it shows in
    // four decimals.
    say("PBVERT", fortran::format(X(1), I(4, i), X(1), F(9, 4, Q(lv + 1)), F(9, 4, Q(lv + 2)), F(9, 4, Q(lv + 3)),
                                  F(10, 4, Q(lv + 4) * 1.0e9), F(5, 0, Q(lv + 5)), X(2), F(5, 0, Q(lv + 6))) +
                      "  " + f5(lv, 8, std::min(nt, 10)));
    for (int k = 10; k < nt; k += 10) say("PBVERT", std::string(57, ' ') + f5(lv, 8 + k, std::min(10, nt - k)));
    const int lu = link(lv, 1);
    // The user words of vertex 1 are not printed. For the others up to ten words are shown, each
    // read as four characters of text.
    if (i > 1 && live(lu) && nd(lu) > 0) {
      std::string line(10, ' ');
      for (int k = 1; k <= std::min(nd(lu), 10); ++k) line += fortran::hollerith_text(IQ(lu + k)) + "  ";
      say("PBVERT", line);
    }
  }
}

void PBPCHE(int isect) {
  const int lhits = link(truth(4), 5);
  if (!live(lhits)) return;
  for (int s = isect == 0 ? 1 : isect; s <= (isect == 0 ? 16 : isect); ++s) {
    const int ls = link(lhits, s);
    // The range test on s belongs in the loop because a single sector number is taken as given: 20
    // runs the loop once and is skipped here. Word 1 is the hit count, and a sector without hits
    // prints nothing.
    if (s < 1 || s > 16 || !live(ls) || nd(ls) < 1 || IQ(ls + 1) <= 0) continue;
    const int n = IQ(ls + 1);
    say("PBPCHE", fortran::format("Hits information in sector ", I(2, s), " of PB"));
    say("PBPCHE", fortran::format("Track", X(7), "Particle ", X(7), "P (GeV)", X(2), "vertex nb", X(2), "theta", X(7), "phi",
                                  X(7), "NB hits"));
    // The sector's links 1 to 7 lead to parallel banks, where entry k of each describes the same
    // line. The result is the address of that word, or 0 if the bank is missing or too short, so
    // one absent column prints as zero and the rest still show.
    auto word = [&](int j, int k) { return live(link(ls, j)) && k <= nd(link(ls, j)) ? link(ls, j) + k : 0; };
    for (int k = 1; k <= n; ++k) {
      const int wt = word(1, k), wp = word(2, k), wm = word(3, k), wv = word(4, k), wth = word(5, k), wph = word(6, k),
                wn = word(7, k);
      std::string name(20, ' ');
      int trtyp = 0;
      float mass = 0, charge = 0, tlife = 0;
      int nwb = 0;
      if (wp) GFPART(IQ(wp), name, trtyp, mass, charge, tlife, nullptr, nwb);
      name.resize(20, ' ');
      double phi = wph ? Q(wph) : 0;
      // The angle is folded into 0 to 2 pi. The first fmod keeps the sign, so 2 pi is added and
      // the second fmod takes off any surplus: -0.5 becomes 5.7832, and 7.0 becomes 0.7168.
      phi = std::fmod(std::fmod(phi, 2 * fortran::pi<double>) + 2 * fortran::pi<double>, 2 * fortran::pi<double>);
      say("PBPCHE", fortran::format(X(3), I(3, wt ? IQ(wt) : 0), X(4), A(15, name.substr(0, 15)), X(4),
                                    F(8, 3, wm ? Q(wm) : 0), X(4), I(3, wv ? IQ(wv) : 0), X(3), F(8, 4, wth ? Q(wth) : 0),
                                    X(3), F(8, 4, phi), X(2), I(5, wn ? IQ(wn) : 0)));
    }
  }
}
