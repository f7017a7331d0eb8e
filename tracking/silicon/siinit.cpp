// The SI job entries: initialisation (banner, card declarations and their
// defaults, the channel tables), the run set-up with its parameter
// printout, and the end of the job with its histogram files.
#include <string>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "tracking/silicon/detail/siutil.hpp"

namespace {

using fortran::F;
using fortran::I;
using fortran::X;

constexpr int kBatWords = 8;
// The SIBAT keywords in the order of /SILOGI/.
constexpr const char* kProcesses[kBatWords] = {"PEDS", "PATR", "NOIS", "PUPD", "DUMP", "PRNT", "HIST", "DROP"};

int& ival(int first, int k) { return SIFFRD.I(sif::value(first, k)); }
float& rval(int first, int k) { return SIFFRD.R(sif::value(first, k)); }

void ints(int first, std::initializer_list<int> v) {
  int k = 1;
  for (int x : v) ival(first, k++) = x;
}
void fill_ints(int first, int n, int x) {
  for (int k = 1; k <= n; ++k) ival(first, k) = x;
}

// SICUTS of one side (r-phi from value 1, z from value 11).
void cuts(int from, float road_sn, int road) {
  const float v[6] = {2.0f, 5.0f, 4.0f, 2.0f, 0.01f, 0.0001f};
  for (int k = 0; k < 6; ++k) rval(sif::kCuts, from + k) = v[k];
  ival(sif::kCuts, from + 6) = road;
  rval(sif::kCuts, from + 7) = road_sn;
  ival(sif::kCuts, from + 8) = 0, ival(sif::kCuts, from + 9) = 0;
}

float cut(int k) { return rval(sif::kCuts, k); }

// A labelled parameter line: 5X, the label, then the fields.
template <class... D>
void param(const char* label, const D&... d) {
  print_line(fortran::format(X(5), label, d...));
}

void test_beam_box() {
  const std::string star(37, '*'), empty = "*" + std::string(35, ' ') + "*";
  const std::string lines[7] = {
      star,
      empty,
      "*       Silicon Test Beam           *",
      empty,
      fortran::format("*     Number of ladders =  ", I(3, ival(sif::kTest, 2)), "      *"),
      empty,
      star};
  for (int k = 0; k < 7; ++k) print_line(std::string(15, ' ') + lines[k], k == 0 ? 3 : 0, k == 6 ? 2 : 0);
}

void monte_carlo_options() {
  print_line(fortran::format(X(5), "SI Monte Carlo Options"), 1, 0);
  print_line(fortran::format(X(5), "======================="), 0, 1);
  if (SIFFRD.I(sif::kMcsr) == 0) {
    print_line(fortran::format(X(5), "Hit smearing NOT requested"), 1, 1);
  } else {
    print_line(fortran::format(X(5), "Hit smearing requested : Ladders", X(5), "x", X(9), "y", X(9), "z", X(9), "tx",
                               X(8), "ty", X(8), "tz"),
               1, 0);
    for (int g = 0; g < sif::kGroups; ++g) {
      const int w = sif::kMcsr + 8 * g;
      if (SIFFRD.I(w) == 0) continue;
      std::string s = fortran::format(X(28), I(3, SIFFRD.I(w)), " -", I(3, SIFFRD.I(w + 1)));
      for (int k = 2; k < 8; ++k) s += fortran::field(F(10, 4, SIFFRD.R(w + k)));
      print_line(s);
    }
  }
  if (SIFFRD.I(sif::kMcef) == 0) {
    print_line(fortran::format(X(5), "Hit efficiency NOT requested"), 1, 1);
  } else {
    print_line(fortran::format(X(5), "Hit efficiency requested : Ladders   Efficiency"), 1, 0);
    for (int g = 0; g < sif::kGroups; ++g) {
      const int w = sif::kMcef + 3 * g;
      if (SIFFRD.I(w) == 0) continue;
      print_line(fortran::format(X(31), I(3, SIFFRD.I(w)), " -", I(3, SIFFRD.I(w + 1)), F(10, 4, SIFFRD.R(w + 2))), 0, 1);
    }
  }
}

// The end-of-job run file, its name kept from one job end to the next.
std::string& run_file() {
  static std::string name = "SIRUN00000.RZ";
  return name;
}

}  // namespace

void SIINIT() {
  REPORT("SIINIT", 1, Severity::info, "Silicon initialization");
  enter_banner("SI", "SI215   2.15/01   020403");
  SIZINI();
  SIIDEF();
  SIFFEX();
  SILBAD.clear();
  SILPED.clear();
  SILNOI.clear();
}

void SIIDEF() {
  REPORT("SIIDEF", 1, Severity::info, "Silicon FFREAD initialization");
  struct Key {
    const char* key;
    int word, n;
  };
  static constexpr Key keys[] = {
      {"SIDEBUG", sif::kDebug, 20}, {"SIDUMP", sif::kDump, 20},   {"SIPRINT", sif::kPrint, 20},
      {"SIHIST", sif::kHist, 8},    {"SIBAT", sif::kBat, 8},      {"SIFORCE", sif::kForce, 7},
      {"SICAFL", sif::kCafl, 4},    {"SIDUMC", sif::kDumc, 1},    {"SIPRIC", sif::kPric, 3},
      {"SITEST", sif::kTest, 8},    {"SIFILE", sif::kFile, 1},    {"SICUTS", sif::kCuts, 20},
      {"SIDROP", sif::kDrop, 1},    {"SIALGN", sif::kAlgn, 9},    {"SIDEAD", sif::kDead, 1},
      {"SIMCSR", sif::kMcsr, 8 * sif::kGroups}, {"SIMCEF", sif::kMcef, 3 * sif::kGroups},
  };
  for (const Key& k : keys) FFKEY(k.key, SIFFRD.at(k.word), k.n, "MIXED");

  fill_ints(sif::kDebug, 20, 0);
  fill_ints(sif::kDump, 20, 0);
  fill_ints(sif::kPrint, 20, 0);
  fill_ints(sif::kHist, 8, 0);
  fill_ints(sif::kCafl, 4, 0);
  ival(sif::kDumc, 1) = 0;
  fill_ints(sif::kPric, 3, 0);
  ival(sif::kFile, 1) = 0;
  ival(sif::kDrop, 1) = 0;
  fill_ints(sif::kBat, kBatWords, fortran::hollerith("    "));
  fill_ints(sif::kForce, 7, -1);
  cuts(1, 8.0f, 1);
  cuts(11, 6.0f, 2);
  ints(sif::kTest, {0, 6, 1, 2, 3, 101, 102, 103});
  ints(sif::kAlgn, {1, 1, 1, 0});
  rval(sif::kAlgn, 5) = 0.0007f, rval(sif::kAlgn, 6) = 0.0012f;
  rval(sif::kAlgn, 7) = 0.001f, rval(sif::kAlgn, 8) = 0.002f;
  ival(sif::kAlgn, 9) = 1;
  ival(sif::kDead, 1) = 1;
  fill_ints(sif::kMcsr, 8 * sif::kGroups, 0);
  fill_ints(sif::kMcef, 3 * sif::kGroups, 0);
  ints(sif::kMcsr, {1, 54});
  rval(sif::kMcsr, 3) = 0.0009f;
  ints(sif::kMcef, {1, 54});
  rval(sif::kMcef, 3) = 1.0f;
}

void SIFFEX() {
  REPORT("SIFFEX", 1, Severity::info, "Extra FFread cards for SI");
  for (int c = 0; c < 6; ++c)
    for (int k = 0; k < 10; ++k) SIEXCC.R(61 + 10 * c + k) = k % 2 == 0 ? -1.0f : -2.0f;
  for (int w = 121; w <= 137; ++w) SIEXCC.I(w) = 0;   // logical switches false, SINOFT 0
  SIEXCC.I(sie::kOinc) = 1;
  SIEXCC.R(sie::kObin) = 200.0f, SIEXCC.R(sie::kObin + 1) = -20.0f, SIEXCC.R(sie::kObin + 2) = 180.0f;
  for (int k = 0; k < 6; ++k) {
    SIEXCC.I(sie::kOcha + 2 * k) = 1, SIEXCC.I(sie::kOcha + 1 + 2 * k) = 640;
    SIEXCC.I(sie::kCchi + 2 * k) = 1, SIEXCC.I(sie::kCchi + 1 + 2 * k) = 5;
  }
  const char* exc[6] = {"SIEXC1", "SIEXC2", "SIEXC3", "SIEXC4", "SIEXC5", "SIEXC6"};
  for (int c = 0; c < 6; ++c) FFKEY(exc[c], SIEXCC.rat(sie::kExc + 10 * c), 10, "REAL");
  FFKEY("SIDBUG", SIEXCC.at(sie::kDbug), 6, "LOGICAL");
  FFKEY("SINOFT", SIEXCC.at(sie::kNoft), 1, "INTEGER");
  FFKEY("SIRCLF", SIEXCC.at(sie::kRclf), 1, "LOGICAL");
  FFKEY("SINTUP", SIEXCC.at(sie::kNtup), 1, "LOGICAL");
  FFKEY("SICOMP", SIEXCC.at(sie::kComp), 1, "LOGICAL");
  FFKEY("SINOHI", SIEXCC.at(sie::kNohi), 1, "LOGICAL");
  FFKEY("SIOSWI", SIEXCC.at(sie::kOswi), 6, "LOGICAL");
  FFKEY("SIOINC", SIEXCC.at(sie::kOinc), 1, "INTEGER");
  FFKEY("SIOBIN", SIEXCC.rat(sie::kObin), 3, "REAL");
  FFKEY("SIOCHA", SIEXCC.at(sie::kOcha), 12, "INTEGER");
  FFKEY("SICCHI", SIEXCC.at(sie::kCchi), 12, "INTEGER");
}

void SISETR() {
  REPORT("SISETR", 1, Severity::info, "Silicon run parameters");
  if (ival(sif::kTest, 1) != 0) test_beam_box();
  if (ival(sif::kFile, 1) == 1) {
    SIBADC();
    SIPIN();
  }

  int n = 0;
  GETNUM(SIFFRD.at(sif::kBat), n);
  if (n > kBatWords) n = kBatWords;
  const bool by_default = n == 0;
  if (by_default) ival(sif::kBat, 1) = fortran::hollerith("PATR"), n = 1;
  SILOGI.clear();
  for (int k = 1; k <= n; ++k) {
    const int32_t w = ival(sif::kBat, k);
    bool known = false;
    for (int p = 0; p < kBatWords; ++p)
      if (w == fortran::hollerith(kProcesses[p])) SILOGI.I(p + 1) = 1, known = true;
    if (!known)
      REPORT("SISETR", 2, Severity::error, "Invalid process " + fortran::hollerith_text(w) + "requested");
  }
  std::string sel;
  for (int p = 0; p < kBatWords; ++p)
    if (SILOGI.I(p + 1) != 0) sel += std::string(kProcesses[p]) + " ";
  sel += "processes selected";
  if (by_default) sel += " (default)";
  REPORT("SISETR", 3, Severity::info, sel);

  print_line(fortran::format(X(15), "SI Processor: Parameters and Options"));
  print_line(fortran::format(X(15), "====================================="));
  print_line(fortran::format(X(53), "r-phi", X(5), "r-z"));
  if (SILOGI.I(silogi::kNois) != 0)
    param("Incoherent and coherent noise cut (sigma):", F(10, 2, cut(1)), F(10, 2, cut(11)));
  if (SILOGI.I(silogi::kPupd) != 0) {
    param("Noisy channel cut (absolute)             :", F(10, 2, cut(2)), F(10, 2, cut(12)));
    param("Pedestal and noise updating parameters   :", F(10, 4, cut(5)), F(10, 4, cut(6)), F(10, 4, cut(15)),
          F(10, 4, cut(16)));
  }
  param("Hit channel cut (sigma)                  :", F(10, 2, cut(3)), F(10, 2, cut(13)));
  param("Neighbouring channel cut (sigma)         :", F(10, 2, cut(4)), F(10, 2, cut(14)));
  param("Cluster road (number of neighbours)      :", I(10, ival(sif::kCuts, 7)), I(10, ival(sif::kCuts, 17)));
  param("Cluster S/N cut                          :", F(10, 2, cut(8)), F(10, 2, cut(18)));
  param("Alignment flags (barl,ladr,det,nonp)     :", I(6, ival(sif::kAlgn, 1)), I(6, ival(sif::kAlgn, 2)),
        I(6, ival(sif::kAlgn, 3)), I(6, ival(sif::kAlgn, 4)));
  auto microns = [](int k) { return F(10, 2, rval(sif::kAlgn, k) * 10000); };
  param("Intrinsic r-phi resolution  (microns)    :", microns(5));
  param("Intrinsic r-z   resolution  (microns)    :", microns(6));
  param("r-phi alignment uncertainty (microns)    :", microns(7));
  param("r-z   alignment uncertainty (microns)    :", microns(8));
  param("r-z intrinsic resolution theta dependence:", I(3, ival(sif::kAlgn, 9)));
  monte_carlo_options();
}

void SIFIN() {
  REPORT("SIFIN", 1, Severity::info, "Silicon end routine");
  if (SILOGI.I(silogi::kPeds) != 0) SIPOUT();
  if (SILOGI.I(silogi::kHist) == 0) return;
  const int output = ival(sif::kHist, 8);
  const bool print = output == 1 || output == 3, write = output == 2 || output == 3;
  hbook::enter_directory("SI");
  HLDIR(" ", "T");
  if (print) HPDIR(" ", "T");
  for (int set = 1; set <= 3; ++set)
    if (ival(sif::kHist, set) == 1) {
      hbook::enter_directory("SI/SIHIS" + std::to_string(set));
      break;
    }
  const int run = CRO.I(cro::kRun);
  if (run <= 9999) run_file().replace(6, 4, fortran::format(I(4, run)));
  else REPORT("SIFIN", 2, Severity::warning, fortran::format("Run number greater than allowed max", I(6, 9999)));
  if (write) HRPUT(0, run_file(), "N");
  if (ival(sif::kHist, 4) > 0) {
    hbook::enter_directory("SI/SIHIS4");
    if (write) HRPUT(0, "SNAPSHOT.RZ", "N");
    HDELET(0);
  }
  HCDIR("//PAWC", " ");
}
