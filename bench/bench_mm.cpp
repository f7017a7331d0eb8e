// The muon matching on simulated events: the simulation's barrel and
// end-cap chambers fed from the same swum particles, MBBAT, MEBAT and MMBAT
// per event. Samples: muon pairs in the barrel, in the barrel/end-cap
// overlap and in the end caps (40 GeV), pions of 2-20 GeV (punch-through
// and decays in flight), multihadrons, and cosmic muons of 10-50 GeV whose
// two legs (above and below their closest approach to the beam, up to 30 cm
// from it) are swum outwards; muon pairs through the pole tips (cos theta
// 0.90-0.97), whose strips the pole-tip processor makes candidates of.
//
// Times (BM_MuonGroup): MMBAT per event against MBBAT and MEBAT of the same
// events. Figures (BM_MmFigures, once per sample): per true muon the MM
// track nearest its direction (within 0.1 rad, on its side of the
// detector), counted by code; the
// chi-square of the true barrel/end-cap joins (code 22) from MMJPRO, whose
// mean a chi-square of 4 degrees of freedom would put at 4, and of every
// barrel/end-cap track pair near one muon, joined or not, with the fraction
// above the joining cut; MM tracks with a chamber part near no true muon
// per event; per true muon the pole-tip candidates near it (hp_candidates),
// and those merged into its track (hp_merged). The hadron calorimeter's own
// candidates (HB code 200, HE code 20000) from the simulation's iron and
// strips through HBBAT and HEBAT: per sample the candidates per event, and
// per true muon those merged into the chamber track of the same muon
// (hb_right, he_right), made by one muon and merged into another one's
// track (hb_wrong_other_muon; a cosmic's two legs lie on one line, which
// crosses the candidate's radius on both sides), made by no muon and merged
// (hb_wrong_no_muon), left alone near a muon (hb_alone) and left alone
// near none (hb_fakes, he_fakes, per event); a candidate's muon is
// the one within 0.15 rad of its direction (HB) or of its position seen
// from the origin (HE).
#include <benchmark/benchmark.h>

#include "bench/raw_road.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "bench/hc_event.hpp"
#include "calorimetry/hadron/hp.hpp"
#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "muon/mb/mb.hpp"
#include "muon/me/me.hpp"
#include "muon/mm/mm.hpp"
#include "testing/banks.hpp"
#include "testing/hadron_run.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/hc.hpp"
#include "tools/rawsim/hp.hpp"
#include "tools/rawsim/mb.hpp"
#include "tools/rawsim/me.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/samples/samples.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using namespace zebra::bank;
using xtavo_test::book_words;

std::string g_sink;
constexpr int kEvents = 200;
constexpr int kSamples = 7;
const char* kSampleNames[kSamples] = {"barrel", "overlap", "endcap", "pions", "multihadrons", "cosmics", "poletips"};

struct Event {
  std::vector<int32_t> mbra, mblc, mera;
  std::vector<int32_t> hpra[4];  // pole-tip towers and strips of pole 1, of pole 2
  bench_hc::Words hc;
  std::vector<rawsim::Vec3> muons;  // directions of the muons reaching the chambers
};

// The data words of the bank at l.
std::vector<int32_t> words(int l) { return live(l) ? std::vector<int32_t>(&IQ(l + 1), &IQ(l + 1) + nd(l)) : std::vector<int32_t>{}; }

// The inner swim as the simulation program has it with outer chambers: to
// |z| 210 cm, the front of the pole tips and the end-cap iron's reach.
rawsim::SwimConfig outer_swim(bool scatter) {
  rawsim::SwimConfig sc;
  sc.scatter = scatter, sc.zmax = 210;
  return sc;
}

// A particle of momentum p along the unit vector d from x0, unscattered.
rawsim::Trajectory leg(const rawsim::Vec3& x0, const rawsim::Vec3& d, double p, double q, double mass, int index) {
  const rawsim::SwimConfig sc = outer_swim(false);
  rawsim::Trajectory t = rawsim::swim_one_mass(x0, {p * d.x, p * d.y, p * d.z}, q, mass, 1e30, sc);
  t.particle = index;
  return t;
}

rawsim::Trajectory particle(double phi, double cth, double p, double q, double mass, int index) {
  const double sth = std::sqrt(1 - cth * cth);
  return leg({0, 0, 0}, {sth * std::cos(phi), sth * std::sin(phi), cth}, p, q, mass, index);
}

// The generator's record of the swum muons and pions, for the chambers that
// read it.
samples::Event tree_of(const std::vector<rawsim::Trajectory>& tr) {
  samples::Event ev;
  for (const rawsim::Trajectory& t : tr) {
    samples::Particle q;
    const bool muon = std::fabs(t.mass - 0.10566) < 0.01;
    q.pid = muon ? (t.q > 0 ? -13 : 13) : (t.q > 0 ? 211 : -211), q.q = t.q, q.mass = t.mass;
    const rawsim::Vec3 x = t.at(0), d = t.dir(0);
    q.x0 = {x.x, x.y, x.z};
    q.p = {t.p * d.x, t.p * d.y, t.p * d.z, std::sqrt(t.p * t.p + t.mass * t.mass)};
    ev.tree.push_back(q);
  }
  return ev;
}

// A cosmic muon coming down within 45 degrees of the vertical: its lower leg
// as it goes, its upper leg outwards with the opposite charge.
std::vector<rawsim::Trajectory> cosmic() {
  const double cz = 0.7071 + (1 - 0.7071) * samples::uniform(), sz = std::sqrt(1 - cz * cz);
  const double psi = 2 * M_PI * samples::uniform();
  const rawsim::Vec3 down{sz * std::cos(psi), -cz, sz * std::sin(psi)}, up{-down.x, -down.y, -down.z};
  const rawsim::Vec3 x0{60 * samples::uniform() - 30, 0, 200 * samples::uniform() - 100};
  const double p = 10 + 40 * samples::uniform(), q = samples::uniform() < 0.5 ? -1 : 1;
  return {leg(x0, down, p, q, 0.10565839, 1), leg(x0, up, p, -q, 0.10565839, 2)};
}

std::vector<rawsim::Trajectory> generated(int kind, samples::Generator& gen, samples::Event& tree) {
  const double phi = 2 * M_PI * samples::uniform();
  const double lo[7] = {0.0, 0.55, 0.80, 0, 0, 0, 0.90}, hi[7] = {0.55, 0.78, 0.90, 0, 0, 0, 0.97};
  if (kind < 3 || kind == 6) {
    const double cth = lo[kind] + (hi[kind] - lo[kind]) * samples::uniform();
    return {particle(phi, cth, 40, 1, 0.10565839, 1), particle(phi + M_PI, -cth, 40, -1, 0.10565839, 2)};
  }
  if (kind == 3) {
    const double cth = 1.8 * samples::uniform() - 0.9;
    return {particle(phi, cth, 2 + 18 * samples::uniform(), 1, 0.13957, 1)};
  }
  if (kind == 5) return cosmic();
  tree = gen.next(samples::Kind::Hadrons);
  return rawsim::swim(tree, outer_swim(true));
}

const std::vector<Event>& events(int kind) {
  static std::vector<Event> ev[kSamples];
  static bool ready = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    RECNTL.I(rec::kLimitS) = -2;
    CRO.I(cro::kExperiment) = 1005;
    MBINIT();
    MEINIT();
    MESETR();
    MMINIT();
    MEGINI();
    CRO.I(cro::header(hword::kExpt)) = 1005;
    xtavo_test::hadron_run();
    HPINIT();
    HPSETR();
    HPCALR();
    RMARIN(71, 0, 0);
    rawsim::MbSimConfig mcfg;
    mcfg.on = true;
    rawsim::mb::MbChamber mb(mcfg);
    if (!live(RCLINK.I(lk::kDAC))) {
      int32_t l = 0;
      MZBOOK(ixcons(), l, RCLINK.I(lk::kRCO), -3, "DAC ", 23, 23, 23, 2, 0);
      RCLINK.I(lk::kDAC) = l;
    }
    mb.book_constants();
    MBCFIL();
    rawsim::me::Config ecfg;
    ecfg.on = true;
    rawsim::me::MeChamber me(ecfg);
    rawsim::hp::Config hcfg{.on = true};
    hcfg.experiment = 1005;
    rawsim::hp::HpChamber hp(hcfg);
    rawsim::hc::HcChamber hc(rawsim::hc::Config{.on = true, .experiment = 1005});
    samples::Generator gen{samples::Config{}};
    for (int kind = 0; kind < kSamples; ++kind)
      for (int e = 0; e < kEvents; ++e) {
        samples::Event tree;
        std::vector<rawsim::Trajectory> tr = generated(kind, gen, tree);
        if (kind != 4) tree = tree_of(tr);
        rawsim::Counters n;
        mb.simulate(tr, n);
        me.simulate(tr, n);
        hc.see_event(tree), hc.simulate(tr, n);
        if (kind == 6) hp.see_event(tree), hp.simulate(tr, n);
        xtavo_test::new_event();
        RCLINK.I(lk::kDA) = book_words("DA  ", RCLINK.I(lk::kREV), 3, {}, 23);
        mb.book(RCLINK.I(lk::kDA), 0);
        if (kind == 6) hp.book(RCLINK.I(lk::kDA), 0);
        const int lra = link(RCLINK.I(lk::kDA), 12);
        Event x{words(lra), words(link(lra, 3)), me.mera(), {}, bench_hc::words(hc), {}};
        const int lhp = link(RCLINK.I(lk::kDA), 11);
        for (int j = 0; j < 4 && kind == 6; ++j) x.hpra[j] = words(link(lhp, j + 1));
        // The muons (prompt or from decays) that left the inner volume.
        for (const rawsim::mb::OuterTrack& o : mb.outer())
          if (o.muon && !o.t.empty()) x.muons.push_back(o.t.front());
        for (const rawsim::Trajectory& t : tr)
          if (std::fabs(t.mass - 0.10566) < 0.01 && !t.seg.empty() && std::fabs(t.dir(t.length()).z) > 0.6) {
            const rawsim::Vec3 d = t.dir(t.length());
            bool seen = false;
            for (const rawsim::Vec3& m : x.muons) seen = seen || m.x * d.x + m.y * d.y + m.z * d.z > 0.99;
            if (!seen) x.muons.push_back(d);
          }
        ev[kind].push_back(x);
      }
    return true;
  }();
  (void)ready;
  return ev[kind];
}

void read_event(const Event& e) {
  xtavo_test::new_event();
  RCLINK.I(lk::kDA) = book_words("DA  ", RCLINK.I(lk::kREV), 3, {}, 23);
  if (!live(RCLINK.I(lk::kMU))) RCLINK.I(lk::kMU) = book_words("MU  ", RCLINK.I(lk::kREV), 7, {0, 0}, 3);
  const int lra = book_words("MBRA", RCLINK.I(lk::kDA), 12, e.mbra, 6);
  if (!e.mblc.empty()) book_words("MBLC", lra, 3, e.mblc);
  book_words("MERA", RCLINK.I(lk::kDA), 13, e.mera);
  bench_hc::book(e.hc);
  if (e.hpra[0].empty() && e.hpra[1].empty() && e.hpra[2].empty() && e.hpra[3].empty()) return;
  const int ra = xtavo_test::book(RCLINK.I(lk::kDA), 11, "HPRA", 4, 64);
  const char* names[4] = {"HPRT", "HPRS", "HPLT", "HPLS"};
  for (int j = 0; j < 4; ++j) book_words(names[j], ra, j + 1, e.hpra[j]);
}

void BM_MuonGroup(benchmark::State& st) {
  const auto& ev = events(static_cast<int>(st.range(0)));
  const int which = static_cast<int>(st.range(1));
  size_t k = 0;
  for (auto _ : st) {
    st.PauseTiming();
    read_event(ev[k++ % ev.size()]);
    if (which == 2) MBBAT(), MEBAT(), HPBAT(), bench_hc::run();
    st.ResumeTiming();
    if (which == 0) MBBAT();
    if (which == 1) MEBAT();
    if (which == 2) MMBAT();
  }
  st.SetLabel(std::string(kSampleNames[st.range(0)]) + (which == 0 ? " MBBAT" : which == 1 ? " MEBAT" : " MMBAT"));
  g_sink.clear();
}

// The muon (index into muons) a chamber track or a calorimeter candidate
// points at, -1 for none: a chamber track by its direction on its side of
// the detector within 0.1 rad, a candidate by its position within 0.15 rad;
// with sided false on either side (the line of a cosmic muon).
int muon_of(const std::vector<rawsim::Vec3>& muons, const rawsim::Vec3& p, const rawsim::Vec3& d, double window,
            bool sided = true) {
  int best = -1;
  for (size_t i = 0; i < muons.size(); ++i) {
    const rawsim::Vec3& m = muons[i];
    if (sided && p.x * m.x + p.y * m.y + p.z * m.z <= 0) continue;
    const double a = std::acos(std::min(1.0, std::fabs(d.x * m.x + d.y * m.y + d.z * m.z)));
    if (a < window) window = a, best = static_cast<int>(i);
  }
  return best;
}
rawsim::Vec3 unit(double x, double y, double z) {
  const double r = std::sqrt(x * x + y * y + z * z);
  return r > 0 ? rawsim::Vec3{x / r, y / r, z / r} : rawsim::Vec3{0, 0, 0};
}
// The position of an HB candidate (the middle of its road, at its polar
// angle) or of an HE candidate; the direction of an HB candidate (its road
// across the layers, at its polar angle), of an HE one its position.
rawsim::Vec3 candidate_at(int lc, bool barrel) {
  const double x = barrel ? (rword(lc, 6) + rword(lc, 8)) / 2 : rword(lc, 4), y = (rword(lc, barrel ? 7 : 6) + rword(lc, barrel ? 9 : 8)) / 2;
  if (!barrel) return unit(x, y, (rword(lc, 7) + rword(lc, 9)) / 2);
  const double th = rword(lc, 4), phi = std::atan2(y, x);
  return {std::cos(phi) * std::sin(th), std::sin(phi) * std::sin(th), std::cos(th)};
}
rawsim::Vec3 candidate_dir(int lc, bool barrel) {
  if (!barrel) return candidate_at(lc, false);
  const double th = rword(lc, 4), phi = std::atan2(rword(lc, 9) - rword(lc, 7), rword(lc, 8) - rword(lc, 6));
  return {std::cos(phi) * std::sin(th), std::sin(phi) * std::sin(th), std::cos(th)};
}

struct HcFigures {
  int candidates[2] = {}, right[2] = {}, other[2] = {}, none[2] = {}, alone[2] = {}, fakes[2] = {};  // HB, HE
};

// Every MM track holding an HB or HE candidate, against the true muons.
void hc_candidates(const std::vector<rawsim::Vec3>& muons, HcFigures& f) {
  for (int l = link(RCLINK.I(lk::kMM), 1); live(l); l = LQ(l))
    for (int k : {0, 1}) {
      const int lc = link(l, k == 0 ? mmw::kLinkHBMU : mmw::kLinkHEMU);
      if (!live(lc)) continue;
      ++f.candidates[k];
      const int mine = muon_of(muons, candidate_at(lc, k == 0), candidate_dir(lc, k == 0), 0.15);
      if (iword(l, 1) % 100 == 0 && (iword(l, 1) == 200 || iword(l, 1) == 20000)) {
        ++(mine >= 0 ? f.alone : f.fakes)[k];
        continue;
      }
      const int track = muon_of(muons, {rword(l, 14), rword(l, 15), rword(l, 16)}, {rword(l, 17), rword(l, 18), rword(l, 19)}, 0.1);
      ++(mine < 0 ? f.none : mine == track ? f.right : f.other)[k];
    }
}

void BM_MmFigures(benchmark::State& st) {
  const int kind = static_cast<int>(st.range(0));
  const std::vector<Event>& ev = events(kind);
  std::map<int, int> by_code;
  int muons = 0, found = 0, fakes = 0, joins = 0, pairs = 0, passed = 0, hp_near = 0, hp_merged = 0;
  double pair_chi2 = 0;
  double chi2_sum = 0;
  HcFigures hc;
  for (auto _ : st) {
    for (const Event& e : ev) {
      read_event(e);
      MBBAT();
      MEBAT();
      HPBAT();
      bench_hc::run();
      MMBAT();
      hc_candidates(e.muons, hc);
      // The pole-tip candidates, merged (code digit 4 of a chamber track) or
      // standing alone, by direction against the muons.
      for (const rawsim::Vec3& m : e.muons)
        for (int l = link(RCLINK.I(lk::kMM), 1); live(l); l = LQ(l)) {
          if ((iword(l, 1) / 1000) % 10 != 2) continue;
          const double th = rword(l, 28), ph = rword(l, 26);
          const double c = std::sin(th) * std::cos(ph) * m.x + std::sin(th) * std::sin(ph) * m.y + std::cos(th) * m.z;
          if (iword(l, 1) == 2000 && c > std::cos(0.1)) ++hp_near;
          if (iword(l, 1) != 2000 && std::fabs(rword(l, 17) * m.x + rword(l, 18) * m.y + rword(l, 19) * m.z) > std::cos(0.1) &&
              rword(l, 14) * m.x + rword(l, 15) * m.y + rword(l, 16) * m.z > 0)
            ++hp_near, ++hp_merged;
        }
      std::vector<int> chamber;
      for (int l = link(RCLINK.I(lk::kMM), 1); live(l); l = LQ(l))
        if (iword(l, 1) % 100 != 0) chamber.push_back(l);
      std::vector<bool> owned(chamber.size(), false);
      for (const rawsim::Vec3& m : e.muons) {
        ++muons;
        double best = 0.1;
        int which = -1;
        for (size_t i = 0; i < chamber.size(); ++i) {
          const int l = chamber[i];
          if (rword(l, 14) * m.x + rword(l, 15) * m.y + rword(l, 16) * m.z <= 0) continue;
          const double c = rword(l, 17) * m.x + rword(l, 18) * m.y + rword(l, 19) * m.z;
          const double a = std::acos(std::min(1.0, std::fabs(c)));
          if (a < best) best = a, which = static_cast<int>(i);
        }
        if (which < 0) continue;
        ++found;
        owned[static_cast<size_t>(which)] = true;
        const int l = chamber[static_cast<size_t>(which)];
        ++by_code[iword(l, 1)];
        if (iword(l, 1) % 100 == 22) {
          float p = 0, c2 = 0;
          int ierr = 0;
          MMJPRO(link(l, 2), link(l, 3), p, c2, ierr);
          if (!ierr) chi2_sum += c2, ++joins;
        }
      }
      for (bool o : owned) fakes += !o;
      // Every barrel and end-cap track pair near one muon, joined or not.
      for (const rawsim::Vec3& m : e.muons) {
        auto near = [&m](int l) {
          return rword(l, 14) * m.x + rword(l, 15) * m.y + rword(l, 16) * m.z > 0 &&
                 std::fabs(rword(l, 17) * m.x + rword(l, 18) * m.y + rword(l, 19) * m.z) > std::cos(0.1);
        };
        const int ltr = link(link(RCLINK.I(lk::kMU), 2), 3);
        for (int lb = link(RCLINK.I(lk::kMB), 3); live(lb); lb = LQ(lb))
          for (int j = 1; j <= std::min(iword(ltr, 1), zebra::bank::nl(ltr)); ++j) {
            const int le = link(ltr, j);
            if (!live(le) || !near(lb) || !near(le) || rword(lb, 19) * rword(le, 19) < 0) continue;
            float p = 0, c2 = 0;
            int ierr = 0;
            MMJPRO(lb, le, p, c2, ierr);
            if (ierr) continue;
            ++pairs, pair_chi2 += c2, passed += p > MMCUTS.R(mmc::kJoin);
          }
      }
    }
  }
  st.SetLabel(kSampleNames[kind]);
  const double n = muons ? muons : 1;
  st.counters["muons"] = muons;
  st.counters["efficiency"] = found / n;
  for (auto [code, count] : by_code) st.counters["code_" + std::to_string(code)] = count / n;
  st.counters["join_chi2_mean"] = joins ? chi2_sum / joins : 0.0;
  st.counters["true_pairs"] = pairs;
  st.counters["true_pair_chi2_mean"] = pairs ? pair_chi2 / pairs : 0.0;
  st.counters["true_pairs_passing"] = pairs ? static_cast<double>(passed) / pairs : 0.0;
  st.counters["fakes_per_event"] = static_cast<double>(fakes) / static_cast<double>(ev.size());
  st.counters["hp_candidates"] = hp_near / n;
  st.counters["hp_merged"] = hp_merged / n;
  const double events = static_cast<double>(ev.size());
  for (int k : {0, 1}) {
    const std::string c = k == 0 ? "hb_" : "he_";
    st.counters[c + "candidates_per_event"] = hc.candidates[k] / events;
    st.counters[c + "right"] = hc.right[k] / n;
    st.counters[c + "wrong_other_muon"] = hc.other[k] / n;
    st.counters[c + "wrong_no_muon"] = hc.none[k] / n;
    st.counters[c + "alone"] = hc.alone[k] / n;
    st.counters[c + "fakes_per_event"] = hc.fakes[k] / events;
  }
  g_sink.clear();
}

// ---------------------------------------------------------------- the central chain

// The simulation program's muon pairs, multihadrons and cosmic muons (of
// which the leg along the muon's direction counts) with the central
// detector, the hadron calorimeter and the muon chambers; the program runs
// CV, CJ, CZ, CT, CE with the association CA left to the end of the event,
// then HB, HE, MB, ME and MM. Per true muon of 2 GeV or more (its direction
// at the vertex): a fitted central track of its own (70 % of the jet-chamber
// hits), a chamber MM track along it (within 0.1 rad, on its side), and
// whether CA linked that MM track to its central track (right), to another
// one (wrong) or to none. MM tracks linked to a central track of no muon or
// of another particle are wrong associations (per event). The DST stage's
// MUON blocks against the MM tracks: one a track, with its code and azimuth.
// The calorimeter-only MM tracks (no chamber part: codes 200, 2000, 20000
// and their sums) per event, each carried by the charged hadron above
// 3 GeV (its direction at the vertex) nearest its reference point seen
// from the origin, within 0.15 rad: the share of those hadrons carrying
// one. Per muon whether any MM track lies along it (a chamber track as
// above, a calorimeter-only one within 0.15 rad).
struct CaFigures {
  int events = 0, muons = 0, with_ct = 0, with_mm = 0, both = 0, right = 0, wrong = 0, unlinked = 0;
  int mm_tracks = 0, linked = 0, linked_wrong = 0;
  int dst_events = 0;  // events whose MUON blocks carry their MM tracks' codes, one block a track
  int calo_only = 0, hadrons = 0, hadrons_with = 0, with_any = 0;
  int dst_blocks = 0, dst_max = 0, dst_none = 0;
  double seconds = 0;
};

void measure_ca(CaFigures& f, bool cosmics) {
  using raw_road::detail::down;
  const raw_road::detail::Truth t = raw_road::detail::event_truth(cosmics);
  const std::vector<rawsim::truth::Track> cj = bench_sim::cj_tracks();
  std::vector<std::array<bool, 2>> ctlinks;
  const std::vector<rawsim::truth::Track> tracks = raw_road::detail::central_tracks(cj, ctlinks);
  rawsim::truth::Options o;
  o.min_hits = 20;
  const rawsim::truth::Summary m = rawsim::truth::match(t.hits, tracks, t.helix, o);
  // The particle of each central track's summary bank.
  std::map<int, int> particle_of;
  for (const rawsim::truth::Match& x : m.matches)
    if (!x.fake) particle_of[down(down(RCLINK.I(lk::kCD), 4), x.track + 1)] = x.particle;
  // The true muons and the chamber MM tracks.
  std::vector<rawsim::Vec3> dirs;
  std::vector<int> index;
  const int ltree = down(down(down(down(RCLINK.I(lk::kREV), 1), 2), 1), 1);
  for (int i = 0; ltree > 0 && 22 * (i + 1) <= IQ(ltree - 1); ++i) {
    const int l = ltree + 22 * i;
    const double p = std::sqrt(Q(l + 11) * Q(l + 11) + Q(l + 12) * Q(l + 12) + Q(l + 13) * Q(l + 13));
    if (std::abs(IQ(l + 1)) != 13 || IQ(l + 10) != 0 || p < 2) continue;
    dirs.push_back(unit(Q(l + 11), Q(l + 12), Q(l + 13)));
    index.push_back(i + 1);
  }
  // The calorimeter-only tracks and the charged hadrons above 3 GeV they lie near.
  std::vector<rawsim::Vec3> calo;
  for (int l = link(RCLINK.I(lk::kMM), 1); live(l); l = LQ(l))
    if (iword(l, 1) % 100 == 0) calo.push_back(unit(rword(l, 14), rword(l, 15), rword(l, 16)));
  f.calo_only += static_cast<int>(calo.size());
  std::vector<rawsim::Vec3> hadrons;
  for (int i = 0; ltree > 0 && 22 * (i + 1) <= IQ(ltree - 1); ++i) {
    const int l = ltree + 22 * i, a = std::abs(IQ(l + 1));
    const double p = std::sqrt(Q(l + 11) * Q(l + 11) + Q(l + 12) * Q(l + 12) + Q(l + 13) * Q(l + 13));
    if (a == 11 || a == 13 || Q(l + 16) == 0 || IQ(l + 10) != 0 || p < 3) continue;
    hadrons.push_back(unit(Q(l + 11), Q(l + 12), Q(l + 13)));
  }
  std::vector<bool> carries(hadrons.size(), false);
  for (const rawsim::Vec3& c : calo)
    if (const int h = muon_of(hadrons, c, c, 0.15); h >= 0) carries[static_cast<size_t>(h)] = true;
  f.hadrons += static_cast<int>(hadrons.size());
  f.hadrons_with += static_cast<int>(std::count(carries.begin(), carries.end(), true));
  std::vector<int> chamber;
  for (int l = link(RCLINK.I(lk::kMM), 1); live(l); l = LQ(l))
    if (iword(l, 1) % 100 != 0) chamber.push_back(l);
  ++f.events;
  int blocks = 0, agree = 0, k = 0;
  QGNBLK("MUON", blocks);
  for (int l = link(RCLINK.I(lk::kMM), 1); live(l); l = LQ(l)) {
    int code = 0, oki = 0, okr = 0;
    float r = 0;
    QGFWRD("MUON", ++k, QGMIPA.JMKODE, code, oki, QGMRPA.JMPHI, r, okr);
    agree += code == iword(l, 1) && r == rword(l, 26);
  }
  f.dst_events += blocks == k && agree == k;
  f.dst_blocks += blocks, f.dst_max = std::max(f.dst_max, blocks), f.dst_none += blocks == 0;
  std::vector<int> track_of(dirs.size(), 0);
  for (int l : chamber) {
    const int k = muon_of(dirs, {rword(l, 14), rword(l, 15), rword(l, 16)}, {rword(l, 17), rword(l, 18), rword(l, 19)}, 0.1);
    if (k >= 0 && !track_of[static_cast<size_t>(k)]) track_of[static_cast<size_t>(k)] = l;
    ++f.mm_tracks;
    const int lct = nl(l) >= mmw::kLinkCentral ? link(l, mmw::kLinkCentral) : 0;
    if (!lct) continue;
    ++f.linked;
    // Right when the central track is the muon's that the MM track follows
    // on its side, or for a cosmic the muon's whose line (bent in the
    // field, within 0.3 rad) it follows with either leg.
    const auto it = particle_of.find(lct);
    const auto j = it == particle_of.end() ? index.end() : std::find(index.begin(), index.end(), it->second);
    f.linked_wrong += j == index.end() || muon_of({dirs[static_cast<size_t>(j - index.begin())]},
                                                  {rword(l, 14), rword(l, 15), rword(l, 16)},
                                                  {rword(l, 17), rword(l, 18), rword(l, 19)}, cosmics ? 0.3 : 0.1,
                                                  !cosmics) != 0;
  }
  for (size_t k = 0; k < dirs.size(); ++k) {
    ++f.muons;
    // A cosmic muon may give two central tracks, either of them its own.
    bool ct = false;
    for (const auto& [l, part] : particle_of) ct = ct || part == index[k];
    const int lmm = track_of[k];
    f.with_ct += ct, f.with_mm += lmm != 0;
    f.with_any += lmm != 0 || muon_of(calo, {0, 0, 0}, dirs[k], 0.15, false) >= 0;
    if (!ct || !lmm) continue;
    ++f.both;
    const int lct = nl(lmm) >= mmw::kLinkCentral ? link(lmm, mmw::kLinkCentral) : 0;
    const auto it = particle_of.find(lct);
    ++(!lct ? f.unlinked : it != particle_of.end() && it->second == index[k] ? f.right : f.wrong);
  }
}

const char* const kCaKinds[3] = {"muons", "hadrons", "cosmics"};

CaFigures ca_road(int kind_index, int events) {
  const std::string kind = kCaKinds[kind_index];
  const std::string file = (raw_road::detail::scratch() / ("ca_" + kind + ".fz")).string();
  CaFigures f;
  raw_road::detail::road_of("--class " + kind + " --events " + std::to_string(events) +
                                " --seed 7 --chambers CV,JC,CZ,HC,MB,ME",
                            file,
                            "CENTRAL   'CV' 'CJ' 'CZ' 'CT' 'CE' 'CA'\nHCAL      'HB' 'HE'\nMUON      'MB' 'ME' 'MM'\n"
                            "QGBLK     'GNRL' 'MUON'",
                            events,
                            [&f, kind_index] { measure_ca(f, kind_index == 2); });
  f.seconds = raw_road::detail::event_seconds();
  return f;
}

void BM_CaChain(benchmark::State& st) {
  const int kind = static_cast<int>(st.range(0));
  CaFigures f;
  for (auto _ : st) {
    const int rc = raw_road::detail::in_child(
        [kind](int fd) {
          const CaFigures g = ca_road(kind, 100);
          return raw_road::detail::put(fd, &g, sizeof g);
        },
        [&f](int fd) { return raw_road::detail::get(fd, &f, sizeof f); });
    if (rc != 0) f = CaFigures{};
  }
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
  st.SetLabel(kCaKinds[kind]);
  st.counters["events"] = f.events;
  st.counters["muons"] = f.muons;
  st.counters["with_ct"] = ratio(f.with_ct, f.muons);
  st.counters["with_mm"] = ratio(f.with_mm, f.muons);
  st.counters["with_both"] = ratio(f.both, f.muons);
  st.counters["associated"] = ratio(f.right, f.both);
  st.counters["associated_wrong"] = ratio(f.wrong, f.both);
  st.counters["not_associated"] = ratio(f.unlinked, f.both);
  st.counters["mm_tracks_per_event"] = ratio(f.mm_tracks, f.events);
  st.counters["linked_per_event"] = ratio(f.linked, f.events);
  st.counters["wrong_links_per_event"] = ratio(f.linked_wrong, f.events);
  st.counters["dst_muon_blocks_agree"] = ratio(f.dst_events, f.events);
  st.counters["dst_muon_blocks_per_event"] = ratio(f.dst_blocks, f.events);
  st.counters["dst_muon_blocks_max"] = f.dst_max;
  st.counters["dst_events_without_muon_block"] = ratio(f.dst_none, f.events);
  st.counters["calo_only_per_event"] = ratio(f.calo_only, f.events);
  st.counters["hadrons_above_3gev"] = f.hadrons;
  st.counters["hadrons_with_calo_only"] = ratio(f.hadrons_with, f.hadrons);
  st.counters["with_any_mm"] = ratio(f.with_any, f.muons);
  st.counters["ms_per_event"] = ratio(1e3 * f.seconds, f.events);
}

// The central chain first: its program runs in a child process forked
// before this process has started a job of its own, whose state the child
// would inherit.
BENCHMARK(BM_CaChain)->DenseRange(0, 2)->ArgName("sample")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MuonGroup)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1, 2}})->ArgNames({"sample", "routine"});
BENCHMARK(BM_MmFigures)->DenseRange(0, kSamples - 1)->ArgName("sample")->Iterations(1);

}  // namespace
