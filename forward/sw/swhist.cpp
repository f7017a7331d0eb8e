// The luminometer's diagnostic histograms: 24 of them from the SWHIST base
// on, booked in //PAWC/SW when the job has a histogram output, and the
// stage histogram written at the end of the job and at each change of base.
// They book in their own directory, so an id another processor uses in its
// directory stays a histogram of its own.
#include <string>

#include "fortran/format.hpp"
#include "forward/sw/detail/swprint.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "framework/iohd.hpp"
#include "hbook/hbook.hpp"
#include "zebra/bank_reads.hpp"
#include "fortran/job_state.hpp"

namespace {

using zebra::bank::down;
using zebra::bank::live;

// Base id of the last booking, 0 before the first. SWHIST compares the card with it, so repeated
// calls with the same base book nothing, and a nonzero value also means that the SW directory has
// been made.
int g_last_base = 0;

// With ny at 0 the entry is booked as one-dimensional and ylo and yhi are not read.
struct Booking {
  const char* title;
  int nx;
  float xlo, xhi;
  int ny = 0;
  float ylo = 0, yhi = 0;
};

constexpr float kTwoPi = 6.2832f;
// The position fixes the id: entry k - 1 gets base + k, so "Theta vs phi", the 13th, is base + 13.
// Inserting an entry shifts the ids after it.
const Booking kHistograms[24] = {
    {"Pad multiplicity", 100, 0, 10000},
    {"Tower hit map", 64, 1, 65},
    {"Layer counts", 100, 0, 5000},
    {"Shower max layer", 19, 0, 19},
    {"Digitizer counts deposited", 100, 1000, 101000},
    {"Digitizer counts, L0", 100, -100, 400},
    {"Digitizer counts, L1-14", 100, 1000, 101000},
    {"Digitizer counts, L15-18", 100, 0, 4000},
    {"Digitizer counts, (L1-14)+2*(L15-18)", 100, 1000, 101000},
    {"Number of clusters", 5, 0, 5},
    {"Shower theta", 100, 0.02f, 0.07f},
    {"Shower phi", 64, 0, kTwoPi},
    {"Theta vs phi", 32, 0, kTwoPi, 40, 0.02f, 0.07f},
    {"Shower energy", 100, 0, 70},
    {"Shower max layer", 19, 0, 19},
    {"E right vs left", 40, 0, 60, 40, 0, 60},
    {"Theta right vs left", 40, 0.02f, 0.06f, 40, 0.02f, 0.06f},
    {"Phi right vs left", 40, 0, kTwoPi, 40, 0, kTwoPi},
    {"E right vs left, theta cut", 40, 0, 60, 40, 0, 60},
    {"Theta right vs left, E cut", 40, 0.02f, 0.06f, 40, 0.02f, 0.06f},
    {"Phi right vs left", 40, 0, kTwoPi, 40, 0, kTwoPi},
    {"Number of tracks", 8, 0, 8},
    {"Pairs per track", 18, 0, 18},
    {"Number of tracks, method 2", 8, 0, 8},
};

int level() { return SWCARD.I(swc::kLevel); }

}  // namespace

void SWHIST() {
  SWFLAG.I(swf::kHistOn) = 0;
  const int utc = RCLINK.I(lk::kUTC);
  // Each link is followed only from a live bank; a dead one yields 0 and leaves the flag at 0.
  const int iohd = live(utc) ? down(utc, 3) : 0;
  if (live(iohd) && down(iohd, io::kHisto) != 0) SWFLAG.I(swf::kHistOn) = 1;
  if (level() > 2)
    sw::print::to_stdout(fortran::format(" SWHIST: LUTC =", fortran::I(10, live(utc) ? utc : -1),
                              ", LIOHD =", fortran::I(10, live(iohd) ? iohd : -1)));
  const int h = SWCARD.I(swc::kHist);
  if (SWFLAG.I(swf::kHistOn) == 0 || h == 0 || h == g_last_base) return;
  REPORT("SWHIST", 1, Severity::info,
         fortran::format("Booking diagnostic histograms starting at ID", fortran::I(6, h)));
  // A change of base first writes the stage histogram under the old id. SWHEND needs the flag set
  // above, or it would return at once.
  if (g_last_base != 0) {
    SWHEND(g_last_base);
  } else {
    HCDIR("//PAWC", " ");
    HMDIR("SW", "S");
    if (level() > 2) sw::print::to_stdout(fortran::format("SWHIST: Current histo directory: ", fortran::A(40, sw::print::histogram_directory())));
  }
  hbook::enter_directory("SW");
  // The ids run from h + 1 to h + 24 and leave h itself for the stage histogram of SWHEND: base
  // 1000 gives 1001 to 1024, and 1000 for the stages.
  for (int k = 1; k <= 24; ++k) {
    const Booking& b = kHistograms[k - 1];
    if (b.ny == 0)
      hbook::book1(h + k, b.title, b.nx, b.xlo, b.xhi, 0.0f);
    else
      hbook::book2(h + k, b.title, b.nx, b.xlo, b.xhi, b.ny, b.ylo, b.yhi, 0.0f);
  }
  g_last_base = h;
}

void SWHEND(int ihist) {
  if (ihist <= 0 || SWFLAG.I(swf::kHistOn) == 0) return;
  float counts[13];
  // Words 13 to 25 go to bins 1 to 13 of unit width. The counters are only read here, not cleared.
  for (int i = 0; i < 13; ++i) counts[i] = static_cast<float>(SWSTTI.I(13 + i));
  HCDIR("//PAWC/SW", " ");
  hbook::book1(ihist, "Stages", 13, 1.0f, 14.0f, 0.0f);
  HPAK(ihist, counts);
}

namespace sw {
// With 0 the next job makes its directory again and books even when its base is the same.
void reset_histograms() { g_last_base = 0; }
XTAVO_JOB_RESET(reset_histograms, kProcessor)
}  // namespace sw
