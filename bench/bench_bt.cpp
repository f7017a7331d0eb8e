// The b-tagging chain on a hadron-like DST event (30 tracks from a primary
// vertex and a displaced one, a beam spot): selection, primary vertex,
// jets and the per-track results per event, by vertexing mode and by jet
// finder, against reading the event alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/dst_bench.hpp"
#include "dst/blk.hpp"
#include "dst/qgpos.hpp"
#include "fortran/hollerith.hpp"
#include "libs/qw.hpp"
#include "physics/pid/bt.hpp"
#include "tracking/vertex/cx/cx.hpp"

namespace {

constexpr int kTracks = 30;

void put(const char* type, int n, std::vector<int32_t> iw, std::vector<float> rw) {
  int a, b;
  QGSBLK(type, n, int(iw.size()), iw.data(), a, int(rw.size()), rw.data(), b);
}

void fill_event() {
  dstbench::new_event();
  CRO.I(cro::kExperiment) = CRO.I(cro::header(2)) = 1009;
  for (int k = 1; k <= kTracks; ++k) {
    std::vector<int32_t> iw(QGCIPA.NCI, 0);
    std::vector<float> rw(QGCRPA.NCR, 0.0f);
    // Two back-to-back sprays; every fourth track from a point 0.3 cm down the first.
    const bool back = k % 2 == 0;
    const float phi = (back ? 3.6f : 0.5f) + 0.05f * (k % 7), tanl = (back ? -0.3f : 0.3f) + 0.04f * (k % 5);
    const float pt = 0.5f + 0.3f * (k % 8);
    const float x0[3] = {k % 4 == 1 ? 0.3f * std::cos(0.5f) : 0.0f, k % 4 == 1 ? 0.3f * std::sin(0.5f) : 0.0f, 0};
    const float c0[15] = {1e-8f, 0, 1e-6f, 0, 0, 4e-6f, 0, 0, 0, 1e-6f, 0, 0, 0, 0, 1e-4f};
    float h[5], c[15];
    QWMOVE((k % 3 ? 1 : -1) * 0.0015f / pt, phi, 0.0f, tanl, 0.0f, c0, -x0[0], -x0[1], 0.0f, 1, h[0], h[1], h[2],
           h[3], h[4], c);
    iw[QGCIPA.JCNHCJ - 1] = 120;
    rw[QGCRPA.JCPX - 1] = pt * std::cos(h[1]);
    rw[QGCRPA.JCPY - 1] = pt * std::sin(h[1]);
    rw[QGCRPA.JCPZ - 1] = pt * tanl;
    rw[QGCRPA.JCP - 1] = pt * std::sqrt(1 + tanl * tanl);
    rw[QGCRPA.JCQ - 1] = 1;
    rw[QGCRPA.JCKAPP - 1] = h[0];
    rw[QGCRPA.JCPHI0 - 1] = h[1];
    rw[QGCRPA.JCD0 - 1] = h[2];
    rw[QGCRPA.JCTLAM - 1] = h[3];
    rw[QGCRPA.JCZ0 - 1] = h[4];
    const int e[15] = {QGCRPA.JCEM11, QGCRPA.JCEM21, QGCRPA.JCEM22, QGCRPA.JCEM31, QGCRPA.JCEM32,
                       QGCRPA.JCEM33, QGCRPA.JCEM41, QGCRPA.JCEM42, QGCRPA.JCEM43, QGCRPA.JCEM44,
                       QGCRPA.JCEM51, QGCRPA.JCEM52, QGCRPA.JCEM53, QGCRPA.JCEM54, QGCRPA.JCEM55};
    for (int q = 0; q < 15; ++q)
      if (e[q] > 0) rw[e[q] - 1] = c[q];
    put("CTRK", k, iw, rw);
  }
  QGFUNS();
}

void setup() {
  static bool ready = false;
  dstbench::setup_once();
  if (!ready) BTINIT();
  ready = true;
  const float b[6] = {0, 0, 0, 0.01f, 0.001f, 1.0f};
  for (int k = 0; k < 6; ++k) {
    CXFFRD.R(cx::kBeam + k) = b[k];
    CXOCI.I(k + 1) = 1;
  }
  fill_event();
}

// The chain per event; mode: the vertexing card, top: the jet finder.
void chain(benchmark::State& state, int mode, const char* top, int jxmn) {
  setup();
  BT2D3D.I(bt23::kMode) = mode;
  BTFFDI.I(btdi::kJtop) = fortran::hollerith(top);
  BTFFDI.I(btdi::kJxmn) = jxmn;
  int njets = 0;
  for (auto _ : state) {
    BTEVSL();
    int ierr = 0;
    BTPRFD(ierr);
    BTJTFD(ierr);
    njets += BTJETI.I(btji::kNJets);
  }
  benchmark::DoNotOptimize(njets);
  state.counters["jets"] = double(njets) / std::max<double>(1, double(state.iterations()));
  state.SetItemsProcessed(state.iterations());
}
void BM_BtChain2DDurham(benchmark::State& s) { chain(s, 0, "D   ", 1); }
void BM_BtChain3DDurham(benchmark::State& s) { chain(s, 1, "D   ", 1); }
void BM_BtChain2DCone(benchmark::State& s) { chain(s, 0, "CN  ", 0); }
void BM_BtChain2DHemispheres(benchmark::State& s) { chain(s, 0, "E0  ", 2); }
BENCHMARK(BM_BtChain2DDurham);
BENCHMARK(BM_BtChain3DDurham);
BENCHMARK(BM_BtChain2DCone);
BENCHMARK(BM_BtChain2DHemispheres);

void BM_BtReadEventAlone(benchmark::State& state) {
  setup();
  std::vector<int32_t> iw(64);
  std::vector<float> rw(128);
  for (auto _ : state) {
    QGFUNS();
    float sum = 0;
    for (int t = 1; t <= kTracks; ++t) {
      int ni = 0, nr = 0;
      QGFBLK("CTRK", t, 64, iw.data(), ni, 128, rw.data(), nr);
      sum += rw[0];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BtReadEventAlone);

// Pulls of the primary vertex against the generated one, with and without
// the beam spot, and the widths of the d0 significance of prompt tracks:
// events of 12 tracks whose d0 and z0 at the generated vertex are smeared
// by their errors, the vertex drawn from the beam spot.
struct Lcg {
  uint64_t s = 86;
  double next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return (double(s >> 11) + 0.5) / double(1ull << 53);
  }
  double gauss() { return std::sqrt(-2 * std::log(next())) * std::cos(6.283185307179586 * next()); }
};

struct Width {
  double n = 0, s = 0, s2 = 0;
  void add(double x) {
    if (!std::isfinite(x)) return;
    n += 1, s += x, s2 += x * x;
  }
  double rms() const { return n > 1 ? std::sqrt(s2 / n - (s / n) * (s / n)) : 0; }
};

void BM_BtPrimaryVertexPulls(benchmark::State& state) {
  setup();
  BT2D3D.I(bt23::kMode) = 0;
  BTFFDI.I(btdi::kRakmin) = 2;
  const float spot[3] = {0.01f, 0.001f, 1.0f};
  Lcg rng;
  Width free[3], beam[3], d0sig;
  for (auto _ : state) {
    dstbench::new_event();
    CRO.I(cro::kExperiment) = CRO.I(cro::header(2)) = 1009;
    const float v[3] = {float(spot[0] * rng.gauss()), float(spot[1] * rng.gauss()), float(spot[2] * rng.gauss())};
    for (int k = 1; k <= 12; ++k) {
      const float phi = float(6.283185 * rng.next()), tanl = float(rng.next() * 2 - 1), pt = 1.0f + 3.0f * float(rng.next());
      const float sd = 0.002f + 0.002f * float(rng.next()), sz = 0.02f;
      const float c0[15] = {0, 0, 0, 0, 0, sd * sd, 0, 0, 0, 1e-8f, 0, 0, 0, 0, sz * sz};
      float h[5], c[15];
      QWMOVE(0.0f, phi, float(sd * rng.gauss()), tanl, float(v[2] + sz * rng.gauss()), c0, -v[0], -v[1], 0.0f, 1,
             h[0], h[1], h[2], h[3], h[4], c);
      std::vector<int32_t> iw(QGCIPA.NCI, 0);
      std::vector<float> rw(QGCRPA.NCR, 0.0f);
      iw[QGCIPA.JCNHCJ - 1] = 120;
      rw[QGCRPA.JCPX - 1] = pt * std::cos(phi);
      rw[QGCRPA.JCPY - 1] = pt * std::sin(phi);
      rw[QGCRPA.JCPZ - 1] = pt * tanl;
      rw[QGCRPA.JCP - 1] = pt * std::sqrt(1 + tanl * tanl);
      const int hw[5] = {QGCRPA.JCKAPP, QGCRPA.JCPHI0, QGCRPA.JCD0, QGCRPA.JCTLAM, QGCRPA.JCZ0};
      for (int q = 0; q < 5; ++q) rw[hw[q] - 1] = h[q];
      const int e[15] = {QGCRPA.JCEM11, QGCRPA.JCEM21, QGCRPA.JCEM22, QGCRPA.JCEM31, QGCRPA.JCEM32,
                         QGCRPA.JCEM33, QGCRPA.JCEM41, QGCRPA.JCEM42, QGCRPA.JCEM43, QGCRPA.JCEM44,
                         QGCRPA.JCEM51, QGCRPA.JCEM52, QGCRPA.JCEM53, QGCRPA.JCEM54, QGCRPA.JCEM55};
      for (int q = 0; q < 15; ++q)
        if (e[q] > 0) rw[e[q] - 1] = c[q];
      put("CTRK", k, iw, rw);
    }
    QGFUNS();
    if (!BTEVSL()) continue;
    int ierr = 0;
    BTPRFD(ierr);
    const int diag[3] = {1, 3, 6};
    for (int k = 0; k < 3; ++k) {
      if (BTPRII.I(btpi::kFreeXY) > 0)
        free[k].add((BTPRIM.R(btpm::kFree + 1 + k) - v[k]) / std::sqrt(BTPRIM.R(btpm::kFreeCov + diag[k])));
      if (BTPRII.I(btpi::kBeamXY) > 0)
        beam[k].add((BTPRIM.R(btpm::kBeam + 1 + k) - v[k]) / std::sqrt(BTPRIM.R(btpm::kBeamCov + diag[k])));
    }
    // d0 significances of the prompt tracks at the beam-constrained vertex,
    // the track taken out of the fit it was in.
    const int jets = BTJETI.I(btji::kNJets);
    BTJETI.I(btji::kNJets) = 0;
    for (int t = 1; t <= 12; ++t) {
      int inlist = 0;
      for (int k = 1; k <= BTPRII.I(btpi::kBeamXY); ++k) inlist |= BTPRII.I(btpi::kBeamXY + k) == t;
      float b = 0, sb = 0;
      int st = 0;
      BTDSIG(t, BTPRIM.rat(btpm::kBeam + 1), BTPRIM.rat(btpm::kBeamCov + 1), inlist, b, sb, st);
      if (st >= -1 && sb > 0) {
        // Unsigned without jets: the sign of the moved d0 gives the spread.
        float ho[5], co[15];
        qg::Blk tb;
        tb.fetch("CTRK", t);
        const float cz[15] = {};
        QWMOVE(tb.R(QGCRPA.JCKAPP), tb.R(QGCRPA.JCPHI0), tb.R(QGCRPA.JCD0), 0, 0, cz, BTPRIM.R(btpm::kBeam + 1),
               BTPRIM.R(btpm::kBeam + 2), 0, 0, ho[0], ho[1], ho[2], ho[3], ho[4], co);
        d0sig.add((ho[2] < 0 ? -b : b) / sb);
      }
    }
    BTJETI.I(btji::kNJets) = jets;
  }
  const char* xyz[3] = {"x", "y", "z"};
  for (int k = 0; k < 3; ++k) {
    state.counters[std::string("pull_free_") + xyz[k]] = free[k].rms();
    state.counters[std::string("pull_beam_") + xyz[k]] = beam[k].rms();
  }
  state.counters["d0sig_prompt"] = d0sig.rms();
}
BENCHMARK(BM_BtPrimaryVertexPulls)->Iterations(2000);

}  // namespace
