// The trigger and pre-trigger signal names and group titles.
#include <initializer_list>

#include "calib/tr/tr.hpp"

namespace {

std::string pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

template <size_t N>
void put(std::array<std::string, N>& t, int first, std::initializer_list<const char*> names) {
  int s = first;
  for (const char* n : names) t[static_cast<size_t>(s++)] = pad(n, 8);
}

template <size_t N>
void put_numbered(std::array<std::string, N>& t, int first, int last, const char* stem, int from) {
  for (int s = first; s <= last; ++s) t[static_cast<size_t>(s)] = pad(stem + std::to_string(from + s - first), 8);
}

}  // namespace

void TRINCH() {
  auto& t = TRCINC.name;
  t[0] = pad("-unused-", 8);
  put(t, 1, {"TM1",      "TM2",      "TM3",      "TBM1",     "TBM2",     "TBM3",     "VXH",
             "J1H",      "J2H",      "J3H",      "VETOSTAR", "TOCJHV",   "CV1",      "CJ1",
             "TOFMNY7",  "TOFOR",    "TOFMANY",  "TOFMUL",   "QUARK",    "MONOPOL",  "TOFMHI",
             "EBTPHI",   "TOVCV",    "TOV2V2",   "TOVADJ",   "TOVU",     "EBTOTLO",  "EBTOTHI",
             "EB1",      "TBEBS",    "EELRLO",   "EELLO",    "EERLO",    "EELHI",    "EERHI",
             "EELTPH",   "EERTPH",   "EEPRLR",   "EBWEDGE",  "DUMMY 40", "MBH",      "MEL",
             "MER",      "MELR",     "DUMMY 46", "DUMMY 46", "FDFARA",   "FDHIOR",   "FDGCLT",
             "FDGCRT",   "FDSUM",    "FDSEG",    "FDSCSU",   "FDSCSE",   "FDSUMA",   "FDSEGA",
             "FDSCSUA",  "FDSCSEA",  "FDFAR",    "FDSPEC",   "LCALLO",   "RCALLO",   "FDGCL",
             "FDGCR",    "HBLOC",    "HEPLOC",   "HELOC",    "HPLOC",    "HBTOT",    "HETOT",
             "TPTTL_1",  "TPTTR_1",  "BXRSA",    "PRETRACC", "SWONLY",   "BXRTST",   "CJLASER",
             "PX",       "BXR",      "DUMMY 80", "TPTTTO",   "TPTTEM",   "TPTTHA",   "TPTTMU",
             "TPTOEM",   "TPTOHA",   "TPTOMU",   "TPEMMU",   "TPHAMU",   "TPTOEB",   "TPTTB",
             "TPTT1",    "TPTT2",    "TPTO1",    "TPTO2",    "TPEMB",    "TPEM1",    "TPEM2",
             "TPHAB",    "TPHA1",    "TPHA2",    "TPMUB",    "TPMU1",    "TPMU2",    "DUMMY105",
             "TPTTL",    "TPTTR",    "TPEML",    "TPEMR",    "TPHAL",    "TPHAR",    "TPMUL",
             "TPMUR",    "TPEB1",    "TPEB2",    "TPTTCL",   "TPTOCL",   "TPEMCL",   "TPHACL",
             "DUMMY120", "SWSEGL",   "SWSEGR",   "SWLOL",    "SWLOR",    "SWHIOR",   "FSHIOR",
             "SWSEG",    "SWSEGA",   "SWSUM",    "SWSUMA",   "FSSUM",    "FSSUMA",   "CJ2",
             "EB2",      "FFLOW",    "FFLOWA",   "TPMUCL",   "TPTOL",    "TPTOB",    "TPTOR",
             "TPTTTOL",  "TPTTTOB",  "TPTTTOR",  "TPTOEML",  "TPTOEMB",  "TPTOEMR",  "TPTTEML",
             "TPTTEMB",  "TPTTEMR",  "TPTOMUL",  "TPTOMUB",  "TPTOMUR",  "TPEMCAP",  "TPMUCAP",
             "TPTOCAP",  "BXPF",     "EBPHI",    "SWSEGP",   "SWSEGAP",  "VXH2"});
  put_numbered(t, 161, 224, "SIM_", 1);
  put(t, 225, {"CV2",      "CVOP",     "CJOP",    "TB2",     "TBOP",    "EBOP",   "CVCJS",  "CVCJO",
               "TB1",      "TBEBO",    "TBCVO",   "TBCVS",   "TBCJO",   "TBCJS",  "EBCVO",  "EBCVS",
               "EBCJO",    "EBCJS",    "MEL1",    "MER1",    "MELRS",   "MELRO",  "EEL1",   "EER1",
               "EELRS",    "EELRO",    "MECVS",   "MECVO",   "MECJS",   "MECJO",  "EECVS",  "EECVO",
               "EECJS",    "EECJO",    "DUMMY259", "FDPRE",  "FDPRE2",  "DUMMY262", "BPCKUP", "FDSEGR",
               "FDSEGL",   "FDFARAC",  "FDGCP",   "FDFAR1",  "FDFAR2",  "FDFAR3", "FDFAR4", "SWPRE"});
  put_numbered(t, 273, 280, "DUMMY", 273);
  put(t, 281, {"TEL1",    "TER1",    "TEELS",   "TEERS",    "TELCVO",   "TELCVS",  "TELCJO",
               "TELCJS",  "TERCVO",  "TERCVS",  "TERCJO",   "TERCJS",   "FFRLO",   "FFLLO",
               "FFRLOA",  "FFLLOA",  "FDFARP",  "FDFARAP",  "PRETRIG",  "FFLF",    "FFLN",
               "FFRF",    "FFRN",    "FFOR",    "FFRLIM",   "FFLED",    "SWGGOR",  "J1H2",
               "MISSBX",  "MPRHORHO", "MPOR",   "MPLOR",    "MPROR",    "MPRRBB4", "MPRRBB45",
               "MPRRSB4", "MPRRSB45", "MPRR2T4", "MPCOOR",  "MPCOORP"});
  put_numbered(t, 321, 500, "DUMMY", 321);
  const char* titles[5] = {"Track trigger:", "Time of flight:", "EM calorimeters:", "Hadron calorimeters:",
                           "Muon chambers:"};
  const char* codes[5] = {"TT", "TO", "EM", "HA", "MU"};
  for (int k = 0; k < 5; ++k) {
    TRCINC.title[static_cast<size_t>(k)] = pad(titles[k], 20);
    TRCINC.code[static_cast<size_t>(k)] = codes[k];
  }
}

void TRPICH() {
  auto& t = TRPINC.name;
  t[0] = pad("-UNUSED-", 8);
  put(t, 1, {"CV2",    "CJ2",    "CVOP",   "CJOP",   "TB2",    "EB2",    "TBOP",   "EBOP",   "CV1",
             "CJ1",    "CVCJS",  "CVCJO",  "TB1",    "EB1",    "TBEBS",  "TBEBO",  "TBCVO",  "TBCVS",
             "TBCJO",  "TBCJS",  "EBCVO",  "EBCVS",  "EBCJO",  "EBCJS",  "MEL1",   "MER1",   "MELRS",
             "MELRO",  "EEL1",   "EER1",   "EELRS",  "EELRO",  "MECVO",  "MECVS",  "MECJO",  "MECJS",
             "EECVO",  "EECVS",  "EECJO",  "EECJS",  "EBPHI",  "FDPRE",  "FDPRE2", "FDFAR",  "FDFARA",
             "FDGCP",  "FDSEGR", "FDSEGL", "BXR",    "FDFAR1", "FDFAR2", "FDFAR3", "FDFAR4", "SWHIOR",
             "SWSEG",  "SWSEGA", "SWSEGL", "SWSEGR", "SWLOL",  "SWLOR",  "SWSUM",  "SWSUMA", "PRTACC",
             "BPCKUP", "SWPRE"});
  put_numbered(t, 66, 68, "DUMMY ", 66);
  put(t, 69, {"TEL1", "TER1", "TEEELS", "TEEERS", "TEEELCVO", "TEEELCVS", "TEEELCJO", "TEEELCJS", "TEEERCVO",
              "TEEERCVS", "TEEERCJO", "TEEERCJS", "FFRLO", "FFLLO", "FFRLOA", "FFLLOA"});
  put_numbered(t, 85, 108, "PSIM_", 1);
  put(t, 109, {"TM1",      "TM2",      "TM3",      "TBM1",     "TBM2",     "TBM3",    "VXH",     "J1H",
               "J2H",      "J3H",      "VETOSTAR", "TOFMNY7",  "TOFOR",    "TOFMANY", "TOFMUL",  "QUARK",
               "MONOPOL",  "TOFMHI",   "EBTPHI",   "TOVCV",    "TOVADJ",   "TOVU",    "EBTOTLO", "EBTOTHI",
               "EEPRLR",   "EBWEDGE",  "EELRLO",   "EELLO",    "EERLO",    "EELHI",   "EERHI",   "EELTPH",
               "EERTPH",   "TOCJHV",   "MBH",      "MEL",      "MER",      "MELR",    "FDSUM",   "FDSEG",
               "FDSCSU",   "FDSCSE",   "FDSUMA",   "FDSEGA",   "FDSCSUA",  "FDSCSEA", "FDSPEC",  "FDHIOR",
               "FDGCLT",   "FDGCRT",   "LCALLO",   "RCALLO",   "FDGCL",    "FDGCR",   "BXRSA",   "CJLASER",
               "PX",       "SWONLY",   "BXRTST",   "HBLOC",    "HEPLOC",   "HPLOC",   "HBTOT",   "HETOT",
               "FSHIOR",   "FSSUM",    "FSSUMA",   "FFLOW",    "FFLOWA",   "BXPF",    "SWSEGP",  "SWSEGAP",
               "TPTTL_1",  "TPTTR_1",  "TPTTTO",   "TPTTEM",   "TPTTHA",   "TPTTMU",  "TPTOEM",  "TPTOHA",
               "TPTOMU",   "TPEMMU",   "TPHAMU",   "TPTOEB",   "TPTTB",    "TPTT1",   "TPTT2",   "TPTO1",
               "TPTO2",    "TPEMB",    "TPEM1",    "TPEM2",    "TPHAB",    "TPHA1",   "TPHA2",   "TPMUB",
               "TPMU1",    "TPMU2",    "TPTTL",    "TPTTR",    "TPEML",    "TPEMR",   "TPHAL",   "TPHAR",
               "TPMUL",    "TPMUR",    "TPEB1",    "TPEB2",    "TPTTCL",   "TPTOCL",  "TPEMCL",  "TPHACL",
               "TPMUCL",   "TPTOL",    "TPTOB",    "TPTOR",    "TPTTOL",   "TPTTOB",  "TPTTOR",  "TPTTTOL",
               "TPTTTOB",  "TPTTTOR",  "TPTOEML",  "TPTOEMB",  "TPTOEMR",  "TPTOMUL", "TPTOMUB", "TPTOMUR",
               "TPEMCAP",  "TPMUCAP",  "TPTOCAP",  "FDFARP",   "FDFARAP",  "PRETRIG", "FFLF",    "FFLN",
               "FFRF",     "FFRN",     "FFOR",     "FFRLIM",   "FFLED",    "SWGGOR",  "J1H2",    "MISSBX",
               "MPRHORHO", "MPOR",     "MPLOR",    "MPROR",    "MPRRBB4",  "MPRRBB45", "MPRRSB4", "MPRRSB45",
               "MPRR2T4",  "MPCOOR",   "MPCOORP"});
  put_numbered(t, 264, 500, "DUMMY", 264);
  const char* titles[10] = {"Vertex chamber:",   "Jet chamber:",     "Time-of-flight:", "EM barrel:",
                            "Muon left endcap:", "Muon right endcap:", "TE left endcap:", "EM left endcap:",
                            "TE right endcap:",  "EM right endcap:"};
  const char* codes[10] = {"CV", "CJ", "TB", "EB", "ML", "MR", "TL", "EL", "TR", "ER"};
  for (int k = 0; k < 10; ++k) {
    TRPINC.title[static_cast<size_t>(k)] = pad(titles[k], 20);
    TRPINC.code[static_cast<size_t>(k)] = codes[k];
  }
}

const std::string& trigger_signal_name(int s) {
  static const std::string none;
  if (s < 0 || s > tr::kSignals) return none;
  if (TRCINC.name[0].empty()) TRINCH();
  return TRCINC.name[static_cast<size_t>(s)];
}

const std::string& pretrigger_signal_name(int s) {
  static const std::string none;
  if (s < 0 || s > tr::kSignals) return none;
  if (TRPINC.name[0].empty()) TRPICH();
  return TRPINC.name[static_cast<size_t>(s)];
}

void TRFDSG(const std::string& chname, int& isig, int& ierr) {
  if (TRCINC.name[0].empty()) TRINCH();
  const std::string want = pad(chname, 8);
  ierr = 1;
  for (int s = tr::kSignals; s >= 1; --s)
    if (TRCINC.name[static_cast<size_t>(s)] == want) {
      isig = s;
      ierr = 0;
      return;
    }
}
