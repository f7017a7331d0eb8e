// The luminometer processor's frame: its protocol entries, the thirteen-stage
// pipeline with its timing, user hooks and error accounting, the status of
// an event, the drop checks and the bank editing.
#include <bit>
#include <string>

#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "forward/sw/sw.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using zebra::bank::down;
using zebra::bank::link;
using zebra::bank::live;

constexpr const char* kBanner = "SW      1.15/01   020403";
constexpr const char* kStageNames[21] = {"",
                                         "reading",
                                         "unpacking",
                                         "crosstalk correction",
                                         "gain correction",
                                         "blob finding",
                                         "shower finding",
                                         "track finding",
                                         "adding blob clusters",
                                         "cluster classification",
                                         "histogramming",
                                         "hidden DST bank creation",
                                         "bank editing",
                                         "general finishing up",
                                         "", "", "", "", "", "",
                                         "user routines"};
constexpr const char* kTotalName = "average CPU time / event ";

int& card(int w) { return SWCARD.I(w); }
int error_code() { return SWFLAG.I(swf::kError); }
bool on(int w) { return SWCARD.I(w) != 0; }
bool bit(int32_t w, int i) { return (w >> i & 1) != 0; }

// Per caller slot the time at the start of the event and at the last call.
float g_start[17], g_last[17];

int run() { return CRO.I(cro::kRun); }

// The stage's debug level: the general one, or the stage group's when set.
void stage_level(int i) {
  // Stages 1 and 2 share one group card, 5 and 8 another, while 6 and 7 have their own. A negative
  // group card means not set; the remaining stages take the general level.
  int level = card(swc::kDebug);
  int k = 0;
  if (i == 1 || i == 2) k = 2;
  if (i == 5 || i == 8) k = 3;
  if (i == 6) k = 4;
  if (i == 7) k = 5;
  if (k > 0 && card(swc::kDebug + k - 1) >= 0) level = card(swc::kDebug + k - 1);
  card(swc::kLevel) = level;
}

// Runs one stage if its cards allow it; a stage switched off simply does nothing and raises no
// error. Stages 5 to 10 all need the clustering card above 0 as well as their own conditions.
void run_stage(int i) {
  const int clusm = card(swc::kClusm);
  switch (i) {
    case 1:
      SWREAD();
      break;
    case 2:
      if (card(swc::kUnpkm) > 0) SWUNPK();
      break;
    case 3:
      if (card(swc::kXtkm) > 0) SWXTLK();
      break;
    case 4:
      if (card(swc::kGainm) > 0) SWGAIN();
      break;
    case 5:
      if (clusm > 0 && card(swc::kBlobm) > 0) SWBLOB();
      break;
    case 6:
      if (clusm > 0 && SWCLUS(0) == 0) SWCLTR();
      break;
    case 7:
      if (clusm > 0 && card(swc::kTrakm) != 0) SWTRAK(0);
      break;
    case 8:
      // Blob finding in stage 5 needs a card of 1, adding the blob clusters needs 2, so a card of
      // 1 finds blobs without adding them.
      if (clusm > 0 && card(swc::kBlobm) > 1) SWCLBL();
      break;
    case 9:
      if (clusm > 0 && card(swc::kClasm) != 0) SWCLAS(0);
      break;
    case 10:
      if (clusm > 0) {
        SWCLST();
        if (card(swc::kHist) > 0) SWCLHS();
      }
      break;
    case 11:
      if (on(swc::kBdst)) SWBDST();
      break;
    case 12:
      // Runs up to 4083 pass through the editing whatever the card says, because SWEDIT drops
      // their sums unconditionally.
      if (card(swc::kEdit) > 0 || run() <= 4083) SWEDIT();
      break;
    case 13:
      sw_done(13);
      break;
    default:
      break;
  }
}

int popcount(int32_t w) { return std::popcount(static_cast<uint32_t>(w)); }

// Raw-bank layout: trigger words T, pad and sum 16-bit words P and S.
struct Layout {
  int t, p, s;
  bool ok;
};
// Word 1 of the bank is where the sums start and word 2 where the triggers start, counted in
// 16-bit words, with -1 for an absent part. For nd = 105, word 1 = 120 and word 2 = 160: t = 105 -
// 5 - 80 = 20, p = 120 and s = 170 - 10 - 120 = 40.
Layout layout(int l) {
  const int nd = IQ(l - 1), w1 = IQ(l + 1), w2 = IQ(l + 2);
  Layout a{};
  a.t = w2 == -1 ? 0 : nd - 5 - w2 / 2;
  if (w1 == -1) {
    a.p = 2 * (nd - a.t) - 10, a.s = 0;
  } else {
    a.p = w1, a.s = 2 * (nd - a.t) - 10 - w1;
  }
  // Rejects a header whose parts come out negative or add up to more than the bank holds; SWEDIT
  // relies on this before it moves or cuts anything.
  a.ok = nd >= 5 && w1 >= -1 && w2 >= -1 && a.t >= 0 && a.p >= 0 && a.s >= 0 && a.t + (a.p + a.s) / 2 + 5 <= nd;
  return a;
}

void move_words(int to, int from, int n) {
  // Copying upwards is right for overlapping ranges as long as the target lies below the source,
  // which holds for both uses in SWEDIT.
  for (int k = 0; k < n; ++k) IQ(to + k) = IQ(from + k);
}

}  // namespace

void SWINIT() {
  enter_banner("SW", kBanner);
  SWINFF();
  // These words hold the job's counters: stages done from 13, events at 43 and 44, error codes
  // from 51 and banks seen from 95 to 101. The words below 13 are left alone; SWEDWR and SWCHEK
  // read date, time, run and event there.
  for (int w = 13; w <= 101; ++w) SWSTTI.I(w) = 0;
  SWTIME.clear();
  SWTXOP("I", " ", 0);
  QGSWIN(3);
}

void SWVERS(int& ivers, int& ilevel) {
  enter_banner("SW", kBanner);
  // Four words a group, counted from 1: the third group starts at word 9.
  const int first = 4 * (crver_group("SW") - 1) + 1;
  ivers = CRVER.I(first);
  ilevel = CRVER.I(first + 1);
}

// Prepares a run: bank formats, calibration codes, histograms, links, editing choices, event
// display and the user's entry. The ntuple card is handled first because it can switch on the
// histograms that SWHIST then books.
void SWSETR() {
  card(swc::kLevel) = card(swc::kDebug);
  int io = 0;
  MZFORM("SWGC", "2I -F", io), SWZIO.I(1) = io;
  MZFORM("SWTC", "1I -F", io), SWZIO.I(2) = io;
  MZFORM("SWGE", "6I 51F 10I", io), SWZIO.I(3) = io;
  MZFORM("SWOB", "*I", io), SWZIO.I(11) = io;
  for (int w = 4; w <= 9; ++w) SWZIO.I(w) = 3;
  SWZIO.I(10) = 2, SWZIO.I(12) = 2;
  static const char* const kCodes[10] = {"SWOF", "SWOF", "SWSV", "SWOF", "SWOF", "SWOF", "SWON", "SWON", "SWON", "SWON"};
  static const char* const kNames[10] = {"SWGE", "SWGD", "SWSV", "SWGA", "SWXK", "SWOB", "SWOT", "ZPOS_MON", "SWVT", "DET_TEMP"};
  for (int k = 0; k < 10; ++k) {
    SWCCAC.code[k] = kCodes[k];
    SWCCAC.name[k] = (std::string(kNames[k]) + "        ").substr(0, 8);
  }
  SWFLAG.I(swf::kWritten) = 0;
  if (on(swc::kNtuple) && card(swc::kHist) < 1) {
    REPORT("SWSETR", 1, Severity::info, "SWNTUPLE forces booking of diagnostic histograms starting with ID 100");
    card(swc::kHist) = 100;
    SWHIST();
  } else if (card(swc::kHist) > 0) {
    SWHIST();
  }
  if (on(swc::kNtuple)) SWNTBK();
  SWLNKS();
  if (RCLINK.I(lk::kRCO) > 0) {
    RCLINK.I(lk::kDAC) = down(RCLINK.I(lk::kRCO), 3);
    const int swct = down(RCLINK.I(lk::kDAC), 22);
    if (swct > 0) {
      // Word 1 is the calibration header and words 2 to 11 its ten links. If the header is missing
      // these words are not touched here.
      SWLCAL.I(1) = swct;
      for (int k = 1; k <= 10; ++k) SWLCAL.I(1 + k) = link(swct, k);
    }
  }
  static const char* const kEdit[3] = {"PADS", "SUMS", "TRIG"};
  for (int k = 0; k < 3; ++k) {
    int found = 0;
    // The three cards may name the parts in any order or repeat one; the flags come out in the
    // fixed order pads, sums, triggers that SWEDIT reads.
    for (int w = 0; w < 3; ++w)
      if (card(swc::kEdit + w) == fortran::hollerith(kEdit[k])) found = 1;
    SWFLAG.I(swf::kEdit + k) = found;
    if (found) REPORT("SWSETR", 2, Severity::info, fortran::format("SWEDIT will suppress ", fortran::A(4, kEdit[k])));
  }
  if (card(swc::kEvdisp) > 0) SWEDIN(card(swc::kEvdisp), SWCARD.R(swc::kEvdisp + 1));
  if (on(swc::kUser)) SWUSER(-1);
  if (sw_level() > 0) SWPINI();
}

// Processes one event: the stages one by one, then its status, the counters, the ntuple and the
// total time. The steps after the loop also run when a stage failed, so a failed event is still
// counted by status.
void SWBAT() {
  if (CRO.I(cro::kExperiment) == 4 && run() <= 4176 && card(swc::kDebug) == 0) {
    REPORT("SWBAT", 1, Severity::info, "Cannot process runs before period 50");
    return;
  }
  SWSTTI.I(43) += 1;
  // The done bits and the error code must start at 0 for each event; left over from the last one,
  // they would count stages twice or stop the loop at once.
  SWFLAG.I(swf::kStage) = SWFLAG.I(swf::kDone) = SWFLAG.I(swf::kError) = 0;
  const bool moni = on(swc::kMoni), user = on(swc::kUser);
  if (moni) SWMONI(0, 1, " ");
  for (int i = 1; i <= 13; ++i) {
    // Called for one stage at a time so that the timing and the user's hook can come between
    // stages. The hook also runs for a stage that failed, before the loop is left.
    SWBAT2(i, i);
    const bool done = bit(SWFLAG.I(swf::kDone), i);
    if (done) SWSTTI.I(12 + i) += 1;
    if (moni) SWMONI(i, 1, kStageNames[i]);
    if (user && (done || error_code() != 0)) {
      SWUSER(i);
      if (moni) SWMONI(20, 1, kStageNames[20]);
    }
    if (error_code() != 0) break;
    if (i == 13) {
      SWSTTI.I(44) += 1;
      if (card(swc::kNcheck) > 0 && SWSTTI.I(44) % card(swc::kNcheck) == 0) SWCHEK();
    }
  }
  int istat = 0, itstat = 0, ibits = 0, itbits = 0;
  SWSTAS(istat, itstat, ibits, itbits);
  // Word ranges do not overlap: status 0-3 uses words 1-4, its bits 1-6 words 5-10, the trigger
  // status words 11-14 and its bits 1-4 words 15-18.
  SWSTTC.I(1 + istat) += 1;
  SWSTTC.I(11 + itstat) += 1;
  for (int b = 1; b <= 6; ++b)
    if (bit(ibits, b)) SWSTTC.I(4 + b) += 1;
  for (int b = 1; b <= 4; ++b)
    if (bit(itbits, b)) SWSTTC.I(14 + b) += 1;
  if (card(swc::kClusm) > 0 && sw_level() > 1) SWPGC2(1);
  if (on(swc::kNtuple)) {
    SWNTFL();
    // The ntuple's time is added to that of stage 10, the histogramming.
    if (moni) SWMONI(10, 1, kStageNames[10]);
  }
  if (moni) SWMONI(-1, 1, kTotalName);
  const int e = error_code();
  // Codes 1 to 30 are only counted, in words 51 to 80; larger ones have no counter and are
  // reported.
  if (e > 0 && e <= 30) SWSTTI.I(50 + e) += 1;
  if (e > 30)
    REPORT("SWBAT", 1, Severity::error,
           fortran::format("Event not processed- error", fortran::I(4, e), " at stage ", fortran::I(4, SWFLAG.I(swf::kStage))));
}

void SWBAT2(int n1, int n2) {
  // A stage number out of range on either side runs the whole pipeline. SWBAT2 leaves the event's
  // flags as they are, so an error code still set stops it after its first stage.
  if (n1 < 1 || n1 > 13 || n2 < 1 || n2 > 13) n1 = 1, n2 = 13;
  for (int i = n1; i <= n2; ++i) {
    stage_level(i);
    run_stage(i);
    if (error_code() != 0) return;
  }
}

void SWSTAT(int& istat, int& itstat) {
  int ibits = 0, itbits = 0;
  SWSTAS(istat, itstat, ibits, itbits);
}

// Grades the detector and trigger from 0 to 3 and gives the reasons as bits. The tests after the
// count can lower a grade to 1 but not raise it, and their bits add up.
void SWSTAS(int& istat, int& itstat, int& ibits, int& itbits) {
  ibits = itbits = 0;
  const int da = RCLINK.I(lk::kDA);
  // Without the bank both grades are 0 and bit 1 is set.
  if (!live(da) || down(da, 22) <= 0) {
    istat = itstat = 0;
    ibits = itbits = 2;
    return;
  }
  if (CRO.I(cro::kExperiment) >= 1000) {
    istat = itstat = 3;
    return;
  }
  // For these runs status word 7 is left out of the count and both limits drop by 6, from 76 and
  // 72 to 70 and 66. Elsewhere 74 set bits give grade 2 and 71 give grade 1.
  const bool short_run = run() >= 4266 && run() <= 4352;
  int n = popcount(SWFLAG.I(swf::kMasks)) + popcount(SWFLAG.I(8)) + popcount(SWFLAG.I(9));
  if (!short_run) n += popcount(SWFLAG.I(7));
  const int full = short_run ? 70 : 76, good = short_run ? 66 : 72;
  if (n >= full) {
    istat = 3;
  } else if (n >= good) {
    istat = 2, ibits |= 8;
  } else {
    istat = 1, ibits |= 16;
  }
  if (SWDATA.I(213) == 2 && run() > 4401) istat = 1, ibits |= 32;
  for (int w = swd::kPedestal; w <= swd::kPedestal + 1; ++w) {
    const float p = SWDATA.R(w);
    // A reading of 0 or less is not judged. Otherwise it may differ from 1024 by up to 2: 1026
    // passes, 1027 sets bit 6 and lowers the grade.
    if (p > 0.0f && (p - 1024.0f > 2.0f || 1024.0f - p > 2.0f)) istat = 1, ibits |= 64;
  }
  if (error_code() != 0 && error_code() != 12) istat = 1, ibits |= 4;
  itstat = 3;
  if (SWDATA.I(202) == -1 || SWDATA.I(254) == -1) itstat = 1, itbits |= 8;
  const int trra = down(da, 15);
  if (trra <= 0) {
    REPORT("SWSTAS", 1, Severity::warning, "TRRA bank doesn't exist - can't check PB bit");
    return;
  }
  if (!(zebra::bank::iword(trra, 9) & 16)) itstat = 1, itbits |= 16;
}

// Stage 0 starts a slot's clocks, stages 1 to 20 add the time since the slot's last call, and -1
// adds the time since the start. Stage 0 must come first, or the differences are taken from an
// older event's clock.
void SWMONI(int istage, int islot, const std::string& name) {
  if (islot < 1 || islot > 16) return;
  float now = 0.0f;
  TIMEX(now);
  if (istage == 0) {
    g_start[islot] = g_last[islot] = now;
    return;
  }
  if (islot > 10) return;  // the time tables hold ten slots
  if (istage >= 1 && istage <= 20) {
    // The name is stored while the stage's time is still zero, cut or padded to 25 characters.
    if (swtime(istage, islot) == 0.0f) SWCTIM_CHTIME[istage - 1][islot - 1] = (name + std::string(25, ' ')).substr(0, 25);
    swtime(istage, islot) += now - g_last[islot];
    g_last[islot] = now;
  } else if (istage == -1) {
    if (swttot(islot) == 0.0f) SWCTIM_CHTOT[islot - 1] = (name + std::string(25, ' ')).substr(0, 25);
    swttot(islot) += now - g_start[islot];
  }
}

void SWUSER(int) { REPORT("SWUSER", 1, Severity::warning, "Dummy version of SWUSER called"); }

int SWNBXR() { return SWTREX.I(76); }

void SWCHEK() {
  const int t = SWSTTI.I(4);
  // The time is packed as digits: 143059 prints as 14:30, the seconds being dropped.
  print_line(fortran::format(fortran::X(1), fortran::I(2, t / 10000), ":", fortran::I(2, t / 100 % 100), fortran::X(3),
                             fortran::I(5, run()), "/", fortran::I(7, CRO.I(cro::kEvent))));
}

void SWDROP() {
  sw_done(14);
  if (on(swc::kUser)) SWUSER(14);
  const int da = RCLINK.I(lk::kDA);
  const int swra = live(da) ? down(da, 22) : 0;
  SWLDAT.I(swl::kSwra) = swra;
  if (swra <= 0) return;
  for (int k = 1; k <= 4; ++k) SWLDAT.I(1 + k) = link(swra, k);
  auto has = [&](int k) { return SWLDAT.I(1 + k) > 0; };
  if (has(1) && !has(2)) REPORT("SWDROP", 1, Severity::warning, "SWRR exists without SWRL");
  if (has(2) && !has(1)) REPORT("SWDROP", 2, Severity::warning, "SWRL exists without SWRR");
  if (has(3) && !has(4)) REPORT("SWDROP", 3, Severity::warning, "SWCR exists without SWCL");
  if (has(4) && !has(3)) REPORT("SWDROP", 4, Severity::warning, "SWCL exists without SWCR");
  // Capped at 7 because the counters for the banks end at word 101.
  const int n = std::min(zebra::bank::nl(swra), 7);
  for (int i = 1; i <= n; ++i)
    if (LQ(swra - i) > 0) SWSTTI.I(94 + i) += 1;
}

// Removes the chosen parts of the raw banks by closing the gaps and shortening each bank. Pads,
// sums and triggers lie in that order after five header words, so the cuts go from front to back.
void SWEDIT() {
  const bool pads = SWFLAG.I(swf::kEdit) != 0, sums = SWFLAG.I(swf::kEdit + 1) != 0 || run() <= 4083,
             trig = SWFLAG.I(swf::kEdit + 2) != 0;
  const int da = RCLINK.I(lk::kDA);
  const int swra = live(da) ? down(da, 22) : 0;
  if ((pads || sums || trig) && swra > 0) {
    for (int k = 1; k <= 4; ++k) {
      int l = link(swra, k);
      if (!live(l)) continue;
      Layout a = layout(l);
      if (!a.ok) continue;  // a header that does not fit its bank is left alone
      const int nd = IQ(l - 1);
      if (pads && a.p > 0) {
        // Sums and triggers slide down over the pads together. In a bank with p = 120, s = 40 and
        // t = 20, that is 40 words moved from l + 66 to l + 6.
        move_words(l + 6, l + 6 + a.p / 2, a.s / 2 + a.t);
        a.p = 0;
      }
      if (sums && a.s > 0) {
        // a.p is already 0 if the pads went, so the offsets fit the bank as it now lies.
        move_words(l + 6 + a.p / 2, l + 6 + a.p / 2 + a.s / 2, a.t);
        a.s = 0;
      }
      // The triggers come last in the bank, so dropping them needs no move.
      if (trig) a.t = 0;
      // Rewrites the header in the form layout() reads, so an edited bank can be decoded again.
      // Dropping the pads in the example leaves words 0 and 40, a length of 45 and a push of -60.
      IQ(l + 1) = a.s > 0 ? a.p : -1;
      IQ(l + 2) = a.t > 0 ? a.p + a.s : -1;
      const int len = a.t + (a.p + a.s) / 2 + 5;
      if (len != nd) MZPUSH(ixstor(), l, 0, len - nd, "I");
    }
  }
  sw_done(12);
  if (on(swc::kUser)) SWUSER(12);
}

// Ends the job: summaries and timing when printing is on, then histograms, ntuple and event
// display if their cards are set. The user's entry is called last, after those files have been
// dealt with.
void SWFIN() {
  if (SWFLAG.I(swf::kWritten) == 0) SWCAUD();
  if (sw_level() > 0) {
    SWPSTT();
    if (on(swc::kMoni)) SWPTIM();
  }
  SWHEND(card(swc::kHist));
  if (on(swc::kNtuple)) SWNTFI();
  if (card(swc::kEvdisp) > 0) SWEDFI();
  if (on(swc::kUser)) SWUSER(-3);
}

namespace sw {
void reset_monitor_clocks() {
  for (int k = 0; k < 17; ++k) g_start[k] = g_last[k] = 0.0f;
}
XTAVO_JOB_RESET(reset_monitor_clocks, kProcessor)
}  // namespace sw
