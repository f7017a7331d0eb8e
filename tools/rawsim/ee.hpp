// The end-cap lead glass for the simulation: electron and photon showers
// behind the material in front of the end caps, spread over the blocks of
// the 9.4 cm grid (four quadrants turned about the beam), front faces at
// 217-253 cm; simulated events carry, per end cap, the true block list with
// energies in MeV (the raw bank EERA at processing level 2) and the true
// block list in GeV; the truth per block and particle. Written from the detector's numbers, independently
// of the reconstruction.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "tools/rawsim/gun.hpp"

namespace rawsim {

class Chamber;

// Real-data-like events: in the first experiment each end cap's raw ADC
// words EERD on the read-out channels, two gain scales; in later ones the
// blocks above the read-out threshold with the energies the online system
// made from them with its own (older) coefficients, EERB and EERE. The
// probe temperatures in EEEX; the run's constants in a calibration
// database.
struct EeReadout {
  bool on = false;
  int experiment = 1;         // 1: raw ADC words; 2-999: online energies
  double noise = 0.5;         // pedestal noise, ADC counts r.m.s. (both scales)
  double temperature = 24.0;  // glass temperature, degrees C (the dees 0.3 below and above)
  std::vector<int> dead;      // block codes whose channels read pedestal only
  int seed = 1;               // the run's gains, pedestals and coefficients
};

struct EeConfig {
  bool smear = true;   // the shower-to-shower spread
  int points = 600;    // energy samples of one shower
  double x0 = 2.0;     // radiation lengths in front at normal incidence
  // The end-cap glass's response against the barrel's at equal material
  // in front (its phototubes sit in the field).
  double response = 0.876;
  // Material beyond the x0 plane, radiation lengths along the path by the
  // polar angle from the beam (degrees, increasing), linear in between:
  // the barrel's end flanges and cables, heaviest near 15 degrees.
  std::array<std::array<double, 2>, 4> extra = {{{11.0, 0.6}, {15.5, 2.15}, {21.0, 0.2}, {36.0, 0.2}}};
  // A shower leaving the wall's outer side goes on into the barrel's last
  // rings; off, each detector sees the whole shower (the calibration
  // samples, which measure one detector's response alone).
  bool shared = true;
  // Radiation lengths between the wall's outer side and the barrel's faces
  // (the end cap's housing and the barrel's end flange) that such a shower
  // crosses and leaves its middle in: the loss the merged clusters' gap
  // correction adds back to electrons of 5 and 20 GeV.
  double gap = 5.4;
  EeReadout readout;
};

// The online read-out threshold, fC.
constexpr int kEeOnlineThreshold = 200;
// Raw words of an end cap: 1248 block channels, then 96 multiplexer words.
constexpr int kEeChannels = 1248, kEeRawWords = 1344, kEeBlocks = 1132;
// The database's top directory for the end-cap records: the one a
// calibration file card without an experiment field opens for every
// experiment.
constexpr const char *kEeDbTop = "MAIN";

// One end cap's read-out constants of the run, as its database records
// carry them (indices 1-based in the comments, 0-based in the vectors):
// about 10 pC a GeV, 10 coarse and 80 fine ADC counts a pC, so that the
// coarse scale reaches some 39 GeV a block and a count is 10 MeV.
struct EeEndCap {
  std::vector<int> code;       // block code by block index (the master list, two dees of 566)
  std::vector<int> address;    // electronics address 1000 module + channel by block index
  std::vector<int> index;      // block index by raw channel (0: reads no block)
  std::vector<float> slpc, slpf, pedc, pedf;  // by raw word: ADC counts per pC, counts
  std::vector<float> coef, coef_err;          // pC per GeV by block index
  std::vector<float> coef_online;             // the online system's, by block index
  std::array<float, 2> dee{1.0f, 1.0f};       // dee normalisations
  std::vector<int> status;     // by block index: 1 dead
  // The block index whose channel carries the light of block `code`
  // (0 for none): three pairs of cables were swapped in the first
  // experiments.
  int channel_index(int code) const;
};
struct EeConstants {
  std::array<EeEndCap, 2> cap;
  float temp_coef = -0.002f;   // relative change of the response per degree C
  int ped_set = 6101, adc_set = 6102, cal_set = 6103, online_set = 6003;
  int experiment = 1;          // of the records
};
EeConstants ee_constants(const EeReadout &r);
// The relative response of the glass at temperature t (degrees C).
inline double ee_temperature_factor(const EeConstants &c, double t) { return 1.0 + c.temp_coef * (t - 25.0); }
// Writes the records MASTER, CONFIGURATION, ADCCAL, PEDS, CALIBRATION,
// MISCELLANEOUS, RUN and, after the first experiment, the online set
// CALONL of both end caps for runs from `run` on of the constants'
// experiment into a new database file on unit lun, top directory
// kEeDbTop. False with a message on failure.
bool write_ee_database(const std::string &path, int lun, const EeConstants &c, int run, std::string &msg);
// The same records below the calibration structure EECT at link 8 of the
// run constants' DAC (booked when missing), each at its own link, so that
// the constants record carries them to a job without the database.
void ee_book_constants(const EeConstants &c);
// For simulated events: the simulation's factors EECX (1 for every block,
// none dead) at link 2 of EECT, which the regeneration of simulated data
// smears.
void ee_book_simulation_factors();

// The simulation version from which the end-cap glass is brighter, and by
// how much.
constexpr int kBrighterEndCaps = 129;
constexpr double kEndCapBrightening = 1.026;

// The radiation lengths in front of an end-cap shower at polar angle
// `theta` (radians) from the beam axis.
double ee_front(const EeConfig &c, double theta);

// The block code (end cap x 10000 + row x 100 + column) of the grid cell
// holding (x, y) cm in end cap e, 0 where the grid holds no block.
int ee_block(int e, double x, double y);
// The z of the front face (cm, positive) of the block at (x, y), from the
// end cap's block description; beside the blocks the faces' cone.
double ee_face(double x, double y);
// Where particle p from `vertex` enters the end-cap glass: through a
// block's front face, or through its side where the neighbour it passed
// over stands further back; from the beam hole, where it meets the faces.
// (x, y) cm and its direction's azimuth there (a helix for electrons); the
// block code there, 0 where the grid holds none.
int ee_entry(const samples::Particle &p, const std::array<double, 3> &vertex, double &x, double &y, double &phi_dir);
// Where the barrel takes over a shower that starts in the end-cap glass:
// the path (cm beyond the end-cap face, along the shower axis) after which
// the axis has left the wall through its outer side on its way to the
// barrel's last rings (between about 34.6 and 36.7 degrees); negative where
// the barrel takes no part of it (or `shared` is off).
double ee_handover(const EeConfig &c, const samples::Particle &p, const std::array<double, 3> &vertex);

// Link of the truth bank EEMC below CHEA: word 1 particles, 2 blocks, then
// 8 words per particle (Lund code, TREE index, E, theta, phi at the face,
// x, y of the entry at the face, visible GeV) and 2 per block (code, MeV
// deposited), reals.
constexpr int kEeTruthLink = 7;
// Link of the true block list below CHEA, laid out as the block energies
// EENG: word 1 the number of blocks, then code, GeV and 0 per block.
constexpr int kEeBlockListLink = 8;
constexpr int kEeTruthWords = 8;

std::unique_ptr<Chamber> make_ee_chamber(const EeConfig &c);

}  // namespace rawsim
