// The luminometer in the raw simulation: small-angle Bhabha pairs and single
// electrons, their showers sampled in the silicon of both ends (19 layers
// behind 0-22 radiation lengths of tungsten, 32 rows of 0.25 cm from the
// surveyed inner radius, towers of pi/16), the pad counts with gains, dead
// pads and noise, the raw banks SWRA/SWRR/SWRL of the event and the
// calibration items the run constants carry. Truth per particle.
#pragma once
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "tools/rawsim/rawsim.hpp"

namespace rawsim::sw {

// The survey defaults: z of the first layer less the offset, inner radius,
// mean position-monitor offset (cm).
constexpr double kZ0 = 240.645, kR0 = 6.2008, kOffset = 0.7575, kRowPitch = 0.25;
constexpr int kPads = 32 * 19 * 32 * 2;
// Minimum-ionising particles per GeV of a shower in the weighted layer sum.
constexpr double kMipsPerGeV = 66.0;

// What enters: an electron's shower starts in the first layer, a photon's
// after its conversion; a muon crosses every layer as a minimum-ionising
// track; a pion is one until it interacts, then it showers broadly and
// leaks.
enum class Kind { electron, photon, muon, pion };

// A particle entering end 1 (+z) or 2 (-z) at polar angle theta from the
// beam line of its end and azimuth phi, from the origin.
struct Particle {
  int end = 1;
  double e = 0, theta = 0, phi = 0;
  Kind kind = Kind::electron;
};

struct Truth {
  int end = 1;
  double e = 0, theta = 0, phi = 0;
  double x = 0, y = 0;     // impact on the first layer (cm)
  double contained = 0;    // the weighted energy the rows sample, GeV
  int tower = 0;           // tower of the impact
  int row = 0;             // row of the axis at the shower maximum (the first layer for tracks), 0 outside
  double start = 0;        // depth where the shower starts, radiation lengths (a pion's interaction; 99 none)
  int bunch = 0;           // the event's bunch
};

struct Config {
  double factor = 1450.0;       // counts per GeV (experiment 8 and later)
  // The share of a Bhabha shower (45 GeV, 30-50 mrad) the rows hold and peak
  // finding collects: the scale is calibrated on what is collected, so a
  // sampled GeV gives factor / collected counts.
  double collected = 0.989;
  double mip = 30.0;            // most probable counts of a minimum-ionising pad
  double noise = 0.0;           // counts, per pad
  // cm, r.m.s. per coordinate of a 10 GeV shower's offset from the
  // particle's line, falling as 1/sqrt(E) (more particles share it)
  double axis_offset = 0.015;
  int threshold = 10;           // smallest count written
  double gain_mean = 1.0;       // pad gains drawn flat in gain_mean +- gain_spread
  double gain_spread = 0.0;
  std::vector<std::array<int, 4>> dead;  // end, layer, tower, row
  // Crosstalk c between the 16 pads of a read-out chip (rows 1-16 or 17-32
  // of a tower's layer): a pad keeps d times its signal, its neighbours get
  // -d c / 2, the chip's other pads -d c, d = 16 / (16 - 225 c). A chip with
  // a pad at the threshold is then written whole, negative values as well.
  double crosstalk = 0;
  // Trigger words: HTS counts of the wedges from their energies (2.57 counts
  // per GeV times the end's gain) below an average of hts_base, with noise
  // hts_noise; the event's bunch drawn from 0 to bunches - 1 and written in
  // the pretrigger history. No trigger words when trigger is false.
  // Besides, per end (E the end's energy, Eo and Ee of its odd and even
  // layers, Eq of quadrant q, wedges 4q - 3 to 4q, Ec of wedge half c):
  //   1 (end 2)  bit 0 end 1 above 10 GeV, bit 1 end 2, bit 2 both
  //   2, 3, 4    bits 16-23 Eo, Ee, E as 27 / g + 2.57 E; low 16 bits: the
  //              event count, the wedge halves above 1 GeV, the bunch
  //   29         byte q - 1: Eq as 28.6 + 0.9 x 2.57 g2 (E - off)
  //   30         bytes 0, 1: Eo, Ee as 31.777779 / g2 + 2.57 (E - off);
  //              bytes 2, 3: the same of the accidental sample (0 GeV)
  //   31         bits 0-3: E above 5, 10, 20, 30 GeV
  //   32-39      Ec as word 29, half c in byte 3 - c mod 4 of word 32 + c / 4
  //   41-52 (end 1)  41 the event count, 42 0 (no reset), 43-47 scalers of
  //              the events with bits 0-3 of word 31 of either end and of
  //              all events, 48 the bunch, 49 bunches, 50-52 Eo, Ee of end
  //              1 and E of end 2 in MeV
  // g the end's gain (0.901, 0.885), g2 its second gain (1.008, 0.994),
  // off its offset (-0.32, 0 GeV).
  bool trigger = true;
  // Sum data: 0 none, 1 uncompressed (1520 words), 2 compressed (the wedges
  // with a sum, then the layer-20 block, with the event pedestal in counts
  // unless pedestal is below 0). The sums are of the pads before the
  // threshold: per wedge its four chips ("Amplex") and the whole.
  int sums = 2;
  double pedestal = 0.0;
  double hts_base = 200, hts_noise = 0.3;
  int bunches = 1;
  // Slush banks SWSR/SWSL with the bunchlet data of one bunchlet: every
  // wedge half with a trigger energy above 1 GeV shows the event's bunch b
  // as strobe b + 1, the others 0; in the thermometer format (0), as runs
  // (1, strobes up to 7), or marked as carrying none (2).
  bool slush = true;
  int slush_format = 0;
  uint64_t seed = 1;
};

// Every pad of tower t in layer l of end e dead.
void add_dead_tower(Config& c, int e, int l, int t);

// Pad index as the reconstruction's arrays: row fastest, then layer, tower, end.
inline int pad(int r, int l, int t, int e) { return (r - 1) + 32 * (l - 1) + 608 * (t - 1) + 19456 * (e - 1); }
// Depth of layer l in radiation lengths and its weight in energy sums.
double depth(int l);
inline double weight(int l) { return l <= 15 ? 1.0 : 2.0; }
// z of layer l of a pad of tower t (end 1; end 2 is mirrored).
double layer_z(int l, int t);
// The tower (1-32) holding azimuth phi at end e.
int tower_of(int e, double phi);
// The azimuth of the centre of tower t at end e, in [0, 2 pi).
double tower_phi(int e, int t);

class Simulator {
 public:
  explicit Simulator(const Config& c);
  const Config& config() const { return c_; }

  // A Bhabha pair at beam energy ebeam: theta 25-60 mrad from a 1/theta^3
  // spectrum, back to back in azimuth, each lepton radiating a photon.
  std::vector<Particle> bhabha(double ebeam);
  // A single electron flat in energy, theta and phi, at either end.
  Particle electron(double elo, double ehi);
  // A muon as the electron, crossing every layer.
  Particle muon(double e);
  // A pion of energy e as the electron.
  Particle pion(double e);
  // Two photons of energy e each at one end, at polar angle theta, their
  // impacts on the first layer sep cm apart in azimuth.
  std::vector<Particle> photon_pair(double e, double theta, double sep);

  // The pad counts of the particles (the previous event's forgotten).
  std::vector<Truth> shower(const std::vector<Particle>& ps);
  // Counts per pad as written (0 when not): gains, dead pads, crosstalk,
  // noise, the threshold.
  const std::vector<float>& counts() const { return counts_; }
  double gain(int i) const { return gains_[i]; }
  // The trigger words of end e (52) as written, and the energies (GeV) of
  // wedge w (1-16) in the odd (p 1) or even (p 2) layers they were made of.
  const std::array<uint32_t, 52>& trigger_words(int e) const { return trig_[e - 1]; }
  double wedge_energy(int e, int w, int p) const { return wedge_e_[e - 1][p - 1][w - 1]; }
  // The sum value v (1-4 the chips, 5 the wedge) of wedge w in layer l of
  // end e, in counts above the base pedestal, as written.
  int sum(int e, int l, int w, int v) const { return sums_[e - 1][l - 1][w - 1][v - 1]; }
  // Word k (1-67) after the layer-20 address word of end e: 2 and 3 the
  // wedge sums of the end's odd and even layers in 8 counts, 4-19 and 20-35
  // those of each wedge's odd and even layers in 4 counts, 36-51 and 52-67
  // the same over layers 1-8 (0 and below read 0).
  int layer20(int e, int k) const { return l20_[e - 1][k - 1]; }
  // The bunchlet value (0 none, else the strobe) of wedge half c (0-31:
  // wedge c / 2 + 1, even layers for even c) of end e.
  int bunchlet(int e, int c) const { return bunchlet_[e - 1][c]; }

  // SWRA at link 22 of DA (booked at link 3 of REV when missing) with SWRR
  // and SWRL holding the pad fields of the counts.
  void book_raw(int sequence = 1) const;
  // SWCT at link 22 of DAC with the survey, the crosstalk correction SWXK
  // (the inverse of the chips' crosstalk), the gain corrections (1/gain, or
  // 1 when corrections is false) and the obituary of the dead pads.
  void book_constants(bool corrections = true) const;

 private:
  void shower_one(const Particle& p, Truth& t, std::vector<double>& dep);
  Config c_;
  std::mt19937_64 rng_, trig_rng_;  // the trigger's noise apart, so that it leaves the showers as they were
  std::mt19937_64 axis_rng_;        // the showers' offsets apart, for the same reason
  std::vector<double> gains_;
  std::vector<float> counts_;
  std::vector<uint8_t> written_;
  std::array<std::array<uint32_t, 52>, 2> trig_{};
  double wedge_e_[2][2][16] = {};
  int sums_[2][19][16][5] = {};
  uint16_t l20_[2][67] = {};
  int bunchlet_[2][32] = {};
  int events_ = 0;
  uint32_t scalers_[5] = {};
  void trigger(int bunch);
  void wedge_sums(const std::vector<double>& analog);
};

// Truth bank SWMT at this link of CHEA: word 1 the particles, then
// kTruthWords reals each: end, energy, theta, phi, impact x and y on the
// first layer, the sampled energy, tower and row, TREE index.
constexpr int kTruthLink = 18;
constexpr int kTruthWords = 10;

// The luminometer as a chamber of the simulation job: the event's stable
// particles within 70 mrad of either beam line shower (electrons, photons),
// cross (muons) or interact (charged hadrons) in its ends; SWRA under DA,
// the calibration items in the run constants, SWMT below CHEA.
class SwChamber : public Chamber {
 public:
  explicit SwChamber(const Config& c) : sim_(c) {}
  const char* name() const override { return "SW"; }
  int stage() const override { return 24; }
  void see_event(const samples::Event& ev) override;
  void simulate(const std::vector<Trajectory>& tracks, Counters& n) override;
  void book(int lda, int lchea) const override;
  void book_constants() const override { sim_.book_constants(); }

 private:
  Simulator sim_;
  int event_ = 0;
  std::vector<Particle> ps_;
  std::vector<int> index_;
  std::vector<Truth> truth_;
};

}  // namespace rawsim::sw
