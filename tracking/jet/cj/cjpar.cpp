// CJ parameters: the cards of the pattern recognition, the detector
// parameters of the chamber, the constants of one sector and the run set-up
// (parameter record and statistics bank).
#include <cmath>
#include <string>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/cj/cj_sector.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

constexpr float kDeg = 0.0174533f;
bool fsca_warned = false;

// Road parameter k of pass p, card CJROAD2 defaults.
constexpr float kRoad2[20][5] = {
    {24, 18, 12, 12, 10}, {1, 1, 1, 1, 1},           {10, 10, 10, 10, 15},    {0.3f, 0.3f, 0.01f, 0.3f, 0.3f},
    {16, 16, 16, 25, 50}, {0.51f, 0.51f, 0.61f, 0.65f, 0.71f}, {6, 6, 4, 3, 3}, {10, 10, 10, 10, 10},
    {0.1f, 0.1f, 0.15f, 0.15f, 0.2f}, {5, 5, 5, 5, 5}, {4, 4, 4, 4, 4},       {12, 12, 12, 12, 12},
    {-2, -2, -2, -2, -2}, {4, 4, 4, 4, 4},           {6, 7, 8, 6, 10},        {1, 2, 2, 6, 6},
    {1, 1, 1, 1, 1},      {1, 1.5f, 2, 999, 999},    {50, 50, 50, 50, 50},    {5, 10, 20, 999, 999}};

void set_ints(int32_t* p, std::initializer_list<int> v) {
  int k = 0;
  for (int x : v) p[k++] = x;
}

// Words 494-505 of /CJCONS/ for the current alpha and beta.
void boundary_words() {
  const float beta = CJCONS.R(6), alpha = CJSECT.R(3);
  const float r0 = CJSECT.R(8) * std::cos(beta);
  const float r1 = (CJSECT.R(8) + static_cast<float>(CJSECT.I(2) + 1) * CJSECT.R(9)) * std::cos(beta);
  CJCONS.R(494) = CJCONS.R(496) = r0;
  CJCONS.R(495) = CJCONS.R(497) = r1;
  CJCONS.R(498) = CJCONS.R(500) = std::cos(alpha - beta);
  CJCONS.R(499) = CJCONS.R(501) = -std::sin(alpha - beta);
  CJCONS.R(502) = CJCONS.R(504) = std::cos(alpha + beta);
  CJCONS.R(503) = CJCONS.R(505) = -std::sin(alpha + beta);
}

float rw(int l, int k) { return l > 0 && k >= 1 && k <= IQ(l - 1) ? Q(l + k) : 0.0f; }

}  // namespace

namespace cj {
void reset_fsca() { fsca_warned = false; }
XTAVO_JOB_RESET(reset_fsca, kProcessor)
}  // namespace cj

void CJKILW() {}

void CJGENI() {
  enter_banner("CJ", "CJ      7.38/01  020403 ");
  CJCNTL.clear();
  CJCNTL.I(cjcntl::kT0Cal) = 1;
  CJCNTL.I(cjcntl::kFrame) = 1;
  CJCNTL.I(cjcntl::kPasses) = 5;
  CJCNTL.I(cjcntl::kMethod) = 2;
  set_ints(CJCNTL.at(cjcntl::kAction), {1, 1, 1, 1, 1, 1, 1, 1, 1, 0});
  set_ints(CJCNTL.at(cjcntl::kFits), {3, 3, 1, 1, 2});
  CJCNTL.I(cjcntl::kDrop) = 1;
  CJCNTL.I(cjcntl::kFiducial) = 0;
  CJPLOP.clear();
  CJCALC.clear();
  CJCONS.I(2) = 1;
  CJCONS.I(jccard::kMask) = 0;
  CJCONS.R(8) = 0.019f;
  CJCONS.R(jccard::kResDrift) = 0.01f;
  CJCONS.R(jccard::kResZ) = 10.0f;
  CJCONS.R(jccard::kTolUnit) = 0.015f;
  for (int k = 506; k <= 4369; ++k) CJCONS.R(k) = 0.0f;
  for (int k = 1; k <= 4; ++k) CJSPEC.R(k) = 1.0f;
  CJKILW();
  FFKEY("CJT0CAL", CJCNTL.at(cjcntl::kT0Cal), 1, "INTEGER");
  FFKEY("CJPLOT", CJPLOP.at(cjplop::kPlot), 2, "INTEGER");
  FFKEY("CJHIST", CJCNTL.at(cjcntl::kHist), 10, "INTEGER");
  FFKEY("CJPASSES", CJCNTL.at(cjcntl::kPasses), 1, "INTEGER");
  FFKEY("CJMETHOD", CJCNTL.at(cjcntl::kMethod), 1, "INTEGER");
  FFKEY("CJMASK", CJCONS.at(jccard::kMask), 1, "INTEGER");
  FFKEY("CJACTION", CJCNTL.at(cjcntl::kAction), 10, "INTEGER");
  FFKEY("CJDEBUG", CJCNTL.at(cjcntl::kDebugFirst), 2, "INTEGER");
  FFKEY("CJPSUM", CJCNTL.at(cjcntl::kSumFirst), 2, "INTEGER");
  FFKEY("CJFITS", CJCNTL.at(cjcntl::kFits), 5, "INTEGER");
  FFKEY("CJDROP", CJCNTL.at(cjcntl::kDrop), 1, "INTEGER");
  FFKEY("CJT0COR", CJCONS.rat(jccard::kT0Cor), 24, "REAL");
  FFKEY("CJWIRKIL", CJCONS.rat(jccard::kWireKill), 3840, "REAL");
  FFKEY("CJDEBUGO", CJCNTL.at(cjcntl::kDebugOpt), 10, "INTEGER");
  FFKEY("CJRESOL", CJCONS.rat(jccard::kResDrift), 3, "REAL");
  FFKEY("CJFIDUCI", CJCNTL.at(cjcntl::kFiducial), 1, "INTEGER");
  FFKEY("CJWBRADS", CJSPEC.rat(cjplop::kWbrads), 4, "REAL");
}

void CJPATI() {
  for (int p = 1; p <= 5; ++p)
    for (int k = 1; k <= 20; ++k) CJROAD.R(50 + 20 * (p - 1) + k) = kRoad2[k - 1][p - 1];
  CJROAD.R(cjroad::kZRoad) = 999.0f;
  CJROAD.R(42) = 999.0f;
  CJROAD.I(cjroad::kPerPass) = 20;
  CJROAD.I(cjroad::kZCount) = 2;
  FFKEY("CJROAD2", CJROAD.rat(cjroad::kSet2), 100, "REAL");
  FFKEY("CJROADZ", CJROAD.rat(cjroad::kZRoad), CJROAD.I(cjroad::kZCount), "REAL");
}

void CJFSPA(float* p, int nmax, int& n) {
  for (int k = 0; k < nmax; ++k) p[k] = 0.0f;
  n = 0;
  const int co = RCLINK.I(58);
  if (co <= 0) {
    REPORT("CJFSPA", 1, Severity::warning, " Top link of CJ Tavo constants is not defined");
    return;
  }
  const int pd = jc::link(co, 2);
  if (pd <= 0) {
    REPORT("CJFSPA", 2, Severity::warning, "Jet chamber detector parameter bank missing");
    return;
  }
  const int k = jc::word(pd, 1);
  n = jc::word(pd, k);
  if (n > nmax) {
    REPORT("CJFSPA", 3, Severity::warning, "size of output parameter array insufficient");
    n = nmax;
  }
  // Only words inside the bank are copied.
  for (int i = 1; i <= n; ++i)
    if (k + i >= 1 && k + i <= jc::nd(pd)) p[i - 1] = Q(pd + k + i);
}

void CJDEFP(float* p, int nmax, int& n) {
  REPORT("CJDEFP", 1, Severity::warning, "CJ constant banks not available : define defaults");
  float d[200] = {};
  const float first[40] = {24.0f,   159.0f, 24.5f,  1.0f,   23.23f, 0.9483f, 159.8f,  0.2679f, 0.009f,  0.006f,
                           0.02f,   4.12f,  18.5f,  0.3173f, 0.9483f, 7.5f,   5.3E6f,  1.0E11f, 0.4742f, 89.46f,
                           15.0f,   0.2618f, 0.1309f, 0.3229f, 0.1317f, 7.596f, 0.1305f, 0.9914f, 0.0f,   0.3216f,
                           154.8f,  24.71f, 0.0f,   0.0f,   1.0E11f, 10.0f,  0.0f,    100.0f,  0.0f,   0.0f};
  for (int k = 0; k < 40; ++k) d[k] = first[k];
  // Sector angles rounded to four significant digits.
  auto round4 = [](double v) {
    if (v == 0.0) return 0.0f;
    const double e = std::floor(std::log10(std::fabs(v)));
    const double scale = std::pow(10.0, 3.0 - e);
    return static_cast<float>(std::round(v * scale) / scale);
  };
  for (int s = 1; s <= 24; ++s) {
    const double phi = (7.5 + 15.0 * (s - 1)) * fortran::pi<double> / 180.0, pa = phi + 18.5 * fortran::pi<double> / 180.0;
    d[40 + 4 * (s - 1)] = round4(std::sin(phi));
    d[41 + 4 * (s - 1)] = round4(std::cos(phi));
    d[42 + 4 * (s - 1)] = round4(std::sin(pa));
    d[43 + 4 * (s - 1)] = round4(std::cos(pa));
  }
  for (int k = 0; k < nmax; ++k) p[k] = k < 200 ? d[k] : 0.0f;
  n = nmax;
}

void CJFPAR() {
  int n = 0;
  float* p = UDPAR.rat(1);
  CJFSPA(p, 200, n);
  if (n > 200 || n < 1) {
    REPORT("CJFPAR", 1, Severity::error,
           fortran::format(" number", fortran::I(4, n), " of parameters not correct : use default"));
    CJDEFP(p, 200, n);
  }
  auto P = [p](int k) { return p[k - 1]; };
  CJSECT.I(1) = static_cast<int>(P(1));
  CJSECT.I(2) = static_cast<int>(P(2));
  CJSECT.R(3) = P(13) * kDeg;
  CJSECT.R(4) = P(14);
  CJSECT.R(5) = P(15);
  CJSECT.R(6) = P(18);
  CJSECT.R(7) = P(17) * 1.0E-9f;
  CJSECT.R(8) = P(3);
  CJSECT.R(9) = P(4);
  CJSECT.R(10) = P(5);
  CJSECT.R(11) = P(6);
  CJSECT.R(12) = P(6) / 2.0f;
  CJSECT.R(13) = P(7);
  CJSECT.R(14) = P(8);
  CJSECT.R(15) = P(9);
  CJSECT.R(16) = P(10);
  CJSECT.R(17) = P(11);
  for (int s = 1; s <= 24; ++s) {
    CJSECT.R(18 + 2 * (s - 1)) = P(43 + 4 * (s - 1));
    CJSECT.R(19 + 2 * (s - 1)) = P(41 + 4 * (s - 1));
    CJSECT.R(66 + 2 * (s - 1)) = P(44 + 4 * (s - 1));
    CJSECT.R(67 + 2 * (s - 1)) = P(42 + 4 * (s - 1));
  }
  CJCONS.R(6) = P(16) * kDeg;
  // Near-wire limits.
  if (CJSECT.R(3) != 0.0f) {
    CJSECT.R(114) = CJSECT.R(115) = 1.36f;
    CJSECT.R(116) = CJSECT.R(117) = 0.8f;
    CJSECT.R(118) = CJSECT.R(119) = 1.36f * CJSECT.R(12);
    CJSECT.R(120) = CJSECT.R(121) = 0.8f * CJSECT.R(12);
  } else {
    for (int k = 114; k <= 117; ++k) CJSECT.R(k) = 1.0f;
  }
  CJSECT.R(123) = CJSECT.R(7);
  // Simulated events of version 124 on: limits from the drift velocity.
  if (jc::has_simulation_bank() && jc::simulation_version() > 123) {
    const float f[4] = {131.21f, 106.8f, 101.75f, 116.35f};
    for (int k = 0; k < 4; ++k) CJSECT.R(118 + k) = CJSECT.R(7) * f[k];
    const int rco = RCLINK.I(lk::kRCO);
    const int cdc = jc::link(rco, 4);
    const int co = jc::link(cdc, 2);
    const int pd = jc::link(co, 2);
    const int h = jc::link(pd, 1);
    const int v = jc::link(h, 1);
    if (cdc > 0) RCLINK.I(lk::kCDC) = cdc;
    if (co > 0) RCLINK.I(58) = co;
    if (h > 0 && v > 0) {
      const int nh = jc::word(h, 1);
      const int c = jc::word(h, nh + 52);
      if (c >= 1 && c + 3 <= jc::nd(v))
        for (int k = 0; k < 4; ++k) CJSECT.R(118 + k) = CJSECT.R(7) * Q(v + c + k);
    }
  }
  for (int k = 1; k <= 4; ++k)
    if (CJSPEC.R(k) != 1.0f) CJSECT.R(117 + k) = CJSPEC.R(k) * CJSECT.R(12);
  CJSECT.R(124) = CJSECT.R(123);
  CJSECT.R(128) = CJSECT.R(131) = CJSECT.R(3);
  CJSECT.R(129) = CJSECT.R(132) = CJSECT.R(4);
  CJSECT.R(130) = CJSECT.R(133) = CJSECT.R(5);
  CJSECT.R(127) = CJSECT.R(16);
  CJSECT.R(125) = CJSECT.R(17);
  CJSECT.R(122) = 0.0f;
  CJSECT.R(126) = CJSECT.R(15);
  CJCONS.R(7) = std::tan(CJCONS.R(6));
  CJCONS.I(1) = 0;
  CJCONS.I(2) = 1;
  CJCONS.I(3) = CJSECT.I(2);
  CJCONS.R(8) = CJSECT.R(16) * 5.0f / 9.0f + CJSECT.R(15);
  boundary_words();
}

void CJFSCA(int isect, int& ifound) {
  ifound = 0;
  const int dac = RCLINK.I(lk::kDAC);
  const int ct = jc::link(dac, 2);
  const int sr = jc::link(ct, 1);
  const int sw = jc::link(sr, 1);
  const int sc = jc::link(sw, isect);
  const int d = jc::link(sc, 10);
  if (d <= 0) {
    if (!fsca_warned) {
      fsca_warned = true;
      REPORT("CJFSCA", 1, Severity::warning, "CJ calibration data banks absent :keep default values");
    }
    return;
  }
  ifound = 1;
  auto q = [d](int k) { return rw(d, k); };
  CJSECT.R(122) = q(1);
  CJSECT.R(125) = q(6);
  CJSECT.R(126) = q(7);
  CJSECT.R(127) = q(8);
  CJSECT.R(123) = q(42);
  CJSECT.R(124) = q(43);
  for (int k = 0; k < 4; ++k) CJSECT.R(118 + k) = q(93 + k);
  const float a1 = q(44), a2 = q(45);
  CJSECT.R(128) = a1;
  CJSECT.R(129) = std::sin(a1);
  CJSECT.R(130) = std::cos(a1);
  CJSECT.R(131) = a2;
  CJSECT.R(132) = std::sin(a2);
  CJSECT.R(133) = std::cos(a2);
  const float a = (a1 + a2) / 2.0f;
  CJSECT.R(5) = std::cos(a);
  CJSECT.R(4) = std::sin(a);
  CJSECT.R(11) = CJSECT.R(9) * std::cos(a);
  CJSECT.R(3) = a;
  if (isect >= 1 && isect <= 24) {
    const float p = CJCONS.R(6) * static_cast<float>(2 * isect - 1) + a;
    CJSECT.R(66 + 2 * (isect - 1)) = std::cos(p);
    CJSECT.R(18 + 2 * (isect - 1)) = std::sin(p);
  }
  CJCONS.R(7) = std::tan(CJCONS.R(6));
  CJCONS.R(8) = q(8) * 5.0f / 9.0f + q(7);
  boundary_words();
}

void CJFCON(int isect, int& ifound) {
  ifound = 0;
  CJFSCA(isect, ifound);
  CJCONS.I(1) = isect;
  const float sa = CJSECT.R(4), ca = CJSECT.R(5);
  for (int w = 1; w <= 160; ++w) {
    CJCONS.R(11 + w) = CJCONS.R(jccard::kResDrift);
    const float r = CJSECT.R(8) + static_cast<float>(w) * CJSECT.R(9);
    CJCONS.R(171 + w) = ca * r;
    CJCONS.R(331 + w) = -sa * r;
  }
  const float alpha = CJSECT.R(3), beta = CJCONS.R(6);
  CJCONS.R(492) = std::tan(-alpha - beta);
  CJCONS.R(493) = std::tan(beta - alpha);
}

void CJRUNS() {
  CJFPAR();
  const int cdc = RCLINK.I(lk::kCDC);
  if (cdc <= 0) {
    REPORT("CJRUNS", 1, Severity::error, " Top link of CD Tavo constants is not defined");
  } else {
    RCLINK.I(58) = jc::link(cdc, 2);
    if (RCLINK.I(58) == 0) {
      REPORT("CJRUNS", 2, Severity::error, " Top link of CJ Tavo constants is not defined");
    } else {
      const int nr = CJROAD.I(cjroad::kPerPass), nz = CJROAD.I(cjroad::kZCount), npass = CJCNTL.I(cjcntl::kPasses);
      const int ncut = CJMCUT.I(cjmcut::kCount), nch = CJMCHC.I(cjmcut::kCount);
      const int nrp = nr * npass;
      const int nd = nrp + nz + ncut + nch + 6;
      int32_t l = 0;
      if (nd > 0 && nrp >= 0 && nz >= 0 && ncut >= 0 && nch >= 0) {
        MZBOOK(ixcons(), l, RCLINK.I(58), -5, "CJP3", 0, 0, nd, 3, -1);
        if (l > 0) {
          Q(l + 1) = static_cast<float>(nrp);
          Q(l + 2) = static_cast<float>(nz);
          Q(l + 3) = static_cast<float>(ncut);
          Q(l + 4) = static_cast<float>(nch);
          Q(l + 5) = static_cast<float>(npass);
          int k = 5;
          const int from = CJCNTL.I(cjcntl::kMethod) == 1 ? 1 : 51;
          // The road words stop at the end of the block.
          for (int i = 0; i < nrp; ++i) Q(l + ++k) = from + i <= 150 ? CJROAD.R(from + i) : 0.0f;
          for (int i = 0; i < nz; ++i) Q(l + ++k) = 41 + i <= 42 ? CJROAD.R(41 + i) : 0.0f;
          for (int i = 0; i < ncut; ++i) Q(l + ++k) = i < 51 ? CJMCUT.R(1 + i) : 0.0f;
          for (int i = 0; i < nch; ++i) Q(l + ++k) = i < 161 ? CJMCHC.R(1 + i) : 0.0f;
        }
      }
    }
  }
  const int cds = RCLINK.I(lk::kCDS);
  if (cds > 0) {
    int32_t l = 0;
    MZBOOK(ixstat(), l, RCLINK.I(lk::kCDS), -2, "CJS ", 0, 0, 200, 3, 0);
    RCLINK.I(97) = l;
  } else {
    REPORT("CJRUNS", 3, Severity::warning, "Tavo link to CD statistics bank does not exist");
  }
  const int lun = CRO.I(cro::kPrintUnit);
  auto put = [lun](const std::string& s) { fortran::uwrite_line(lun, s); };
  put("");
  put("");
  put(" CJ pattern recognition with Conformal Mapping");
  put("");
  put(fortran::format("    Method          ", fortran::I(4, CJCNTL.I(cjcntl::kMethod))));
  put(fortran::format("    Number of passes", fortran::I(4, CJCNTL.I(cjcntl::kPasses))));
  put("    Fit types used (1=Karimaki,2=Billoir,4/5=Conf.Mapping)");
  put(fortran::format("         For type 1 segments ", fortran::I(3, CJCNTL.I(cjcntl::kFitType1))));
  put(fortran::format("         For type 2 segments ", fortran::I(3, CJCNTL.I(cjcntl::kFitType2))));
  put(fortran::format("         For final CJ tracks ", fortran::I(3, CJCNTL.I(cjcntl::kFitFinal))));
  put("");
  static const char* const kLabels[10] = {"build DRS points", "Pattern Recognition", "Corrected points",
                                          "Single sector merge", "Missing points", "build MRS points",
                                          "Global merge", "Set quality bits", "not defined yet", "not defined yet"};
  put("    Processes   (1 = ON  , 0 = OFF)    ");
  put("");
  for (int k = 0; k < 10; ++k) {
    std::string label = kLabels[k];
    label.resize(20, ' ');
    put(fortran::format(fortran::X(9), label, fortran::I(2, CJCNTL.I(28 + k))));
  }
}
