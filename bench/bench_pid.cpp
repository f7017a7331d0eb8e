// The identification on a multihadron-like DST event (30 tracks, a muon
// segment for every fifth, clusters for every third, two K0 vertices and a
// conversion pair): electron and muon identification per track with the
// default masks, a new event each pass so that the per-event work is paid,
// and the K0-short and conversion finders per event, against reading the
// event's track blocks alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/dst_bench.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qgpos.hpp"
#include "libs/qw.hpp"
#include "physics/pid/pid.hpp"
#include "physics/pid/tests/pid_events.hpp"
#include "physics/pid/tests/sample_figures.hpp"
#include "testing/banks.hpp"

namespace {

constexpr int kTracks = 30;

// Stores block n of a type, counted from 1 within the type; the block's lengths are those of the
// two vectors, so callers size them with the N words of the type first.
void put(const char* type, int n, std::vector<int32_t> iw, std::vector<float> rw) {
  int a, b;
  QGSBLK(type, n, int(iw.size()), iw.data(), a, int(rw.size()), rw.data(), b);
}

// The order matters: a fresh event first, then for each track its muon segment and cluster before
// the track block that holds their numbers, then the vertices, and QGFUNS after the last block.
// The J offsets count from 1, hence the - 1 at each index.
void fill_event() {
  dstbench::new_event();
  CRO.I(cro::kExperiment) = 1009;
  const int ni = QGCIPA.NCI, nr = QGCRPA.NCR;
  int nmu = 0, neca = 0;
  for (int k = 1; k <= kTracks; ++k) {
    std::vector<int32_t> iw(ni, 0);
    std::vector<float> rw(nr, 0.0f);
    // The tracks go once round in phi (0.21 * 30 = 6.3), with theta from 0.66 to 2.4 and pt from
    // 0.4 to 2. Track 15, for example, has pt = 0.4 + 0.2 * 6 = 1.6.
    const float phi = 0.21f * k, th = 0.6f + 0.06f * k, pt = 0.4f + 0.2f * (k % 9);
    // Odd and even tracks bend opposite ways, so that the pairs 1, 2 and 3, 4 belonging to the two
    // vertices each have opposite charges.
    const float kap = (k % 2 ? 1 : -1) * 0.0015f / pt;
    iw[QGCIPA.JCNHCJ - 1] = 120;
    iw[QGCIPA.JCNHCZ - 1] = 4;
    iw[QGCIPA.JCNHDE - 1] = 110;
    // A bit pattern: tracks 1 and 2 carry bit 1 (value 2) for vertex 1, tracks 3 and 4 bit 2
    // (value 4) for vertex 2, the others none. The same four get the large d0 of 0.6 below, as
    // tracks of a displaced vertex have.
    iw[QGCIPA.JCVPAT - 1] = k <= 4 ? (k <= 2 ? 2 : 4) : 0;
    rw[QGCRPA.JCPX - 1] = pt * std::cos(phi);
    rw[QGCRPA.JCPY - 1] = pt * std::sin(phi);
    rw[QGCRPA.JCPZ - 1] = pt / std::tan(th);
    rw[QGCRPA.JCP - 1] = pt / std::sin(th);
    rw[QGCRPA.JCKAPP - 1] = kap;
    rw[QGCRPA.JCPHI0 - 1] = phi;
    rw[QGCRPA.JCD0 - 1] = k <= 4 ? 0.6f : 0.02f;
    rw[QGCRPA.JCTLAM - 1] = 1 / std::tan(th);
    rw[QGCRPA.JCR1 - 1] = 25;
    rw[QGCRPA.JCDEDX - 1] = 9.5f;
    rw[QGCRPA.JCDDED - 1] = 0.5f;
    rw[QGCRPA.JCTHEC - 1] = th;
    rw[QGCRPA.JCPHEC - 1] = phi;
    rw[QGCRPA.JCTHMU - 1] = rw[QGCRPA.JCTHDM - 1] = rw[QGCRPA.JCTHHC - 1] = th;
    rw[QGCRPA.JCPHMU - 1] = rw[QGCRPA.JCPHDM - 1] = rw[QGCRPA.JCPHHC - 1] = phi;
    rw[QGCRPA.JCRMUO - 1] = 450;
    rw[QGCRPA.JCVTMU - 1] = 1;
    rw[QGCRPA.JCVPMU - 1] = 1e-4f;
    if (k % 5 == 0) {
      // The segments count from 1, so the 0 that iw starts with means no segment. Six tracks get
      // one; tracks 15 and 30 get a cluster as well.
      iw[QGCIPA.JCIMUO - 1] = ++nmu;
      std::vector<int32_t> mi(QGMIPA.NMI, 0);
      std::vector<float> mr(QGMRPA.NMR, 0.0f);
      mi[QGMIPA.JMKODE - 1] = 2;
      // The segment lies at distance 450 along the track's own direction, the value also stored at
      // JCRMUO, so that its position and angles agree with those the track block gives at the muon
      // chambers.
      mr[QGMRPA.JMX - 1] = 450 * std::sin(th) * std::cos(phi);
      mr[QGMRPA.JMY - 1] = 450 * std::sin(th) * std::sin(phi);
      mr[QGMRPA.JMZ - 1] = 450 * std::cos(th);
      mr[QGMRPA.JMDX - 1] = mr[QGMRPA.JMDY - 1] = mr[QGMRPA.JMDZ - 1] = 1;
      mr[QGMRPA.JMPHI - 1] = phi;
      mr[QGMRPA.JMMTHE - 1] = th;
      mr[QGMRPA.JMDPHI - 1] = mr[QGMRPA.JMDCOT - 1] = 1e-4f;
      put("MUON", nmu, mi, mr);
    }
    if (k % 3 == 0) {
      iw[QGCIPA.JCIECA - 1] = ++neca;
      std::vector<int32_t> ei(QGEIPA.NEI, 0);
      std::vector<float> er(QGERPA.NER, 0.0f);
      // With 0.8 pt the energy over momentum is 0.8 sin(theta): 1.28 / 1.60 = 0.80 for track 15,
      // but only 0.54 for track 30 at theta 2.4.
      er[QGERPA.JEE - 1] = 0.8f * pt;
      er[QGERPA.JETHET - 1] = th;
      er[QGERPA.JEPHI - 1] = phi;
      put("ECAL", neca, ei, er);
    }
    put("CTRK", k, iw, rw);
  }
  for (int v = 1; v <= 2; ++v) {
    std::vector<float> vr(QGVRPA.NVR, 0.0f);
    vr[QGVRPA.JVCSRP - 1] = 0.9999f;
    // This value is at the K0 mass, while the other two masses are put at 1.2, away from the
    // Lambda mass of 1.116.
    vr[QGVRPA.JVMPP - 1] = 0.498f;
    vr[QGVRPA.JVMPRP - 1] = vr[QGVRPA.JVMPPR - 1] = 1.2f;
    put("VRTX", v, std::vector<int32_t>(QGVIPA.NVI, 0), vr);
  }
  QGFUNS();
}

// Comes first in the benchmarks. IDINIT runs once per process, after the DST set-up; the reset and
// the event are done at each call, because an earlier benchmark may have left other settings or
// another event behind.
void setup() {
  static bool ready = false;
  dstbench::setup_once();
  if (!ready) IDINIT(" ");
  ready = true;
  id::reset();
  fill_event();
}

void identify(benchmark::State& state, const char* type) {
  setup();
  int event = 0, found = 0;
  for (auto _ : state) {
    CRO.I(cro::header(hword::kEvt)) = ++event;  // a new event: the per-event work again
    for (int t = 1; t <= kTracks; ++t) {
      int flag = 0;
      IDPART(t, type, 0, flag);
      found += flag;
    }
  }
  benchmark::DoNotOptimize(found);
  // One pass of the loop is 30 tracks, so the rate is per track and the work done once per event
  // is spread over them.
  state.SetItemsProcessed(state.iterations() * kTracks);
}
void BM_PidElectronPerTrack(benchmark::State& state) { identify(state, "EL"); }
void BM_PidMuonPerTrack(benchmark::State& state) { identify(state, "MU"); }
BENCHMARK(BM_PidElectronPerTrack);
BENCHMARK(BM_PidMuonPerTrack);

void BM_PidFindersPerEvent(benchmark::State& state) {
  setup();
  // One pass is a whole event: the K0 search, the conversion search started from each track in
  // turn, and the Lambda search. A pair can be counted from both of its tracks in conv, which
  // serves here only to keep the results in use.
  for (auto _ : state) {
    int list[40], nk0 = 0;
    IDK0CT(nk0, list, 40);
    int conv = 0;
    for (int t = 1; t <= kTracks; ++t) {
      int ipart = 0, iconv = 0;
      float rconv = 0, rfirst = 0, qual = 0;
      IDGCON(t, 1, ipart, rconv, rfirst, qual, iconv);
      conv += iconv;
    }
    IDLAID();
    benchmark::DoNotOptimize(nk0 + conv);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PidFindersPerEvent);

void BM_PidReadEventAlone(benchmark::State& state) {
  setup();
  // Room for 64 integer and 128 real words per block. QGFBLK is told the same two sizes in the
  // loop, so they have to be changed together.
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
BENCHMARK(BM_PidReadEventAlone);

// The muon identification of data processed with the oldest dE/dx version:
// every track's muon weight recomputed, with its jet-chamber sector sharing
// against all other tracks.
void BM_PidMuonOldDedxPerTrack(benchmark::State& state) {
  setup();
  // Read after setup(), which writes the experiment number itself, so that the values put back at
  // the end are those it left. The words are global and later benchmarks use them.
  const int saved = DXPAR.I(dxp::kCurVersion), exp = CRO.I(cro::kExperiment), ver = CRO.I(cro::header(hword::kPver));
  DXPAR.I(dxp::kCurVersion) = 104;
  CRO.I(cro::kExperiment) = 1;
  CRO.I(cro::header(hword::kPver)) = 1200;
  put("GNRL", 1, std::vector<int32_t>(QGGIPA.NGI, 0), std::vector<float>(QGGRPA.NGR, 0.0f));
  identify(state, "MU");
  DXPAR.I(dxp::kCurVersion) = saved, CRO.I(cro::kExperiment) = exp, CRO.I(cro::header(hword::kPver)) = ver;
}
BENCHMARK(BM_PidMuonOldDedxPerTrack);

// Cone energies per track from the event's barrel block energies: 400
// blocks round the tracks' impacts.
void BM_PidConeEnergiesPerTrack(benchmark::State& state) {
  setup();
  const int ec = xtavo_test::book(RCLINK.I(lk::kREV), 5, "EC  ", 6, 1);
  RCLINK.I(lk::kEC) = ec;
  const int eb = xtavo_test::book(ec, 3, "EB  ", 2, 1);
  constexpr int kBlocks = 400;
  // One count word, then a block number and an energy for each block: 801 words, the last being ng
  // + 801 for k = 399.
  const int ng = xtavo_test::book(eb, 2, "EBNG", 0, 1 + 2 * kBlocks);
  IQ(ng + 1) = kBlocks;
  // Steps of 23 end at 1 + 399 * 23 = 9178, below the modulus 9440, so the 400 block numbers are
  // all different. The energies run from 100 to 499.
  for (int k = 0; k < kBlocks; ++k) IQ(ng + 2 + 2 * k) = 1 + (k * 23) % 9440, IQ(ng + 3 + 2 * k) = 100 + k;
  float sum = 0;
  for (auto _ : state) {
    for (int t = 1; t <= kTracks; ++t) {
      float e1[3], e2[3];
      int nb[3], iflag = 0;
      IDCONE(t, 0, iflag, e1, e2, nb);
      sum += e2[2];
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kTracks);
  // The link is cleared so that the booked blocks are not taken for part of a later benchmark's
  // event.
  RCLINK.I(lk::kEC) = 0;
}
BENCHMARK(BM_PidConeEnergiesPerTrack);

// The neural conversion finder on every track of the event, per event.
void BM_PidNeuralConversionsPerEvent(benchmark::State& state) {
  setup();
  // A global setting: 0 holds for this loop only, and 7 is written back after it.
  IDELCT.I(idel::kCvNn) = 0;
  float sum = 0;
  for (auto _ : state) {
    for (int t = 1; t <= kTracks; ++t) {
      int ipart = 0;
      float out = 0;
      IDNCON(t, ipart, out);
      sum += out;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
  IDELCT.I(idel::kCvNn) = 7;
}
BENCHMARK(BM_PidNeuralConversionsPerEvent);

// The neural conversion finder on the samples: the conversions' partners
// found (output above 0.5) by conversion radius, and the partners given to
// hadron-event tracks per event (the default electron network input).
void BM_PidNeuralConversionFigures(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    samples::Config c;
    c.seed = 9841;
    // Same seed, but each generator has its own state, so that a change in the number of
    // conversion events leaves the hadron sample as it is.
    samples::Generator conv(c), had(c);
    double n[4] = {}, found[4] = {}, nhad = 0, fake = 0;
    for (int e = 0; e < 1000; ++e) {
      const samples::Event ev = conv.next(samples::Kind::Conversions);
      idfig::book(ev);
      const double r = std::hypot(ev.tree[0].xend[0], ev.tree[0].xend[1]);
      // The bins go by the transverse radius of the photon's end point; a conversion at r = 10
      // goes to bin 1.
      const int wall = r < 7 ? 0 : r < 15 ? 1 : r < 23.5 ? 2 : 3;
      const auto [a, b] = idfig::daughters(ev, 1);
      // A pair with a missing daughter track is left out of the denominator too, so that the
      // fractions measure the finder and not the tracking.
      if (a == 0 || b == 0) continue;
      int ipart = 0;
      float out = 0;
      IDNCON(a, ipart, out);
      n[wall] += 1;
      // The search starts from the first daughter and has to name the second; a high output for a
      // wrong partner counts as not found.
      found[wall] += ipart == b && out > 0.5f;
    }
    for (int e = 0; e < 200; ++e) {
      const samples::Event ev = had.next(samples::Kind::Hadrons);
      idfig::book(ev);
      nhad += 1;
      for (size_t t = 0; t < ev.tracks.size(); ++t) {
        int ipart = 0;
        float out = 0;
        IDNCON(int(t) + 1, ipart, out);
        // The truth is not consulted here, so a track from a real conversion inside a hadron event
        // is counted as well.
        fake += out > 0.5f;
      }
    }
    static constexpr const char* kWall[4] = {"found_r_lt7", "found_r_7_15", "found_r_15_23", "found_r_gt23"};
    for (int w = 0; w < 4; ++w) state.counters[kWall[w]] = found[w] / std::max(n[w], 1.0);
    state.counters["false_partners_per_hadron_event"] = fake / std::max(nhad, 1.0);
  }
}
BENCHMARK(BM_PidNeuralConversionFigures)->Iterations(1);

// The muon weight of the oldest dE/dx version recomputed on the simulated
// samples marked as simulation (GNRL DTYP 5; release 402), muons (muon
// gun) and pions (hadron events) above 0.5 GeV, through the muon
// identification's dE/dx variable (1 for a weight at or above 0, else
// |W|): its mean, the fraction of negative weights and of the variable
// below 0.05.
void BM_PidOldMuonWeightFigures(benchmark::State& state) {
  setup();
  const int saved = DXPAR.I(dxp::kCurVersion);
  for (auto _ : state) {
    samples::Config c;
    c.seed = 9842;
    samples::Generator gun(c), had(c);
    double n[2] = {}, sum[2] = {}, low[2] = {}, neg[2] = {};
    auto weigh = [&](const samples::Event& ev, idfig::Species want, int k) {
      idfig::book(ev);
      // Set for each event after it is booked, so that nothing the booking may write to these
      // words stays in force for the identification.
      DXPAR.I(dxp::kCurVersion) = 104;
      CRO.I(cro::header(hword::kPver)) = 1200;
      int32_t iw[128];
      float rw[128];
      int ni = 0, nr = 0;
      QGFBLK("GNRL", 1, 128, iw, ni, 128, rw, nr);
      // The block is read, one word is changed and it is stored with the lengths read, which
      // leaves the rest as booked. The test on the offset keeps the write inside the words that
      // were filled.
      if (QGGIPA.JGDTYP >= 1 && QGGIPA.JGDTYP <= ni) iw[QGGIPA.JGDTYP - 1] = 5;
      int a = 0, b = 0;
      QGSBLK("GNRL", 1, ni, iw, a, nr, rw, b);
      for (size_t t = 0; t < ev.tracks.size(); ++t) {
        if (idfig::species(idfig::generated_pid(ev, ev.tracks[t])) != want) continue;
        const double p = ev.tracks[t].p();
        if (p < 0.5) continue;
        int flag = 0;
        IDPART(int(t) + 1, "MU", 0, flag);
        // Read straight after IDPART, since the array is shared and the next track's call can
        // replace the value.
        const float w = IDMUVR.R(26);
        // A value under 1 marks a negative weight. W = -0.03 gives 0.03 and counts in both neg and
        // low; W = 0.4 gives 1 and counts in neither.
        n[k] += 1, sum[k] += w, neg[k] += w < 1, low[k] += w < 0.05f;
      }
    };
    for (int e = 0; e < 1000; ++e) weigh(gun.next(samples::Kind::MuonGun), idfig::kMuon, 0);
    for (int e = 0; e < 300; ++e) weigh(had.next(samples::Kind::Hadrons), idfig::kPion, 1);
    state.counters["mu_mean_w26"] = sum[0] / std::max(n[0], 1.0);
    state.counters["pi_mean_w26"] = sum[1] / std::max(n[1], 1.0);
    state.counters["mu_negative"] = neg[0] / std::max(n[0], 1.0);
    state.counters["pi_negative"] = neg[1] / std::max(n[1], 1.0);
    state.counters["mu_var_below_0.05"] = low[0] / std::max(n[0], 1.0);
    state.counters["pi_var_below_0.05"] = low[1] / std::max(n[1], 1.0);
    state.counters["mu_n"] = n[0];
    state.counters["pi_n"] = n[1];
  }
  DXPAR.I(dxp::kCurVersion) = saved;
}
BENCHMARK(BM_PidOldMuonWeightFigures)->Iterations(1);

// Found fractions on single decays of random kinematics, each against the
// fraction of the generated decays inside the cuts on their own quantities
// (decay radius, Lambda polar angle, decay angle, decay-length probability).
struct Lcg {
  // The fixed start value makes each run see the same decays. The product wraps modulo 2^64 by
  // design, and the upper 53 bits over 2^53 give a double from 0 up to but not including 1.
  uint64_t s = 81;
  double next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return double(s >> 11) / double(1ull << 53);
  }
};

void BM_PidLambdaEfficiency(benchmark::State& state) {
  setup();
  IDLACT.I(idla::kCinh) = 1;
  Lcg rng;
  double n = 0, found = 0, inside = 0;
  for (auto _ : state) {
    dstbench::new_event();
    CRO.I(cro::kExperiment) = 1009;
    // The draws follow the order of declaration, so adding or moving one changes the decays that
    // come after. The radius runs from 1 to 60, theta from 0.6 to 2.54, evenly about pi/2, and the
    // momentum from 1 to 10.
    const float r = float(1 + 59 * rng.next()), phi = float(6.283 * rng.next()),
                theta = float(0.6 + 1.94 * rng.next()), plam = float(1 + 9 * rng.next()),
                cst = float(2 * rng.next() - 1);
    const int sign = rng.next() < 0.5 ? 1 : -1;
    idtest::put_lambda(1, 2, r, phi, theta, plam, cst, sign);
    QGFUNS();
    IDLAID();
    n += 1;
    if (IDLAVR.I(1) >= 1 && idlavr::track(1, 1) == 1) found += 1;
    const double pxy = plam * std::sin(theta);
    // The chance that a Lambda flies farther than r; with radius and momentum both transverse,
    // theta drops out. r = 10 and pxy = 2 give 0.49. The bound of 0.95 rejects short flights,
    // below about 3.3 at pxy = 9.
    const double prob = std::exp(-r * 1.1115 / (pxy * 7.89));
    // For the ranges drawn above, the bounds on theta (|cos| is at most 0.83) and on r hold for
    // each decay, so the decay angle and the probability decide.
    if (std::fabs(std::cos(theta)) <= 0.9 && std::fabs(cst) <= 0.98 && prob <= 0.95 && r >= 1 && r <= 130) inside += 1;
  }
  state.counters["efficiency"] = found / std::max(n, 1.0);
  state.counters["inside_cuts"] = inside / std::max(n, 1.0);
}
BENCHMARK(BM_PidLambdaEfficiency)->Iterations(2000);

void BM_PidConversionEfficiency(benchmark::State& state) {
  setup();
  // The generator starts from the same state in each radius band, so the four bands see the same
  // phi, pt and tanl and differ in the radius alone.
  Lcg rng;
  const float lo = float(state.range(0)), hi = float(state.range(1));
  double n = 0, good = 0;
  for (auto _ : state) {
    dstbench::new_event();
    CRO.I(cro::kExperiment) = 1009;
    const float rc = lo + (hi - lo) * float(rng.next()), phi = float(6.283 * rng.next());
    const float pt = float(0.3 + 3 * rng.next()), tanl = float(2 * rng.next() - 1);
    idtest::put_conversion(1, 2, rc, rc + 1.0f, 0.00065f / pt, pt, tanl, phi);
    QGFUNS();
    int ipart = 0, iconv = 0;
    float rconv = 0, rfirst = 0, qual = 0;
    IDGCON(1, 0, ipart, rconv, rfirst, qual, iconv);
    n += 1;
    // Track 1 is asked for its partner and has to name track 2, the other one just stored; an
    // iconv of 1 does not count as found.
    if (ipart == 2 && iconv >= 2) good += 1;
  }
  state.counters["efficiency"] = good / std::max(n, 1.0);
}
BENCHMARK(BM_PidConversionEfficiency)->Args({2, 10})->Args({10, 20})->Args({20, 27})->Args({27, 40})->Iterations(500);


// The figures on the identification samples (one pass): electron and muon
// efficiencies and the fake rates of pions, kaons and protons with the
// default masks and per cut group, the finders' efficiencies and purities.
void BM_PidSampleFigures(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    // Mask 0 selects the defaults and each later entry has a single bit set, so entry m stands for
    // cut group m - 1. The tables come back in this order and group() turns the index into the
    // name: m = 4 is mask 8 and "g3".
    std::vector<int> el_masks = {0}, mu_masks = {0};
    for (int g = 0; g < 10; ++g) el_masks.push_back(1 << g);
    for (int g = 0; g < 12; ++g) mu_masks.push_back(1 << g);
    const auto el = idfig::identification(samples::Kind::Showers, 2000, "EL", el_masks, 811);
    const auto mu = idfig::identification(samples::Kind::MuonGun, 2000, "MU", mu_masks, 812);
    const idfig::Finders f = idfig::finders(2000, 813);
    auto group = [](size_t m) { return m == 0 ? std::string("default") : "g" + std::to_string(m - 1); };
    // Each figure summed and by region (br, ec) and momentum bin (1-5,
    // 5-15, above 15 GeV): name_br_p0 ...
    auto report = [&](const std::string& name, const idfig::Table& t, idfig::Species sp) {
      state.counters[name] = idfig::total(t, sp).value();
      for (int reg = 0; reg < 2; ++reg)
        for (int b = 0; b < 3; ++b)
          if (t[sp][reg][b].n > 0)
            state.counters[name + (reg ? "_ec_p" : "_br_p") + std::to_string(b)] = t[sp][reg][b].value();
    };
    for (size_t m = 0; m < el.size(); ++m) {
      report("el_eff_" + group(m), el[m], idfig::kElectron);
      report("el_fake_pi_" + group(m), el[m], idfig::kPion);
      report("el_fake_K_" + group(m), el[m], idfig::kKaon);
      report("el_fake_p_" + group(m), el[m], idfig::kProton);
    }
    for (size_t m = 0; m < mu.size(); ++m) {
      report("mu_eff_" + group(m), mu[m], idfig::kMuon);
      report("mu_fake_pi_" + group(m), mu[m], idfig::kPion);
    }
    // The muon groups that pass on the samples, on multihadron hadrons.
    const std::vector<int> mu_groups = {0, 4, 5, 7, 9};
    std::vector<int> mh_masks;
    for (int g : mu_groups) mh_masks.push_back(1 << g);
    const auto mh_mu = idfig::identification(samples::Kind::Hadrons, 300, "MU", mh_masks, 817);
    // Table k belongs to mask k and so to mu_groups[k]; the name has to take the group number from
    // the list and not from k.
    for (size_t k = 0; k < mu_groups.size(); ++k) {
      const std::string g = "g" + std::to_string(mu_groups[k]) + "_mh";
      report("mu_fake_pi_" + g, mh_mu[k], idfig::kPion);
      report("mu_fake_K_" + g, mh_mu[k], idfig::kKaon);
      report("mu_fake_p_" + g, mh_mu[k], idfig::kProton);
    }
    // The default selections on the event classes: Bhabha electrons, the
    // hadrons of multihadron events.
    const auto bhabha = idfig::identification(samples::Kind::Electrons, 500, "EL", {0}, 815);
    const auto mh = idfig::identification(samples::Kind::Hadrons, 300, "EL", {0}, 816);
    state.counters["el_eff_default_bhabha"] = idfig::total(bhabha[0], idfig::kElectron).value();
    state.counters["el_fake_pi_default_mh"] = idfig::total(mh[0], idfig::kPion).value();
    state.counters["el_fake_K_default_mh"] = idfig::total(mh[0], idfig::kKaon).value();
    state.counters["el_eff_default_mh"] = idfig::total(mh[0], idfig::kElectron).value();
    const idfig::Networks nn = idfig::networks(2000, 814);
    for (int v = 0; v < 4; ++v)
      for (int reg = 0; reg < 2; ++reg)
        for (int cut = 0; cut < 2; ++cut) {
          // v = 1, reg = 1, cut = 1 gives "nn6_ec_0.9", to which _e and _pi are added for the
          // electron and pion fractions at that cut.
          const std::string tag = "nn" + std::to_string(v + 5) + (reg ? "_ec" : "_br") + (cut ? "_0.9" : "_0.8");
          state.counters[tag + "_e"] = nn.electron[v][reg][cut].value();
          state.counters[tag + "_pi"] = nn.pion[v][reg][cut].value();
        }
    state.counters["dnorm_e_mean"] = nn.dnorm_mean[0];
    state.counters["dnorm_e_rms"] = nn.dnorm_rms[0];
    state.counters["dnorm_pi_mean"] = nn.dnorm_mean[1];
    state.counters["dnorm_pi_rms"] = nn.dnorm_rms[1];
    state.counters["k0_eff"] = f.k0_eff.value();
    state.counters["k0_seen"] = f.k0_seen.value();
    state.counters["k0_pur"] = f.k0_pur.value();
    state.counters["la_eff"] = f.la_eff.value();
    state.counters["la_seen"] = f.la_seen.value();
    state.counters["la_pur"] = f.la_pur.value();
    for (int w = 0; w < 4; ++w) state.counters["conv_eff_wall" + std::to_string(w + 1)] = f.conv_eff[w].value();
    state.counters["conv_fake"] = f.conv_fake.value();
  }
}
BENCHMARK(BM_PidSampleFigures)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
