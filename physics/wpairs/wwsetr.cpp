// WW run set-up: the active quality-cut sets, the printed table of cuts and
// options, the fit parameters, the likelihood reference file and the
// selections' own set-ups; the quality-cut sets and their boxes.
#include <algorithm>
#include <cctype>
#include <string>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "physics/wpairs/wpairs.hpp"

using fortran::A;
using fortran::E;
using fortran::F;
using fortran::G;
using fortran::I;
using fortran::X;
using fortran::format;

namespace {

void line(const std::string& l) { print_line(l); }

const char* const kEdge = " +------------------------------------------------+";
const char* const kEmpty = " |                                                |";

template <int N>
void copy_set(fortran::Common<N>* sets[5], fortran::Common<4 * N>& active) {
  for (int c = 1; c <= 4; ++c)
    for (int j = 1; j <= N; ++j) active.I(4 * (j - 1) + c) = sets[c]->I(j);
}

int g_saved = 0;  // the set number SAVE remembers

float tq(int set, int k) { return WWTQUA.R(4 * (k - 1) + set); }
float eq(int set, int k) { return WWEQUA.R(4 * (k - 1) + set); }
float fq(int set, int k) { return WWFQUA.R(4 * (k - 1) + set); }

}  // namespace

void WWQCUT(const std::string& chopt, int& ierr) {
  ierr = 0;
  std::string o = chopt.substr(0, std::min<size_t>(chopt.size(), 8));
  for (char& ch : o) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  const size_t last = o.find_last_not_of(' ');
  o = last == std::string::npos ? "" : o.substr(0, last + 1);
  int& next = WWTRKS.I(wwt::kSetNext);
  if (o.empty()) next = 1;
  else if (o == "QQQQ") next = 2;
  else if (o == "QQLN" || o == "QQLV") next = 3;
  else if (o == "LNLN" || o == "LVLV") next = 4;
  else if (o == "SAVE") g_saved = next;
  // Nothing saved yet: the current set stays.
  else if (o == "RESTORE") next = g_saved >= 1 && g_saved <= 4 ? g_saved : next;
  else if (o == "QUERY" || o == "?") {
    const int used = WWTRKS.I(wwt::kSetUsed);
    if (used < 1 || used > 4) {
      REPORT("WWQCUT", 1, Severity::warning, format("Unknown quality cut set in /WWTRKS/", I(3, used)));
      return;
    }
    const std::string box = " +---------------------------------------------------------------+";
    const std::string nx = next >= 1 && next <= 4 ? WWQCDF[next] : std::string(8, ' ');
    line(box);
    line(format("|       /WWTRKS/ was last filled using ", A(8, WWQCDF[used]), " quality cuts    |"));
    line(format("| After next call to WWSLxT , ", A(8, nx), " cuts will have been used |"));
    line(box);
  } else if (o == "PRINT") {
    WWQCPR(WWTRKS.I(wwt::kSetUsed));
  } else if (o == "PRESET") {
    for (auto* t : {&WWTQU2, &WWTQU3, &WWTQU4}) *t = WWTQU1;
    for (auto* t : {&WWEQU2, &WWEQU3, &WWEQU4}) *t = WWEQU1;
    for (auto* t : {&WWHQU2, &WWHQU3, &WWHQU4}) *t = WWHQU1;
    for (auto* t : {&WWFQU2, &WWFQU3, &WWFQU4}) *t = WWFQU1;
    for (auto* t : {&WWTID2, &WWTID3, &WWTID4}) *t = WWTID1;
  } else if (o == "LOAD") {
    fortran::Common<12>* t[5] = {nullptr, &WWTQU1, &WWTQU2, &WWTQU3, &WWTQU4};
    fortran::Common<6>* e[5] = {nullptr, &WWEQU1, &WWEQU2, &WWEQU3, &WWEQU4};
    fortran::Common<1>* h[5] = {nullptr, &WWHQU1, &WWHQU2, &WWHQU3, &WWHQU4};
    fortran::Common<3>* f[5] = {nullptr, &WWFQU1, &WWFQU2, &WWFQU3, &WWFQU4};
    copy_set(t, WWTQUA);
    copy_set(e, WWEQUA);
    copy_set(h, WWHQUA);
    copy_set(f, WWFQUA);
    if (WWTID1.I(wwc::kTidy) != 0) {
      fortran::Common<1>* l[5] = {nullptr, &WWTID1, &WWTID2, &WWTID3, &WWTID4};
      for (int c = 1; c <= 4; ++c) WWLQUA.I(c) = l[c]->I(1) != 0 ? 1 : 0;
      REPORT("WWQCUT", 4, Severity::info, "WWTIDY behavior set for each selection individually");
    } else {
      for (int c = 1; c <= 4; ++c) WWLQUA.I(c) = 0;
      REPORT("WWQCUT", 3, Severity::info, "WWTIDY card sets all selections at once");
    }
  } else {
    REPORT("WWQCUT", 2, Severity::warning, format("Unknown option given: ", A(chopt)));
    ierr = 1;
  }
}

void WWQCPR(int iset) {
  if (iset < 1 || iset > 4) {
    REPORT("WWQCPR", 1, Severity::warning, format("Unknown set of quality cuts requested:", I(3, iset)));
    return;
  }
  const int c = iset;
  line(kEdge);
  const int filled = WWTRKS.I(wwt::kFilled);
  if (filled == 1) line(" |-- /WWTRKS/ was last filled using MT objects ---|");
  else if (filled != 0) line(" |-- /WWTRKS/ was last filled using WW objects ---|");
  line(kEmpty);
  line(format(" |", A(8, WWQCDF[c]), " WW Track Selection Cuts:", X(15), "|"));
  line(" | ================================               |");
  line(format(" |      p_T >=", F(6, 3, tq(c, 1)), " GeV/c", X(24), "|"));
  line(format(" |        p <=", G(12, 3, tq(c, 2)), " GeV/c", X(18), "|"));
  line(format(" |     NHCJ >=", I(6, WWTQUA.I(4 * 2 + c)), X(30), "|"));
  line(format(" |     |d0| <=", F(6, 2, tq(c, 4)), " cm   ", X(24), "|"));
  line(format(" |     |z0| <=", F(6, 2, tq(c, 5)), " cm   ", X(24), "|"));
  line(format(" | chisq_2D <=", G(12, 3, tq(c, 6)), X(24), "|"));
  line(format(" | chisq_sz <=", G(12, 3, tq(c, 8)), X(24), "|"));
  line(format(" | |tan lam|<=", G(12, 3, tq(c, 7)), X(24), "|"));
  line(format(" |    ", F(5, 1, tq(c, 9)), " <= phi15 <=", F(5, 1, tq(c, 10)), X(22), "|"));
  line(format(" |     dp/p <=", F(8, 3, tq(c, 11)), X(28), "|"));
  line(format(" | |z0_unc| <=", G(12, 3, tq(c, 12)), " cm   ", X(18), "|"));
  for (int part = 0; part < 2; ++part) {
    line(kEmpty);
    line(part == 0 ? " | WW EB    selection cuts:                       |" : " | WW EE    selection cuts:                       |");
    line(" | ========================                       |");
    line(format(" |    E_raw >=", F(6, 3, eq(c, 1 + 3 * part)), " GeV/c", X(24), "|"));
    line(format(" |   E_corr >=", F(6, 3, eq(c, 2 + 3 * part)), " GeV/c", X(24), "|"));
    line(format(" |   Nblock >=", I(3, WWEQUA.I(4 * (2 + 3 * part) + c)), X(33), "|"));
  }
  line(kEmpty);
  line(" | WW HCAL  selection cuts:                       |");
  line(" | ========================                       |");
  line(format(" |  E_tower >=", G(12, 3, WWHQUA.R(c)), " GeV/c", X(18), "|"));
  line(kEmpty);
  line(" | WWTIDY hit cleaning:                           |");
  line(" | ====================                           |");
  line(WWLQUA.I(c) != 0 ? " |  WWTIDY is  enabled in WWSLCT                  |"
                        : " |  WWTIDY is disabled in WWSLCT                  |");
  line(kEmpty);
  line(" | WW FDET/SiW selection cuts:                    |");
  line(" | ========================                       |");
  line(format(" |  E_FE    >=", F(6, 3, fq(c, 1)), " GeV/c", X(24), "|"));
  line(format(" |  E_FK    >=", F(6, 3, fq(c, 2)), " GeV/c", X(24), "|"));
  line(format(" |  E_SW    >=", F(6, 3, fq(c, 3)), " GeV/c", X(24), "|"));
  line(kEmpty);
  line(kEdge);
}

namespace {

std::string chlh(int k) { return WWCHLH[k].empty() ? std::string(16, ' ') : WWCHLH[k]; }

void reference_lines(const char* what, int k) {
  line(what);
  line(format(" |  Using reference distributions for ", I(4, WWLHCM.I(kWwNomEcm)), "  GeV", X(3), "|"));
  line(format(" |      from directory //wwref/WW/", A(chlh(k)), "|"));
}

void print_cuts() {
  line(" | WW Photon selection cuts:                      |");
  line(" | =========================                      |");
  line(format(" |   N_block <", I(3, WWPHOO.I(1)), I(3, WWPHOO.I(2)), I(3, WWPHOO.I(3)), I(3, WWPHOO.I(4)),
              " goodEB, badEB, olap, EE|"));
  line(format(" |   NB_90   <", I(3, WWPHOO.I(5)), I(3, WWPHOO.I(6)), I(3, WWPHOO.I(7)), I(3, WWPHOO.I(8)),
              " goodEB, badEB, olap, EE|"));
  line(format(" |   Energy  <", F(6, 2, WWPHOO.R(9)), " in cone of angle", F(6, 2, WWPHOO.R(10)), "       |"));
  line(format(" | HCAL Energy <", F(6, 2, WWPHOO.R(11)), " if cos theta <", F(6, 2, WWPHOO.R(12)), "       |"));
  line(kEmpty);
  line(" | WW-->qqqq selection cuts:                      |");
  if (WW4QSE.I(12) == 1) {
    line(" | Cut-based selection (ZELM W-pair paper, 1996)  |");
    line(format(" |     N_ch >=", I(3, WW4QSE.I(1)), X(33), "|"));
    line(format(" |   N_clus >=", I(3, WW4QSE.I(2)), X(33), "|"));
    if (WW4QSE.I(11) > 0) line(format(" | Must be flagged as TKMH", X(24), "|"));
    else line(format(" | No TMKH requirement", X(22), "|"));
    line(format(" |     R_vis >", F(6, 3, WW4QSE.R(4)), X(30), "|"));
    line(format(" |     R_max <", F(6, 3, WW4QSE.R(3)), X(30), "|"));
    line(format(" |    R_miss <", F(7, 3, WW4QSE.R(5)), X(29), "|"));
    line(format(" | y34 (kT)  >", F(6, 4, WW4QSE.R(6)), X(30), "|"));
    line(format(" | Nmin (jet)>=", I(3, WW4QSE.I(7)), X(32), "|"));
    line(format(" | costh_mis <", F(6, 3, WW4QSE.R(8)), X(30), "|"));
    if (WW4QSE.R(10) > 0) {
      line(format(" |  Fit prob >", F(6, 3, WW4QSE.R(9)), X(30), "|"));
      line(format(" |  Fit mass >", F(7, 3, WW4QSE.R(10)), " GeV", X(25), "|"));
    }
  } else {
    reference_lines(" | Likelihood 'L' selection (ZELM note PN 1999)   |", 2);
    reference_lines(" | 'RL' event weights (ZELM note PN 2000)         |", 5);
    reference_lines(" | 'PC' projections/correlations (ZELM PN 2001)   |", 6);
  }
  line(kEmpty);
  line(" |  Z-->qq   selection cuts:                      |");
  line(format(" |     N_ch >=", I(3, WW2QSE.I(1)), X(33), "|"));
  line(format(" |   N_clus >=", I(3, WW2QSE.I(2)), X(33), "|"));
  const char* zq[7] = {" |     R_vis >", " |    R_miss <", " | R_v+0.75R_m>", " |       B_N <", " |     R_pho <",
                       " |     R_FD  <", " |     R_lept<"};
  for (int k = 0; k < 7; ++k) line(format(zq[k], F(6, 3, WW2QSE.R(3 + k)), X(k == 2 ? 29 : 30), "|"));
  line(format(" |     D^2   >", F(6, 1, WW2QSE.R(10)), X(30), "|"));
  line(kEmpty);
  line(" | WW-->qqlnu general selection cuts:             |");
  const int ql = WWQLSE.I(1);
  if (ql == 1) {
    line(" | Cut-based selection (ZELM W-pair paper, 1996)  |");
    line(format(" |     N_ch >=", I(3, WWQLSE.I(2)), X(33), "|"));
    line(format(" |   N_clus >=", I(3, WWQLSE.I(3)), X(33), "|"));
    if (WWQLSE.I(4) == 0) line(format(" | Lepton ID NOT required", X(25), "|"));
    else line(format(" | Lepton ID required", X(29), "|"));
    line(" | WW-->qqmunu selection cuts:                    |");
    line(format(" | p_lepton  >", F(6, 3, WWQMSE.R(1)), " x pmin", X(23), "|"));
    line(format(" | p_cone    <", F(6, 3, WWQMSE.R(2)), " GeV/c", X(24), "|"));
    line(format(" | R_vis     <", F(6, 3, WWQMSE.R(3)), X(30), "|"));
    line(format(" | R_vis     >", F(6, 3, WWQMSE.R(12)), X(30), "|"));
    line(format(" | R_mis     >", F(6, 3, WWQMSE.R(4)), X(30), "|"));
    line(format(" | |Ct_mis|  <", F(6, 3, WWQMSE.R(5)), X(30), "|"));
    if (WWQMSE.I(6) == 0) line(format(" | Z --> l rejection OFF ", X(25), "|"));
    else line(format(" | Z --> l rejection ON", X(27), "|"));
    line(format(" | y23       >", F(6, 3, WWQMSE.R(7)), X(30), "|"));
    line(format(" | Sum(Pt)   >", F(6, 2, WWQMSE.R(8)), X(30), "|"));
    line(format(" | |Ct_lep|  <", F(6, 3, WWQMSE.R(9)), X(30), "|"));
    line(format(" | R_gam     <", F(6, 2, WWQMSE.R(10)), X(30), "|"));
    line(format(" | Nmin (jet)>=", I(3, WWQMSE.I(11)), X(32), "|"));
    line(" | pmin = kinematic minimum for Ebeam>82 GeV      |");
    line(" | pmin = beam energy       for Ebeam<82 GeV      |");
    line(" | WW-->qqenu selection cuts:                     |");
    line(format(" | p_lepton  >", F(6, 3, WWQESE.R(1)), " x pmin", X(23), "|"));
    line(format(" | p_cone    <", F(6, 3, WWQESE.R(2)), " GeV/c", X(24), "|"));
    line(format(" | R_vis     <", F(6, 3, WWQESE.R(3)), X(30), "|"));
    line(format(" | R_vis     >", F(6, 3, WWQESE.R(14)), X(30), "|"));
    line(format(" | R_mis     >", F(6, 3, WWQESE.R(4)), X(30), "|"));
    line(format(" | |Ct_mis|  <", F(6, 3, WWQESE.R(5)), X(30), "|"));
    if (WWQESE.I(6) == 0) line(format(" | Z --> l rejection OFF ", X(25), "|"));
    else line(format(" | Z --> l rejection ON", X(27), "|"));
    line(format(" | y23       >", F(6, 3, WWQESE.R(7)), X(30), "|"));
    line(format(" | Sum(Pt)   >", F(6, 2, WWQESE.R(8)), X(30), "|"));
    line(format(" | |Ct_lep|  <", F(6, 3, WWQESE.R(9)), X(30), "|"));
    if (WWQESE.R(10) <= 0) line(" |   No cut on electron cluster energy required   |");
    else line(format(" | E_lepton  >", F(6, 3, WWQESE.R(10)), " x pmin", X(23), "|"));
    if (WWQESE.R(13) > 0) {
      line(" |   Energy cut is applied to track momentum for  |");
      line(format(" |  |Ct_lep| > ", F(6, 3, WWQESE.R(13)), X(29), "|"));
    }
    line(format(" | R_gam     <", F(6, 2, WWQESE.R(11)), X(30), "|"));
    line(format(" | Nmin (jet)>=", I(3, WWQESE.I(12)), X(32), "|"));
    line(" | WW-->qqtaunu ('traditional') selection cuts:   |");
    line(WWQTSE.I(1) == 1 ? " | Traditional tau id is the default              |"
                          : " | Likelihood  tau id is the default              |");
    line(format(" | R_vis     <", F(6, 3, WWQTSE.R(2)), X(30), "|"));
    line(format(" | R_vis     >", F(6, 3, WWQTSE.R(16)), X(30), "|"));
    line(format(" | R_mis     >", F(6, 3, WWQTSE.R(3)), X(30), "|"));
    line(format(" | |Ct_mis|  <", F(6, 3, WWQTSE.R(4)), X(30), "|"));
    line(format(" | y23       >", F(6, 3, WWQTSE.R(5)), X(30), "|"));
    line(format(" | Nmin (jet)>=", I(3, WWQTSE.I(6)), X(32), "|"));
    if (WWQTSE.R(7) < 0) line(" | Nmin association from kt jet finder            |");
    else line(format(" | Nmin from cone, half angle ", F(6, 2, WWQTSE.R(7)), " degrees", X(6), "|"));
    line(format(" | IIMASK used", X(1), I(9, WWQTSE.I(11)), X(26), "|"));
    line(WWQTSE.I(12) < 1 ? " | Likelihood tau-id allows conversions           |"
                          : " | Likelihood tau-id removes conversions          |");
    line(format(" | R_vis for likelihood tau-id <", F(6, 3, WWQTSE.R(13)), X(12), "|"));
    line(format(" | In likelihood tauid:    L > ", F(6, 3, WWQTSE.R(14)), X(13), "|"));
  } else if (ql == 3) {
    line(" | Likelihood selection (ZELM note PN 1999)       |");
    line(format(" |  Using reference distributions for ", I(4, WWLHCM.I(kWwNomEcm)), "  GeV", X(3), "|"));
    line(format(" |      from directory //wwref/WW/", A(chlh(3)), "|"));
    line(format(" |      from directory //wwref/WW/", A(chlh(4)), "|"));
  } else {
    line(" | TGC style qqlnu analysis is default            |");
  }
  line(kEmpty);
  line(" | WWFIT parameters                               |");
  line(format(" |   NITMAX  =", I(3, WWFCTL.I(wwfctl::kNitmax)), X(33), "|"));
  line(format(" |     Prob >=", F(6, 3, WWFCTL.R(wwfctl::kProbCut)), X(30), "|"));
  line(format(" |    ALMIN  =", E(9, 2, WWFCTL.R(wwfctl::kCard)), X(27), "|"));
  line(format(" |   DCHIKC  =", E(9, 2, WWFCTL.R(wwfctl::kCard + 2)), X(27), "|"));
  line(format(" |   DCHITC  =", E(9, 2, WWFCTL.R(wwfctl::kCard + 3)), X(27), "|"));
  line(format(" |   DCHIKT  =", E(9, 2, WWFCTL.R(wwfctl::kCard + 4)), X(27), "|"));
  line(format(" |   DCHIK   =", E(9, 2, WWFCTL.R(wwfctl::kCard + 5)), X(27), "|"));
  line(kEmpty);
  line(" | WWFIX mode                                     |");
  switch (WWFIXC.I(wwc::kFixSmear)) {
    case 0: line(" | WWFIX will call WWFIXX in scaling mode         |"); break;
    case 1: line(" | WWFIX will call WWFIXX in smearing mode        |"); break;
    case 2: line(" | WWFIX will call WWFIXX in double smearing mode |"); break;
    default:
      line(format(A(" | WWFIX will call WWFIXX with ISMR="), I(12, WWFIXC.I(wwc::kFixSmear)), A("  |")));
      break;
  }
  line(kEdge);
}

}  // namespace

void WWSETR() {
  int ierr = 0;
  WWQCUT("LOAD", ierr);
  WWQCPR(1);
  print_cuts();
  for (int k = 0; k < 6; ++k) WWFCTL.setD(1 + 2 * k, WWFCTL.R(15 + k));
  WWLHFI("O", ierr);
  if (ierr != 0) {
    REPORT("WWSETR", 1, Severity::warning,
           "Problem opening LHref file, likelihood event selections should not be used!");
  } else {
    WWLHIN(ierr);
    if (ierr != 0)
      REPORT("WWSETR", 2, Severity::warning,
             format("Initialisation problem, some likelihood selections", " unreliable/unavailable at nominal Ecm=",
                    I(3, WWLHCM.I(kWwNomEcm)), " GeV"));
    WWLHFI("C", ierr);
    if (ierr != 0) REPORT("WWSETR", 3, Severity::warning, "Problem CLOSEing LHref file...?");
  }
  WWBOOK();
  WWLLSR();
  WWTNSR();
  WWLNSR();
  WWLVSR();
  WW4QSR();
  WWJLSR();
}

void WWTNSR() {
  if (WWHIST.I(15) == 0) return;
  std::string dir = "//PAWC/WW/QQTN";
  HCDIR(dir, " ");
  static const char* kTags[21] = {"Run",      "Event",    "Itype",    "Nct",      "Nec",      "Iselqqln",
                                  "Iselqqqq", "Iselqqtn", "t_rmis",   "t_rvis",   "t_ctmis",  "t_y23",
                                  "t_njmin",  "t_qqang",  "t_esum10", "t_ntrk10", "t_nclu10", "t_esum20",
                                  "t_ntrk20", "t_nclu20", "t_njmn10"};
  std::vector<std::string> tags(kTags, kTags + 21);
  HBOOKN(1, "WW (qq taunu, 'traditional')", 21, "//HISTO/WW/QQTN", 10000, tags);
}
