// Writers of run-conditions database records (top directory SUDB), in the
// layouts the run-conditions routines read: used by the installation's
// database maker and by the tests.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace su::db {

// A validity: experiment, first run and event (from 1), last run (0: open-ended)
// and event (0: to the end of the run).
struct Validity {
  int expt = 0, run1 = 1, event1 = 1, run2 = 0, event2 = 0;
};

// A new database file on unit lun, opened for update under SUDB, with
// records of lrec words (the stream opener's length for calibration files
// by default); false when it cannot be made (the calibration database's
// error word tells why).
bool create(int lun, const std::string& file, int lrec = 4096);
// Open an existing one for reading.
bool open(int lun, const std::string& file);
// Close SUDB and its unit.
void close(int lun);

// A beam-spot record in //SUDB/SUOF/SUB + suffix (year and pass, "EMC",
// "EAM"): flag, vertex, vertex error, width (cm).
bool put_beam_spot(const std::string& suffix, const Validity& v, int flag, const std::array<float, 3>& vtx,
                   const std::array<float, 3>& verr, const std::array<float, 3>& wid);
// A beam-energy record in //SUDB/SUOF/ + level2 (SUEBEA, SUEB00): fill,
// energy (GeV), and as many of its error and the value of header word 57
// as nd (2..4) asks for.
bool put_beam_energy(const std::string& level2, const Validity& v, int fill, float e, float de = 0.0f,
                     int word57 = 0, int nd = 2);
// A hot-channel list in //SUDB/SUOF/SUH961.
struct HotChannel {
  int32_t mask = 0;
  int first = 0, last = 999999;
  float phi_lo = 0, phi_hi = 0, theta_lo = 0, theta_hi = 0, energy = 0;
};
bool put_hot_channels(const Validity& v, const std::vector<HotChannel>& list);
// A luminometer beam-spot record of bunch set 0-3 in //SUDB/SUOF/SWBM...
// for the run of key k: the 16 record words (mm), word 1 the flag.
bool put_sw_beam_spot(int bunch_set, int k, int run, const std::array<float, 16>& words);
// Any record: words as given, integer or real by the format (MZFORM).
bool put_record(const std::string& path, const Validity& v, const char* bank, const char* format,
                const std::vector<int32_t>& words);

}  // namespace su::db
