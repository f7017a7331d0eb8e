// The histogram groups of card WWHIST: the package's switches and the
// memory and file directories of each group named; the ntuple of the
// cut-based qq l nu selection and the histograms of the likelihood one.
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwref.hpp"
#include "fortran/job_state.hpp"

namespace {
bool g_first = true;  // the two top directories are still to be made

// A directory made where it is missing (the reference file's set-up may
// have made //PAWC/WW already).
void make(const std::string& mem, const std::string& file) {
  if (!hbook::has_directory(mem.substr(7))) HMDIR(mem, " ");
  if (!hbook::has_file_directory(file)) HMDIR(file, " ");
}
}  // namespace

namespace wwbook {
void reset() { g_first = true; }
XTAVO_JOB_RESET(reset, kProcessor)
}

void WWBOOK() {
  static const char* const CHNAME[13] = {"LNLN", "QQTN", "QQLN", "QQLV", "QLV1", "QLV2", "QLV3",
                                         "QLV4", "QLV5", "QLV6", "QLV7", "QLV8", "QQQQ"};
  for (int i = 14; i <= 26; ++i) WWHIST.I(i) = 0;
  bool group = false;  // a key of the QQLV group was met
  for (int k = 1; k <= 13; ++k) {
    const std::string key = fortran::hollerith_unpack(WWHIST.at(k), 4);
    if (key == "    ") continue;
    int i = 0;
    while (i < 13 && key != CHNAME[i]) ++i;
    if (i == 13) {
      REPORT("WWHIST", 2, Severity::warning, fortran::format("WWHIST: key     ", fortran::A(4, key), " is unknown"));
      continue;
    }
    if (g_first) {
      make("//PAWC/WW", "//HISTO/WW");
      g_first = false;
    }
    WWHIST.I(14 + i) = 1;
    const bool in_group = i >= 3 && i <= 11;
    if (in_group && group) continue;
    group = group || in_group;
    const std::string name = in_group ? "QQLV" : CHNAME[i];
    make("//PAWC/WW/" + name, "//HISTO/WW/" + name);
    REPORT("WWHIST", 1, Severity::info,
           fortran::format("WW histogramming enabled for selection code: WW", fortran::A(4, name)));
  }
  if (WWHIST.I(17) == 1)
    for (int i = 18; i <= 25; ++i) WWHIST.I(i) = 1;
  if (group) WWHIST.I(17) = 1;
}

// ---------------------------------------------------------------- ntuple 1

void WWLNSR() {
  if (WWHIST.I(16) == 0) return;
  static const char* const kTags[20] = {"Run",  "Event", "Itype", "Nct",  "Nec",   "Nlept", "Iwwemu",
                                        "Ptrk", "Eclus", "P200",  "Cttrk", "Ztoll", "Rmis",  "Rvis",
                                        "Ctmis", "Ptsum", "Y23",  "Isel",  "Njmin", "Rphot"};
  std::string here;
  HCDIR(here, "R");
  hbook::enter_directory("WW/QQLN");
  HBOOKN(1, "WW (qq lnu, 'default')", 20, "//HISTO/WW/QQLN", 10000, std::vector<std::string>(kTags, kTags + 20));
  HCDIR(here, " ");
}

// ---------------------------------------------------------------- qq l nu likelihood

namespace {

// /WWHIST/ switches of the likelihood qq l nu group and of the four-jet
// selections.
constexpr int kS = 17, kS1 = 18, kS2 = 19, kS3 = 20, kS4 = 21, kS5 = 22, kS6 = 23, kS7 = 24, kS8 = 25, kQ4 = 26;
bool on(int w) { return WWHIST.I(w) != 0; }

void h1(int id, const std::string& title, int n, float lo, float hi) { HBOOK1(id, title, n, lo, hi, 0.0f); }
void h2(int id, const std::string& title, int nx, float xlo, float xhi, int ny, float ylo, float yhi) {
  HBOOK2(id, title, nx, xlo, xhi, ny, ylo, yhi, 0.0f);
}
// Ten copies, id + i for i = 0..9.
void h1x10(int id, const std::string& title, int n, float lo, float hi) {
  for (int i = 0; i < 10; ++i) h1(id + i, title, n, lo, hi);
}
void h2x10(int id, const std::string& title, int nx, float xlo, float xhi, int ny, float ylo, float yhi) {
  for (int i = 0; i < 10; ++i) h2(id + i, title, nx, xlo, xhi, ny, ylo, yhi);
}

// A variable title: the heading and the 6-character label in 40 characters.
std::string titled(const char* head, const char* label) {
  std::string t = fortran::format(head, fortran::A(6, label));
  t.resize(40, ' ');
  return t;
}
// Likelihood variable j (1-29) at base + its identifier offset, ten copies.
void variable(int base, const char* head, int j) {
  using namespace wwref;
  h1x10(base + LKID(j), titled(head, LKCHAR[j]), LKBIN[j] - 2, LKLOW[j], LKHIGH[j]);
}
void variables(int base, const char* head) {
  for (int j = 1; j <= wwref::kNvar; ++j) variable(base, head, j);
}

// The six optimisation histograms of identifiers i, i + 10, ..., i + 50.
void optimisation(int first) {
  static const char* const kTitle[6] = {"qqev optimization", "qqmv optimization", "qqte optimization",
                                        "qqtm optimization", "qqth optimization", "qq3h optimization"};
  for (int i = first; i < first + 10; ++i)
    for (int k = 0; k < 6; ++k) h1(i + 10 * k, kTitle[k], 32, -1.5f, 30.5f);
}

// The candidate histograms of the electron (1xx), muon (2xx) and the tau
// classes (3xx to 6xx) of the efficiency monitor.
void monitor_stages() {
  h1(100, " TRUE ELECTRON : ENERGY    ", 20, 0, 100);
  h1(200, " TRUE     MUON : MOMENTUM  ", 20, 0, 100);
  static const char* const kSuffix[8] = {"    ", " with DST ", " with  WW ", " with BEST",
                                         " presel   ", " selected ", " selected ", " selected "};
  for (int h = 1; h <= 6; ++h) {
    const std::string x = h == 1 ? "e" : "m";
    const int last = h <= 2 ? 7 : 6;
    for (int s = 0; s <= last; ++s) h1(100 * h + 10 + s, " E" + x + kSuffix[s], 20, 0, 100);
    for (int s = 0; s <= last; ++s)
      h1(100 * h + 20 + s, " C" + x + (s == 0 ? std::string("          ") : kSuffix[s]), 50, 0, 1);
  }
}

// Every set of the likelihood histograms whose switch is on, in the
// current directory.
void book_likelihood_histograms() {
  using namespace wwref;

  if (on(kS6)) optimisation(10);
  if (on(kQ4)) optimisation(710);

  h2(50000, " L1  generated selected ", 10, 0, 10, 15, 0, 15);
  h2(50001, " NTE generated selected ", 10, 0, 10, 15, 0, 15);
  h2(50002, " NTM generated selected ", 10, 0, 10, 15, 0, 15);
  for (int l = 2; l <= 4; ++l)
    h2(50000 + 100 * (l - 1), fortran::format(" L", fortran::I(1, l), " generated selected "), 10, 0, 10, 15, 0, 15);
  for (int l = 1; l <= 4; ++l)
    h2(50400 + 100 * l, fortran::format(" L", fortran::I(1, l), " generated selected "), 10, 0, 10, 15, 0, 15);

  if (on(kS8)) WWBK4F();

  if (on(kS7)) {
    h1x10(51000, " qqev e/m    ", 20, 0, 1);
    h1x10(51010, " qqmv e/m    ", 20, 0, 1);
    h1x10(51020, " qqev h/e    ", 20, 0, 1);
    h1x10(51030, " qqmv h/m    ", 20, 0, 1);
    h1x10(51040, " qqe/mv h/e/m", 20, 0, 1);
    h2x10(51050, " qqe/mv      ", 20, 0, 1, 20, 0, 1);
    h1x10(51060, " qqmv/qqev   ", 200, -1, 1);
    h1x10(51100, " t-e/e   ", 20, 0, 1);
    h1x10(51110, " t-h/e   ", 20, 0, 1);
    h1x10(51120, " t-h/e  ELEP", 50, 0, 100);
    h1x10(51200, " t-m/m   ", 20, 0, 1);
    h1x10(51210, " t-h/m   ", 20, 0, 1);
    h1x10(51220, " t-h cand no. muons ", 20, -2, 18);
    struct Pair {
      int base;
      const char *first, *second, *both;
      int sep;
    };
    for (const Pair& p : {Pair{52000, " qqth h/3h   ", " qq3h 3h/h   ", " qqth h/m    ", 20},
                          Pair{52100, " qqte e/h    ", " qqth h/e    ", " qqth h/e    ", 200},
                          Pair{52200, " qqtm m/h    ", " qqth h/m    ", " qqth h/m    ", 200},
                          Pair{52300, " qqtm m/h    ", " qqth h/m    ", " qqth h/m    ", 200}}) {
      h1x10(p.base, p.first, 20, 0, 1);
      h1x10(p.base + 10, p.second, 20, 0, 1);
      h2x10(p.base + 20, p.both, 20, 0, 1, 20, 0, 1);
      h1x10(p.base + 30, " Sep         ", p.sep, -1, 1);
    }
    for (int id : {53110, 53120, 53130, 53210, 53220, 53230}) h2x10(id, " cosboo ELEP ", 10, -1, 1, 10, 0, 100);
  }

  if (on(kS1)) monitor_stages();

  h1x10(50900, " Zee pfit   ", 100, 0, 1);
  h1x10(50910, " Zee sprime ", 50, 0, 200);
  h1x10(50920, " Zee log10(pfit) ", 20, -20, 0);
  variables(59000, " Zee : ");

  struct Row {
    const char* head;
    std::vector<int> s1, s2, s5;
  };
  const Row rows[] = {{" Electron : ", {1000}, {11000}, {60000, 70000, 80000}},
                      {" Muon     : ", {2000}, {12000}, {}},
                      {" Tau--->e : ", {3000}, {13000}, {}},
                      {" Tau-->mu : ", {4000}, {14000}, {}},
                      {" Tau-->h  : ", {5000, 6000, 7000}, {15000, 16000, 115000}, {}},
                      {" Selected WWqqev Events : ", {}, {17000}, {}},
                      {" Selected WWqqmv Events : ", {}, {18000}, {}},
                      {" Selected WWqqtv Events : ", {}, {19000}, {}}};
  for (const Row& r : rows) {
    if (on(kS1))
      for (int b : r.s1) variables(b, r.head);
    if (on(kS2))
      for (int b : r.s2) variables(b, r.head);
    if (on(kS5))
      for (int b : r.s5) variables(b, r.head);
  }

  if (on(kS1)) {
    for (int b = 3000; b <= 7000; b += 1000) {
      h1x10(b + 10510, titled(" Special : ", LKCHAR[1]), 20, LKLOW[1], LKHIGH[1]);
      h1x10(b + 10530, titled(" Electron : ", LKCHAR[3]), 20, LKLOW[3], LKHIGH[3]);
    }
  }

  if (on(kS2)) {
    static const char* const kLike[7] = {" QQEV LIKELIHOOD ", " QQMV LIKELIHOOD ", " QQTE LIKELIHOOD ",
                                         " QQTM LIKELIHOOD ", " QQTH LIKELIHOOD ", " QQ3H LIKELIHOOD ",
                                         " QQTV LIKELIHOOD "};
    h1x10(115900, " WEV  LIKELIHOOD ", 100, 0, 1);
    for (int k = 0; k < 7; ++k) h1x10(1900 + 1000 * k, kLike[k], 100, 0, 1);
    h1x10(1910, " TWO PHOTON CSMIS", 20, 0.9f, 1);
    for (int k = 0; k < 7; ++k) h1x10(1990 + 1000 * k, kLike[k], 20, 0, 1);
  }

  if (on(kS3)) {
    struct Pre {
      int off;
      const char* title;
      int n;
      float lo, hi;
    };
    static const Pre kPre[24] = {
        {10, "   ELEPT", 20, 0, 100},   {20, "   PROBE", 20, -20, 0},   {30, "     NEC", 40, 0, 80},
        {40, "     NCT", 40, 0, 80},    {50, "  E FORW", 20, 0, 100},   {60, "    RVIS", 28, 0, 1.4f},
        {70, "  CSLMSE", 20, -1, 1},    {80, "   EPHOT", 20, 0, 200},   {90, "  E ECAL", 20, 0, 100},
        {100, "   DUMMY", 10, 0, 1},    {110, " OK SPRI", 40, 0, 200},  {120, "ISR DEDX", 50, -10, 40},
        {130, "ISR PLEP", 50, 0, 100},  {140, "ISR CONV", 10, 0, 10},   {150, "ISR PFIT", 20, -10, 0},
        {160, "    p200", 20, 0, 20},   {170, "    COSL", 40, -1, 1},   {180, "    COSM", 20, 0, 1},
        {190, "    NMIN", 20, 0, 20},   {200, "    PLEP", 80, 0, 20},   {210, "    ENQQ", 50, 0, 200},
        {230, "    CSLJ", 40, -1, 1},   {240, "    SUMT", 200, 310, 360}, {250, "    EBAD", 40, 0, 100}};
    for (int f : {20000, 30000})
      for (int m = 1; m <= 6; ++m)
        for (const Pre& p : kPre) h1x10(f + 1000 * m + p.off, p.title, p.n, p.lo, p.hi);
  }

  if (on(kS4)) {
    for (int k = 11500; k <= 11509; ++k)
      for (int j = 1; j <= kNvar; ++j) {
        const std::string t = titled(" Selected qqev : ", LKCHAR[j]);
        for (int off : {29500, 30500, 31500}) h1(k + off + LKID(j), t, LKBIN[j] - 2, LKLOW[j], LKHIGH[j]);
      }
    for (int k = 11500; k <= 11509; ++k)
      for (int m = 0; m <= 6; ++m) h1(k + 1000 * m, " THSUM ", 100, 335, 360);
  }
}

}  // namespace

void WWLVSR() {
  WWQCPR(3);
  print_line(" |                                                |");
  print_line(" +------------------------------------------------+", 0, 1);
  if (!on(kS)) return;
  // The caller's directory stays current afterwards.
  std::string here;
  HCDIR(here, "R");
  hbook::enter_directory("WW/QQLV");
  book_likelihood_histograms();
  HCDIR(here, " ");
}

void WWBK4F() {
  using namespace wwref;
  // The second lepton of an electron or muon event.
  for (int base : {200000, 201000, 300000, 301000, 210000, 211000, 310000, 311000}) {
    const bool mu = base % 100000 >= 10000;
    const std::string l = mu ? "m" : "e";
    const bool rej = base / 100000 == 2, first = base % 10000 == 1000;
    h1x10(base, mu ? " PR2NDm    " : " PR2NDe    ", 40, -20, 0);
    h1x10(base + 10, mu ? " mm mass   " : " EE mass   ", 50, 0, 100);
    h1x10(base + 20, " ISOL200 2nd " + l, 40, 0, 40);
    h1x10(base + 30, " ISOL500 2nd " + l, 40, 0, 40);
    h1x10(base + 40, !mu && !rej ? " mom     2nd e" : " mom  2nd " + l, 50, 0, 100);
    if (rej && first) {
      h1x10(base + 50, " PR1+2ndm  ", 40, -20, 0);
      h2x10(base + 60, " P1 vs p2  ", 40, 0, 100, 40, 0, 100);
      h1x10(base + 80, " ISOL200 1st " + l, 40, 0, 40);
      h2x10(base + 100, " Mjj Mll   ", 40, 0, 120, 40, 0, 120);
      h1x10(base + 110, " Q1*Q2     ", 10, -5, 5);
      h1x10(base + 120, " Good 5C mass", 50, 50, 100);
      if (mu) h1x10(base + 90, " CTBLOB", 40, -1, 1);
    }
    if (!rej) {
      h1x10(base + 50, " PR1+2nde  ", 40, -20, 0);
      h2x10(base + 60, " P1 vs p2  ", 40, 0, 100, 40, 0, 100);
      h2x10(base + 100, " Mjj Mll   ", 30, 0, 120, 30, 0, 120);
      if (first) {
        h1x10(base + 70, " min(NEC,NCT)", 50, 0, 50);
        h1x10(base + 80, " ISOL200 1st " + l, 40, 0, 40);
        h1x10(base + 110, " Q1*Q2     ", 10, -5, 5);
      }
    }
  }
  // Two taus.
  for (int base : {220000, 230000, 320000}) {
    const bool b32 = base == 320000, b23 = base == 230000;
    h1x10(base, " NTAUS   ", 5, 0, 5);
    h1x10(base + 10, " qqtt P1 ", 50, 0, 100);
    h1x10(base + 20, " qqtt P2 ", 50, 0, 100);
    h1x10(base + 30, " qqtt e200 1 ", 25, 0, 50);
    h1x10(base + 40, " qqtt e200 2 ", 25, 0, 50);
    h1x10(base + 50, " qqtt e500 1 ", 25, 0, 50);
    h1x10(base + 60, " qqtt e500 2 ", 25, 0, 50);
    h1x10(base + 100, " y23         ", 50, 0, 0.2f);
    h1x10(base + 110, " RVIS        ", 30, 0, 1.2f);
    h1x10(base + 120, " RMIS        ", 20, 0, 1);
    h1x10(base + 130, " PT          ", 50, 0, 100);
    h1x10(base + 140, " CMIS        ", 20, 0, 1);
    h1x10(base + 150, " mjj         ", b32 ? 50 : 20, 0, 200);
    h1x10(base + 160, " mtt         ", b32 ? 50 : 20, 0, 200);
    h1x10(base + 170, " att         ", b32 ? 50 : 20, -50, 50);
    h1x10(base + 180, b32 ? " catt        " : " cat         ", 40, -1, 1);
    h1x10(base + 190, b23 ? " Q1*Q2       " : " Q1*Q2     ", 10, -5, 5);
    h2x10(base + 200, " mjj vs mtt  ", 50, 0, 150, 50, 0, 150);
    h1x10(base + 210, " mjj+mtt     ", 20, 0, 200);
    h1x10(base + 220, " mjj-mtt     ", 20, -100, 100);
    h1x10(base + 250, b23 ? " ITAU1       " : " ITAU1     ", 10, 0, 10);
    h1x10(base + 260, b23 ? " ITAU2       " : " ITAU2     ", 10, 0, 10);
    h1x10(base + 280, " ctt         ", 40, -1, 1);
    h1x10(base + 290, " ctt1        ", 40, -1, 1);
  }
  for (int off : {300, 410, 700, 800}) h1x10(220000 + off, " x 4 p2min ", 100, 0, 50);
  for (int off : {310, 420, 710, 810}) h1x10(220000 + off, " x 4 i2 200", 100, 0, 50);
  for (int off : {320, 430, 720, 820}) h1x10(220000 + off, " x 4 i2 500", 100, 0, 50);
  h1x10(220500, " 3 5 p2    ", 100, 0, 50);
  h1x10(220510, " 3 5 i2 200", 100, 0, 50);
  h1x10(220520, " 3 5 i2 500", 100, 0, 50);
  h1x10(220600, " x 5 p2    ", 100, 0, 50);
  h1x10(220610, " x 5 i2 200", 100, 0, 50);
  h1x10(220620, " x 5 i2 500", 100, 0, 50);
  h2x10(220400, " i1 i2 ", 6, 0, 6, 6, 0, 6);
  h1x10(220900, " qqtt likelihood", 100, 0, 1);
  h1x10(220990, " qqtt likelihood", 20, 0, 1);
  h2x10(230070, " i1 i2 ", 6, 0, 6, 6, 0, 6);
  h1x10(230080, " qqtt e500 1 ", 25, 0, 50);
  h1x10(230300, " prob 4C     ", 100, 0, 1);
  h1x10(230310, " prob 5C     ", 100, 0, 1);
  h1x10(230320, " good 5C mass", 50, 50, 100);
  h1x10(320070, " qqtt P3H ", 50, 0, 100);
  h1x10(320080, " qqtt e500 3h", 25, 0, 50);
  h1x10(320090, " qqtt PMIN", 50, 0, 50);
  h1x10(320390, " qqtt Pa1", 40, -20, 0);
  h2x10(320400, " i1 i2 ", 6, 0, 6, 6, 0, 6);
  // The single-W likelihood's variables.
  for (int base : {500000, 510000, 520000, 530000})
    for (int v = 1; v <= kNwev; ++v)
      h1x10(base + WEVID(v), titled(" Wev : ", WEVCHA[v]), WEVBIN[v] - 2, WEVLOW[v], WEVHIG[v]);
  h1x10(520900, " wenlik", 20, 0, 1);
  for (int base : {510000, 530000}) {
    h1x10(base + 210, " EFD    ", 50, 0, 100);
    h1x10(base + 220, " JJ ACOP", 90, 0, 180);
    h1x10(base + 230, " PLONG  ", 50, 0, 100);
  }
}
