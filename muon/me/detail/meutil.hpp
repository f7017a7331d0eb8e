// Helpers the ME routines share: the banks of the event, the raw strip
// words, the cluster records and the survey tables' words.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "muon/me/me.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace me::detail {

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;
inline int32_t iw(int l, int k) { return zebra::bank::iword(l, k); }
inline float rw(int l, int k) { return zebra::bank::rword(l, k); }

// DA, the ME raw bank at its link 13, the muon top bank and the ME bank.
inline int da() { return live(RCLINK.I(lk::kDA)) ? RCLINK.I(lk::kDA) : 0; }
inline int mera() { return link(da(), 13); }
inline int mu() { return live(RCLINK.I(lk::kMU)) ? RCLINK.I(lk::kMU) : 0; }
inline int me_bank() {
  const int l = link(mu(), 2);
  RCLINK.I(lk::kME) = l;
  return l;
}
inline int dac() { return live(RCLINK.I(lk::kDAC)) ? RCLINK.I(lk::kDAC) : 0; }
inline int debug_level() { return CRO.I(cro::kDebug); }

// A line on standard output.
void out(const std::string& line);

// Text of a 4-character word, blank when 0.
std::string text4(int32_t word);
std::string pad4(const std::string& s);
inline bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// Book DAC at link 3 of RCO in the constants division.
void book_dac();

// Word indices of the survey records and their default (or nominal) values.
int mesf_word(int kpl, int iqd, int idwl1, int ixyz);
int mesi_word(int kpl, int iqd, int iend, int idwl2, int ixyz);
float default_mesf(int w);
float default_mesi(int w, bool nominal);

// The first-call state of the calibration retrieval and the profile finder.
void reset_calibration_state();
void reset_profile_state();

// The names of the steering items, as the messages print them.
extern const char* const kTuneNames[6];
extern const char* const kDicxNames[6];
extern const float kTuneDefaults[6];
extern const int kDicxDefaults[6];
extern const float kPassDefaults[6];

// The raw bank read region by region, its counts checked against its length.
struct RawRegion {
  int first = 0;  // word of the first strip word
  int nstr = 0;
};
// The regions of MERA; false (with a message naming the routine) when the
// counts run past the bank, the regions read up to there kept.
bool raw_regions(int lra, const char* routine, std::vector<RawRegion>& regions);

// Fields of a raw strip word.
inline int strip_ph(int32_t w) { return (w & 0x1000) ? -(w & 0xFFF) : (w & 0xFFF); }
inline int strip_number(int32_t w) { return ((w >> 13) & 0x3FF) + 1; }
inline int strip_plane(int32_t w) { return ((w >> 23) & 0xF) + 1; }
inline int strip_region(int32_t w) { return ((w >> 27) & 0x7) + 1; }
inline int strip_marker(int32_t w) { return (w >> 30) & 1; }
inline bool strip_ignored(int32_t w) { return (w >> 31) & 1; }

// MERA of the event; 0, with the routine's message (code 1 without DA,
// code 2 without MERA), when there is none.
inline int raw_bank(const char* routine, const char* no_da, const char* no_mera) {
  if (!da()) {
    REPORT(routine, 1, Severity::info, no_da);
    return 0;
  }
  if (!live(mera())) REPORT(routine, 2, Severity::info, no_mera);
  return live(mera()) ? mera() : 0;
}

// Whether a strip word belongs to its record's region q and plane p; when
// not, the routine's warning (its text after `lead`) is reported.
inline bool in_record(int32_t w, int q, int p, const char* routine, const char* lead = "") {
  if (strip_region(w) == q && strip_plane(w) == p) return true;
  const char* what = strip_region(w) != q ? "Quadrant" : "Plane";
  REPORT(routine, 2, Severity::warning,
         std::string(lead) + what + " numbers are inconsistent. Check the raw data bank.");
  return false;
}

// One cluster of a region, as MELC keeps it.
struct Cluster {
  int split = 0, nstr = 0, zpl = 0, mptot = 0, pqcor = 0, phtot = 0;
};
// ME and MEPL booked (at the first region of an event).
void book_me_tree();
// The clusters of (plane, region) into MELC below MEQD.
void store_region(int ipl, int iqd, const std::vector<Cluster>& clusters);
// The cluster record of a centroid: coordinate and depth through MESTCO.
Cluster convert(int ipl, int iqd, double centroid);
// MEMC from the MELC banks, group by group.
void build_memc();

// A picture of the diagnostics: the histogram directory at the top, the
// window open and the redraw command set while it lasts; the histograms it
// booked deleted when it ends.
class Picture {
 public:
  explicit Picture(const std::string& command);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  // Histogram kPictureIds + id booked afresh.
  int book(int id, int nx, float xmin, float xmax);
  // Histogram kPictureIds + id plotted in the next zone under its title.
  void plot(int id, const std::string& title);
  void zones(int nx, int ny);
  void text(float x, float y, const std::string& t);
  // The user's go-ahead, then the window cleared for the next picture.
  void next();

 private:
  std::string dir_;
  std::vector<int> booked_;
};

}  // namespace me::detail
