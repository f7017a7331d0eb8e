// The filling step of the reference sets. Each kind has its own function,
// called with the set's energy and seed; the selections' variable routines
// plug in here.
#include "tools/wwlhref/fill.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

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
#include "testing/job.hpp"
#include "tools/samples/samples.hpp"
#include "zebra/zebra.hpp"

namespace wwlhref {
namespace {

// ------------------------------------------------------------ event samples
// The four-jet variables X1..X32 (/WW4QNV/ words 3-34) of generated events:
// W pairs to four quarks (class 0) against qq(gamma), Z pairs of every
// decay and semileptonic W pairs (classes 1-3), sqrt(s') from the event's
// own photon fit. Events the routine does not consider are left out.
using Row = std::array<float, ww4q::kNvar>;
struct Sample {
  std::vector<Row> rows[2];  // signal, background
};

struct Class {
  samples::Kind kind;
  samples::Decays decays;
  int n;  // events generated
};
constexpr Class kClasses[4] = {{samples::Kind::WPairs, samples::Decays::Hadronic, 300},
                               {samples::Kind::ZGamma, samples::Decays::Hadronic, 150},
                               {samples::Kind::ZPairs, samples::Decays::All, 150},
                               {samples::Kind::WPairs, samples::Decays::SemiLeptonic, 150}};

std::string g_print;  // unit 6 of the job, dropped event by event

// The generated events of the four classes at ecm, each booked as the
// job's current event; fn(class) gets the W pairs to four quarks (by
// WWTYPE) of class 0 and every event of the others.
void each_event(int ecm, uint32_t seed, const std::function<void(int)>& fn) {
  for (int c = 0; c < 4; ++c) {
    samples::Config cfg;
    cfg.ecm = ecm;
    cfg.seed = int(seed) + 100000 * c;
    cfg.run = 7000 + c;
    cfg.decays = kClasses[c].decays;
    samples::Generator g(cfg);
    WW4QNV.I(ww4q::kRun) = WW4QNV.I(ww4q::kEvent) = -1;
    for (int k = 0; k < kClasses[c].n; ++k) {
      const samples::Event ev = g.next(kClasses[c].kind);
      MZWIPE(ixevent());
      RCLINK.I(lk::kREV) = 0;
      samples::book_event(ev);
      const auto h = samples::header_of(ev);
      for (int w = 0; w < 64; ++w) CRO.I(cro::header(w + 1)) = h[size_t(w)];
      CRO.I(cro::kExperiment) = h[1], CRO.I(cro::kRun) = h[2], CRO.I(cro::kEvent) = h[3];
      QGFUNS();
      int t = 0;
      WWTYPE(t);
      if (c == 0 && t != 3) continue;
      fn(c);
      g_print.clear();
    }
  }
}

Sample four_jet_sample(int ecm, uint32_t seed, bool alternate) {
  Sample s;
  each_event(ecm, seed, [&](int c) {
    int isel = 0, ierr = 0;
    float prob = 0;
    if (alternate) WW4QPA(isel, prob, ierr);
    else WW4QPC(isel, prob, ierr);
    // The vector is copied only once every variable was computed.
    if (!(WW4QNV.R(ww4q::kVars + 2) > 0.0f)) return;
    Row r;
    for (int v = 0; v < ww4q::kNvar; ++v) r[size_t(v)] = WW4QNV.R(ww4q::kVars + v);
    s.rows[c == 0 ? 0 : 1].push_back(r);
  });
  return s;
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
LsSample four_jet_ls_sample(int ecm, uint32_t seed) {
  LsSample s;
  each_event(ecm, seed, [&](int c) {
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
      LsRow a, b;
      for (int m = 0; m < 7; ++m) a[size_t(m)] = x[kLsSlots[m] - 1], b[size_t(m)] = y[kLsSlots[m] - 1];
      s.ls[c == 0 ? 0 : 1].push_back(a);
      s.rl[c == 0 ? 0 : 1].push_back(b);
    }
    WWTRKS.I(wwt::kMode) = mode;
    WWQCUT("RESTORE", st);
  });
  return s;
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

// Four-jet likelihood references (histograms of the four-jet variables by
// class: qqqq W pairs; qq(gamma), ZZ, semileptonic).
void four_jet(int ecm, uint32_t seed) {
  if (ecm > 184) return;  // read at 184 GeV and below only
  const LsSample s = four_jet_ls_sample(ecm, seed);
  HCDIR("//PAWC/SET", " ");
  class_histograms(s.ls, 7100, 7300, true);
}
// The qq l nu references of the W-pair samples (classes 1-4, 6, 7 by
// samples 1-4, 6, 7; 100, 210, 9900, 10010 + 1000 k' + m, 520009 + 10 i).
void qqlnu_ww(int /*ecm*/, uint32_t /*seed*/) {}
// The qq l nu references of the Z*/gamma sample (1000 k' + 10 j + 5, 9900,
// 520005 + 10 i).
void qqlnu_qq(int /*ecm*/, uint32_t /*seed*/) {}
// The four-jet matrix references: the unit matrix (99; the variables are
// used as they are), the class normalisations (98) that give both classes
// weight 1, and the histograms 9101-9107 and 9201-9207 of the variables.
void four_jet_matrix(int ecm, uint32_t seed) {
  if (ecm > 184) return;
  const LsSample s = four_jet_ls_sample(ecm, seed);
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
// The definition rows (block LICCRF) and references of the four-jet PC
// likelihoods 9001 (standard entry) and 9002 (alternate entry), each on
// ten of the 32 variables: the work area of 25000 words holds both and the
// four jet-pairing selections. The weights of the outside libraries (lw420,
// lwexef) are constant here and so inactive.
void four_jet_pc(int ecm, uint32_t seed) {
  if (!pc_energy(ecm)) return;
  static const int kUsed[10] = {1, 5, 6, 9, 11, 12, 13, 14, 29, 31};
  for (const bool alternate : {false, true}) {
    std::vector<Var> vars;
    for (int k : kUsed) vars.push_back({ww4q::kTags[k - 1], k - 1});
    const int weight = alternate ? 28 : 27;
    vars.push_back({ww4q::kTags[weight - 1], weight - 1});
    const Sample s = four_jet_sample(ecm, seed + (alternate ? 50000u : 0u), alternate);
    HCDIR("//PAWC/SET", " ");
    define_pc(alternate ? 9002 : 9001, alternate ? 20000 : 10000,
              std::string(alternate ? "WWQQQQ PA" : "WWQQQQ PC") + " likelihood " + std::to_string(ecm) + " GeV", s,
              vars, 0.5f);
  }
}
// The definition 9001 of a jet-pairing PC likelihood: the four-jet events'
// classes on jet-pairing names that the four-jet routine computes (mf5 and
// pf5 its best fit's mass and probability; lw420 constant, inactive). The
// four sets of an energy share one sample.
void jet_pairing(int ecm, uint32_t seed) {
  static std::map<int, Sample> made;
  if (!made.count(ecm)) made[ecm] = four_jet_sample(ecm, seed, false);
  static const std::pair<const char*, int> kMap[] = {{"mf5", 29},  {"pf5", 31},  {"ly34", 5},   {"ly45", 6},
                                                     {"thru", 13}, {"jmom", 11}, {"lw420", 27}};
  std::vector<Var> vars;
  for (const auto& [n, x] : kMap) vars.push_back({n, x - 1});
  HCDIR("//PAWC/SET", " ");
  define_pc(9001, 10000, "WWJLPC likelihood " + std::to_string(ecm) + " GeV", made[ecm], vars, 0.5f);
}
// The tau-identification references.
void tau(uint32_t /*seed*/) {}

}  // namespace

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
  for (int e : kEnergies) {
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
  const uint32_t seed = kSeed + uint32_t(s.ecm) * 16 + uint32_t(s.kind);
  switch (s.kind) {
    case Kind::FourJet: four_jet(s.ecm, seed); break;
    case Kind::QqlnuWw: qqlnu_ww(s.ecm, seed); break;
    case Kind::QqlnuQq: qqlnu_qq(s.ecm, seed); break;
    case Kind::FourJetMat: four_jet_matrix(s.ecm, seed); break;
    case Kind::FourJetPc: four_jet_pc(s.ecm, seed); break;
    case Kind::JetPairing: jet_pairing(s.ecm, seed); break;
    case Kind::Tau: tau(seed); break;
  }
}

}  // namespace wwlhref
