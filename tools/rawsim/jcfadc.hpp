// FADC records of the simulated jet chamber: each crossing becomes a pulse
// at both wire ends, sampled every 10 ns on a noisy pedestal through the
// preamplifier's non-linear code scale, written per sector in the raw record
// layout, with the calibration (pedestals, time offsets, gains, charge-
// division lengths, cumulative pulse shape) the records were made with.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace rawsim {

struct JcHit;
struct JcGeometry;

struct JcFadcConfig {
  bool on = false;        // FADC records instead of format-B digits
  double pedestal = 4.0;  // baseline, linear ADC counts
  double pedestal_spread = 0.3;
  double noise = 0.4;           // per sample, counts
  double delay = 400;           // ns, mean electronic delay of a wire end
  double delay_spread = 5;      // ns, spread of the delays over the ends
  double gain_spread = 0.05;    // relative gain of end 2 about 1
  double length_factor = 1.25;  // charge-division length over the wire half-length
  double tau_fast = 12;         // ns, the shaped signal
  double tau_slow = 150;        // ns, the ion tail
  double slow_fraction = 0.2;
  int integration = 20;     // samples of the reference charge
  int finder = 0;           // the pulse finder the time offsets are made for (0 or 1)
  double clock_period = 8;  // bins, the clock on channel 160 of sector 1
  double crossing = 250;    // ns, the slow reference pulse of the bunch crossing
};

// The per-wire constants of the simulated run (index [sector-1][wire]).
struct JcFadcCalib {
  using Table = std::array<std::array<float, 161>, 24>;
  Table ped1{}, ped2{};      // measured pedestals (counts)
  Table off1{}, off2{};      // time offsets (ns) the analysis subtracts
  Table delay1{}, delay2{};  // true electronic delays (ns)
  Table gain{};              // relative gain of end 2
  Table length{};            // charge-division length (cm)
  std::vector<float> shape;  // cumulative charge after k samples, 100 at the reference length
};

class JcFadc {
 public:
  JcFadc(const JcFadcConfig &c, const JcGeometry &g);
  const JcFadcCalib &calib() const { return cal_; }
  const JcFadcConfig &config() const { return cfg_; }

  // The preamplifier scale: code to linear amplitude (hundredths of a
  // count) at the code's centre, and the code of an amplitude.
  static int linear(int code);
  static int code_of(double amp);
  // Charge (fraction of the reference charge) a pulse starting at 0 has
  // deposited by time t (ns).
  double cumulative(double t) const;
  // How much later (0.01 ns) than a noise-free pulse's start the chosen
  // pulse finder times it, averaged over the pulse's phase within a bin;
  // the time offsets of the calibration include it.
  double finder_lag() const { return lag_; }

  // The records of one sector (CJRP data words) for the digits of the
  // event; nrec the number of records. Draws the noise from RANMAR.
  std::vector<int32_t> sector_records(int s, const std::vector<JcHit> &hits, int &nrec) const;
  // CJFA with a CJRP per sector at link 1 of CJRA (event division).
  void book(int lcjra, const std::vector<JcHit> &hits) const;
  // The calibration structure CJCT at link 2 of DAC (run constants).
  void book_calibration() const;

 private:
  // Samples of both ends of one wire (hundredths, pedestal included), bins
  // 0..1023, and the bins that carry signal.
  void wire_samples(int s, int w, const std::vector<const JcHit *> &hits, std::vector<double> &a1,
                    std::vector<double> &a2, std::vector<char> &used) const;
  void clock_samples(std::vector<double> &a1, std::vector<double> &a2, std::vector<char> &used) const;
  double emulated_time(double phase) const;

  JcFadcConfig cfg_;
  const JcGeometry &geo_;
  JcFadcCalib cal_;
  double norm_ = 1, lag_ = 0;
};

}  // namespace rawsim
