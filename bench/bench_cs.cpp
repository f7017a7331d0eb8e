// The CS event step per stage on hand-made events of the two-barrel test
// geometry: a muon pair and a multihadron event (2 and 20 tracks), each
// track with an r-phi hit where it crosses each barrel. The stages run
// as the event step runs them: track selection, first fit, extrapolation,
// association (nearest hit) and the refit with silicon.
//
// And the program's road: the simulation program writes raw files with the
// central chambers and the silicon with its noise (muon pairs, pairs of
// pions of 1-3 GeV from the gun, multihadrons); the program
// reads them with PROCESS ON through CV CJ CZ CT DX CX SI CS, the
// association running algorithms 1, 2 and 4. Per view (rphi, z) and barrel
// (b1, b2), against the true hit of each track's simulated particle
// (CSHTRU), with the default constant set of algorithm 4:
//   true_*          true hits per event,
//   eff2_*, eff4_*  the share of them algorithm 2 or 4 gave the track,
//                   eff4_1gev_* for tracks above 1 GeV,
//   wrong2_*, wrong4_*  the share of the hits given that are not the true
//                   one (a z hit counts by its strip, any wafer),
//   truth1_*        the share of true hits algorithm 1 gave (it needs the
//                   track's extrapolation to the hit's wafer),
//   pull_*          the core of (extrapolated - true) local crossing over
//                   the extrapolation error, on the wafer of each true hit,
//   loose_z_*       the share of true z hits on tracks whose z error at the
//                   wafer is above 1.2 cm, the widest cut of the default
//                   pass tables,
//   res_{d0,z0}_{lo,hi}_um, res_si_*  residual cores of the first fit and
//                   of the fit with algorithm 4's hits against the particle,
//                   below and above 5 GeV; fit_pull_* the pulls of the latter
//                   with its errors at the vertex (parameter set A),
//                   first_pull_* those of the first fit, free_pull_* those
//                   before the vertex constraint (set C),
//   vtx_res_*_um, vtx_pull_*  the silicon primary vertex (si) and the CX
//                   vertex without silicon (cx) against the true vertex,
//   out_res_*, out_pull_*  d0 and z0 of the CT tracks with silicon hits
//                   after the output step (CSOUTPUT 1, vertices updated),
//   dst_res_*, dst_pull_*, dst_err_z0_um  the same tracks' DST blocks as
//                   the event leaves the program, after the installed
//                   cards' silicon swap (r-phi hits only), which takes the
//                   z constraint off against the GNRL vertex and puts it
//                   back to the vertex refitted from the tracks,
//   own_eff4_*, own_wrong4_*  the hits the event step itself gave (before
//                   the association runs again), own_bare_share the share
//                   of its missed r-phi hits on tracks given none at all,
//   own_nocand_share  the share of the true r-phi hits that the event step
//                   left no candidate of their track (CSHI), own_nocand_sig
//                   those beyond the significance window (CSPATREC word
//                   4), own_nocand_abs those inside it but beyond the
//                   distance window (word 2), own_nocand_bare those on
//                   tracks without CV axial hits; own_cluster_off the share
//                   whose hit lies more than 50 um from the particle's
//                   crossing (local x); own_nocand_jc2 those on tracks whose
//                   jet-chamber hits are 10 % or more another particle's
//                   (own_nocand_jc2_merged: mostly digits merged with the
//                   particle's own crossing), own_nocand_jc_far the others
//                   on tracks with 5 or more own jet-chamber hits on the far
//                   side of their wires (own_nocand_jc2_sector: one
//                   sector holding 3 or more hits of each particle,
//                   own_nocand_jc_far_wire: every far hit within 2 mm of
//                   its wire); BENCH_CS_MISSES lists each such
//                   hit's track on stderr (=2: with its jet-chamber hits),
//                   and each selected track whose CV axial hits are mostly
//                   another particle's; bare_d0_pull_{clean,jc2,far} the
//                   core of the first fit's d0 pull of the selected tracks
//                   without CV axial hits (of particles from the beam line
//                   above 0.5 GeV) by their jet-chamber hits as above,
//                   bare_d0_n_* their number,
//   dst_eff_rphi_*, dst_wrong_rphi_*, dst_bare_share  the same for the
//                   r-phi hits of the DST tracks (SIH1, SIH2),
//   jc_eff4_rphi_*, jc_wrong4_rphi_*  the event step's r-phi hits of the
//                   selected tracks against the particle of 70 % or more of
//                   the track's jet-chamber hits (the first track of a
//                   particle only), whatever the track's silicon crossings,
//   cv_bare_share   the share of those selected tracks (a particle's by the
//                   jet chamber, with a true r-phi silicon hit in a barrel)
//                   that carry no CV axial hit; cv_bare_* their
//                   shares by why (count_bare): outside (made beyond the
//                   CV's inner radius, or through its end plates), merged
//                   (the particle has fewer than 4 axial hits in the CV
//                   truth: a neighbour's hit within the double-hit time took
//                   each wire), no_track (no CV track owns 4 of its hits),
//                   unmatched (one does, no CT track took it), taken
//                   (another CT track took it),
//   jc_eff4_rphi_cv, jc_eff4_rphi_bare  jc_eff4_rphi_* of the tracks with
//                   and without CV axial hits, both barrels,
//   cv_foreign_share  the share of the selected tracks with CV axial hits
//                   of which fewer than 70 % are their particle's (another
//                   particle's CV track matched), jc_eff4_rphi_foreign the
//                   jc_eff4_rphi_* of those tracks,
//   si_shared_share the share of the selected tracks' true r-phi hits that
//                   are the true hit of another selected track's particle
//                   too (one cluster of two particles), jc_eff4_rphi_shared
//                   their jc_eff4_rphi_*,
//   d0_gain, z0_gain  the residual core of the fit with silicon over that
//                   of the first fit, all momenta,
//   zb_{ct,si}_{none,own,wrong}_{p0..p4,d0..d3}_*  the primaries (made
//                   within 1 mm of the vertex) of the samples marked binned:
//                   z0 of parameter set C of the first fit (ct) and of the
//                   fit with algorithm 4's hits (si), by the z hits the
//                   event step gave the track (none, the particle's own
//                   only, another's among them), in bins of momentum (0, 1,
//                   2, 4, 8 GeV) and of |cot theta| (0, 0.25, 0.5, 0.8):
//                   pull core, count, residual core, median error, and the
//                   cot theta pull core (cotpull),
//   zhit_d{0..3}_*  the true z hits' local z against the crossing, by
//                   |cot theta|: residual core and pull core,
//   ctcot_{both,cvst,cz,none}_{lo,hi}  the first fit's cot theta pull core
//                   by the central z the track has (CV stereo and CZ hits,
//                   CV stereo only, CZ only, neither), below and above
//                   2 GeV (ctcotn_* the counts),
//   ctep_{both,cvst,cz,none}_{lo,hi}  the same tracks' jet-chamber end
//                   point (where the track leaves through the end plate),
//                   its z against the particle's at the point over its
//                   error: pull core (ctepn_* the counts, ctep_bias_*_mm
//                   the median residual towards the end plate),
//   ms_per_event    the program's event step (TRIG),
//   ms_xtrp, ms_pat4, ms_cs0  per event: extrapolation and candidates,
//                   algorithm 4, and the CS step without association, each
//                   run again on the processed event.
// The charge block: charge_tracks the fitted central tracks of which 70 %
// or more of the jet-chamber hits are one particle's (from the beam line,
// above 0.5 GeV; clones too); charge_wrong, charge_wrong_cj the share of
// them whose curvature has the other charge's sign (central fit, CJ fit),
// charge_wrong_n their number; charge_wrong_mirrored the share of those
// whose own hits lie mostly on the far side of their wires from the
// particle's crossings (the CJ left-right choice mirrored); mirrored_tracks
// such tracks among all, mirrored_hits the own hits on the far side.
// The silicon hit errors (SIALGN: 7 um r-phi, 12 um z at normal incidence,
// the default intrinsic resolutions, without alignment errors) are those the
// simulated silicon with noise measures, its z sides without their residual
// misalignment (SIZALIGN 0); the installed samples keep the misalignment.
// A track's particle is the particle of 70 % or more of its jet-chamber
// hits; a track without one takes the particle whose cheat hits lie
// nearest to its barrel crossings; only the tracks extrapolated to the
// silicon are named. With the particles known the association runs again.
// The first event sets up algorithm 4's constants and is not counted.
//
// Beside them, per sample: zfree_{none,one,two}_{pull,rms,n} the z0 pull of
// the fit with algorithm 4's hits before the vertex constraint (set C), its
// core, rms and count, by the barrels whose z hit the fit holds (zfree_z_*
// one or both); zdisp_support_um, zdisp_wafer_um the rms over those z hits
// of their detectors' simulated displacement along z, the part both barrels
// share and the detector's own (samples whose z sides lie off their places).
//
// Further roads of two and three jobs (BM_CsDstRoad, BM_CsSetsRoad) write
// the processed events and read them back with CS on DST input; they are
// described where they are built.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>
#include <cmath>
#include <string>
#include <utility>

#include "bench/raw_road.hpp"
#include "tools/rawsim/si.hpp"

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "io/io.hpp"
#include "hbook/hbook.hpp"
#include "fortran/format.hpp"
#include "tracking/siassoc_monitor/siassoc_monitor.hpp"
#include "libs/qw.hpp"
#include "testing/job.hpp"
#include "testing/si_geometry.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/cz/cz.hpp"
#include "tracking/cv/cv.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qgpos.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"


// The program's road.
namespace road {

using raw_road::detail::down;
using samples::Kind;

struct Sample {
  Kind kind;
  int experiment, events, seed;
  const char* gun = "";  // more cards of the simulation: the particle gun's, if any
  bool statistical = false;  // the tracks' systematic error terms off
  const char* cards = "";    // more cards
  const char* chambers = "CV,JC,CZ,SI";  // simulated ("CS": the crossing records)
  bool installed = false;  // the installed cards' silicon smearing and resolutions
  bool binned = false;     // the z0 pulls of the primaries in bins of momentum and dip
};

// The z0 figures of the primaries (made within 1 mm of the vertex) by the
// silicon z hits their fit with algorithm 4's hits carries: none, the
// particle's own only, a hit of another particle; in bins of momentum and
// of |cot theta|.
constexpr int kZCats = 3, kPBins = 5, kDipBins = 4, kZBins = kPBins + kDipBins;
constexpr double kPEdges[kPBins] = {0, 1, 2, 4, 8};           // GeV
constexpr double kDipEdges[kDipBins] = {0, 0.25, 0.5, 0.8};   // |cot theta|
int bin_of(const double* edges, int n, double x) {
  int b = 0;
  while (b + 1 < n && x >= edges[b + 1]) ++b;
  return b;
}

// The silicon fit's z0 before the vertex constraint (set C) by the
// barrels whose z hit it holds (none, one, both), and the simulated z
// displacement of those hits' detectors (the samples whose z sides lie
// off their places): the part both barrels share and the detector's own.
struct ZFree {
  int experiment = 0;
  std::shared_ptr<const rawsim::si::Geometry> geometry;  // the z sides' nominal places; none when in place
  bench_sim::Width pull[3];
  bench_sim::Width support, wafer;  // cm
  void widths(std::vector<bench_sim::Width*>& v) {
    bench_sim::add_widths(v, pull, support, wafer);
  }
};

// ---- The central z of the tracks: CV stereo and CZ hits against the truth.
//
// Of the selected tracks whose particle (their own, the first track of it)
// was made within 1 mm of the vertex, those the CT track gives CV stereo
// and CZ hits, and why one has none (count_central_z):
//   cz_tracks                  their number,
//   cz_{both,cvst,cz,none}_share  CV stereo and CZ hits, CV stereo only,
//                              CZ only, neither,
//   cvst_miss_*                the tracks without CV stereo hits by why,
//                              over all: beyond (the particle made fewer
//                              than 4 stereo hits, its z at the outer
//                              stereo wire beyond the wires' ends), dead
//                              (fewer than 4 inside them, on a line whose
//                              cells have fewer than 4 live wires: the
//                              wires the calibration's status group marks
//                              dead), few (fewer than 4 otherwise: the
//                              wires' efficiency, hits merged with a
//                              neighbour's, a curling or decaying particle),
//                              split (4 or more, no stereo sector holds 4 of
//                              them: near a sector's edge the dip carries
//                              the track across the tilted edge), no_track
//                              (a sector holds 4, no CV stereo track owns 4
//                              of them), unmatched (one does, the CT track
//                              took no stereo hit),
//   cz_miss_*                  the tracks without CZ hits by why: beyond
//                              (no CZ hit, z at the chambers' radius beyond
//                              their length), gap (fewer than 3 CZ hits
//                              inside it: between two chambers or at their
//                              ends), lost (3 or more),
//   none_cvst_*                the tracks with neither, by why they have no
//                              CV stereo hit (as cvst_miss_*), over those.
enum StereoMiss { kStBeyond, kStDead, kStFew, kStSplit, kStNoTrack, kStUnmatched, kStKinds };
enum CzMiss { kCzBeyond, kCzGap, kCzLost, kCzKinds };
struct CentralZ {
  int tracks = 0, with[4] = {};  // [both, CV stereo only, CZ only, neither]
  int stereo[kStKinds] = {}, cz[kCzKinds] = {}, none[kStKinds] = {};
};
constexpr double kStereoOuterRadius = 21.6, kStereoHalfLength = 50.0;  // cm: the outer stereo wire, its ends
constexpr double kCzRadius = 187.0, kCzHalfLength = 200.0;            // cm: the z chambers' sense planes, 8 cells of 50

// The stereo layers whose cell on the straight line from the vertex at
// azimuth phi, z0 and cot theta has a live wire (the simulation's wire
// status, that of the default calibration).
int live_stereo_cells(double phi, double z0, double cot) {
  static const rawsim::CvGeometry geo(rawsim::CvCalib::defaults());
  int live = 0;
  for (int w = 1; w <= 6; ++w)
    for (int s = 37; s <= 72; ++s) {
      const rawsim::CvWire& x = geo.wire(s, w);
      const double z = z0 + cot * x.rc;
      const double anode = x.F + std::atan(x.tau * z / (x.L != 0 ? x.L : 1));
      if (std::fabs(rawsim::fold(phi - anode)) >= fortran::pi<double> / 36) continue;
      live += x.live;
      break;
    }
  return live;
}

void count_central_z(CentralZ& z, const std::map<int, int>& owner, const std::set<int>& selected,
                     const std::map<int, int>& cv_particle, const raw_road::detail::Truth& truth) {
  const int lmc = down(down(RCLINK.I(lk::kREV), 1), 2), chea = down(lmc, 4);
  const int czmc = down(chea, rawsim::kCzTruthLink), ltree = down(down(lmc, 1), 1);
  const int lct = RCLINK.I(lk::kCT), lcv = RCLINK.I(lk::kCV);
  const int hdr = lcv > 0 ? zebra::bank::link(lcv, 2) : 0;
  const int nstereo = hdr > 0 && zebra::bank::nd(hdr) >= 3 ? IQ(hdr + 3) : 0;
  // The particle holding 4 or more hits of each CV stereo track.
  std::map<int, int> stereo_track_of;
  for (int j = 1; j <= nstereo; ++j) {
    std::vector<int32_t> list(400);
    int nh = 0;
    CVHITL(2000 + j, nh, list.data());
    std::map<int, int> own;
    for (int i = 0; i < nh && i < 400; ++i) {
      int32_t code = 0;
      int e = 1;
      CVGHDI(list[i], 3, code, e);
      if (const auto x = cv_particle.find(code); e == 0 && x != cv_particle.end() && x->second > 0) ++own[x->second];
    }
    for (auto [p, n] : own)
      if (n >= 4) stereo_track_of[p] = j;
  }
  for (const auto& [t, p] : owner) {
    const int ts = lct > 0 ? zebra::bank::link(lct, t) : 0;
    if (!selected.count(t) || ts <= 0 || ltree <= 0 || 22 * p > IQ(ltree - 1)) continue;
    const int l = ltree + 22 * (p - 1);
    if (std::hypot(Q(l + 17) - truth.vertex[0], Q(l + 18) - truth.vertex[1], Q(l + 19) - truth.vertex[2]) > 0.1) continue;
    const double cot = Q(l + 13) / std::hypot(Q(l + 11), Q(l + 12));
    const bool st = IQ(ts + ctts::kNcv) / 100 > 0, czh = IQ(ts + ctts::kNcz) > 0;
    ++z.tracks;
    const int cls = st ? (czh ? 0 : 1) : (czh ? 2 : 3);
    ++z.with[cls];
    if (!st) {
      std::map<int, int> per_sector;
      int n = 0;
      for (const auto& [code, g] : cv_particle)
        if (g == p && code / 10000 > 36) ++n, ++per_sector[code / 10000];
      int most = 0;
      for (auto [s, k] : per_sector) most = std::max(most, k);
      int why = kStNoTrack;
      if (n < 4 && std::fabs(Q(l + 19) + cot * kStereoOuterRadius) > kStereoHalfLength) why = kStBeyond;
      else if (n < 4) why = live_stereo_cells(std::atan2(Q(l + 12), Q(l + 11)), Q(l + 19), cot) < 4 ? kStDead : kStFew;
      else if (most < 4) why = kStSplit;
      else if (stereo_track_of.count(p)) why = kStUnmatched;
      ++z.stereo[why];
      if (!czh) ++z.none[why];
    }
    if (!czh) {
      int n = 0;
      for (int b = czmc; czmc > 0 && b < czmc + IQ(czmc - 1); b += rawsim::kCzTruthWords) n += IQ(b + 2) == p;
      const bool beyond = std::fabs(Q(l + 19) + cot * kCzRadius) > kCzHalfLength;
      ++z.cz[n >= 3 ? kCzLost : n == 0 && beyond ? kCzBeyond : kCzGap];
    }
  }
}

void report_central_z(benchmark::State& st, const CentralZ& z) {
  auto share = [&z](int n) { return z.tracks > 0 ? static_cast<double>(n) / z.tracks : 0.0; };
  st.counters["cz_tracks"] = z.tracks;
  const char* cls[4] = {"both", "cvst", "cz", "none"};
  for (int k = 0; k < 4; ++k) st.counters[std::string("cz_") + cls[k] + "_share"] = share(z.with[k]);
  const char* st_why[kStKinds] = {"beyond", "dead", "few", "split", "no_track", "unmatched"};
  for (int k = 0; k < kStKinds; ++k) {
    st.counters[std::string("cvst_miss_") + st_why[k]] = share(z.stereo[k]);
    st.counters[std::string("none_cvst_") + st_why[k]] = z.with[3] > 0 ? static_cast<double>(z.none[k]) / z.with[3] : 0.0;
  }
  const char* cz_why[kCzKinds] = {"beyond", "gap", "lost"};
  for (int k = 0; k < kCzKinds; ++k) st.counters[std::string("cz_miss_") + cz_why[k]] = share(z.cz[k]);
}

// The central z of the primaries above 2 GeV against their particles
// (measure_hit_z):
//   ctz_{both,cvst,cz,none}_{cot,z0}_{pull,res,err}  the central track's
//                   own z fit (CTTS words 41-45, with the stored
//                   systematic terms) by the central z it holds (CV stereo
//                   and CZ hits, CV stereo only, CZ only, neither): pull
//                   core, residual core, median error; ctz_*_n the counts.
// And of those above 20 GeV, where the scattering is small beside the hit
// errors, their hits against the particle's crossing:
//   hitz_{cvst,cvst_ct,cj,cz}  the z hits over the error the central fit
//                   gives each: the CV stereo hits on the particle's own
//                   helix (cvst, the hit's own error: its drift distance
//                   through the stereo angle) and on the central track's
//                   (cvst_ct, with the track's r-phi error at the wire, as
//                   the fit takes them), the jet chamber's charge division
//                   (cj) and the z chambers' drift (cz): pull core, by
//                   |cot theta| below and above 0.5 (_d0, _d1), count,
//                   residual core, median error;
//   hitz_cvst_dd{0..3}, hitz_cvst_z{0..2}  the cvst pulls by drift distance
//                   (0, 0.2, 0.5, 1 cm) and by |z| (0, 10, 25 cm),
//                   hitz_cvst_signed_um the median residual away from z = 0;
//   drift_{ax,st}_dd{0..3}  the CV axial and stereo drift distances against
//                   the simulated crossing's over their errors, by the
//                   crossing's distance (_bias_um the median difference).
constexpr double kDriftEdges[4] = {0, 0.2, 0.5, 1.0};  // cm
enum HitZKind { kHzCvst, kHzCvstCt, kHzCj, kHzCz, kHzKinds };
struct HitZ {
  bench_sim::Width pull[kHzKinds][3], res[kHzKinds], err[kHzKinds];
  // The central track's own z fit (CTTS words 41-45): cot theta and z0
  // pulls, residuals, errors, [CV stereo and CZ, CV stereo only, CZ only, neither].
  bench_sim::Width fit[4][2][3];
  // The CV stereo hits on the particle's helix by drift distance (0, 0.2,
  // 0.5, 1 cm) and by |z| (0, 10, 25 cm): pulls; the residual times the sign of z.
  bench_sim::Width st_d[4], st_z[3], st_signed;
  bench_sim::Width drift[2][4], drift_bias[2][4];  // [axial, stereo] drift distance against the crossing's, by |d|
  void widths(std::vector<bench_sim::Width*>& v) {
    bench_sim::add_widths(v, drift, drift_bias, st_d, st_z, st_signed, fit, pull, res, err);
  }
  void add(int kind, bool steep, double d, double e) {
    if (!(e > 0)) return;
    pull[kind][0].add(d / e), pull[kind][1 + steep].add(d / e);
    res[kind].add(d), err[kind].add(e);
  }
};

// The particle's z where it crosses the plane through the point (x, y)
// normal to the direction u (the CZ chambers' planes), or nearest to the
// point (u none); helix h of the system's convention.
double true_z(const double* h, float x, float y, const double* u) {
  float xin[3] = {x, y, 0}, xo[3], dir[3], sl = 0;
  const auto f = [](double v) { return static_cast<float>(v); };
  QWSWIM(f(h[0]), f(h[1]), f(h[2]), f(h[3]), f(h[4]), 1, xin, xo, dir, &sl);
  for (int it = 0; u && it < 4; ++it) {
    const double gap = u[0] * (x - xo[0]) + u[1] * (y - xo[1]), along = u[0] * dir[0] + u[1] * dir[1];
    if (std::fabs(along) < 1e-3) break;
    const double step = gap / along;
    xin[0] = f(xo[0] + step * dir[0]), xin[1] = f(xo[1] + step * dir[1]);
    QWSWIM(f(h[0]), f(h[1]), f(h[2]), f(h[3]), f(h[4]), 1, xin, xo, dir, &sl);
  }
  return xo[2];
}

void measure_hit_z(HitZ& hz, int t, const double* tv, bool hits) {
  const int ts = zebra::bank::link(RCLINK.I(lk::kCT), t);
  if (ts <= 0 || IQ(ts + ctts::kFit) <= 0) return;
  std::vector<int32_t> codes(ct::kMaxHits);
  std::vector<float> x(ct::kMaxHits), y(ct::kMaxHits), z(ct::kMaxHits);
  int nh = 0, ierr = 1;
  CTFETH(t, ct::kMaxHits, nh, codes.data(), x.data(), y.data(), z.data(), ierr);
  if (ierr != 0) return;
  const bool steep = std::fabs(tv[3]) >= 0.5;
  {
    const int cls = (IQ(ts + ctts::kNcv) / 100 > 0 ? 0 : 1) + (IQ(ts + ctts::kNcz) > 0 ? 0 : 2);
    const int swap[4] = {0, 2, 1, 3};  // both, CZ only, CV stereo only, neither -> the report's order
    const double d[2] = {Q(ts + 41) - tv[3], Q(ts + 42) - tv[4]}, v[2] = {Q(ts + 43), Q(ts + 45)};
    for (int k = 0; k < 2; ++k)
      if (v[k] > 0) {
        auto& w = hz.fit[swap[cls]][k];
        w[0].add(d[k] / std::sqrt(v[k])), w[1].add(d[k]), w[2].add(std::sqrt(v[k]));
      }
  }
  if (!hits) return;
  float hel[5], cov[15];
  for (int k = 0; k < 5; ++k) hel[k] = Q(ts + ctts::kHelix + k);
  for (int k = 0; k < 15; ++k) cov[k] = Q(ts + ctts::kCov + k);
  const float th[5] = {static_cast<float>(tv[0]), static_cast<float>(tv[1]), static_cast<float>(tv[2]),
                       static_cast<float>(tv[3]), static_cast<float>(tv[4])};
  const float none[15] = {};
  for (int i = 0; i < nh; ++i) {
    const int det = ct::hit_detector(codes[i]);
    if (!ct::hit_in_z(codes[i]) || det < ct::kCV || det > ct::kCZ) continue;
    const int32_t h = ct::hit_number(codes[i]);
    float p[3] = {}, v[9] = {};
    int e = 1;
    if (det == ct::kCV) {
      {
        int32_t word = 0;
        int e1 = 1, e2 = 1, e3 = 1;
        float dm = 0, sd = 0;
        CVGHDI(std::abs(h), 3, word, e1);
        CVGHDR(std::abs(h), 22, dm, e2);
        CVGHDR(std::abs(h), 23, sd, e3);
        const int lmc = down(down(RCLINK.I(lk::kREV), 1), 2), cvmc = down(down(lmc, 4), rawsim::kCvTruthLink);
        for (int b = cvmc; e1 == 0 && e2 == 0 && e3 == 0 && sd > 0 && cvmc > 0 && b < cvmc + IQ(cvmc - 1);
             b += rawsim::kCvTruthWords)
          if (IQ(b + 1) == word) {
            const int st = std::abs(h) >= 370000, db = bin_of(kDriftEdges, 4, std::fabs(Q(b + 4)));
            const double r = std::fabs(dm) - std::fabs(Q(b + 4));
            hz.drift[st][db].add(r / sd), hz.drift_bias[st][db].add(r);
            break;
          }
      }
      if (std::abs(h) < 370000) continue;
      CVHSTZ(h, 0, th, none, p, v, e);
      if (e == 0) {
        const double zt = true_z(tv, p[0], p[1], nullptr), d = p[2] - zt, err = std::sqrt(std::max(0.f, v[5]));
        hz.add(kHzCvst, steep, d, err);
        float drift = 0;
        int de = 1;
        CVGHDR(std::abs(h), 22, drift, de);
        if (err > 0 && de == 0) {
          static const double kZ[3] = {0, 10, 25};
          hz.st_d[bin_of(kDriftEdges, 4, std::fabs(drift))].add(d / err);
          hz.st_z[bin_of(kZ, 3, std::fabs(zt))].add(d / err);
          hz.st_signed.add(zt < 0 ? -d : d);
        }
      }
      CVHSTZ(h, 0, hel, cov, p, v, e);
      if (e == 0) hz.add(kHzCvstCt, steep, p[2] - true_z(tv, p[0], p[1], nullptr), std::sqrt(std::max(0.f, v[5])));
    } else if (det == ct::kCJ) {
      CJGETH(1, &h, 2, p, v, e);
      if (e == 1 && v[8] > 0 && v[8] < 22499) hz.add(kHzCj, steep, z[i] - true_z(tv, x[i], y[i], nullptr), std::sqrt(v[8]));
    } else {
      // The hit banks are gone with the event's CZ step: the error the
      // digitisation gave the hit's cell.
      const double a = std::round(std::atan2(y[i], x[i]) / (fortran::pi<double> / 12));
      const int ich = (static_cast<int>(a) + 24) % 24 + 1, icell = static_cast<int>(std::floor((z[i] + 200) / 50)) + 1;
      if (icell < 1 || icell > 8) continue;
      float ez = 0;
      CZDERZ(ich, icell, 1, ez);
      const double u[2] = {std::cos(a * fortran::pi<double> / 12), std::sin(a * fortran::pi<double> / 12)};
      hz.add(kHzCz, steep, z[i] - true_z(tv, x[i], y[i], u), ez);
    }
  }
}

void report_hit_z(benchmark::State& st, const HitZ& hz) {
  for (int b = 0; b < 4; ++b) st.counters["hitz_cvst_dd" + std::to_string(b)] = hz.st_d[b].core();
  for (int b = 0; b < 3; ++b) st.counters["hitz_cvst_z" + std::to_string(b)] = hz.st_z[b].core();
  st.counters["hitz_cvst_signed_um"] = 1e4 * hz.st_signed.median();
  for (int k = 0; k < 2; ++k)
    for (int b = 0; b < 4; ++b) {
      const std::string n = std::string("drift_") + (k ? "st" : "ax") + "_dd" + std::to_string(b);
      st.counters[n] = hz.drift[k][b].core();
      st.counters[n + "_bias_um"] = 1e4 * hz.drift_bias[k][b].median();
    }
  const char* cls[4] = {"both", "cvst", "cz", "none"};
  const char* par[2] = {"cot", "z0"};
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 2; ++k) {
      if (hz.fit[c][k][0].v.empty()) continue;
      const std::string n = std::string("ctz_") + cls[c] + "_" + par[k];
      st.counters[n + "_pull"] = hz.fit[c][k][0].core();
      st.counters[n + "_res"] = hz.fit[c][k][1].core();
      st.counters[n + "_err"] = hz.fit[c][k][2].median();
      if (k == 0) st.counters[std::string("ctz_") + cls[c] + "_n"] = static_cast<double>(hz.fit[c][k][0].v.size());
    }
  const char* kind[kHzKinds] = {"cvst", "cvst_ct", "cj", "cz"};
  for (int k = 0; k < kHzKinds; ++k) {
    if (hz.res[k].v.empty()) continue;
    const std::string n = std::string("hitz_") + kind[k];
    st.counters[n] = hz.pull[k][0].core();
    st.counters[n + "_d0"] = hz.pull[k][1].core();
    st.counters[n + "_d1"] = hz.pull[k][2].core();
    st.counters[n + "_n"] = static_cast<double>(hz.res[k].v.size());
    st.counters[n + "_res_um"] = 1e4 * hz.res[k].core();
    st.counters[n + "_err_um"] = 1e4 * hz.err[k].median();
  }
}

// The charge and the left-right choice of the tracks: the fitted central
// tracks (clones too) of which 70 % or more of the jet-chamber hits come
// from one particle from the beam line above 0.5 GeV; those whose
// curvature has the sign of the opposite charge (central fit, CJ fit);
// the tracks whose own hits lie mostly on the far side of their wires
// from the particle's crossings (the mirror image), among all and among
// those of the wrong charge; and the own hits on the far side.
struct Charge {
  int tracks = 0, wrong = 0, cj_wrong = 0, mirrored = 0, wrong_mirrored = 0;
  int hits = 0, hits_mirrored = 0;
};

// [view][barrel]
struct Figures {
  int events = 0, abandoned = 0;
  int truth[2][2] = {}, truth1[2][2] = {}, found[2][2][2] = {}, given[2][2][2] = {};
  int loose_z[2] = {};  // true z hits of tracks whose z error exceeds the table's widest cut
  int truth_fast[2][2] = {}, found_fast[2][2] = {};  // tracks above 1 GeV, algorithm 4
  int own_found[2][2] = {}, own_given[2][2] = {};    // the event step's own hits (algorithm 4)
  int own_truth[2][2] = {};
  int own_bare = 0;                                  // misses of tracks given no r-phi hit at all
  // The true r-phi hits that are no candidate of their track: all, beyond
  // the significance window, beyond the distance window alone, on tracks
  // without CV axial hits; those whose hit lies off the crossing.
  int own_nocand = 0, own_nocand_sig = 0, own_nocand_abs = 0, own_nocand_bare = 0, own_cluster_off = 0;
  // Of those, the tracks whose jet-chamber hits are 10 % or more another
  // particle's (most of those merged digits holding the particle's crossing
  // too), and the others with 5 or more own hits on the far side of their
  // wires (jc_mix).
  int own_nocand_jc2 = 0, own_nocand_jc2_merged = 0, own_nocand_jc_far = 0;
  // Of those, the two-particle tracks with one sector holding 3 or more
  // hits of each particle, and the far-side tracks whose far hits all lie
  // within 2 mm of their wires (the track runs along its wire plane).
  int own_nocand_jc2_sector = 0, own_nocand_jc_far_wire = 0;
  // The event step's r-phi hits against the particle of most of the track's
  // jet-chamber hits (tracks of 70 % or more from one particle, first of
  // its tracks only).
  int jc_truth[2] = {}, jc_found[2] = {}, jc_given[2] = {};
  int dst_found[2] = {}, dst_given[2] = {}, dst_bare = 0;  // the DST tracks' r-phi hits
  // Selected tracks with a particle, [with, without] CV axial hits; those
  // without by why (count_bare); the event step's r-phi hits of each kind
  // against the particle, both barrels.
  int cv_tracks[2] = {}, bare[5] = {};
  int cv_truth[2] = {}, cv_found[2] = {};
  // Tracks with CV axial hits [own, foreign] and the r-phi hits of each;
  // the true r-phi hits shared with another particle and those given.
  int cv_kind[2] = {}, kind_truth[2] = {}, kind_found[2] = {};
  int shared_truth = 0, shared_found = 0;
  CentralZ central_z;  // CV stereo and CZ hits of the tracks
  Charge charge;
  bench_sim::Width pull[2][2];
  // [fit: first, with algorithm 4's hits][d0, z0][below, above 5 GeV]
  bench_sim::Width res[2][2][2];
  bench_sim::Width fit_pull[5];    // the fit with silicon
  bench_sim::Width first_pull[5];  // the first fit
  bench_sim::Width free_pull[5];   // the fit with silicon before the vertex constraint (set C)
  // The first fit's d0 of the selected tracks without CV axial hits, over
  // its error: [clean jet-chamber hits, 10 % or more another particle's,
  // 5 or more own hits on the far side of their wires] (jc_mix).
  bench_sim::Width bare_d0_pull[3];
  // [silicon vertex, CX vertex without silicon][x, y, z] against the true one
  bench_sim::Width vtx[2][3], vtx_pull[2][3];
  bench_sim::Width out_res[2], out_pull[2];  // d0, z0 of the CT tracks after the output step
  bench_sim::Width dst_res[2], dst_pull[2];  // the same tracks' CTRK blocks as the program left them
  bench_sim::Width dst_err_z0;                // their z0 errors
  bench_sim::Width res_all[2][2];             // [first, with silicon][d0, z0] at all momenta
  // [first fit, with silicon][z hits: none, own, wrong][momentum bins, dip bins]:
  // z0 of parameter set C against the particle, over its error, and the error.
  bench_sim::Width zb_pull[2][kZCats][kZBins], zb_res[2][kZCats][kZBins], zb_err[2][kZCats][kZBins];
  bench_sim::Width zb_cot[2][kZCats][kZBins];  // the same for cot theta: pulls
  // The particles' own z hits against their crossings (local z) by dip: residual, over the hit's error.
  bench_sim::Width zhit_res[kDipBins], zhit_pull[kDipBins];
  // The first fit's cot theta pull of the primaries by the central z they have:
  // [CV stereo and CZ, CV stereo only, CZ only, neither][below, above 2 GeV];
  // their end points' z: pulls, and residuals towards the end plate.
  bench_sim::Width ct_cot[4][2], ct_ep[4][2], ct_ep_res[4][2];
  double xtrp = 0, pat4 = 0, cs0 = 0, trig = 0;
  ZFree zfree;
  HitZ hitz;
  std::vector<bench_sim::Width*> widths() {
    std::vector<bench_sim::Width*> v;
    bench_sim::add_widths(v, pull, res, fit_pull, first_pull, free_pull, bare_d0_pull, vtx, vtx_pull, out_res,
                          out_pull, dst_res, dst_pull, dst_err_z0, res_all, zhit_res, zhit_pull, ct_cot, ct_ep,
                          ct_ep_res, zb_pull, zb_res, zb_err, zb_cot);
    zfree.widths(v);
    hitz.widths(v);
    return v;
  }
};

// The simulation's card (beside the gun's) for a detector whose z sides
// sit where the alignment puts them.
const char* const kZAligned = "SIZALIGN 0\n";

// The samples not run with the installed cards tell the processor the
// detector has no misalignment: so is the one simulated.
std::string simulate(const Sample& s) {
  const std::string stem = std::string("cs") + samples::kind_name(s.kind)[0] + std::to_string(s.seed);
  return raw_road::detail::simulate_si(stem, s.kind, s.experiment, true, s.events, s.seed, s.chambers,
                                       std::string(s.installed ? "" : kZAligned) + s.gun);
}

constexpr const char* kCentral = "CENTRAL   'CV' 'CJ' 'CZ' 'CT' 'DX' 'CX' 'SI' 'CS'";

void start(const std::string& file, bool statistical, const std::string& cards, const char* central = kCentral,
           bool installed = false) {
  raw_road::detail::start(file, [statistical, cards, central, installed](std::string& l) {
    if (l.rfind("CENTRAL", 0) == 0 && !installed) l = central;
    if (l == "STOP")
      l = std::string(installed ? "" : "SIMCSR    0\nSIMCEF    0\nSIALGN    1 1 1 0 0.0007 0.0012 0.0 0.0 1\n") +
          "CSKEEP    'ALL'\n" + (statistical ? "CTOCSY    27*0.\nCSOCSY    0\n" : "") + cards + "STOP";
  });
}

int strip(int h) { return h > 100000 ? h - 100 * ((h % 1000) / 100) : h; }

double seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The event's vertices and, after the output step, its CT tracks with
// silicon hits against their particles' truth.
void measure_output(Figures& f, const raw_road::detail::Truth& truth) {
  const int cs = RCLINK.I(lk::kCS);
  for (int v : zebra::bank::chain(zebra::bank::link(cs, 4))) {
    const int key = IQ(v + 1);
    if (key != 4 && key != 0) continue;
    static const int kVar[3] = {8, 10, 13};
    for (int j = 0; j < 3; ++j) {
      const double d = Q(v + 5 + j) - truth.vertex[j], var = Q(v + kVar[j]);
      f.vtx[key == 0][j].add(d);
      if (var > 0) f.vtx_pull[key == 0][j].add(d / std::sqrt(var));
    }
  }
  if (csff_i(csff::kOutput, 1) == 0) return;
  int nctrk = 0;
  QGNBLK("CTRK", nctrk);
  for (int ct : zebra::bank::chain(zebra::bank::link(cs, 3))) {
    const auto h = truth.helix.find(IQ(ct + 7));
    const int ts = zebra::bank::link(RCLINK.I(lk::kCT), IQ(ct + 1));
    if (h == truth.helix.end() || ts <= 0 || IQ(ts + ctts::kCode) < 10000) continue;  // only tracks with silicon
    const double d[2] = {Q(ts + 13) - h->second.d0, Q(ts + 15) - h->second.z0};
    const double var[2] = {Q(ts + 16 + 5), Q(ts + 16 + 14)};
    for (int k = 0; k < 2; ++k) {
      f.out_res[k].add(d[k]);
      if (var[k] > 0) f.out_pull[k].add(d[k] / std::sqrt(var[k]));
    }
    // The DST block of the track (block i is CT track i), after the DST
    // builder's silicon swap of the installed cards.
    if (IQ(ct + 1) > nctrk) continue;
    const int32_t words[4] = {QGCRPA.JCD0, QGCRPA.JCEM33, QGCRPA.JCZ0, QGCRPA.JCEM55};
    float w[4] = {};
    for (int j = 0; j < 4; ++j) {
      int iv = 0, oki = 0, okr = 0;
      QGFWRD("CTRK", IQ(ct + 1), 0, iv, oki, words[j], w[j], okr);
    }
    const double dd[2] = {w[0] - h->second.d0, w[2] - h->second.z0};
    for (int k = 0; k < 2; ++k) {
      f.dst_res[k].add(dd[k]);
      if (w[2 * k + 1] > 0) f.dst_pull[k].add(dd[k] / std::sqrt(w[2 * k + 1]));
    }
    if (w[3] > 0) f.dst_err_z0.add(std::sqrt(w[3]));
  }
}

// The particle of each CT track by the truth of its jet-chamber hits: the
// particle of 70 % or more of them (a clone's too), none for the others.
std::map<int, int> particles_by_hits(const raw_road::detail::Truth& truth) {
  std::vector<std::array<bool, 2>> links;
  const std::vector<rawsim::truth::Track> tracks = raw_road::detail::central_tracks(bench_sim::cj_tracks(), links);
  std::vector<rawsim::truth::TruthHit> first = truth.hits;
  for (rawsim::truth::TruthHit& h : first) h.also = 0;
  std::map<int, int> out;
  for (const rawsim::truth::Match& x : rawsim::truth::match(first, tracks, truth.helix).matches)
    if (!x.fake && x.particle > 0) out[x.track + 1] = x.particle;
  return out;
}

// The particle of each track extrapolated to the silicon (CSCT word 7, 0
// for the others): the particle of its central hits (by_hits) where it has
// one, so that a track whose extrapolation passes nearer another
// particle's silicon hits, or far from all of them, keeps its own; else the
// one whose cheat hits lie nearest to the track's crossings of the two
// barrel cylinders (within 0.3 cm).
void name_particles(const std::map<int, int>& by_hits) {
  const int cs = RCLINK.I(lk::kCS);
  const int simc = SILINK.I(silk::kSimc);
  for (int ct : zebra::bank::chain(zebra::bank::link(cs, 3))) {
    const int cf = zebra::bank::link(ct, 1);
    const bool extrapolated = cf > 0 && zebra::bank::link(cf, 7) > 0;
    const auto own = by_hits.find(IQ(ct + 1));
    if (!extrapolated || own != by_hits.end()) {
      IQ(ct + 7) = extrapolated ? own->second : 0;
      continue;
    }
    std::map<int, double> dist;
    std::map<int, int> barrels;
    for (int x : zebra::bank::chain(zebra::bank::link(cf, 7))) {
      if (IQ(x + 1) >= 0) continue;
      std::map<int, double> nearest;
      for (int ch = down(simc, 1); ch > 0; ch = LQ(ch)) {
        const double d = std::hypot(Q(ch + 4) - Q(x + 4), Q(ch + 5) - Q(x + 5), Q(ch + 6) - Q(x + 6));
        auto [it, fresh] = nearest.try_emplace(IQ(ch + 1), d);
        if (!fresh) it->second = std::min(it->second, d);
      }
      for (auto [g, d] : nearest)
        if (d < 0.3) dist[g] += d, ++barrels[g];
    }
    int best = 0;
    for (auto [g, d] : dist)
      if (!best || barrels[g] > barrels[best] || (barrels[g] == barrels[best] && d < dist[best])) best = g;
    IQ(ct + 7) = best;
  }
}

// The fit of a track with the hits of association algorithm isi.
int refit(int ct, int isi) {
  return zebra::bank::chain_find(zebra::bank::link(ct, 2), [isi](int l) { return IQ(l + 2) / 1000000 == isi; });
}

// The selected CT tracks of a particle (the majority of their jet-chamber
// hits) without CV axial hits, by why: kOutside the particle starts beyond
// the CV's inner radius or runs through its end plates; kMerged the
// simulation gave it fewer than 4 axial hits (inside the double-hit time of
// another particle's); kNoTrack 4 or more hits, no CV track owns 4 of them;
// kUnmatched a CV track owns them and no CT track took it; kTaken another
// CT track took that CV track.
enum Bare { kOutside, kMerged, kNoTrack, kUnmatched, kTaken, kBareKinds };

void count_bare(Figures& f, const std::map<int, int>& owner, const std::set<int>& selected) {
  const int lmc = down(down(RCLINK.I(lk::kREV), 1), 2);
  const int cvmc = down(down(lmc, 4), rawsim::kCvTruthLink);
  const int ltree = down(down(lmc, 1), 1);
  const int lcv = RCLINK.I(lk::kCV), lct = RCLINK.I(lk::kCT);
  const int cvht = lcv > 0 ? zebra::bank::link(lcv, 1) : 0;
  std::map<int, std::vector<int>> axial;  // particle -> its axial CV hit codes
  for (int b = cvmc; cvmc > 0 && b < cvmc + IQ(cvmc - 1); b += rawsim::kCvTruthWords)
    if (IQ(b + 2) > 0 && IQ(b + 1) / 10000 <= 36) axial[IQ(b + 2)].push_back(IQ(b + 1));
  // The CV track owning a hit (1000 + axial track number, either solution), 0 none.
  auto owner_of = [cvht](int code) {
    const int s = code / 10000, w = (code / 100) % 100, h = code % 100;
    const int lhs = cvht > 0 ? zebra::bank::link(cvht, s) : 0;
    if (lhs <= 0 || w > IQ(lhs + 1) || h > IQ(lhs + 3 + w)) return 0;
    const int j = IQ(lhs + 3 + IQ(lhs + 1) + w) + h - 1, l = j >= 1 && j <= zebra::bank::ns(lhs) ? LQ(lhs - j) : 0;
    if (l <= 0) return 0;
    const int o = IQ(l + 5) != 0 ? IQ(l + 5) : LQ(l) > 0 ? IQ(LQ(l) + 5) : 0;
    return std::abs(o);
  };
  std::set<int> taken;  // CV axial tracks of the CT tracks
  for (int t = 1; lct > 0 && t <= zebra::bank::ns(lct); ++t) {
    const int ts = zebra::bank::link(lct, t);
    if (ts > 0 && IQ(ts + ctts::kSub) % 100 > 0) taken.insert(IQ(ts + ctts::kSub) % 100);
  }
  for (const auto& [t, p] : owner) {
    const int ts = zebra::bank::link(lct, t);
    if (!selected.count(t) || ts <= 0 || ltree <= 0 || 22 * p > IQ(ltree - 1)) continue;
    int silicon = 0;
    for (int b = 1; b <= 2; ++b) {
      int icheat = 0, tru = 0;
      CSHTRU(p, b, 1, icheat, tru);
      silicon += tru > 0;
    }
    if (!silicon) continue;  // counted where the track's own silicon hit exists
    const bool bare = IQ(ts + ctts::kNcv) % 100 == 0;
    ++f.cv_tracks[bare];
    if (!bare) continue;
    const int l = ltree + 22 * (p - 1);
    const double pt = std::hypot(Q(l + 11), Q(l + 12)), cth = Q(l + 13) / std::hypot(pt, Q(l + 13));
    const std::vector<int>& codes = axial[p];
    std::map<int, int> owned;
    for (int c : codes)
      if (const int o = owner_of(c); o > 1000) ++owned[o - 1000];
    int kind = kNoTrack;
    if (std::hypot(Q(l + 17), Q(l + 18)) > 10 || std::abs(cth) > 0.92) kind = kOutside;
    else if (codes.size() < 4) kind = kMerged;
    else
      for (auto [n, k] : owned)
        if (k >= 4) kind = std::max(kind, taken.count(n) ? int(kTaken) : int(kUnmatched));
    ++f.bare[kind];
  }
}

// The CV axial hits of CT track t and how many of them particle p made.
std::pair<int, int> cv_axial_hits(int t, int p, const std::map<int, int>& cv_particle) {
  std::vector<int32_t> codes(400);
  int nh = 0, ierr = 1, all = 0, own = 0;
  CTGETL(t, nh, codes.data(), ierr);
  for (int i = 0; i < nh && ierr == 0; ++i) {
    const int h = std::abs(ct::hit_number(codes[i]));
    if (ct::hit_detector(codes[i]) != ct::kCV || h / 10000 > 36) continue;
    int32_t word = 0;
    int e = 1;
    CVGHDI(h, 3, word, e);
    ++all;
    if (const auto x = cv_particle.find(word); e == 0 && x != cv_particle.end() && x->second == p) ++own;
  }
  return {own, all};
}

// The jet-chamber hits of CJ track t against particle p's truth: their
// number, those of another particle (merged: of which the digit holds p's
// crossing too) and p's own hits that lie more than 0.8 mm across the
// track from p's crossing (on the far side of their wire), the
// displacement taken against the CJ track's circle; far_wire those of the
// far hits whose crossing lies within 2 mm of the wire, and shared_sector
// whether one sector holds 3 or more hits of p and 3 or more of another
// particle (the two particles' pieces joined, or their road changed
// particle, within that sector).
struct JcMix {
  int hits = 0, foreign = 0, merged = 0, far = 0, far_wire = 0;
  bool shared_sector = false;
};
JcMix jc_mix(int t, int p, bool print) {
  JcMix m;
  float cj[5] = {}, cov[15] = {};
  int ierr = 1;
  CJFPTP(t, cj, cov, ierr);
  if (ierr != 0) return m;
  std::map<int, int> truth_row;
  const int lmc = down(down(RCLINK.I(lk::kREV), 1), 2);
  const int lcj = down(down(down(lmc, 4), rawsim::kJcCheatLink), 1);
  for (int k = 0; lcj > 0 && k + rawsim::kJcTruthWords <= IQ(lcj - 1); k += rawsim::kJcTruthWords)
    truth_row[10000 * (IQ(lcj + k + 1) / 1000) + IQ(lcj + k + 1) % 1000] = lcj + k;
  std::vector<int32_t> codes(400);
  std::vector<float> x(400), y(400), z(400), e6(2400);
  int n = 0, e = 1;
  CJGTRH(t, 400, 1, n, codes.data(), x.data(), y.data(), z.data(), e6.data(), e);
  std::map<int, std::pair<int, int>> by_sector;  // [own, another's] hits
  for (int i = 0; i < n && e == 0; ++i) {
    const auto r = truth_row.find(std::abs(codes[i]));
    if (r == truth_row.end()) continue;
    const int b = r->second;
    ++m.hits;
    float res[2] = {};
    const float tx[2] = {Q(b + 6), Q(b + 7)};
    QWRESR(cj[0], cj[1], cj[2], &x[i], &y[i], 1, &res[0]);
    QWRESR(cj[0], cj[1], cj[2], &tx[0], &tx[1], 1, &res[1]);
    auto& sector = by_sector[std::abs(codes[i]) / 10000];
    if (IQ(b + 2) != p) ++m.foreign, m.merged += IQ(b + 10) == p, ++sector.second;
    else {
      ++sector.first;
      if (std::fabs(res[0] - res[1]) > 0.08f) ++m.far, m.far_wire += std::fabs(Q(b + 4)) < 0.2f;
    }
    if (print)
      std::fprintf(stderr, "  hit %7d particle %3d also %3d r %6.2f z %7.2f drift %7.4f meas-cj %7.4f true-cj %7.4f\n", codes[i],
                   IQ(b + 2), IQ(b + 10), std::hypot(x[i], y[i]), z[i], Q(b + 4), res[0], res[1]);
  }
  for (const auto& [sector, k] : by_sector) m.shared_sector = m.shared_sector || (k.first >= 3 && k.second >= 3);
  return m;
}

// With BENCH_CS_MISSES set, on stderr: a selected track t of particle p
// whose CV axial hits are mostly another particle's, the CV axial track it
// took and that track's particle, and the CV axial tracks of particle p
// (4 or more of its hits) with the CT track that took each.
void list_foreign(int t, int p, const std::map<int, int>& owner, const std::map<int, int>& cv_particle) {
  const int lct = RCLINK.I(lk::kCT), lcv = RCLINK.I(lk::kCV);
  const int hdr = lcv > 0 ? zebra::bank::link(lcv, 2) : 0;
  const int naxial = hdr > 0 && zebra::bank::nd(hdr) >= 2 ? IQ(hdr + 2) : 0;
  auto majority = [&cv_particle](int id, int& n) {
    std::vector<int32_t> list(400);
    int nh = 0;
    CVHITL(id, nh, list.data());
    std::map<int, int> own;
    for (int i = 0; i < nh && i < 400; ++i) {
      int32_t code = 0;
      int e = 1;
      CVGHDI(list[i], 3, code, e);
      if (const auto x = cv_particle.find(code); e == 0 && x != cv_particle.end()) ++own[x->second];
    }
    int best = 0;
    n = 0;
    for (auto [g, k] : own)
      if (k > n) n = k, best = g;
    return std::pair<int, std::map<int, int>>{best, own};
  };
  auto taker = [lct](int j) {
    for (int k = 1; lct > 0 && k <= zebra::bank::ns(lct); ++k) {
      const int ts = zebra::bank::link(lct, k);
      if (ts > 0 && IQ(ts + ctts::kSub) % 100 == j) return k;
    }
    return 0;
  };
  const int ts = zebra::bank::link(lct, t);
  const int j = IQ(ts + ctts::kSub) % 100;
  int n = 0;
  const auto [q, mix] = majority(1000 + j, n);
  std::string line = "bench_cs foreign: event " + std::to_string(CRO.I(cro::kEvent)) + " track " + std::to_string(t) +
                     " particle " + std::to_string(p) + " pt " + std::to_string(Q(ts + ctts::kPt)) + " cv " +
                     std::to_string(j) + " of particle " + std::to_string(q) + " (" + std::to_string(n) + " hits, own " +
                     std::to_string(mix.count(p) ? mix.at(p) : 0) + ", match " + std::to_string(Q(ts + ctts::kQualCV)) +
                     ") | jc";
  const JcMix jc = jc_mix(t, p, false);
  line += " " + std::to_string(jc.hits) + " hits, " + std::to_string(jc.foreign) + " another's (" +
          std::to_string(jc.merged) + " merged), " + std::to_string(jc.far) + " far | own cv:";
  for (int k = 1; k <= naxial; ++k) {
    int m = 0;
    const auto [g, all] = majority(1000 + k, m);
    if (!all.count(p) || all.at(p) < 4) continue;
    const int by = taker(k);
    const auto o = owner.find(by);
    line += " " + std::to_string(k) + " (" + std::to_string(all.at(p)) + " of " + std::to_string(g) + ") taken by " +
            std::to_string(by) + " of particle " + std::to_string(o != owner.end() ? o->second : 0);
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

// The fit with algorithm 4's hits of CT track t (CSCF bank fit) against
// the particle's z0; the z hits are those algorithm 4 gives the track.
void measure_zfree(ZFree& z, int t, int fit, double z0) {
  if (fit <= 0 || Q(fit + 70) == 0 || Q(fit + 89) <= 0) return;
  const int pattern = IQ(fit + 10), n = (pattern % 10 > 0) + (pattern / 10 > 0);
  z.pull[n].add((Q(fit + 74) - z0) / std::sqrt(Q(fit + 89)));
  if (!z.geometry) return;
  const int period = rawsim::si::period(z.experiment);
  for (int b = 1; b <= 2; ++b) {
    int tt = t, h = 0, e = 0;
    CSGASS(4, b, tt, h, 2, 1, e);
    const rawsim::si::Side* side = h > 0 ? z.geometry->side(h / 1000) : nullptr;
    for (const rawsim::si::Wafer& w : side ? side->det : std::vector<rawsim::si::Wafer>{})
      if (w.det == (h % 1000) / 100) {
        const double shared = rawsim::si::residual_support(period, std::atan2(w.f.c.y, w.f.c.x));
        z.support.add(shared);
        z.wafer.add(rawsim::si::residual_z(period, side->code, w.det, w.f.c) - shared);
      }
  }
}

// One true r-phi hit that is no candidate of its track ct, on stderr: the
// track's particle and its helix from the production point, the first fit's
// and the CT and CJ tracks' kappa and d0 against it over their errors, the
// central hits, and the extrapolation to the wafer (local x against the
// particle's crossing cx over its error); with BENCH_CS_MISSES=2 each
// jet-chamber hit of the track (jc_mix).
void list_miss(int ct, int tru, int cx) {
  const int t = IQ(ct + 1), g = IQ(ct + 7), cf = zebra::bank::link(ct, 1);
  const int ltree = down(down(down(down(RCLINK.I(lk::kREV), 1), 2), 1), 1);
  if (g <= 0 || ltree <= 0 || 22 * g > IQ(ltree - 1)) return;
  const int l = ltree + 22 * (g - 1);
  const rawsim::truth::Helix h = rawsim::truth::helix_of({Q(l + 17), Q(l + 18), Q(l + 19)}, {Q(l + 11), Q(l + 12), Q(l + 13)},
                                                         Q(l + 16), rawsim::SwimConfig{}.bz);
  const int ts = zebra::bank::link(RCLINK.I(lk::kCT), t);
  float cj[5] = {}, cjcov[15] = {};
  int ierr = 1;
  CJFPTP(t, cj, cjcov, ierr);
  auto pull = [](double d, double var) { return var > 0 ? d / std::sqrt(var) : 0.0; };
  float xt[27] = {};
  int ist = 1;
  CSGETE(t, 0, tru, xt, ist);
  std::fprintf(stderr,
               "bench_cs miss: event %d track %d hit %d particle %d pt %.3f r0 %.2f ncv %d ncj %d ncz %d method %d"
               " | first dk %.2e (%.1f) d0 %.4f true %.4f dd0 %.4f (%.1f) err %.4f"
               " | ct dd0 %.4f (%.1f) | cj dk %.2e (%.1f) dd0 %.4f (%.1f) err %.4f"
               " | xtrp ist %d dx %.4f err %.4f\n",
               CRO.I(cro::kEvent), t, tru, g, std::hypot(Q(l + 11), Q(l + 12)), std::hypot(Q(l + 17), Q(l + 18)),
               ts > 0 ? IQ(ts + 5) : -1, ts > 0 ? IQ(ts + 6) : -1, ts > 0 ? IQ(ts + 7) : -1, ts > 0 ? IQ(ts + 3) : -1,
               Q(cf + 11) - h.kappa, pull(Q(cf + 11) - h.kappa, Q(cf + 16)), Q(cf + 13), h.d0, Q(cf + 13) - h.d0,
               pull(Q(cf + 13) - h.d0, Q(cf + 21)), Q(cf + 21) > 0 ? std::sqrt(Q(cf + 21)) : 0.0,
               ts > 0 ? Q(ts + 13) - h.d0 : 0.0, ts > 0 ? pull(Q(ts + 13) - h.d0, Q(ts + 21)) : 0.0,
               ierr == 0 ? cj[0] - h.kappa : 0.0, ierr == 0 ? pull(cj[0] - h.kappa, cjcov[0]) : 0.0,
               ierr == 0 ? cj[2] - h.d0 : 0.0, ierr == 0 ? pull(cj[2] - h.d0, cjcov[5]) : 0.0,
               ierr == 0 && cjcov[5] > 0 ? std::sqrt(cjcov[5]) : 0.0, ist,
               ist == 0 && cx > 0 ? xt[19] - Q(cx + 4) : 0.0, ist == 0 && xt[11] > 0 ? std::sqrt(xt[11]) : 0.0);
  if (std::string(std::getenv("BENCH_CS_MISSES")) == "2") jc_mix(t, g, true);
}

// A true r-phi hit of track ct's particle (cheat hit icheat) as the event
// step left it: a candidate of the track or not, and why not (the windows
// of CSPATREC words 2 and 4); its local x against the crossing's.
void own_rphi_truth(Figures& f, int ct, int tru, int icheat) {
  const int t = IQ(ct + 1), cf = zebra::bank::link(ct, 1);
  if (zebra::bank::chain_find(zebra::bank::link(cf, 8), [tru](int l) { return IQ(l + 1) == tru; }) <= 0) {
    ++f.own_nocand;
    float xt[27], res = 0, sig = 0;
    int ist = 1, ierr = 1;
    CSGETE(t, 0, tru, xt, ist);
    if (ist == 0) CSTKHI(t, tru, res, sig, ierr);
    const float max_res = csff_r(csff::kPatrec, 2), max_sig = csff_r(csff::kPatrec, 4);
    if (ierr == 0 && max_sig > 0 && sig > max_sig) ++f.own_nocand_sig;
    else if (ierr == 0 && max_res > 0 && std::fabs(res) > max_res) ++f.own_nocand_abs;
    const int ts = zebra::bank::link(RCLINK.I(lk::kCT), t);
    if (ts > 0 && IQ(ts + ctts::kNcv) % 100 == 0) ++f.own_nocand_bare;
    const JcMix m = jc_mix(t, IQ(ct + 7), false);
    if (m.hits > 0 && 10 * m.foreign >= m.hits) {
      ++f.own_nocand_jc2;
      f.own_nocand_jc2_merged += 2 * m.merged > m.foreign;
      f.own_nocand_jc2_sector += m.shared_sector;
    } else if (m.far >= 5) {
      ++f.own_nocand_jc_far;
      f.own_nocand_jc_far_wire += m.far_wire == m.far;
    }
  }
  const int si = zebra::bank::link(RCLINK.I(lk::kCD), 8), simc = SILINK.I(silk::kSimc);
  const int hx = zebra::bank::chain_find(zebra::bank::link(si, 4), [tru](int l) { return IQ(l + 1) == tru; });
  int cx = 0;
  for (int ch = down(simc, 1); ch > 0 && !cx; ch = LQ(ch))
    if (fortran::nint(Q(ch + 15)) == icheat)
      for (cx = down(simc, 2); cx > 0 && Q(cx + 14) != Q(ch + 15);) cx = LQ(cx);
  if (hx > 0 && cx > 0 && std::fabs(Q(hx + 4) - Q(cx + 4)) > 50e-4) ++f.own_cluster_off;
  if (std::getenv("BENCH_CS_MISSES") && zebra::bank::chain_find(zebra::bank::link(cf, 8), [tru](int l) { return IQ(l + 1) == tru; }) <= 0)
    list_miss(ct, tru, cx);
}

// The side of each simulated digit (+1 when the crossing lies on the
// + side of its wire, -1 on the - side) by CJ hit code, with its particle.
std::map<int, std::pair<int, int>> true_sides() {
  std::map<int, std::pair<int, int>> out;
  const int lmc = down(down(RCLINK.I(lk::kREV), 1), 2);
  const int lcj = down(down(down(lmc, 4), rawsim::kJcCheatLink), 1);
  for (int k = 0; lcj > 0 && k + rawsim::kJcTruthWords <= IQ(lcj - 1); k += rawsim::kJcTruthWords) {
    const int code = IQ(lcj + k + 1);
    out[10000 * (code / 1000) + code % 1000] = {IQ(lcj + k + 2), Q(lcj + k + 4) >= 0 ? 1 : -1};
  }
  return out;
}

// The charge block (Charge) of one event; with BENCH_CS_MIRRORS set in the
// environment each track of the wrong charge is listed on stderr.
void measure_charge(Charge& c, const raw_road::detail::Truth& truth) {
  std::vector<std::array<bool, 2>> links;
  const std::vector<rawsim::truth::Track> cj = bench_sim::cj_tracks();
  const std::vector<rawsim::truth::Track> tracks = raw_road::detail::central_tracks(cj, links);
  std::vector<rawsim::truth::TruthHit> first = truth.hits;
  for (rawsim::truth::TruthHit& h : first) h.also = 0;
  const auto sides = true_sides();
  std::vector<int32_t> codes(400);
  for (const rawsim::truth::Match& x : rawsim::truth::match(first, tracks, truth.helix).matches) {
    const auto h = truth.helix.find(x.particle);
    if (x.fake || h == truth.helix.end()) continue;
    const size_t k = static_cast<size_t>(x.track);
    ++c.tracks;
    const bool wrong = (tracks[k].h.kappa > 0) != (h->second.kappa > 0);
    c.wrong += wrong;
    c.cj_wrong += (cj[k].h.kappa > 0) != (h->second.kappa > 0);
    int nh = 0, own = 0, far = 0;
    CJHITL(x.track + 1, 400, nh, codes.data());
    for (int i = 0; i < nh; ++i) {
      const auto s = sides.find(std::abs(codes[static_cast<size_t>(i)]));
      if (s == sides.end() || s->second.first != x.particle) continue;
      ++own;
      far += (codes[static_cast<size_t>(i)] > 0 ? 1 : -1) != s->second.second;
    }
    c.hits += own, c.hits_mirrored += far;
    const bool mirrored = 2 * far > own;
    c.mirrored += mirrored;
    c.wrong_mirrored += wrong && mirrored;
    if (wrong && std::getenv("BENCH_CS_MIRRORS"))
      std::fprintf(stderr, "bench_cs: event %d track %d particle %d pt %.2f: %d of its %d hits on the far side\n",
                   CRO.I(cro::kEvent), x.track + 1, x.particle,
                   samples::kFieldConstant * rawsim::SwimConfig{}.bz / std::abs(h->second.kappa), far, own);
  }
}

void measure(Figures& f) {
  const int cs = RCLINK.I(lk::kCS);
  const int simc = SILINK.I(silk::kSimc);
  const raw_road::detail::Truth truth = raw_road::detail::event_truth(false);
  measure_charge(f.charge, truth);
  // The particle of each CT track by the majority of its jet-chamber hits
  // (by_hits, clones too; owner, the first track of a particle only).
  std::map<int, int> by_hits;
  {
    std::vector<std::array<bool, 2>> links;
    const std::vector<rawsim::truth::Track> tracks = raw_road::detail::central_tracks(bench_sim::cj_tracks(), links);
    std::vector<rawsim::truth::TruthHit> first = truth.hits;
    for (rawsim::truth::TruthHit& h : first) h.also = 0;
    std::map<int, int> owner;  // CT track -> particle
    for (const rawsim::truth::Match& x : rawsim::truth::match(first, tracks, truth.helix).matches) {
      if (!x.fake && x.particle > 0) by_hits[x.track + 1] = x.particle;
      if (!x.fake && !x.clone && x.particle > 0) owner[x.track + 1] = x.particle;
    }
    std::map<int, int> cv_particle;  // CV hit code -> particle
    {
      const int lmc = down(down(RCLINK.I(lk::kREV), 1), 2), cvmc = down(down(lmc, 4), rawsim::kCvTruthLink);
      for (int b = cvmc; cvmc > 0 && b < cvmc + IQ(cvmc - 1); b += rawsim::kCvTruthWords) cv_particle[IQ(b + 1)] = IQ(b + 2);
    }
    // The true r-phi hits of the selected tracks' particles, per barrel.
    std::map<int, int> particles_of[2];  // hit -> particles
    for (int ct : zebra::bank::chain(zebra::bank::link(cs, 3))) {
      const auto o = owner.find(IQ(ct + 1));
      if (o == owner.end() || IQ(ct + 10) != 0) continue;
      for (int b = 1; b <= 2; ++b) {
        int icheat = 0, tru = 0;
        CSHTRU(o->second, b, 1, icheat, tru);
        if (tru > 0) ++particles_of[b - 1][tru];
      }
    }
    for (int ct : zebra::bank::chain(zebra::bank::link(cs, 3))) {
      const auto o = owner.find(IQ(ct + 1));
      if (o == owner.end() || IQ(ct + 10) != 0) continue;  // the selected tracks
      const int ts = zebra::bank::link(RCLINK.I(lk::kCT), IQ(ct + 1));
      const auto [own, all] = cv_axial_hits(IQ(ct + 1), o->second, cv_particle);
      const int foreign = all > 0 && 10 * own < 7 * all;
      if (all > 0) ++f.cv_kind[foreign];
      if (foreign && std::getenv("BENCH_CS_MISSES")) list_foreign(IQ(ct + 1), o->second, owner, cv_particle);
      for (int b = 1; b <= 2; ++b) {
        int icheat = 0, tru = 0, tt = IQ(ct + 1), h = 0, e = 0;
        CSHTRU(o->second, b, 1, icheat, tru);
        CSGASS(4, b, tt, h, 1, 1, e);
        if (tru > 0) ++f.jc_truth[b - 1], f.jc_found[b - 1] += h == tru;
        if (ts > 0 && tru > 0) {
          const bool bare = IQ(ts + ctts::kNcv) % 100 == 0;
          ++f.cv_truth[bare], f.cv_found[bare] += h == tru;
        }
        if (tru > 0 && all > 0) ++f.kind_truth[foreign], f.kind_found[foreign] += h == tru;
        if (tru > 0 && particles_of[b - 1][tru] > 1) ++f.shared_truth, f.shared_found += h == tru;
        f.jc_given[b - 1] += h > 0;
      }
    }
    std::set<int> selected;
    for (int ct : zebra::bank::chain(zebra::bank::link(cs, 3)))
      if (IQ(ct + 10) == 0) selected.insert(IQ(ct + 1));
    count_bare(f, owner, selected);
    count_central_z(f.central_z, owner, selected, cv_particle, truth);
  }
  name_particles(by_hits);
  measure_output(f, truth);
  // The hits the event step gave, before the association runs again.
  const int ltree = down(down(down(down(RCLINK.I(lk::kREV), 1), 2), 1), 1);
  std::map<int, int> zcat;  // track -> its z hits: 0 none, 1 the particle's own, 2 another's among them
  for (int ct : zebra::bank::chain(zebra::bank::link(cs, 3))) {
    const int t = IQ(ct + 1), g = IQ(ct + 7);
    if (g <= 0) continue;
    for (int b = 1; b <= 2; ++b) {
      int icheat = 0, tru = 0, tt = t, h = 0, e = 0;
      CSHTRU(g, b, 2, icheat, tru);
      CSGASS(4, b, tt, h, 2, 1, e);
      if (h > 0) zcat[t] = std::max(zcat[t], tru > 0 && strip(h) == strip(tru) ? 1 : 2);
      if (tru > 0 && ltree > 0 && 22 * g <= IQ(ltree - 1)) {
        const int si = zebra::bank::link(RCLINK.I(lk::kCD), 8);
        auto find = [si](int j, int id) {
          return zebra::bank::chain_find(zebra::bank::link(si, j), [id](int l) { return IQ(l + 1) == id; });
        };
        const int hi = find(1, tru), hx = find(4, tru);
        int cx = 0;
        for (int ch = down(simc, 1); ch > 0 && !cx; ch = LQ(ch))
          if (IQ(ch + 1) == g && IQ(ch + 2) == tru / 1000 && IQ(ch + 3) == (tru % 1000) / 100)
            for (cx = down(simc, 2); cx > 0 && Q(cx + 14) != Q(ch + 15);) cx = LQ(cx);
        const int l = ltree + 22 * (g - 1);
        if (hi > 0 && hx > 0 && cx > 0 && Q(hi + 14) > 0) {
          const int db = bin_of(kDipEdges, kDipBins, std::abs(Q(l + 13)) / std::hypot(Q(l + 11), Q(l + 12)));
          f.zhit_res[db].add(Q(hx + 6) - Q(cx + 6));
          f.zhit_pull[db].add((Q(hx + 6) - Q(cx + 6)) / Q(hi + 14));
        }
      }
    }
    int rphi = 0, missed = 0;
    for (int v = 1; v <= 2; ++v)
      for (int b = 1; b <= 2; ++b) {
        int icheat = 0, tru = 0, tt = t, h = 0, e = 0;
        CSHTRU(g, b, v, icheat, tru);
        CSGASS(4, b, tt, h, v, 1, e);
        f.own_truth[v - 1][b - 1] += tru > 0;
        if (h > 0) ++f.own_given[v - 1][b - 1], rphi += v == 1;
        if (tru > 0 && h > 0 && strip(h) == strip(tru)) ++f.own_found[v - 1][b - 1];
        missed += v == 1 && tru > 0 && !(h > 0 && strip(h) == strip(tru));
        if (v == 1 && tru > 0) own_rphi_truth(f, ct, tru, icheat);
      }
    if (rphi == 0) f.own_bare += missed;
    // The DST block of the track (block i is CT track i) as the event leaves the program.
    int nctrk = 0;
    QGNBLK("CTRK", nctrk);
    if (t > nctrk) continue;
    int sih[2] = {}, dmiss = 0, any = 0;
    for (int b = 1; b <= 2; ++b) {
      int iv = 0, oki = 0, okr = 0;
      float r = 0;
      QGFWRD("CTRK", t, b == 1 ? QGCIPA.JCSIH1 : QGCIPA.JCSIH2, iv, oki, 0, r, okr);
      // The packed word: the r-phi hit's number in the units and tens (0 when
      // the barrel has only a z hit), its ladder and the detector above; the
      // hit's identifier has detector 0.
      sih[b - 1] = iv % 100 > 0 ? iv % 100000 - 100 * ((iv % 1000) / 100) : 0;
      any += sih[b - 1] > 0;
      int icheat = 0, tru = 0;
      CSHTRU(g, b, 1, icheat, tru);
      if (sih[b - 1] > 0) ++f.dst_given[b - 1];
      if (tru > 0 && sih[b - 1] == tru) ++f.dst_found[b - 1];
      dmiss += tru > 0 && sih[b - 1] != tru;
    }
    if (!any) f.dst_bare += dmiss;
  }
  // The association again with the particles known: algorithms 1, 2, 4.
  csff_i(csff::kPatrec, 1) = 124;
  CSPATR();
  for (int ct : zebra::bank::chain(zebra::bank::link(cs, 3))) {
    const int t = IQ(ct + 1), g = IQ(ct + 7);
    if (g <= 0) continue;
    const bool fast = Q(zebra::bank::link(ct, 1) + 38) > 1.0f;
    for (int v = 1; v <= 2; ++v)
      for (int b = 1; b <= 2; ++b) {
        int icheat = 0, truth = 0;
        CSHTRU(g, b, v, icheat, truth);
        auto given = [&](int isi) {
          int tt = t, h = 0, e = 0;
          CSGASS(isi, b, tt, h, v, 1, e);
          return h > 0 ? h : 0;
        };
        if (truth > 0) {
          ++f.truth[v - 1][b - 1];
          f.truth1[v - 1][b - 1] += given(1) == truth;
          float xt[27];
          int ist = 0;
          CSGETE(t, 0, truth, xt, ist);
          if (v == 2 && ist == 0 && xt[14] > 1.2f * 1.2f) ++f.loose_z[b - 1];
          if (fast) ++f.truth_fast[v - 1][b - 1], f.found_fast[v - 1][b - 1] += strip(given(4)) == strip(truth);
        }
        for (int a = 0; a < 2; ++a) {
          const int h = given(a == 0 ? 2 : 4);
          if (!h) continue;
          ++f.given[a][v - 1][b - 1];
          if (truth > 0 && strip(h) == strip(truth)) ++f.found[a][v - 1][b - 1];
        }
      }
    // The extrapolation to each wafer the particle crossed.
    for (int x : zebra::bank::chain(zebra::bank::link(zebra::bank::link(ct, 1), 7))) {
      if (IQ(x + 1) < 1 || IQ(x + 1) > 2) continue;
      const int z = IQ(x + 2) > 100;
      for (int ch = down(simc, 1); ch > 0; ch = LQ(ch)) {
        if (IQ(ch + 1) != g || IQ(ch + 2) != IQ(x + 2) || IQ(ch + 3) != IQ(x + 3)) continue;
        int cx = down(simc, 2);
        while (cx > 0 && Q(cx + 14) != Q(ch + 15)) cx = LQ(cx);
        if (cx <= 0) break;
        const double d = z ? Q(x + 22) - Q(cx + 6) : Q(x + 20) - Q(cx + 4);
        const double var = Q(x + (z ? 15 : 12));
        if (var > 0) f.pull[z][IQ(x + 1) - 1].add(d / std::sqrt(var));
        break;
      }
    }
  }
  // The first fit and the fit with algorithm 4's hits against the
  // particle's helix.
  for (int ct : zebra::bank::chain(zebra::bank::link(cs, 3))) {
    const auto h = truth.helix.find(IQ(ct + 7));
    const int first = zebra::bank::link(ct, 1);
    if (h == truth.helix.end() || first <= 0) continue;
    const int si = refit(ct, 4);
    const int bin = Q(first + 38) > 5.0f;
    const double tv[5] = {h->second.kappa, h->second.phi0, h->second.d0, h->second.tanl, h->second.z0};
    for (int k = 0; k < 2; ++k) {
      const int fit = k == 0 ? first : si;
      if (fit <= 0) continue;
      f.res[k][0][bin].add(Q(fit + 13) - tv[2]);
      f.res[k][1][bin].add(Q(fit + 15) - tv[4]);
      f.res_all[k][0].add(Q(fit + 13) - tv[2]);
      f.res_all[k][1].add(Q(fit + 15) - tv[4]);
    }
    // The pulls of a parameter set: helix at word w, covariance after it.
    auto pulls = [&tv](int fit, int w, bench_sim::Width* out) {
      static const int kVar[5] = {0, 2, 5, 9, 14};
      if (fit <= 0 || Q(fit + w) == 0) return;
      for (int j = 0; j < 5; ++j) {
        double d = Q(fit + w + j) - tv[j];
        if (j == 1) d = std::remainder(d, 2 * fortran::pi<double>);
        const double var = Q(fit + w + 5 + kVar[j]);
        if (var > 0) out[j].add(d / std::sqrt(var));
      }
    };
    pulls(first, 11, f.first_pull);
    if (IQ(ct + 10) == 0 && Q(first + 21) > 0) {
      const int ts = zebra::bank::link(RCLINK.I(lk::kCT), IQ(ct + 1));
      if (ts > 0 && IQ(ts + ctts::kNcv) % 100 == 0) {
        const JcMix m = jc_mix(IQ(ct + 1), IQ(ct + 7), false);
        const int kind = m.hits > 0 && 10 * m.foreign >= m.hits ? 1 : m.far >= 5 ? 2 : 0;
        if (m.hits > 0) f.bare_d0_pull[kind].add((Q(first + 13) - tv[2]) / std::sqrt(Q(first + 21)));
      }
    }
    pulls(si, 11, f.fit_pull);
    pulls(si, 70, f.free_pull);
    measure_zfree(f.zfree, IQ(ct + 1), si, tv[4]);
    // The primaries' z0 of set C by momentum and dip.
    const int l = ltree > 0 && 22 * IQ(ct + 7) <= IQ(ltree - 1) ? ltree + 22 * (IQ(ct + 7) - 1) : 0;
    if (l <= 0 || std::hypot(Q(l + 17) - truth.vertex[0], Q(l + 18) - truth.vertex[1], Q(l + 19) - truth.vertex[2]) > 0.1)
      continue;
    const double pt = std::hypot(Q(l + 11), Q(l + 12));
    if (const double p = std::hypot(pt, Q(l + 13)); p > 2.0) measure_hit_z(f.hitz, IQ(ct + 1), tv, p > 20.0);
    const int bins[2] = {bin_of(kPEdges, kPBins, std::hypot(pt, Q(l + 13))),
                         kPBins + bin_of(kDipEdges, kDipBins, std::abs(Q(l + 13)) / pt)};
    const auto c = zcat.find(IQ(ct + 1));
    const int cat = c == zcat.end() ? 0 : c->second;
    if (Q(first + 70) != 0 && Q(first + 84) > 0) {
      const int cls = (IQ(first + 7) > 0 ? 0 : 1) + (IQ(first + 5) / 100 > 0 ? 0 : 2);
      f.ct_cot[cls][bins[0] >= 2].add((Q(first + 73) - tv[3]) / std::sqrt(Q(first + 84)));
      float ep[3], dp = 0, s = 0;
      int icode = 0, ierr = 1;
      CJEPGT(IQ(ct + 1), ep, dp, s, icode, ierr);
      if (ierr == 0 && dp > 0) {
        const auto f32 = [](double x) { return static_cast<float>(x); };
        const double zt = tv[4] + tv[3] * QWCIRB(f32(tv[0]), f32(tv[1]), f32(tv[2]), ep[0], ep[1]);
        f.ct_ep[cls][bins[0] >= 2].add((ep[2] - zt) / dp);
        f.ct_ep_res[cls][bins[0] >= 2].add(tv[3] < 0 ? zt - ep[2] : ep[2] - zt);
      }
    }
    for (int k = 0; k < 2; ++k) {
      const int fit = k == 0 ? first : si;
      if (fit <= 0 || Q(fit + 70) == 0 || Q(fit + 89) <= 0) continue;
      const double d = Q(fit + 74) - tv[4], e = std::sqrt(Q(fit + 89));
      for (int b : bins) f.zb_pull[k][cat][b].add(d / e), f.zb_res[k][cat][b].add(d), f.zb_err[k][cat][b].add(e);
      if (Q(fit + 84) > 0)
        for (int b : bins) f.zb_cot[k][cat][b].add((Q(fit + 73) - tv[3]) / std::sqrt(Q(fit + 84)));
    }
  }
  // The stages again on this event.
  f.xtrp += seconds([] {
    CSXTRP();
    CSCHIT();
  });
  f.pat4 += seconds([] { CSPAT4(); });
  const int32_t patr = CSLOGI.I(cslogi::kPatr);
  CSLOGI.I(cslogi::kPatr) = 0;
  f.cs0 += seconds([] { CSBAT(); });
  CSLOGI.I(cslogi::kPatr) = patr;
}

Figures run_here(const Sample& s) {
  const std::string file = simulate(s);
  start(file, s.statistical, s.cards, kCentral, s.installed);
  Figures f;
  f.zfree.experiment = s.experiment;
  if (s.installed && std::string(s.gun).find(kZAligned) == std::string::npos)
    f.zfree.geometry = std::make_shared<const rawsim::si::Geometry>(s.experiment);
  if (!zebra::recovery_point([&] { xtavo_prompt_line("FILE " + file + " DATA"); })) ++f.abandoned;
  for (int e = 0; e < s.events; ++e) {
    const int before = CRO.I(cro::kEventsRead);
    double t = 0;
    bool done = false;
    t = seconds([&done] { done = zebra::recovery_point([] { xtavo_prompt_line("TRIG 1"); }); });
    if (CRO.I(cro::kEventsRead) == before) break;
    if (e == 0) continue;
    f.trig += t;
    ++f.events;
    if (!done) {
      ++f.abandoned;
      continue;
    }
    measure(f);
  }
  return f;
}

Figures run(const Sample& s) {
  if (std::getenv("BENCH_CS_HERE")) return run_here(s);
  using namespace raw_road::detail;
  Figures f;
  const int status = in_child(
      [&](int fd) {
        Figures c = run_here(s);
        bool ok = put(fd, &c, offsetof(Figures, pull));
        for (bench_sim::Width* w : c.widths()) ok = ok && put_width(fd, *w);
        return ok && put(fd, &c.xtrp, sizeof c.xtrp) && put(fd, &c.pat4, sizeof c.pat4) && put(fd, &c.cs0, sizeof c.cs0) &&
               put(fd, &c.trig, sizeof c.trig);
      },
      [&](int fd) {
        bool ok = get(fd, &f, offsetof(Figures, pull));
        for (bench_sim::Width* w : f.widths()) ok = ok && get_width(fd, *w);
        return ok && get(fd, &f.xtrp, sizeof f.xtrp) && get(fd, &f.pat4, sizeof f.pat4) && get(fd, &f.cs0, sizeof f.cs0) &&
               get(fd, &f.trig, sizeof f.trig);
      });
  if (status != 0) std::fprintf(stderr, "bench_cs: the run ended with status %d\n", status);
  return f;
}

// zfree_{none,one,two,z}_{pull,rms,n}: the z0 pull core, its rms and the
// count by the barrels with a z hit ("z": one or two); zdisp_{support,
// wafer}_um: the rms of the z hits' simulated displacements.
void report_zfree(benchmark::State& st, const ZFree& z) {
  bench_sim::Width with;
  for (int n = 1; n <= 2; ++n) with.v.insert(with.v.end(), z.pull[n].v.begin(), z.pull[n].v.end());
  const char* name[4] = {"none", "one", "two", "z"};
  for (int n = 0; n < 4; ++n) {
    const bench_sim::Width& w = n < 3 ? z.pull[n] : with;
    const std::string k = std::string("zfree_") + name[n] + "_";
    st.counters[k + "pull"] = w.core();
    st.counters[k + "rms"] = w.rms();
    st.counters[k + "n"] = static_cast<double>(w.v.size());
  }
  if (z.support.v.empty()) return;
  auto rms0 = [](const bench_sim::Width& w) {
    double ss = 0;
    for (double x : w.v) ss += x * x;
    return w.v.empty() ? 0.0 : std::sqrt(ss / static_cast<double>(w.v.size()));
  };
  st.counters["zdisp_support_um"] = 1e4 * rms0(z.support);
  st.counters["zdisp_wafer_um"] = 1e4 * rms0(z.wafer);
}

void BM_CsRoad(benchmark::State& st, Sample s) {
  Figures f;
  for (auto _ : st) f = run(s);
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  st.counters["events"] = f.events;
  st.counters["abandoned"] = f.abandoned;
  const char* view[2] = {"rphi", "z"};
  for (int v = 0; v < 2; ++v)
    for (int b = 0; b < 2; ++b) {
      const std::string k = std::string(view[v]) + "_b" + std::to_string(b + 1);
      st.counters["true_" + k] = ratio(f.truth[v][b], f.events);
      st.counters["truth1_" + k] = ratio(f.truth1[v][b], f.truth[v][b]);
      for (int a = 0; a < 2; ++a) {
        const std::string n = a == 0 ? "2_" : "4_";
        st.counters["eff" + n + k] = ratio(f.found[a][v][b], f.truth[v][b]);
        st.counters["wrong" + n + k] = ratio(f.given[a][v][b] - f.found[a][v][b], f.given[a][v][b]);
      }
      st.counters["pull_" + k] = f.pull[v][b].core();
      if (v == 1) st.counters["loose_" + k] = ratio(f.loose_z[b], f.truth[v][b]);
      st.counters["eff4_1gev_" + k] = ratio(f.found_fast[v][b], f.truth_fast[v][b]);
      st.counters["own_eff4_" + k] = ratio(f.own_found[v][b], f.own_truth[v][b]);
      st.counters["own_wrong4_" + k] = ratio(f.own_given[v][b] - f.own_found[v][b], f.own_given[v][b]);
    }
  const char* par[2] = {"d0", "z0"};
  const char* bin[2] = {"lo", "hi"};
  for (int p = 0; p < 2; ++p)
    for (int b = 0; b < 2; ++b) {
      const std::string k = std::string(par[p]) + "_" + bin[b];
      st.counters["res_" + k + "_um"] = 1e4 * f.res[0][p][b].core();
      st.counters["res_si_" + k + "_um"] = 1e4 * f.res[1][p][b].core();
    }
  for (int j = 0; j < 5; ++j) {
    st.counters[std::string("fit_pull_") + raw_road::kParams[j]] = f.fit_pull[j].core();
    st.counters[std::string("first_pull_") + raw_road::kParams[j]] = f.first_pull[j].core();
    st.counters[std::string("free_pull_") + raw_road::kParams[j]] = f.free_pull[j].core();
  }
  const char* axis[3] = {"x", "y", "z"};
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 3; ++j) {
      const std::string n = std::string(k == 0 ? "si" : "cx") + "_" + axis[j];
      st.counters["vtx_res_" + n + "_um"] = 1e4 * f.vtx[k][j].core();
      st.counters["vtx_pull_" + n] = f.vtx_pull[k][j].core();
    }
  if (!f.out_res[0].v.empty())
    for (int k = 0; k < 2; ++k) {
      st.counters[std::string("out_res_") + par[k] + "_um"] = 1e4 * f.out_res[k].core();
      st.counters[std::string("out_pull_") + par[k]] = f.out_pull[k].core();
    }
  if (!f.dst_res[0].v.empty()) {
    for (int k = 0; k < 2; ++k) {
      st.counters[std::string("dst_res_") + par[k] + "_um"] = 1e4 * f.dst_res[k].core();
      st.counters[std::string("dst_pull_") + par[k]] = f.dst_pull[k].core();
    }
    std::vector<double> e = f.dst_err_z0.v;
    std::nth_element(e.begin(), e.begin() + e.size() / 2, e.end());
    st.counters["dst_err_z0_um"] = e.empty() ? 0.0 : 1e4 * e[e.size() / 2];
  }
  for (int p = 0; p < 2; ++p) {
    const double first = f.res_all[0][p].core();
    st.counters[std::string(par[p]) + "_gain"] = first > 0 ? f.res_all[1][p].core() / first : 0.0;
  }
  st.counters["ms_per_event"] = 1e3 * ratio(f.trig, f.events);
  const int own_missed = f.own_truth[0][0] + f.own_truth[0][1] - f.own_found[0][0] - f.own_found[0][1];
  st.counters["own_bare_share"] = ratio(f.own_bare, own_missed);
  const int own_rphi = f.own_truth[0][0] + f.own_truth[0][1];
  st.counters["own_nocand_share"] = ratio(f.own_nocand, own_rphi);
  st.counters["own_nocand_sig"] = ratio(f.own_nocand_sig, own_rphi);
  st.counters["own_nocand_abs"] = ratio(f.own_nocand_abs, own_rphi);
  st.counters["own_nocand_bare"] = ratio(f.own_nocand_bare, own_rphi);
  st.counters["own_cluster_off"] = ratio(f.own_cluster_off, own_rphi);
  st.counters["own_nocand_jc2"] = ratio(f.own_nocand_jc2, own_rphi);
  st.counters["own_nocand_jc2_merged"] = ratio(f.own_nocand_jc2_merged, own_rphi);
  st.counters["own_nocand_jc_far"] = ratio(f.own_nocand_jc_far, own_rphi);
  st.counters["own_nocand_jc2_sector"] = ratio(f.own_nocand_jc2_sector, own_rphi);
  st.counters["own_nocand_jc_far_wire"] = ratio(f.own_nocand_jc_far_wire, own_rphi);
  const char* mix[3] = {"clean", "jc2", "far"};
  for (int k = 0; k < 3; ++k) {
    st.counters[std::string("bare_d0_pull_") + mix[k]] = f.bare_d0_pull[k].core();
    st.counters[std::string("bare_d0_n_") + mix[k]] = static_cast<double>(f.bare_d0_pull[k].v.size());
  }
  if (f.dst_given[0] + f.dst_given[1] > 0) {
    for (int b = 0; b < 2; ++b) {
      st.counters["dst_eff_rphi_b" + std::to_string(b + 1)] = ratio(f.dst_found[b], f.own_truth[0][b]);
      st.counters["dst_wrong_rphi_b" + std::to_string(b + 1)] = ratio(f.dst_given[b] - f.dst_found[b], f.dst_given[b]);
    }
    st.counters["dst_bare_share"] =
        ratio(f.dst_bare, f.own_truth[0][0] + f.own_truth[0][1] - f.dst_found[0] - f.dst_found[1]);
  }
  for (int b = 0; b < 2; ++b) {
    st.counters["jc_eff4_rphi_b" + std::to_string(b + 1)] = ratio(f.jc_found[b], f.jc_truth[b]);
    st.counters["jc_wrong4_rphi_b" + std::to_string(b + 1)] = ratio(f.jc_given[b] - f.jc_found[b], f.jc_given[b]);
  }
  st.counters["cv_bare_share"] = ratio(f.cv_tracks[1], f.cv_tracks[0] + f.cv_tracks[1]);
  const char* bare[5] = {"outside", "merged", "no_track", "unmatched", "taken"};
  for (int k = 0; k < 5; ++k) st.counters[std::string("cv_bare_") + bare[k]] = ratio(f.bare[k], f.cv_tracks[1]);
  st.counters["jc_eff4_rphi_cv"] = ratio(f.cv_found[0], f.cv_truth[0]);
  st.counters["jc_eff4_rphi_bare"] = ratio(f.cv_found[1], f.cv_truth[1]);
  st.counters["cv_foreign_share"] = ratio(f.cv_kind[1], f.cv_kind[0] + f.cv_kind[1]);
  st.counters["jc_eff4_rphi_foreign"] = ratio(f.kind_found[1], f.kind_truth[1]);
  st.counters["si_shared_share"] = ratio(f.shared_truth, f.jc_truth[0] + f.jc_truth[1]);
  st.counters["jc_eff4_rphi_shared"] = ratio(f.shared_found, f.shared_truth);
  st.counters["ms_xtrp"] = 1e3 * ratio(f.xtrp, f.events);
  st.counters["ms_pat4"] = 1e3 * ratio(f.pat4, f.events);
  st.counters["ms_cs0"] = 1e3 * ratio(f.cs0, f.events);
  report_zfree(st, f.zfree);
  report_hit_z(st, f.hitz);
  report_central_z(st, f.central_z);
  // The charge and the left-right choice (Charge).
  {
    const Charge& c = f.charge;
    st.counters["charge_tracks"] = c.tracks;
    st.counters["charge_wrong"] = ratio(c.wrong, c.tracks);
    st.counters["charge_wrong_cj"] = ratio(c.cj_wrong, c.tracks);
    st.counters["charge_wrong_n"] = c.wrong;
    st.counters["charge_wrong_mirrored"] = ratio(c.wrong_mirrored, c.wrong);
    st.counters["mirrored_tracks"] = ratio(c.mirrored, c.tracks);
    st.counters["mirrored_hits"] = ratio(c.hits_mirrored, c.hits);
  }
  if (!s.binned) return;
  // zb_{ct,si}_{none,own,wrong}_{p0..p4,d0..d3}_{pull,n,res_um,err_um}
  const char* fit[2] = {"ct", "si"};
  const char* cat[kZCats] = {"none", "own", "wrong"};
  for (int k = 0; k < 2; ++k)
    for (int c = 0; c < kZCats; ++c)
      for (int b = 0; b < kZBins; ++b) {
        if (f.zb_pull[k][c][b].v.empty()) continue;
        const std::string n = std::string("zb_") + fit[k] + "_" + cat[c] + "_" + (b < kPBins ? "p" : "d") +
                              std::to_string(b < kPBins ? b : b - kPBins) + "_";
        st.counters[n + "pull"] = f.zb_pull[k][c][b].core();
        st.counters[n + "n"] = static_cast<double>(f.zb_pull[k][c][b].v.size());
        st.counters[n + "res_um"] = 1e4 * f.zb_res[k][c][b].core();
        st.counters[n + "err_um"] = 1e4 * f.zb_err[k][c][b].median();
        st.counters[n + "cotpull"] = f.zb_cot[k][c][b].core();
      }
  // ctcot_{both,cz,cvst,none}_{lo,hi}, ctcotn_*: the first fit's cot theta pulls by central z
  const char* cls[4] = {"both", "cvst", "cz", "none"};
  for (int k = 0; k < 4; ++k)
    for (int h = 0; h < 2; ++h) {
      const std::string n = std::string(cls[k]) + (h ? "_hi" : "_lo");
      st.counters["ctcot_" + n] = f.ct_cot[k][h].core();
      st.counters["ctcotn_" + n] = static_cast<double>(f.ct_cot[k][h].v.size());
      if (f.ct_ep[k][h].v.empty()) continue;
      st.counters["ctep_" + n] = f.ct_ep[k][h].core();
      st.counters["ctepn_" + n] = static_cast<double>(f.ct_ep[k][h].v.size());
      st.counters["ctep_bias_" + n + "_mm"] = 10 * f.ct_ep_res[k][h].median();
    }
  // zhit_d{0..3}_{res_um,pull}
  for (int b = 0; b < kDipBins; ++b) {
    const std::string n = "zhit_d" + std::to_string(b) + "_";
    st.counters[n + "res_um"] = 1e4 * f.zhit_res[b].core();
    st.counters[n + "pull"] = f.zhit_pull[b].core();
  }
}

// The samples named "installed" run with the installed cards alone (the
// CENTRAL card, QGBLK 'ALL' and the processors' own defaults: the 9 um
// smearing of the simulated silicon hits, the SIALGN errors and the
// tracks' systematic error terms, on the simulated z sides' residual
// misalignment that the z hits' alignment error and the silicon fit's
// systematic terms stand for); "installed_nosys" with the silicon fit's
// systematic terms off (CSOCSY 0).
// Each sample also with the central tracks' systematic error terms (and the
// silicon fit's) off: the simulated detector (its silicon without the
// residual misalignment) has none of the misalignment and calibration
// spread they stand for. Then, without them, the refits
// written into the CT tracks with the CX vertex made again from them, the
// fits constrained to the vertex in x-y and z, and the fits of tracks
// whose central hits are generated from the truth.
const char* const kPionGun = "GUN 'PI-'\nGUNP 1. 3.\nGUNTHETA 45. 135.\nGUNMULT 2\n";
// And with the central hits of every track made again from its particle's
// crossings (process SMEA): 10 CV axial, 5 CV stereo and 3 CZ hits at
// their radii, smeared by the CSRES resolutions; both CS fits are then fits
// of these points (method 2, the second with the silicon points).
const char* const kSmeared = "CSBAT     'DFLT' 'SMEA'\nCSSMEAR   0 10 5 0 3\nCSFITS    2 2\n";
const char* const kWithCrossings = "CV,JC,CZ,SI,CS";
// The output step, with the DST tracks built after it, with and without
// the VRTX blocks. Without them GNRL holds the beam spot; the DST silicon
// swap must still take the z constraint off against the CX vertex the
// tracks were constrained to, so both give the same DST figures.
const char* const kOutputCards = "CSOUTPUT  1 1\nQGBLK     'GNRL' 'CTRK' 'VRTX'\n";
const char* const kCtZ = "CSFITS    7=1\n";
const char* const kOutputNoVertexCards = "CSOUTPUT  1 1\nQGBLK     'GNRL' 'CTRK'\n";
// Algorithm 4 with the passes of constant set 1 and the r-phi candidate
// window (CSPATREC word 2) at 0.5 cm instead of the set's 0.2 cm: a track
// whose extrapolation error is 400 um or more keeps its hits inside 10 sigma
// as candidates for the passes that take such tracks (CSPAT4 'XY' keeps the
// card's own table).
const char* const kWideWindow =
    "CSPATREC  4  0.5  1.2  10.  10.  99.  99.  99.\n"
    "CSPAT4    'XY' 2. 100. 10. 1000. 'aUv ' '    '\n"
    "          'XY' 3. 100. 5. 1000. 'aUv ' '    '\n"
    "          'XY' 3. 500. 5. 2000. 'aUv ' '    '\n"
    "          'XY' 6. 500. 10. 2000. 'aUv ' '    '\n"
    "          'XY' 2. 500. 3. 500. 'aUv ' '    '\n"
    "          'XY' 3. 100. 6. 100. 'aUv ' '    '\n"
    "          'XY' 6. 100. 6. 100. 'aUv ' '    '\n"
    "          'XY' 3. 200. 6. 200. 'aUv ' '    '\n"
    "          'XY' 6. 200. 6. 200. 'aUv ' '    '\n"
    "          'XY' 3. 500. 6. 500. 'aUv ' '    '\n"
    "          'XY' 6. 500. 6. 500. 'aUv ' '    '\n"
    "          'XY' 3. 1000. 6. 1000. 'aUv ' '    '\n"
    "          'XY' 3. 2000. 6. 2000. 'aUv ' '    '\n"
    "          'XY' 2. 100. 10. 1000. 'aUvG' '    '\n"
    "          'XY' 3. 100. 5. 1000. 'aUvG' '    '\n"
    "          'XY' 3. 500. 5. 2000. 'aUvG' '    '\n"
    "          'XY' 6. 500. 10. 2000. 'aUvG' '    '\n"
    "          'XY' 2. 500. 3. 500. 'aUvG' '    '\n"
    "          'XY' 3. 100. 6. 100. 'aUvG' '    '\n"
    "          'XY' 6. 100. 6. 100. 'aUvG' '    '\n"
    "          'XY' 3. 200. 6. 200. 'aUvG' '    '\n"
    "          'XY' 6. 200. 6. 200. 'aUvG' '    '\n"
    "          'XY' 3. 500. 6. 500. 'aUvG' 'ge  '\n"
    "          'XY' 6. 500. 6. 500. 'aUvG' 'ge  '\n"
    "          'XY' 3. 1000. 6. 1000. 'aUvG' 'ge  '\n"
    "          'XY' 3. 2000. 6. 2000. 'aUvG' 'ge  '\n"
    "          'XY' 10. 100. 6. 500. 'aUv ' '    '\n"
    "          'XY' 10. 500. 10. 500. 'au  ' '    '\n"
    "          'RZ' 2. 600. 10. 10000. 'aUv ' '    '\n"
    "          'RZ' 3. 600. 5. 10000. 'aUv ' '    '\n"
    "          'RZ' 2. 1500. 10. 10000. 'aUv ' '    '\n"
    "          'RZ' 3. 1500. 5. 10000. 'aUv ' '    '\n"
    "          'RZ' 6. 1500. 10. 10000. 'aUv ' '    '\n"
    "          'RZ' 2. 600. 3. 1500. 'aUv ' '    '\n"
    "          'RZ' 3. 600. 6. 600. 'aUv ' '    '\n"
    "          'RZ' 6. 600. 6. 600. 'aUv ' '    '\n"
    "          'RZ' 2. 9000. 10. 12000. 'aUv ' '    '\n"
    "          'RZ' 3. 9000. 5. 12000. 'aUv ' '    '\n"
    "          'RZ' 6. 9000. 6. 12000. 'aUv ' '    '\n"
    "          'RZ' 3. 12000. 3. 12000. 'aUv ' '    '\n"
    "          'RZ' 6. 600. 6. 600. 'aUv ' '    '\n"
    "          'RZ' 3. 12000. 3. 12000. 'au  ' '    '\n"
    "          'RZ' 2. 600. 10. 10000. 'aUvG' '    '\n"
    "          'RZ' 3. 600. 5. 10000. 'aUvG' '    '\n"
    "          'RZ' 6. 600. 10. 10000. 'aUvG' '    '\n"
    "          'RZ' 2. 1500. 10. 10000. 'aUvG' '    '\n"
    "          'RZ' 3. 1500. 5. 10000. 'aUvG' '    '\n"
    "          'RZ' 6. 1500. 10. 10000. 'aUvG' '    '\n"
    "          'RZ' 2. 600. 10. 10000. 'aUvG' 'ge  '\n"
    "          'RZ' 3. 600. 5. 10000. 'aUvG' 'ge  '\n"
    "          'RZ' 6. 600. 10. 10000. 'aUvG' 'ge  '\n"
    "          'RZ' 2. 1500. 10. 10000. 'aUvG' 'ge  '\n"
    "          'RZ' 3. 1500. 5. 10000. 'aUvG' 'ge  '\n";
const std::pair<const char*, Sample> kSamples[] = {
    {"muons_1008", {Kind::Muons, 1008, 100, 401}},
    {"pions_1008", {Kind::Any, 1008, 100, 403, kPionGun}},
    {"hadrons_1008", {Kind::Hadrons, 1008, 30, 402}},
    {"muons_1008_statistical", {Kind::Muons, 1008, 100, 401, "", true}},
    {"pions_1008_statistical", {Kind::Any, 1008, 100, 403, kPionGun, true}},
    {"hadrons_1008_statistical", {Kind::Hadrons, 1008, 30, 402, "", true}},
    {"muons_1008_output", {Kind::Muons, 1008, 100, 401, "", true, kOutputCards}},
    {"hadrons_1008_output", {Kind::Hadrons, 1008, 30, 402, "", true, kOutputCards}},
    {"hadrons_1008_output_novrtx", {Kind::Hadrons, 1008, 30, 402, "", true, kOutputNoVertexCards}},
    {"muons_1008_xyz", {Kind::Muons, 1008, 100, 401, "", true, "CSFITS    5=3\n"}},
    {"hadrons_1008_xyz", {Kind::Hadrons, 1008, 30, 402, "", true, "CSFITS    5=3\n"}},
    {"muons_1008_smeared", {Kind::Muons, 1008, 100, 401, "", true, kSmeared, kWithCrossings}},
    {"pions_1008_smeared", {Kind::Any, 1008, 100, 403, kPionGun, true, kSmeared, kWithCrossings}},
    {"muons_1008_installed", {Kind::Muons, 1008, 100, 401, "", false, "", "CV,JC,CZ,SI", true}},
    {"hadrons_1008_installed", {Kind::Hadrons, 1008, 30, 402, "", false, "", "CV,JC,CZ,SI", true}},
    {"muons_1004_installed", {Kind::Muons, 1004, 100, 405, "", false, "", "CV,JC,CZ,SI", true}},
    {"hadrons_1004_installed", {Kind::Hadrons, 1004, 30, 406, "", false, "", "CV,JC,CZ,SI", true}},
    // The same with 150 events (200 muon pairs), for the shares of the
    // tracks without CV axial hits and the pulls.
    {"hadrons_1004_installed_150", {Kind::Hadrons, 1004, 150, 406, "", false, "", "CV,JC,CZ,SI", true}},
    {"hadrons_1008_installed_150", {Kind::Hadrons, 1008, 150, 402, "", false, "", "CV,JC,CZ,SI", true}},
    {"muons_1004_installed_200", {Kind::Muons, 1004, 200, 405, "", false, "", "CV,JC,CZ,SI", true}},
    {"muons_1008_installed_200", {Kind::Muons, 1008, 200, 401, "", false, "", "CV,JC,CZ,SI", true}},
    // The same with ten times the muon pairs and four times the
    // multihadrons: the muons' z0 error is mostly the z sides' shared
    // displacement, one smooth shape that 200 pairs sample coarsely, so
    // their pull core moves by about 0.1 from sample to sample.
    {"muons_1004_installed_2000", {Kind::Muons, 1004, 2000, 405, "", false, "", "CV,JC,CZ,SI", true}},
    {"muons_1008_installed_2000", {Kind::Muons, 1008, 2000, 401, "", false, "", "CV,JC,CZ,SI", true}},
    {"hadrons_1004_installed_600", {Kind::Hadrons, 1004, 600, 406, "", false, "", "CV,JC,CZ,SI", true}},
    {"hadrons_1008_installed_600", {Kind::Hadrons, 1008, 600, 402, "", false, "", "CV,JC,CZ,SI", true}},
    {"hadrons_1004_installed_600_window", {Kind::Hadrons, 1004, 600, 406, "", false, kWideWindow, "CV,JC,CZ,SI", true}},
    {"hadrons_1008_installed_600_window", {Kind::Hadrons, 1008, 600, 402, "", false, kWideWindow, "CV,JC,CZ,SI", true}},
    {"muons_1004_installed_2000_window", {Kind::Muons, 1004, 2000, 405, "", false, kWideWindow, "CV,JC,CZ,SI", true}},
    {"muons_1008_installed_2000_window", {Kind::Muons, 1008, 2000, 401, "", false, kWideWindow, "CV,JC,CZ,SI", true}},
    // And on a simulated detector without the z sides' residual
    // misalignment (SIZALIGN 0), which the z hits' alignment error and the
    // silicon fit's systematic terms stand for.
    {"hadrons_1004_installed_150_zaligned", {Kind::Hadrons, 1004, 150, 406, kZAligned, false, "", "CV,JC,CZ,SI", true}},
    {"hadrons_1008_installed_150_zaligned", {Kind::Hadrons, 1008, 150, 402, kZAligned, false, "", "CV,JC,CZ,SI", true}},
    {"muons_1004_installed_200_zaligned", {Kind::Muons, 1004, 200, 405, kZAligned, false, "", "CV,JC,CZ,SI", true}},
    {"muons_1008_installed_200_zaligned", {Kind::Muons, 1008, 200, 401, kZAligned, false, "", "CV,JC,CZ,SI", true}},
    {"muons_1008_installed_nosys", {Kind::Muons, 1008, 100, 401, "", false, "CSOCSY    0\n", "CV,JC,CZ,SI", true}},
    {"hadrons_1008_installed_nosys", {Kind::Hadrons, 1008, 30, 402, "", false, "CSOCSY    0\n", "CV,JC,CZ,SI", true}},
    {"muons_1004_installed_nosys", {Kind::Muons, 1004, 100, 405, "", false, "CSOCSY    0\n", "CV,JC,CZ,SI", true}},
    {"hadrons_1004_installed_nosys", {Kind::Hadrons, 1004, 30, 406, "", false, "CSOCSY    0\n", "CV,JC,CZ,SI", true}},
    // The multihadrons' z0 by momentum and dip (zb_*): with the installed
    // cards, and on z sides in place without the silicon fit's systematic
    // terms.
    {"hadrons_1004_installed_150_binned", {Kind::Hadrons, 1004, 150, 406, "", false, "", "CV,JC,CZ,SI", true, true}},
    {"hadrons_1008_installed_150_binned", {Kind::Hadrons, 1008, 150, 402, "", false, "", "CV,JC,CZ,SI", true, true}},
    {"hadrons_1004_installed_150_zaligned_nosys",
     {Kind::Hadrons, 1004, 150, 406, kZAligned, false, "CSOCSY    0\n", "CV,JC,CZ,SI", true, true}},
    {"hadrons_1008_installed_150_zaligned_nosys",
     {Kind::Hadrons, 1008, 150, 402, kZAligned, false, "CSOCSY    0\n", "CV,JC,CZ,SI", true, true}},
    {"muons_1004_installed_200_binned", {Kind::Muons, 1004, 200, 405, "", false, "", "CV,JC,CZ,SI", true, true}},
    {"muons_1008_installed_200_binned", {Kind::Muons, 1008, 200, 401, "", false, "", "CV,JC,CZ,SI", true, true}},
    {"muons_1004_installed_200_zaligned_nosys",
     {Kind::Muons, 1004, 200, 405, kZAligned, false, "CSOCSY    0\n", "CV,JC,CZ,SI", true, true}},
    {"muons_1008_installed_200_zaligned_nosys",
     {Kind::Muons, 1008, 200, 401, kZAligned, false, "CSOCSY    0\n", "CV,JC,CZ,SI", true, true}},
    // With the silicon fit's error model of the central tracks' z (CSFITS 7=1).
    {"hadrons_1004_installed_150_ctz", {Kind::Hadrons, 1004, 150, 406, "", false, kCtZ, "CV,JC,CZ,SI", true, true}},
    {"hadrons_1008_installed_150_ctz", {Kind::Hadrons, 1008, 150, 402, "", false, kCtZ, "CV,JC,CZ,SI", true, true}},
    {"muons_1004_installed_200_ctz", {Kind::Muons, 1004, 200, 405, "", false, kCtZ, "CV,JC,CZ,SI", true, true}},
    {"muons_1008_installed_200_ctz", {Kind::Muons, 1008, 200, 401, "", false, kCtZ, "CV,JC,CZ,SI", true, true}},
    {"hadrons_1004_installed_150_zaligned_nosys_ctz",
     {Kind::Hadrons, 1004, 150, 406, kZAligned, false, "CSOCSY    0\nCSFITS    7=1\n", "CV,JC,CZ,SI", true, true}},
    {"hadrons_1008_installed_150_zaligned_nosys_ctz",
     {Kind::Hadrons, 1008, 150, 402, kZAligned, false, "CSOCSY    0\nCSFITS    7=1\n", "CV,JC,CZ,SI", true, true}},
};
// A road's benchmarks, one a sample, each run once.
template <size_t N>
bool register_road(const char* road, void (*fn)(benchmark::State&, Sample), const std::pair<const char*, Sample> (&samples)[N]) {
  for (const auto& [name, sample] : samples)
    benchmark::RegisterBenchmark((std::string(road) + "/" + name).c_str(), fn, sample)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  return true;
}
const bool kRegistered = register_road("BM_CsRoad", BM_CsRoad, kSamples);

// The two-job road: the first job processes the raw file as above and
// writes each event to a DST (the default CSOUTPUT stores algorithm 4's
// hits in QGCS), the second reads that DST with CS on DST input
// (CSINPUT 2): algorithm 5 assigns the hits the DST stored, algorithm 4
// runs again on the DST's silicon hits, and each refits. The DST carries
// no cheat hits: the truth, like the refit from raw data, is the first
// job's, track by track (the CTRK blocks keep the CT tracks' order).
//   same5_*, same4_*  the share of the first job's algorithm-4 hits that
//                 algorithm 5 (4) gives the same track from the DST,
//   extra5_*, extra4_*  the share of their hits that the first job did
//                 not give that track,
//   eff5_*, wrong5_*  algorithm 5 against the true hits (as eff4_*, on
//                 the tracks with a particle), orphan_hits per event its
//                 hits on tracks without one,
//   dst_diff_*, dst5_diff_*  the largest difference of the refit from the
//                 DST with algorithm 4 (5) and the refit from raw data
//                 (algorithm 4), in errors of the latter; dst_agree the
//                 share of tracks whose two refits agree within 0.1 of
//                 an error in every parameter,
//   dst_fit_pull_*, raw_fit_pull_*  the pulls of the refit from the DST
//                 (algorithm 5) and from raw data against the particle,
//   true_*        true hits per event,
//   igtrak_raw, igtrak_dst  the share of tracks with a particle whose
//                 particle the event step found the same (CSCT word 7,
//                 from the jet-chamber hits' truth; on the DST the CTRK
//                 block's tree entry),
//   tracks_raw, tracks_dst  tracks refitted per event in each job.
//
// The resolution histograms (CSHIST '8') need both the generated-particle
// tree, which the DST stage makes readable, and the silicon cheat hits,
// which a DST drops (algorithm 1, the true association, and its fit): the
// first job then writes its events whole (raw data, truth, DST blocks), and
// the next read them with CS on DST input, associating with algorithms 1
// and 4, one with sets 8 and 9, one with set C. set8_{first,si}_pull_* are the core widths of their pull
// histograms 551-555 (first fit, fit with algorithm 1's hits), summed over
// the momentum directories, set8_{first,si}_fits the entries;
// set9_nsig_* the core widths of set 9's significances of algorithm 4's
// hits (301, 302, 311 r-phi barrel 1, 2 and their difference, 321, 322,
// 331 the same in z); setc_* set C's counts of algorithm 4's missed and
// wrong hits (1091-1094) and own_* the same counted by the bench.
namespace two_jobs {

// One track of one event.
struct Row {
  int event = 0, track = 0, particle = 0;  // job 1: the track's particle, 0 none
  int igtrak = 0;                          // the particle of the event step
  int hits[2][2] = {};   // [view][barrel] algorithm 4's (job 2: 5's), 0 none
  int hits4[2][2] = {};  // job 2: algorithm 4's on the DST
  int truth[2][2] = {};  // job 1: the true hit, 0 none
  float fit[2][5] = {}, var[2][5] = {};  // refits of algorithms 4 and 5 (word 11 0: none)
  bool known = false;    // job 1: the particle's helix
  float tv[5] = {};
};

bool put_rows(int fd, const std::vector<Row>& v) {
  const size_t n = v.size();
  return raw_road::detail::put(fd, &n, sizeof n) && raw_road::detail::put(fd, v.data(), n * sizeof(Row));
}
bool get_rows(int fd, std::vector<Row>& v) {
  size_t n = 0;
  if (!raw_road::detail::get(fd, &n, sizeof n)) return false;
  v.resize(n);
  return raw_road::detail::get(fd, v.data(), n * sizeof(Row));
}

int given(int isi, int t, int b, int v) {
  int tt = t, h = 0, e = 0;
  CSGASS(isi, b, tt, h, v, 1, e);
  return h > 0 && e == 0 ? h : 0;
}

// The rows of the event in the store; truth from the cheat hits when the
// event has them.
void rows_of(std::vector<Row>& out, bool first_job) {
  const int cs = RCLINK.I(lk::kCS);
  const raw_road::detail::Truth truth = first_job ? raw_road::detail::event_truth(false) : raw_road::detail::Truth{};
  // The particle the event step found for each track (CSCTCH, from the
  // jet-chamber hits' truth), before the cheat hits name it.
  std::map<int, int> named;
  for (int ct : zebra::bank::chain(zebra::bank::link(cs, 3))) named[IQ(ct + 1)] = IQ(ct + 7);
  if (first_job) name_particles(particles_by_hits(truth));
  for (int ct : zebra::bank::chain(zebra::bank::link(cs, 3))) {
    Row r;
    r.igtrak = named[IQ(ct + 1)];
    r.event = CRO.I(cro::kEvent), r.track = IQ(ct + 1);
    const int g = r.particle = first_job ? IQ(ct + 7) : 0;
    for (int v = 1; v <= 2; ++v)
      for (int b = 1; b <= 2; ++b) {
        r.hits[v - 1][b - 1] = given(first_job ? 4 : 5, r.track, b, v);
        if (!first_job) r.hits4[v - 1][b - 1] = given(4, r.track, b, v);
        int icheat = 0, h = 0;
        if (first_job && g > 0) CSHTRU(g, b, v, icheat, h);
        r.truth[v - 1][b - 1] = std::max(h, 0);
      }
    for (int a = 0; a < 2; ++a) {
      const int fit = refit(ct, a == 0 ? 4 : 5);
      if (fit <= 0) continue;
      static const int kVar[5] = {0, 2, 5, 9, 14};
      for (int j = 0; j < 5; ++j) r.fit[a][j] = Q(fit + 11 + j), r.var[a][j] = Q(fit + 16 + kVar[j]);
    }
    const auto h = truth.helix.find(g);
    if (g > 0 && h != truth.helix.end()) {
      r.known = true;
      const double tv[5] = {h->second.kappa, h->second.phi0, h->second.d0, h->second.tanl, h->second.z0};
      for (int j = 0; j < 5; ++j) r.tv[j] = float(tv[j]);
    }
    out.push_back(r);
  }
}

// One job in a child process: the program on file with the given
// processors and cards, each event's rows after it (the first event sets
// up algorithm 4's constants and is not counted) and each() after every
// event processed; in the first job each event also goes to the output
// the cards name. at_end receives end()'s figures, taken when the events
// are done.
std::vector<Row> job(const Sample& s, const std::string& file, const char* central, const std::string& cards,
                     bool first_job, int algorithms = 0, bench_sim::Width* at_end = nullptr,
                     const std::function<bench_sim::Width()>& end = {}, const std::function<void()>& each = {}) {
  std::vector<Row> rows;
  const int status = raw_road::detail::in_child(
      [&](int fd) {
        std::vector<Row> c;
        start(file, s.statistical, cards, central);
        zebra::recovery_point([&] { xtavo_prompt_line("FILE " + file + " DATA"); });
        for (int e = 0; e < s.events; ++e) {
          const int before = CRO.I(cro::kEventsRead);
          const bool done = zebra::recovery_point([] { xtavo_prompt_line("TRIG 1"); });
          if (CRO.I(cro::kEventsRead) == before) break;
          if (e > 0 && done) rows_of(c, first_job);
          if (done && each) each();
          if (first_job) zebra::recovery_point([] { xtavo_prompt_line("QVWOUT"); });
          // The first event loads algorithm 4's constant set, and with it
          // the algorithms to run: from then on those asked for.
          if (e == 0 && algorithms) csff_i(csff::kPatrec, 1) = algorithms;
        }
        if (first_job) RCLOSO();  // the child ends without the job's end
        if (std::getenv("BENCH_CS_PRINT")) std::fputs(raw_road::detail::printed().c_str(), stderr);
        return put_rows(fd, c) && (!end || raw_road::detail::put_width(fd, end()));
      },
      [&](int fd) { return get_rows(fd, rows) && (!at_end || raw_road::detail::get_width(fd, *at_end)); });
  if (status != 0) std::fprintf(stderr, "bench_cs: a job ended with status %d\n", status);
  return rows;
}

void BM_CsDstRoad(benchmark::State& st, Sample s) {
  std::vector<Row> raw, dst;
  for (auto _ : st) {
    const std::string file = simulate(s);
    const std::string out = (raw_road::detail::scratch() / ("dst" + std::to_string(s.seed) + ".fz")).string();
    raw = job(s, file, kCentral, std::string(s.cards) + "QGBLK     'GNRL' 'CTRK' 'VRTX'\n*FILE 'DST'  'OUT' 31 0 'X' ' ' '" + out + "'\n", true);
    dst = job(s, out, "CENTRAL   'CS'", std::string(s.cards) + "CSINPUT   2\n", false, 45);
  }
  std::map<std::pair<int, int>, const Row*> second;
  for (const Row& r : dst) second[{r.event, r.track}] = &r;
  int stored[2][2] = {}, same[2][2][2] = {}, extra[2][2][2] = {}, had[2][2][2] = {};
  int truth[2][2] = {}, found[2][2] = {}, wrong[2][2] = {}, gave[2][2] = {}, orphan = 0;
  double diff[2][5] = {};        // [DST algorithm 4, 5] against the refit from raw data
  bench_sim::Width pull[2][5];  // [refit from raw data, from the DST with algorithm 5]
  int refits[2] = {}, compared = 0, agree = 0;
  for (const Row& r : raw) refits[0] += r.fit[0][0] != 0;
  for (const Row& r : dst) refits[1] += r.fit[1][0] != 0;
  int named = 0, named_same[2] = {};
  for (const Row& a : raw) {
    if (a.particle > 0) ++named, named_same[0] += a.igtrak == a.particle;
    const auto it = second.find({a.event, a.track});
    if (it != second.end() && a.particle > 0) named_same[1] += it->second->igtrak == a.particle;
    if (it == second.end()) continue;
    const Row& b = *it->second;
    for (int v = 0; v < 2; ++v)
      for (int k = 0; k < 2; ++k) {
        const int h = a.hits[v][k], t = a.truth[v][k];
        stored[v][k] += h > 0;
        const int again[2] = {b.hits[v][k], b.hits4[v][k]};
        for (int x = 0; x < 2; ++x) {
          same[x][v][k] += h > 0 && again[x] == h;
          had[x][v][k] += again[x] > 0;
          extra[x][v][k] += again[x] > 0 && again[x] != h;
        }
        if (a.particle <= 0) {
          orphan += b.hits[v][k] > 0;
          continue;
        }
        if (t > 0) ++truth[v][k], found[v][k] += strip(b.hits[v][k]) == strip(t);
        if (b.hits[v][k] > 0) ++gave[v][k], wrong[v][k] += t <= 0 || strip(b.hits[v][k]) != strip(t);
      }
    // Parameter j of fit x against y in errors of the latter.
    auto in_errors = [](const float* x, const float* y, const float* var, int j) {
      double d = x[j] - y[j];
      if (j == 1) d = std::remainder(d, 2 * fortran::pi<double>);
      return var[j] > 0 ? d / std::sqrt(double(var[j])) : 0.0;
    };
    if (a.fit[0][0] != 0 && b.fit[0][0] != 0) {
      double most = 0;
      for (int j = 0; j < 5; ++j) most = std::max(most, std::abs(in_errors(b.fit[0], a.fit[0], a.var[0], j)));
      ++compared, agree += most < 0.1;
    }
    for (int x = 0; x < 2; ++x)
      if (a.fit[0][0] != 0 && b.fit[x][0] != 0)
        for (int j = 0; j < 5; ++j) diff[x][j] = std::max(diff[x][j], std::abs(in_errors(b.fit[x], a.fit[0], a.var[0], j)));
    for (int x = 0; x < 2; ++x)
      if (a.known && (x == 0 ? a.fit[0][0] : b.fit[1][0]) != 0)
        for (int j = 0; j < 5; ++j)
          pull[x][j].add(x == 0 ? in_errors(a.fit[0], a.tv, a.var[0], j) : in_errors(b.fit[1], a.tv, b.var[1], j));
  }
  auto ratio = [](double x, double y) { return y > 0 ? x / y : 0.0; };
  std::set<int> events;
  for (const Row& r : raw) events.insert(r.event);
  const double n = double(events.size());
  st.counters["events"] = n;
  st.counters["tracks_raw"] = ratio(refits[0], n);
  st.counters["tracks_dst"] = ratio(refits[1], n);
  st.counters["orphan_hits"] = ratio(orphan, n);
  st.counters["dst_agree"] = ratio(agree, compared);
  st.counters["igtrak_raw"] = ratio(named_same[0], named);
  st.counters["igtrak_dst"] = ratio(named_same[1], named);
  const char* view[2] = {"rphi", "z"};
  for (int v = 0; v < 2; ++v)
    for (int k = 0; k < 2; ++k) {
      const std::string key = std::string(view[v]) + "_b" + std::to_string(k + 1);
      for (int x = 0; x < 2; ++x) {
        const std::string a = x == 0 ? "5_" : "4_";
        st.counters["same" + a + key] = ratio(same[x][v][k], stored[v][k]);
        st.counters["extra" + a + key] = ratio(extra[x][v][k], had[x][v][k]);
      }
      st.counters["true_" + key] = ratio(truth[v][k], n);
      st.counters["eff5_" + key] = ratio(found[v][k], truth[v][k]);
      st.counters["wrong5_" + key] = ratio(wrong[v][k], gave[v][k]);
    }
  for (int j = 0; j < 5; ++j) {
    st.counters[std::string("dst_diff_") + raw_road::kParams[j]] = diff[0][j];
    st.counters[std::string("dst5_diff_") + raw_road::kParams[j]] = diff[1][j];
    st.counters[std::string("raw_fit_pull_") + raw_road::kParams[j]] = pull[0][j].core();
    st.counters[std::string("dst_fit_pull_") + raw_road::kParams[j]] = pull[1][j].core();
  }
}

// The contents of histograms ids (of nbins bins) summed over directories
// dirs below //PAWC/CS.
std::vector<std::vector<double>> summed(const std::vector<std::string>& dirs, const std::vector<int>& ids,
                                        int nbins = 100) {
  std::vector<std::vector<double>> sum(ids.size(), std::vector<double>(static_cast<size_t>(nbins)));
  for (const std::string& dir : dirs) {
    if (!hbook::has_directory("CS/" + dir)) continue;
    HCDIR("//PAWC/CS/" + dir, " ");
    for (size_t j = 0; j < ids.size(); ++j) {
      if (!HEXIST(ids[j])) continue;
      std::vector<float> bins(static_cast<size_t>(nbins));
      HUNPAK(ids[j], bins.data(), "HIST", 0);
      for (int b = 0; b < nbins; ++b) sum[j][static_cast<size_t>(b)] += bins[static_cast<size_t>(b)];
    }
  }
  HCDIR("//PAWC", " ");
  return sum;
}

// Set 8's directories of the fit named by code, one per momentum point.
std::vector<std::string> set8_directories(int code) {
  std::string name;
  CSNAME(code, name);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  std::vector<std::string> dirs;
  for (int k = 1; k <= std::min(CSHSC8.I(1), 20); ++k)
    dirs.push_back(fortran::format("CSHIS8/PP", fortran::I(6, CSHSC8.I(1 + k))) + "/" + name);
  return dirs;
}

// Half the distance between the 16 % and 84 % points of a histogram of a
// hundred bins from -10 to 10, and its entries.
std::pair<double, double> core_of(const std::vector<double>& bins) {
  double n = 0;
  for (double b : bins) n += b;
  if (n <= 0) return {0, 0};
  auto at = [&](double q) {
    double c = 0;
    for (int b = 0; b < 100; ++b) {
      if (c + bins[b] >= q * n && bins[b] > 0) return -10 + 0.2 * (b + (q * n - c) / bins[b]);
      c += bins[b];
    }
    return 10.0;
  };
  return {(at(0.84) - at(0.16)) / 2, n};
}

// Set 9's significances: r-phi barrel 1, 2, their difference; z likewise.
const std::vector<int> kSet9 = {301, 302, 311, 321, 322, 331};

// Set C's counts of algorithm 4 (1091-1094: tracks with a true r-phi, z
// hit not given, with an r-phi, z hit given that is not the true one), as
// the bench counts them from CSGASS and CSHTRU: tracks in use with a first
// fit and an extrapolation into both barrels (the default cards cut no
// momentum).
void count_set_c(double* n) {
  for (int ct : zebra::bank::chain(zebra::bank::link(RCLINK.I(lk::kCS), 3))) {
    const int itrk = IQ(ct + 1);
    if (IQ(ct + 10) != 0 || zebra::bank::link(ct, 1) <= 0) continue;
    float xt[27];
    int s1 = 0, s2 = 0;
    CSGETE(itrk, 1, 0, xt, s1);
    CSGETE(itrk, 2, 0, xt, s2);
    if (s1 != 0 || s2 != 0) continue;
    bool missed[2] = {}, wrong[2] = {};
    for (int v = 0; v < 2; ++v)
      for (int b = 1; b <= 2; ++b) {
        int t = itrk, h = 0, e = 0, cheat = 0, truth = 0;
        CSGASS(4, b, t, h, v + 1, 1, e);
        CSHTRU(IQ(ct + 7), b, v + 1, cheat, truth);
        missed[v] = missed[v] || (truth > 0 && h == 0);
        wrong[v] = wrong[v] || (h > 0 && h != truth);
      }
    n[0] += missed[0], n[1] += missed[1], n[2] += wrong[0], n[3] += wrong[1];
  }
}

void BM_CsSetsRoad(benchmark::State& st, Sample s) {
  bench_sim::Width figures, counts;
  for (auto _ : st) {
    const std::string file = simulate(s);
    const std::string out = (raw_road::detail::scratch() / ("full" + std::to_string(s.seed) + ".fz")).string();
    job(s, file, kCentral, std::string(s.cards) + "QGBLK     'GNRL' 'CTRK' 'VRTX'\n*FILE 'DATA' 'OUT' 32 0 'X' ' ' '" + out + "'\n",
        true);
    const std::string cards = std::string(s.cards) + "CSINPUT   2\nCSBAT     'DFLT' 'HIST'\n";
    job(s, out, "CENTRAL   'CS'", cards + "CSHIST    '89'\n", false, 14, &figures, [] {
      bench_sim::Width w;
      // Set 8: the five pulls and the fits, of the first fit and of
      // algorithm 1's; set 9: the significances of algorithm 4's hits.
      for (int code : {10011, 1010011}) {
        double n = 0;
        for (const auto& h : summed(set8_directories(code), {551, 552, 553, 554, 555})) {
          const auto [core, entries] = core_of(h);
          w.add(core), n = std::max(n, entries);
        }
        w.add(n);
      }
      for (const auto& h : summed({"CSHIS9/ISI4"}, kSet9)) w.add(core_of(h).first);
      return w;
    });
    // Set C in a job of its own: its 608 histograms leave no room in the
    // histogram store for set 8's directories, booked later.
    double own[4] = {};
    job(s, out, "CENTRAL   'CS'", cards + "CSHIST    'C'\n", false, 14, &counts,
        [&own] {
          bench_sim::Width w;
          // Bin k of 1091-1094 holds the events with k.
          for (const auto& h : summed({"CSHISC/ISI4"}, {1091, 1092, 1093, 1094}, 25)) {
            double sum = 0;
            for (size_t k = 0; k < h.size(); ++k) sum += double(k) * h[k];
            w.add(sum);
          }
          for (double x : own) w.add(x);
          return w;
        },
        [&own] { count_set_c(own); });
  }
  if (figures.v.size() < 12 + std::size(kSet9) || counts.v.size() < 8) return;
  const char* fit[2] = {"first", "si"};
  for (int a = 0; a < 2; ++a) {
    for (int j = 0; j < 5; ++j)
      st.counters[std::string("set8_") + fit[a] + "_pull_" + raw_road::kParams[j]] = figures.v[6 * a + j];
    st.counters[std::string("set8_") + fit[a] + "_fits"] = figures.v[6 * a + 5];
  }
  for (size_t j = 0; j < std::size(kSet9); ++j)
    st.counters["set9_nsig_" + std::to_string(kSet9[j])] = figures.v[12 + j];
  const char* count[4] = {"missed_rphi", "missed_z", "wrong_rphi", "wrong_z"};
  for (int k = 0; k < 4; ++k) {
    st.counters[std::string("setc_") + count[k]] = counts.v[k];
    st.counters[std::string("own_") + count[k]] = counts.v[4 + k];
  }
}

const std::pair<const char*, Sample> kSetsSamples[] = {
    {"pions_1008", {Kind::Any, 1008, 200, 404, "GUN 'PI-'\nGUNP 2. 2.\nGUNTHETA 45. 135.\nGUNMULT 1\n", true}},
    {"muons_1008", {Kind::Any, 1008, 200, 405, "GUN 'MU-'\nGUNP 10. 10.\nGUNTHETA 45. 135.\nGUNMULT 1\n", true}},
    {"hadrons_1008", {Kind::Hadrons, 1008, 30, 402, "", true}},  // set 8 takes single tracks only
};
const bool kSetsRegistered = register_road("BM_CsSetsRoad", BM_CsSetsRoad, kSetsSamples);

const std::pair<const char*, Sample> kDstSamples[] = {
    {"muons_1008", {Kind::Muons, 1008, 100, 401}},
    {"hadrons_1008", {Kind::Hadrons, 1008, 30, 402}},
};
const bool kDstRegistered = register_road("BM_CsDstRoad", BM_CsDstRoad, kDstSamples);

}  // namespace two_jobs

// The DST road of the silicon swap: the first job writes the DST as
// BM_CsDstRoad's does (QGCS holds algorithm 4's refits), the second reads
// it without processors (QGTOSI 0: the installed cards' 'SX' would make
// the r-phi silicon version current on reading) and, on each event, takes
// d0 and z0 of every CTRK block with their errors, makes the silicon
// version current (QGTOSI "SI") and takes them again; between the two,
// QGSIZL improves the tracks as read with their silicon hits (which the
// DST's tracks carry only with CSOUTPUT 1: the _output samples). The truth
// is the first job's particle helix of the same track.
//   d0_pull_{nosi,sizl,si}, z0_pull_*  pull cores as read, improved, swapped,
//   d0_res_{nosi,sizl,si}_um, z0_res_*  residual cores,
//   d0_err_{nosi,sizl,si}_um, z0_err_*  median errors, sizl_changed the
//   share of matched tracks QGSIZL changed,
//   swapped  the share of matched tracks the swap changed, swap_fail the
//   events where QGTOSI gave an error (no QGCS tracks).
namespace swap {

constexpr int kWords = 14;  // event, track, (d0, var, z0, var) as read, after QGSIZL, swapped

void take(bench_sim::Width& out, int& failed) {
  int n = 0;
  QGNBLK("CTRK", n);
  const int32_t words[4] = {QGCRPA.JCD0, QGCRPA.JCEM33, QGCRPA.JCZ0, QGCRPA.JCEM55};
  auto read = [&](int k, double* v) {
    for (int j = 0; j < 4; ++j) {
      int iv = 0, oki = 0, okr = 0;
      float r = 0;
      QGFWRD("CTRK", k, 0, iv, oki, words[j], r, okr);
      v[j] = r;
    }
  };
  std::vector<std::array<double, kWords>> rows(static_cast<size_t>(n));
  for (int k = 1; k <= n; ++k) {
    rows[k - 1][0] = CRO.I(cro::kEvent), rows[k - 1][1] = k;
    read(k, &rows[k - 1][2]);
  }
  // The silicon improvement of the tracks as read (their SIH hit words).
  QGSIZL();
  for (int k = 1; k <= n; ++k) read(k, &rows[k - 1][6]);
  int ierr = 0;
  QGTOSI("SI", "  ", ierr);
  if (ierr != 0) ++failed;
  int m = 0;
  QGNBLK("CTRK", m);
  for (int k = 1; k <= std::min(n, m); ++k) read(k, &rows[k - 1][10]);
  for (const auto& r : rows)
    for (double x : r) out.add(x);
}

void BM_CsSwapRoad(benchmark::State& st, Sample s) {
  std::vector<two_jobs::Row> raw;
  bench_sim::Width taken;
  int failed = 0;
  for (auto _ : st) {
    const std::string file = simulate(s);
    const std::string out = (raw_road::detail::scratch() / ("sw" + std::to_string(s.seed) + ".fz")).string();
    raw = two_jobs::job(s, file, kCentral,
                        std::string(s.cards) + "QGBLK     'GNRL' 'CTRK' 'VRTX'\n*FILE 'DST'  'OUT' 31 0 'X' ' ' '" + out + "'\n",
                        true);
    bench_sim::Width local;
    two_jobs::job(s, out, "CENTRAL   ' '", std::string(s.cards) + "QGTOSI    0\n", false, 0, &taken,
                  [&] {
                    local.add(failed);
                    return local;
                  },
                  [&] { take(local, failed); });
  }
  if (taken.v.empty()) return;
  failed = static_cast<int>(taken.v.back());
  taken.v.pop_back();
  std::map<std::pair<int, int>, const two_jobs::Row*> truth;
  for (const auto& r : raw)
    if (r.known) truth[{r.event, r.track}] = &r;
  bench_sim::Width pull[3][2], res[3][2];
  std::vector<double> err[3][2];
  int matched = 0, changed = 0, improved = 0;
  for (size_t i = 0; i + kWords <= taken.v.size(); i += kWords) {
    const double* w = &taken.v[i];
    const auto it = truth.find({int(w[0]), int(w[1])});
    if (it == truth.end()) continue;
    ++matched;
    changed += w[10] != w[2] || w[12] != w[4];
    improved += w[6] != w[2] || w[8] != w[4];
    const double tv[2] = {it->second->tv[2], it->second->tv[4]};
    for (int a = 0; a < 3; ++a)
      for (int p = 0; p < 2; ++p) {
        const double x = w[2 + 4 * a + 2 * p], var = w[3 + 4 * a + 2 * p];
        res[a][p].add(x - tv[p]);
        if (var > 0) pull[a][p].add((x - tv[p]) / std::sqrt(var)), err[a][p].push_back(std::sqrt(var));
      }
  }
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  st.counters["tracks"] = matched;
  st.counters["swapped"] = matched ? double(changed) / matched : 0;
  st.counters["sizl_changed"] = matched ? double(improved) / matched : 0;
  st.counters["swap_fail"] = failed;
  const char* par[2] = {"d0", "z0"};
  const char* ver[3] = {"nosi", "sizl", "si"};
  for (int a = 0; a < 3; ++a)
    for (int p = 0; p < 2; ++p) {
      const std::string k = std::string(par[p]) + "_";
      st.counters[k + "pull_" + ver[a]] = pull[a][p].core();
      st.counters[k + "res_" + ver[a] + "_um"] = 1e4 * res[a][p].core();
      st.counters[k + "err_" + ver[a] + "_um"] = 1e4 * median(err[a][p]);
    }
}

const std::pair<const char*, Sample> kSwapSamples[] = {
    {"muons_1008", {Kind::Muons, 1008, 100, 401, "", true}},
    {"hadrons_1008", {Kind::Hadrons, 1008, 30, 402, "", true}},
    // The central tracks carry their silicon hits (SIH words) for QGSIZL.
    {"muons_1008_output", {Kind::Muons, 1008, 100, 401, "", true, "CSOUTPUT  1 1\n"}},
    {"hadrons_1008_output", {Kind::Hadrons, 1008, 30, 402, "", true, "CSOUTPUT  1 1\n"}},
};
const bool kSwapRegistered = register_road("BM_CsSwapRoad", BM_CsSwapRoad, kSwapSamples);

}  // namespace swap


}  // namespace road

namespace {

std::string sink;
xtavo_test::SiGeometry geometry;

void setup() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  xtavo_test::start_job(xtavo_test::Start::Dst, &sink);
  RECNTL.I(rec::kLimitS) = -2;
  CTINIT();
  CSINIR();
  csff_i(csff::kPatrec, 1) = 2;
  CSSETR();
}

int bank(int sup, int j, const char* id, int nl, int nd) {
  return xtavo_test::SiGeometry::bank(sup, j, id, nl, nd, ixevent());
}

// An event of n tracks spread in azimuth, each with its silicon hits.
void event(int n) {
  xtavo_test::new_event();
  CRO.I(cro::header(hword::kExpt)) = CRO.I(cro::kExperiment) = 7;
  CRO.I(cro::header(hword::kRun)) = CRO.I(cro::kRun) = 9000;
  if (!zebra::bank::live(zebra::bank::down(RCLINK.I(lk::kDAC), 20))) geometry.book();
  CSZEBR();
  int32_t& ct = RCLINK.I(lk::kCT);
  ct = bank(RCLINK.I(lk::kCD), 4, "CT  ", n, 1);
  IQ(ct + 1) = n;
  RCLINK.I(lk::kSI) = bank(RCLINK.I(lk::kCD), 8, "SI  ", 5, 4);
  for (int t = 1; t <= n; ++t) {
    const float h[5] = {(t % 2 ? 1 : -1) * 0.002f, 0.3f + 6.2831853f * float(t) / float(n), 0.005f,
                        0.4f * std::sin(float(t)), 0.2f};
    const int l = bank(RCLINK.I(lk::kCT), t, "CTTS", 4, 48);
    IQ(l + 1) = t, IQ(l + 3) = 100, IQ(l + 4) = 40, IQ(l + 6) = 40;
    for (int k = 0; k < 5; ++k) Q(l + 11 + k) = h[k];
    const int diag[5] = {0, 2, 5, 9, 14};
    const float var[5] = {1e-8f, 1e-6f, 1e-3f, 1e-5f, 0.05f};
    for (int k = 0; k < 5; ++k) Q(l + 16 + diag[k]) = var[k];
    Q(l + 39) = 1.0f, Q(l + 41) = h[3], Q(l + 42) = h[4], Q(l + 43) = var[3], Q(l + 45) = var[4];
    for (int b = 0; b < 2; ++b) {
      const float r = float(geometry.radius[b]);
      float p[6];
      int ist = 0;
      QWEXRD(r * r, 500, h, p, ist);
      const int hit = bank(RCLINK.I(lk::kSI), 1, "SIHI", 0, 15);
      IQ(hit + 1) = 1000 * (50 + t) + b, IQ(hit + 2) = 1 + b * 4;
      Q(hit + 4) = p[0], Q(hit + 5) = p[1], Q(hit + 6) = p[2], Q(hit + 12) = std::atan2(p[1], p[0]);
      Q(hit + 13) = 0.001f, Q(hit + 14) = 99;
      const int x = bank(RCLINK.I(lk::kSI), 4, "SIHX", 0, 20);
      IQ(x + 1) = IQ(hit + 1);
    }
  }
  CSCXUS.input = 1;
}

void stages(int upto) {
  CSZEBR();
  CSCTRK();
  if (upto >= 2) CSFITT(1);
  if (upto >= 3) CSXTRP();
  if (upto >= 4) CSPATR();
  if (upto >= 5) CSFITT(2);
}

void BM_CsStages(benchmark::State& state) {
  setup();
  event(int(state.range(0)));
  for (auto _ : state) stages(int(state.range(1)));
  state.counters["tracks"] = double(state.range(0));
}
// (tracks, last stage: 1 selection, 2 first fit, 3 extrapolation,
// 4 association, 5 refit)
BENCHMARK(BM_CsStages)->ArgsProduct({{2, 20}, {1, 2, 3, 4, 5}})->Unit(benchmark::kMicrosecond);

}  // namespace
