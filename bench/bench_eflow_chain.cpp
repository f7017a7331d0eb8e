// The energy flow and the matching kernel on the simulation program's raw
// files through the reconstruction chain: the program runs the central
// detector (CV, CJ, CZ, CT, CE), the presampler and lead glass (PB, EB, EE,
// EM) and the hadron calorimeter (HB, HE, HM), its DST stage makes the
// GNRL, CTRK, ECAL and HCAL blocks (the second argument 1: also CA after
// CE and the muon chambers MB, ME, MM with the MUON blocks), and after
// every event GCE per matching
// method (0, 1, 2) and MTKRN per road (default, MT300) run on those blocks
// (MTKRN on the tracks and clusters that pass the package's checks).
// Per sample class (multihadrons and tau pairs at 91.2 GeV, muon pairs,
// Bhabhas, multihadrons at 200 GeV): the visible energy over the generated
// visible energy (stable particles but neutrinos), mean and width, of each
// method and road beside the plain sum of all tracks and clusters
// (evis_plain_*), the time of each routine per event, and the track-cluster
// links of methods 1 and 2 and of both roads against the true links.
//
// True links: a DST track's particle is the one that gave 70 % of its
// jet-chamber hits (the CT track of the same helix). An ECAL cluster's
// particles: each particle of the truth banks EBMC and EEMC (electrons and
// photons: the simulated glass holds no hadron showers) goes to the cluster
// nearest its entry within 0.12 rad, and those that gave 30 % or more of
// the energy so gathered (the largest always) are the cluster's. An HCAL
// cluster's particle: the one of HCMT whose entry at the iron lies nearest,
// within 0.35 rad. A track and a cluster are truly linked when the track's
// particle is among the cluster's. track_eff: the tracks with a true link
// of which one or more was found, over the tracks with a true link;
// link_eff: true links found over true links;
// link_fakes: found links that are not true over found links.
#include <benchmark/benchmark.h>

#include "bench/raw_road.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "physics/eflow/eflow.hpp"
#include "physics/eflow/mt.hpp"
#include "tools/rawsim/eb.hpp"
#include "tools/rawsim/ee.hpp"
#include "tools/rawsim/hc.hpp"

namespace {

using raw_road::detail::down;
using raw_road::detail::Moments;
using raw_road::detail::generated_visible;

// Plain data only: the figures cross a pipe from the child process.
// Track-cluster links: true ones, found ones, found ones that are true;
// per calorimeter (0 ECAL, 1 HCAL).
struct Links {
  int truth[2] = {}, found[2] = {}, good[2] = {};
  // Tracks with a true link, and those of them with one found.
  int tracks = 0, tracks_found = 0;
};

struct Figures {
  int events = 0, measured = 0, gc_failed = 0, mt_failed = 0;
  int ct_with_particle = 0;  // DST tracks given a true particle
  Links gc_links[2], mt_links[2];  // methods 1 and 2; default road and MT300
  double tracks = 0, ecal = 0, hcal = 0;  // blocks summed over the events measured
  Moments plain, gc[3], mt[2];
  double gc_seconds[3] = {}, mt_seconds[2] = {};
};

float real_word(const char* block, int k, int j) {
  int ival = 0, oki = 0, okr = 0;
  float r = 0;
  QGFWRD(block, k, 1, ival, oki, j, r, okr);
  return r;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The space angle between two directions.
double angle(double t1, double p1, double t2, double p2) {
  const double c = std::sin(t1) * std::sin(t2) * std::cos(p1 - p2) + std::cos(t1) * std::cos(t2);
  return std::acos(std::clamp(c, -1.0, 1.0));
}

struct Deposit {
  int particle = 0;  // TREE index
  double theta = 0, phi = 0, e = 0;
};

// The calorimeters' truth: the particles' deposits where they entered.
// calo 0: EBMC and EEMC, 1: HCMT.
std::vector<Deposit> deposits(int calo) {
  std::vector<Deposit> v;
  const int lh = down(down(down(RCLINK.I(lk::kREV), 1), 2), 4);
  if (calo == 0) {
    const int leb = down(lh, rawsim::kEbTruthLink);
    if (zebra::bank::nd(leb) >= 2)
      for (int i = 0, np = int(Q(leb + 1)); i < np; ++i) {
        const float* w = &Q(leb + 3 + rawsim::kEbTruthWords * i);
        if (w[9] <= 0) continue;
        // Where it entered the barrel face, as the cluster is seen.
        v.push_back({int(w[1]), std::atan2(std::hypot(w[5], w[6]), w[7]), std::atan2(w[6], w[5]), w[9]});
      }
    const int lee = down(lh, rawsim::kEeTruthLink);
    if (zebra::bank::nd(lee) >= 2)
      for (int i = 0, np = int(Q(lee + 1)); i < np; ++i) {
        const float* w = &Q(lee + 3 + rawsim::kEeTruthWords * i);
        if (w[7] > 0) v.push_back({int(w[1]), w[3], w[4], w[7]});
      }
    return v;
  }
  const int l = down(lh, rawsim::hc::kTruthLink);
  if (!zebra::bank::live(l)) return v;
  for (int i = 0; i < IQ(l + 1); ++i) {
    const int w = l + 4 + rawsim::hc::kParticleWords * i;
    const double x = IQ(w + 5), y = IQ(w + 6), z = IQ(w + 7), e = 1e-3 * IQ(w + 9);
    if (e > 0 && IQ(w + 8) != 0) v.push_back({IQ(w + 1), std::atan2(std::hypot(x, y), z), std::atan2(y, x), e});
  }
  return v;
}

// Per cluster (from 1) the particles that gave most of its energy.
std::vector<std::set<int>> owners(int calo, int n) {
  const char* block = calo == 0 ? "ECAL" : "HCAL";
  const int jt = calo == 0 ? QGERPA.JETHET : QGHRPA.JHTHET, jp = calo == 0 ? QGERPA.JEPHI : QGHRPA.JHPHI;
  const double cone = calo == 0 ? 0.12 : 0.35;
  std::vector<double> th(size_t(n) + 1), ph(size_t(n) + 1);
  for (int k = 1; k <= n; ++k) th[size_t(k)] = real_word(block, k, jt), ph[size_t(k)] = real_word(block, k, jp);
  std::vector<std::map<int, double>> got(size_t(n) + 1);
  const std::vector<Deposit> dep = deposits(calo);
  std::vector<std::set<int>> v(size_t(n) + 1);
  if (calo == 1) {
    // The HCAL's clusters are small (a few towers) and a hadron's shower
    // spreads over several: each cluster goes to the particle whose entry
    // lies nearest.
    for (int k = 1; k <= n; ++k) {
      int best = 0;
      double dmin = cone;
      for (const Deposit& d : dep) {
        const double a = angle(d.theta, d.phi, th[size_t(k)], ph[size_t(k)]);
        if (a < dmin) dmin = a, best = d.particle;
      }
      if (best > 0) v[size_t(k)].insert(best);
    }
    return v;
  }
  for (const Deposit& d : dep) {
    int best = 0;
    double dmin = cone;
    for (int k = 1; k <= n; ++k) {
      const double a = angle(d.theta, d.phi, th[size_t(k)], ph[size_t(k)]);
      if (a < dmin) dmin = a, best = k;
    }
    if (best > 0) got[size_t(best)][d.particle] += d.e;
  }
  for (int k = 1; k <= n; ++k) {
    double sum = 0, top = 0;
    int largest = 0;
    for (const auto& [p, e] : got[size_t(k)]) {
      sum += e;
      if (e > top) top = e, largest = p;
    }
    for (const auto& [p, e] : got[size_t(k)])
      if (e >= 0.3 * sum || p == largest) v[size_t(k)].insert(p);
  }
  return v;
}

// Per DST track (from 1) its true particle, 0 for none: the CT track of the
// same helix matched by its jet-chamber hits.
std::vector<int> track_particles(int nct) {
  std::vector<int> v(size_t(nct) + 1, 0);
  const raw_road::detail::Truth t = raw_road::detail::event_truth(false);
  const std::vector<rawsim::truth::Track> cj = bench_sim::cj_tracks();
  std::vector<std::array<bool, 2>> links;
  const std::vector<rawsim::truth::Track> tracks = raw_road::detail::central_tracks(cj, links);
  rawsim::truth::Options o;
  o.min_hits = 20;
  const rawsim::truth::Summary m = rawsim::truth::match(t.hits, tracks, t.helix, o);
  for (int k = 1; k <= nct; ++k) {
    const double phi0 = real_word("CTRK", k, QGCRPA.JCPHI0), tanl = real_word("CTRK", k, QGCRPA.JCTLAM);
    for (const rawsim::truth::Match& x : m.matches) {
      const rawsim::truth::Track& tr = tracks[size_t(x.track)];
      if (tr.alternative || x.fake || x.particle <= 0) continue;
      if (std::abs(std::remainder(tr.h.phi0 - phi0, 2 * fortran::pi<double>)) < 2e-3 && std::abs(tr.h.tanl - tanl) < 2e-3) {
        v[size_t(k)] = x.particle;
        break;
      }
    }
  }
  return v;
}

// The links found (track block, calorimeter, cluster block) against the true ones.
void count_links(Links& l, const std::vector<int>& particle, const std::vector<std::set<int>> (&own)[2],
                 const std::set<std::array<int, 3>>& found) {
  for (int c = 0; c < 2; ++c)
    for (size_t t = 1; t < particle.size(); ++t)
      for (size_t k = 1; k < own[c].size(); ++k)
        if (particle[t] > 0 && own[c][k].count(particle[t])) ++l.truth[c];
  std::set<int> linked, got;
  for (size_t t = 1; t < particle.size(); ++t)
    for (int c = 0; c < 2; ++c)
      for (size_t k = 1; k < own[c].size(); ++k)
        if (particle[t] > 0 && own[c][k].count(particle[t])) linked.insert(int(t));
  for (const auto& [t, c, k] : found) {
    ++l.found[c];
    if (linked.count(t) && size_t(k) < own[c].size() && own[c][size_t(k)].count(particle[size_t(t)])) got.insert(t);
    if (t >= 1 && size_t(t) < particle.size() && k >= 1 && size_t(k) < own[c].size() && particle[size_t(t)] > 0 &&
        own[c][size_t(k)].count(particle[size_t(t)]))
      ++l.good[c];
  }
  l.tracks += int(linked.size());
  l.tracks_found += int(got.size());
}

void measure(Figures& f) {
  static bool ready = false;
  if (!ready) {
    // The packages' set-up, unless the job made it.
    if (GCCOM.I(gccom::kInitDone) != gccom::kInitMark) GCINIT();
    if (GCCOM.I(gccom::kSetrDone) != gccom::kSetrMark) GCSETR();
    MTINIT();
    ready = true;
  }
  const double truth = generated_visible();
  if (!(truth > 0)) return;
  int nct = 0, nec = 0, nhc = 0;
  QGNBLK("CTRK", nct);
  QGNBLK("ECAL", nec);
  QGNBLK("HCAL", nhc);
  double plain = 0;
  for (int k = 1; k <= nct; ++k) {
    const double p = real_word("CTRK", k, QGCRPA.JCP);
    plain += std::sqrt(p * p + 0.0195);
  }
  for (int k = 1; k <= nec; ++k) plain += real_word("ECAL", k, QGERPA.JEE);
  for (int k = 1; k <= nhc; ++k) plain += real_word("HCAL", k, QGHRPA.JHE);
  ++f.measured;
  f.tracks += nct, f.ecal += nec, f.hcal += nhc;
  f.plain.add(plain / truth);
  const std::vector<int> particle = track_particles(nct);
  for (int k = 1; k <= nct; ++k) f.ct_with_particle += particle[size_t(k)] > 0;
  const std::vector<std::set<int>> own[2] = {owners(0, nec), owners(1, nhc)};
  static const char* kOpt[3] = {"NFS", "DFS", "MFS"};
  for (int m = 0; m < 3; ++m) {
    float p[4] = {};
    const auto t0 = std::chrono::steady_clock::now();
    GCE(p, kOpt[m]);
    f.gc_seconds[m] += seconds_since(t0);
    if (GCEFN1.I(gcefn1::kStatus) != 0) {
      ++f.gc_failed;
      continue;
    }
    f.gc[m].add(p[3] / truth);
    if (m == 0) continue;
    // The matching tables of the call: CT item to EC and HC item.
    std::set<std::array<int, 3>> found;
    for (int i = 1; i <= GCEFN1.I(gcefn1::items(1)); ++i) {
      const int t = GCEFN1.I(gcefn1::item_block(1, i));
      const int e = GCMCOM.I(gcmcom::ct_ec(i)), h = GCMCOM.I(gcmcom::ct_hc(i));
      if (e > 0) found.insert({t, 0, GCEFN1.I(gcefn1::item_block(2, e))});
      if (h > 0) found.insert({t, 1, GCEFN1.I(gcefn1::item_block(3, h))});
    }
    count_links(f.gc_links[m - 1], particle, own, found);
  }
  // The kernel's objects chosen as its callers choose them: the package's
  // checks of tracks and clusters, the momentum limit from the event's
  // beam energy.
  MTPMX();
  std::vector<int32_t> ct, ec, hc;
  for (int k = 1, ok = 0; k <= nct; ++k)
    if (MTCTCK(k, ok), ok == 1) ct.push_back(k);
  for (int k = 1, ok = 0; k <= nec; ++k)
    if (MTECCK(k, ok), ok == 1) ec.push_back(k);
  for (int k = 1, ok = 0; k <= nhc; ++k)
    if (MTHCCK(k, ok), ok == 1) hc.push_back(k);
  const int nmt[3] = {int(ct.size()), int(ec.size()), int(hc.size())};
  std::vector<float> pout(5 * 900);
  std::vector<int32_t> iout(2 * 900);
  for (int road = 0; road < 2; ++road) {
    MT300C.I(mt::kRoad300) = road;
    int nout = 0, ierr = 0;
    const auto t0 = std::chrono::steady_clock::now();
    MTKRN(nmt[0], ct.data(), nmt[1], ec.data(), nmt[2], hc.data(), 0, nullptr, 0, nullptr, nout, pout, iout, ierr);
    f.mt_seconds[road] += seconds_since(t0);
    if (ierr != 0) {
      ++f.mt_failed;
      continue;
    }
    double e = 0;
    for (int k = 0; k < nout; ++k) e += pout[size_t(5 * k + 3)];
    f.mt[road].add(e / truth);
    // The clusters assigned to each track (whole or in part): entry k the
    // k-th listed ECAL cluster, 10000 + k the k-th listed HCAL one.
    std::set<std::array<int, 3>> found;
    for (int t = 1; t <= std::min(nmt[0], mt::kMaxCt); ++t)
      for (int j = 1; j <= std::min(MTCTCL.I(mt::nct_asg(t)), mt::kMaxCan); ++j) {
        const int a = std::abs(MTCTCL.I(mt::ct_asg(j, t)));
        const int c = a > 10000 ? 1 : 0, k = c == 1 ? a - 10000 : a;
        const std::vector<int32_t>& list = c == 1 ? hc : ec;
        if (k >= 1 && size_t(k) <= list.size()) found.insert({ct[size_t(t - 1)], c, list[size_t(k - 1)]});
      }
    count_links(f.mt_links[road], particle, own, found);
  }
  MT300C.I(mt::kRoad300) = 0;
}

struct Case {
  const char* label;
  const char* kind;
  const char* ecm;
};
const Case kCases[5] = {{"hadrons", "hadrons", "91.2"},
                        {"taus", "taus", "91.2"},
                        {"muons", "muons", "91.2"},
                        {"bhabhas", "electrons", "91.2"},
                        {"hadrons_200", "hadrons", "200"}};

// full: the track-calorimeter association CA after CE, which gives the DST
// tracks their ECAL and HCAL links (JCIECA, JCIHCA: method 1's matching),
// and the muon chambers with their MUON blocks (the muon identification of
// the GC items).
Figures chain(int kind, bool full, int events) {
  const Case& c = kCases[kind];
  const std::string file = (raw_road::detail::scratch() / (std::string("eflow_") + c.label + ".fz")).string();
  Figures f;
  f.events = raw_road::detail::road_of(
      std::string("--class ") + c.kind + " --ecm " + c.ecm + " --events " + std::to_string(events) +
          " --seed 17 --chambers CV,JC,CZ,PB,EB,EE,HC" + (full ? ",MB,ME" : ""),
      file,
      std::string("CENTRAL   'CV' 'CJ' 'CZ' 'CT' 'CE'") + (full ? " 'CA'" : "") +
          "\nECAL      'PB' 'EB' 'EE' 'EM'\nHCAL      'HB' 'HE' 'HM'\n" +
          (full ? "MUON      'MB' 'ME' 'MM'\nQGBLK     'GNRL' 'CTRK' 'ECAL' 'HCAL' 'MUON'"
                : "QGBLK     'GNRL' 'CTRK' 'ECAL' 'HCAL'"),
      events, [&f] { measure(f); });
  return f;
}

void BM_EflowChain(benchmark::State& st) {
  const int kind = static_cast<int>(st.range(0));
  const bool full = st.range(1) != 0;
  Figures f;
  for (auto _ : st) {
    const int rc = raw_road::detail::in_child(
        [kind, full](int fd) {
          const Figures g = chain(kind, full, 60);
          return raw_road::detail::put(fd, &g, sizeof g);
        },
        [&f](int fd) { return raw_road::detail::get(fd, &f, sizeof f); });
    if (rc != 0) f = Figures{};
  }
  st.SetLabel(std::string(kCases[kind].label) + (full ? " with CA and muons" : ""));
  const double n = f.measured > 0 ? f.measured : 1;
  st.counters["events"] = f.events;
  st.counters["measured"] = f.measured;
  st.counters["tracks_per_event"] = f.tracks / n;
  st.counters["ecal_per_event"] = f.ecal / n;
  st.counters["hcal_per_event"] = f.hcal / n;
  st.counters["gc_failed"] = f.gc_failed;
  st.counters["mt_failed"] = f.mt_failed;
  st.counters["evis_plain_mean"] = f.plain.mean();
  st.counters["evis_plain_width"] = f.plain.width();
  for (int m = 0; m < 3; ++m) {
    const std::string c = "evis_gc" + std::to_string(m);
    st.counters[c + "_mean"] = f.gc[m].mean();
    st.counters[c + "_width"] = f.gc[m].width();
    st.counters["gc" + std::to_string(m) + "_us_per_event"] = 1e6 * f.gc_seconds[m] / n;
  }
  const char* const road[2] = {"mt_default", "mt300"};
  for (int r = 0; r < 2; ++r) {
    st.counters[std::string("evis_") + road[r] + "_mean"] = f.mt[r].mean();
    st.counters[std::string("evis_") + road[r] + "_width"] = f.mt[r].width();
    st.counters[std::string(road[r]) + "_us_per_event"] = 1e6 * f.mt_seconds[r] / n;
  }
  st.counters["ct_with_particle"] = f.tracks > 0 ? f.ct_with_particle / f.tracks : 0;
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
  auto links = [&](const std::string& name, const Links& l) {
    const char* const calo[2] = {"_ec", "_hc"};
    for (int c = 0; c < 2; ++c) {
      st.counters[name + "_link_eff" + calo[c]] = ratio(l.good[c], l.truth[c]);
      st.counters[name + "_link_fakes" + calo[c]] = ratio(l.found[c] - l.good[c], l.found[c]);
    }
    st.counters[name + "_link_eff"] = ratio(l.good[0] + l.good[1], l.truth[0] + l.truth[1]);
    st.counters[name + "_link_fakes"] = ratio(l.found[0] + l.found[1] - l.good[0] - l.good[1], l.found[0] + l.found[1]);
    st.counters[name + "_track_eff"] = ratio(l.tracks_found, l.tracks);
  };
  links("gc1", f.gc_links[0]);
  links("gc2", f.gc_links[1]);
  links("mt_default", f.mt_links[0]);
  links("mt300", f.mt_links[1]);
  st.counters["true_links_per_event"] = ratio(f.gc_links[0].truth[0] + f.gc_links[0].truth[1], n);
}

BENCHMARK(BM_EflowChain)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->ArgNames({"sample", "full"})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
