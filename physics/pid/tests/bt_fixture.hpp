// The b-tagging tests' event: straight and curved tracks through chosen
// points, a beam spot set by the vertex package's override words, and the
// library's cards at their defaults.
#pragma once
#include <cmath>

#include "libs/qw.hpp"
#include "physics/pid/bt.hpp"
#include "physics/pid/tests/pid_fixture.hpp"
#include "tracking/vertex/cx/cx.hpp"

namespace bttest {

struct Track {
  float x[3] = {0, 0, 0};  // a point on the track
  float phi = 0.5f, tanl = 0.2f, pt = 2.0f;
  float kappa = 0.0f;       // half-curvature at the point
  float sd0 = 0.002f, sz0 = 0.01f, sphi = 0.0f;
  int ftyp = 0, nhcj = 100;
  double chir = 1.0;
  int cvht = 0, sih1 = 0, sih2 = 0;  // hit pattern and silicon words
  double q = 1.0;
};

// CTRK block n for the track, its helix and covariance about the origin.
inline void put_track(int n, const Track& t) {
  const float cov[15] = {0, 0, t.sphi * t.sphi, 0, 0, t.sd0 * t.sd0, 0, 0, 0, 1e-6f, 0, 0, 0, 0, t.sz0 * t.sz0};
  float h[5], c[15];
  QWMOVE(t.kappa, t.phi, 0.0f, t.tanl, t.x[2], cov, -t.x[0], -t.x[1], 0.0f, 1, h[0], h[1], h[2], h[3], h[4], c);
  const double p = t.pt * std::sqrt(1 + t.tanl * t.tanl);
  idtest::put("CTRK", n,
              {{"NHCJ", double(t.nhcj)},
               {"FTYP", double(t.ftyp)},
               {"CVHT", double(t.cvht)},
               {"SIH1", double(t.sih1)},
               {"SIH2", double(t.sih2)}},
              {{"KAPP", h[0]}, {"PHI0", h[1]}, {"D0", h[2]}, {"TLAM", h[3]}, {"Z0", h[4]},
               {"PX", t.pt * std::cos(h[1])}, {"PY", t.pt * std::sin(h[1])}, {"PZ", t.pt * t.tanl}, {"P", p},
               {"Q", t.q}, {"CHIR", t.chir}, {"CHI3", 1.0}, {"EM11", c[0]}, {"EM21", c[1]}, {"EM22", c[2]},
               {"EM31", c[3]}, {"EM32", c[4]}, {"EM33", c[5]}, {"EM41", c[6]}, {"EM42", c[7]}, {"EM43", c[8]},
               {"EM44", c[9]}, {"EM51", c[10]}, {"EM52", c[11]}, {"EM53", c[12]}, {"EM54", c[13]},
               {"EM55", c[14]}});
}

// The run's beam spot (position and sizes), or none.
inline void beam(float x, float y, float z, float sx, float sy, float sz) {
  const float v[6] = {x, y, z, sx, sy, sz};
  for (int k = 0; k < 6; ++k) {
    CXFFRD.R(cx::kBeam + k) = v[k];
    CXOCI.I(k + 1) = 1;
  }
}
inline void no_beam() {
  for (int k = 0; k < 6; ++k) CXOCI.I(k + 1) = 0;
}

class Bt : public idtest::Pid {
 protected:
  void SetUp() override {
    idtest::Pid::SetUp();
    BTINIT();
    bt::reset();
    for (int k = 0; k < 6; ++k) beam_[k] = CXFFRD.R(cx::kBeam + k);
    no_beam();
    // The event records as in a fresh job.
    for (int w = 1; w <= 18891; ++w) BTJETI.I(w) = 0;
    for (int w = 1; w <= 84; ++w) BTJETR.R(w) = 0;
    for (int w = 1; w <= 1000; ++w) BTTRAC.R(w) = 0;
    for (int w = 1; w <= 603; ++w) BTTRAK.I(w) = 0;
    for (int w = 1; w <= 2010; ++w) BTPRII.I(w) = 0;
    for (int w = 1; w <= 6073; ++w) BTPRIM.R(w) = 0;
    gnrl(0.0f);
  }
  // The vertex package's card beam spot as the test found it.
  void TearDown() override {
    no_beam();
    for (int k = 0; k < 6; ++k) CXFFRD.R(cx::kBeam + k) = beam_[k];
    idtest::Pid::TearDown();
  }
  static void gnrl(float cthr) { idtest::put("GNRL", 1, {}, {{"CTHR", cthr}}); }
  // One jet of the listed tracks along p.
  static void jet(int j, std::initializer_list<int> tracks, float px, float py, float pz) {
    BTJETI.I(btji::kNJets) = std::max(BTJETI.I(btji::kNJets), j);
    int k = 0;
    for (int t : tracks) {
      ++k;
      BTJETI.I(btji::kTrk + j + 15 * (k - 1)) = t;
      BTJETI.I(btji::kTrkLong + 200 * (j - 1) + k) = t;
      BTJETI.I(btji::kJetOfTrack + t) = j;
    }
    BTJETI.I(btji::kNTrk + j) = k;
    BTJETR.R(5 * (j - 1) + 1) = px;
    BTJETR.R(5 * (j - 1) + 2) = py;
    BTJETR.R(5 * (j - 1) + 3) = pz;
  }

 private:
  float beam_[6] = {};
};

}  // namespace bttest
