// The trigger and pre-trigger words of a generated event: the signals its
// tracks, lead-glass clusters, time-of-flight hits and muons would fire, on
// the bits of the built-in definitions a job reading simulated data of the
// samples' experiment uses (trigger VTRIG050, pre-trigger PDEF013).
//
// Signals (ZELM's thresholds): tracks of pt above 0.45 GeV within |cos
// theta| 0.9: TM1, TM2, TM3 with one, two, three; CJ1 (pre-trigger) with
// one, CV2 with two of them with vertex-chamber hits, CV1 with one. TOF
// hits: TOFOR one, TOFMANY three, TOFMNY7 seven; TB1 (pre-trigger) one.
// Barrel lead glass: EBTOTLO above 4 GeV, EBTOTHI above 7 GeV; EB1 a
// cluster above 1 GeV, EB2 two (pre-trigger). End-cap lead glass, left
// (-z) and right (+z): EELLO / EERLO above 2 GeV, EELHI / EERHI above 5
// GeV, EEL1 / EER1 a cluster above 1 GeV (pre-trigger). Muons: MBH a
// barrel muon match, MEL / MER and MEL1 / MER1 an end-cap muon on each side.
#include <array>
#include <cmath>
#include <cstdint>

#include "calib/tr/images.hpp"
#include "calib/tr/tr.hpp"
#include "tools/samples/kinematics.hpp"

namespace samples {

namespace {

// The bits of the definitions' signals (0: the signal has no bit), read
// through the trigger package's own maps; the maps in force kept.
struct Bits {
  std::array<int, 501> trigger{}, pretrigger{};
  Bits() {
    const fortran::Common<652> maps = TRMAPS;
    const fortran::Common<568> pmaps = TRPMPS;
    fill_trigger_maps(tr::trigger_image("VTRIG050"));
    fill_pretrigger_maps(tr::pretrigger_image("PDEF013"));
    for (int s = 1; s <= 500; ++s) trigger[size_t(s)] = TRMAPS.I(120 + s), pretrigger[size_t(s)] = TRPMPS.I(68 + s);
    TRMAPS = maps;
    TRPMPS = pmaps;
  }
};

const Bits& bits() {
  static const Bits b;
  return b;
}

void set(int32_t* words, int bit, int nbits) {
  if (bit >= 1 && bit <= nbits)
    words[(bit - 1) / 32] = int32_t(uint32_t(words[(bit - 1) / 32]) | 1u << ((bit - 1) % 32));
}

}  // namespace

void trigger_response(Event& ev) {
  int tracks = 0, cv = 0;
  for (const Track& t : ev.tracks) {
    const double p = t.p();
    if (!(std::hypot(t.px, t.py) > 0.45) || !(p > 0) || !(std::fabs(t.pz / p) < 0.9)) continue;
    ++tracks;
    cv += t.nhcv > 0;
  }
  double eb = 0, ee[2] = {};
  int eb1 = 0, ee1[2] = {};
  for (const EmCluster& c : ev.ecal) {
    if (c.barrel) {
      eb += c.e;
      eb1 += c.e > 1.0;
    } else {
      const int side = std::cos(c.theta) > 0 ? 1 : 0;  // 0 left (-z), 1 right
      ee[side] += c.e;
      ee1[side] += c.e > 1.0;
    }
  }
  int mb = 0, me[2] = {};
  for (const MuonMatch& m : ev.muon) {
    const double c = std::cos(m.theta);
    if (std::fabs(c) < 0.72)
      ++mb;
    else
      ++me[c > 0 ? 1 : 0];
  }
  for (const ForwardMuon& m : ev.forward_muons) ++me[m.z > 0 ? 1 : 0];
  const int tof = int(ev.tof.size());
  const Bits& b = bits();
  ev.trigger.fill(0);
  ev.pretrigger.fill(0);
  auto on = [&](int signal, bool when) {
    if (when) set(ev.trigger.data(), b.trigger[size_t(signal)], tr::kTriggerBits);
  };
  auto pon = [&](int signal, bool when) {
    if (when) set(ev.pretrigger.data(), b.pretrigger[size_t(signal)], tr::kPretriggerBits);
  };
  on(1, tracks >= 1), on(2, tracks >= 2), on(3, tracks >= 3);
  on(16, tof >= 1), on(17, tof >= 3), on(15, tof >= 7);
  on(27, eb > 4.0), on(28, eb > 7.0);
  on(32, ee[0] > 2.0), on(33, ee[1] > 2.0), on(34, ee[0] > 5.0), on(35, ee[1] > 5.0);
  on(41, mb >= 1), on(42, me[0] >= 1), on(43, me[1] >= 1);
  pon(10, tracks >= 1), pon(9, cv >= 1), pon(1, cv >= 2), pon(13, tof >= 1);
  pon(14, eb1 >= 1), pon(6, eb1 >= 2), pon(29, ee1[0] >= 1), pon(30, ee1[1] >= 1);
  pon(25, me[0] >= 1), pon(26, me[1] >= 1);
}

}  // namespace samples
