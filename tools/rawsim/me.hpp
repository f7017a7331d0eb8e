// The end-cap muon strip chambers of the simulation: four chambers of four
// planes at both ends, six read-out regions a plane, placed by the nominal
// frame and board survey and the strip geometry; muons continued straight
// from the end of their swim through all sixteen planes, a charge spread
// over the strips of each crossing, and the MERA raw bank with its trigger
// and status words. Independent of the reconstruction.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/rawsim/rawsim.hpp"

namespace rawsim::me {

// Link of the end-cap truth bank MEMT below CHEA, and its words per plane
// crossing: plane, region, particle (TREE index), x, y, z (1e-4 cm), strip
// position (1e-4 strips).
constexpr int kTruthLink = 13;
constexpr int kTruthWords = 7;

// A run of dead strips: first to first + count - 1 of a plane's region.
struct DeadStrips {
  int plane = 1, region = 1, first = 1, count = 1;
};

struct Config {
  bool on = false;
  double efficiency = 1.0;   // per plane crossing
  double noise = 0.0;        // noise strips per region
  double charge = 400;       // mean pulse height of a crossing
  double spread = 0.45;      // charge width across the strips, in strips
  // Position resolution of a crossing on perpendicular and parallel planes
  // (cm, Gaussian): the charge is centred off the true crossing by it.
  double resolution_perp = 0.0, resolution_par = 0.0;
  std::vector<DeadStrips> dead;  // strips that give no charge
  // Real-data read-out: the slow-control bank SCRA (DA link 17) with the
  // chambers' high voltage in its word 11.
  bool slow_control = false;
  int high_voltage = 5600;
  // The nominal calibration records (MECT at DAC link 13) in the constants
  // record: real data take their calibration from the data stream.
  bool constants = false;
  // Misalignment: each chamber's frame moved by (x, y, z) cm from the nominal survey.
  std::array<std::array<double, 3>, 4> shift{};
};

// One plane crossing and the strip position that measures it.
struct Crossing {
  int plane = 0, region = 0, particle = 0;
  double x = 0, y = 0, z = 0;  // cm
  double strip = 0;            // strip position (strip s centred on s)
};

// The strip geometry of the default constants.
class Geometry {
 public:
  Geometry() : Geometry(std::array<std::array<double, 3>, 4>{}) {}
  explicit Geometry(const std::array<std::array<double, 3>, 4>& shift);
  // The measured coordinate and depth (cm) of strip position s.
  double coordinate(int plane, int region, double s) const;
  double depth(int plane, int region) const;
  int strips(int plane, int region) const;
  // The region of a plane that holds (x, y) and the strip position there; false outside.
  bool locate(int plane, double x, double y, int& region, double& s) const;
  double plane_z(int plane) const;  // depth of the plane's large regions
  // The reference dowel of a chamber's region (m), as placed.
  double dowel(int chamber, int region, int xyz) const;

 private:
  std::array<std::array<double, 3>, 4> shift_;
  double lo_[16][6][2], hi_[16][6][2];  // x, y ranges of the regions
};

class MeChamber : public rawsim::Chamber {
 public:
  explicit MeChamber(const Config& c) : c_(c), geo_(c.shift) {}
  const char* name() const override { return "ME"; }
  int stage() const override { return 14; }
  void simulate(const std::vector<Trajectory>& tracks, Counters& n) override;
  void book(int lda, int lchea) const override;
  void book_constants() const override;
  // A straight line through the planes (no efficiency, no charge).
  std::vector<Crossing> crossings(const Vec3& x, const Vec3& t, int particle) const;
  const std::vector<Crossing>& hits() const { return hits_; }
  const Geometry& geometry() const { return geo_; }
  // The MERA words of the last event.
  std::vector<int32_t> mera() const;
  // The dead-strip record MEDR of the dead runs, and its flat file.
  std::vector<int32_t> medr() const;
  bool write_medr(const std::string& path) const;
  // The frame survey of the chambers as placed: the flat file of the
  // regions' reference dowels.
  bool write_mesf(const std::string& path) const;

 private:
  bool dead(int plane, int region, int strip) const;
  Config c_;
  Geometry geo_;
  std::vector<Crossing> hits_;
  std::vector<std::vector<std::pair<int, int>>> strips_;  // per plane*6+region: strip, pulse height
};

}  // namespace rawsim::me
