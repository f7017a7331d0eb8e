// CE event entry, job end and the printout of the stored points.
#include "hbook/hbook.hpp"
#include "tracking/vertex/ce/ceutil.hpp"

using namespace ce::detail;
using fortran::F;
using fortran::I;

const CeNames& ce_names() {
  static const CeNames ct = {"CTTE", "CTEX", "CTOF", "CTEC", "CTEM", "CTPC", "CTHC", "CTMU"};
  static const CeNames cf = {"CFTE", "CFEX", "CFOF", "CFEC", "CFEM", "CFPC", "CFHC", "CFMU"};
  return CCE.I(cce::kDoingCF) == 1 ? cf : ct;
}

void CEBAT() {
  const bool hists = CCE.I(cce::kHistOn) == 1;
  if (hists) HCDIR("//PAWC/CE", " ");
  CCE.I(cce::kDoingCT) = CCE.I(cce::kDoingCF) = 0;
  CELINK.I(1) = CELINK.I(2) = 0;
  const bool ct = CCE.I(cce::kCT) == 1 || CCE.I(cce::kCT) == 2;
  const bool cf = CCE.I(cce::kCF) == 1 || CCE.I(cce::kCF) == 2;
  if (ct) {
    const int lct = ct_top();
    if (live(lct)) {
      CCE.I(cce::kDoingCT) = 1;
      CELINK.I(1) = lct;
      CEEXTR();
    }
  }
  if (cf) {
    const int lcf = cf_top();
    if (live(lcf)) {
      CCE.I(cce::kDoingCT) = 0;
      CCE.I(cce::kDoingCF) = 1;
      CELINK.I(1) = lcf;
      CEEXTR();
    }
  }
  CCE.I(cce::kDoingCT) = CCE.I(cce::kDoingCF) = 0;
  if (hists) HCDIR("//PAWC", " ");
}

void CEFIN() {
  print_line(" Statistics from CE track extrapolation ");
  print_line(" -------------------------------------- ");
  print_line("                                      : ");
  const int les = RCLINK.I(105);
  auto w = [&](int k) { return iw(les, k); };
  print_line(fortran::format("  CT Tracks considered for extrapolation:   ", I(6, w(1))));
  print_line(fortran::format("            marked as failed by CT      :   ", I(6, w(2))));
  print_line(fortran::format("            with CT fit at track end    :   ", I(6, w(3))));
  print_line(fortran::format("            with CT fit at track start  :   ", I(6, w(4))));
  print_line(fortran::format("            below Pt min (", F(6, 3, CECOMM.R(cec::kPtMin)), ")       :   ", I(6, w(5))));
  print_line(fortran::format("            below P  min (", F(6, 3, CECOMM.R(cec::kPMin)), ")       :   ", I(6, w(6))));
  print_line(fortran::format("            outside vertex and user cuts:   ", I(6, w(7))));
  print_line(fortran::format("  CE Extrapolated tracks                :   ", I(6, w(8))));
  print_line(fortran::format("            Leaving ZELM / muon system  :   ", I(6, w(9))));
  print_line(fortran::format("            Stopping through energy loss:   ", I(6, w(10))));
  print_line(fortran::format("            Stop for tracking problem   :   ", I(6, w(11))));
  print_line(fortran::format("            Accelerated tracking (push) :   ", I(6, w(12))));
  if (CCE.I(cce::kHistOn) == 1) {
    HLDIR("//PAWC/CE", "T");
    HPDIR("//PAWC/CE", "T");
    HCDIR("//PAWC", " ");
  }
}

void CEPREX(const std::string& DET, const std::string& SET, int ITRK) {
  const int top = SET.substr(0, 2) == "CF" ? cf_top() : ct_top();
  const int n = iw(top, 1);
  if (!live(top) || n <= 0) {
    REPORT("CEPREX", 1, Severity::warning, "NO TRACKS AVAILABLE");
    return;
  }
  const std::string det = fortran::fixed(DET, 4);
  const bool all = det == "    ";
  const int32_t want = fortran::hollerith(det);
  bool printed = false;
  for (int i = 1; i <= std::min(n, nl(top)); ++i) {
    if (ITRK != 0 && i != ITRK) continue;
    const int ltrk = link(top, i);
    const int lte = link(ltrk, ctts::kLinkTE);
    const int first = link(lte, 1);
    if (!live(first)) continue;
    bool any = false;
    for (int lp : zebra::bank::chain(first)) {
      if (!all && IQ(lp + 1) != want) continue;
      if (!printed) {
        REPORT("CEPREX", 0, Severity::info,
               " Track  Det Code         X       Y       Z        Px      Py      Pz    Charge Mass  ToF ns   Thick  "
               "  Temp Errors. ");
      }
      printed = any = true;
      fortran::Line l;
      l << " " << I(5, i) << " " << text(IQ(lp + 1)) << F(10, 5, Q(lp + 2));
      for (int k = 3; k <= 5; ++k) l << F(8, 2, Q(lp + k));
      l << "  ";
      for (int k = 6; k <= 8; ++k) l << F(8, 3, Q(lp + k));
      l << "  " << F(3, 0, Q(lp + 9)) << F(7, 3, Q(lp + 10)) << F(8, 3, Q(lp + 11) * 1.0e9);
      for (int k = 12; k <= 15; ++k) l << F(9, 3, Q(lp + k));
      REPORT("CEPREX", 0, Severity::info, l.take());
    }
    if (!any && !printed)
      REPORT("CEPREX", 0, Severity::info, fortran::format(" CEPREX: No points for detector \"", det, "\" Track", I(5, i)));
  }
}
