// The pole tips of the simulation: two iron plugs inside the hadron end
// caps (pole 1 at positive z, endcap 2; pole 2 at negative z, endcap 1),
// each of 8 sectors of 45 degrees read out by 21 pads over the whole depth
// and by 10 layers of 64 strips measuring phi, layer l at |z| 349.3 +
// 9 (l - 5) cm. Pions shower by the ZELM hadron profile of the hadron
// calorimeter (hc.hpp), one shower with the lead glass in front and the
// end cap's iron behind (hshower.hpp); muons leave a track of minimum
// ionisation and fire one strip a layer; the raw bank HPRA (pad words with the records'
// pedestals and factors, strip words as runs inside groups of 32, the HV
// bit strings) and the truth per pad, strip and particle. Dead, hot and
// unpowered channels and noise as configured (none by default). Written
// from the detector's numbers, independently of the reconstruction.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "tools/rawsim/rawsim.hpp"

namespace rawsim::hp {

// Link of the truth bank HPMT below CHEA (integer words): word 1 the
// particles, 2 the pads, 3 the strips, then kParticleWords per particle
// (Lund code, TREE index, E in MeV, theta and phi of the direction in
// microradians, the entry point at layer 1 x, y, z in 1e-3 cm, pole 1 or 2
// (0 none), calibrated deposit in the pads in MeV), kPadWords per pad
// (address side 1000000 + sector 1000 + pad, deposit in 0.1 MeV, raw word,
// TREE index of the largest share) and kStripWords per strip (address side
// 1000000 + sector 100000 + layer 100 + strip, TREE index), then
// kFaceWords per particle: where it crosses the face |z| = 349.3 cm that the
// muon candidates and the muon matching refer to (x, y, z in 1e-3 cm). Side
// 2 is pole 1; noise, hot channels and their strips have TREE index 0.
constexpr int kTruthLink = 15;
constexpr int kParticleWords = 10, kPadWords = 4, kStripWords = 2, kFaceWords = 3;

struct Config {
  bool on = false;
  bool smear = true;
  double strip_efficiency = 0.95;  // per muon layer crossing
  // Experiments 2-999 write the strips' first positions reversed.
  int experiment = 1007;
  double minion = 1.0;  // energy per ADC count, as the calibration reads it
  // Pedestal correction and correction factor per pad, word 168 S + 21
  // (sector - 1) + pad - 1 for pole bit S (0 pole 1); empty: 0 and 1.
  std::vector<double> pedestal{}, correction{};
  // Channel faults. Pads (side 1000000 + sector 1000 + pad) without HV have
  // both their HV bits clear and read nothing, as dead pads do; hot pads
  // read hot_adc counts more in every event. Dead strips (side 1000000 +
  // sector 100000 + layer 100 + strip) never fire, hot ones always.
  std::vector<int> no_hv{}, dead_pads{}, hot_pads{}, dead_strips{}, hot_strips{};
  int hot_adc = 400;
  // Noise: the rms of every pad's ADC in counts, a pad without deposit read
  // out when its noise passes noise_cut rms; the chance of a strip firing
  // on its own in an event.
  double pad_noise = 0, noise_cut = 3, strip_noise = 0;
};

struct Particle {
  int pid = 0, index = 0, pole = 0;
  double e = 0, theta = 0, phi = 0, deposit = 0;
  Vec3 entry, face;  // at layer 1 and at the face
};
struct Pad {
  int address = 0;  // side 1000000 + sector 1000 + pad
  double deposit = 0;
  double extra = 0;  // ADC counts of noise and of a hot channel
  int32_t word = 0;
  int particle = 0;
  std::vector<std::pair<int, double>> shares;
};
struct Strip {
  int address = 0, particle = 0;
};

namespace geom {
// |z| of layer l (1-10), of the face, and of the front and back of the iron.
double layer_z(int layer);
double face_z();
double front_z();
double back_z();
// The sector (1-8) of an azimuth.
int sector_of(double phi);
// The pad (1-21) of a direction (theta from the beam on the pole's side,
// phi), 0 outside the pads.
int pad_of(double theta, double phi);
// The strip (1-64) of sector s at phi, 0 in the gap between strips.
int strip_of(int sector, double phi);
// The strip group (1-160) of a strip and its position (0-31) there.
int group_of(int layer, int sector, int strip);
// The raw word of a tower channel and of a strip run (n strips from
// position f of group j) of a pole in an experiment.
int32_t pad_word(int pole, int sector, int pad, int adc);
int32_t strip_word(int pole, int group, int f, int n, int experiment);
}  // namespace geom

class HpChamber : public rawsim::Chamber {
 public:
  explicit HpChamber(const Config &c) : c_(c) {}
  const char *name() const override { return "HP"; }
  int stage() const override { return 16; }
  void see_event(const samples::Event &ev) override { event_ = ev; }
  void simulate(const std::vector<Trajectory> &tracks, Counters &n) override;
  // HPRA at link 11 of DA, HPMT below CHEA.
  void book(int lda, int lchea) const override;
  const std::vector<Particle> &particles() const { return particles_; }
  // Pads in raw order (pole 1 first, by sector and pad), strips in group
  // order (pole 1 first, first strip first).
  const std::vector<Pad> &pads() const { return pads_; }
  const std::vector<Strip> &strips() const { return strips_; }
  // The strip words of pole 1 or 2.
  std::vector<int32_t> strip_words(int pole) const;
  // HPRA's HV words 41-64: two strings of 168 bits per side, side index 0
  // (pole 1) first, tower 21 (sector - 1) + pad counted from the most
  // significant bit; every powered pad set in both.
  std::array<int32_t, 24> hv_words() const;

 private:
  void shower(const samples::Particle &q, const Vec3 &x, const Vec3 &t, double e, int particle, Particle &out);
  void track(const Vec3 &x, const Vec3 &t, int particle, Particle &out);
  // Energy e at p into its pad (false outside the pads), with fire a chance
  // of the strip there.
  bool deposit(const Vec3 &p, double e, bool fire, int particle);
  void fire(const Vec3 &p, int layer, int particle);
  void add_strip(int address, int particle);
  // The pad of an address, added when new.
  Pad &pad(int address);
  // Pad faults and noise, then strip faults and noise.
  void pad_faults();
  void strip_faults();

  Config c_;
  samples::Event event_;
  std::vector<Particle> particles_;
  std::vector<Pad> pads_;
  std::vector<Strip> strips_;
};

}  // namespace rawsim::hp
