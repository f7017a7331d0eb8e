// The services the detector drawing calls whose packages are not in the
// program yet: one replaceable entry each, a stand-in until its owner is
// built; then the drawing calls the owner directly and the entry goes (a
// check of the suite fails on an entry whose owner is built). Tests set
// recorders.
#pragma once
#include <cstdint>
#include <string>

namespace qhdet {

struct Services {
  // Track extrapolation: points of 15 words (detector name, -, x, y, z,
  // px, py, pz, ...) with the track number of each; n is left alone when
  // there are none.
  void (*rfextk)(const std::string& det, const std::string& kind, int opt, int max, int32_t* tracks,
                 float* points, int& n);
  // Lead glass: the raw-data banks of barrel and end cap (0 when absent;
  // read from the raw-data top bank).
  int (*eb_raw)();
  int (*ee_raw)();
  // Time of flight: the processor.
  void (*tbbat)();
  // A line of the terminal (unit 5): 0, or the read's status.
  int (*read_answer)(std::string& line);
  // Silicon: the checks and processor that make the SI event banks; the CTRK blocks (their number and
  // the two silicon-hit words of block k).
  void (*SIZCHK)(int& ierr);
  void (*SIUNPK)();
  void (*SIBAT)();
  int (*ctrk_count)();
  void (*ctrk_si_words)(int k, int32_t& sih1, int32_t& sih2);
};
Services& services();

// The current silicon geometry banks (/SILINK/) and the barrels visible in
// the selective mode (/SIVIS/, word i for barrel i).
struct SiLinks {
  int32_t sict = 0, sige = 0, siba = 0, sila = 0, side = 0;
};
SiLinks& si_links();
int32_t* si_visible();
// The kept silicon drawing state of a fresh job: barrel values, boxes and
// the ladder table (tests).
void reset_si_state();
// The stand-ins back.
void reset_services();

}  // namespace qhdet
