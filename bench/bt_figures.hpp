// The b-tagging figures on simulated events: the tag's efficiency per b
// jet and mistag per c and light jet by vertexing mode (2-D, 3-D) and
// finder (global, three-track, seed-and-grow), and the decay-length pulls
// of seed-and-grow vertices whose tracks share one generated heavy mother.
// The truth is the event's own: each CTRK block's IMCT and the TREE view.
// A b jet has two or more tracks descending from a b hadron, a c jet two
// or more from a charm hadron and fewer than two from a b hadron; the rest
// are light. Shared by the benchmarks of sample events and of the
// program's road on simulated raw files.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bench/sim_events.hpp"
#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "physics/pid/bt.hpp"
#include "physics/pid/btvx.hpp"
#include "physics/pid/pid.hpp"
#include "zebra/zebra.hpp"

namespace btfig {

using bench_sim::Width;

// The figures as plain numbers (they may cross a pipe from a child process).
struct Summary {
  double tagged[2][3][3] = {}, jets[2][3][3] = {};
  double pull_rms[2] = {}, pull_core[2] = {}, pull_n[2] = {};
  double tracks = 0, with_truth = 0;  // CTRK blocks, those with a generated particle
  double si_class[3] = {};            // tracks without silicon, with r-phi hits, with r-phi and z
  double d0_error = 0;                // median error of the tracks' d0 (cm)
  void counters(benchmark::State& state) const {
    const char* md[2] = {"2d", "3d"};
    const char* fn[3] = {"gv", "3t", "sv"};
    const char* fl[3] = {"eff_b", "mis_c", "mis_l"};
    for (int m = 0; m < 2; ++m)
      for (int fi = 0; fi < 3; ++fi) {
        if (m == 1 && fi == 1) continue;  // the three-track fit is x-y only
        for (int c = 0; c < 3; ++c)
          state.counters[std::string(fl[c]) + "_" + md[m] + "_" + fn[fi]] =
              jets[m][fi][c] > 0 ? tagged[m][fi][c] / jets[m][fi][c] : 0;
      }
    for (int m = 0; m < 2; ++m) {
      state.counters[std::string("dl_pull_") + md[m]] = pull_rms[m];
      state.counters[std::string("dl_pull_core_") + md[m]] = pull_core[m];
      state.counters[std::string("dl_pull_n") + md[m]] = pull_n[m];
    }
    state.counters["jets_b"] = jets[0][2][0];
    state.counters["jets_c"] = jets[0][2][1];
    state.counters["jets_l"] = jets[0][2][2];
    state.counters["tracks_with_truth"] = tracks > 0 ? with_truth / tracks : 0;
    state.counters["tracks_si_rphi"] = tracks > 0 ? si_class[1] / tracks : 0;
    state.counters["tracks_si_rphi_z"] = tracks > 0 ? si_class[2] / tracks : 0;
    state.counters["d0_error_um"] = 1e4 * d0_error;
  }
};

// A finite value into a width.
inline void add(Width& w, double x) {
  if (std::isfinite(x)) w.add(x);
}

struct TagFigures {
  double tagged[2][3][3] = {}, jets[2][3][3] = {};
  Width pull[2], d0err;
  double tracks = 0, with_truth = 0, si_class[3] = {};
  void jet(int md, int fi, int cls, int j) {
    jets[md][fi - 1][cls] += 1;
    tagged[md][fi - 1][cls] += BTSVTG(j);
  }
  // The pull of vertex v's decay length against the same estimator on the
  // generated points pv (primary) and dv (decay): the measurement errors alone.
  void decay(int md, const float* pv, const float* dv, int v) {
    const float* p = bt::vx::jetp(bt::vx::ivxjet(v));
    const float* vp = BTPRIM.rat(btpm::kChosenCov + 1);
    float dl = 0, dle = 0, chioff = 0;
    int st = 0;
    if (md == 0) {
      BTDECL(pv, dv, vp, bt::vx::vvx(v), p, dl, dle, chioff, st);
      if (st == 0 && bt::vx::dlxyer(v) > 0) add(pull[0], (bt::vx::dlxy(v) - dl) / bt::vx::dlxyer(v));
    } else {
      BTDEC3(pv, dv, vp, bt::vx::vvx(v), p, dl, dle, chioff, st);
      if (st == 0 && bt::vx::dl3der(v) > 0) add(pull[1], (bt::vx::dl3d(v) - dl) / bt::vx::dl3der(v));
    }
  }
  Summary summary() const {
    Summary s;
    std::copy(&tagged[0][0][0], &tagged[0][0][0] + 18, &s.tagged[0][0][0]);
    std::copy(&jets[0][0][0], &jets[0][0][0] + 18, &s.jets[0][0][0]);
    for (int m = 0; m < 2; ++m) s.pull_rms[m] = pull[m].rms(), s.pull_core[m] = pull[m].core(), s.pull_n[m] = double(pull[m].v.size());
    s.tracks = tracks, s.with_truth = with_truth;
    std::copy(si_class, si_class + 3, s.si_class);
    s.d0_error = d0err.median();
    return s;
  }
};

// The truth of the event's tracks (CTRK 1 ... 200): descends from a b, from
// a charm hadron; the mother when she is a heavy hadron, else 0.
struct TrackTruth {
  std::vector<int> fromb, fromc, heavy_mother;
};

inline TrackTruth track_truth() {
  static int lb[32], lc[32], nb = 0, nc = 0;
  if (nb == 0) BTPDGL("B-STABLE", nb, lb), BTPDGL("C-STABLE", nc, lc);
  const int nt = std::min(qg::count("CTRK"), 200), ntree = qg::count("TREE");
  TrackTruth t;
  t.fromb.assign(nt + 1, 0), t.fromc.assign(nt + 1, 0), t.heavy_mother.assign(nt + 1, 0);
  for (int k = 1; k <= nt; ++k) {
    qg::Blk b;
    if (!b.fetch("CTRK", k)) continue;
    const int imct = b.I(QGCIPA.JCIMCT);
    if (imct < 1 || imct > ntree) continue;
    t.fromb[k] = BTINTR(imct, nb, lb) != 0;
    t.fromc[k] = BTINTR(imct, nc, lc) != 0;
    const int m = BTMAMA(imct);
    if (m >= 1 && (BTINTR(imct, nb, lb) == m || BTINTR(imct, nc, lc) == m)) t.heavy_mother[k] = m;
  }
  return t;
}

// End point (XEND, YEND, ZEND) of TREE entry i through the DST's view.
inline void tree_end(int i, float* x) {
  const int l = QGSFUN.I(14), w = QGSFUN.I(46) + QGSFUN.I(62);
  for (int k = 0; k < 3; ++k) x[k] = Q(l + (i - 1) * w + 20 + k);
}

// The current event through BTEVSL, BTPRFD, BTJTFD and each finder in both
// vertexing modes: each jet into the figures in the class jet_class(j)
// gives it (0 b, 1 c, 2 light), and each vertex of the seed-and-grow
// finder (3) whose tracks come from one generated decay point (decay_point(v, dv) true, the
// point in dv) into the decay-length pulls; pv is the generated primary
// vertex.
template <class JetClass, class DecayPoint>
void finders(TagFigures& fig, const float* pv, JetClass jet_class, DecayPoint decay_point) {
  for (int md = 0; md < 2; ++md) {
    BT2D3D.I(bt23::kMode) = md;
    if (!BTEVSL()) continue;
    int ierr = 0;
    BTPRFD(ierr);
    BTJTFD(ierr);
    const int nj = std::min(BTJETI.I(btji::kNJets), 15);
    for (int fi = 1; fi <= 3; ++fi) {
      int iopt = 0;
      BTVXFD(fi, iopt);
      for (int j = 1; j <= nj; ++j) fig.jet(md, fi, jet_class(j), j);
      if (fi != 3) continue;
      for (int v = 1; v <= std::min(BTVTXI.I(btvi::kNvxtot), 30); ++v) {
        float dv[3];
        if (decay_point(v, dv)) fig.decay(md, pv, dv, v);
      }
    }
  }
}

// The current event's tracks and, through the finders, its jets and
// vertices into the figures, classed by the generated ancestry; pv is the
// generated primary vertex.
inline void tag_event(TagFigures& fig, const float* pv) {
  QGFUNS();
  const TrackTruth tt = track_truth();
  const int nt = int(tt.fromb.size()) - 1;
  for (int k = 1; k <= nt; ++k) {
    qg::Blk b;
    if (!b.fetch("CTRK", k)) continue;
    fig.tracks += 1;
    fig.with_truth += b.I(QGCIPA.JCIMCT) > 0;
    if (b.R(QGCRPA.JCEM33) > 0) fig.d0err.add(std::sqrt(b.R(QGCRPA.JCEM33)));
    int nrphi = 0, nz = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0;
    QGSIHI(k, nrphi, nz, a1, a2, a3, a4);
    fig.si_class[nrphi <= 0 || nz < 0 ? 0 : nz == 0 ? 1 : 2] += 1;
  }
  finders(fig, pv,
          [&](int j) {
            int nb = 0, nc = 0;
            for (int k = 1; k <= bt::vx::ntrk(j); ++k) {
              const int t = bt::vx::trk(j, k);
              if (t < 1 || t > nt) continue;
              nb += tt.fromb[t], nc += tt.fromc[t];
            }
            return nb >= 2 ? 0 : nc >= 2 ? 1 : 2;
          },
          [&](int v, float* dv) {
            int m = -1;
            bool one = true;
            for (int k = 1; k <= bt::vx::nvxtrk(v); ++k) {
              const int t = bt::vx::lvxtrk(k, v);
              const int mt = t >= 1 && t <= nt ? tt.heavy_mother[t] : 0;
              if (m < 0) m = mt;
              one &= mt == m && mt >= 1;
            }
            if (!one || m < 1) return false;
            tree_end(m, dv);
            return true;
          });
}

}  // namespace btfig
