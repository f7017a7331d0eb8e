// The b-tagging library's primary vertex on the simulation program's raw
// files through the reconstruction chain: the program runs the central
// detector (CV, CJ, CZ, CT, CE), its DST stage makes GNRL and CTRK, and
// after every event BTEVSL and BTPRFD find the primary vertex, without and
// with the beam spot (the vertex package's beam cards, set to the
// simulation's spread). Against the generated vertex: the pulls in x, y and
// z, and the d0 significance at the beam-constrained vertex of the tracks
// of generated particles from the vertex (nearest in curvature and azimuth).
#include <benchmark/benchmark.h>

#include "bench/raw_road.hpp"

#include <cmath>
#include <string>

#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "physics/pid/bt.hpp"
#include "tracking/vertex/cx/cx.hpp"

namespace {

struct Moments {
  double n = 0, s2 = 0;
  void add(double x) {
    if (std::isfinite(x)) n += 1, s2 += x * x;
  }
  double rms() const { return n > 0 ? std::sqrt(s2 / n) : 0; }
};

// Plain data only: the figures cross a pipe from the child process.
struct Figures {
  int events = 0, measured = 0, free_found = 0, beam_found = 0;
  Moments free[3], beam[3], d0sig;
};

float rword(int k, int j) {
  int ival = 0, oki = 0, okr = 0;
  float r = 0;
  QGFWRD("CTRK", k, 1, ival, oki, j, r, okr);
  return r;
}

// The simulation's luminous region (cm), as the beam cards give it.
constexpr float kSpot[3] = {0.015f, 0.001f, 1.0f};

void measure(Figures& f) {
  static bool ready = false;
  if (!ready) {
    if (BTFFDI.I(btdi::kJtop) == 0) BTINIT();
    for (int k = 0; k < 3; ++k) CXFFRD.R(cx::kBeam + k) = 0.0f, CXFFRD.R(cx::kBeam + 3 + k) = kSpot[k];
    for (int k = 0; k < 6; ++k) CXOCI.I(k + 1) = 1;
    ready = true;
  }
  const raw_road::detail::Truth t = raw_road::detail::event_truth(false);
  QGFUNS();
  if (!BTEVSL()) return;
  int ierr = 0;
  BTPRFD(ierr);
  ++f.measured;
  const int diag[3] = {1, 3, 6};
  if (BTPRII.I(btpi::kFreeXY) > 0) ++f.free_found;
  if (BTPRII.I(btpi::kBeamXY) > 0) ++f.beam_found;
  for (int k = 0; k < 3; ++k) {
    if (BTPRII.I(btpi::kFreeXY) > 0)
      f.free[k].add((BTPRIM.R(btpm::kFree + 1 + k) - t.vertex[k]) / std::sqrt(BTPRIM.R(btpm::kFreeCov + diag[k])));
    if (BTPRII.I(btpi::kBeamXY) > 0)
      f.beam[k].add((BTPRIM.R(btpm::kBeam + 1 + k) - t.vertex[k]) / std::sqrt(BTPRIM.R(btpm::kBeamCov + diag[k])));
  }
  if (BTPRII.I(btpi::kBeamXY) <= 0) return;
  // Tracks of particles from the vertex: the significance of their impact
  // at the beam-constrained vertex, each taken out of the fit it was in.
  int nct = 0;
  QGNBLK("CTRK", nct);
  const int jets = BTJETI.I(btji::kNJets);
  BTJETI.I(btji::kNJets) = 0;
  for (int k = 1; k <= std::min(nct, 200); ++k) {
    const float kappa = rword(k, QGCRPA.JCKAPP), phi0 = rword(k, QGCRPA.JCPHI0);
    bool prompt = false;
    for (const auto& [p, h] : t.helix) {
      if (h.kappa == 0 || (h.kappa > 0) != (kappa > 0)) continue;
      if (std::fabs(kappa / h.kappa - 1) < 0.1 && std::fabs(std::remainder(phi0 - h.phi0, 2 * M_PI)) < 0.02) {
        prompt = true;
        break;
      }
    }
    if (!prompt) continue;
    int inlist = 0;
    for (int j = 1; j <= BTPRII.I(btpi::kBeamXY); ++j) inlist |= BTPRII.I(btpi::kBeamXY + j) == k;
    float b = 0, sb = 0;
    int st = 0;
    BTDSIG(k, BTPRIM.rat(btpm::kBeam + 1), BTPRIM.rat(btpm::kBeamCov + 1), inlist, b, sb, st);
    if (st >= -1 && sb > 0) f.d0sig.add(b / sb);
  }
  BTJETI.I(btji::kNJets) = jets;
}

Figures chain(int events) {
  const std::string file = (raw_road::detail::scratch() / "bt_hadrons.fz").string();
  Figures f;
  f.events = raw_road::detail::road_of("--class hadrons --events " + std::to_string(events) +
                                           " --seed 29 --chambers CV,JC,CZ",
                                       file, "CENTRAL   'CV' 'CJ' 'CZ' 'CT' 'CE'\nQGBLK     'GNRL' 'CTRK'", events,
                                       [&f] { measure(f); });
  return f;
}

void BM_BtPrimaryVertexChain(benchmark::State& st) {
  Figures f;
  for (auto _ : st) {
    const int rc = raw_road::detail::in_child(
        [](int fd) {
          const Figures g = chain(100);
          return raw_road::detail::put(fd, &g, sizeof g);
        },
        [&f](int fd) { return raw_road::detail::get(fd, &f, sizeof f); });
    if (rc != 0) f = Figures{};
  }
  st.counters["events"] = f.events;
  st.counters["measured"] = f.measured;
  st.counters["free_found"] = f.free_found;
  st.counters["beam_found"] = f.beam_found;
  const char* xyz[3] = {"x", "y", "z"};
  for (int k = 0; k < 3; ++k) {
    st.counters[std::string("pull_free_") + xyz[k]] = f.free[k].rms();
    st.counters[std::string("pull_beam_") + xyz[k]] = f.beam[k].rms();
  }
  st.counters["d0sig_prompt"] = f.d0sig.rms();
  st.counters["prompt_tracks"] = f.d0sig.n;
}

BENCHMARK(BM_BtPrimaryVertexChain)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
