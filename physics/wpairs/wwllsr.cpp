// The l nu l nu run set-up: ntuple 2 when its histogram group is on, and
// the table of the selection's quality, multiplicity and per-class cuts.
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "physics/wpairs/wpairs.hpp"

using fortran::F;
using fortran::G;
using fortran::I;
using fortran::X;
using fortran::format;

void WWLLSR() {
  if (WWHIST.I(14) != 0) {
    static const char* const kTags[130] = {
        "RUN",    "EVENT",  "EBEAM",  "I4FCOD", "IMC1",   "PXMC1",  "PYMC1",  "PZMC1",  "IWAY",   "NLCTRK",
        "NLECAL", "NLJET",  "PX1",    "PY1",    "PZ1",    "E1",     "M1",     "PX2",    "PY2",    "PZ2",
        "E2",     "M2",     "PX3",    "PY3",    "PZ3",    "E3",     "M3",     "ELPHOT", "PID1",   "PID2",
        "PID3",   "NCTRK1", "NCTRK2", "NCTRK3", "NFOMU",  "JMUMSK", "NVEMU",  "COSVMU", "PHIVMU", "OPMX",
        "ECLUS1", "COSTHE", "PHIE",   "ACSMAX", "ACSMIN", "X1",     "X2",     "RSUM",   "RMVIS",  "RMMIS",
        "ACOL",   "ACOP",   "XT",     "COSMIP", "XA",     "COSMIA", "RGAMMA", "MSK1",   "MSK2",   "MSK3",
        "MSK4",   "MSK5",   "MSK6",   "MSKPRO", "Q1",     "Q2",     "Q3",     "EECAL",  "ECAL1",  "ECAL2",
        "ECAL3",  "NECAL1", "NECAL2", "NECAL3", "STATUS", "NFOHA",  "JHAMSK", "NVEHA",  "COSVHA", "PHIVHA",
        "EVHA",   "SIHI1",  "SIHO1",  "SIHI2",  "SIHO2",  "TOF1",   "IMIPVE", "QTILE5", "EGCMAX", "XSWFD",
        "NVSWMP", "GCPHI",  "IMC2",   "PXMC2",  "PYMC2",  "PZMC2",  "IMC3",   "PXMC3",  "PYMC3",  "PZMC3",
        "IMC4",   "PXMC4",  "PYMC4",  "PZMC4",  "DPP1",   "CHIR1",  "NHCV1",  "KSIG1",  "DPP2",   "CHIR2",
        "NHCV2",  "KSIG2",  "DPP3",   "CHIR3",  "NHCV3",  "KSIG3",  "KCLASS", "SIHI3",  "SIHO3",  "IMIPL",
        "IMIPR",  "DTHVMU", "DPHVMU", "NEXZ",   "NEYZ",   "TDKMC1", "TDKMC2", "TDKMC3", "TDKMC4", "NTUPLE"};
    std::vector<std::string> tags;
    for (const char* t : kTags) {
      std::string s = t;
      s.resize(8, ' ');
      tags.push_back(s);
    }
    // The group's directory, made by WWBOOK (made here when the switch was
    // set without it); the caller's directory stays current.
    std::string here;
    HCDIR(here, "R");
    hbook::enter_directory("WW/LNLN");
    HBOOKN(2, "WW (lnu lnu)", 130, "//HISTO/WW/LNLN", 10000, tags);
    HCDIR(here, " ");
  }
  WWQCPR(4);
  print_line(" | WWLNLN Multiplicity cuts:                      |");
  print_line(" | ========================                       |");
  print_line(format(" |     ", I(3, WWLLSE.I(1)), " <= N_ch <= ", I(3, WWLLSE.I(2)), X(25), "|"));
  print_line(format(" |      N_ch + N_clus  <= ", I(4, WWLLSE.I(3)), X(20), "|"));
  print_line(format(" |      N_jet  <= ", I(4, WWLLSE.I(4)), X(28), "|"));
  print_line(" | WWLNLN selection cuts:                         |");
  print_line(" | ========================                       |");
  static const char* const kLabel[21] = {"ACOP   ", "ACOL   ", "X1     ", "X2     ", "RSUM   ", "XT     ",
                                         "AMAX   ", "AMIN   ", "MVIS   ", "BTB    ", "COSP   ", "COSA   ",
                                         "ZCUT   ", "RGAM   ", "SPMI   ", "SPMA   ", "SPAC   ", "EXTR   ",
                                         "JNTR   ", "Q1Q2   ", "XA     "};
  for (int r = 1; r <= 21; ++r) {
    fortran::Line l;
    l << " |  " << kLabel[r - 1];
    for (int k = 8 * r - 7; k <= 8 * r; ++k) l << X(2) << F(8, 3, WWLLCT.R(k));
    l << X(3) << "|";
    print_line(l.str());
  }
  print_line(
      format(" | ", G(12, 3, WWLLCT.R(wwc::kOpmx)), " <= CV OPMX <=", F(8, 5, WWLLCT.R(wwc::kOpmx + 1)), X(13), "|"));
  print_line(format(" |  max(Eclus) (GeV) > ", F(7, 3, WWLLCT.R(wwc::kEclus)), X(20), "|"));
  print_line(format(" |  Bhabha cut  max(xclus) < ", F(7, 3, WWLLCT.R(wwc::kEclus + 1)), X(14), "|"));
  print_line(" +------------------------------------------------+");
}
