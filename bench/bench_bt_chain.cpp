// The b-tagging library's primary vertex on the simulation program's raw
// files through the reconstruction chain: the program runs the central
// detector (CV, CJ, CZ, CT, CE), its DST stage makes GNRL and CTRK, and
// after every event BTEVSL and BTPRFD find the primary vertex, without and
// with the beam spot (the vertex package's beam cards, set to the
// simulation's spread). Against the generated vertex: the pulls in x, y and
// z, and the d0 significance at the beam-constrained vertex of the tracks
// of generated particles from the vertex (nearest in curvature and azimuth).
// On hadron events with heavy flavour, the tag's efficiency per b jet and
// mistag per c and light jet by mode and finder, and the decay-length pulls
// of vertices of one generated heavy mother (bench/bt_figures.hpp), the
// truth through the tracks' IMCT as the program's DST stage sets it.
#include <benchmark/benchmark.h>

#include "bench/bt_figures.hpp"
#include "bench/raw_road.hpp"

#include <cmath>
#include <fstream>
#include <string>

#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "fortran/hollerith.hpp"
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

// The library's cards once a job, the beam cards at the simulation's spread.
void prepare() {
  static bool ready = false;
  if (ready) return;
  if (BTFFDI.I(btdi::kJtop) == 0) BTINIT();
  for (int k = 0; k < 3; ++k) CXFFRD.R(cx::kBeam + k) = 0.0f, CXFFRD.R(cx::kBeam + 3 + k) = kSpot[k];
  for (int k = 0; k < 6; ++k) CXOCI.I(k + 1) = 1;
  ready = true;
}

void measure(Figures& f) {
  prepare();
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

// The tag through the chain on rawsim hadrons with heavy flavour: the
// simulation's arguments (its output file aside), the program's cards in
// place of the central line; the jets of the Durham scheme at x-min 1 (the
// choice of the benchmark of sample events).
// The pulls of d0 and z0 of the DST's tracks of particles from the beam
// line (IMCT) against the particles' helices: the errors the tag works with.
struct HelixPulls {
  btfig::Width d0, z0;
  void add(const raw_road::detail::Truth& t) {
    const int n = std::min(qg::count("CTRK"), 200);
    for (int k = 1; k <= n; ++k) {
      qg::Blk b;
      if (!b.fetch("CTRK", k)) continue;
      const auto h = t.helix.find(b.I(QGCIPA.JCIMCT));
      if (h == t.helix.end()) continue;
      if (b.R(QGCRPA.JCEM33) > 0) btfig::add(d0, (b.R(QGCRPA.JCD0) - h->second.d0) / std::sqrt(b.R(QGCRPA.JCEM33)));
      if (b.R(QGCRPA.JCEM55) > 0) btfig::add(z0, (b.R(QGCRPA.JCZ0) - h->second.z0) / std::sqrt(b.R(QGCRPA.JCEM55)));
    }
  }
};

void tag_chain(benchmark::State& st, const std::string& args, const std::string& cards) {
  btfig::Summary s;
  double pulls[3] = {};  // d0 and z0 pull cores, tracks
  int events = 0;
  for (auto _ : st) {
    const int n = static_cast<int>(st.range(0));
    const int rc = raw_road::detail::in_child(
        [&](int fd) {
          const std::string file = (raw_road::detail::scratch() / "bt_heavy.fz").string();
          btfig::TagFigures fig;
          HelixPulls hp;
          const int read = raw_road::detail::road_of(
              "--class hadrons --heavy-flavour --events " + std::to_string(n) + " " + args, file, cards, n, [&] {
                prepare();
                BTFFDI.I(btdi::kJtop) = fortran::hollerith("D   ");
                BTFFDI.I(btdi::kJxmn) = 1;
                const raw_road::detail::Truth t = raw_road::detail::event_truth(false);
                const float pv[3] = {float(t.vertex[0]), float(t.vertex[1]), float(t.vertex[2])};
                btfig::tag_event(fig, pv);
                hp.add(t);
              });
          const btfig::Summary g = fig.summary();
          const double p[3] = {hp.d0.core(), hp.z0.core(), double(hp.d0.v.size())};
          return raw_road::detail::put(fd, &read, sizeof read) && raw_road::detail::put(fd, &g, sizeof g) &&
                 raw_road::detail::put(fd, p, sizeof p);
        },
        [&](int fd) {
          return raw_road::detail::get(fd, &events, sizeof events) && raw_road::detail::get(fd, &s, sizeof s) &&
                 raw_road::detail::get(fd, pulls, sizeof pulls);
        });
    if (rc != 0) s = btfig::Summary{};
  }
  s.counters(st);
  st.counters["events"] = events;
  st.counters["track_pull_d0"] = pulls[0];
  st.counters["track_pull_z0"] = pulls[1];
  st.counters["prompt_tracks"] = pulls[2];
}

// The central detector alone (seed 31), as BM_BtPrimaryVertexChain runs it.
void BM_BtTagChain(benchmark::State& st) {
  tag_chain(st, "--seed 31 --chambers CV,JC,CZ", "CENTRAL   'CV' 'CJ' 'CZ' 'CT' 'CE'\nQGBLK     'GNRL' 'CTRK'");
}

// With the silicon of experiment 1008 and its noise (seed 32): SI finds the
// hits, CS associates them and its output step writes the refits with
// their hits into the central tracks (CSOUTPUT 1), so that the DST's
// tracks carry SIH1 and SIH2; the silicon cards as the silicon-association
// benchmark's (no smearing or thinning of the simulation's crossings, the
// intrinsic resolutions), the tracks' systematic terms as installed.
void BM_BtTagChainSilicon(benchmark::State& st) {
  const std::string cards = (raw_road::detail::scratch() / "bt_si.cards").string();
  std::ofstream(cards) << "SIEXP 1008\nSINOISE 1\n";
  tag_chain(st, "--cards '" + cards + "' --seed 32 --chambers CV,JC,CZ,SI",
            "CENTRAL   'CV' 'CJ' 'CZ' 'CT' 'CE' 'DX' 'CX' 'SI' 'CS'\nSIMCSR    0\nSIMCEF    0\n"
            "SIALGN    1 1 1 0 0.0007 0.0012 0.0 0.0 1\nCSKEEP    'ALL'\n"
            "CSOUTPUT  1 1\nQGBLK     'GNRL' 'CTRK'");
}

BENCHMARK(BM_BtTagChain)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BtTagChainSilicon)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
