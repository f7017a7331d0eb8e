// The four-jet likelihood selections: a fixed preselection, then a
// projective likelihood of seven variables from reference histograms of
// the W-pair and background classes (WWLS4Q), or of the same variables
// decorrelated by a fixed matrix (the relative likelihood, WWRL4Q).
#include <algorithm>
#include <cmath>
#include <string>

#include "dst/blk.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "libs/px.hpp"
#include "libs/evtype.hpp"
#include "physics/wpairs/ww4q.hpp"
#include "physics/wpairs/wpairs.hpp"

namespace {

// Values at or below 1e-10, zero and negatives included, are pinned to -10, which is also log10 of
// 1e-10, so the result is continuous and finite at the floor.
float lg10(float v) { return v > 1e-10f ? std::log10(v) : -10.0f; }

std::string trimmed(const std::string& s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? "" : s.substr(0, e + 1);
}

// The cosine of a and b, 0 when the product of their lengths is 0.
float cos0(const float* a, const float* b) {
  float la = 0, lb = 0, d = 0;
  PXMAGV(3, a, la);
  PXMAGV(3, b, lb);
  if (la * lb == 0) return 0.0f;
  PXDOTV(3, a, b, d);
  return d / (la * lb);
}

}  // namespace

// Cuts run in sequence and the first failure returns at once. A plain cut leaves passed unset,
// while a failed WWSPRI or WWJET also sets ierr, so the caller can tell a rejected event from a
// broken one. On the way it rewrites the four jets in WWJETZ, which likelihood_variables reads
// later.
ww4q::Presel ww4q::preselect(const char* routine, const std::string& jet_text) {
  Presel r;
  if (REVTYP(16) == 0) return r;
  r.sqs = ecm();
  if (!(r.sqs > 0)) return r;  // no collision energy: no fractions to cut on
  float p[5] = {0, 0, 0, 0, 0};
  int st = 0;
  WWGCE(2, 0, p, st);
  if (p[3] / r.sqs < 0.7f) return r;
  if (emax_ecal() / r.sqs > 0.3f) return r;
  float sqsp = 0, egam = 0, eisr = 0, prob = 0;
  st = 0;
  WWSPRI(sqsp, egam, eisr, prob, st);
  if (st != 0) {
    REPORT(routine, 1, Severity::warning, "Error in WWSPRI -- event not selected");
    r.ierr = 1;
    return r;
  }
  if (sqsp < 140.0f) return r;
  st = 0;
  WWJET(4, "D", r.y34, r.y45, st);
  if (st != 0) {
    REPORT(routine, 1, Severity::warning, jet_text);
    r.ierr = 1;
    return r;
  }
  if (r.y34 < 0.003f) return r;
  // count holds 20 entries, so the number of jets is capped before it is used as a length.
  const int njet = std::min(WWJETZ.I(4), 20);
  if (njet > 0) {
    int count[20];
    jet_track_counts(njet, count);
    if (*std::min_element(count, count + njet) < 1) return r;
  }
  float jets[20];
  for (int j = 1; j <= 4; ++j) {
    WWGCE(2, j, jets + 5 * (j - 1), st);
    // Jet j occupies words 5j to 5j+4, its energy at 5j+3: jet 1 is words 5 to 9, with the energy
    // in word 8.
    for (int k = 0; k < 5; ++k) WWJETZ.R(5 * j + k) = jets[5 * (j - 1) + k];
  }
  float par[12], err[144];
  fit_input(jets, par, err);
  // Four jets split into two pairs in three ways. One converged fit is enough; if none converges,
  // ierr keeps the code of the last one.
  static const int32_t kAssign[3][4] = {{1, 1, 2, 2}, {1, 2, 1, 2}, {1, 2, 2, 1}};
  const float am[4] = {0, 0, 0, 0};
  for (const auto& a : kAssign) {
    const Fit f = fit(par, err, am, a, 5);
    r.ierr = f.ierr;
    if (f.ierr == 0) {
      r.passed = true;
      return r;
    }
  }
  return r;
}

void ww4q::check_nominal(const char* routine, float sqs) {
  const int nom = WWLHCM.I(kWwNomEcm);
  if (std::fabs(sqs - float(nom)) > 5.0f)
    REPORT(routine, 2, Severity::warning,
           fortran::format("Ecm is ", fortran::F(5, 1, sqs - float(nom)), " GeV from nominal, are ",
                           fortran::I(3, nom), " GeV reference histos still valid?"));
}

// Index i of x holds the variable of histogram number i+1, so x[5] belongs to histogram 6. It
// relies on the jets that preselect left in WWJETZ.
void ww4q::likelihood_variables(const Presel& p, bool sorted_balance, float* x) {
  x[5] = lg10(p.y34);
  x[6] = lg10(p.y45);
  qg::Blk g;
  g.fetch(qg::kGNRL, 1);
  x[12] = g.R(QGGRPA.JGSPHE);
  float v[5] = {0, 0, 0, 0, 0};
  int st = 0;
  WWGCE(2, 0, v, st);
  float o[7];
  PXERT3(v[3], o);
  x[27] = lg10(o[5]);
  float e[4];
  for (int j = 0; j < 4; ++j) e[j] = WWJETZ.R(5 * (j + 1) + 3);
  int32_t order[4];
  // SORTZV gives one-based indices in descending order of energy, so order[0] is the hardest jet
  // and indexes WWJETZ directly.
  SORTZV(e, order, 4, 1, 1, 0);
  const float* s[4];
  for (int m = 0; m < 4; ++m) s[m] = &WWJETZ.R(5 * order[m]);
  const float* b[4];
  // Only the momentum balance can follow the stored jet order; the two cosines below use the
  // energy order in both cases.
  for (int m = 0; m < 4; ++m) b[m] = sorted_balance ? s[m] : &WWJETZ.R(5 * (m + 1));
  float l[4];
  for (int m = 0; m < 4; ++m) PXMAGV(3, b[m], l[m]);
  x[25] = (l[0] + l[1] - l[2] - l[3]) / p.sqs;
  float d12[3], d34[3];
  VSUB(s[0], s[1], d12, 3);
  VSUB(s[2], s[3], d34, 3);
  x[20] = cos0(d12, d34);
  x[19] = cos0(s[2], s[3]);
}

// The track mode and the cuts are saved first and put back on the common exit, whatever the
// outcome. xlik stays -1 when no likelihood could be formed.
void WWLS4Q(int& isel, float& xlik, int& ierr) {
  isel = 0, ierr = 0, xlik = -1.0f;
  const int t = ww4q::count_call();
  int st = 0;
  WWQCUT("SAVE", st);
  WWQCUT("QQQQ", st);
  const int mode = WWTRKS.I(wwt::kMode);
  WWSLCT();
  WWTRKS.I(wwt::kMode) = 1111;
  const ww4q::Presel p = ww4q::preselect("WWLS4Q", "Error in WWJET -- event not selected");
  ierr = p.ierr;
  if (p.passed) {
    static const int kSlots[7] = {6, 7, 13, 20, 21, 26, 28};
    int flag[50] = {};
    for (int k : kSlots) flag[k - 1] = 1;
    ww4q::check_nominal("WWLS4Q", p.sqs);
    float x[30] = {};
    ww4q::likelihood_variables(p, false, x);
    float la = 1.0f, lb = 1.0f;
    // The current HBOOK directory is remembered because HX looks up histograms there; it is set
    // back after the loop.
    std::string here;
    HCDIR(here, "R");
    HCDIR("//PAWC/WW/" + trimmed(WWCHLH[2]), " ");
    for (int k = 1; k <= 30; ++k) {
      if (!flag[k - 1]) continue;
      const float ha = HX(7100 + k, x[k - 1]), hb = HX(7300 + k, x[k - 1]);
      // A bin empty in both classes says nothing and is skipped. Contents of 0.3 and 0.1 multiply
      // la by 0.75 and lb by 0.25; the common denominator cancels in the final ratio.
      if (ha + hb > 0) {
        la *= ha / (ha + hb);
        lb *= hb / (ha + hb);
      }
    }
    // Both products 0: no probability, the event is not selected.
    if (la + lb > 0) {
      xlik = la / (la + lb);
      if (xlik > 0.2f) {
        isel = 1;
        ww4q::count_selected(t);
      }
    }
    HCDIR(here, " ");
  }
  WWTRKS.I(wwt::kMode) = mode;
  WWQCUT("RESTORE", st);
}
