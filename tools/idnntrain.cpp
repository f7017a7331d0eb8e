// Trains the electron networks and writes their tables as C++ source: on
// tracks reconstructed by the program from the simulation's raw files (the
// installed tables), or on the generator's shower sample.
//
//   idnntrain --road physics/pid/idnn_tables.cpp [events [--cache FILE]]
//   idnntrain physics/pid/idnn_tables.cpp [events]
//   idnntrain --conversions physics/pid/idncon_tables.cpp [events]
//
// --road: the simulation program writes raw files of every chamber (the jet
// chamber's charges from the energy loss) of gun electrons and pions, drawn
// flat in energy (2-10, 10-30 and 30-50 GeV) and in cos(theta) over the
// barrel (37-143 degrees) and each end cap (14-37, 143-166 degrees), events
// events each (default 800, seeds 8411 on), and of multihadrons at 91.2 and
// 189 GeV (events and events/2; seeds 8441, 8442); the program runs on its
// installed cards (PROCESS ON, TRIG) and after every event the electron
// variables of DST tracks are filled as the identification fills them: of
// the leading track of a gun event whose generated particle is the gun's
// (target 1 for electrons, 0 for pions), and of every multihadron track
// whose generated particle is no electron (target 0). It prints on the
// standard error the medians of the variables per class and region, the
// share of the tracks where each is measured and not 0, and the share of
// each sample above 0.8 of network 5 and 0.9 of network 7. --cache FILE
// keeps the tracks in FILE (read from it when it exists) for trials.
//
// Without --road: the shower sample (an electron and a pion, kaon or proton
// an event, of known truth, 6000 events by default, seed 8402).
//
// Procedure: the electron variables of every track are filled as the
// identification fills them; the generic networks' input scales are the
// squared medians of abs(x), the dedicated networks' centres and widths the
// mean and r.m.s. of each variable over the tracks where it is measured
// (one value per variable for all networks); then each network is trained
// by stochastic gradient descent on the cross entropy (electrons target 1,
// hadrons 0, the classes weighted equally) with weights started from a
// fixed linear congruential sequence (seed 8401), 30 passes, step 0.05
// falling as 1/(1 + pass/10); on the road 300 passes, the step falling as
// 1/(1 + pass/100), and the multihadron tracks together weigh as much as
// the gun pions (so that the hard pions count). The barrel networks see
// |cos theta| <= 0.8, the end-cap ones the rest.
//
// The conversion network: the pair variables of the conversion finder for
// every candidate pair of the conversion sample's first daughter (the other
// daughter target 1, every other track 0) and of every track of one hadron
// event per five conversion events (all 0; generator seed 8403); input
// scales the squared medians of abs(x); the same training as the generic
// networks (start weights seed 8404, 30 passes).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "bench/raw_road.hpp"
#include "dst/dst.hpp"
#include "framework/framework.hpp"
#include "physics/pid/idnn.hpp"
#include "physics/pid/pid.hpp"
#include "physics/pid/tests/sample_figures.hpp"
#include "tools/samples/samples.hpp"

namespace {

using namespace id::nn;

constexpr uint64_t kSeed = 8401;
constexpr int kPasses = 30;
constexpr int kRoadPasses = 300;

struct Sample {
  float x[20];
  int flag = 1;
  int electron = 0;
  float cost = 0;
  int source = 0;  // the road sample it comes from
};

struct Lcg {
  uint64_t s = kSeed;
  double next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return double(s >> 11) / double(1ull << 53);
  }
} rng;

std::vector<Sample> collect(int nev) {
  samples::Config c;
  c.seed = 8402;
  samples::Generator gen(c);
  std::vector<Sample> out;
  for (int e = 0; e < nev; ++e) {
    const samples::Event ev = gen.next(samples::Kind::Showers);
    idfig::book(ev);
    for (size_t t = 0; t < ev.tracks.size(); ++t) {
      const idfig::Species s = idfig::species(idfig::generated_pid(ev, ev.tracks[t]));
      if (s == idfig::kMuon || s == idfig::kOther) continue;
      IDELFL(int(t) + 1);
      float x[100];
      Sample a;
      id::nn::IDNNFL(int(t) + 1, x, a.flag);
      std::copy(x, x + 20, a.x);
      a.electron = s == idfig::kElectron;
      a.cost = x[19];
      out.push_back(a);
    }
  }
  return out;
}

bool measured(float v) { return std::fabs(v) < 1e9f; }

// The road samples: gun electrons and pions over energies and regions, then
// multihadrons.
struct RoadSample {
  const char* label;
  raw_road::detail::GunSample gun;
  int electron;  // 1 electrons, 0 pions, -1 multihadrons
};
constexpr RoadSample kRoad[] = {
    {"e_2-10_barrel", {"E-", 2, 10, 37, 143}, 1},
    {"e_2-10_endcap+", {"E-", 2, 10, 14, 37}, 1},
    {"e_2-10_endcap-", {"E-", 2, 10, 143, 166}, 1},
    {"e_10-30_barrel", {"E-", 10, 30, 37, 143}, 1},
    {"e_10-30_endcap+", {"E-", 10, 30, 14, 37}, 1},
    {"e_10-30_endcap-", {"E-", 10, 30, 143, 166}, 1},
    {"e_30-50_barrel", {"E-", 30, 50, 37, 143}, 1},
    {"e_30-50_endcap+", {"E-", 30, 50, 14, 37}, 1},
    {"e_30-50_endcap-", {"E-", 30, 50, 143, 166}, 1},
    {"pi_2-10_barrel", {"PI-", 2, 10, 37, 143}, 0},
    {"pi_2-10_endcap+", {"PI-", 2, 10, 14, 37}, 0},
    {"pi_2-10_endcap-", {"PI-", 2, 10, 143, 166}, 0},
    {"pi_10-30_barrel", {"PI-", 10, 30, 37, 143}, 0},
    {"pi_10-30_endcap+", {"PI-", 10, 30, 14, 37}, 0},
    {"pi_10-30_endcap-", {"PI-", 10, 30, 143, 166}, 0},
    {"pi_30-50_barrel", {"PI-", 30, 50, 37, 143}, 0},
    {"pi_30-50_endcap+", {"PI-", 30, 50, 14, 37}, 0},
    {"pi_30-50_endcap-", {"PI-", 30, 50, 143, 166}, 0},
    {"hadrons_91", {nullptr, 91.2, 0, 0, 0}, -1},
    {"hadrons_189", {nullptr, 189, 0, 0, 0}, -1},
};
constexpr int kRoadSamples = sizeof kRoad / sizeof kRoad[0];

// The electron variables of DST track t as the identification fills them.
Sample variables(int t, int electron, int source) {
  IDELFL(t);
  float x[100];
  Sample a;
  id::nn::IDNNFL(t, x, a.flag);
  std::copy(x, x + 20, a.x);
  a.electron = electron;
  a.cost = x[19];
  a.source = source;
  return a;
}

// One road sample's tracks, the program run in a child process (each
// sample starts it afresh, as the road benchmarks do).
std::vector<Sample> road_sample(int k, int events) {
  namespace d = raw_road::detail;
  const RoadSample& r = kRoad[k];
  const int n = r.electron < 0 && k == kRoadSamples - 1 ? events / 2 : events;
  const int seed = r.electron < 0 ? 8441 + (k - (kRoadSamples - 2)) : 8411 + k;
  std::vector<Sample> got;
  const int rc = d::in_child(
      [&](int fd) {
        std::vector<Sample> v;
        const std::string file = (d::scratch() / (std::string("nn") + std::to_string(k) + ".fz")).string();
        d::road_of(d::gun_args("nn" + std::to_string(k), r.gun, n, seed), file, d::installed_card("CENTRAL"), n,
                   [&] {
                     int ntrk = 0;
                     QGNBLK("CTRK", ntrk);
                     if (r.electron >= 0) {
                       const int lead = d::leading_track();
                       const int want = r.electron ? 11 : 211;
                       if (lead > 0 && std::abs(d::generated_code(lead)) == want)
                         v.push_back(variables(lead, r.electron, k));
                       return;
                     }
                     for (int t = 1; t <= ntrk; ++t) {
                       const int code = d::generated_code(t);
                       if (code != 0 && std::abs(code) != 11) v.push_back(variables(t, 0, k));
                     }
                   });
        const size_t m = v.size();
        return d::put(fd, &m, sizeof m) && d::put(fd, v.data(), m * sizeof(Sample));
      },
      [&](int fd) {
        size_t m = 0;
        if (!d::get(fd, &m, sizeof m)) return false;
        got.resize(m);
        return d::get(fd, got.data(), m * sizeof(Sample));
      });
  if (rc != 0) {
    std::fprintf(stderr, "idnntrain: the road sample %s failed (%d)\n", r.label, rc);
    std::exit(1);
  }
  return got;
}

std::vector<Sample> collect_road(int events) {
  std::vector<Sample> all;
  for (int k = 0; k < kRoadSamples; ++k) {
    const std::vector<Sample> v = road_sample(k, events);
    std::fprintf(stderr, "%-18s %zu tracks\n", kRoad[k].label, v.size());
    all.insert(all.end(), v.begin(), v.end());
  }
  return all;
}

// The medians of the variables per class (electrons, pions, multihadron
// tracks) and region.
void print_medians(const std::vector<Sample>& all) {
  const char* cls[3] = {"electron", "pion", "hadrons"};
  std::fprintf(stderr, "medians   region  tracks:");
  for (int v = 1; v <= 20; ++v) std::fprintf(stderr, " %8d", v);
  std::fprintf(stderr, "\n");
  for (int c = 0; c < 3; ++c)
    for (int reg = 0; reg < 2; ++reg) {
      std::vector<const Sample*> in;
      for (const Sample& x : all) {
        const int sc = x.electron ? 0 : kRoad[x.source].electron == 0 ? 1 : 2;
        if (sc == c && (x.cost > 0.8f) == (reg == 1)) in.push_back(&x);
      }
      std::fprintf(stderr, "%-9s %-7s %6zu:", cls[c], reg ? "endcap" : "barrel", in.size());
      for (int v = 0; v < 20; ++v) {
        std::vector<float> a;
        for (const Sample* x : in) a.push_back(x->x[v]);
        std::sort(a.begin(), a.end());
        std::fprintf(stderr, " %8.4g", a.empty() ? 0.0 : double(a[a.size() / 2]));
      }
      // and the share of the tracks where each variable is measured and not 0
      std::fprintf(stderr, "\n%-9s %-7s nonzero:", "", "");
      for (int v = 0; v < 20; ++v) {
        double k = 0;
        for (const Sample* x : in) k += x->x[v] != 0 && measured(x->x[v]);
        std::fprintf(stderr, " %8.3f", in.empty() ? 0.0 : k / double(in.size()));
      }
      std::fprintf(stderr, "\n");
    }
}

// One network: inputs transformed to u, one hidden layer, one output.
struct Net {
  int nin = 0, nhid = 0;
  bool generic = false;
  std::vector<float> w1, b1, w2;  // w1 node by node over inputs
  float b2 = 0;
  float forward(const float* u, float* h) const {
    float s = b2;
    for (int j = 0; j < nhid; ++j) {
      float a = b1[j];
      for (int i = 0; i < nin; ++i) a += w1[j * nin + i] * u[i];
      h[j] = generic ? 1 / (1 + std::exp(-std::clamp(a, -50.0f, 50.0f))) : 0.5f * (1 + std::tanh(a));
      s += w2[j] * h[j];
    }
    return generic ? 1 / (1 + std::exp(-std::clamp(s, -50.0f, 50.0f))) : 0.5f * (1 + std::tanh(s));
  }
  // Trains on the samples keep accepts, input i of a sample given by input,
  // each sample weighted by weight within its class.
  template <class Keep, class Input, class Weight>
  void train_on(const std::vector<Sample>& all, Keep keep, Input input, Weight weight, int passes) {
    std::vector<std::vector<float>> u;
    std::vector<int> target;
    std::vector<double> wt;
    for (const Sample& x : all) {
      if (!keep(x)) continue;
      std::vector<float> in(nin);
      for (int i = 0; i < nin; ++i) in[i] = input(x, i);
      u.push_back(in);
      target.push_back(x.electron);
      wt.push_back(weight(x));
    }
    train(u, target, wt, passes);
  }
  // The classes weighted equally (the samples of a class by wt, or alike).
  void train(const std::vector<std::vector<float>>& u, const std::vector<int>& target,
             std::vector<double> wt = {}, int passes = kPasses) {
    w1.resize(nhid * nin), b1.resize(nhid), w2.resize(nhid);
    for (float& v : w1) v = float(rng.next() - 0.5);
    for (float& v : b1) v = float(rng.next() - 0.5);
    for (float& v : w2) v = float(rng.next() - 0.5);
    if (wt.empty()) wt.assign(target.size(), 1.0);
    double ne = 0, nh = 0;
    for (size_t k = 0; k < target.size(); ++k) (target[k] ? ne : nh) += wt[k];
    const double n = double(target.size());
    for (size_t k = 0; k < target.size(); ++k) {
      const double c = target[k] ? ne : nh;
      wt[k] = c > 0 ? 0.5 * n / c * wt[k] : 1;
    }
    std::vector<size_t> order(u.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::vector<float> h(nhid);
    const float slope = generic ? 1.0f : 2.0f;  // ds of the node form
    for (int pass = 0; pass < passes; ++pass) {
      for (size_t k = order.size(); k > 1; --k) std::swap(order[k - 1], order[size_t(rng.next() * double(k))]);
      const float lr = 0.05f / (1 + pass * (30.0f / float(passes)) / 10.0f);
      for (size_t k : order) {
        const float y = forward(u[k].data(), h.data());
        const float g = float((y - target[k]) * wt[k]) * slope;
        for (int j = 0; j < nhid; ++j) {
          const float gh = g * w2[j] * slope * h[j] * (1 - h[j]);
          w2[j] -= lr * g * h[j];
          for (int i = 0; i < nin; ++i) w1[j * nin + i] -= lr * gh * u[k][i];
          b1[j] -= lr * gh;
        }
        b2 -= lr * g;
      }
    }
  }
};

// A float literal that reads back as the same float.
std::string literal(float x) {
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", double(x));
  std::string s = b;
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s + "f";
}

void print_list(const char* indent, const std::vector<float>& v) {
  for (size_t k = 0; k < v.size(); ++k) {
    if (k % 6 == 0) std::printf("%s", indent);
    std::printf("%s%s", literal(v[k]).c_str(), k + 1 < v.size() ? "," : "");
    std::printf("%s", k % 6 == 5 || k + 1 == v.size() ? "\n" : " ");
  }
}

// Lists in braces, each followed by a comma.
void print_lists(const std::string& indent, std::initializer_list<std::vector<float>> lists) {
  for (const std::vector<float>& l : lists) {
    std::printf("%s{\n", indent.c_str());
    print_list((indent + "    ").c_str(), l);
    std::printf("%s},\n", indent.c_str());
  }
}

int ctrk_count() {
  int n = 0;
  QGNBLK("CTRK", n);
  return n;
}

// The conversion network's pairs and its table.
int conversions(const char* file, int nev) {
  rng.s = 8404;
  samples::Config c;
  c.seed = 8403;
  samples::Generator conv(c), had(c);
  std::vector<std::vector<float>> xs;
  std::vector<int> target;
  auto pairs = [&](int i, int partner) {
    for (int j = 1, n = ctrk_count(); j <= n; ++j) {
      if (j == i) continue;
      float x[9];
      int iok = 0;
      IDCVFL(i, j, x, iok);
      if (iok != 1) continue;
      xs.emplace_back(x, x + 9);
      target.push_back(j == partner);
    }
  };
  for (int e = 0; e < nev; ++e) {
    const samples::Event ev = conv.next(samples::Kind::Conversions);
    idfig::book(ev);
    const auto [a, b] = idfig::daughters(ev, 1);
    if (a > 0 && b > 0) pairs(a, b);
    if (e % 5 == 0) {
      const samples::Event h = had.next(samples::Kind::Hadrons);
      idfig::book(h);
      for (size_t t = 0; t < h.tracks.size(); ++t) pairs(int(t) + 1, 0);
    }
  }
  float sig[9];
  for (int v = 0; v < 9; ++v) {
    std::vector<float> a;
    for (const auto& x : xs) a.push_back(std::fabs(x[v]));
    std::sort(a.begin(), a.end());
    const float med = a.empty() ? 1.0f : a[a.size() / 2];
    sig[v] = med > 0 ? med * med : 1.0f;
  }
  std::vector<std::vector<float>> u;
  for (const auto& x : xs) {
    std::vector<float> in(9);
    for (int v = 0; v < 9; ++v) in[v] = 1 / (1 + std::fabs(x[v]) / std::sqrt(sig[v]));
    u.push_back(in);
  }
  Net net;
  net.generic = true;
  net.nin = 9;
  net.nhid = 10;
  net.train(u, target);
  if (!std::freopen(file, "w", stdout)) {
    std::fprintf(stderr, "idnntrain: cannot write %s\n", file);
    return 1;
  }
  int npos = 0;
  for (int t : target) npos += t;
  std::printf("// The conversion network's table, written by tools/idnntrain --conversions from\n");
  std::printf("// %d conversion events (%zu pairs, %d partners; seeds 8403, 8404; the procedure is in\n", nev,
              xs.size(), npos);
  std::printf("// the tool).\n#include \"physics/pid/idnn.hpp\"\n\nnamespace id::nn {\n\n");
  std::vector<float> w = net.w1, k = net.b1, s(sig, sig + 9);
  w.insert(w.end(), net.w2.begin(), net.w2.end());
  k.push_back(net.b2);
  std::printf("const ConversionTable kConversion = {\n");
  print_lists("    ", {w, k, s});
  std::printf("};\n\n}  // namespace id::nn\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--conversions") {
    qg::prepare_job_once();
    RECNTL.I(rec::kLimitS) = -2;
    IDINIT(" ");
    return conversions(argv[2], argc > 3 ? std::atoi(argv[3]) : 3000);
  }
  const bool road = argc >= 2 && std::string(argv[1]) == "--road";
  const int a = road ? 2 : 1;
  if (argc <= a) {
    std::fprintf(stderr, "usage: idnntrain --road tables.cpp [events [--cache FILE]]\n"
                         "       idnntrain tables.cpp [events]\n"
                         "       idnntrain --conversions tables.cpp [events]\n");
    return 2;
  }
  const int nev = argc > a + 1 ? std::atoi(argv[a + 1]) : road ? 800 : 6000;
  if (nev <= 0) {
    std::fprintf(stderr, "idnntrain: the event count must be positive\n");
    return 2;
  }
  std::vector<Sample> all;
  if (road) {
    // --cache FILE (after the event count): the road's tracks read from
    // FILE when it exists, else collected and written there.
    const char* cache = argc > a + 3 && std::string(argv[a + 2]) == "--cache" ? argv[a + 3] : nullptr;
    if (FILE* f = cache ? std::fopen(cache, "rb") : nullptr) {
      Sample x;
      while (std::fread(&x, sizeof x, 1, f) == 1) all.push_back(x);
      std::fclose(f);
    } else {
      all = collect_road(nev);
      if (FILE* o = cache ? std::fopen(cache, "wb") : nullptr) {
        std::fwrite(all.data(), sizeof(Sample), all.size(), o);
        std::fclose(o);
      }
    }
    print_medians(all);
  } else {
    qg::prepare_job_once();
    RECNTL.I(rec::kLimitS) = -2;
    IDINIT(" ");
    all = collect(nev);
  }
  if (!std::freopen(argv[a], "w", stdout)) {
    std::fprintf(stderr, "idnntrain: cannot write %s\n", argv[a]);
    return 1;
  }

  // Per variable: generic scale (median |x|)^2, dedicated centre and width.
  float sig[20], mean[20], width[20];
  for (int v = 0; v < 20; ++v) {
    std::vector<float> a;
    double s = 0, s2 = 0, n = 0;
    for (const Sample& x : all) {
      if (!measured(x.x[v])) continue;
      a.push_back(std::fabs(x.x[v]));
      s += x.x[v], s2 += double(x.x[v]) * x.x[v], n += 1;
    }
    std::sort(a.begin(), a.end());
    const float med = a.empty() ? 1.0f : a[a.size() / 2];
    sig[v] = med > 0 ? med * med : 1.0f;
    mean[v] = n > 0 ? float(s / n) : 0.0f;
    const double var = n > 0 ? s2 / n - (s / n) * (s / n) : 1;
    width[v] = float(std::max(std::sqrt(std::max(var, 0.0)), 1e-3));
  }
  // The road's hadrons: the gun pions and the multihadron tracks weigh
  // alike, so that the hard pions count.
  double npi = 0, nmh = 0;
  for (const Sample& x : all)
    if (!x.electron) (road && kRoad[x.source].electron < 0 ? nmh : npi) += 1;
  const int passes = road ? kRoadPasses : kPasses;
  auto weight = [&](const Sample& x) {
    return road && !x.electron && kRoad[x.source].electron < 0 && nmh > 0 ? npi / nmh : 1.0;
  };
  auto generic_input = [&](int n, const Sample& x, int i) {
    const int v = kIselnn[n][i] - 1;
    return 1 / (1 + std::fabs(x.x[v]) / std::sqrt(sig[v]));
  };

  if (road) {
    int ne = 0;
    for (const Sample& x : all) ne += x.electron;
    std::printf("// The electron networks' trained tables, written by tools/idnntrain --road from\n");
    std::printf("// %zu tracks (%d electrons) the program reconstructed from the simulation's raw\n", all.size(), ne);
    std::printf("// files (%d events a gun sample; seed %llu; the procedure is in the tool).\n", nev,
                (unsigned long long)kSeed);
  } else {
    std::printf("// The electron networks' trained tables, written by tools/idnntrain from %d\n", nev);
    std::printf("// shower-sample events (seed %llu; the procedure is in the tool).\n", (unsigned long long)kSeed);
  }
  std::printf("#include \"physics/pid/idnn.hpp\"\n\nnamespace id::nn {\n\n");

  std::printf("const GenericTable kGeneric[5] = {\n");
  Net generic[5];
  for (int n = 0; n < 5; ++n) {
    Net& net = generic[n];
    net.generic = true;
    net.nin = kGenericInputs[n];
    net.nhid = kGenericHidden;
    net.train_on(
        all, [&](const Sample& x) { return n < 3 || x.flag != 0; },
        [&](const Sample& x, int i) { return generic_input(n, x, i); }, weight, passes);
    std::vector<float> w, k, s;
    for (int j = 0; j < net.nhid; ++j) {
      for (int i = 0; i < net.nin; ++i) w.push_back(net.w1[j * net.nin + i]);
      k.push_back(net.b1[j]);
    }
    for (int j = 0; j < net.nhid; ++j) w.push_back(net.w2[j]);
    k.push_back(net.b2);
    for (int i = 0; i < net.nin; ++i) s.push_back(sig[kIselnn[n][i] - 1]);
    std::printf("    {// network %d\n", n + 1);
    print_lists("     ", {w, k, s});
    std::printf("    },\n");
  }
  std::printf("};\n\n");

  struct Dedicated {
    const char* name;
    const int* vars;
    int nin, nhid, region;  // region 0 all, 1 barrel, 2 end cap
    float a, b;
  };
  const Dedicated ded[] = {{"kNn6", kIinnn7, 6, 12, 0, 0.5391705f, 0.4608295f},
                           {"kNn7B", kIinnn7, 6, 13, 1, 0.8778999f, 0.1221001f},
                           {"kNn7E", kIinnn7, 8, 16, 2, 1.1473839f, -0.1473839f},
                           {"kNn8B", kIinnn8, 12, 16, 1, 1.0f, 0.0f},
                           {"kNn8E", kIinnn8, 12, 20, 2, 1.1021451f, -0.1021450f}};
  auto dedicated_input = [&](const Dedicated& d, const Sample& x, int i) {
    const int v = d.vars[i] - 1;
    const float z = (x.x[v] - mean[v]) / width[v];
    return z > 30 ? 0.0f : z < -30 ? 1.0f : 1 / (1 + std::exp(z));
  };
  Net dedicated[5];
  for (int k = 0; k < 5; ++k) {
    const Dedicated& d = ded[k];
    Net& net = dedicated[k];
    net.nin = d.nin;
    net.nhid = d.nhid;
    net.train_on(
        all,
        [&](const Sample& x) {
          return x.flag != 0 && !(d.region == 1 && x.cost > 0.8f) && !(d.region == 2 && x.cost <= 0.8f);
        },
        [&](const Sample& x, int i) { return dedicated_input(d, x, i); }, weight, passes);
    std::vector<float> m, wv, co = net.w1, th = net.b1;
    for (int i = 0; i < d.nin; ++i) m.push_back(mean[d.vars[i] - 1]), wv.push_back(width[d.vars[i] - 1]);
    co.insert(co.end(), net.w2.begin(), net.w2.end());
    th.push_back(net.b2);
    std::printf("const DedicatedTable %s = {\n    %d, %d,\n", d.name, d.nin, d.nhid);
    print_lists("    ", {m, wv, co, th});
    std::printf("    %s, %s};\n\n", literal(d.a).c_str(), literal(d.b).c_str());
  }
  std::printf("}  // namespace id::nn\n");

  if (road) {
    // Per sample: the shares above the energy flow's cut on network 5 and
    // the identification's on network 7.
    std::fprintf(stderr, "sample             tracks  flag0  net5>=0.8  above5GeV  net7>0.9\n");
    for (int k = 0; k < kRoadSamples; ++k) {
      int n = 0, n5 = 0, n7 = 0, nf = 0, m = 0, m5 = 0;
      for (const Sample& x : all) {
        if (x.source != k) continue;
        ++n;
        nf += x.flag == 0;
        m += x.x[1] > 5;
        float u[15], h[20];
        if (x.flag != 0) {
          for (int i = 0; i < generic[4].nin; ++i) u[i] = generic_input(4, x, i);
          const bool pass5 = generic[4].forward(u, h) >= 0.8f;
          n5 += pass5;
          m5 += pass5 && x.x[1] > 5;
          const int e = x.cost > 0.8f ? 2 : 1;
          for (int i = 0; i < dedicated[e].nin; ++i) u[i] = dedicated_input(ded[e], x, i);
          const float y = dedicated[e].forward(u, h);
          n7 += ded[e].a * y + ded[e].b * y * y > 0.9f;
        }
      }
      auto share = [](int a, int b) { return b > 0 ? double(a) / b : 0.0; };
      std::fprintf(stderr, "%-18s %6d  %5.3f  %9.3f  %9.3f  %8.3f\n", kRoad[k].label, n, share(nf, n), share(n5, n),
                   share(m5, m), share(n7, n));
    }
  }
  return 0;
}
