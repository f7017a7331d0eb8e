// The detector drawing per frame: the picture of a multihadron event with
// every detector's geometry at its highest flag and a busy event's hits
// (booked here: end-cap and barrel lead-glass blocks, hadron towers, Z-chamber
// digits, time-of-flight and muon hits), built and painted, against the
// DST-only picture of the same event in the same run; and the hadron barrel's
// all-strips geometry alone. The goal for Next is one 60 Hz frame (16.7 ms)
// with the geometry kept as a layer, and 100 ms for a view change.
#include <benchmark/benchmark.h>

#include "bench/display_bench.hpp"

#include <QImage>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_det.hpp"
#include "display/qh_det_layer.hpp"
#include "display/qh_det_services.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_store.hpp"
#include "display_app/app_start.hpp"
#include "bridges/window_state.hpp"
#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "gfx/out.hpp"
#include "io/io.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "tools/samples/samples.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {


std::string gSink;

void setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  // The bridge's trace lines (one per 41-point fill area) are not timed.
  gfx::setOutSink([](const std::string&) {});
  displaybench::start(&gSink);
  QOFLAG.I(qoflag::kRefresh) = 1;  // no calibration fetch on the first picture
}

// The first multihadron event read.
bool first_event() {
  std::string msg;
  if (!displaybench::open_sample("hadrons", "bench_qh_det", msg))
    return false;
  int ierr = 0;
  RCNTRL.I(rc::kEventStatus) = 0;
  QVTRIG(ierr);
  if (RCNTRL.I(rc::kEventStatus) != 0) return false;
  if (RCNTRL.I(rc::kDdUnpack) <= 0) RBKREV();
  gSink.clear();
  return true;
}

using xtavo_test::book;
int below(int32_t& word, int j, const char* id, int nl) {
  const int rev = RCLINK.I(lk::kREV);
  return word = zebra::bank::live(LQ(rev - j)) ? LQ(rev - j) : book(rev, j, id, nl, 1);
}

constexpr int kTowers = 150;
int towers(const std::string& name) { return name == "HBTH" || name == "HETH" ? kTowers : 0; }
int tower(const std::string& name, int i, int, float* w) {
  const float th = name == "HBTH" ? 0.7f + 1.7f * float(i) / kTowers : 0.3f + 0.2f * float(i % 2) * 9.0f;
  const float v[6] = {th, 0.04f, 0.0419f * float(i), 0.02f, 0, 0.2f + 0.05f * float(i % 40)};
  for (int k = 0; k < 6; ++k) w[k] = v[k];
  return 6;
}

// The hits of a busy event, as the detector processors would leave them.
void busy_hits() {
  const int lcd = below(RCLINK.I(lk::kCD), 4, "CD  ", 9);
  // Z chambers: 24 chambers of 10 digits each.
  RCLINK.I(lk::kCZ) = book(lcd, 3, "CZ  ", 4, 1);
  const int lh = book(RCLINK.I(lk::kCZ), 1, "CZDH", 24, 1 + 2 * 24);
  IQ(lh + 1) = 24;
  for (int c = 1; c <= 24; ++c) {
    IQ(lh + 2 * c) = 10 * c, IQ(lh + 2 * c + 1) = 10;
    const int ld = book(LQ(RCLINK.I(lk::kCZ) - 1), c, "CZDG", 0, 50);
    for (int k = 0; k < 10; ++k) {
      const float phi = 0.2618f * float(c - 1);
      Q(ld + 5 * k + 1) = 85 * std::cos(phi), Q(ld + 5 * k + 2) = 85 * std::sin(phi);
      Q(ld + 5 * k + 4) = -100 + 20.0f * float(k), Q(ld + 5 * k + 5) = -90 + 20.0f * float(k);
    }
  }
  const int lec = below(RCLINK.I(lk::kEC), 5, "EC  ", 6);
  // Lead glass: 400 barrel blocks, 300 end-cap blocks.
  RCLINK.I(lk::kEB) = book(lec, 4, "EB  ", 4, 1);
  int l = book(RCLINK.I(lk::kEB), 2, "EBNG", 0, 1 + 2 * 400);
  IQ(l + 1) = 400;
  for (int k = 0; k < 400; ++k) IQ(l + 2 + 2 * k) = 37 * k % 9440, IQ(l + 3 + 2 * k) = 300 + 7 * k;
  RCLINK.I(lk::kEE) = book(RCLINK.I(lk::kEC), 5, "EE  ", 4, 1);
  l = book(RCLINK.I(lk::kEE), 2, "EENG", 0, 1 + 2 * 300);
  int n = 0;
  for (int r = -19; r <= 19 && n < 300; ++r)
    for (int c = 1; c <= 39 && n < 300; ++c) {
      const int d2 = (c - 20) * (c - 20) + r * r;
      if (d2 < 32 || d2 > 392 || (r + c) % 2) continue;
      Q(l + 2 + 2 * n) = float((n % 2 ? 20000 : 10000) + 100 * (r + 20) + c), Q(l + 3 + 2 * n) = 0.3f + 0.01f * float(n);
      ++n;
    }
  Q(l + 1) = float(n);
  // Time of flight: 100 counters hit.
  const int ltb = book(RCLINK.I(lk::kEC), 1, "TB  ", 1, 1);
  for (int k = 0; k < 100; ++k) {
    const int h = book(ltb, 1, "TBHT", 0, 9);
    IQ(h + 1) = k + 1, IQ(h + 2) = 0;
    Q(h + 4) = 1.57f, Q(h + 5) = 0.6f, Q(h + 6) = 0.0392f * float(2 * k), Q(h + 8) = 0, Q(h + 9) = 3000;
  }
  // Muon barrel: 500 hits.
  const int lmu = below(RCLINK.I(lk::kMU), 7, "MU  ", 3);
  const int lmb = book(lmu, 1, "MB  ", 4, 2);
  const int lmh = book(lmb, 2, "MBHT", 0, 2 + 10 * 500);
  IQ(lmh + 1) = 500, IQ(lmh + 2) = 10;
  for (int k = 0; k < 500; ++k) {
    const int w = lmh + 2 + 10 * k;
    IQ(w + 3) = k, IQ(w + 4) = 4500000 + 1000 * k, IQ(w + 5) = 12566 * k % 6283185, IQ(w + 6) = -3000000 + 12000 * k;
  }
  auto& sv = qhdet::services();
  sv.hcnbnk = towers, sv.hcfbnk = tower;
}

// Everything split in two: the geometry alone (what a layer cached per view
// would hold) and the event over it (what Next would still draw).
enum class Picture { Dst, Everything, GeometryOnly, EventOnly, HbStrips };

void set_flags(Picture p) {
  auto& f = qhflags::flag();
  for (int w = 1; w <= 81; ++w) f[w] = 0;
  if (p == Picture::Dst) return;
  const auto& codes = qhflags::codes();
  for (int d = 1; d <= qhflags::kDetectors; ++d) {
    const std::string det = codes[d - 1].substr(0, 2);
    if (p == Picture::HbStrips) {
      if (det == "HB") f[d] = 2;
      continue;
    }
    // GEOM at its highest level.
    static const std::map<std::string, int> highest = {{"CV", 7}, {"CJ", 1}, {"CZ", 3}, {"PB", 1},
                                                       {"EB", 1}, {"EE", 2}, {"HB", 7}, {"HE", 7},
                                                       {"MB", 5}, {"ME", 5}, {"SI", 3}};
    if (auto it = highest.find(det); it != highest.end() && p != Picture::EventOnly) f[d] = it->second;
    if (p == Picture::GeometryOnly) continue;
    if (det == "CZ" || det == "EB" || det == "EE" || det == "HB" || det == "HE" || det == "TB" || det == "MB")
      f[27 + d] = 1;
  }
}

// Geometry kept as a layer (the program's way) or drawn with every event.
enum class Layer { Kept, Drawn };

void run(benchmark::State& state, Picture p, bool paint, Layer layer = Layer::Kept) {
  setup_once();
  qhlayer::set_enabled(layer == Layer::Kept);
  if (!first_event()) {
    state.SkipWithError("cannot read the multihadron sample");
    return;
  }
  qhdet::reset_services();
  if (p == Picture::Everything || p == Picture::EventOnly) busy_hits();
  set_flags(p);
  const int od = qhflags::od()[qhod::kCtrk];
  if (p == Picture::HbStrips || p == Picture::GeometryOnly) qhflags::od().fill(0);
  for (auto _ : state) {
    QHBAT();
    if (paint) benchmark::DoNotOptimize(gCanvas3D->image(QSize(950, 974)).constBits());
  }
  state.counters["canvas_objects"] = double(gCanvas3D->items().size());
  state.counters["structures"] = qhstore::entries();
  state.counters["layer_paints"] = gCanvas3D->layerPaints();
  qhlayer::set_enabled(true);
  if (p == Picture::HbStrips || p == Picture::GeometryOnly) QHODST(1), qhflags::od()[qhod::kCtrk] = od;
  set_flags(Picture::Dst);
  qhdet::reset_services();
  gSink.clear();
}

// A view change on the busy picture: the view turned, the picture painted
// (the geometry's image painted afresh under the event).
void view_change(benchmark::State& state, Layer layer) {
  setup_once();
  qhlayer::set_enabled(layer == Layer::Kept);
  if (!first_event()) {
    state.SkipWithError("cannot read the multihadron sample");
    return;
  }
  qhdet::reset_services();
  busy_hits();
  set_flags(Picture::Everything);
  QHBAT();
  int k = 0;
  for (auto _ : state) {
    gCanvas3D->view()->rotateTo(250 + 10 * (k++ % 3), 10);
    benchmark::DoNotOptimize(gCanvas3D->image(QSize(950, 974)).constBits());
  }
  state.counters["layer_paints"] = gCanvas3D->layerPaints();
  qhlayer::set_enabled(true);
  set_flags(Picture::Dst);
  qhdet::reset_services();
  gSink.clear();
}

void BM_DstOnlyPicture(benchmark::State& s) { run(s, Picture::Dst, false); }
// Next on the busy picture: the event drawn and painted over the kept
// geometry, against the geometry drawn with every event.
void BM_NextBusyPictureKeptGeometry(benchmark::State& s) { run(s, Picture::Everything, true, Layer::Kept); }
void BM_NextBusyPictureDrawnGeometry(benchmark::State& s) { run(s, Picture::Everything, true, Layer::Drawn); }
void BM_ViewChangeBusyPictureKeptGeometry(benchmark::State& s) { view_change(s, Layer::Kept); }
void BM_ViewChangeBusyPictureDrawnGeometry(benchmark::State& s) { view_change(s, Layer::Drawn); }
BENCHMARK(BM_NextBusyPictureKeptGeometry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextBusyPictureDrawnGeometry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewChangeBusyPictureKeptGeometry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewChangeBusyPictureDrawnGeometry)->Unit(benchmark::kMillisecond);
void BM_DstOnlyPainted(benchmark::State& s) { run(s, Picture::Dst, true); }
void BM_EveryGeometryAndBusyHits(benchmark::State& s) { run(s, Picture::Everything, false); }
void BM_EveryGeometryAndBusyHitsPainted(benchmark::State& s) { run(s, Picture::Everything, true); }
void BM_GeometryOnlyPainted(benchmark::State& s) { run(s, Picture::GeometryOnly, true); }
void BM_EventOnlyPainted(benchmark::State& s) { run(s, Picture::EventOnly, true); }
void BM_HbAllStripsGeometry(benchmark::State& s) { run(s, Picture::HbStrips, false); }
void BM_HbAllStripsGeometryPainted(benchmark::State& s) { run(s, Picture::HbStrips, true); }
BENCHMARK(BM_DstOnlyPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DstOnlyPainted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryGeometryAndBusyHits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryGeometryAndBusyHitsPainted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeometryOnlyPainted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventOnlyPainted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HbAllStripsGeometry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HbAllStripsGeometryPainted)->Unit(benchmark::kMillisecond);

}  // namespace
