// The LL end of job: the event selection summary from the statistics
// histogram and the cut statistics of each class.
#include <string>

#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "physics/leptons/llsel.hpp"

namespace {

using fortran::F;
using fortran::I;
bool on(int w) { return LLCONS.I(w) == 1; }

int g_lun = 6;
void put(const std::string& l) { fortran::uwrite_line(g_lun, l); }
std::string padded(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}
void box(const char* title) {
  put(" ");
  put(" " + std::string(60, '*'));
  put(" *   " + padded(title, 54) + " *");
  put(" " + std::string(60, '*'));
}
void count_line(float h, const char* text) { put(fortran::format(fortran::X(10), I(8, int(h)), " ", text)); }

std::string r(float v) { return fortran::field(F(8, 3, v)); }
std::string n(int v) { return fortran::field(I(6, v)); }

// The three histograms of a class, or the error and zero counts.
struct Counts {
  float fail[18] = {}, only[18] = {}, other[6] = {};
};
Counts class_counts(const char* routine, int x, int ncuts) {
  Counts c;
  HCDIR("//PAWC/LL", " ");
  const int h1 = 100 * x + 1, h2 = h1 + 1, h3 = h1 + 2;
  if (!HEXIST(h1) || !HEXIST(h2) || !HEXIST(h3)) {
    REPORT(routine, 1, Severity::error, "Can not find histograms with statistics");
    HLDIR(" ", " ");
    return c;
  }
  for (int k = 1; k <= ncuts && k <= 17; ++k) {
    c.fail[k] = HI(h1, k);
    c.only[k] = HI(h2, k);
  }
  for (int k = 1; k <= 5; ++k) c.other[k] = HI(h3, k);
  return c;
}

// One cut line: the description with its values, from column 70 the
// counting mode and the two counts.
void cut_line(const std::string& text, int mode, float fail, float only) {
  put(padded(text, 69) + fortran::field(I(7, mode)) + fortran::field(I(9, int(fail))) +
      fortran::field(I(9, int(only))));
}
void heading(const char* title) {
  put(" ");
  put(padded(std::string(" ----- ") + title, 69) + fortran::field(fortran::A(7, "active")) +
      fortran::field(fortran::A(9, "fail")) + " fail only");
}
void totals(const Counts& c) {
  put(fortran::format(" called:", I(7, int(c.other[1])), " passed:", I(7, int(c.other[2])), " failed:",
                      I(7, int(c.other[3])), " error:", I(7, int(c.other[4])), " ntuple out:", I(7, int(c.other[5]))));
}

}  // namespace

void LLFIN() {
  if (on(llc::kNull)) return;
  if (on(llc::kStat)) LLFSTA(CRO.I(cro::kPrintUnit));
}

void LLFSTA(int lun) {
  g_lun = lun;
  HCDIR("//PAWC/LL", " ");
  float h[19] = {};
  if (HEXIST(1)) {
    for (int k = 1; k <= 18; ++k) h[k] = HI(1, k);
  } else {
    REPORT("LLFSTA", 1, Severity::error, "Can not find histograms with statistics");
    HLDIR(" ", " ");
  }
  const bool sele = on(llc::kSele), veto = on(llc::kVeto), clas = on(llc::kClas), skip = on(llc::kSkip);
  if (!sele && !veto && !clas) return;
  put(fortran::format(" >>>>>>>>>> LLBAT - event selection summary for", I(8, int(h[16])), " events <<<<<<<<<<"));
  if (sele) {
    box("Event preselection summary");
    count_line(h[1], "events were preselected by charged-track criteria");
    count_line(h[2], "events were preselected by EM calorimeter criteria");
    count_line(h[3], "events were preselected by muon criteria");
    count_line(h[4], "events were preselected by USER defined criteria");
    count_line(h[17], "events were preselected in total");
    if (skip)
      put(fortran::format(" The SKIP option was specified so only these", I(8, int(h[17])),
                          " events will be processed further"));
  }
  if (veto) {
    box("Event veto summary");
    count_line(h[5], "events were vetoed as multi-hadrons");
    count_line(h[6], "events were vetoed as cosmic rays");
    count_line(h[7], "events were vetoed by USER defined criteria");
    count_line(h[18], "events were vetoed in total");
    if (skip)
      put(fortran::format(" The SKIP option was specified so these", I(8, int(h[18])),
                          " events will not be processed further"));
  }
  if (clas) {
    box("Event classification summary");
    count_line(h[8], "events were classified as Bhabha candidates");
    count_line(h[13], "events were classified as Barrel Elec pair candidates");
    count_line(h[9], "events were classified as Mu pair candidates");
    count_line(h[10], "events were classified as Tau pair candidates");
    count_line(h[11], "events were classified as Lepton pair candidates");
    count_line(h[12], "events were classified by USER defined criteria");
    count_line(h[14], "events were classified as wide-angle Bhabhas (e-pair selection)");
    count_line(h[15], "events were classified as wide-angle Bhabhas (LLCWAB)");
    LLPRBH(lun);
    LLPREP(lun);
    LLPRMP(lun);
    LLPRTP(lun);
    g_lun = lun;
  }
  put(std::string(130, '='));
}

void LLPRBH(int lun) {
  g_lun = lun;
  const Counts c = class_counts("LLPRBH", 8, 9);
  heading("Bhabha event classification statistics");
  const std::string text[9] = {
      " no ECAL clusters",
      " less than 2 clusters within |cos(theta)| <" + r(LLCUBH.R(1)),
      " Etot/Ecm <" + r(LLCUBH.R(2)),
      " (E1+E2+E3)/Etot <" + r(LLCUBH.R(3)),
      " E1/Etot >" + r(LLCUBH.R(4)),
      " (not implemented)",
      " E2/Ebeam < Eclus (four zones)" + r(LLCUBH.R(5)) + r(LLCUBH.R(6)) + r(LLCUBH.R(7)) + r(LLCUBH.R(8)),
      " Etot/Ecm < Esum  (four zones)" + r(LLCUBH.R(9)) + r(LLCUBH.R(10)) + r(LLCUBH.R(11)) + r(LLCUBH.R(12)),
      " acolinearity (degrees) <" + r(LLCUBH.R(13)),
  };
  for (int k = 1; k <= 9; ++k) cut_line(text[k - 1], LLCTBH.I(9 + k), c.fail[k], c.only[k]);
  totals(c);
}
void LLPRB2(int lun) { LLPRBH(lun); }

void LLPREP(int lun) {
  g_lun = lun;
  const Counts c = class_counts("LLPREP", 13, 9);
  heading("Barrel electron pair event classification statistics");
  const std::string text[9] = {
      " >=2 EM clusters",
      " >=2 EM clusters within |cos(theta)|<" + r(LLCUEP.R(5)),
      " >=2 clusters with energy above cut",
      " Total EM energy cut",
      " Nclust <=" + n(LLCUEP.I(1)) + " and Ntrack <=" + n(LLCUEP.I(2)),
      " >=2 tracks",
      " >=2 clusters with track matched",
      " Acollinearity (degrees) <" + r(LLCUEP.R(27)),
      " Acceptance    |cos e-|  <" + r(LLCUEP.R(6)),
  };
  for (int k = 1; k <= 9; ++k) cut_line(text[k - 1], LLCTEP.I(9 + k), c.fail[k], c.only[k]);
  totals(c);
}

void LLPRMP(int lun) {
  g_lun = lun;
  const Counts c = class_counts("LLPRMP", 9, 7);
  heading("Muon pair event classification statistics");
  const std::string text[7] = {
      " number of muons within |cos(theta)| <" + r(LLCUMP.R(3)) + n(LLCUMP.I(1)),
      " maximum cosine of delta_phi for muons" + r(LLCUMP.R(2)),
      " number of muons in MB+ME acceptance" + n(LLCUMP.I(4)),
      " maximum acolinearity (degrees)" + r(LLCUMP.R(5)),
      " minimum visible energy fraction" + r(LLCUMP.R(6)),
      " minimum ECAL energy" + r(LLCUMP.R(8)),
      " maximum charged multiplicity" + n(LLCUMP.I(9)),
  };
  for (int k = 1; k <= 7; ++k) cut_line(text[k - 1], LLCTMP.I(17 + k), c.fail[k], c.only[k]);
  totals(c);
}

void LLPRTP(int lun) {
  g_lun = lun;
  const Counts c = class_counts("LLPRTP", 10, 11);
  heading("Tau pair event classification statistics");
  auto cut = [&](int k, const std::string& text) { cut_line(text, LLCTTP.I(17 + k), c.fail[k], c.only[k]); };
  put(" << muons >>");
  cut(1, "   muon flag limit" + n(LLCUTP.I(1)));
  put(" << bhabhas >>");
  cut(2, "   ECAL upper limit" + r(LLCUTP.R(2)));
  cut(3, "   cos(theta) above" + r(LLCUTP.R(3)) + ": ECAL+track below" + r(LLCUTP.R(4)) + " or ECAL below" +
             r(LLCUTP.R(5)));
  put(" << two-photon >>");
  cut(4, "   ECAL+track lower limit" + r(LLCUTP.R(6)));
  put(" << solid angle >>");
  cut(5, "   cos(theta)" + r(LLCUTP.R(7)));
  put(" << cosmics >>");
  cut(6, "   maximum cos(theta) for the TOF veto" + r(LLCUTP.R(8)));
  cut(7, "   maximum d0 minimum" + r(LLCUTP.R(9)) + " maximum average z0" + r(LLCUTP.R(10)));
  put(" << hadrons >>");
  cut(8, "   number of tracks below" + n(LLCUTP.I(11)));
  cut(9, "   tracks + clusters below" + n(LLCUTP.I(12)));
  cut(10, "   number of charged cones above" + n(LLCUTP.I(13)) + " and below" + n(LLCUTP.I(14)));
  put(" << acollinearity >>");
  cut(11, "   maximum acollinearity angle" + r(LLCUTP.R(15)));
  put(" << parameters >>");
  put("   half angle of the cone analysis" + r(LLCUTP.R(16)));
  put("   minimum energy of a charged cone" + r(LLCUTP.R(17)));
  totals(c);
}
