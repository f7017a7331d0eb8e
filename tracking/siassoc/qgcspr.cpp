// The printouts of the DST's silicon banks: the association bank QGCS with
// its tracks, hits and vertex, and the silicon cluster bank QGSI.
#include <cmath>
#include <string>

#include "dst/fixups/fixups.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using fortran::F;
using fortran::I;
using fortran::X;
using zebra::bank::iword;
using zebra::bank::live;
using zebra::bank::nd;

// The 15 blanks before the underline match the X(15) before the text. Callers pass the text length
// plus 14 for the two I7 numbers: 34 + 14 = 48.
void title(const char* what, int underline) {
  print_line(fortran::format(X(15), what, I(7, CRO.I(cro::header(3))), I(7, CRO.I(cro::header(4)))), 3, 0);
  print_line(std::string(15, ' ') + std::string(underline, '='));
}

}  // namespace

void QGCSPR() {
  title("QG Silicon Associations for event ", 48);
  const int l = qgcs::bank();
  if (!l) return print_line(" No QGCS bank");
  const int n = qgcs::tracks(l);
  print_line(fortran::format(X(1), "Trk", X(3), "Lad1", X(1), "D1", X(3), "rphi1", X(6), "z1", X(3), "Lad2", X(1), "D2",
                             X(3), "rphi2", X(6), "z2", X(3), "Fit"),
             1, 0);
  for (int k = 1; k <= n; ++k) {
    fortran::Line line;
    line << X(1) << I(3, qgcs::word(l, k, 1));
    for (int b = 1; b <= 2; ++b) {
      // Words 2 and 3 of a track each pack the ladder, detector and two hits of one barrel, so
      // barrel b is in word 1 + b.
      const qgcs::Hits h = qgcs::decode(qgcs::word(l, k, 1 + b));
      line << I(7, h.ladder) << I(3, h.det) << I(8, h.rphi) << I(8, h.z);
    }
    line << I(6, qgcs::word(l, k, 4));
    print_line(line.take());
  }
  // The vertex: the last nine words, when the bank holds them.
  if (nd(l) < 12) return;
  // Counted from the end of the bank, so that Q(v + 9) is its last data word; with 12 words they
  // are words 4 to 12.
  const int v = l + nd(l) - 9;
  fortran::Line line;
  line << X(1) << "Vertex" << F(10, 4, Q(v + 1)) << F(10, 4, Q(v + 2)) << F(10, 4, Q(v + 3)) << X(2) << "+/-";
  // Words 4 to 9 are a packed lower triangle, whose diagonal sits at 4, 6 and 9. A negative
  // variance prints as 0.
  for (int k : {4, 6, 9}) line << F(10, 4, std::sqrt(std::max(Q(v + k), 0.0f)));
  print_line(line.take(), 1, 0);
}

void QGSIPR() {
  title("QG Silicon Clusters for event ", 44);
  const int q = SILINK.I(silk::kQgsi);
  print_line(fortran::format(X(4), "N", X(6), "Code", X(2), "Nch", X(1), "Off", X(7), "Pos", X(5), "Pulse", X(5),
                             "Noise"),
             1, 0);
  if (live(q)) {
    // The stored count is held to what the bank has room for, at two words a cluster after word 1:
    // 7 data words allow 3.
    const int n = std::clamp(iword(q, 1), 0, (nd(q) - 1) / 2);
    for (int i = 1; i <= n; ++i) {
      const int32_t w[2] = {IQ(q + 2 * i), IQ(q + 2 * i + 1)};
      int icode = 0, nch = 0, ioff = 0;
      float pos = 0, dummy = 0, pulse = 0, noise = 0;
      SIQGUP(w, icode, nch, ioff, pos, dummy, pulse, noise);
      // Skipped clusters still use up their number, so N can have gaps.
      if (icode == 0) continue;
      print_line(fortran::format(X(1), I(4, i), I(10, icode), I(5, nch), I(4, ioff), F(10, 2, pos), F(10, 2, pulse),
                                 F(10, 3, noise)));
    }
  }
  // These two run even when QGSI is not live and the table is only its heading.
  SIQGBU();
  SIPHIT();
}
