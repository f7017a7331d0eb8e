// Stand-in for the l nu l nu run set-up until the histogram set-up is
// built: books ntuple 2 when the LNLN switch is on (no cut table yet).
#include <string>
#include <vector>

#include "hbook/hbook.hpp"
#include "physics/wpairs/wpairs.hpp"

void WWLLSR() {
  if (WWHIST.I(14) == 0) return;
  static const char* kTags[130] = {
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
  hbook::enter_directory("WW/LNLN");
  HBOOKN(2, "WW (lnu lnu)", 130, "//HISTO/WW/LNLN", 10000, tags);
  HCDIR("//PAWC", " ");
}
