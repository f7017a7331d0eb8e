// The luminosity package (LM): the event's forward clusters in one flat
// block, the Bhabha selections that accepted it and their inverse visible
// cross-sections at the beam energy.
#include <cmath>
#include <string>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "forward/fd/fd.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::A;
using fortran::F;
using fortran::I;
using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::live;
using zebra::bank::rword;

constexpr const char* kBanner = "LM      4.33/01   020403";
constexpr int kCu = 23, kMainbar = 24, kTb = 25;

float& lr(int w) { return LMCLUS.R(w); }
int& li(int w) { return LMCLUS.I(w); }
// Entry n (1-10) of side s of the (10, 2) array starting at word first.
int at(int first, int s, int n) { return first + 10 * (s - 1) + n - 1; }
// |z| of the side's front face.
float face(int s) { return std::fabs(FDGCON.R(7 + s)); }

// Linear interpolation in the interval e[i] <= eb < e[i + 1].
template <int N>
float interpolate(const float (&e)[N], const float (&v)[N], float eb) {
  for (int i = 0; i + 1 < N; ++i)
    if (eb >= e[i] && eb < e[i + 1]) return v[i] + (v[i + 1] - v[i]) * (eb - e[i]) / (e[i + 1] - e[i]);
  return v[N - 1];
}

void out_of_range(const char* routine, float eb, float def) {
  REPORT(routine, 1, Severity::error,
         fortran::format(fortran::X(1), A("Beam energy out of range: "), fortran::G(8, 3, eb), A(" Using default: "),
                         F(6, 2, def)));
}

constexpr float kCuE[13] = {40, 43.55f, 44.05f, 44.55f, 45.05f, 45.25f, 45.55f, 45.75f, 46.05f, 46.55f, 47.05f, 47.55f, 50};
constexpr float kCuS[13] = {18.313f, 18.305f, 18.387f, 18.389f, 18.383f, 18.335f, 18.313f,
                            18.153f, 18.136f, 18.127f, 18.156f, 18.175f, 18.33f};
constexpr float kIntE[14] = {40, 43.55f, 44.05f, 44.55f, 45.05f, 45.25f, 45.55f, 45.75f, 46.05f, 46.55f, 47.05f, 47.55f, 50, 55};
constexpr float kIntC[14] = {1, 1.003f, 1.005f, 1.006f, 1.007f, 1.006f, 1, 0.995f, 0.991f, 0.992f, 0.994f, 0.995f, 0.998f, 1};

// The previous energy and result of one cross-section routine.
struct Memo {
  float eb = -1.0f, sigma = 0.0f;
};
Memo g_cu, g_mb, g_tb;

// MAINBAR and TB: (46 / EB)^2 x scale x interference correction.
void bar_xs(const char* routine, Memo& m, float scale, float& eb, float& sigma) {
  if (std::fabs(eb - m.eb) < 0.0001f) {
    sigma = m.sigma;
    return;
  }
  if (eb < 40.0f || eb >= 55.0f) {
    out_of_range(routine, eb, 45.6f);
    eb = 45.6f;
  }
  float c = interpolate(kIntE, kIntC, eb);
  if (c == 0.0f) {
    REPORT(routine, 2, Severity::warning, " MAINBAR Interference correction =0 ");
    c = 1.0f;
  }
  sigma = (46.0f / eb) * (46.0f / eb) * scale * c;
  m.eb = eb, m.sigma = sigma;
}

void fk_values(int s, int fkpa) {
  int n = fortran::nint(rword(fkpa, 1));
  if (n > 10) {
    REPORT("LMFDCL", 90 + s, Severity::warning, fortran::format(I(4, n), A(" FK clusters ,only "), I(4, 10), A(" processed")));
    n = 10;
  }
  n = std::max(n, 0);
  li(s) = n;
  const float z = face(s);
  for (int k = 1; k <= n; ++k) {
    const int w = fkpa + 11 * (k - 1) + 1;  // before the cluster's words
    auto q = [&](int j) { return rword(fkpa, w - fkpa + j); };
    li(at(3, s, k)) = fortran::nint(q(9));
    lr(at(23, s, k)) = q(1);
    lr(at(43, s, k)) = q(3);
    lr(at(63, s, k)) = std::atan2(q(5), z);
    lr(at(83, s, k)) = q(7);
    lr(at(103, s, k)) = q(2);
    lr(at(123, s, k)) = z > 0.0f ? q(6) / z : 0.0f;
    lr(at(143, s, k)) = q(8);
    lr(at(163, s, k)) = q(10);
    lr(at(183, s, k)) = q(11);
  }
}

void fb_values(int s, int fbpa) {
  int n = fortran::nint(rword(fbpa, 1));
  if (n > 10) {
    REPORT("LMFDCL", 3, Severity::error, fortran::format(" Too many tube clusters on side ", I(1, s), " !!"));
    n = 10;
  }
  n = std::max(n, 0);
  li(202 + s) = n;
  const float z = face(s);
  for (int k = 1; k <= n; ++k) {
    auto q = [&](int j) { return rword(fbpa, 6 * (k - 1) + 1 + j); };
    lr(at(205, s, k)) = q(5);
    lr(at(225, s, k)) = q(6);
    lr(at(245, s, k)) = std::atan2(q(1), z);
    lr(at(265, s, k)) = q(3);
    lr(at(285, s, k)) = z > 0.0f ? q(2) / z : 0.0f;
    lr(at(305, s, k)) = q(1) == 0.0f ? 180.0f : q(4);
  }
}

void fl_values(int s, int flda) {
  for (int q = 1; q <= 4; ++q) {
    const int i = 4 * (s - 1) + q - 1;
    lr(509 + i) = rword(flda, 4 * q - 2);
    lr(517 + i) = rword(flda, 4 * q);
    lr(525 + i) = rword(flda, 22 + 2 * q - 1);
    lr(533 + i) = rword(flda, 22 + 2 * q);
  }
}

bool status_bit(int l, int b) { return (IQ(l) >> (b - 1) & 1) != 0; }

}  // namespace

namespace fd::detail {
void reset_lm_state() { g_cu = g_mb = g_tb = Memo{}; }
XTAVO_JOB_RESET(reset_lm_state, kProcessor)
}  // namespace fd::detail

void LMINIT() {
  REPORT("LMINIT", -1, Severity::info, "P=LMKRN,F=LM421.CAR");
  enter_banner("LM", kBanner);
  LMKEY();
}

void LMKEY() {
  FFKEY("LMCUCUT", LMCUTS.rat(fdm::kCuCut), 10, "REAL");
  FFKEY("LMMBCUT", LMCUTS.rat(fdm::kMbCut), 2, "REAL");
  FFKEY("LMTBCUT", LMCUTS.rat(fdm::kTbCut), 3, "REAL");
}

void LMSETR() {
  print_line(fortran::format(fortran::X(22), A("The LM package is no longer required to produce FD DST banks")), 1, 0);
  print_line(fortran::format(fortran::X(22), A("Support for LM will not continue beyond version 423")), 0, 1);
}

void LMBAT() {
  LMFDCL();
  LMCALC();
}

void LMFDCL() {
  for (int w = 1; w <= LMCLUS.kWords; ++w)
    if (w != 327 && w != 328) li(w) = 0;
  if (!live(RCLINK.I(lk::kFO))) return REPORT("LMFDCL", 1, Severity::warning, "LFO < 1");
  const int fdo = down(RCLINK.I(lk::kFO), 1);
  if (!live(fdo)) return REPORT("LMFDCL", 2, Severity::warning, "LFDO < 1");
  for (int s = 1; s <= 2; ++s)
    if (const int fkpa = down(down(fdo, s), 5); live(fkpa)) fk_values(s, fkpa);
  for (int s = 1; s <= 2; ++s)
    if (const int fbpa = down(down(fdo, s), 4); live(fbpa)) fb_values(s, fbpa);
  for (int s = 1; s <= 2; ++s) {
    const int flpa = down(down(fdo, s), 2), flda = down(flpa, 1);
    if (live(flpa) && live(flda)) fl_values(s, flda);
  }
  LMCUBM();
}

void LMCUBM() {
  LMLUMI.I(kCu) = LMLUMI.I(kMainbar) = LMLUMI.I(kTb) = 0;
  const int fdo = down(RCLINK.I(lk::kFO), 1);
  const int level = CRO.I(cro::kDebug);
  for (int s = 1; s <= 2; ++s) {
    const int side = down(fdo, s), fbpa = down(side, 4);
    bool first = true;
    for (int l : zebra::bank::chain(down(side, 6))) {
      const int k = IQ(l - 5) / 100;
      if (k < 1 || k > 10) {
        REPORT("LMCUBM", 91, Severity::warning, fortran::format(A("CAL index out of range :"), I(3, k)));
        continue;
      }
      if (first) {
        first = false;
        li(326 + s) = k;
        if (k != 1) REPORT("LMCUBM", 92, Severity::warning, "Wrong order in FK clusters ");
      }
      li(324 + s) += 1;
      const float z = face(s);
      lr(at(349, s, k)) = rword(l, 3);
      lr(at(369, s, k)) = rword(l, 9);
      lr(at(389, s, k)) = std::atan2(rword(l, 5), z);
      lr(at(409, s, k)) = rword(l, 7);
      lr(at(429, s, k)) = rword(l, 4);
      lr(at(449, s, k)) = z > 0.0f ? rword(l, 6) / z : 0.0f;
      lr(at(469, s, k)) = rword(l, 8);
      lr(at(489, s, k)) = rword(l, 13);
      const int type = iword(l, 1);
      if (level > 3)
        REPORT("LMCUBM", 0, Severity::none, fortran::format(A("Cal, Tube cluster "), I(4, k), I(4, type)));
      if (type <= 0) continue;
      int found = 0;
      const int nfb = live(fbpa) ? fortran::nint(rword(fbpa, 1)) : 0;
      for (int j = 1; j <= nfb && found == 0; ++j)
        if (fortran::nint(rword(fbpa, 6 * (j - 1) + 7)) == type) found = j;
      li(at(329, s, k)) = found;
      if (found == 0) REPORT("LMCLUM", 93, Severity::warning, " Tube cluster lost ");
    }
  }
  if (level > 3) REPORT("LMCUBC", 5, Severity::info, fortran::format(A("NCUBCL "), I(4, li(325)), I(4, li(326))));
  for (int l : zebra::bank::chain(down(fdo, 3))) {
    if (status_bit(l, 18)) LMLUMI.I(kCu) = 1;
    if (status_bit(l, 17)) LMLUMI.I(kTb) = 1;
    if (status_bit(l, 16)) LMLUMI.I(kMainbar) = 1;
  }
}

void LMCALC() {
  float eb = CRO.I(cro::header(hword::kEbea)) / 1000.0f, sigma = 0.0f;
  auto inverse = [&](int flag, int word, void (*xs)(float&, float&)) {
    LMLUMI.R(word) = 0.0f;
    if (LMLUMI.I(flag) == 0) return;
    float e = eb;
    xs(e, sigma);
    LMLUMI.R(word) = sigma > 0.0f ? 1.0f / sigma : 0.0f;
  };
  inverse(kCu, 29, LMCUXS);
  inverse(kMainbar, 30, LMMBXS);
  inverse(kTb, 31, LMTBXS);
  LMLUMI.R(32) = 0.0f;
}

void LMCUXS(float& eb, float& sigma) {
  if (std::fabs(eb - g_cu.eb) < 0.0001f) {
    sigma = g_cu.sigma;
    return;
  }
  if (eb < 40.0f || eb >= 50.0f) {
    out_of_range("LMCUXS", eb, 45.55f);
    eb = 45.55f;
  }
  const float s = interpolate(kCuE, kCuS, eb);
  sigma = s * 10000.0f / ((2.0f * eb) * (2.0f * eb));
  g_cu.eb = eb, g_cu.sigma = sigma;
}

void LMMBXS(float& eb, float& sigma) { bar_xs("LMMBXS", g_mb, 43.0f, eb, sigma); }
void LMTBXS(float& eb, float& sigma) { bar_xs("LMTBXS", g_tb, 51.7f, eb, sigma); }

void LMFIN() {}

void LMDST() { REPORT("LMDST", 1, Severity::warning, "Dummy called "); }

void LMHEAD() {}
