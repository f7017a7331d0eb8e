// The energy flow and the matching kernel on the simulation program's raw
// files through the reconstruction chain: the program runs the central
// detector (CV, CJ, CZ, CT, CE), the presampler and lead glass (PB, EB, EE,
// EM) and the hadron calorimeter (HB, HE, HM), its DST stage makes the
// GNRL, CTRK, ECAL and HCAL blocks, and after every event GCE per matching
// method (0, 1, 2) and MTKRN per road (default, MT300) run on those blocks.
// Per sample class (multihadrons, tau pairs): the visible energy over the
// generated visible energy (stable particles but neutrinos), mean and
// width, of each method and road beside the plain sum of all tracks and
// clusters (evis_plain_*), and the time of each routine per event.
#include <benchmark/benchmark.h>

#include "bench/raw_road.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "physics/eflow/eflow.hpp"
#include "physics/eflow/mt.hpp"

namespace {

using raw_road::detail::down;

struct Moments {
  double n = 0, s = 0, s2 = 0;
  void add(double x) { n += 1, s += x, s2 += x * x; }
  double mean() const { return n > 0 ? s / n : 0; }
  double width() const { return n > 1 ? std::sqrt(std::max(0.0, s2 / n - mean() * mean())) : 0; }
};

// Plain data only: the figures cross a pipe from the child process.
struct Figures {
  int events = 0, measured = 0, gc_failed = 0, mt_failed = 0;
  double tracks = 0, ecal = 0, hcal = 0;  // blocks summed over the events measured
  Moments plain, gc[3], mt[2];
  double gc_seconds[3] = {}, mt_seconds[2] = {};
};

double generated_visible() {
  const int ltree = down(down(down(down(RCLINK.I(lk::kREV), 1), 2), 1), 1);
  double e = 0;
  for (int i = 0; ltree > 0 && 22 * (i + 1) <= IQ(ltree - 1); ++i) {
    const int l = ltree + 22 * i;
    const int a = std::abs(IQ(l + 1));
    if (IQ(l + 10) == 0 && a != 12 && a != 14 && a != 16) e += Q(l + 14);
  }
  return e;
}

float real_word(const char* block, int k, int j) {
  int ival = 0, oki = 0, okr = 0;
  float r = 0;
  QGFWRD(block, k, 1, ival, oki, j, r, okr);
  return r;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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
  }
  std::vector<int32_t> ct, ec, hc;
  for (int k = 1; k <= nct; ++k) ct.push_back(k);
  for (int k = 1; k <= nec; ++k) ec.push_back(k);
  for (int k = 1; k <= nhc; ++k) hc.push_back(k);
  std::vector<float> pout(5 * 900);
  std::vector<int32_t> iout(2 * 900);
  for (int road = 0; road < 2; ++road) {
    MT300C.I(1) = road;
    int nout = 0, ierr = 0;
    const auto t0 = std::chrono::steady_clock::now();
    MTKRN(nct, ct.data(), nec, ec.data(), nhc, hc.data(), 0, nullptr, 0, nullptr, nout, pout, iout, ierr);
    f.mt_seconds[road] += seconds_since(t0);
    if (ierr != 0) {
      ++f.mt_failed;
      continue;
    }
    double e = 0;
    for (int k = 0; k < nout; ++k) e += pout[size_t(5 * k + 3)];
    f.mt[road].add(e / truth);
  }
  MT300C.I(1) = 0;
}

const char* const kKinds[2] = {"hadrons", "taus"};

Figures chain(int kind, int events) {
  const std::string name = kKinds[kind];
  const std::string file = (raw_road::detail::scratch() / ("eflow_" + name + ".fz")).string();
  Figures f;
  f.events = raw_road::detail::road_of(
      "--class " + name + " --events " + std::to_string(events) + " --seed 17 --chambers CV,JC,CZ,PB,EB,EE,HC", file,
      "CENTRAL   'CV' 'CJ' 'CZ' 'CT' 'CE'\nECAL      'PB' 'EB' 'EE' 'EM'\nHCAL      'HB' 'HE' 'HM'\n"
      "QGBLK     'GNRL' 'CTRK' 'ECAL' 'HCAL'",
      events, [&f] { measure(f); });
  return f;
}

void BM_EflowChain(benchmark::State& st) {
  const int kind = static_cast<int>(st.range(0));
  Figures f;
  for (auto _ : st) {
    const int rc = raw_road::detail::in_child(
        [kind](int fd) {
          const Figures g = chain(kind, 60);
          return raw_road::detail::put(fd, &g, sizeof g);
        },
        [&f](int fd) { return raw_road::detail::get(fd, &f, sizeof f); });
    if (rc != 0) f = Figures{};
  }
  st.SetLabel(kKinds[kind]);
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
}

BENCHMARK(BM_EflowChain)->DenseRange(0, 1)->ArgName("sample")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
