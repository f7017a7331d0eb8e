// Trains the b-tagging networks and writes their tables as C++ source.
//
//   btnntrain physics/pid/btnn_tables.cpp [jets]
//
// Procedure: jets of three flavours are generated here, a third each: b
// jets whose leading hadron (mass 5.28 GeV, c tau 0.047 cm) flies with
// momentum fraction 0.7 of a jet of 20-45 GeV and decays to 3-7 charged
// pions through a charm hadron (mass 1.87 GeV, c tau 0.031 cm, 1-3 of the
// pions from its point); c jets with the charm hadron alone; light jets
// with prompt tracks only. Tracks carry a d0 resolution of 0.0025 cm
// (0.0070 cm without silicon, 15% of the tracks) and z0 of 0.006 cm; the
// vertex position errors are 0.0040 cm across and 0.010 cm along. Each
// network's inputs are formed from these jets as the library forms them
// (the vertex of the jet's significant tracks, its mass, track count and
// decay-length significance; per track its momentum, angle to the jet and
// significances with respect to both vertices). Targets: vertex networks
// b 1, c and light 0 (tanh nets -1); track networks 1 for tracks of the
// heavy-hadron decay, 0 for the rest. Training: stochastic gradient
// descent on the cross entropy (squared error for the tanh nets), start
// weights from a linear congruential sequence of seed 8561, generator seed
// 8562, 20 passes, step 0.05 falling as 1/(1 + pass/10).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr unsigned long long kSeed = 8561, kGenSeed = 8562;
constexpr int kPasses = 20;

struct Lcg {
  unsigned long long s;
  double next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return double(s >> 11) / double(1ull << 53);
  }
  double gauss() {
    const double u = std::max(next(), 1e-12), v = next();
    return std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * v);
  }
  double expo(double mean) { return -mean * std::log(std::max(next(), 1e-12)); }
};

// One generated track of a jet: its features as the networks read them.
struct Trk {
  double p, sinj;        // momentum, sine of the angle to the jet
  double sd0p, szp;      // significances to the primary vertex (x-y, z)
  double sd0s, szs;      // to the secondary vertex
  double px, py, pz, q;  // momentum and charge
  int si;                // silicon class 0, 1, 2
  bool heavy;            // from the heavy-hadron decay
};
struct Jet {
  int flavour;  // 5, 4, 0
  std::vector<Trk> t;
  double dlsig, dl, mass;  // of the found vertex
  int nvtx, nother;
};

Jet make_jet(Lcg& g, int flavour) {
  Jet j;
  j.flavour = flavour;
  const double e = 20 + 25 * g.next();
  double l = 0, m = 0;
  int nheavy = 0;
  if (flavour == 5) {
    l = g.expo(0.047 * 0.7 * e / 5.28) + g.expo(0.031 * 0.3 * e / 1.87);
    nheavy = 3 + int(5 * g.next());
    m = 1.5 + 3.3 * g.next();
  } else if (flavour == 4) {
    l = g.expo(0.031 * 0.6 * e / 1.87);
    nheavy = 1 + int(3 * g.next());
    m = 0.5 + 1.3 * g.next();
  }
  const int nprompt = 3 + int(6 * g.next());
  const double sl = 0.010, sx = 0.0040;
  // The found vertex: its decay length measured with the vertex errors.
  const double dl = l + sl * g.gauss();
  j.dl = dl;
  j.dlsig = dl / sl;
  j.nvtx = nheavy >= 2 ? nheavy : 2;
  j.mass = nheavy >= 2 ? m * (0.9 + 0.2 * g.next()) : 0.3 + 0.8 * g.next();
  j.nother = nprompt;
  for (int k = 0; k < nheavy + nprompt; ++k) {
    Trk t{};
    t.heavy = k < nheavy;
    t.p = 0.5 + g.expo(t.heavy ? 4.0 : 2.5);
    const double ang = t.heavy ? 0.05 + 0.3 * g.next() : 0.4 * g.next();
    t.sinj = std::sin(ang);
    t.si = g.next() < 0.15 ? 0 : g.next() < 0.2 ? 1 : 2;
    const double res = t.si ? 0.0025 : 0.0070;
    const double d0 = t.heavy ? l * std::sin(ang) * (g.next() < 0.5 ? 1 : 0.6) : 0.0;
    t.sd0p = (d0 + res * g.gauss()) / res;
    t.szp = (d0 * 0.8 + 0.006 * g.gauss()) / 0.006;
    const double ds = t.heavy ? 0.0 : -l * std::sin(ang);
    t.sd0s = (ds + std::hypot(res, sx) * g.gauss()) / std::hypot(res, sx);
    t.szs = (ds * 0.8 + 0.010 * g.gauss()) / 0.010;
    t.q = g.next() < 0.5 ? 1 : -1;
    t.px = t.p * std::cos(ang), t.py = t.p * std::sin(ang), t.pz = 0;
    j.t.push_back(t);
  }
  return j;
}

// A layered network: sizes, activation tanh (fixed net) or the logistic
// (1 + tanh a) / 2; weights node by node, threshold first.
struct Net {
  std::vector<int> n;
  bool tanh_out = false;
  std::vector<double> w;  // per layer, per node: threshold, weights
  void init(Lcg& g) {
    w.clear();
    for (size_t l = 0; l + 1 < n.size(); ++l)
      for (int j = 0; j < n[l + 1]; ++j)
        for (int i = 0; i <= n[l]; ++i) w.push_back((g.next() - 0.5) * (i == 0 ? 0.2 : 1.0) / std::sqrt(n[l]));
  }
  double act(double a) const { return tanh_out ? std::tanh(a) : (1 + std::tanh(a)) / 2; }
  // Forward with the node values kept.
  double forward(const std::vector<double>& x, std::vector<std::vector<double>>& v) const {
    v.assign(n.size(), {});
    v[0] = x;
    size_t q = 0;
    for (size_t l = 0; l + 1 < n.size(); ++l) {
      v[l + 1].resize(n[l + 1]);
      for (int j = 0; j < n[l + 1]; ++j) {
        double a = w[q++];
        for (int i = 0; i < n[l]; ++i) a += w[q++] * v[l][i];
        v[l + 1][j] = act(a);
      }
    }
    return v.back()[0];
  }
  void train(const std::vector<std::vector<double>>& xs, const std::vector<double>& ys) {
    std::vector<std::vector<double>> v;
    for (int pass = 0; pass < kPasses; ++pass) {
      const double eta = 0.05 / (1 + pass / 10.0);
      for (size_t s = 0; s < xs.size(); ++s) {
        const double y = forward(xs[s], v);
        // d loss / d a of the output: cross entropy with the logistic,
        // squared error with tanh.
        std::vector<std::vector<double>> delta(n.size());
        delta.back() = {tanh_out ? (y - ys[s]) * (1 - y * y) : 2 * (y - ys[s])};
        std::vector<size_t> base(n.size(), 0);
        size_t q = 0;
        for (size_t l = 0; l + 1 < n.size(); ++l) {
          base[l] = q;
          q += size_t(n[l + 1]) * (n[l] + 1);
        }
        for (size_t l = n.size() - 1; l >= 1; --l) {
          delta[l - 1].assign(n[l - 1], 0.0);
          for (int j = 0; j < n[l]; ++j) {
            const size_t o = base[l - 1] + size_t(j) * (n[l - 1] + 1);
            for (int i = 0; i < n[l - 1]; ++i) {
              const double vi = v[l - 1][i];
              const double da = tanh_out ? (1 - vi * vi) : 2 * vi * (1 - vi);
              delta[l - 1][i] += w[o + 1 + i] * delta[l][j] * da;
            }
            w[o] -= eta * delta[l][j];
            for (int i = 0; i < n[l - 1]; ++i) w[o + 1 + i] -= eta * delta[l][j] * v[l - 1][i];
          }
        }
      }
    }
  }
};

void print(const char* name, const std::vector<float>& v) {
  std::printf("const float %s[%zu] = {\n", name, v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9gf", v[i]);
    std::string s = buf;
    if (s.find_first_of(".e") == std::string::npos) s.insert(s.size() - 1, ".0");
    std::printf("%s%s,%s", i % 6 == 0 ? "    " : " ", s.c_str(), i % 6 == 5 || i + 1 == v.size() ? "\n" : "");
  }
  std::printf("};\n\n");
}

double sig_of(std::vector<double> v, size_t i) {
  std::sort(v.begin(), v.end(), [](double a, double b) { return a > b; });
  return i < v.size() ? v[i] : 0.0;
}

// The inputs of each network from a jet; track k for the track networks.
std::vector<double> jno_inputs(const Jet& j) {
  std::vector<double> s;
  for (const Trk& t : j.t)
    if (t.heavy && t.si) s.push_back(t.sd0p);
  return {j.mass,  double(j.nvtx), std::fabs(j.dlsig), std::max(0.0, sig_of(s, 2)), std::max(0.0, sig_of(s, 3)),
          double(j.nother), std::max(0.0, sig_of(s, 1))};
}

std::vector<double> jno3_inputs(const Jet& j, int inet, Lcg& g) {
  const double m = std::fabs(j.dlsig);
  std::vector<double> x(9, 0.0);
  x[0] = std::tanh(0.05 * m);
  if (inet > 3) {
    x[1] = j.flavour == 5 ? 0.3 + 0.6 * g.next() : 0.1 + 0.5 * g.next();
    x[2] = std::tanh(std::fabs(j.dl));
  } else {
    x[1] = std::tanh(j.mass / 5);
    x[2] = double(j.t.size() - j.nvtx) / 10;
  }
  x[3] = j.nvtx / 10.0;
  x[4] = std::tanh(0.05 * m * (0.5 + 0.4 * g.next()));
  std::vector<double> st, sz;
  for (const Trk& t : j.t) st.push_back(t.sd0p), sz.push_back(t.szp);
  x[5] = std::tanh(0.05 * sig_of(st, 0));
  x[7] = std::tanh(0.05 * sig_of(st, 1));
  x[6] = std::tanh(0.1 * sig_of(sz, 0));
  x[8] = std::tanh(0.1 * sig_of(sz, 1));
  return x;
}

std::vector<double> qvtn_inputs(const Trk& t, bool three) {
  std::vector<double> x = {t.p / 45.6, t.sinj, std::tanh(0.1 * t.sd0s), std::tanh(0.1 * t.szs),
                           std::tanh(0.1 * t.sd0p), std::tanh(0.1 * t.szp)};
  if (!three) x[3] = x[4];
  return x;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: btnntrain tables.cpp [jets]\n");
    return 2;
  }
  const int njet = argc > 2 ? std::max(std::atoi(argv[2]), 30) : 6000;
  Lcg gen{kGenSeed}, start{kSeed};
  std::vector<Jet> jets;
  for (int i = 0; i < njet; ++i) jets.push_back(make_jet(gen, i % 3 == 0 ? 5 : i % 3 == 1 ? 4 : 0));
  if (!std::freopen(argv[1], "w", stdout)) {
    std::fprintf(stderr, "btnntrain: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("// The b-tagging networks' trained tables, written by tools/btnntrain from %d\n", njet);
  std::printf("// generated b, c and light jets (seeds %llu, %llu; the procedure is in the tool).\n", kSeed,
              kGenSeed);
  std::printf("#include \"physics/pid/btnn.hpp\"\n\nnamespace bt::nn {\n\n");

  // The fixed vertex network, one per vertex type (trained alike on the
  // vertices of three tracks or more above significance 5).
  std::vector<float> jw, jt;
  for (int type = 1; type <= 2; ++type) {
    std::vector<std::vector<double>> xs;
    std::vector<double> ys;
    for (const Jet& j : jets) {
      if (j.nvtx < 3 || std::fabs(j.dlsig) < 5) continue;
      xs.push_back(jno_inputs(j));
      ys.push_back(j.flavour == 5 ? 1 : -1);
    }
    // Inputs scaled by the fixed layer's weights: start small.
    Net n;
    n.n = {7, 10, 1};
    n.tanh_out = true;
    n.init(start);
    for (auto& x : xs) {
      x[0] /= 5, x[1] /= 10, x[2] /= 50, x[3] /= 20, x[4] /= 20, x[5] /= 10, x[6] /= 20;
    }
    n.train(xs, ys);
    // Fold the scales back into the first layer's weights.
    const double sc[7] = {5, 10, 50, 20, 20, 10, 20};
    for (int i = 0; i < 10; ++i) {
      jt.push_back(float(n.w[8 * i]));
      for (int k = 0; k < 7; ++k) jw.push_back(float(n.w[8 * i + 1 + k] / sc[k]));
    }
    for (int i = 0; i < 10; ++i) jw.push_back(float(n.w[80 + 1 + i]));
    jt.push_back(float(n.w[80]));
  }
  print("kJnoW", jw);
  print("kJnoT", jt);

  // The layered vertex networks: per network the vertices of three tracks
  // and more above the network's significance cut.
  const int sizes3[10][3] = {{4, 6, 1}, {5, 8, 1}, {9, 16, 1}, {5, 8, 1}, {5, 8, 1},
                             {5, 8, 1}, {5, 8, 1}, {4, 6, 1}, {5, 8, 1}, {9, 16, 1}};
  const int inet_of[10] = {1, 2, 3, 4, 5, 4, 5, 1, 2, 3};
  const double sigmin[5] = {5, 5, 5, 3, 3};
  std::vector<float> co3, th3;
  for (int k = 0; k < 10; ++k) {
    std::vector<std::vector<double>> xs;
    std::vector<double> ys;
    for (const Jet& j : jets) {
      if (j.nvtx < 3 || std::fabs(j.dlsig) < sigmin[inet_of[k] - 1]) continue;
      std::vector<double> x = jno3_inputs(j, inet_of[k], gen);
      x.resize(sizes3[k][0]);
      xs.push_back(x);
      ys.push_back(j.flavour == 5);
    }
    Net n;
    n.n = {sizes3[k][0], sizes3[k][1], sizes3[k][2]};
    n.init(start);
    n.train(xs, ys);
    size_t q = 0;
    for (size_t l = 0; l + 1 < n.n.size(); ++l)
      for (int jn = 0; jn < n.n[l + 1]; ++jn) {
        th3.push_back(float(n.w[q++]));
        for (int i = 0; i < n.n[l]; ++i) co3.push_back(float(n.w[q++]));
      }
  }
  print("kJno3Co", co3);
  print("kJno3Th", th3);

  // The track networks: three sets by silicon class in 3-D (networks
  // 1-9), two per set in 2-D (10-15); every track of the heavy jets.
  const std::vector<std::vector<int>> sizesq = {{4, 6, 1},    {4, 6, 1},    {4, 6, 1}, {6, 8, 1}, {6, 8, 1},
                                                {6, 8, 1},    {6, 8, 1, 1}, {6, 8, 1, 1}, {6, 8, 1, 1},
                                                {3, 5, 1},    {3, 5, 1},    {4, 6, 1}, {4, 6, 1}, {4, 6, 1},
                                                {4, 6, 1}};
  std::vector<float> coq, thq;
  for (int k = 0; k < 15; ++k) {
    const bool three = k < 9;
    const int cls = three ? k % 3 : (k - 9) % 2;
    std::vector<std::vector<double>> xs;
    std::vector<double> ys;
    for (const Jet& j : jets) {
      if (j.flavour == 0) continue;
      for (const Trk& t : j.t) {
        const int c = three ? t.si : (t.si ? 1 : 0);
        if (c != cls) continue;
        std::vector<double> x = qvtn_inputs(t, three);
        x.resize(sizesq[k][0]);
        xs.push_back(x);
        ys.push_back(t.heavy);
      }
    }
    Net n;
    n.n = sizesq[k];
    n.init(start);
    n.train(xs, ys);
    size_t q = 0;
    for (size_t l = 0; l + 1 < n.n.size(); ++l)
      for (int jn = 0; jn < n.n[l + 1]; ++jn) {
        thq.push_back(float(n.w[q++]));
        for (int i = 0; i < n.n[l]; ++i) coq.push_back(float(n.w[q++]));
      }
  }
  print("kQvtnCo", coq);
  print("kQvtnTh", thq);
  std::printf("}  // namespace bt::nn\n");
  return 0;
}
