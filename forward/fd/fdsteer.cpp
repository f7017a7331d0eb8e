// The FD processor's steering: initialisation, cards, run set-up, the event
// routine with its choice of data source, the event links, the output banks,
// the status of an event and the job end.
#include <string>

#include "ffread/ffread.hpp"
#include "forward/fd/fd.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using zebra::bank::down;
using zebra::bank::live;
using zebra::bank::nd;

constexpr const char* kBanner = "FD      4.33/01   020403";

// Data source of the last event: 1 full raw, 2 online dense, 3 offline
// dense, 100 online results only; 0 none yet.
int g_mode = 0;
// Sub-detector data seen on a side (FE FL FT FB FK FF), start as present.
bool g_present[7][3];
// FDSTAT: the last raw side banks were too short to compare.
bool g_short_header = false;

// Sub-detectors start as present, so the first event reports missing data but says nothing about
// data that are there.
void reset_flags() {
  g_mode = 0;
  g_short_header = false;
  for (auto& d : g_present) d[0] = d[1] = d[2] = true;
}
XTAVO_JOB_RESET(reset_flags, kProcessor)
[[maybe_unused]] const bool g_reset = (reset_flags(), true);

int& lnk(int w) { return FDLINK.I(w); }
int& fd_slot() { return RCLINK.I(lk::kFD); }

// Reports a data source only when it differs from the last event's, so a run with one source gives
// one message.
void change_mode(int mode, int code, Severity sev, const char* text) {
  if (g_mode == mode) return;
  g_mode = mode;
  REPORT("FDBAT", code, sev, text);
}

// The sub-detector order of the event routine, with its message codes.
struct Sub {
  // bat is the routine for one side, and the side number is added to the codes: FK present on side
  // 2 reports 10, FK absent on side 1 reports 11.
  int det;
  void (*bat)(int);
  int present_code, absent_code;
};
constexpr Sub kOrder[6] = {{fd::kFK, FKBAT, 8, 10},  {fd::kFB, FBBAT, 12, 14}, {fd::kFT, FTBAT, 16, 18},
                           {fd::kFL, FLBAT, 20, 22}, {fd::kFE, FEBAT, 24, 26}, {fd::kFF, FFBAT, 28, 30}};
// The /FDLINK/ base of each sub-detector's raw bank.
int raw_base(int det) {
  switch (det) {
    case fd::kFE: return fdl::kFeRaw;
    case fd::kFL: return fdl::kFlRaw;
    case fd::kFT: return fdl::kFtRaw;
    case fd::kFB: return fdl::kFbRaw;
    case fd::kFK: return fdl::kFkRaw;
    default: return fdl::kFfRaw;
  }
}

// Runs the sub-detectors of one side in the order of kOrder. It needs the side's raw bank or dense
// data; with dense data each enabled routine is called without a look at its raw link.
void process_side(int s) {
  const std::string side = fd::side_name(s);
  const bool dense = lnk(fdl::kFdd) > 0;
  if (lnk(fdl::at(fdl::kSideRaw, s)) == 0 && !dense) {
    REPORT("FDBAT", 6 + s, Severity::error, "no data on " + side + " side; can't process");
    return;
  }
  for (const Sub& u : kOrder) {
    // FT, FL and FF can be switched off through /FDSW/. The skip comes before the presence check,
    // so a switched-off part gives no message about missing data.
    if (u.det == fd::kFT && FDSW.I(fd::kFT) == 0) continue;
    if (u.det == fd::kFL && FDSW.I(fd::kFL) == 0) continue;
    if (u.det == fd::kFF && FDSW.I(fd::kFF) == 0) continue;
    const std::string code = fd::code(u.det);
    bool& present = g_present[u.det][s];
    // Presence is remembered per side and reported only when it changes, not for each event.
    if (lnk(fdl::at(raw_base(u.det), s)) > 0 || dense) {
      if (!present) {
        present = true;
        REPORT("FDBAT", u.present_code + s, Severity::info, code + " data present on " + side + " side; will process");
      }
      u.bat(s);
    } else if (present) {
      present = false;
      REPORT("FDBAT", u.absent_code + s, Severity::warning, "no " + code + " data on " + side + " side; can't process");
    }
  }
}

// Link j of the bank at l when it has that many structural links, else 0.
int take(int l, int j) { return live(l) ? down(l, j) : 0; }

}  // namespace

namespace fd {
namespace detail {
void reset_geometry_state();
void reset_lm_state();
void reset_fk_state();
void reset_calibration_state();
void reset_merge_state();
void reset_dense_state();
void reset_fe_state();
void reset_fb_state();
}  // namespace detail
// Puts the processor's remembered state back to its start, so that a further job in the same
// process doesn't inherit it.
void reset_state() {
  reset_flags();
  detail::reset_geometry_state();
  detail::reset_lm_state();
  detail::reset_fk_state();
  detail::reset_calibration_state();
  detail::reset_merge_state();
  detail::reset_dense_state();
  detail::reset_fe_state();
  detail::reset_fb_state();
  FDDATU.clear();
}
XTAVO_JOB_RESET(reset_state, kProcessor)
}  // namespace fd

// FDCUIN loads the default cuts here and FDLSTA clears the counters that FDFIN prints at the job
// end.
void FDINIT() {
  enter_banner("FD", kBanner);
  FDLINA();
  FDKEY();
  FKINIT();
  FLINI();
  FBINIT();
  FTINIT();
  FDCUIN();
  FDLSTA("INIT");
  FDMINI();
}

void FDKEY() {
  FFKEY("FTMONI", FDMSW.at(fdm::kFtMoni), 1, "LOGICAL");
  FFKEY("FBMONI", FDMSW.at(fdm::kFbMoni), 1, "LOGICAL");
  FFKEY("FEMONI", FDMSW.at(fdm::kFeMoni), 1, "LOGICAL");
  FFKEY("FKMONI", FDMSW.at(fdm::kFkMoni), 1, "LOGICAL");
  FFKEY("FDCAL", FDMSW.at(fdm::kFdCal), 1, "LOGICAL");
  // Defaults are stored before the card is declared: FFREAD overwrites a word only if its card
  // appears, so the value 50 stands otherwise.
  FDMRUN.R(fdm::kRunWidth) = 50.0f;
  FFKEY("FDNRUNM", FDMRUN.rat(fdm::kRunWidth), 1, "REAL");
  // The six sub-detector words default to 3, except FK, which is put back to 0.
  for (int k = 1; k <= 6; ++k) FDCAEN.I(k) = 3;
  FDCAEN.I(fd::kFK) = 0;
  FFKEY("FDCABIT", FDCAEN.at(fdm::kCaBits), 6, "INTEGER");
  FDCAEN.I(fdm::kVnCal) = FDCAEN.I(fdm::kVnCal + 1) = 1;
  FFKEY("FDVNCALV", FDCAEN.at(fdm::kVnCal), 2, "LOGICAL");
  FDGSET(0);
  FFKEY("FDOFSET", FDGCON.rat(fdg::kOffRight), 6, "REAL");
  FDTLUN.clear();
  FFKEY("FDTLUN", FDTLUN.at(fdm::kTitleUnit), 11, "MIXED");
}

namespace {
int g_links_store_fdlina = -1;  // the store whose link area is declared
void forget_links_store_fdlina() { g_links_store_fdlina = -1; }
}  // namespace
XTAVO_JOB_RESET(forget_links_store_fdlina, kProcessor)

void FDLINA() {
  // A link area must be declared once per ZEBRA store. Remembering the store lets repeated calls
  // pass, while a new store or a job reset declares the areas again.
  if (g_links_store_fdlina == ixstor()) return;
  // ZEBRA updates declared links when banks move or are dropped. The area starts directly with its
  // reference links, while /FDLINC/ below has one structural link in word 1.
  MZLINK(ixstor(), "/FDLINK/", FDLINK.I(fdl::kFdra), FDLINK.I(fdl::kFdra), FDLINK.I(FDLINK.kWords));
  MZLINK(ixstor(), "/FDLINC/", FDLINC.I(1), FDLINC.I(2), FDLINC.I(76));
  g_links_store_fdlina = ixstor();
}

void FDMINI() { FFKEY("FDMERGE", FDFFS.at(fdm::kMerge), 1, "INTEGER"); }

void FDSETR() {
  const int level = CRO.I(cro::kDebug);
  // The run set-up works at its own debug level unless the first control word is set; the event
  // level is saved above and restored at the end.
  if (RCNTRL.I(rc::kDebugFirst) == 0) CRO.I(cro::kDebug) = RCNTRL.I(rc::kDebugLevel);
  FDTIN();
  FDMSET();
  FBSETR();
  FESETR();
  FKSETR();
  FLSETR();
  CRO.I(cro::kDebug) = level;
}

void FDLNKS() {
  // Links of the last event are cleared first. Words 44 and 45 are left alone by both loops.
  for (int w = 1; w <= 43; ++w) lnk(w) = 0;
  for (int w = 46; w <= 50; ++w) lnk(w) = 0;
  fd_slot() = 0;
  // take() gives 0 for a dead parent, so one missing bank leaves zeros all the way down and the
  // callers need only test for 0.
  lnk(fdl::kFdra) = take(RCLINK.I(lk::kDA), 14);
  if (const int fdra = lnk(fdl::kFdra)) {
    lnk(2) = take(fdra, 1), lnk(3) = take(fdra, 2);
    lnk(fdl::kOnline) = take(fdra, 3), lnk(fdl::kOnlineFdd) = take(fdra, 4);
  }
  if (const int fo = RCLINK.I(lk::kFO)) {
    fd_slot() = take(fo, 1);
    lnk(fdl::kFdd) = take(fo, 2);
  }
  for (int s = 1; s <= 2; ++s) {
    const int raw = lnk(fdl::at(fdl::kRawSide, s));
    lnk(fdl::at(fdl::kSideRaw, s)) = take(raw, 1);
    lnk(fdl::at(fdl::kSide, s)) = take(raw, 2);
    const int side_raw = lnk(fdl::at(fdl::kSideRaw, s));
    // Side s of raw bank j has word 4 + 2j + s, so the sides alternate: j = 5, the FK data, gives
    // words 15 and 16. The loops below use the same scheme for words 23 to 28 and 32 to 43.
    for (int j = 1; j <= 8; ++j) lnk(4 + 2 * j + s) = take(side_raw, j);
    const int trig = lnk(fdl::at(fdl::kTrig, s));
    for (int j = 1; j <= 3; ++j) lnk(20 + 2 * j + s) = take(trig, j);
    const int res = lnk(fdl::at(fdl::kSide, s));
    for (int j = 1; j <= 6; ++j) lnk(29 + 2 * j + s) = take(res, j);
  }
}

// Chooses the data source from the links: full raw data first, then online dense, then offline
// dense, and last the online results alone. Reconstruction is skipped in that last case, but
// packing and monitoring still follow.
void FDBAT() {
  FDLNKS();
  FDDVER = -1;
  bool results_only = false;
  // Words 5 and 6 are the raw banks of the two sides; one of them is enough to choose full raw
  // data, and process_side reports the side that lacks its own.
  if (lnk(5) == 0 && lnk(6) == 0) {
    if (lnk(fdl::kOnlineFdd) == 0 && lnk(fdl::kFdd) == 0) {
      if (lnk(29) == 0 && lnk(30) == 0 && lnk(31) == 0) {
        REPORT("FDBAT", 4, Severity::error, "no data available; no processing can be done");
        return;
      }
      change_mode(100, 3, Severity::warning, "No raw data, can't reprocess; only online processing results available");
      // With no data to process, the online results are moved into the output FD bank.
      FDZOUT();
      results_only = true;
    } else {
      if (lnk(fdl::kOnlineFdd) > 0)
        change_mode(2, 2, Severity::info, "Processing will be done from online dense data");
      else
        change_mode(3, 3, Severity::info, "Processing will be done from offline dense data");
      int ok = 0;
      FDDCHK(ok);
      if (ok == 0) {
        REPORT("FDBAT", 2, Severity::error, "FD dense data no good; I puke");
        return;
      }
    }
  } else {
    change_mode(1, 1, Severity::info, "Processing will be done from full raw data");
  }
  if (!results_only) {
    int ok = 0;
    // The new FD bank and its side banks must exist before the sub-detector routines run, and
    // without an FO bank the event ends here.
    FDBKFD(ok);
    if (ok == 0) return;
    for (int s = 1; s <= 2; ++s) process_side(s);
  }
  if (RCNTRL.I(rc::kDdPack) > 0) FDDPAK();
  FDMONI();
}

// Books an empty FD bank with one bank per side below FO. ok stays 0 only if there is no FO bank
// to hang it from.
void FDBKFD(int& ok) {
  ok = 0;
  if (live(fd_slot())) {
    // A leftover FD bank is dropped and reported, and booking goes on, so reprocessing doesn't end
    // up with two.
    MZDROP(ixstor(), fd_slot(), " ");
    fd_slot() = 0;
    REPORT("FDBKFD", 1, Severity::error, "Humm, TAVO didn't drop the FD bank; it erred.");
  } else if (!live(RCLINK.I(lk::kFO))) {
    REPORT("FDBKFD", 2, Severity::error, "No FO bank booked; TAVO screwed up; I give up.");
    return;
  }
  lnk(fdl::kOnline) = 0;
  // Words 29 to 43 still point to earlier results. They are cleared so that nothing takes those
  // banks for this pass's output; the new side banks then fill words 29 and 30.
  if (lnk(29) > 0 || lnk(30) > 0)
    for (int w = 29; w <= 43; ++w) lnk(w) = 0;
  int32_t l = 0, fo = RCLINK.I(lk::kFO);
  MZBOOK(ixevent(), l, fo, -1, "FD  ", 4, 4, 0, 2, 0);
  fd_slot() = l;
  int32_t side = 0;
  MZBOOK(ixevent(), side, fd_slot(), -1, "FDPR", 7, 7, 0, 2, 0);
  lnk(29) = side;
  MZBOOK(ixevent(), side, fd_slot(), -2, "FDPL", 7, 7, 0, 2, 0);
  lnk(30) = side;
  ok = 1;
}

void FDZOUT() {
  // An event read without FD gets one, so that the online results become
  // its FD output.
  if (!live(fd_slot())) {
    int32_t fo = RCLINK.I(lk::kFO), l = 0;
    if (!live(fo)) return;
    MZBOOK(ixevent(), l, fo, -1, "FD  ", 4, 4, 0, 2, 0);
    fd_slot() = l;
  }
  // Words 29, 30 and 31 go to links 1, 2 and 3 of FD. Absent banks and those already in place are
  // passed over, so a second call changes nothing.
  for (int k = 1; k <= 3; ++k) {
    const int l = lnk(28 + k);
    if (!live(l) || l == down(fd_slot(), k)) continue;
    int32_t sup = fd_slot();
    // The bank is relinked, not copied, and so leaves its former place in the online results.
    ZSHUNT(ixstor(), l, sup, -k, 0);
  }
}

void FFBAT(int) {}
void FFCADF(int) {}

// istat starts at 1 and becomes 3 only when the tests for both sides succeed, so each early return
// after a failed test reports 1. Dense data of a version below 2 are the exception and take their
// value from the header.
void FDSTAT(int32_t& istat, int32_t& iword) {
  iword = 0;
  istat = 1;
  lnk(fdl::kFdra) = take(RCLINK.I(lk::kDA), 14);
  lnk(2) = take(lnk(fdl::kFdra), 1), lnk(3) = take(lnk(fdl::kFdra), 2);
  lnk(5) = take(lnk(2), 1), lnk(6) = take(lnk(3), 1);
  if (lnk(1) == 0 || lnk(2) == 0 || lnk(3) == 0 || lnk(5) == 0 || lnk(6) == 0) {
    // Dense data: the status sub-block of each side, or the header's pair.
    lnk(fdl::kOnlineFdd) = take(lnk(1), 4);
    if (const int fo = RCLINK.I(lk::kFO)) lnk(fdl::kFdd) = take(fo, 2);
    int ok = 0;
    FDDCHK(ok);
    if (ok == 0) return;
    if (FDDVER < 2) {
      // Bits 27 and 28 of the header's detector word give a value from 0 to 3 directly.
      istat = (CRO.I(cro::header(hword::kDets)) >> 26) & 3;
      return;
    }
    for (int s = 1; s <= 2; ++s) {
      int block = 0;
      FDDBLK(s, 10, block);
      if (block == 0) {
        REPORT("FDSTAT", 10, Severity::error, "No status information block in FD dense data");
        return;
      }
      // Bit 1 reports the FK inner readout, bit 2 the main or presampler one. Either on either
      // side leaves istat at 1.
      const int bits = IQ(block + 1);
      if (bits & 1) REPORT("FDSTAT", 11, Severity::error, "FD online failure: no CIA data for FK inner readout");
      if (bits & 2) REPORT("FDSTAT", 11, Severity::error, "FD online failure: no CIA data for FK main or pre");
      if (bits & 3) return;
    }
    istat = 3;
    return;
  }
  lnk(20) = take(lnk(6), 7);
  // Raw data without the trigger bank, or without its third bank below, also end with istat 1.
  if (lnk(20) == 0) return;
  lnk(28) = take(lnk(20), 3);
  if (lnk(28) == 0) return;
  // Words 5 and 6 are compared only if both side banks have them. The flag limits the message to
  // the events where this changes, and short banks don't fail the event.
  if (nd(lnk(2)) < 6 || nd(lnk(3)) < 6) {
    if (!g_short_header) REPORT("FDSTAT", 1, Severity::warning, "raw data header info too short; can't check evt num");
    g_short_header = true;
  } else {
    if (g_short_header) REPORT("FDSTAT", 1, Severity::info, "raw data header info now O.K.; will check evt num");
    g_short_header = false;
    // Both words must agree between the two sides; otherwise the halves belong to different events
    // and istat stays 1.
    if (IQ(lnk(2) + 5) != IQ(lnk(3) + 5) || IQ(lnk(2) + 6) != IQ(lnk(3) + 6)) {
      REPORT("FDSTAT", 2, Severity::error, "FD right and left event halves not same event!!");
      return;
    }
  }
  for (int s = 1; s <= 2; ++s) lnk(fdl::at(fdl::kFkRaw, s)) = take(lnk(fdl::at(fdl::kSideRaw, s)), 5);
  // Good status needs FK raw data on both sides; one side alone gives 1.
  istat = lnk(15) > 0 && lnk(16) > 0 ? 3 : 1;
}

// FDLSTA prints the Bhabha statistics and, through FDPRCU, the table of CU cuts.
void FDFIN() {
  FKFIN();
  FTFIN();
  FDLSTA("END ");
}
