// CE and CA run set-up: the selection of track sets, associations,
// histograms, geometry and particle, the simulation's structures, the
// constants banks, the printed cuts and the histograms.
#include <algorithm>
#include <vector>

#include "geant/geant.hpp"
#include "hbook/hbook.hpp"
#include "tracking/vertex/ce/ceutil.hpp"

using namespace ce::detail;
using fortran::F;
using fortran::I;

namespace {

bool blank(int32_t w) { return w == 0 || w == holl("    "); }
std::string key(int32_t w) { return blank(w) ? "    " : text(w); }

// (' prefix',6(1X,A4)) with the listed keys.
std::string listed(const std::string& prefix, const std::vector<std::string>& keys) {
  std::string s = prefix;
  for (const std::string& k : keys) s += " " + k;
  return s;
}

void select_sets(int lcdc) {
  std::vector<std::string> keys;
  bool any = false;
  for (int k = 0; k < 2; ++k) any = any || !blank(CCE.I(cce::kExtrap + k));
  if (any) {
    int n = 0;
    for (int k = 0; k < 2; ++k) keys.push_back(key(CCE.I(cce::kExtrap + k)));
    print_line(listed(" CE to extrapolate ", keys));
    for (int k = 0; k < 2; ++k) {
      const int32_t w = CCE.I(cce::kExtrap + k);
      if (blank(w)) continue;
      if (w == holl("CT  ")) {
        CCE.I(cce::kCT) = ++n;
      } else if (w == holl("CF  ")) {
        CCE.I(cce::kCF) = ++n;
      } else {
        REPORT("CESETR", 5, Severity::warning, " CEEXTRAP: Process " + key(w) + " not known");
      }
    }
    return;
  }
  if (iw(lcdc, 10) != 0) {
    if (iw(lcdc, 4) != 0) CCE.I(cce::kCT) = 1, keys.push_back("CT  ");
    if (iw(lcdc, 6) != 0) CCE.I(cce::kCF) = 2, keys.push_back("CF  ");
  }
  print_line(listed(" CE to extrapolate ", keys));
}

void select_associations(int lcdc) {
  static const char* kKeys[4] = {"TOF ", "ECAL", "HCAL", "MUON"};
  std::vector<std::string> keys;
  bool any = false;
  for (int k = 0; k < 4; ++k) any = any || !blank(CCE.I(cce::kAssoc + k));
  if (any) {
    for (int k = 0; k < 4; ++k) keys.push_back(key(CCE.I(cce::kAssoc + k)));
    print_line(listed(" CE to associate   ", keys));
    int n = 0;
    for (int k = 0; k < 4; ++k) {
      const int32_t w = CCE.I(cce::kAssoc + k);
      if (blank(w)) continue;
      bool known = false;
      for (int j = 0; j < 4; ++j) {
        if (w == holl(kKeys[j])) {
          CCE.I(cce::kTOF + j) = ++n;
          known = true;
        }
      }
      if (!known) print_line(" CEASSOC: Process " + key(w) + " not known");
    }
    return;
  }
  if (iw(lcdc, 11) != 0 && (iw(lcdc, 4) != 0 || iw(lcdc, 6) != 0)) {
    for (int j = 0; j < 4; ++j) CCE.I(cce::kTOF + j) = j + 1, keys.push_back(kKeys[j]);
  }
  print_line(listed(" CE to associate   ", keys));
}

void select_histograms() {
  static const char* kKeys[5] = {"EXTR", "TOF ", "ECAL", "HCAL", "MUON"};
  std::vector<std::string> keys;
  for (int k = 0; k < 5; ++k) keys.push_back(key(CCE.I(cce::kHists + k)));
  print_line(listed(" CE histograms for ", keys));
  for (int k = 0; k < 5; ++k) {
    const int32_t w = CCE.I(cce::kHists + k);
    if (blank(w)) continue;
    bool known = false;
    for (int j = 0; j < 5; ++j) {
      if (w == holl(kKeys[j])) {
        CCE.I(cce::kHEXTR + j) = 1;
        CCE.I(cce::kHistOn) = 1;
        known = true;
      }
    }
    if (!known) REPORT("CESETR", 16, Severity::warning, " CEHISTS: Key     " + key(w) + " not known");
  }
}

void select_geometry() {
  const int32_t g = CCE.I(cce::kGeom);
  if (!blank(g)) {
    print_line(" CE geometry is     " + key(g));
    if (g == holl("FULL")) {
      CCE.I(cce::kFULL) = 1;
      print_line(" FULL geometry has been selected via FFREAD");
    } else if (g == holl("FAST")) {
      CCE.I(cce::kFAST) = 1;
      print_line(" FAST geometry has been selected via FFREAD");
    } else if (g == holl("SMEA")) {
      CCE.I(cce::kSMEAR) = 1;
      print_line(" SMEAR geometry has been selected via FFREAD");
    } else {
      print_line(" Call the author -- he has no idea how your geometry has been selected");
    }
    return;
  }
  int nbank = 0, ndata = 0, nlink = 0, ntotal = 0;
  if (live(GCLINK.JVOLUM)) QVSIZE(GCLINK.JVOLUM, "    ", nbank, ndata, nlink, ntotal);
  if (nbank == 0) {
    CCE.I(cce::kSMEAR) = 1;
    print_line(" SMEAR geometry has been selected automatically");
  } else if (nbank < 1000) {
    CCE.I(cce::kFAST) = 1;
    print_line(" FAST geometry has been selected automatically");
  } else if (nbank > 1000) {
    CCE.I(cce::kFULL) = 1;
    print_line(" FULL geometry has been selected automatically");
  } else {
    print_line(" Call the author -- he has no idea how your geometry has been selected");
  }
}

// Names 13 to a line, (1X,A4,12A5).
void print_names(const std::vector<std::string>& names) {
  for (size_t k = 0; k < names.size(); k += 13) {
    std::string s;
    for (size_t j = k; j < std::min(names.size(), k + 13); ++j) s += " " + names[j];
    print_line(s);
  }
}

void entry_volumes() {
  struct Vol {
    const char* name;
    int det;
  };
  static const Vol kFast[] = {{"TB  ", can::TB}, {"PB  ", can::PB}, {"PE  ", can::PE}, {"EB  ", can::EB}, {"EE  ", can::EE},
                              {"HB  ", can::HX}, {"HE  ", can::HE}, {"HP  ", can::HP}, {"MB  ", can::MB}, {"ME  ", can::ME}};
  static const Vol kFull[] = {{"TPHI", can::TB}, {"PBP ", can::PB}, {"PEBC", can::PE}, {"EBP ", can::EB}, {"EE  ", can::EE}, {"HB  ", can::HX},
                              {"HBA1", can::HB}, {"HBA2", can::HB}, {"HBB1", can::HB}, {"HBB2", can::HB}, {"HBC1", can::HB}, {"HBC2", can::HB},
                              {"HBD1", can::HB}, {"HBD2", can::HB}, {"HBA9", can::HB}, {"HBB9", can::HB}, {"HBC9", can::HB}, {"HBD9", can::HB},
                              {"HEC ", can::HE}, {"HPDE", can::HP}, {"MB  ", can::MB}, {"MEL ", can::ME}, {"MER ", can::ME}, {"ME  ", can::ME}};
  const bool full = CCE.I(cce::kFULL) == 1;
  const Vol* v = full ? kFull : kFast;
  const int n = full ? 24 : 10;
  print_line(" CE may store information on the track interections");
  print_line(" on entry to the following SZELM volumes");
  for (int k = can::kNVol; k <= 64; ++k) CANAME.I(k) = 0;
  CANAME.I(can::kNVol) = n;
  std::vector<std::string> names;
  for (int k = 0; k < n; ++k) {
    CANAME.I(can::kVolumes + k) = holl(v[k].name);
    CANAME.I(can::kDetOf + k) = v[k].det;
    names.push_back(v[k].name);
  }
  CECOMM.I(cec::kStopIndex) = full ? 22 : 10;
  print_names(names);
  print_line(" CE will retain the point or first crossing for:");
  std::vector<std::string> dets;
  for (int k = 0; k < 14; ++k) dets.push_back(text(CANAME.I(can::kNames + k)));
  print_names(dets);
}

void particle() {
  const int32_t m = CECOMM.I(cec::kMassKey);
  if (m == holl("MUON")) {
    CECOMM.R(cec::kMass) = CECOMM.R(cec::kMuMass);
    print_line(" CE will extrapolate particles as MUONs.");
  } else if (m == holl("PROT")) {
    CECOMM.R(cec::kMass) = CECOMM.R(cec::kPMass);
    print_line(" CE will extrapolate particles as PROTons.");
    REPORT("CESETR", 27, Severity::warning, " CE does not have full details of hadronic energy");
    REPORT("CESETR", 28, Severity::warning, " loss processes - contact the author if you really");
    REPORT("CESETR", 29, Severity::warning, " want to know what you have to do.");
  } else {
    REPORT("CESETR", 30, Severity::fatal, " CEMASS key " + key(m) + " is not valid.");
  }
}

void simulation_structures() {
  const int lrung = GCLINK.JRUNG;
  if (!live(lrung)) {
    print_line(" The Geant RUNG data structure is not present.");
    print_line(" The CE processor needs the RUNG bank");
  } else {
    print_line(" The ZELM detector is described by the GEANT 'INIT' data structure:");
    print_line(fortran::format(" using 'INIT' structure dated", I(7, iw(lrung, 11)), " at", I(5, iw(lrung, 12)), "."));
    print_line(fortran::format(" using 'INIT' structure from Geant", F(7, 4, rw(lrung, 21)), " and Zebra",
                               F(7, 4, rw(lrung, 22)), "."));
    if (rw(lrung, 21) < 3.15f)
      REPORT("CESETR", 34, Severity::warning, fortran::format(" You have old data structures from Geant", F(7, 4, rw(lrung, 21)), "."));
  }
  if (CCE.I(cce::kSMEAR) == 1) return;
  const int lmate = GCLINK.JMATE;
  bool wrong = false, missing = false;
  for (int k = 1; k <= ns(lmate); ++k) {
    const int lma = link(lmate, k);
    if (!live(lma)) continue;
    const int lr = link(lma, 16), lc = link(lma, 18);
    if (!live(lr) || !live(lc)) {
      missing = true;
    } else if (nd(lr) != 182 || nd(lc) != 546) {
      wrong = true;
    }
  }
  if (wrong) {
    REPORT("CESETR", 82, Severity::info, " CE requires the MUON energy loss and stopping");
    REPORT("CESETR", 83, Severity::info, " range tables for the MATErial in the ZELM    ");
    REPORT("CESETR", 84, Severity::info, " detector. These are required in the form used");
    REPORT("CESETR", 85, Severity::info, " by Geant version 3.15. You have tables which ");
    REPORT("CESETR", 86, Severity::info, " are the wrong size - contact the CE author");
    REPORT("CESETR", 86, Severity::info, " if you have genuinely modified the tables.    ");
    REPORT("CESETR", 92, Severity::fatal, " INIT structure is not the Geant 3.15 default.");
  } else if (missing) {
    REPORT("CESETR", 87, Severity::info, " You have MATErials without MEDIa data, this is");
    REPORT("CESETR", 88, Severity::info, " acceptable if you do not track particles therein.");
    REPORT("CESETR", 89, Severity::warning, " MATE banks with no MEDIa or range tables.");
  }
}

void constants_banks() {
  const int lcdc = RCLINK.I(lk::kCDC);
  if (live(lcdc) && ns(lcdc) >= 11) {
    int32_t sup = lcdc;
    if (!live(link(lcdc, 10))) MZBOOK(ixcons(), RCLINK.I(66), sup, -10, "CEC ", 0, 0, 10, 1, 0);
    RCLINK.I(66) = link(RCLINK.I(lk::kCDC), 10);
    sup = RCLINK.I(lk::kCDC);
    if (!live(link(sup, 11))) MZBOOK(ixcons(), RCLINK.I(67), sup, -11, "CAC ", 0, 0, 80, 1, 0);
    RCLINK.I(67) = link(RCLINK.I(lk::kCDC), 11);
  }
  CECOMM.I(cec::kMaxSteps) = static_cast<int>(CECOMM.R(cec::kParams + 2));
}

void print_cuts() {
  print_line(" Cuts for CE processor.");
  print_line(" ");
  struct Row {
    const char* label;
    float v;
    const char* what;
  } rows[] = {
      {" CEPTMIN     ", CECOMM.R(cec::kPtMin), " minimum Pt for CE to start tracking"},
      {" CEPPMIN     ", CECOMM.R(cec::kPMin), " minimum momentum for CE start tracking"},
      {" CEPARAMS  1 ", CECOMM.R(cec::kParams), " minimum energy, below which tracking stops"},
      {" CEPARAMS  2 ", CECOMM.R(cec::kParams + 1), " maximum length, until tracking is stopped"},
      {" CEPARAMS  3 ", CECOMM.R(cec::kParams + 2), " maximum steps,  until tracking is stopped"},
      {" CEPARAMS  4 ", CECOMM.R(cec::kParams + 3), " maximum time,   until tracking is stopped"},
  };
  for (const Row& r : rows) print_line(fortran::format(r.label, F(9, 4, r.v), r.what));

  const int lcac = RCLINK.I(67);
  if (live(lcac))
    for (int k = 1; k <= 80; ++k) Q(lcac + k) = CACUTS.R(k);
  print_line(" Cuts for CA associations            Dtheta    Dphi");
  struct Pair {
    const char* label;
    int word;
  } pairs[] = {{"Time of Flight Barrel          TB", 1},  {"Electromagnetic Barrel         EB", 21},
               {"Electromagnetic Endcap         EE", 23}, {"Presampler      Barrel         PB", 25},
               {"Presampler      Endcap         PE", 27}, {"Hadron          Barrel         HB", 41},
               {"Hadron          Endcap         HE", 43}, {"Hadron          Poletip        HP", 45},
               {"Muon Barrel Direction          MB", 61}, {"Muon Barrel Position           MB", 63},
               {"Muon Endcap Position           ME", 67}, {"MM   200 Position & Direction  HB", 69},
               {"MM  2000 Position & Direction  HP", 71}, {"MM 20000 dY and dY/dZ slope    HE", 73}};
  for (const Pair& p : pairs)
    print_line(fortran::format(" ", p.label, " ", F(8, 4, CACUTS.R(p.word)), F(8, 4, CACUTS.R(p.word + 1))));

  if (CRO.I(cro::kDebug) > 0) {
    static const char* kGroup[4] = {"TOF ", "ECAL", "HCAL", "MUON"};
    for (int g = 0; g < 4; ++g) {
      for (int half = 0; half < 2; ++half) {
        fortran::Line l;
        l << (half == 0 ? std::string(" CE CAcuts in ") + kGroup[g] : std::string("                   "));
        for (int k = 1; k <= 10; ++k) l << fortran::X(1) << F(7, 3, CACUTS.R(20 * g + 10 * half + k));
        print_line(l.take());
      }
    }
  }
}

void debug_card() {
  if (CECOMM.I(cec::kDebugCard) == 0) return;
  if (CECOMM.I(cec::kDebugCard + 4) == 0) CECOMM.I(cec::kDebugCard + 4) = CECOMM.I(cec::kDebugCard + 3);
  print_line(fortran::format(" CE debug level", I(3, CECOMM.I(cec::kDebugCard)), " for Run/Event",
                             I(8, CECOMM.I(cec::kDebugCard + 1)), I(8, CECOMM.I(cec::kDebugCard + 2)), " Tracks",
                             I(4, CECOMM.I(cec::kDebugCard + 3)), " to", I(4, CECOMM.I(cec::kDebugCard + 4)),
                             "(0 implies all)"));
}

void book2(int id, const char* title, int nx, float x1, float x2, int ny, float y1, float y2) {
  HBOOK2(id, title, nx, x1, x2, ny, y1, y2, 0);
  HBPRO(id, 0);
}

void book_histograms() {
  if (CCE.I(cce::kHistOn) != 1) return;
  HCDIR("//PAWC", " ");
  HMDIR("CE", "S");
  if (CCE.I(cce::kHEXTR)) {
    HCDIR("//PAWC/CE", " ");
    HMDIR("CEEXTRAP", "S");
    HBOOK1(1, "MOMENTUM OF CT TRACKS", 50, 0, 50, 0);
    HBOOK1(2, "PT OF CT TRACKS", 50, 0, 50, 0);
    book2(3, "THETA VS. PHI OF CT TRACKS", 32, 0, 3.2f, 32, 0, 6.4f);
    HBOOK1(4, "X OF PCA", 50, -0.5f, 0.5f, 0);
    HCOPY(4, 5, "Y OF PCA");
    HBOOK1(6, "Z OF PCA", 50, -10, 10, 0);
  }
  if (CCE.I(cce::kHTOF)) {
    HCDIR("//PAWC/CE", " ");
    HMDIR("TOF", "S");
    book2(1, "DT VS. DP CTEX--TBBA / CUT 21 VS. 22", 50, -0.5f, 0.5f, 50, -0.5f, 0.5f);
    HBOOK1(10, "WEIGHT FOR CT-TB ASSOCIATION", 20, 0, 1, 0);
  }
  if (CCE.I(cce::kHECAL)) {
    HCDIR("//PAWC/CE", " ");
    HMDIR("ECAL", "S");
    book2(1, "DT VS. DP CTEX--EMCL(EB) / CUT 41 VS. 42", 50, -0.5f, 0.5f, 50, -0.5f, 0.5f);
    book2(2, "DT VS. DP CTEX--EMCL(EE) / CUT 43 VS. 44", 50, -0.5f, 0.5f, 50, -0.5f, 0.5f);
    book2(3, "DT VS. DP CTEX--PBGC / CUT 45 VS. 46", 50, -0.5f, 0.5f, 50, -0.5f, 0.5f);
    book2(4, "DT VS. DP CTEX--PEGC / CUT 47 VS. 48", 50, -0.5f, 0.5f, 50, -0.5f, 0.5f);
    HBOOK1(10, "WEIGHT FOR CT-EM ASSOCIATION", 20, 0, 1, 0);
    HBOOK1(20, "WEIGHT FOR CT-PR ASSOCIATION", 20, 0, 1, 0);
  }
  if (CCE.I(cce::kHHCAL)) {
    HCDIR("//PAWC/CE", " ");
    HMDIR("HCAL", "S");
    book2(1, "DT VS. DP CTEX--HBPC / CUT 61 VS. 62", 50, -0.5f, 0.5f, 50, -0.5f, 0.5f);
    book2(6, "DT VS. DP CTEX--HEPC / CUT 63 VS. 64", 50, -0.5f, 0.5f, 50, -0.5f, 0.5f);
    book2(11, "DT VS. DP CTEX--HPPS / CUT 65 VS. 66", 50, -0.5f, 0.5f, 50, -0.5f, 0.5f);
    HBOOK1(20, "WEIGHT FOR CT-HC ASSOCIATION", 20, 0, 1, 0);
  }
  if (CCE.I(cce::kHMUON)) {
    HCDIR("//PAWC/CE", " ");
    HMDIR("MUON", "S");
    book2(1, "DTHETA VS. DPHI CTEX--MUTR(MB) / CUT 81 VS. 82", 50, -0.5f, 0.5f, 50, -0.5f, 0.5f);
    HCOPY(1, 3, "DT VS. DP CTEX--MUTR(MB) / CUT 83 VS. 84");
    HBOOK1(4, "WEIGHT CT-MB", 20, 0, 1, 0);
    book2(6, "DTHETA VS. DPHI CTEX--MUTR(ME) / CUT 85 VS. 86", 50, -0.5f, 0.5f, 50, -0.5f, 0.5f);
    HCOPY(6, 8, "DT VS. DP CTEX--MUTR(ME) / CUT 87 VS. 88");
    HBOOK1(9, "WEIGHT CT-ME", 20, 0, 1, 0);
    book2(11, "DPHI POSN VS. DIRN CTEX--HBMU / CUT 89 VS. 90", 50, -1, 1, 50, -1, 1);
    HBOOK1(12, "DT CTEX--HBMU", 50, -0.5f, 0.5f, 0);
    HBOOK1(14, "WEIGHT CT-HBMU", 20, 0, 1, 0);
    book2(21, "DPHI POSN VS. DIRN CTEX--HPMU / CUT 91 VS. 92", 50, -0.5f, 0.5f, 50, -0.5f, 0.5f);
    HBOOK1(24, "WEIGHT CT-HPMU", 20, 0, 1, 0);
    book2(31, "DY VS. DSLOPE CTEX--HEMU", 20, -20, 20, 50, -1, 1);
    HBOOK1(34, "WEIGHT CT-HEMU", 20, 0, 1, 0);
  }
  HCDIR("//PAWC", " ");
}

}  // namespace

void CESETR() {
  const int lcdc = RCLINK.I(lk::kCDC);
  for (int k = cce::kCT; k <= cce::kFULL + 2; ++k) CCE.I(k) = 0;
  print_line(" Setting run parameters for the CA and CE Processors.");
  select_sets(lcdc);
  select_associations(lcdc);
  select_histograms();
  select_geometry();
  if (CCE.I(cce::kFULL) == 1 || CCE.I(cce::kFAST) == 1) {
    entry_volumes();
  } else {
    CANAME.I(can::kNVol) = 0;
    CECOMM.I(cec::kStopIndex) = 0;
  }
  particle();
  simulation_structures();
  constants_banks();
  print_cuts();
  debug_card();
  book_histograms();
}
