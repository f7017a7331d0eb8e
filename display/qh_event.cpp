// The event loop of the display: drawing the current event, reading and
// drawing the next one, the close-down, and the unpacking of raw banks that
// the hit drawing asks for.
#include <cstdlib>
#include <string>
#include <vector>

#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_det_layer.hpp"
#include "display/qh_meta.hpp"
#include "display/qh_options.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_store.hpp"
#include "display/qh_views.hpp"
#include "bridges/phigs_bridge.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "framework/services.hpp"
#include "io/io.hpp"
#include "kuip/cmdargs.hpp"
#include "raw/raw.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/fz.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {
bool gCalibrationFetched = false;
int gLastRun = 0, gLastEvent = 0;
bool gDrawnBefore = false;
int gLastUpdate = 0;
std::vector<int> gUnpacked;

}  // namespace

namespace qhevent {
int last_view_update() { return gLastUpdate; }
bool drawn_now() {
  return gDrawnBefore && CRO.I(cro::kRun) == gLastRun && CRO.I(cro::kEvent) == gLastEvent;
}
const std::vector<int>& last_unpacked() { return gUnpacked; }
void reset_setup();
void reset() {
  reset_setup();
  qhlayer::reset();
  gCalibrationFetched = false;
  gDrawnBefore = false;
  gLastRun = gLastEvent = 0;
  gLastUpdate = 0;
  gUnpacked.clear();
}
XTAVO_JOB_RESET(reset, kDisplay)
}  // namespace qhevent

void QHBAT() {
  const int lrev = RCLINK.I(lk::kREV);
  if (lrev <= 0) {
    REPORT("QHBAT", 23, Severity::warning, " No event in memory - give up");
    return;
  }
  if (QHDATA.I(qhd::kWkType) == 0) return;
  // The DST version of the event, for the DST routines.
  const int lqg = RCLINK.I(lk::kQG);
  if (lqg > 0 && zebra::bank::live(lqg)) QGBDEF.I(qgb::kDisplayVersion) = IQ(lqg - 5);
  if (!gCalibrationFetched) {
    gCalibrationFetched = true;
    if (QOFLAG.I(qoflag::kRefresh) == 0) {
      REPORT("QHBAT", 1, Severity::info, "Calling RGETCA - please be patient");
      RGETCA();
    }
  }
  // A record of type 6 holding dense data is shown as an event (5 when it
  // carries Monte-Carlo truth).
  if (zebra::bank::nd(lrev) >= 1 && IQ(lrev + 1) == 6 && RCLINK.I(lk::kDD) > 0)
    IQ(lrev + 1) = RCLINK.I(lk::kMC) > 0 ? 5 : 1;
  // The geometry objects outlive the cleared store, for the next picture.
  qhlayer::hold();
  QHSTRI();
  const int run = CRO.I(cro::kRun), event = CRO.I(cro::kEvent);
  if (gDrawnBefore && run == gLastRun && event == gLastEvent) {
    gLastUpdate = 3;
  } else {
    gDrawnBefore = true;
    gLastRun = run;
    gLastEvent = event;
    gLastUpdate = 1;
  }
  QHUPDV(gLastUpdate);
  QHDRAW();
  // The identification overlay over the picture, when a switch is on.
  for (int w = 1; w <= 5; ++w)
    if (QHLIDL.I(w) != 0) {
      QHLID();
      break;
    }
  // The next metafile when the META stream keeps one file per event.
  QHCLMF(1);
  // Follow-up plots after each event, for the command executor.
  const struct {
    int word;
    const char* command;
  } follow[] = {{qho::kAuDedx, "DEDX"},   {qho::kAuTof, "BTOF"},     {qho::kAuSir, "SIROLL 0"},
                {qho::kAuSw, "SWDISP 0 0"}, {qho::kAuLego, "LEGO ALL"}, {qho::kAuDz, "DZDISP REV"}};
  for (const auto& f : follow)
    if (qhflags::odat()[f.word] != 0) KUEXEC(f.command);
}

void QHGEVT() {
  if (ixevent() != 0) MZWIPE(ixevent());
  RCNTRL.I(rc::kEventActive) = 1;
  for (int k = 2; k <= 4; ++k) QOFLAG.I(k) = 0;
  int ierr = 0;
  QVTRIG(ierr);
  // A failed read leaves the previous picture on the screen.
  if (RCNTRL.I(rc::kEventStatus) != 0) {
    print_line(" *** Could not get requested event ***");
    return;
  }
  if (RCNTRL.I(rc::kDdUnpack) <= 0) RBKREV();
  qv_swap_silicon();
  using fortran::I;
  print_line(fortran::format(" *** Get input#", I(8, CRO.I(cro::kEventsRead)), " ,RUN#", I(6, CRO.I(cro::kRun)),
                             " ,EVENT#", I(8, CRO.I(cro::kEvent)), " ***"));
  io::note_raw_event();
  QHBAT();
}

// The whole picture: header, then every detector and kind into its own
// structure.
void QHDRAW() {
  qhlayer::hold();
  QHHEAD();
  // Every detector's geometry: drawn, or kept from the last picture.
  qhlayer::draw_geometry();
  for (const char* d : {"TR", "CV", "CJ", "CZ", "CT", "EE", "EB", "TB", "PB", "HB", "HE", "HP", "MB", "ME", "SI", "US"})
    QHCAL(d, "HITS");
  for (const char* d : {"CV", "CJ", "CZ", "CT", "EM", "PB", "HP", "HM", "MM", "FD", "CE", "MC", "QG", "SI", "CS",
                        "PX", "US"})
    QHCAL(d, "RECO");
  if (qhflags::odat()[qho::kMode] == 200) QH2DIM();
  const int wkid = QHDATA.I(qhd::kWkId);
  PRST(wkid, 1);
  PUWK(wkid, 0);
}

void QHFIN() {
  if (QHDATA.I(qhd::kWkType) == 0) return;
  // The META stream's last file, with the picture on show when the stream
  // keeps one file for the run.
  QHCLMF(0);
  PCLWK(QHDATA.I(qhd::kWkId));
  PCLPH();
  REPORT("QHFIN", 1, Severity::info, "PHIGS closed down.");
  REPORT("QHFIN", 0, Severity::success, "Thank you for using XTavo. Comments on the program, and the faults you met,");
  REPORT("QHFIN", 0, Severity::success, "are welcome: please send them to the maintainers of the display package");
  REPORT("QHFIN", 0, Severity::success, "with the run and event numbers concerned.");
}

void QHEXIT() {
  REPORT("QHEXIT", 1, Severity::success, "XTavo \"quick\" closedown");
  QHFIN();
  FZENDI(0, "T");
  FZENDO(0, "T");
  services.QOEND(" ", "A");
  MZEND();
  std::exit(0);
}

void QHUNPK(const std::string* codes, int n) {
  gUnpacked.clear();
  if (n < 1 || n > 20) {
    set_rcrep(fortran::format("Invalid number of subdetectors requested:", fortran::I(6, n)));
    REPORT("QHUNPK", 1, Severity::error);
    return;
  }
  if (RCLINK.I(lk::kREV) <= 0) return;
  static const char* const kOrder[20] = {"CV", "CJ", "CZ", "TB", "PB", "EB", "PE", "EE", "HT", "HS",
                                         "HP", "MB", "ME", "FD", "TR", "TT", "SC", "FI", "SI", "SW"};
  using zebra::bank::down;
  using zebra::bank::link;
  for (int k = 0; k < n; ++k) {
    const std::string code = (codes[k] + "  ").substr(0, 2);
    int index = 0;
    for (int i = 0; i < 20 && index == 0; ++i)
      if (code == kOrder[i]) index = i + 1;
    if (index == 0) {
      set_rcrep("Unrecognized subdetector name: " + code);
      REPORT("QHUNPK", 2, Severity::error);
      continue;
    }
    bool exists;
    if (index == 3)
      exists = link(down(RCLINK.I(lk::kCD), 3), 4) > 0;
    else
      exists = down(RCLINK.I(lk::kDA), index) > 0;
    if (!exists) gUnpacked.push_back(index);
  }
  if (gUnpacked.empty()) return;
  DDGET();
  DDUNPK(gUnpacked.data(), int(gUnpacked.size()));
}

void QGTOSN() { REPORT("QGTOSN", 1, Severity::fatal, "You forgot to load QGTOSN, shame on you"); }

void OPLOAD() {}
