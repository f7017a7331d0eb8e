// MB commands: their definitions, the steering dialogue and the printout
// of the event's barrel banks.
#include <string>

#include "fortran/hollerith.hpp"
#include "kuip/cmdargs.hpp"
#include "muon/mb/detail/mbutil.hpp"

using namespace mb::detail;

namespace {

using fortran::A;
using fortran::F;
using fortran::I;

// The local-coordinate lines of a bank (header, heading, one line each).
void locals(int l, const char* title) {
  out("");
  out(title);
  out(fortran::format(" ", I(4, iw(l, 1)), " Hits of ", I(3, iw(l, 2)), " words. Program version ", I(6, iw(l, 3)),
                      " Calibration Version ", I(6, iw(l, 4))));
  const int n = iw(l, 1), wpc = std::max(1, iw(l, 2));
  if (n <= 0) return;
  out("  Wire Transverse Longitudinal Flag    Coarse      Medium       Fine");
  for (int h = 0; h < n && 4 + (h + 1) * wpc <= nd(l); ++h) {
    const int o = 4 + h * wpc;
    out(fortran::format(" ", I(5, iw(l, o + 1)), I(9, iw(l, o + 2)), I(12, iw(l, o + 3)), I(6, iw(l, o + 4)),
                        I(12, iw(l, o + 5)), I(12, iw(l, o + 6)), I(12, iw(l, o + 7))));
  }
}

struct Param {
  const char* label;
  char kind;  // I integer, F real, L logical
  int width, dec, word;
};
constexpr Param kParams[24] = {{},
                               {"minimum number of hits per track", 'I', 5, 0, 12},
                               {"azimuthal road (rad)", 'F', 10, 4, 13},
                               {"road in xy (cm)", 'F', 10, 3, 14},
                               {"road in z (cm)", 'F', 10, 3, 15},
                               {"probability cut for xy fit", 'F', 10, 4, 16},
                               {"probability cut for sz fit", 'F', 10, 4, 17},
                               {"flag - 1=no z fit", 'I', 5, 0, 18},
                               {"x resolution (cm)", 'F', 10, 3, 7},
                               {"coarse z resolution (cm)", 'F', 10, 1, 8},
                               {"medium z resolution (cm)", 'F', 10, 2, 9},
                               {"fine z resolution (cm)", 'F', 10, 3, 10},
                               {"radial resolution (cm)", 'F', 10, 2, 11},
                               {"redo processing from stage", 'I', 5, 0, 32},
                               {"start of hole 1 in roof (rad)", 'F', 10, 3, 24},
                               {"end of hole 1 in roof (rad)", 'F', 10, 3, 25},
                               {"start of hole 2 in roof (rad)", 'F', 10, 3, 26},
                               {"end of hole 2 in roof (rad)", 'F', 10, 3, 27},
                               {"start of hole 1 in floor (rad)", 'F', 10, 3, 28},
                               {"end of hole 1 in floor (rad)", 'F', 10, 3, 29},
                               {"start of hole 2 in floor (rad)", 'F', 10, 3, 30},
                               {"end of hole 2 in floor (rad)", 'F', 10, 3, 31},
                               {"track pointing cut (cm)", 'F', 10, 1, 19},
                               {"debug switch for diagnostics", 'L', 4, 0, 47}};

void list_parameters() {
  const int unit = CRO.I(cro::kPrintUnit);
  auto line = [unit](const std::string& s) { fortran::uwrite_line(unit, s); };
  line(" MB Parameters and roads:");
  for (int k = 1; k <= 23; ++k) {
    const Param& p = kParams[k];
    std::string label = p.label;
    label.resize(32, ' ');
    std::string field;
    if (p.kind == 'I') field = fortran::format(I(p.width, MBRCFF.I(p.word)));
    else if (p.kind == 'F') field = fortran::format(F(p.width, p.dec, MBRCFF.R(p.word)));
    else field = fortran::format(fortran::L(p.width, MBRCFF.I(p.word) != 0));
    line(fortran::format(I(3, k), ") ", label, field));
  }
}

}  // namespace

void MBPRNT() {
  const int lra = mbra();
  if (lra == 0) {
    out(" No MB raw data");
  } else {
    out("");
    out(fortran::format(" Raw MB data flags ", I(4, iw(lra, 1)), I(4, iw(lra, 2)), I(4, iw(lra, 3)), I(4, iw(lra, 4)),
                        I(4, iw(lra, 5)), I(4, iw(lra, 6))));
    const int l3 = link(lra, 3);
    if (live(l3) && iw(lra, 3) > 0) {
      locals(l3, " MBLC Bank - Local Coordinates from MBRA");
      if (iw(l3, 1) > 0) out("");
    }
  }
  const int lmu = RCLINK.I(lk::kMU);
  if (!live(lmu)) {
    out(" No muon banks");
    return;
  }
  out(fortran::format(" Muon Results Banks - ", I(3, iw(lmu, 1)), " Track Segments", I(3, iw(lmu, 2)),
                      " Identified Muons"));
  const int lmb = link(lmu, 1);
  if (!live(lmb)) {
    out(" No muon barrel banks");
    RCLINK.I(lk::kMB) = 0;
    return;
  }
  RCLINK.I(lk::kMB) = lmb;
  if (live(link(lmb, 1))) locals(link(lmb, 1), " MBLC Bank - Local Coordinates from MB  ");
  const int lmc = link(lmb, 2);
  if (live(lmc)) {
    out("");
    out(" MBMC Bank - Muon Barrel Master Coordinates");
    out(fortran::format(" ", I(4, iw(lmc, 1)), " Hits of ", I(3, iw(lmc, 2)), " words. Program version ",
                        I(6, iw(lmc, 3)), " Calibration Version ", I(6, iw(lmc, 4))));
    const int n = iw(lmc, 1), wpc = std::max(1, iw(lmc, 2));
    if (n > 0) {
      out(" Wire     Radius     Azimuth      z    Flag   Coarse    Medium      Fine");
      out("        (microns)  (microrad) (microns)");
      for (int c = 0; c < n && 4 + (c + 1) * wpc <= nd(lmc); ++c) {
        const int o = 4 + c * wpc;
        out(fortran::format(I(4, iw(lmc, o + 1)), I(12, iw(lmc, o + 2)), I(12, iw(lmc, o + 3)), I(10, iw(lmc, o + 4)),
                            I(4, iw(lmc, o + 5)), I(10, iw(lmc, o + 6)), I(10, iw(lmc, o + 7)), I(10, iw(lmc, o + 8))));
      }
    }
  }
  out("");
  out(fortran::format(" ", I(4, iw(lmb, 1)), " Barrel Track Segments Found"));
  int l = link(lmb, 3);
  for (int t = 1; t <= iw(lmb, 1) && live(l); ++t, l = LQ(l)) {
    const int n = iw(l, 2) % 100;
    out(fortran::format(" ", A(9, "MBTR/MBTH"), " Segment:", I(3, n), " Barrel Hits", I(3, iw(l, 10)), "Dof",
                        I(3, iw(l, 5)), " Endcap XZ Hits", I(3, iw(l, 6)), " Endcap YZ Hits"));
    out(fortran::format(" Chi Squareds for Barrel:", F(9, 2, rw(l, 11)), " Endcap XZ:", F(7, 2, rw(l, 12)), " YZ:",
                        F(7, 2, rw(l, 13))));
    if (iw(l, 3) == 1) out(" No good barrel z fit found");
    out(fortran::format(" Position x: ", F(7, 1, rw(l, 14)), "+-", F(5, 1, rw(l, 20)), "    y:", F(7, 1, rw(l, 15)),
                        "+-", F(5, 1, rw(l, 21)), "    z:", F(7, 1, rw(l, 16)), "+-", F(5, 1, rw(l, 22))));
    out(fortran::format(" Direction x:", F(7, 4, rw(l, 17)), "+-", F(7, 4, rw(l, 23)), "  y:", F(7, 4, rw(l, 18)),
                        "+-", F(7, 4, rw(l, 24)), "  z:", F(7, 4, rw(l, 19)), "+-", F(7, 4, rw(l, 25))));
    out(" Hit Point    Radius  Azimuth      z      Resid");
    const int lth = link(l, 1);
    for (int j = 1; j <= n; ++j)
      out(fortran::format(" ", I(3, j), I(4, iw(lth, j)), F(12, 2, rw(l, 27 + 4 * j)), F(9, 3, rw(l, 28 + 4 * j)),
                          F(9, 2, rw(l, 29 + 4 * j)), F(9, 2, rw(l, 30 + 4 * j))));
  }
  out(fortran::format(" ", I(4, iw(lmb, 2)), " Points not used in track segments"));
  if (iw(lmb, 2) > 0) {
    const int lun = link(lmb, 4);
    const int n = std::min(iw(lmb, 2), nd(lun));
    std::string line = " Namely: ";
    for (int k = 1; k <= n; ++k) {
      if ((k - 1) % 10 == 0) {
        if (k > 1) out(line), line.clear();
        line += " ";
      }
      line += fortran::format(I(4, iw(lun, k)));
    }
    if (n == 0) line += " ";
    out(line);
  }
}

void MBSET() {
  for (;;) {
    list_parameters();
    int32_t idx = 0;
    KUPROI(">>> give index of parameter to change (0=exit)", idx);
    if (idx < 1 || idx > 23) return;
    const Param& p = kParams[idx];
    if (idx == 23) {
      const bool on = MBRCFF.I(mbr::kDebug) == 0;
      MBRCFF.I(mbr::kDebug) = on ? 1 : 0;
      MBRCFF.I(mbr::kDebugWin) = 1;
      MBRCFF.I(mbr::kDebugWin + 1) = on ? 1000000 : 0;
      MBRCFF.I(mbr::kDebugWin + 2) = 1;
    } else if (p.kind == 'I') {
      int32_t v = MBRCFF.I(p.word);
      KUPROI(">>> type new value", v);
      MBRCFF.I(p.word) = v;
    } else {
      float v = MBRCFF.R(p.word);
      KUPROR(">>> type new value", v);
      MBRCFF.R(p.word) = v;
    }
  }
}

void MBIKU() {
  auto guide = [](const std::string& cmd, const std::string& line) { KUGUID(cmd, &line, 1, "S"); };
  KUCMD("/", "MU", "C");
  KUCMD("/MU", "MB_STEER", "C");
  guide("MB_STEER", "Commands for steering the Muon Barrel track finding");
  KUCMD("/MU/MB_STEER", "PRINT", "C");
  guide("PRINT", "Some debug printing for MB");
  KUACT("PRINT", MBPRNT);
  KUCMD("/MU/MB_STEER", "STEER", "C");
  guide("STEER", "Set various roads and steering parameters for MB");
  KUACT("STEER", MBSET);
}
