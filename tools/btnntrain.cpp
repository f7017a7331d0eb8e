// Trains the b-tagging networks and writes their tables as C++ source.
//
//   btnntrain physics/pid/btnn_tables.cpp [events]
//
// Procedure: hadron events of the sample generator with heavy flavour
// (generator seed 8562) are booked and run through the library's chain
// (BTEVSL, BTPRFD, BTJTFD, BTVXFD with the global and the seed-and-grow
// finders) in 2-D and in 3-D vertexing; every network's inputs are formed
// from the vertices found as the library forms them (bt::nn::jno_inputs,
// jnn3_inputs, qvtx_inputs). Targets: a vertex network 1 when two or more
// of its jet's tracks descend from a b hadron, else 0 (-1 for the fixed
// tanh networks, which see only vertices past their gates); a track
// network 1 for a track descending from a b or c hadron, else 0. The
// track networks of the silicon classes learn from the same events made
// again with the generator's silicon hit words (r-phi hits: classes 1 and
// the 2-D silicon networks; r-phi and z hits, z0 measured as d0 is: class
// 2). The track networks are trained first; the mass-cut input of vertex
// networks 4 and 5 is then formed with them (the events made again from
// the same seed). Training: stochastic gradient descent on the cross entropy
// (squared error for the tanh networks), the classes weighted equally,
// start weights from a linear congruential sequence of seed 8561, 20
// passes, step 0.05 falling as 1/(1 + pass/10).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "framework/framework.hpp"
#include "physics/pid/bt.hpp"
#include "physics/pid/btnn.hpp"
#include "physics/pid/btvx.hpp"
#include "tools/samples/samples.hpp"
#include "tracking/vertex/cx/cx.hpp"

namespace {

constexpr unsigned long long kSeed = 8561;
constexpr int kGenSeed = 8562;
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
    // The classes weighted equally.
    double npos = 0;
    for (double y : ys) npos += y > 0.5;
    const double nneg = double(ys.size()) - npos;
    const double wpos = npos > 0 && nneg > 0 ? 0.5 * double(ys.size()) / npos : 1.0;
    const double wneg = npos > 0 && nneg > 0 ? 0.5 * double(ys.size()) / nneg : 1.0;
    for (int pass = 0; pass < kPasses; ++pass) {
      const double eta = 0.05 / (1 + pass / 10.0);
      for (size_t s = 0; s < xs.size(); ++s) {
        const double y = forward(xs[s], v);
        // d loss / d a of the output: cross entropy with the logistic,
        // squared error with tanh.
        std::vector<std::vector<double>> delta(n.size());
        const double wt = std::min(ys[s] > 0.5 ? wpos : wneg, 20.0);
        delta.back() = {wt * (tanh_out ? (y - ys[s]) * (1 - y * y) : 2 * (y - ys[s]))};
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

namespace vx = bt::vx;

struct Set {
  std::vector<std::vector<double>> x;
  std::vector<double> y;
};

int b_list[12], c_list[12], hf_list[24];

// The track descends from a hadron of the list.
bool descends(int t, const int* list, int n) {
  qg::Blk c;
  if (!c.fetch("CTRK", t)) return false;
  const int imct = c.I(QGCIPA.JCIMCT);
  return imct >= 1 && imct <= qg::count("TREE") && BTINTR(imct, n, list) != 0;
}

bool b_jet(int j) {
  int n = 0;
  for (int k = 1; k <= vx::ntrk(j); ++k) n += descends(vx::trk(j, k), b_list, 12);
  return n >= 2;
}

std::vector<double> vec(const float* x, int n) { return std::vector<double>(x, x + n); }

// The trained track networks, for the mass-cut input.
std::vector<Net>* tracknets = nullptr;

float mass_cut(int iv, int iq) {
  const int j = vx::ivxjet(iv);
  std::vector<std::pair<double, int>> y;
  for (int k = 1; k <= vx::ntrk(j); ++k) {
    const int t = vx::trk(j, k);
    float x[6];
    const int kk = bt::nn::qvtx_inputs(iv, iq, t, x);
    if (kk == 0) continue;
    std::vector<std::vector<double>> v;
    std::vector<double> in = vec(x, (*tracknets)[kk - 1].n[0]);
    y.push_back({(*tracknets)[kk - 1].forward(in, v), t});
  }
  std::stable_sort(y.begin(), y.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  double p[4] = {0, 0, 0, 0};
  for (const auto& [yy, t] : y) {
    qg::Blk c;
    if (!c.fetch("CTRK", t)) continue;
    const double pm = c.R(QGCRPA.JCP);
    p[0] += c.R(QGCRPA.JCPX), p[1] += c.R(QGCRPA.JCPY), p[2] += c.R(QGCRPA.JCPZ);
    p[3] += std::sqrt(pm * pm + 0.0194797851);
    if (p[3] * p[3] - p[0] * p[0] - p[1] * p[1] - p[2] * p[2] > 3.61) return float(yy);
  }
  return 0.0f;
}

// The events through the chain; pass 1 fills the fixed, the layered
// (but 4-7) and the track networks' sets, pass 2 those of networks 4-7;
// with silicon hit words (silicon 1 or 2) only the track networks of the
// silicon classes (in 2-D from r-phi hits alone).
void collect(int nev, int pass, Set* jno, Set* jno3, Set* qv, int silicon = 0) {
  samples::Config cfg;
  cfg.seed = kGenSeed;
  cfg.heavy_flavour = true;
  cfg.silicon = silicon;
  samples::Generator gen(cfg);
  for (int e = 0; e < nev; ++e) {
    const samples::Event ev = gen.next(samples::Kind::Hadrons);
    samples::book_event(ev);
    // The silicon passes feed only track networks (seed-and-grow
    // vertices), the z hits' only 3-D ones.
    for (int mode = silicon == 2 ? 1 : 0; mode <= 1; ++mode) {
      BT2D3D.I(bt23::kMode) = mode;
      if (!BTEVSL()) break;
      int ierr = 0;
      BTPRFD(ierr);
      BTJTFD(ierr);
      for (int finder : {1, 3}) {
        if (silicon > 0 && finder == 1) continue;
        const int itype = finder == 1 ? 1 : 2;
        int iopt = 0;
        BTVXFD(finder, iopt);
        for (int v = 1; v <= std::min(vx::nvxtot(), 30); ++v) {
          const int j = vx::ivxjet(v);
          const double lab = b_jet(j);
          float x[9];
          if (pass == 1 && mode == 0 && silicon == 0 && bt::nn::jno_inputs(v, x) && x[1] >= 2.9f && x[2] >= 5.0f) {
            jno[itype - 1].x.push_back(vec(x, 7));
            jno[itype - 1].y.push_back(lab > 0.5 ? 1 : -1);
          }
          // Layered vertex networks: 3-D type 1 INET 1-5 (1-5), type 2
          // INET 1-3 (8-10); 2-D type 1 INET 4, 5 (6, 7).
          for (int inet = 1; inet <= 5; ++inet) {
            int k = 0;
            if (mode == 1) k = itype == 1 ? inet : inet <= 3 ? 7 + inet : 0;
            else if (itype == 1 && inet >= 4) k = inet + 2;
            if (k == 0 || (inet >= 4) != (pass == 2) || silicon > 0) continue;
            if (!bt::nn::jnn3_inputs(v, inet, x, mass_cut)) continue;
            jno3[k - 1].x.push_back(vec(x, 9));
            jno3[k - 1].y.push_back(lab);
          }
          if (pass != 1 || itype != 2) continue;
          for (int iq = 1; iq <= 3; ++iq)
            for (int q = 1; q <= vx::ntrk(j); ++q) {
              const int t = vx::trk(j, q);
              float tx[6];
              const int kk = bt::nn::qvtx_inputs(v, iq, t, tx);
              if (kk == 0 || (silicon == 0) != (bt::nn::silicon_class(t) == 0)) continue;
              qv[kk - 1].x.push_back(vec(tx, 6));
              qv[kk - 1].y.push_back(descends(t, hf_list, 24));
            }
        }
      }
    }
  }
}

void flatten(const Net& n, std::vector<float>& co, std::vector<float>& th) {
  size_t q = 0;
  for (size_t l = 0; l + 1 < n.n.size(); ++l)
    for (int j = 0; j < n.n[l + 1]; ++j) {
      th.push_back(float(n.w[q++]));
      for (int i = 0; i < n.n[l]; ++i) co.push_back(float(n.w[q++]));
    }
}

Net trained(const std::vector<int>& sizes, Set& s, Lcg& start, bool tanh_out = false) {
  Net n;
  n.n = sizes;
  n.tanh_out = tanh_out;
  n.init(start);
  for (auto& x : s.x) x.resize(sizes[0]);
  n.train(s.x, s.y);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: btnntrain tables.cpp [events]\n");
    return 2;
  }
  const int nev = argc > 2 ? std::max(std::atoi(argv[2]), 10) : 1500;
  qg::prepare_job_once();
  RECNTL.I(rec::kLimitS) = -2;
  BTINIT();
  for (int k = 0; k < 3; ++k) {
    CXFFRD.R(cx::kBeam + k) = float(samples::kBeamSpot[k]);
    CXFFRD.R(cx::kBeam + 3 + k) = float(samples::kBeamWidth[k]);
  }
  for (int k = 1; k <= 6; ++k) CXOCI.I(k) = 1;
  int n = 0;
  BTPDGL("B-STABLE", n, b_list);
  BTPDGL("C-STABLE", n, c_list);
  std::copy(b_list, b_list + 12, hf_list);
  std::copy(c_list, c_list + 12, hf_list + 12);
  Lcg start{kSeed};
  Set jno[2], jno3[10], qv[15];
  collect(nev, 1, jno, jno3, qv);
  for (int silicon : {1, 2}) collect(nev, 1, jno, jno3, qv, silicon);
  const std::vector<std::vector<int>> sizesq = {{4, 6, 1}, {4, 6, 1}, {4, 6, 1},    {6, 8, 1},    {6, 8, 1},
                                                {6, 8, 1}, {6, 8, 1, 1}, {6, 8, 1, 1}, {6, 8, 1, 1}, {3, 5, 1},
                                                {3, 5, 1}, {4, 6, 1}, {4, 6, 1},    {4, 6, 1},    {4, 6, 1}};
  std::vector<Net> qnets;
  for (int k = 0; k < 15; ++k) qnets.push_back(trained(sizesq[k], qv[k], start));
  tracknets = &qnets;
  collect(nev, 2, jno, jno3, qv);
  const std::vector<std::vector<int>> sizes3 = {{4, 6, 1}, {5, 8, 1}, {9, 16, 1}, {5, 8, 1}, {5, 8, 1},
                                                {5, 8, 1}, {5, 8, 1}, {4, 6, 1},  {5, 8, 1}, {9, 16, 1}};
  std::vector<Net> vnets;
  for (int k = 0; k < 10; ++k) vnets.push_back(trained(sizes3[k], jno3[k], start));
  // The fixed networks: inputs scaled for the training, the scales folded
  // back into the first layer.
  const double sc[7] = {5, 10, 50, 20, 20, 10, 20};
  std::vector<float> jw, jt;
  for (int type = 0; type < 2; ++type) {
    for (auto& x : jno[type].x)
      for (int k = 0; k < 7; ++k) x[k] /= sc[k];
    const Net f = trained({7, 10, 1}, jno[type], start, true);
    for (int i = 0; i < 10; ++i) {
      jt.push_back(float(f.w[8 * i]));
      for (int k = 0; k < 7; ++k) jw.push_back(float(f.w[8 * i + 1 + k] / sc[k]));
    }
    for (int i = 0; i < 10; ++i) jw.push_back(float(f.w[80 + 1 + i]));
    jt.push_back(float(f.w[80]));
  }
  if (!std::freopen(argv[1], "w", stdout)) {
    std::fprintf(stderr, "btnntrain: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("// The b-tagging networks' trained tables, written by tools/btnntrain from %d\n", nev);
  std::printf("// hadron events with heavy flavour (seeds %llu, %d; the procedure is in the tool).\n", kSeed,
              kGenSeed);
  std::printf("#include \"physics/pid/btnn.hpp\"\n\nnamespace bt::nn {\n\n");
  print("kJnoW", jw);
  print("kJnoT", jt);
  std::vector<float> co3, th3, coq, thq;
  for (const Net& v : vnets) flatten(v, co3, th3);
  for (const Net& q : qnets) flatten(q, coq, thq);
  print("kJno3Co", co3);
  print("kJno3Th", th3);
  print("kQvtnCo", coq);
  print("kQvtnTh", thq);
  std::printf("}  // namespace bt::nn\n");
  std::fprintf(stderr, "btnntrain: samples fixed %zu %zu, layered", jno[0].y.size(), jno[1].y.size());
  for (const Set& x : jno3) std::fprintf(stderr, " %zu", x.y.size());
  std::fprintf(stderr, ", track");
  for (const Set& x : qv) std::fprintf(stderr, " %zu", x.y.size());
  std::fprintf(stderr, "\n");
  return 0;
}
