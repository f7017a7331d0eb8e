#pragma once
// The silicon microvertex detector of the raw simulation: the wafers of the
// run's detector configuration with the default barrel alignment, charge
// along the path shared between the readout strips, noise, dead strips, the
// sparsified SIRA/SIRD raw banks, the cheat truth under CHEA and the
// calibration files of what was simulated.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/rawsim/rawsim.hpp"

namespace rawsim::si {

constexpr int kChannels = 640, kChipChannels = 128, kChips = 5;
// Link of the silicon truth bank SIMC below CHEA.
constexpr int kTruthLink = 20;
// Words of SICX; of SICH before its channel pairs.
constexpr int kSicxWords = 14, kSichHead = 17;

// A frame: centre and the global directions of its local x, y, z axes.
struct Frame {
  Vec3 c;
  std::array<Vec3, 3> u{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
  Vec3 to_global(const Vec3 &l) const;
  Vec3 to_local(const Vec3 &g) const;
  Vec3 dir_to_local(const Vec3 &d) const;
  // Axis angles (theta, phi of x, y, z; degrees, phi in [0, 360)).
  std::array<double, 6> angles() const;
};
Frame frame_of_angles(const Vec3 &c, const std::array<double, 6> &deg);

// Readout of a side along its measured coordinate (local x on r-phi sides,
// local z on z sides, where the coordinate falls with the channel).
struct Readout {
  int nchan = kChannels, nstrip = 0, ich0 = 0;
  double pitch = 0, xfirst = 0;
  double lo = 0, hi = 0;  // active area along the measured coordinate
  double zlo = 0, zhi = 0;  // and along the other one
  int sign = 1;           // +1: coordinate grows with the channel
  // Fractional channel of a coordinate, and back.
  double channel_of(double u) const { return ich0 + sign * (u - xfirst) / pitch; }
  double coordinate_of(double ch) const { return xfirst + sign * (ch - ich0) * pitch; }
};

struct Wafer {
  int det = 0;
  Frame f;
};

struct Side {
  int code = 0, barrel = 0;
  bool zside() const { return code > 100; }
  Frame f;          // the ladder side's own frame
  double half_thickness = 0, half_width = 0, half_length = 0;  // of a detector
  Readout ro;
  std::vector<Wafer> det;  // by detector number
};

// Silicon period of an experiment number (1, 2, 3) and its experiment-7 mark.
int period(int experiment);
bool experiment7(int experiment);

class Geometry {
 public:
  // The nominal wafers of the experiment's configuration, moved by the
  // default barrel constants of its alignment when align is set, or by the
  // constants given for each barrel.
  using Constants = std::array<std::array<double, 6>, 2>;
  explicit Geometry(int experiment, bool align = true);
  Geometry(int experiment, const Constants &barrels);
  // The barrel constants applied.
  const Constants &constants() const { return constants_; }
  const std::vector<Side> &sides() const { return sides_; }
  const Side *side(int code) const;
  int detectors() const;
  int period() const { return period_; }
  // The default barrel constants (dx, dy, dz cm; tx, ty, tz degrees).
  static std::array<double, 6> barrel_constants(int experiment);
  // Moves every z side's detector along the global z by its residual
  // misalignment (residual_z).
  void misalign_z();

 private:
  int period_ = 1;
  Constants constants_{};
  std::vector<Side> sides_;
};

// The residual z misalignment of the detector of a period, the same in
// every job: what the alignment leaves of the z sides' places. Each z
// side's detector lies off its place along z by
// - a displacement common to both barrels, a smooth function of azimuth
//   (harmonics 1 to kResidualHarmonics, drawn) of rms kResidualSupport:
//   the z0 term of the tracks' systematic errors, the same for one z hit
//   as for two, so the barrels move together (independent shifts of that
//   size would turn a dip measured between the barrels by 10 mrad, not
//   the 1.5 mrad of the dip term);
// - and a displacement of its own of width kResidualWafer, the hits' z
//   alignment error (between the barrels 2 mrad in the dip).
// Nothing moves across the strips: the r-phi sides stay, and the z sides
// move only along their measured coordinate.
constexpr double kResidualSupport = 70e-4;  // cm
constexpr double kResidualWafer = 20e-4;    // cm
constexpr int kResidualHarmonics = 4;
// The common displacement (cm) at azimuth phi in the detector of a period.
double residual_support(int period, double phi);
// The displacement along z (cm) of detector det of z side code, centred at
// c, in the detector of a period.
double residual_z(int period, int code, int det, const Vec3 &c);

// Mean radius of the detectors of each barrel.
std::array<double, 2> barrel_radii(const Geometry &g);

// Laboratory ladder number of a ladder code, 0 when the configuration has
// none.
int lab_ladder(int code, int period);
// Ladder sides of a barrel in the alignment structure of an experiment.
int alignment_sides(int experiment, int barrel);

// DAQ ladder number of a ladder code: the inverse of the readout map for
// records of experiment numbers up to 3, the code itself otherwise.
int daq_ladder(int code, int experiment);

using Config = SiConfig;

// The scale of the record's values and the offset of its channel numbers.
double scale(int experiment);
int channel_offset(int experiment);

// One crossing of a side's detector by a trajectory.
struct Crossing {
  int track = 0, code = 0, det = 0;
  Vec3 mid, entry, exit;  // global
  Vec3 lmid, lentry, lexit;  // local
  Vec3 dir;
  double charge = 0, path = 0, energy = 0;
  std::vector<std::pair<int, double>> strips;  // channel, charge
};

struct Counts {
  int saturated = 0;  // pulse heights beyond their field
  int clamped = 0;    // noises, pedestals and coherent noises beyond theirs
  int channels = 0;
};

class Detector {
 public:
  explicit Detector(const Config &c);
  const Geometry &geometry() const { return geo_; }
  const Config &config() const { return cfg_; }
  // Crossings of a trajectory with the wafers (charges not yet drawn).
  std::vector<Crossing> crossings(const Trajectory &t) const;
  // Draws the charge of a crossing and shares it between the strips: the
  // Landau variable given (NaN draws one), diffusion on request.
  void deposit(Crossing &x, double landau_x, bool diffuse) const;
  // One event: crossings, strips, noise, sparsified lists.
  void simulate(const std::vector<Trajectory> &tracks, Counts &n);
  // SIRA with its SIRD chain under DA, SIMC under CHEA.
  void book(int lda, int lchea) const;
  // The SIRD words of one side of the last event, and SIRA's three.
  std::vector<int32_t> sird_words(int code, Counts &n) const;
  std::array<int32_t, 3> sira_words() const;
  const std::vector<Crossing> &hits() const { return hits_; }
  // Per side: signal (no noise), noise and the channels written.
  struct SideData {
    int code = 0;
    std::array<double, kChannels + 1> signal{}, value{};
    std::array<double, kChips + 1> coherent{};
    std::vector<int> written;
  };
  const std::vector<SideData> &data() const { return data_; }
  double noise(int code, int ch) const;
  double pedestal(int code, int ch) const;
  bool dead(int code, int ch) const;
  int experiment() const { return cfg_.data_format ? 7 : cfg_.experiment; }
  // The card file of the simulated alignment and dead strips (SISB and
  // SILC records); false with a message when it cannot be written.
  bool write_card_file(const std::string &path, std::string &msg) const;
  // The pedestal file (ladders 1 to nlad), the bad-channel file of the
  // dead strips; false with a message when one cannot be written.
  bool write_pedestals(const std::string &path, int nlad, std::string &msg) const;
  bool write_bad_channels(const std::string &path, int nlad, std::string &msg) const;

 private:
  Config cfg_;
  Geometry geo_;
  std::vector<int> codes_;                   // index of a code
  // Above this first uniform deviate a strip's noise stays inside the
  // written threshold (1 and more: never).
  double quiet_u1_ = 2;
  std::vector<std::array<float, kChannels + 1>> noise_, ped_;
  std::vector<Crossing> hits_;
  std::vector<SideData> data_;
  int index(int code) const { return code >= 0 && code < static_cast<int>(codes_.size()) ? codes_[code] : -1; }
};

// The detector as a chamber of the job; the pedestal, bad-channel and
// alignment files of what it simulated go beside the output.
class SiChamber : public Chamber {
 public:
  explicit SiChamber(const Config &c) : det_(c) {}
  const char *name() const override { return "SI"; }
  int stage() const override { return 5; }
  void simulate(const std::vector<Trajectory> &tracks, Counters &n) override;
  void book(int lda, int lchea) const override { det_.book(lda, lchea); }
  const Detector &detector() const { return det_; }
  // NAME.siped, NAME.sibad (ladders 1 to nlad), NAME.sical; false with a
  // message.
  bool write_files(const std::string &output, int nlad, std::string &msg) const;

 private:
  Detector det_;
};

// A value scaled into a field of the given bits, signed or not; clamped to
// the field and counted when beyond it.
uint32_t field(double v, double s, int bits, bool is_signed, int &clamped);

}  // namespace rawsim::si
