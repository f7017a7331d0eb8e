// Printed summaries of the run's silicon calibration: the geometry (aligned
// and nominal), the alignment constants and the bad-channel lists.
#include <algorithm>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "tracking/silicon/detail/siutil.hpp"

namespace {

using fortran::F;
using fortran::I;
using fortran::X;
using si::detail::gmail;
using zebra::bank::chain;
using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::rword;

// Copies the addresses of a bank chain into a vector, in chain order, so that several tables can
// walk the same banks. ZEBRA may move banks in a garbage collection, so such a list must not
// outlive the call that made it.
std::vector<int> banks(int head) {
  std::vector<int> v;
  for (int l : chain(head)) v.push_back(l);
  return v;
}

// Real words a to b of a bank, each as F10.4.
std::string reals(int l, int a, int b) {
  std::string s;
  for (int k = a; k <= b; ++k) s += fortran::field(F(10, 4, rword(l, k)));
  return s;
}
// For counts that the bank stores as reals. The cast drops any fraction, so 640.0 gives 640 and
// 2.9 would give 2.
int trunc(int l, int k) { return static_cast<int>(rword(l, k)); }

void heading(const char* title, const char* rule) {
  gmail(fortran::format(X(7), title), 1);
  gmail(fortran::format(X(7), rule), 0);
}

// The six alignment-constant words of a barrel, ladder or detector.
constexpr const char* kShifts = "dx        dy        dz        tx        ty        tz";

}  // namespace

// Prints the same tables for each bank in the chain at link 1 of the calibration bank, stepping
// with LQ until the link is no longer live. The banks form a tree: barrels hang at link 1 of the
// geometry bank, ladders at link 1 of a barrel, detectors at link 1 of a ladder.
void SIGESM() {
  const int sict = si::detail::sict();
  if (!sict) return;
  for (int sige = down(sict, 1); live(sige); sige = LQ(sige)) {
    gmail(fortran::format(X(15), "Summary of Silicon Geometry Calibration Bank"), 3);
    gmail(fortran::format(X(15), "============================================"), 0);
    gmail(fortran::format(X(7), "Barls", I(4, iword(sige, 1)), X(2), "Ladrs", I(4, iword(sige, 2)), X(2), "Dets",
                          I(4, iword(sige, 3))),
          1);
    gmail(fortran::format(X(7), "Gen   type : 0/1 = FULL/FAST", I(4, iword(sige, 4))), 0);
    gmail(fortran::format(X(7), "Align type : 0/1 = null/aligned", I(4, iword(sige, 5))), 0);
    const std::vector<int> barrels = banks(down(sige, 1));
    std::vector<int> sides;
    for (int b : barrels)
      for (int l : chain(down(b, 1))) sides.push_back(l);

    heading("Barrel Geometry", "---------------");
    gmail(fortran::format(X(2), "Barl", X(4), "Ladr", X(4), "Det/z", X(7), "X", X(9), "Y", X(9), "Z", X(9), "TX", X(8),
                          "PX", X(8), "TY", X(8), "PY", X(8), "TZ", X(8), "PZ"),
          1);
    for (int b : barrels)
      gmail(fortran::format(X(1), I(3, iword(b, 1)), X(6), I(3, iword(b, 2)), X(4), I(3, iword(b, 3)), "/",
                            I(2, iword(b, 4)), X(2), reals(b, 5, 13)),
            0);

    heading("Ladder Geometry", "---------------");
    gmail(fortran::format(X(2), "Ladr", X(4), "Det z", X(6), "Brl", X(6), "X", X(9), "Y", X(9), "Z", X(9), "TX", X(8),
                          "PX", X(8), "TY", X(8), "PY", X(8), "TZ", X(8), "PZ", X(8), "Phi"),
          1);
    // The columns do not follow the word order: word 3 is printed before word 2 to suit the
    // headings. Phi is fetched on its own from word 36, because the readout words 20 to 35 lie
    // between it and the positions.
    for (int l : sides)
      gmail(fortran::format(X(1), I(3, iword(l, 1)), X(6), I(3, iword(l, 3)), X(6), I(3, iword(l, 2)), X(2),
                            reals(l, 5, 13), F(10, 4, rword(l, 36))),
            0);

    // The readout of each side: strip counts, pitch, active length and end strips.
    auto readout = [&](const char* title, const char* n, const char* na, const char* pit, const char* act, int w) {
      heading(title, "---------------------------");
      gmail(fortran::format(X(2), "Ladr", X(4), n, X(7), na, X(7), pit, X(6), act, X(7), "X1", X(8), "Z1", X(8), "X2",
                            X(8), "Z2"),
            1);
      // w is the first word of a readout block of eight: two counts kept as reals, then six reals
      // for the pitch, the active length and the two end points.
      for (int l : sides)
        gmail(fortran::format(X(1), I(3, iword(l, 1)), X(6), I(3, trunc(l, w)), X(6), I(3, trunc(l, w + 1)), X(2),
                              reals(l, w + 2, w + 7)),
              0);
    };
    // With w = 20 the counts are words 20 and 21 and the reals are words 22 to 27. The r-z block
    // follows directly with w = 28 and ends at word 35.
    readout("Detector Parameters (r-phi)", "Nx", "Nxa", "Xpit", "Xact", 20);
    readout("Detector Parameters (r-z)", "Nz", "Nza", "Zpit", "Zact", 28);

    heading("Detector Geometry", "-----------------");
    gmail(fortran::format(X(2), "Brl", X(4), "Ladr", X(6), "Det", X(6), "X", X(9), "Y", X(9), "Z", X(9), "TX", X(8),
                          "PX", X(8), "TY", X(8), "PY", X(8), "TZ", X(8), "PZ"),
          1);
    for (int l : sides)
      for (int d : chain(down(l, 1)))
        gmail(fortran::format(X(1), I(3, iword(d, 3)), X(6), I(3, iword(d, 2)), X(6), I(3, iword(d, 1)), X(2),
                              reals(d, 5, 13)),
              0);
  }
}

// Handles the one bank at link 2 of the calibration bank and returns silently when either bank is
// absent. The flag is printed first; positions and constants follow only for a flag above zero.
void SIALSM() {
  const int sict = si::detail::sict();
  if (!sict) return;
  const int sial = down(sict, 2);
  if (!live(sial)) return;
  // Stored once the bank is known to be live and before the flag is tested, so the link is set
  // even when no constants are printed.
  SILINK.I(silk::kSial) = sial;
  gmail(fortran::format(X(15), "Summary of Silicon Alignment Calibration Bank"), 3);
  gmail(fortran::format(X(15), "============================================"), 0);
  gmail(fortran::format(X(7), "Alignment Flag", I(4, iword(sial, 1))), 1);
  if (iword(sial, 1) <= 0) return;
  gmail(fortran::format(X(7), "Barls", I(4, iword(sial, 2)), X(2), "Ladrs", I(4, iword(sial, 3)), X(2), "Dets",
                        I(4, iword(sial, 4))),
        1);
  heading("Nominal Positions", "------------------");
  auto pair = [&](const char* a, int wa, const char* b, int wb, int before = 0) {
    gmail(fortran::format(X(2), a, F(10, 4, rword(sial, wa)), X(2), b, F(10, 4, rword(sial, wb))), before);
  };
  pair("Inner radius    ", 5, "Outer radius    ", 6, 1);
  pair("Inner phi offset", 7, "Outer phi offset", 8);
  pair("Inner delta phi ", 9, "Outer delta phi ", 10);
  gmail(fortran::format(X(2), "Detector spacing", F(10, 4, rword(sial, 11)), X(2), "Number of strips",
                        I(10, trunc(sial, 12))),
        0);
  pair("Strip width     ", 13, "Strip length    ", 14);
  gmail(fortran::format(X(2), "1st to last strp", F(10, 4, rword(sial, 15))), 0);
  pair("Meas det width  ", 16, "Meas det length ", 17);
  pair("Act width       ", 18, "Act length      ", 19);
  gmail(fortran::format(X(2), "Thickness       ", F(10, 4, rword(sial, 20))), 0);
  gmail(fortran::format(X(2), "Al ring 1,2,3   ", F(10, 4, rword(sial, 21)), X(2), F(10, 4, rword(sial, 22)), X(2),
                        F(10, 4, rword(sial, 23))),
        0);

  const std::vector<int> barrels = banks(down(sial, 1));
  std::vector<int> ladders;
  for (int b : barrels)
    for (int l : chain(down(b, 1))) ladders.push_back(l);
  // The six constants are words 5 to 10 at all three levels, but the leading integers differ, so
  // the caller picks those and row only lays them out.
  auto row = [](int a, int b, int c, int l) {
    gmail(fortran::format(X(1), I(3, a), X(6), I(3, b), X(4), I(3, c), reals(l, 5, 10)), 0);
  };
  heading("Barrel Alignment Constants", "--------------------------");
  gmail(fortran::format(X(2), "Barl", X(4), "Flag", X(4), "Ladr", X(4), kShifts), 1);
  for (int b : barrels) row(iword(b, 1), iword(b, 2), iword(b, 3), b);
  heading("Ladder Alignment Constants", "--------------------------");
  gmail(fortran::format(X(2), "Ladr", X(4), "Flag", X(4), "Detr", X(4), kShifts), 1);
  for (int l : ladders) row(iword(l, 1), iword(l, 2), iword(l, 4), l);
  heading("Detector Alignment Constants", "-----------------------------");
  gmail(fortran::format(X(2), "Ladr", X(4), "Detr", X(4), "Flag", X(4), kShifts), 1);
  // The first column is the number of the parent ladder, read from the ladder bank, and the flag
  // moves to the third column.
  for (int l : ladders)
    for (int d : chain(down(l, 1))) row(iword(l, 1), iword(d, 1), iword(d, 2), d);
}

void SICCSM() {
  const int sict = si::detail::sict();
  if (!sict) return;
  const int sicc = down(sict, 3);
  if (!live(sicc)) return;
  SILINK.I(silk::kSicc) = sicc;
  // Each status type has one bit of a 32-bit status word. The test on types must stay ahead of the
  // counting, since a shift by 32 or more is undefined.
  constexpr int kMaxTypes = 32;
  gmail(fortran::format(X(15), "Summary of Silicon Bad Channels Calibration Bank"), 3);
  gmail(fortran::format(X(15), "================================================"), 0);
  const int types = iword(sicc, 3);
  if (types > kMaxTypes)
    return REPORT("SICCSM", 1, Severity::warning,
                  fortran::format("Number of status types", I(6, types), "exceeds max", I(6, kMaxTypes)));
  gmail(fortran::format(X(7), "Ladders", I(6, iword(sicc, 1)), X(2), "Channels", I(6, iword(sicc, 2)), X(2),
                        "Status types", I(6, types)),
        1);
  gmail(fortran::format(X(2), "Ladr", X(4), "Lab Ladr", X(3), "NChan", X(8), "NPed", X(6), "NCal", X(6), "NDisc", X(6),
                        "Nois", X(6), "Vnois", X(4), "Xtalk"),
        1);
  // The listed channels of a side as far as the bank holds them, and their status words.
  auto listed = [](int l) {
    // Words 5 on hold n channel numbers, followed by n status words: with n = 3 the channels are
    // words 5 to 7 and the statuses words 8 to 10. The clamp keeps both runs inside the bank's
    // data words and turns a negative count into an empty list.
    const int n = std::clamp(iword(l, 4), 0, std::max(0, (nd(l) - 4) / 2));
    std::vector<std::pair<int, int>> v;
    for (int i = 1; i <= n; ++i) v.emplace_back(iword(l, 4 + i), iword(l, 4 + n + i));
    return v;
  };
  const std::vector<int> sides = banks(down(sicc, 1));
  for (int l : sides) {
    std::string counts;
    // Six counts a line, the later ones continuing under the count columns.
    std::vector<std::string> lines;
    for (int t = 1; t <= types; ++t) {
      int n = 0;
      // Type t is bit t - 1, so a status of 5 (binary 101) counts under types 1 and 3. A channel
      // with several bits set is counted once for each of them.
      for (auto [ch, st] : listed(l)) n += (static_cast<uint32_t>(st) >> (t - 1)) & 1u;
      counts += fortran::field(I(10, n));
      // With 8 types the lines close at t = 6 and t = 8. A moved-from string has no specified
      // content, so it is cleared before more counts are added.
      if (t % 6 == 0 || t == types) lines.push_back(std::move(counts)), counts.clear();
    }
    gmail(fortran::format(X(1), I(3, iword(l, 1)), X(6), I(3, iword(l, 3)), X(4), I(6, iword(l, 4)), X(4),
                          lines.empty() ? std::string() : lines[0]),
          0);
    // The 27 blanks are the width of everything before the counts on the first line: 1 + 3 + 6 + 3
    // + 4 + 6 + 4.
    for (size_t k = 1; k < lines.size(); ++k) gmail(fortran::format(X(27), lines[k]), 0);
  }
  for (int l : sides) {
    gmail(fortran::format(X(2), "Ladder", I(6, iword(l, 1)), ":"), 1);
    const auto v = listed(l);
    // Ten channels a block: 23 channels give blocks starting at 0, 10 and 20, the last with three.
    // An empty list leaves just the ladder line.
    for (size_t a = 0; a < v.size(); a += 10) {
      std::string ch, st;
      for (size_t k = a; k < std::min(v.size(), a + 10); ++k)
        ch += fortran::field(I(6, v[k].first)), st += fortran::field(I(6, v[k].second));
      gmail(fortran::format(X(2), "Channels :", ch), 1);
      gmail(fortran::format(X(2), "Status   :", st), 0);
    }
  }
}
