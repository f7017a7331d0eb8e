// CX statistics and printouts: the per-event counts, the end-of-job
// summary, the one-event summary and the vertex printout.
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "tracking/vertex/cx/detail/cxutil.hpp"

namespace {

using fortran::E;
using fortran::F;
using fortran::I;
using namespace cx::detail;
namespace zb = zebra::bank;

// Titles, each right-aligned in 10 columns.
std::string titles(std::initializer_list<const char*> t) {
  std::string s;
  for (const char* x : t) s += fortran::field(fortran::A(10, x));
  return s;
}
std::string reals(int l, int from, int to) {
  std::string s;
  for (int k = from; k <= to; ++k) s += fortran::field(E(10, 4, Q(l + k)));
  return s;
}

void print_vertex(int i, int l) {
  const int type = IQ(l + 1), ntrk = std::min(IQ(l + 2), 50);
  std::string line = fortran::format(" Vertex No.= ", I(5, i), " Type = ", I(5, type), " Track Nos = ");
  for (int k = 0; k < ntrk; ++k) {
    if (k > 0 && k % 25 == 0) {
      print_line(line);
      line = std::string(31, ' ');
    }
    line += fortran::field(I(3, IQ(l + 3 + k)));
  }
  print_line(line);
  if (const int lp = zb::down(l, 1); lp > 0) {
    print_line(titles({"xv", "yv", "zv", "chi2xy", "confxy", "chi2z", "confz"}));
    print_line(reals(lp, 1, 3) + reals(lp, 10, 13));
    print_line(titles({"varxx", "varxy", "varyy", "varxz", "varyz", "varzz"}));
    print_line(reals(lp, 4, 9));
  }
  if (const int lv = zb::down(l, 3); lv > 0 && type >= 100) {
    if (type < 200)
      print_line("CXV" + titles({"CosV", "Rmiss", "Rflight", "SumDB", "CosIn", "XYsep"}));
    else
      print_line("CXV" + titles({"CosV", "Db1", "Rflight", "Db2", "CosIn", "XYsep"}));
    print_line(reals(lv, 1, 6));
    print_line(titles({"Zdiff", "Pseudo chi2", "Me+e-", "Mpi+pi-", "Mpr+pi-", "Mpi+pr-"}));
    print_line(reals(lv, 7, 12));
  }
  if (const int la = zb::down(l, 2); la > 0) {
    print_line("CXA" + titles({"Trk code", "sub code", "Fit code", "# hits", "# CV hits", "# CJ hits", "# CZ hits",
                               "ID code", "Spare", "# pars"}));
    std::string ints;
    for (int k = 1; k <= 10; ++k) ints += fortran::field(I(10, IQ(la + k)));
    print_line(ints);
    print_line(titles({"kappa", "phi0", "d0", "tan(l)", "z0", "V(1,1)", "V(1,2)", "V(2,2)", "V(1,3)", "V(2,3)"}));
    print_line(reals(la, 11, 20));
    print_line(titles({"V(3,3)", "V(1,4)", "V(2,4)", "V(3,4)", "V(4,4)", "V(1,5)", "V(2,5)", "V(3,5)", "V(4,5)",
                       "V(5,5)"}));
    print_line(reals(la, 21, 30));
    print_line(titles({"chi2 xy", "chi2 z", "chi2 3d", "Px", "Py", "Pz", "Energy", "Momentum", "Pt", "Charge"}));
    print_line(reals(la, 31, 40));
    print_line(titles({"X decay", "Y decay", "Z decay", "dXX", "dXY", "dYY", "dXZ", "dYZ", "dZZ"}));
    print_line(reals(la, 41, 49));
  }
}

}  // namespace

void CXBSTA() {
  const int ls = zb::live(RCLINK.I(cx::kCxsLink)) ? RCLINK.I(cx::kCxsLink) : 0;
  if (ls <= 0) return REPORT("CXBSTA", 1, Severity::warning, "CXS statistics bank missing");
  const int lsp = zb::down(ls, 1), lsv = zb::down(ls, 2);
  if (lsp <= 0) return REPORT("CXBSTA", 2, Severity::warning, "CXSP statistics bank missing");
  if (lsv <= 0) return REPORT("CXBSTA", 3, Severity::warning, "CXSV statistics bank missing");
  const int lcx = cx::top();
  if (lcx <= 0) return REPORT("CXBSTA", 4, Severity::warning, "CX bank missing");
  for (int i = 1; i <= IQ(lcx + 1); ++i) {
    const int l = zb::down(lcx, i);
    if (l <= 0) {
      REPORT("CXBSTA", 5, Severity::warning, "CXN bank missing");
      continue;
    }
    const int type = IQ(l + 1);
    if (type == 1) {
      const int lp = zb::down(l, 1);
      if (lp <= 0) {
        REPORT("CXBSTA", 6, Severity::warning, "CXP bank missing");
        continue;
      }
      const float x = Q(lp + 1), y = Q(lp + 2), z = Q(lp + 3);
      if (x * x + y * y < 9) {
        Q(lsp + 1) += 1;
        Q(lsp + 2) += static_cast<float>(IQ(l + 2));
        Q(lsp + 3) += x, Q(lsp + 4) += y, Q(lsp + 5) += z;
        Q(lsp + 6) += x * x, Q(lsp + 7) += y * y, Q(lsp + 8) += z * z;
      }
    } else if (type == 301) {
      IQ(lsv + 6) += 1;
    } else if (type > 99 && type != 302) {
      const int r = type % 100;
      if (r == 0)
        IQ(lsv + 1) += 1;
      else if (r == 1)
        IQ(lsv + 2) += 1;
      else if (r & 2)
        IQ(lsv + 3) += 1;
      else if (r & 4)
        IQ(lsv + 4) += 1;
      else if (r & 8)
        IQ(lsv + 5) += 1;
    }
  }
}

void CXFSTA() {
  const int ls = zb::live(RCLINK.I(cx::kCxsLink)) ? RCLINK.I(cx::kCxsLink) : 0;
  if (ls <= 0) return REPORT("CXFSTA", 1, Severity::warning, "CXS statistics bank missing");
  const int lsp = zb::down(ls, 1), lsv = zb::down(ls, 2);
  if (lsp <= 0) return REPORT("CXFSTA", 2, Severity::warning, "CXSP statistics bank missing");
  if (lsv <= 0) return REPORT("CXFSTA", 3, Severity::warning, "CXSV statistics bank missing");
  const int n = static_cast<int>(std::lround(Q(lsp + 1)));
  double avg[4] = {}, spread[3] = {};
  if (n > 0)
    for (int k = 0; k < 4; ++k) avg[k] = Q(lsp + 2 + k) / n;
  if (n > 1)
    for (int k = 0; k < 3; ++k) spread[k] = std::sqrt(std::max(0.0, Q(lsp + 6 + k) / n - avg[k + 1] * avg[k + 1]));
  print_line(std::string(19, ' ') + std::string(20, '*') + " CX summary " + std::string(20, '*'));
  print_line(fortran::format("    CX fit ", I(7, n), " primary vertices; ", " average number of daughters = ",
                             F(6, 2, avg[0])));
  print_line(fortran::format("    Average primary vertex :", " X= ", E(10, 4, avg[1]), " +-", E(10, 4, spread[0]),
                             " Y= ", E(10, 4, avg[2]), " +-", E(10, 4, spread[1]), " Z= ", E(10, 4, avg[3]), " +-",
                             E(10, 4, spread[2])));
  print_line(fortran::format("    CX found ", I(7, IQ(lsv + 1)), " unidentified V0,", I(7, IQ(lsv + 2)), " photon,",
                             I(7, IQ(lsv + 3)), " K0,", I(7, IQ(lsv + 4)), " Lambda, and ", I(7, IQ(lsv + 5)),
                             " Anti-Lambda candidates"));
  print_line(fortran::format("    CX found ", I(7, IQ(lsv + 6)), " kink candidates"));
}

void CXEVTS() {
  const int lcx = cx::top();
  const int n = lcx > 0 ? IQ(lcx + 1) : 0;
  if (n <= 0) {
    print_line(" CX failed to find any vertices this event");
    return;
  }
  int prim = 0, phot = 0, unid = 0, k0 = 0, lam = 0, kinks = 0;
  for (int i = 1; i <= n; ++i) {
    const int l = zb::down(lcx, i);
    if (l <= 0) continue;
    const int type = IQ(l + 1);
    if (type == 1) ++prim;
    if (type == 301) ++kinks;
    if (type >= 100 && type <= 299) {
      const int r = type % 100;
      if (r == 1) ++phot;
      if (r == 0) ++unid;
      if (r != 1 && (r & 2)) ++k0;
      if (r != 1 && (r & 4)) ++lam;
      if (r != 1 && (r & 8)) ++lam;
    }
  }
  print_line(fortran::format(" CX found ", I(3, n), " vertices: ", I(1, prim), " primary; ", I(3, phot),
                             " photons; "));
  print_line(fortran::format("     ", I(3, k0), " Ks; ", I(3, lam), " Lambda,A-lambda", I(3, unid), " unidentified"));
  print_line(fortran::format("     ", I(3, kinks), " kink candidates"));
}

void CXPVRT() {
  print_line(fortran::format(" CXPVRT  Record ", I(8, CRO.I(cro::kEventsRead)), "   Run", I(8, CRO.I(cro::kRun)),
                             "   Event", I(8, CRO.I(cro::kEvent))));
  const int lcx = cx::top();
  if (lcx <= 0) return;
  for (int i = 1; i <= IQ(lcx + 1); ++i) {
    for (int l = zb::down(lcx, i); zb::live(l); l = LQ(l)) {
      if (IQ(l + 2) <= 0) return;
      print_vertex(i, l);
    }
  }
}
