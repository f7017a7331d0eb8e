// Raw-level event simulation: generated particles swum through the field and
// the material of the inner detector, chambers turning their crossings into
// raw banks, and the per-hit truth for measuring the reconstruction.
#pragma once
#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "tools/samples/samples.hpp"

namespace rawsim {

// Version of the simulation written into MC word 7: above every version the
// reconstruction treats specially, so the newest Monte-Carlo paths run.
constexpr int kSimVersion = 150;

constexpr double kPi = 3.14159265358979323846;
// An angle folded into (-pi, pi].
inline double fold(double a) {
  while (a > kPi) a -= 2 * kPi;
  while (a < -kPi) a += 2 * kPi;
  return a;
}
// Link of the vertex-chamber truth bank CVMC below CHEA.
constexpr int kCvTruthLink = 1;
// Words per hit of CVMC.
constexpr int kCvTruthWords = 8;
// Truth flags.
constexpr int kFlagNoise = 1, kFlagMerged = 2;

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

// ---------------------------------------------------------------- CV
// calibration The calibration groups of the vertex chamber as the hit
// calibration reads them: group g holds its type, its parameter count and
// NENT(type) x P values.
struct CvCalib {
  struct Group {
    int type = 0, np = 0;
    std::vector<double> v;
    bool valid() const { return type >= 1 && type <= 5 && np > 0; }
  };
  std::vector<Group> g;  // index 1..nlinks; entry 0 unused
  int nlinks = 26;

  static CvCalib defaults();
  static int nent(int type);
  // Entry (1-based) of hit-structure sector S (1-72), wire w for a type.
  static int entry(int type, int S, int w);
  bool has(int grp) const { return grp >= 1 && grp <= nlinks && grp < static_cast<int>(g.size()) && g[grp].valid(); }
  int np(int grp) const { return has(grp) ? g[grp].np : 0; }
  // Parameter k (1-based) of a group for sector S and wire w; 0 when absent.
  double par(int grp, int S, int w, int k) const;
};

// Reads a calibration card file over the defaults: comment lines "*",
// headers "g t P", then NENT(t) x P values. Returns false on a fault, with
// the message; the groups read before the fault stay.
bool read_cv_cards(std::istream &in, CvCalib &cal, std::vector<std::string> &messages);

// ---------------------------------------------------------------- CV geometry
struct CvWire {
  double xc = 0, yc = 0, rc = 0, ca = 1, sa = 0, dxdz = 0, dydz = 0, sfl = 0, cfl = 1, L = 50;
  double s0 = 0;  // sag at the centre
  double F = 0, tau = 0, lambda = 0;
  bool live = true;
};

class CvGeometry {
 public:
  explicit CvGeometry(const CvCalib &cal);
  const CvWire &wire(int S, int w) const { return wires_[index(S, w)]; }
  // Space point of drift distance d and wire coordinate z (master frame).
  Vec3 point(int S, int w, double d, double z) const;
  // True when the point of (d, z) lies inside the wire's cell.
  bool in_cell(int S, int w, double d, double z) const;
  static int index(int S, int w) { return S <= 36 ? 12 * (S - 1) + w - 1 : 432 + 6 * (S - 37) + w - 1; }
  static int wires_of(int S) { return S <= 36 ? 12 : 6; }

 private:
  std::vector<CvWire> wires_;
  std::array<double, 6> mrs_{};
};

// ---------------------------------------------------------------- CV response
// The hit calibration's relations and their inverses.
class CvResponse {
 public:
  CvResponse(const CvCalib &cal, int header1 = 1);
  // Sign of the distance of a side code on a wire.
  int drift_sign(int S, int w, int side) const;
  // The side code whose sign is that of d.
  int side_for(int S, int w, double d) const;
  double clock(int S, int w) const;
  double t0(int S, int w) const;
  // Unsigned distance and its error from a drift time, as the calibration
  // gives them (first hit; no second-hit correction); side -2 for none.
  double distance(int S, int w, int side, double t, int hitno, double *err) const;
  // Full distance of a TDC count, with the second-hit correction when
  // hitno > 1 (previous TDC and ADC of the wire).
  double distance_of_tdc(int S, int w, int side, int tdc, int hitno, int adc, int tdcprev, int adcprev) const;
  // The TDC whose distance is nearest |d|.
  int tdc_for(int S, int w, int side, double dabs, int hitno, int adc, int tdcprev, int adcprev) const;
  double z_of_raw(int S, int w, double raw) const;
  int raw_for(int S, int w, double z) const;
  double sigma_z(int S, int w, int side) const;
  double sigd(int S, int w, double d) const;
  double mhr(int S, int w, int hitno) const;
  double second_hit(int tdc, int tdcprev, int adc, int adcprev) const;

 private:
  const CvCalib &cal_;
  int header1_;
  // z of the 64 raw-Z values per wire, filled on first use.
  mutable std::vector<std::array<double, 64>> ztab_;
  mutable std::vector<char> zdone_;
  // The second-hit parameters (first row, in the newer order).
  std::array<double, 31> t2h_{};
  bool t2h_on_ = false;
  // The internal second-hit parameters, used instead when present.
  std::array<double, 39> dr2h_{};
  bool dr2h_on_ = false;
};

// ---------------------------------------------------------------- swimming
// A piece of helix: start, unit direction, turning rate (1/cm, positive
// turns the direction clockwise seen from +z), length.
struct Segment {
  Vec3 x, t;
  double omega = 0, len = 0, s0 = 0;
};

struct Trajectory {
  int particle = 0;  // TREE index, 1-based
  double q = 0, p = 0;
  std::vector<Segment> seg;
  bool capped = false;  // cut by the path-length cap (curler)
  double length() const { return seg.empty() ? 0 : seg.back().s0 + seg.back().len; }
  Vec3 at(double s) const;
  Vec3 dir(double s) const;
};

// Point and direction on a helix piece after a path s.
void helix_step(const Vec3 &x, const Vec3 &t, double omega, double s, Vec3 &xo, Vec3 &to);

struct Layer {
  double r = 0, x0 = 0;  // radius (cm), thickness in radiation lengths
  const char *name = "";
};
// The thin layers up to the vertex chamber's outer wall.
std::vector<Layer> inner_layers();

enum class FieldKind { Uniform, Map };
// The solenoid field (kG) at a point: region 1 of the field map, or zero.
void solenoid_field(const double *x, double *f);

struct SwimConfig {
  FieldKind field = FieldKind::Uniform;
  double bz = 4.35;  // kG, uniform field
  bool scatter = true;
  double rmax = 200, zmax = 160;  // swimming volume
  double step = 1.0;              // cm
  double max_path = 1500;         // cap for curlers: path length,
  double max_turns = 2;           // and full turns of the direction
};

// Swims the charged particles of an event. Draws from RANMAR (scattering).
std::vector<Trajectory> swim(const samples::Event &ev, const SwimConfig &c, int *ncapped = nullptr);
// One particle from a point and momentum.
Trajectory swim_one(const Vec3 &x0, const Vec3 &p, double q, double path_end, const SwimConfig &c);
Trajectory swim_one_mass(const Vec3 &x0, const Vec3 &p, double q, double mass, double path_end, const SwimConfig &c);

// ---------------------------------------------------------------- chambers
struct CvTruthHit {
  int code = 0;      // S x 10000 + w x 100 + h
  int particle = 0;  // 0 for noise
  int flags = 0;
  double d = 0, z = 0;
  Vec3 x;
  // Raw values (for tests)
  int tdc = 0, rawz = 0, adc = 0;
};

struct Counters {
  int clamped = 0;  // values beyond their field, clamped
  int dropped = 0;  // beyond 7 hits on a wire
  int merged = 0;
  int capped = 0;  // curlers cut
};

// A chamber gets the swum trajectories, books its raw banks and truth.
class Chamber {
 public:
  virtual ~Chamber() = default;
  virtual const char *name() const = 0;
  // Stage number of the chamber's random sequence.
  virtual int stage() const = 0;
  virtual void simulate(const std::vector<Trajectory> &tracks, Counters &n) = 0;
  // Books the raw bank under DA and the truth under CHEA (event division).
  virtual void book(int lda, int lchea) const = 0;
};

struct CvConfig {
  double efficiency = 0.97;
  bool smear = true;
  double double_hit = 25.0;  // ns, two hits closer in time are one
  double noise = 0.0;        // noise hits per wire and event
  double adc_mean = 20.0;
};

class CvChamber : public Chamber {
 public:
  CvChamber(const CvCalib &cal, const CvConfig &c, int header1 = 1);
  const char *name() const override { return "CV"; }
  int stage() const override { return 2; }
  void simulate(const std::vector<Trajectory> &tracks, Counters &n) override;
  void book(int lda, int lchea) const override;
  // The hits of the last event in readout order, and CVRA's data words.
  const std::vector<CvTruthHit> &hits() const { return hits_; }
  std::vector<int32_t> cvra_words() const;
  const CvGeometry &geometry() const { return geo_; }
  const CvResponse &response() const { return resp_; }
  // Every true crossing (d, z) of a trajectory with the cells (no
  // efficiency, no smearing): for tests.
  struct Crossing {
    int S = 0, w = 0;
    double s = 0, d = 0, z = 0;
  };
  std::vector<Crossing> crossings(const Trajectory &t) const;

 private:
  CvCalib cal_;
  CvConfig cfg_;
  CvGeometry geo_;
  CvResponse resp_;
  std::vector<CvTruthHit> hits_;
};

std::unique_ptr<Chamber> make_chamber(const std::string &name, const CvCalib &cal, const CvConfig &c);

// ---------------------------------------------------------------- the job
struct RunConfig {
  samples::Kind kind = samples::Kind::Muons;
  int events = 10;
  int seed = 1;
  samples::Config gen;
  SwimConfig swim;
  CvConfig cv;
  std::vector<std::string> chambers{"CV"};
  std::string cv_cards;     // calibration card file, empty for the defaults
  std::string extra_cards;  // more "*" cards for the stream set-up (e.g. a DST output)
};

// Reads the settings from a card file through the framework's card reader:
// EVENTS, SEED, CLASS 'name', CHAMBERS 'CV' (or 'none'), CVCAL 'file',
// CVEFF, CVNOISE, SMEAR 0/1, SCATTER 0/1, FIELD (kG), FIELDMAP 0/1; its "*"
// cards go to the stream set-up. False with a message on a bad card.
bool read_run_cards(const std::string &path, RunConfig &c, std::string &msg);

struct RunResult {
  int ierr = 0;
  int events = 0;
  std::string message;
  Counters counts;
};

// Seed of a stage of an event. MC word 5 is stage 0 of the job's seed (the
// generator), word 6 stage 1 (swimming); chamber k draws from stage k of
// word 6, so an event is simulated again from its two words.
int stage_seed(int seed, int event, int stage);

// Simulates and writes n events to an exchange-format file on an OUTPUT
// stream, the constants record first. No partial file on failure.
RunResult write_raw(const std::string &file, const RunConfig &c);

int outer_detectors(int lun, const std::vector<std::array<double, 7>>& muons, std::vector<std::array<double, 9>>& entries);  // outer.cpp
}  // namespace rawsim
