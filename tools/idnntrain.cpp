// Trains the electron networks on the shower sample (an electron and a
// pion, kaon or proton an event, of known truth) and writes their tables
// as C++ source.
//
//   idnntrain physics/pid/idnn_tables.cpp [events]
//   idnntrain --conversions physics/pid/idncon_tables.cpp [events]
//
// Procedure: the electron variables of every track are filled as the
// identification fills them; the generic networks' input scales are the
// squared medians of abs(x), the dedicated networks' centres and widths the
// mean and r.m.s. of each variable over the tracks where it is measured
// (one value per variable for all networks); then each network is trained
// by stochastic gradient descent on the cross entropy (electrons target 1,
// hadrons 0, the classes weighted equally) with weights started from a
// fixed linear congruential sequence, 30 passes, step 0.05 falling as 1/(1 + pass/10).
// The barrel networks see |cos theta| <= 0.8, the end-cap ones the rest.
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

struct Sample {
  float x[20];
  int flag = 1;
  int electron = 0;
  float cost = 0;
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
  // Trains on the samples keep accepts, input i of a sample given by input.
  template <class Keep, class Input>
  void train_on(const std::vector<Sample>& all, Keep keep, Input input) {
    std::vector<std::vector<float>> u;
    std::vector<int> target;
    for (const Sample& x : all) {
      if (!keep(x)) continue;
      std::vector<float> in(nin);
      for (int i = 0; i < nin; ++i) in[i] = input(x, i);
      u.push_back(in);
      target.push_back(x.electron);
    }
    train(u, target);
  }
  void train(const std::vector<std::vector<float>>& u, const std::vector<int>& target) {
    w1.resize(nhid * nin), b1.resize(nhid), w2.resize(nhid);
    for (float& v : w1) v = float(rng.next() - 0.5);
    for (float& v : b1) v = float(rng.next() - 0.5);
    for (float& v : w2) v = float(rng.next() - 0.5);
    double ne = 0;
    for (int t : target) ne += t;
    const double we = ne > 0 ? 0.5 * double(target.size()) / ne : 1;
    const double wh = ne < double(target.size()) ? 0.5 * double(target.size()) / (double(target.size()) - ne) : 1;
    std::vector<size_t> order(u.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::vector<float> h(nhid);
    const float slope = generic ? 1.0f : 2.0f;  // ds of the node form
    for (int pass = 0; pass < kPasses; ++pass) {
      for (size_t k = order.size(); k > 1; --k) std::swap(order[k - 1], order[size_t(rng.next() * double(k))]);
      const float lr = 0.05f / (1 + pass / 10.0f);
      for (size_t k : order) {
        const float y = forward(u[k].data(), h.data());
        const float g = float((y - target[k]) * (target[k] ? we : wh)) * slope;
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
    RECNTL.I(1) = -2;
    IDINIT(" ");
    return conversions(argv[2], argc > 3 ? std::atoi(argv[3]) : 3000);
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: idnntrain tables.cpp [events]\n");
    return 2;
  }
  const int nev = argc > 2 ? std::atoi(argv[2]) : 6000;
  qg::prepare_job_once();
  RECNTL.I(1) = -2;
  IDINIT(" ");
  const std::vector<Sample> all = collect(nev);
  if (!std::freopen(argv[1], "w", stdout)) {
    std::fprintf(stderr, "idnntrain: cannot write %s\n", argv[1]);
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

  std::printf("// The electron networks' trained tables, written by tools/idnntrain from %d\n", nev);
  std::printf("// shower-sample events (seed %llu; the procedure is in the tool).\n", (unsigned long long)kSeed);
  std::printf("#include \"physics/pid/idnn.hpp\"\n\nnamespace id::nn {\n\n");

  std::printf("const GenericTable kGeneric[5] = {\n");
  for (int n = 0; n < 5; ++n) {
    Net net;
    net.generic = true;
    net.nin = kGenericInputs[n];
    net.nhid = kGenericHidden;
    net.train_on(
        all, [&](const Sample& x) { return n < 3 || x.flag != 0; },
        [&](const Sample& x, int i) {
          const int v = kIselnn[n][i] - 1;
          return 1 / (1 + std::fabs(x.x[v]) / std::sqrt(sig[v]));
        });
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
  for (const Dedicated& d : ded) {
    Net net;
    net.nin = d.nin;
    net.nhid = d.nhid;
    net.train_on(
        all,
        [&](const Sample& x) {
          return x.flag != 0 && !(d.region == 1 && x.cost > 0.8f) && !(d.region == 2 && x.cost <= 0.8f);
        },
        [&](const Sample& x, int i) {
          const int v = d.vars[i] - 1;
          const float z = (x.x[v] - mean[v]) / width[v];
          return z > 30 ? 0.0f : z < -30 ? 1.0f : 1 / (1 + std::exp(z));
        });
    std::vector<float> m, wv, co = net.w1, th = net.b1;
    for (int i = 0; i < d.nin; ++i) m.push_back(mean[d.vars[i] - 1]), wv.push_back(width[d.vars[i] - 1]);
    co.insert(co.end(), net.w2.begin(), net.w2.end());
    th.push_back(net.b2);
    std::printf("const DedicatedTable %s = {\n    %d, %d,\n", d.name, d.nin, d.nhid);
    print_lists("    ", {m, wv, co, th});
    std::printf("    %s, %s};\n\n", literal(d.a).c_str(), literal(d.b).c_str());
  }
  std::printf("}  // namespace id::nn\n");
  return 0;
}
