// The filling step of the reference sets. Each kind has its own function,
// called with the set's energy; the selections' variable routines
// plug in here.
#include "tools/wwlhref/fill.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "dst/dst.hpp"
#include "ffread/ffread.hpp"
#include "fortran/common.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "framework/services.hpp"
#include "hbook/hbook.hpp"
#include "io/io.hpp"
#include "physics/wpairs/pc/pc.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/ww4q.hpp"
#include "physics/wpairs/wwql.hpp"
#include "physics/wpairs/wwref.hpp"
#include "testing/job.hpp"
#include "tools/wwlhref/road.hpp"
#include "zebra/zebra.hpp"

namespace wwlhref {
namespace {

// ------------------------------------------------------------ event samples
// The four-jet variables X1..X32 (/WW4QNV/ words 3-34) of the road's
// events: W pairs to four quarks (class 0) against qq(gamma), Z pairs to
// four quarks and semileptonic W pairs (classes 1-3), sqrt(s') from the
// event's own photon fit. Events the routine does not consider are left
// out.
using Row = std::array<float, ww4q::kNvar>;
struct Sample {
  std::vector<Row> rows[2];  // signal, background
};

std::string g_print;  // unit 6 of the job, dropped event by event

// The four-jet selection's variables of the event in memory (the PA or the
// PC entry); false when it did not compute them all.
bool four_jet_row(bool alternate, Row& r) {
  int isel = 0, ierr = 0;
  float prob = 0;
  if (alternate) WW4QPA(isel, prob, ierr);
  else WW4QPC(isel, prob, ierr);
  // The vector is copied only once every variable was computed.
  if (!(WW4QNV.R(ww4q::kVars + 2) > 0.0f)) return false;
  for (int v = 0; v < ww4q::kNvar; ++v) r[size_t(v)] = WW4QNV.R(ww4q::kVars + v);
  return true;
}

// The seven variables of the four-jet likelihoods (slots 6, 7, 13, 20, 21,
// 26, 28) of the events that pass their preselection, under the four-jet
// cut set as the selections run it: the balance of slot 26 in jet order
// (LS) and in energy order (RL).
constexpr int kLsSlots[7] = {6, 7, 13, 20, 21, 26, 28};
using LsRow = std::array<float, 7>;
struct LsSample {
  std::vector<LsRow> ls[2], rl[2];
};
// The rows of the event in memory (jet order, energy order); false when it
// fails the preselection.
bool four_jet_ls_rows(LsRow& a, LsRow& b) {
  int st = 0;
  WWQCUT("SAVE", st);
  WWQCUT("QQQQ", st);
  const int mode = WWTRKS.I(wwt::kMode);
  WWSLCT();
  WWTRKS.I(wwt::kMode) = 1111;
  const ww4q::Presel p = ww4q::preselect("WWLS4Q", "Error in WWJET -- event not selected");
  if (p.passed) {
    float x[30] = {}, y[30] = {};
    ww4q::likelihood_variables(p, false, x);
    ww4q::likelihood_variables(p, true, y);
    for (int m = 0; m < 7; ++m) a[size_t(m)] = x[kLsSlots[m] - 1], b[size_t(m)] = y[kLsSlots[m] - 1];
  }
  WWTRKS.I(wwt::kMode) = mode;
  WWQCUT("RESTORE", st);
  return p.passed;
}

// ------------------------------------------------------------ qq l nu
// The true samples of the qq l nu references: the W-pair lepton classes 1
// e, 2 mu, 3 tau -> e, 4 tau -> mu, 6 tau -> one and 7 tau -> three charged
// hadrons (semileptonic W pairs sorted by their true class), 5 the Z*/gamma
// sample, 9 the single W (e nu W, the W to quarks).
constexpr int kQlSamples[6] = {1, 2, 3, 4, 6, 7};
constexpr int kQlHistVeto = 25;  // /WWHIST/ switch of the single-W veto's histograms

// One event under one lepton class that passed the class's preselection:
// its true sample, the 29 variables and the centre-of-mass energy; passed
// when the class likelihood is above its cut as well (second pass).
struct QlRow {
  int m = 0, c = 0;
  float ecm = 0;
  std::array<float, wwref::kNvar> v{};
  bool passed = false;
};
using WevRow = std::array<float, wwref::kNwev>;
struct QlSample {
  std::vector<QlRow> rows;
  std::vector<WevRow> wev[2];           // after the single-W cuts: Z*/gamma, single W
  std::vector<float> electron, muon;    // the true lepton's cluster energy, track momentum
  int counted[2] = {};                  // the events histograms 9900 count (W pairs, Z*/gamma)
  std::array<int32_t, 290> refuse{}, refus2{};  // the energy's use flags
  std::array<int32_t, 29> refus3{};
};

// The events through the selection's own steps up to its class
// likelihoods: the object selection under the qq l nu cuts, blobs, event
// quantities and the lepton candidates, then per class with a candidate its
// variables and preselection; the single-W variables of the veto.
void ql_event(int m, QlSample& s) {
    int ierr = 0;
    SPEEDY.I(speedy::kDone) = 0;
    for (int c = 1; c <= 10; ++c) WWREF.prenps(c) = 0, WWREF.preok(c) = 0;
    WWQCUT("SAVE", ierr);
    WWQCUT("QQLN", ierr);
    const int mode = WWTRKS.I(wwt::kMode);
    WWSLCT();
    WWTRKS.I(wwt::kMode) = 11101111;
    float pvis[5] = {};
    WWGCE(2, 0, pvis, ierr);
    const float e = float(2 * 0.001 * CRO.I(cro::header(hword::kEbea)));
    EVVARS.R(evvars::kEcm) = e;
    EVVARS.R(evvars::kSmallAngle) = -999.0f;
    if (WWTRKS.I(wwt::kNct) > 4 && WWTRKS.I(wwt::kNec) > 4 && e > 0 && pvis[3] / e > 0.2f) {
      WWBLOB();
      WWEVAR();
      WWBEST();
      // The candidates the driver rates under each class.
      const struct {
        int c, track;
        bool exists;
      } cand[6] = {{1, BESTE.I(4), BESTE.R(536) >= 10.0f}, {2, BESTM.I(4), BESTM.R(535) > 10.0f},
                   {3, BESTT.I(7), BESTT.R(1614) > 1.0f},  {4, BESTT.I(8), BESTT.R(1617) > 1.0f},
                   {6, BESTT.I(9), BESTT.R(1618) > 2.5f},  {7, 0, BESTT.R(1623) > 2.5f}};
      for (const auto& k : cand) {
        if (!k.exists) continue;
        WWLKVR(k.c, k.track, ierr);
        WWLKPR(k.c);
        if (!WWREF.preok(k.c)) continue;
        QlRow r;
        r.m = m, r.c = k.c, r.ecm = EVVARS.R(evvars::kEcm);
        for (int j = 1; j <= wwref::kNvar; ++j) r.v[size_t(j - 1)] = WWREF.refvar(j, k.c);
        s.rows.push_back(r);
      }
    }
    // The single-W variables where the veto's cuts let them through (its
    // after-cut histogram of the true class gains the event).
    if (m == 5 || m == 9) {
      const int probe = 520010 + TRUELP.I(truelp::kClass);
      int before = 0, after = 0;
      HNOENT(probe, before);
      const int key = WWHIST.I(kQlHistVeto);
      WWHIST.I(kQlHistVeto) = 1;
      float prob = 0;
      WWEVLK(prob);
      WWHIST.I(kQlHistVeto) = key;
      HNOENT(probe, after);
      if (after > before) {
        WevRow w;
        for (int i = 1; i <= wwref::kNwev; ++i) w[size_t(i - 1)] = WEVSTU.R(i);
        s.wev[m == 5 ? 0 : 1].push_back(w);
      }
    }
    WWTRKS.I(wwt::kMode) = mode;
    WWQCUT("RESTORE", ierr);
}

// ------------------------------------------------------------ qq l nu histograms
std::string trimmed(const char* s) {
  std::string t = s;
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

// Histogram id of likelihood variable j (the table's binning) from the
// value v[j - 1] of the rows chosen by keep; a histogram no row fills is
// not booked unless always.
void book_variable(int id, int j, const std::string& what, const std::vector<QlRow>& rows,
                   const std::function<bool(const QlRow&)>& keep, bool always = false) {
  bool any = always;
  for (const QlRow& r : rows) any = any || keep(r);
  if (!any) return;
  hbook::book1(id, trimmed(wwref::LKCHAR[j]) + " " + what, wwref::LKBIN[j] - 2, wwref::LKLOW[j], wwref::LKHIGH[j], 0.0f);
  for (const QlRow& r : rows)
    if (keep(r)) HF1(id, r.v[size_t(j - 1)], 1.0f);
}

void book_single_w(int base, const std::vector<WevRow>& rows) {
  for (int i = 1; i <= wwref::kNwev; ++i) {
    hbook::book1(base + wwref::WEVID(i), trimmed(wwref::WEVCHA[i]) + " single-W variable", wwref::WEVBIN[i] - 2,
           wwref::WEVLOW[i], wwref::WEVHIG[i], 0.0f);
    for (const WevRow& w : rows) HF1(base + wwref::WEVID(i), w[size_t(i - 1)], 1.0f);
  }
}

void book_count(int n, const char* title) {
  hbook::book1(9900, title, 1, 0.0f, 1.0f, 0.0f);
  for (int k = 0; k < n; ++k) HF1(9900, 0.5f, 1.0f);
}

// Whether the tables of energy ecm read variable j of class k (all
// variables above 180 GeV, the used ones below).
bool read_at(int ecm, int j, int k) {
  const int nv = ecm <= 186 ? 27 : 29;
  return j <= nv && (ecm > 180 || wwref::refuse(j, k) == 1);
}

// The first reference directory: the lepton spectra (100, 210), the
// generated events of a sample (9900), per class k and W-pair sample m the
// preselected events' variables (1000 k' + 10 j + m) and those above the
// likelihood cut (10000 + ...; only the variables of the class
// probabilities and the count, j = 1). Above 186 GeV the variables 1 and 3
// of the events above the cut, of the class's own sample (10500 + ...) and
// of the single W (10509 + ...); the single W's variables under class 6
// above its cut (15009 + 10 j) and its veto variables (520009 + 10 i).
// first_pass: the preselected events only, every variable.
void book_qqlnu_ww(int ecm, const QlSample& s, bool first_pass) {
  using wwref::kprime;
  hbook::book1(100, "true electron cluster energy", 20, 0.0f, 100.0f, 0.0f);
  for (float e : s.electron) HF1(100, e, 1.0f);
  hbook::book1(210, "true muon momentum", 20, 0.0f, 100.0f, 0.0f);
  for (float p : s.muon) HF1(210, p, 1.0f);
  book_count(s.counted[0], "generated events of a W-pair sample");
  for (int k : wwref::kClasses)
    for (int m : kQlSamples)
      for (int j = 1; j <= wwref::kNvar; ++j) {
        if (!first_pass && !read_at(ecm, j, k)) continue;
        const std::string what = "class " + std::to_string(k) + " sample " + std::to_string(m);
        book_variable(1000 * kprime(k) + 10 * j + m, j, what, s.rows,
                      [&](const QlRow& r) { return r.c == k && r.m == m; });
        if (first_pass || ecm <= 180 || !(j == 1 || wwref::refus2(j, k) == 1)) continue;
        book_variable(10000 + 1000 * kprime(k) + 10 * j + m, j, what + " selected", s.rows,
                      [&](const QlRow& r) { return r.c == k && r.m == m && r.passed; }, j == 1);
      }
  if (first_pass) return;
  if (ecm > 186)
    for (int k : {3, 4, 6, 7})
      for (int j : {1, 3}) {
        const std::string what = "class " + std::to_string(k);
        book_variable(10500 + 1000 * kprime(k) + 10 * j + k, j, what + " own sample selected", s.rows,
                      [&](const QlRow& r) { return r.c == k && r.m == k && r.passed; });
        book_variable(10509 + 1000 * kprime(k) + 10 * j, j, what + " single W selected", s.rows,
                      [&](const QlRow& r) { return r.c == k && r.m == 9 && r.passed; });
      }
  if (ecm > 180) {
    for (int j = 1; j <= wwref::kNvar; ++j)
      if (wwref::refus3(j) == 1)
        book_variable(15009 + 10 * j, j, "single W selected", s.rows,
                      [&](const QlRow& r) { return r.c == 6 && r.m == 9 && r.passed; });
    book_single_w(520009, s.wev[1]);
  }
}

// The second reference directory: the generated Z*/gamma events (9900),
// per class their preselected variables (1000 k' + 10 j + 5) and their
// veto variables (520005 + 10 i).
void book_qqlnu_qq(int ecm, const QlSample& s, bool first_pass) {
  using wwref::kprime;
  book_count(s.counted[1], "generated Z*/gamma events");
  for (int k : wwref::kClasses)
    for (int j = 1; j <= wwref::kNvar; ++j)
      if (first_pass || read_at(ecm, j, k))
        book_variable(1000 * kprime(k) + 10 * j + 5, j, "class " + std::to_string(k) + " Z*/gamma", s.rows,
                      [&](const QlRow& r) { return r.c == k && r.m == 5; });
  if (!first_pass && ecm > 180) book_single_w(520005, s.wev[0]);
}

// The tables as the job unpacks them, from memory directories made by the
// booking steps (first_pass as above); the job's directory names and
// reference energy are put back after.
void load_tables(int ecm, const QlSample& s, bool first_pass) {
  const std::string names[2] = {WWCHLH[3], WWCHLH[4]};
  const int eref = WWLHCM.I(kWwNomEcm);
  WWCHLH[3] = "QLREFWW", WWCHLH[4] = "QLREFQQ";
  WWLHCM.I(kWwNomEcm) = ecm;
  HCDIR("//PAWC", " ");
  HMDIR("WW", "S");
  HMDIR("QLREFWW", "S");
  book_qqlnu_ww(ecm, s, first_pass);
  HCDIR("//PAWC/WW", " ");
  HMDIR("QLREFQQ", "S");
  book_qqlnu_qq(ecm, s, first_pass);
  int ierr = 0;
  WWGREF(ierr);
  HCDIR("//PAWC/WW", " ");
  HDDIR("//PAWC/WW/QLREFWW");
  HDDIR("//PAWC/WW/QLREFQQ");
  HCDIR("//PAWC", " ");
  HDDIR("//PAWC/WW");
  WWCHLH[3] = names[0], WWCHLH[4] = names[1];
  WWLHCM.I(kWwNomEcm) = eref;
}

void book_probes();
void finish_sample(int ecm, QlSample& s);

// The probe histograms of the single-W veto's cuts (see ql_event).
void book_probes() {
  HCDIR("//PAWC", " ");
  HMDIR("QLPROBE", "S");
  for (int t = 0; t <= 9; ++t) hbook::book1(520010 + t, "single-W probe", 1, -1e30f, 1e30f, 0.0f);
}

// Each preselected row's class likelihood on the tables of the preselected
// events, and the energy's use flags.
void finish_sample(int ecm, QlSample& s) {
  load_tables(ecm, s, true);
  for (QlRow& r : s.rows) {
    for (int j = 1; j <= wwref::kNvar; ++j) WWREF.refvar(j, r.c) = r.v[size_t(j - 1)];
    EVVARS.R(evvars::kEcm) = r.ecm;
    WWLIKE(r.c);
    r.passed = WWLKS.R(wwlks::kLike + r.c) > WWREF.refcut(r.c);
  }
  // The use flags of the energy decide which histograms the sets hold.
  std::copy(&WWREF.REFUSE[0][0], &WWREF.REFUSE[0][0] + 290, s.refuse.begin());
  std::copy(&WWREF.REFUS2[0][0], &WWREF.REFUS2[0][0] + 290, s.refus2.begin());
  std::copy(WWREF.REFUS3, WWREF.REFUS3 + 29, s.refus3.begin());
}

// Per class, normalised histograms id0 + m of variable m = 1..7 (slot
// numbers when slots is set) over the range both classes cover; a variable
// constant over both gets one channel around its value, equal for both
// classes, so that it leaves the likelihood ratio as it is.
void class_histograms(const std::vector<LsRow>* rows, int id_sig, int id_bkg, bool slots) {
  constexpr int kBins = 20;
  for (int m = 0; m < 7; ++m) {
    float mn = 1e30f, mx = -1e30f;
    for (int c = 0; c < 2; ++c)
      for (const LsRow& r : rows[c]) mn = std::min(mn, r[size_t(m)]), mx = std::max(mx, r[size_t(m)]);
    const bool varies = mx > mn;
    const float pad = varies ? 0.02f * (mx - mn) : 0.5f;
    const float lo = mn - pad, hi = mx + pad;
    const int nb = varies ? kBins : 1;
    for (int c = 0; c < 2; ++c) {
      const int id = (c == 0 ? id_sig : id_bkg) + (slots ? kLsSlots[m] : m + 1);
      HBOOK1(id, c == 0 ? "W pairs to four quarks" : "four-jet background", nb, lo, hi, 0.0f);
      // A floor of a twentieth of an event in every channel.
      const float w = 1.0f / (float(rows[c].size()) + 0.05f * float(nb));
      for (int b = 0; b < nb; ++b) HF1(id, lo + (float(b) + 0.5f) * (hi - lo) / float(nb), 0.05f * w);
      for (const LsRow& r : rows[c]) HF1(id, r[size_t(m)], w);
    }
  }
}

// ------------------------------------------------------------ PC definitions
// One likelihood variable of a definition: its name and its column in the
// sample rows.
struct Var {
  std::string name;
  int column;  // 0-based
};

std::string slot(const std::string& n) {
  std::string t = n;
  t.resize(pcli::kNameLen, ' ');
  return t;
}

// Normal quantile of p in (0, 1), by bisection on erfc.
double probit(double p) {
  double lo = -10, hi = 10;
  for (int k = 0; k < 200; ++k) {
    const double m = 0.5 * (lo + hi);
    (0.5 * std::erfc(-m / std::sqrt(2.0)) < p ? lo : hi) = m;
  }
  return 0.5 * (lo + hi);
}

// The Gaussian scores of one column: the normal quantiles of the mid-ranks,
// ties sharing their mean rank.
std::vector<double> scores(const std::vector<Row>& rows, int col) {
  const size_t n = rows.size();
  std::vector<size_t> idx(n);
  for (size_t i = 0; i < n; ++i) idx[i] = i;
  std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return rows[a][size_t(col)] < rows[b][size_t(col)]; });
  std::vector<double> y(n);
  for (size_t i = 0; i < n;) {
    size_t j = i;
    while (j + 1 < n && rows[idx[j + 1]][size_t(col)] == rows[idx[i]][size_t(col)]) ++j;
    const double rank = 0.5 * double(i + j) + 0.5;
    for (size_t k = i; k <= j; ++k) y[idx[k]] = probit(rank / double(n));
    i = j + 1;
  }
  return y;
}

// The correlation matrix (nlik x nlik, first index fastest) of the Gaussian
// scores of the active slots; inactive slots keep the unit row. A tenth of
// the unit matrix is mixed in, so that sums and differences of other
// variables (lysum, dly4, uctnr) leave it invertible.
std::vector<float> correlation(const std::vector<Row>& rows, const std::vector<Var>& vars, const std::vector<bool>& on) {
  const size_t n = vars.size();
  std::vector<std::vector<double>> y(n);
  for (size_t i = 0; i < n; ++i)
    if (on[i]) y[i] = scores(rows, vars[i].column);
  std::vector<float> m(n * n, 0.0f);
  for (size_t i = 0; i < n; ++i) {
    m[i + i * n] = 1.0f;
    if (!on[i]) continue;
    for (size_t j = i + 1; j < n; ++j) {
      if (!on[j]) continue;
      double sij = 0, sii = 0, sjj = 0;
      for (size_t e = 0; e < rows.size(); ++e) sij += y[i][e] * y[j][e], sii += y[i][e] * y[i][e], sjj += y[j][e] * y[j][e];
      const double r = sii > 0 && sjj > 0 ? 0.9 * sij / std::sqrt(sii * sjj) : 0.0;
      m[i + j * n] = m[j + i * n] = float(r);
    }
  }
  return m;
}

// The row of block LICCRF (current layout): one file per class, one region
// with likelihood cut `cut`, weights 1; and its names.
constexpr int kNfilmx = 20, kNcutmx = 50, kNlikmx = 50, kNsplmx = 5, kNdivmx = 5;
constexpr int kIdhstp = 100;
std::vector<int32_t> row_words(int idhoff, int nlik, float cut) {
  std::vector<int32_t> w = {2500, kNfilmx, kNcutmx, kNlikmx, kNsplmx, kNdivmx, idhoff, kIdhstp, 1, 2, 0, 0, nlik, 0, 0, 1};
  auto put = [&](int n, const std::vector<int32_t>& first) {
    for (int k = 0; k < n; ++k) w.push_back(k < int(first.size()) ? first[size_t(k)] : 0);
  };
  put(kNfilmx, {1, 2});                                              // IFCLS
  put(2 * kNcutmx, {});                                              // CUTLO, CUTHI
  put(kNsplmx + kNsplmx * kNdivmx, {});                              // NDIVS, DIVBND
  put(kNsplmx * kNdivmx, {fortran::as_int(cut)});                    // REGCUT
  put(kNsplmx * kNdivmx, {1});                                       // IREFIL
  put(kNsplmx * kNdivmx, {fortran::as_int(1.0f)});                   // REGSCL
  w.push_back(2);
  w.push_back(fortran::as_int(1.0f)), w.push_back(fortran::as_int(1.0f));  // PDFWGT
  return w;
}

// Books PC definition idcwn (titled title) into the current directory: the
// definition ntuple, per class the reference histograms of the variables
// that vary in the sample and the correlation histogram. A variable
// constant over both classes is inactive ("undefined").
void define_pc(int idcwn, int idhoff, const std::string& title, const Sample& s, const std::vector<Var>& vars,
               float cut) {
  constexpr int kBins = 20;
  const int nlik = int(vars.size());
  std::vector<bool> on(size_t(nlik), false);
  std::vector<float> lo(static_cast<size_t>(nlik)), hi(static_cast<size_t>(nlik));
  for (int i = 0; i < nlik; ++i) {
    float mn = 1e30f, mx = -1e30f;
    for (const auto& rows : s.rows)
      for (const Row& r : rows) mn = std::min(mn, r[size_t(vars[size_t(i)].column)]), mx = std::max(mx, r[size_t(vars[size_t(i)].column)]);
    on[size_t(i)] = mx > mn;
    const float pad = 0.02f * (mx - mn);
    lo[size_t(i)] = mn - pad, hi[size_t(i)] = mx + pad;
  }
  static std::vector<int32_t> words;   // the ntuple's block stays bound
  static std::string names;
  words = row_words(idhoff, nlik, cut);
  names.clear();
  for (int k = 0; k < kNcutmx; ++k) names += slot("undefined");
  for (int k = 0; k < kNlikmx; ++k) names += slot(k < nlik && on[size_t(k)] ? vars[size_t(k)].name : "undefined");
  for (int k = 0; k < kNsplmx; ++k) names += slot("undefined");
  HBNT(idcwn, title, " ");
  HBNAME(idcwn, "LICCRF", words.data(), "W(" + std::to_string(words.size()) + "):I");
  HBNAMC(idcwn, "LICCRF", names.data(), "NAMES(" + std::to_string(names.size() / pcli::kNameLen) + "):C*32");
  HFNT(idcwn);
  for (int p = 1; p <= 2; ++p) {
    const std::vector<Row>& rows = s.rows[p - 1];
    for (int i = 0; i < nlik; ++i) {
      if (!on[size_t(i)]) continue;
      // Counts with a floor of a twentieth of an event.
      std::vector<float> c(kBins, 0.05f);
      const float l = lo[size_t(i)], h = hi[size_t(i)];
      for (const Row& r : rows) {
        const int b = int((r[size_t(vars[size_t(i)].column)] - l) / (h - l) * float(kBins));
        if (b >= 0 && b < kBins) c[size_t(b)] += 1.0f;
      }
      const int id = idhoff + kIdhstp * p + i + 1;
      hbook::book1(id, vars[size_t(i)].name, kBins, l, h, 0.0f);
      HPAK(id, c.data());
    }
    const std::vector<float> m = correlation(rows, vars, on);
    std::vector<float> tri;
    for (int i = 0; i < nlik; ++i)
      for (int j = i; j < nlik; ++j) tri.push_back(m[size_t(i + j * nlik)]);
    hbook::book1(idhoff + p, "correlation", int(tri.size()), 0.0f, float(tri.size()), 0.0f);
    HPAK(idhoff + p, tri.data());
  }
}

// The set's energy filled only where the job reads it (Eref above 180).
bool pc_energy(int ecm) { return ecm > 180; }
// The four-jet likelihood and matrix sets are read at 184 GeV and below.
bool ls_energy(int ecm) { return ecm <= 184; }
const LsSample& road_four_jet_ls(int ecm);

// Four-jet likelihood references (histograms of the four-jet variables by
// class: qqqq W pairs; qq(gamma), ZZ, semileptonic).
void four_jet(int ecm) {
  if (!ls_energy(ecm)) return;
  const LsSample& s = road_four_jet_ls(ecm);
  HCDIR("//PAWC/SET", " ");
  class_histograms(s.ls, 7100, 7300, true);
}
void use_flags(const QlSample& s) {
  std::copy(s.refuse.begin(), s.refuse.end(), &WWREF.REFUSE[0][0]);
  std::copy(s.refus2.begin(), s.refus2.end(), &WWREF.REFUS2[0][0]);
  std::copy(s.refus3.begin(), s.refus3.end(), WWREF.REFUS3);
}
// The qq l nu references of the W-pair samples and of the Z*/gamma
// sample; both sets of an energy share its samples.
const QlSample& road_qqlnu_sample(int ecm);
void qqlnu_ww(int ecm) {
  const QlSample& s = road_qqlnu_sample(ecm);
  use_flags(s);
  HCDIR("//PAWC/SET", " ");
  book_qqlnu_ww(ecm, s, false);
}
void qqlnu_qq(int ecm) {
  const QlSample& s = road_qqlnu_sample(ecm);
  use_flags(s);
  HCDIR("//PAWC/SET", " ");
  book_qqlnu_qq(ecm, s, false);
}
// The four-jet matrix references: the unit matrix (99; the variables are
// used as they are), the class normalisations (98) that give both classes
// weight 1, and the histograms 9101-9107 and 9201-9207 of the variables.
void four_jet_matrix(int ecm) {
  if (!ls_energy(ecm)) return;
  const LsSample& s = road_four_jet_ls(ecm);
  HCDIR("//PAWC/SET", " ");
  class_histograms(s.rl, 9100, 9200, false);
  std::vector<float> unit(49, 0.0f);
  for (int m = 0; m < 7; ++m) unit[size_t(m * 8)] = 1.0f;
  HBOOK1(99, "RL matrix", 49, 0.0f, 49.0f, 0.0f);
  HPAK(99, unit.data());
  int n1 = 0, n2 = 0;
  HNOENT(9101, n1);
  HNOENT(9201, n2);
  const float norm[2] = {0.5f * float(n1), 0.5f * float(n2)};
  HBOOK1(98, "RL normalisation", 2, 0.0f, 2.0f, 0.0f);
  HPAK(98, norm);
}
const Sample& road_four_jet_entry(int ecm, bool alternate);

// The definition rows (block LICCRF) and references of the four-jet PC
// likelihoods 9001 (standard entry) and 9002 (alternate entry), each on
// ten of the 32 variables: the work area of 25000 words holds both and the
// four jet-pairing selections. The weights of the outside libraries (lw420,
// lwexef) are constant here and so inactive.
void four_jet_pc(int ecm) {
  if (!pc_energy(ecm)) return;
  static const int kUsed[10] = {1, 5, 6, 9, 11, 12, 13, 14, 29, 31};
  for (const bool alternate : {false, true}) {
    std::vector<Var> vars;
    for (int k : kUsed) vars.push_back({ww4q::kTags[k - 1], k - 1});
    const int weight = alternate ? 28 : 27;
    vars.push_back({ww4q::kTags[weight - 1], weight - 1});
    const Sample& s = road_four_jet_entry(ecm, alternate);
    HCDIR("//PAWC/SET", " ");
    define_pc(alternate ? 9002 : 9001, alternate ? 20000 : 10000,
              std::string(alternate ? "WWQQQQ PA" : "WWQQQQ PC") + " likelihood " + std::to_string(ecm) + " GeV", s,
              vars, 0.5f);
  }
}
// The definition 9001 of a jet-pairing PC likelihood: the four-jet events'
// classes on jet-pairing names that the four-jet routine computes (mf5 and
// pf5 its best fit's mass and probability; lw420 constant, inactive). The
// four sets of an energy share one sample, the four-jet standard entry's.
void jet_pairing(int ecm) {
  static const std::pair<const char*, int> kMap[] = {{"mf5", 29},  {"pf5", 31},  {"ly34", 5},   {"ly45", 6},
                                                     {"thru", 13}, {"jmom", 11}, {"lw420", 27}};
  std::vector<Var> vars;
  for (const auto& [n, x] : kMap) vars.push_back({n, x - 1});
  HCDIR("//PAWC/SET", " ");
  define_pc(9001, 10000, "WWJLPC likelihood " + std::to_string(ecm) + " GeV", road_four_jet_entry(ecm, false), vars,
            0.5f);
}
// The tau-identification references.
void tau() {}

// ------------------------------------------------------------ road samples
// The sets of every energy come from events the program reconstructed
// (tools/wwlhref/road.hpp): the selection's own steps run on the DSTs once
// (write_road_rows) and their results are kept as rows, from which the
// sets are booked.
const road::Sample& road_sample(const std::string& name) {
  for (const road::Sample& r : road::kSamples)
    if (name == r.name) return r;
  std::fprintf(stderr, "wwlhref: no road sample %s\n", name.c_str());
  std::exit(2);
}

// Every event of the files through the job's reader, each as the current
// event with its DST functions set.
void each_dst_event(const std::vector<std::string>& files, const std::function<void()>& fn) {
  // Every event of the samples is wanted: no selection, no run vetoes.
  services.RSELDA = [](int& isel) { isel = 1; };
  services.SUSKIP = [](int& iok) { iok = 1; };
  services.SUPHYS = [](int& iok) { iok = 1; };
  for (const std::string& f : files) {
    xtavo_test::reset_io_job({.event = true, .constants = false, .cards = true});
    RCNTRL.I(rc::kTrigFirst) = 1, RCNTRL.I(rc::kTrigLast) = 1 << 30, RCNTRL.I(rc::kTrigStep) = 1;
    // The beam energy stays the one the program wrote.
    RCNTRL.I(rc::kNoEbUpdt) = 1;
    xtavo_test::file_card("DATA", "IN", 21, "X", f);
    RIOSET();
    RBKRCO();
    xtavo_test::read_events([&] {
      RBKREV();
      QGFUNS();
      fn();
      g_print.clear();
    });
  }
}

// The four-jet rows of the road: per entry (standard, alternate) the
// signal (W pairs to four quarks) and the background (qq(gamma), Z pairs
// to four quarks, semileptonic W pairs), each class up to its count.
struct RoadFourJet {
  Sample entry[2];
};
constexpr int kRoad4qSignal = 800, kRoad4qBackground = 400;

// Each event of the road's four-jet classes: 0 W pairs to four quarks,
// 1 qq(gamma), 2 Z pairs to four quarks, 3 semileptonic W pairs.
template <class Take>
void each_four_jet_class(const std::string& dir, int ecm, Take& take) {
  each_dst_event(road::dsts(dir, ecm, road_sample("ww")), [&] {
    int t = 0;
    WWTYPE(t);
    if (t == 3) take(0);
    if (t == 4) take(3);
  });
  each_dst_event(road::dsts(dir, ecm, road_sample("zgamma")), [&] { take(1); });
  each_dst_event(road::dsts(dir, ecm, road_sample("zz4q")), [&] { take(2); });
}

void road_four_jet(const std::string& dir, int ecm, RoadFourJet& out) {
  for (const bool alternate : {false, true}) {
    Sample& s = out.entry[alternate ? 1 : 0];
    int n[4] = {};
    auto take = [&](int c) {
      if (n[c] >= (c == 0 ? kRoad4qSignal : kRoad4qBackground)) return;
      WW4QNV.I(ww4q::kRun) = WW4QNV.I(ww4q::kEvent) = -1;
      Row r;
      if (!four_jet_row(alternate, r)) return;
      s.rows[c == 0 ? 0 : 1].push_back(r);
      ++n[c];
    };
    each_four_jet_class(dir, ecm, take);
  }
}

// The four-jet likelihood rows of the road (jet order, energy order) of the
// events that pass the preselection, the classes as above, each up to its
// count.
void road_four_jet_ls(const std::string& dir, int ecm, LsSample& s) {
  int n[4] = {};
  auto take = [&](int c) {
    if (n[c] >= (c == 0 ? kRoad4qSignal : kRoad4qBackground)) return;
    WW4QNV.I(ww4q::kRun) = WW4QNV.I(ww4q::kEvent) = -1;
    LsRow a, b;
    if (!four_jet_ls_rows(a, b)) return;
    s.ls[c == 0 ? 0 : 1].push_back(a);
    s.rl[c == 0 ? 0 : 1].push_back(b);
    ++n[c];
  };
  each_four_jet_class(dir, ecm, take);
}

// The qq l nu sample of the road: the W pairs as they decay (every event
// counts in 9900, the semileptonic ones by their true class), Z*/gamma and
// single W; the lepton spectra from the same W pairs.
void road_qqlnu(const std::string& dir, int ecm, QlSample& s) {
  WWREF = {};
  PPREF = {};
  CROSSX.clear();
  const std::vector<std::string> ww = road::dsts(dir, ecm, road_sample("ww"));
  each_dst_event(ww, [&] {
    WWQLIN();
    const int m = TRUELP.I(truelp::kClass);
    if (m == 1 && TRUELP.I(truelp::kCluster) > 0) s.electron.push_back(TRUELP.R(truelp::kClusterE));
    if (m == 2 && TRUELP.I(truelp::kTrack) > 0) s.muon.push_back(TRUELP.R(truelp::kTrackP));
  });
  load_tables(ecm, s, true);
  book_probes();
  each_dst_event(ww, [&] {
    WWQLIN();
    ++s.counted[0];
    const int m = TRUELP.I(truelp::kClass);
    if (m < 1 || m > 7 || m == 5) return;
    ql_event(m, s);
  });
  each_dst_event(road::dsts(dir, ecm, road_sample("zgamma")), [&] {
    WWQLIN();
    ++s.counted[1];
    ql_event(5, s);
  });
  each_dst_event(road::dsts(dir, ecm, road_sample("singlew")), [&] {
    WWQLIN();
    ql_event(9, s);
  });
  HCDIR("//PAWC", " ");
  HDDIR("//PAWC/QLPROBE");
}

// The rows file: one line a row, numbers as written back exactly.
//   count ww|zgamma N         events of histograms 9900
//   e E / mu P                the true electron's cluster energy, muon's momentum
//   ql m c ecm v1..v29        a preselected event of sample m under class c
//   wev k w1..w14             single-W variables (k 0 Z*/gamma, 1 single W)
//   pc a c v1..v32            four-jet variables (a 0 standard, 1 alternate
//                             entry; c 0 signal, 1 background)
//   ls a c v1..v7             four-jet likelihood variables (a 0 jet order,
//                             1 energy order; c as above)
void put(std::FILE* f, float v) { std::fprintf(f, " %.9g", double(v)); }

bool write_rows(const std::string& path, int ecm, const QlSample& s, const RoadFourJet& fj, const LsSample& ls) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fprintf(f, "# The rows of the %d GeV reference sets from the road samples (wwlhref --road).\n", ecm);
  std::fprintf(f, "count ww %d\ncount zgamma %d\n", s.counted[0], s.counted[1]);
  for (float e : s.electron) std::fprintf(f, "e"), put(f, e), std::fprintf(f, "\n");
  for (float p : s.muon) std::fprintf(f, "mu"), put(f, p), std::fprintf(f, "\n");
  for (const QlRow& r : s.rows) {
    std::fprintf(f, "ql %d %d", r.m, r.c);
    put(f, r.ecm);
    for (float v : r.v) put(f, v);
    std::fprintf(f, "\n");
  }
  for (int k = 0; k < 2; ++k)
    for (const WevRow& w : s.wev[k]) {
      std::fprintf(f, "wev %d", k);
      for (float v : w) put(f, v);
      std::fprintf(f, "\n");
    }
  for (int a = 0; a < 2; ++a)
    for (int c = 0; c < 2; ++c)
      for (const Row& r : fj.entry[a].rows[c]) {
        std::fprintf(f, "pc %d %d", a, c);
        for (float v : r) put(f, v);
        std::fprintf(f, "\n");
      }
  for (int a = 0; a < 2; ++a)
    for (int c = 0; c < 2; ++c)
      for (const LsRow& r : (a == 0 ? ls.ls : ls.rl)[c]) {
        std::fprintf(f, "ls %d %d", a, c);
        for (float v : r) put(f, v);
        std::fprintf(f, "\n");
      }
  return std::fclose(f) == 0;
}

// The kept rows, read once; a missing or malformed file ends the run.
struct RoadRows {
  QlSample ql;
  RoadFourJet fj;
  LsSample ls;
  bool finished = false;  // the qq l nu sample's likelihoods
};
RoadRows& kept_rows(int ecm) {
  static std::map<int, std::unique_ptr<RoadRows>> kept;
  std::unique_ptr<RoadRows>& rows = kept[ecm];
  if (!rows) rows = [ecm] {
    auto r = std::make_unique<RoadRows>();
    const std::string path = road::rows_file(ecm);
    std::ifstream in(path);
    if (!in) {
      std::fprintf(stderr, "wwlhref: cannot read %s\n", path.c_str());
      std::exit(1);
    }
    int line = 0;
    auto bad = [&] {
      std::fprintf(stderr, "wwlhref: %s line %d is not a row\n", path.c_str(), line);
      std::exit(1);
    };
    for (std::string l; std::getline(in, l);) {
      ++line;
      if (l.empty() || l[0] == '#') continue;
      std::istringstream is(l);
      std::string kind;
      is >> kind;
      auto floats = [&](float* v, size_t n) {
        for (size_t i = 0; i < n; ++i)
          if (!(is >> v[i])) bad();
      };
      if (kind == "count") {
        std::string what;
        int n = 0;
        if (!(is >> what >> n) || (what != "ww" && what != "zgamma")) bad();
        r->ql.counted[what == "ww" ? 0 : 1] = n;
      } else if (kind == "e" || kind == "mu") {
        float v = 0;
        floats(&v, 1);
        (kind == "e" ? r->ql.electron : r->ql.muon).push_back(v);
      } else if (kind == "ql") {
        QlRow q;
        if (!(is >> q.m >> q.c)) bad();
        floats(&q.ecm, 1);
        floats(q.v.data(), q.v.size());
        r->ql.rows.push_back(q);
      } else if (kind == "wev") {
        int k = 0;
        if (!(is >> k) || k < 0 || k > 1) bad();
        WevRow w;
        floats(w.data(), w.size());
        r->ql.wev[k].push_back(w);
      } else if (kind == "pc") {
        int a = 0, c = 0;
        if (!(is >> a >> c) || a < 0 || a > 1 || c < 0 || c > 1) bad();
        Row w;
        floats(w.data(), w.size());
        r->fj.entry[a].rows[c].push_back(w);
      } else if (kind == "ls") {
        int a = 0, c = 0;
        if (!(is >> a >> c) || a < 0 || a > 1 || c < 0 || c > 1) bad();
        LsRow w;
        floats(w.data(), w.size());
        (a == 0 ? r->ls.ls : r->ls.rl)[c].push_back(w);
      } else {
        bad();
      }
    }
    return r;
  }();
  return *rows;
}

// The qq l nu sample of a road energy from the kept rows, finished once.
const QlSample& road_qqlnu_sample(int ecm) {
  RoadRows& r = kept_rows(ecm);
  if (!r.finished) {
    WWREF = {};
    PPREF = {};
    CROSSX.clear();
    finish_sample(ecm, r.ql);
    r.finished = true;
  }
  return r.ql;
}

const Sample& road_four_jet_entry(int ecm, bool alternate) { return kept_rows(ecm).fj.entry[alternate ? 1 : 0]; }
const LsSample& road_four_jet_ls(int ecm) { return kept_rows(ecm).ls; }

// The package's entry of a set's energy, as a job at that energy calls it.
void energy_entry(int ecm) {
  switch (ecm) {
    case 206: WWI206(); break;
    case 200: WWI200(); break;
    case 189: WWI189(); break;
    case 184: WWI184(); break;
    case 171: WWI175(); break;
    case 161: WWI161(); break;
    default: break;
  }
}

}  // namespace

bool write_road_rows(const std::string& dir, int ecm, const std::string& rows) {
  // Every chunk of every sample, or the rows would quietly hold fewer.
  for (const road::Sample& r : road::kSamples)
    if (int(road::dsts(dir, ecm, r).size()) != r.chunks) {
      std::fprintf(stderr, "wwlhref: %s/%d holds %zu of the %d DSTs of sample %s (wwlhroad makes them)\n",
                   dir.c_str(), ecm, road::dsts(dir, ecm, r).size(), r.chunks, r.name);
      return false;
    }
  // The package's set of the energy, as a job at that energy loads it (its
  // cuts).
  energy_entry(ecm);
  QlSample s;
  road_qqlnu(dir, ecm, s);
  // Only the four-jet rows the energy's sets read.
  RoadFourJet fj;
  if (pc_energy(ecm)) road_four_jet(dir, ecm, fj);
  LsSample ls;
  if (ls_energy(ecm)) road_four_jet_ls(dir, ecm, ls);
  return write_rows(rows, ecm, s, fj, ls);
}

void prepare() {
  xtavo_test::start_job(xtavo_test::Start::Dst, &g_print);
  xtavo_test::reset_io_job({.event = true, .constants = true});
  RBKRCO();
  xtavo_test::new_dst_event(qg::kProgramVersion);
  FFINIT(0);
  FFSET("SIZE", 12);
  FFUSET(RFUSER);
  WWTRKS.clear();
  WWLQUA.clear();
  services.WWKEY = WWKEY;
  WWINIT();
  int ierr = 0;
  WWQCUT("LOAD", ierr);
  WW4QNV.clear();
  WW4QNV.I(ww4q::kStandard) = WW4QNV.I(ww4q::kAlternate) = -1;
  g_print.clear();
}

std::vector<Set> sets() {
  std::vector<Set> v;
  for (int e : road::kEnergies) {
    const std::string n = std::to_string(e);
    v.push_back({"LS4Q" + n, Kind::FourJet, e});
    v.push_back({"LSQLWW" + n, Kind::QqlnuWw, e});
    v.push_back({"LSQLQQ" + n, Kind::QqlnuQq, e});
    v.push_back({"RL4Q" + n, Kind::FourJetMat, e});
    v.push_back({"PC4Q" + n, Kind::FourJetPc, e});
  }
  for (const char* e : {"189", "184"})
    for (const char* j : {"PC4JL", "PC5JL"})
      for (const char* ab : {"A", "B"}) v.push_back({std::string(j) + e + ab, Kind::JetPairing, std::atoi(e)});
  v.push_back({"EVILTAU", Kind::Tau, 189});
  return v;
}

void fill(const Set& s) {
  switch (s.kind) {
    case Kind::FourJet: four_jet(s.ecm); break;
    case Kind::QqlnuWw: qqlnu_ww(s.ecm); break;
    case Kind::QqlnuQq: qqlnu_qq(s.ecm); break;
    case Kind::FourJetMat: four_jet_matrix(s.ecm); break;
    case Kind::FourJetPc: four_jet_pc(s.ecm); break;
    case Kind::JetPairing: jet_pairing(s.ecm); break;
    case Kind::Tau: tau(); break;
  }
}

}  // namespace wwlhref
