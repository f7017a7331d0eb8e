// The per-event chain. QVPBAT runs the event in memory through its stages,
// in this order: the data the input brings for later steps, the
// pre-detector packages, the five detector groups (each with its
// processors in their configured order), CA, the dense data of the whole
// event, the DST stage (with the b-tagging), the fix-ups, the
// classification, the processors working on the DST, the last DST steps and the user
// steps; the fix-ups and the user hook USBAT also close each stage with
// its code. Every stage is one routine below; what the chain does for one
// processor only is a property of its row in the processor table. Then
// the per-processor calls (QVCALL, QVCLRZ, QVSTAT, QVMONI) and QVEVNT,
// which reads events and hands each to QVPBAT.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "framework/session.hpp"
#include "kernlib/kernlib.hpp"
#include "framework/processors.hpp"
#include "framework/services.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

bool on(int word) { return RCNTRL.I(word) > 0; }
int status() { return RCNTRL.I(rc::kEventStatus); }
bool update() { return RCNTRL.I(rc::kUpdate) == 1; }

// Header word k lives in /CRO/ and in REV data word k.
void set_header(int k, int32_t v) {
  CRO.I(cro::header(k)) = v;
  if (RCLINK.I(lk::kREV) > 0) IQ(RCLINK.I(lk::kREV) + k) = v;
}

// Header words first to last.
struct Words {
  int first, last;
};

// A detector group: its step code, its group bank, its processors in the
// order of the bank's words ("": a slot without a processor), those whose
// XXDROP the drop switch calls after it, and the header summary words it
// feeds (cleared with UPDATE before its steps, refilled from the DST).
struct Group {
  int code;
  int bank;  // /RCLINK/ word of the group bank
  std::initializer_list<const char*> procs;
  const char* drops;
  std::initializer_list<Words> feeds;
  bool raw_test;    // without raw data the event takes the DST-only road
  bool every_proc;  // every processor is tested at each step (the bank may be shorter)
};

const Group kGroups[5] = {
    {4, lk::kCDC, {"CV", "CJ", "CZ", "CT", "DX", "CF", "CX", "SI", "CS", "CE"}, "CV CJ CZ CT DX CX SI CS",
     {{hword::kNctr, hword::kNctr}, {hword::kNvtx, hword::kNvtx}, {hword::kThru, hword::kSct}}, true, false},
    {5, lk::kECC, {"TB", "TE", "PB", "EB", "PE", "EE", "EM"}, "TB TE PB EB PE EE EM",
     {{hword::kEcal, hword::kEcal}, {hword::kThru, hword::kMepz}, {hword::kNeb, hword::kSee}}, true, false},
    {6, lk::kHCC, {"HB", "HE", "HP", "HM"}, "HB HE HP HM",
     {{hword::kHcal, hword::kHcal}, {hword::kThru, hword::kMepz}, {hword::kNht, hword::kShps}}, true, false},
    {7, lk::kMUC, {"MB", "ME", "MM"}, "MB ME MM", {{hword::kNmuo, hword::kNmuo}}, true, false},
    {8, lk::kFOC, {"FD", "", "SW"}, "FD SW", {{hword::kSfe, hword::kSfk}}, false, true}};

// The order number of slot k (from 0) of a group: its step, negative when
// forced, 0 when not selected.
int order(const Group& g, int k) {
  const int lbank = RCLINK.I(g.bank);
  return lbank > 0 ? IQ(lbank + k + 1) : 0;
}

// Raw data in the event: DA with a bank at one of its links. A compressed
// DST brings an empty DA.
bool raw_data() {
  const int lda = RCLINK.I(lk::kDA);
  if (lda <= 0) return false;
  for (int j = 1; j <= IQ(lda - 2); ++j)
    if (LQ(lda - j) > 0) return true;
  return false;
}

// A processor's own raw data: a bank at one of its links of DA or of FO.
// True for a processor that works on the output of others.
bool own_raw_data(const proc::Row& r) {
  if (r.raw[0] == 0) return true;
  const int lda = RCLINK.I(lk::kDA);
  for (int j : r.raw)
    if (j > 0 && lda > 0 && j <= IQ(lda - 2) && LQ(lda - j) > 0) return true;
  const int lfo = RCLINK.I(lk::kFO);
  return r.fo_raw > 0 && lfo > 0 && IQ(lfo - 2) >= r.fo_raw && LQ(lfo - r.fo_raw) > 0;
}

void say_no_raw_data() {
  set_rcrep("No Raw Data, skip processors needing it");
  REPORT("QVPBAT", 7, Severity::warning);
}

// A group whose raw data the input lacks is said once a job.
bool g_lack_said[5] = {};
void say_lack(int group) {
  if (g_lack_said[group - 4]) return;
  g_lack_said[group - 4] = true;
  say_no_raw_data();
}

// True when CT's top bank is there for a processor working on CT's
// tracks; otherwise said.
bool ct_ready(const proc::Row& r) {
  if (RCLINK.I(lk::kCT) > 0) return true;
  set_rcrep(std::string("No CT bank, cannot call ") + r.code + " at this stage!");
  REPORT("QVPBAT", r.no_ct, Severity::info);
  return false;
}

// What the stages share of the event, taken when the chain starts: the
// codes of the DST silicon swap and the processors whose input is the DST
// this event, with the group they leave.
struct Event {
  std::string swap = "  ", vtx = "  ";
  struct OnDst {
    const proc::Row* row;
    int group;
  };
  std::vector<OnDst> on_dst;

  bool works_on_dst(const proc::Row& r) const {
    for (const OnDst& d : on_dst)
      if (d.row == &r) return true;
    return false;
  }
  // A group with a processor on the DST gives its summary after it.
  bool waits_for_dst(int group) const {
    for (const OnDst& d : on_dst)
      if (d.group == group) return true;
    return false;
  }
};

Event this_event() {
  Event ev;
  qgtosi_codes(ev.swap, ev.vtx);
  for (const Group& g : kGroups)
    for (const char* code : g.procs) {
      const proc::Row* r = code[0] ? proc::row(code) : nullptr;
      if (!r || r->on_dst == proc::OnDst::kNever || !r->entries.input || !selected(code)) continue;
      const int32_t input = r->entries.input();
      if (input == 0 || input == 4) ev.on_dst.push_back({r, g.code});
    }
  return ev;
}

// The fix-ups and the user hook that close a stage; false when the event
// is to go no further.
bool close_stage(int code) {
  services.QGFIX(code);
  USBAT(code);
  return status() == 0;
}

// ---- the stages

// The data the input brings for later steps: the TE raw data of the runs
// that carry them on the DST, the luminosity from the DST.
bool input_stage() {
  if (CRO.I(cro::kRun) >= 7361 && CRO.I(cro::kRun) <= 7999) QVTERS();
  if (present("LM")) services.LMDST();
  return close_stage(-2);
}

// Trigger, filter and slow-control packages on their cards; the filter
// word of simulated data goes into the header.
bool pre_detector_stage() {
  if (on(rc::kTtBat)) proc::call("TT", proc::kBat);
  if (on(rc::kTrBat)) proc::call("TR", proc::kBat);
  if (on(rc::kFiBat)) {
    proc::call("FI", proc::kBat);
    int lda = RCLINK.I(lk::kDA);
    if (CRO.I(cro::kExperiment) > 999 && update() && lda > 0 && LQ(lda - 18) > 0)
      set_header(hword::kFity, IQ(LQ(lda - 18) + 8));
  }
  if (on(rc::kScBat)) proc::call("SC", proc::kBat);
  QVMONI(0, 1);
  if (!close_stage(3)) return false;
  QVSUMM(3);
  QVMONI(1, 0);
  return true;
}

// A processor of a group at its step: one working on the DST waits for
// the DST stage, one working on CT's tracks needs CT, any other runs when
// its top bank is absent or it is forced; none runs without its raw data.
bool runs_at_step(const Group& g, const proc::Row& r, int order_number, const Event& ev) {
  if (ev.works_on_dst(r)) return false;
  bool run = false;
  if (r.no_ct) run = ct_ready(r);
  else run = r.top == 0 || RCLINK.I(r.top) <= 0 || order_number < 0;
  if (run && !own_raw_data(r)) {
    say_lack(g.code);
    return false;
  }
  return run;
}

// Step i of a group: the first processor whose order number is i in
// magnitude (the forward group: each of them). False: go no further.
bool group_step(const Group& g, int i, const Event& ev) {
  const int lbank = RCLINK.I(g.bank);
  const int ng = static_cast<int>(g.procs.size());
  const int nprocs = g.every_proc && lbank > 0 ? std::min(ng, IQ(lbank - 1)) : ng;
  for (int k = 0; k < nprocs; ++k) {
    const char* code = g.procs.begin()[k];
    if (!code[0]) continue;
    const int o = order(g, k);
    if (std::abs(o) != i) continue;
    if (runs_at_step(g, *proc::row(code), o, ev)) {
      QVCLRZ(code);
      QVCALL(code);
    }
    if (status()) return false;
    if (!g.every_proc) break;
  }
  return true;
}

// True when the group's selected processors that read raw data of their
// own find none: the group is left out.
bool lacks_raw_data(const Group& g) {
  const int lbank = RCLINK.I(g.bank);
  bool needs = false;
  for (int k = 0; k < static_cast<int>(g.procs.size()); ++k) {
    const char* code = g.procs.begin()[k];
    const proc::Row* r = code[0] ? proc::row(code) : nullptr;
    if (!r || r->raw[0] == 0 || lbank <= 0 || k >= IQ(lbank - 1) || order(g, k) == 0) continue;
    needs = true;
    if (own_raw_data(*r)) return false;
  }
  return needs;
}

// How the chain goes on after a group.
enum class Then { kOn, kStop, kDstOnly };

// A detector group: its steps, its summary (with a processor on the DST,
// after it), the fix-ups and user hook; then, also for a group without
// steps, the dense-data packing and the XXDROP entries.
Then group_stage(const Group& g, const Event& ev) {
  const int lrco = RCLINK.I(lk::kRCO);
  int n = lrco > 0 ? IQ(lrco + g.code) : 0;
  if (n > 0) {
    if (g.raw_test && !raw_data()) return Then::kDstOnly;
    if (lacks_raw_data(g)) {
      say_lack(g.code);
      n = 0;
    }
  }
  if (n > 0) {
    if (update())
      for (Words w : g.feeds)
        for (int k = w.first; k <= w.last; ++k) set_header(k, 0);
    for (int i = 1; i <= n; ++i)
      if (!group_step(g, i, ev)) return Then::kStop;
    if (!ev.waits_for_dst(g.code)) QVSUMM(g.code);
    if (!close_stage(g.code)) return Then::kStop;
    QVMONI(1, 0);
  }
  if (on(rc::kDdPack)) {
    services.DDRBAT(g.code);
    QVMONI(3, 0);
  }
  if (RCNTRL.I(rc::kDropSwitch) != 0) {
    proc::call_present(g.drops, proc::kDrop);
    QVMONI(0, 1);
  }
  return Then::kOn;
}

// CA, selected by word 11 of the central group's bank, after every group.
bool ca_stage() {
  const int lcdc = RCLINK.I(lk::kCDC);
  if (lcdc <= 0 || IQ(lcdc + 11) == 0) return true;
  if (ct_ready(*proc::row("CA"))) {
    QVCLRZ("CA");
    QVCALL("CA");
  }
  return status() == 0;
}

// The dense data of the whole event, when packing is on.
bool dense_data_stage() {
  if (!on(rc::kDdPack)) return true;
  services.DDRBAT(9);
  if (status()) return false;
  QVMONI(3, 0);
  if (!close_stage(9)) return false;
  QVMONI(1, 0);
  return true;
}

// The processors working on the DST at one place of the chain: the old top
// bank dropped, the DST entry (or XXBAT), the monitoring.
void dst_runs(const Event& ev, proc::OnDst when) {
  for (const Event::OnDst& d : ev.on_dst) {
    const proc::Row& r = *d.row;
    if (r.on_dst != when) continue;
    if (r.top > 0 && RCLINK.I(r.top) > 0) {
      MZDROP(ixstor(), RCLINK.I(r.top), "L");
      RCLINK.I(r.top) = 0;
    }
    if (r.entries.dst) r.entries.dst();
    else proc::call(r.code, proc::kBat);
    QVMONI(r.monitor, 0);
  }
}

// True when the QG header holds a block bank of the DST.
bool dst_blocks_built() {
  const int lqg = RCLINK.I(lk::kQG);
  if (lqg <= 0) return false;
  for (int j = 1; j <= 13 && j <= IQ(lqg - 2); ++j)
    if (LQ(lqg - j) > 0) return true;
  return false;
}

// The DST blocks: the processors working on the DST's silicon, then QG.
// fresh: no block was there before QG (they come from this job's
// reconstruction).
bool dst_blocks(const Event& ev, bool& fresh) {
  dst_runs(ev, proc::OnDst::kBeforeBlocks);
  fresh = !dst_blocks_built();
  QVCALL("QG");
  return status() == 0;
}

// The b-tagging on the event's blocks, before the user hook sees them.
void btag_stage() {
  if (RCLINK.I(lk::kQGC) > 0) services.BTEVNT();
}

// The DST stage: the blocks, the summary, the fix-ups of the QGCO copy of
// blocks QG has just built, the b-tagging, the user hook. fixable: the DST fix-ups may
// touch the blocks (not when they come from this job's reconstruction:
// the fix-ups are written for the versions of older DSTs).
bool dst_stage(const Event& ev, bool& fixable) {
  bool fresh = false;
  if (!dst_blocks(ev, fresh)) return false;
  fixable = !(fresh && dst_blocks_built());
  QVSUMM(10);
  if (dst_blocks_built()) services.QGFIX(10);
  btag_stage();
  USBAT(10);
  return status() == 0;
}

// The fix-ups of the DST blocks, after the silicon swap the lepton-pair
// selection or the header update asks for.
void fixup_stage(const Event& ev, bool fixable) {
  int ierr = 0;
  if (on(rc::kLlBat) || (update() && ev.swap != "  ")) services.QGTOSI(ev.swap, ev.vtx, ierr);
  if (fixable) services.QGFIX(0);
}

int32_t round_k(float v, float k) { return fortran::nint(static_cast<double>(v) * k); }

// The header summary words refilled from the GNRL block: the word, its
// GNRL word and one added to it, and the factor of a real word (0: an
// integer word).
struct Refill {
  int word;
  const char* gnrl;
  const char* plus;
  int factor;
};
const Refill kRefill[] = {
    {hword::kNctr, "NCTR", nullptr, 0},     {hword::kEcal, "SECA", nullptr, 1000},
    {hword::kHcal, "SHCA", nullptr, 1000},  {hword::kNmuo, "NMUO", nullptr, 0},
    {hword::kNvtx, "NVTX", nullptr, 0},     {hword::kThru, "THRU", nullptr, 10000},
    {hword::kCthr, "CTHR", nullptr, 10000}, {hword::kMepx, "MEPX", nullptr, 1000},
    {hword::kMepy, "MEPY", nullptr, 1000},  {hword::kMepz, "MEPZ", nullptr, 1000},
    {hword::kNct, "NCT", nullptr, 0},       {hword::kSct, "SCT", nullptr, 1000},
    {hword::kNeb, "NEB", nullptr, 0},       {hword::kSeb, "SEB", nullptr, 1000},
    {hword::kNee, "NEE", nullptr, 0},       {hword::kSee, "SEE", nullptr, 1000},
    {hword::kNht, "NHBT", "NHET", 0},       {hword::kSht, "SHBT", "SHET", 1000},
    {hword::kNhpt, "NHPT", nullptr, 0},     {hword::kShpt, "SHPT", nullptr, 1000},
    {hword::kShs, "SHBS", "SHES", 1000},    {hword::kShps, "SHPS", nullptr, 1000},
    {hword::kSfe, "SFE", nullptr, 1000},    {hword::kSfk, "SFK", nullptr, 1000}};

// The header summary words from the GNRL block; false when it cannot be
// read.
bool refill_header() {
  int32_t iw[88];
  float rw[55];
  int ni = 0, nr = 0;
  services.QGFBLK("GNRL", 1, 88, iw, ni, 55, rw, nr);
  const int pnvtx = services.gnrl_int_pos("NVTX");
  if (pnvtx <= 0 || ni < pnvtx) {
    set_rcrep("Cannot access general DST block!");
    REPORT("QVPBAT", 6, Severity::error);
    return false;
  }
  // Words absent from the version read (position below 1) count as 0.
  const auto gi = [&](const char* word) {
    const int p = services.gnrl_int_pos(word);
    return p > 0 && p <= ni ? iw[p - 1] : 0;
  };
  const auto gr = [&](const char* word) {
    const int p = services.gnrl_real_pos(word);
    return p > 0 && p <= nr ? rw[p - 1] : 0.0f;
  };
  for (const Refill& f : kRefill) {
    if (f.factor == 0) {
      int32_t v = gi(f.gnrl);
      if (f.plus) v += gi(f.plus);
      CRO.I(cro::header(f.word)) = v;
    } else {
      float v = gr(f.gnrl);
      if (f.plus) v += gr(f.plus);
      CRO.I(cro::header(f.word)) = round_k(v, static_cast<float>(f.factor));
    }
  }
  return true;
}

// The lepton-pair selection (before the header refill on its card LLBAT,
// otherwise after it) and, with UPDATE and the QGC bank's blocks, the
// header summary refilled from the DST and the event classified; the
// summary words go into REV whether or not the refill could be made.
void classification_stage() {
  if (on(rc::kLlBat)) proc::call("LL", proc::kBat);
  const int lqgc = RCLINK.I(lk::kQGC);
  if (lqgc <= 0 || IQ(lqgc + 1) == 0 || !update()) return;
  if (refill_header()) {
    if (!on(rc::kLlBat)) proc::call("LL", proc::kBat);
    services.QVEVTY();
    QVMONI(30, 0);
  }
  const int lrev = RCLINK.I(lk::kREV);
  if (lrev > 0)
    for (Words w : {Words{hword::kNctr, hword::kNvtx}, Words{hword::kThru, hword::kSfk}})
      for (int k = w.first; k <= w.last; ++k) IQ(lrev + k) = CRO.I(cro::header(k));
}

// The processors working on the DST after the classification (CX: the
// vertices of the DST's tracks), then the summary of the group they left.
void on_dst_stage(const Event& ev) {
  dst_runs(ev, proc::OnDst::kAfterClassification);
  for (const Group& g : kGroups)
    if (ev.waits_for_dst(g.code)) QVSUMM(g.code);
}

// The last steps on the DST: LA on its card, the luminosity from the DST,
// the silicon swap not made yet, the compressed DST.
void last_dst_stage(const Event& ev) {
  int ierr = 0;
  if (on(rc::kLaBat) && present("LA")) proc::call("LA", proc::kBat);
  if (present("LM")) services.LMDST();
  if (!on(rc::kLlBat) && !update() && ev.swap != "  ") services.QGTOSI(ev.swap, ev.vtx, ierr);
  proc::call_present("DC", proc::kBat);
}

// The user steps closing the event: the user hook, then the display's
// event routine and CE's drop entry.
void user_stage() {
  USBAT(0);
  if (status() != 0) return;
  QVMONI(1, 0);
  proc::call_present("QH", proc::kBat);
  if (RCNTRL.I(rc::kDropSwitch) != 0) proc::call_present("CE", proc::kDrop);
}

// An event without raw data (a DST): the DST blocks, the processors
// working on the DST, the silicon swap, the fix-ups, the b-tagging and the
// user steps.
void dst_only_road(const Event& ev) {
  bool fresh = false;
  if (!dst_blocks(ev, fresh)) return;
  on_dst_stage(ev);
  say_no_raw_data();
  int ierr = 0;
  if (ev.swap != "  ") services.QGTOSI(ev.swap, ev.vtx, ierr);
  services.QGFIX(0);
  btag_stage();
  user_stage();
}

std::string monitor_name(int code) {
  const proc::Row* r = code >= 1 && code <= 31 ? proc::by_monitor(code) : nullptr;
  return r ? std::string(r->code) : "CF";
}

struct Monitor {
  float t0 = 0;
  int size0 = 0;
} g_mon;

}  // namespace

void qgtosi_codes(std::string& swap, std::string& vtx) {
  const int v = RCNTRL.I(rc::kQgToSi);
  swap = v % 10 == 2 ? "SI" : v % 10 == 1 ? "si" : "  ";
  vtx = v >= 11 ? "CX" : "  ";
}

bool selected(const char* code) {
  for (const Group& g : kGroups)
    for (size_t k = 0; k < g.procs.size(); ++k)
      if (std::string(g.procs.begin()[k]) == code) return present(code) && order(g, static_cast<int>(k)) != 0;
  return false;
}

void qvpbat_reset() {
  for (bool& said : g_lack_said) said = false;
}
XTAVO_JOB_RESET(qvpbat_reset, kFramework)

void QVPBAT() {
  const Event ev = this_event();
  if (!input_stage()) return;
  if (!pre_detector_stage()) return;
  for (const Group& g : kGroups) {
    const Then then = group_stage(g, ev);
    if (then == Then::kStop) return;
    if (then == Then::kDstOnly) return dst_only_road(ev);
  }
  if (!ca_stage()) return;
  if (!dense_data_stage()) return;
  bool fixable = true;
  if (!dst_stage(ev, fixable)) return;
  fixup_stage(ev, fixable);
  classification_stage();
  on_dst_stage(ev);
  last_dst_stage(ev);
  user_stage();
}

void QVSTAT(int istat, int iword, int ibit) {
  int w1 = hword::kDets, w2 = hword::kTrgs, b = ibit;
  if (ibit >= 32) {
    w1 = hword::kPdsf;
    w2 = hword::kPdsr;
    b = ibit - 32;
  }
  if (b < 0 || b > 30) return;
  auto put = [&](int word, int v) {
    uint32_t h = static_cast<uint32_t>(CRO.I(cro::header(word)));
    h &= ~(3u << b);
    h |= (static_cast<uint32_t>(v) & 3u) << b;
    set_header(word, static_cast<int32_t>(h));
  };
  put(w1, istat);
  put(w2, iword);
}

void QVMONI(int iproc, int iflag) {
  bool mon = RCNTRL.I(rc::kMonitor) == 1;
  if (mon) {
    if (iflag == 1) {
      TIMEX(g_mon.t0);
      g_mon.size0 = event_store_size();
      return;
    }
    if (iproc >= 1 && iproc <= 31) {
      float t = 0;
      TIMEX(t);
      float dt = t - g_mon.t0;
      Q(QVSLNK.I(2) + iproc) += dt;
      if (iproc > 3) {
        Q(QVSLNK.I(4) + iproc) += dt * dt;
        int size = event_store_size();
        float grow = static_cast<float>(size - g_mon.size0);
        Q(QVSLNK.I(3) + iproc) += grow;
        Q(QVSLNK.I(5) + iproc) += grow * grow;
        g_mon.size0 = size;
      }
    }
  }
  if (iflag == 1) return;
  if (RCNTRL.I(rc::kZverify) == 1 && iproc != 1 && iproc != 2) {
    DZVERI("QVMONI", ixevent(), "CLSU");
    if (IQUEST(1) != 0) {
      set_rcrep("ZEBRA messed-up after " + monitor_name(iproc) + " process");
      REPORT("QVMONI", 1, Severity::fatal);
    }
  }
  if (mon) TIMEX(g_mon.t0);
}

void QVCALL(const std::string& name) {
  std::string n = name.substr(0, 2);
  const proc::Row* r = proc::row(n.c_str());
  if (!r || !(r->flags & proc::kCalled)) return;
  bool stat = update() && CRO.I(cro::kExperiment) <= 999;
  if (!r->bat_codes[0]) {
    proc::call(r->code, proc::kBat);
  } else {
    for (const char* c = r->bat_codes; c[0] && c[1]; c += 2) proc::call(c, proc::kBat);
  }
  if (stat && r->stat_bit >= 0) {
    int32_t is = 0, iw = 0;
    proc::stat(r->stat_code ? r->stat_code : r->code, is, iw);
    QVSTAT(is, iw, r->stat_bit);
  }
  QVMONI(r->monitor, 0);
}

void QVCLRZ(const std::string& name) {
  std::string n = name.substr(0, 2);
  const proc::Row* r = proc::row(n.c_str());
  if (!r || !(r->flags & proc::kCleared)) return;
  auto drop_top = [](int word) {
    if (word > 0 && RCLINK.I(word) > 0) {
      MZDROP(ixstor(), RCLINK.I(word), "L");
      RCLINK.I(word) = 0;
    }
  };
  // The processor's own top bank, then the banks built from it (CT, CX,
  // EM, HM, MM) and always the DST blocks.
  drop_top(r->clear_own);
  if (RCNTRL.I(rc::kNoDrop) != 0) return;
  drop_top(r->clear_after[0]);
  drop_top(r->clear_after[1]);
  if (RCLINK.I(lk::kQG) > 0) MZDROP(ixstor(), RCLINK.I(lk::kQG), "V");
}

namespace {
bool (*g_stop_probe)() = nullptr;
}  // namespace

void framework::set_stop_probe(bool (*probe)()) { g_stop_probe = probe; }
bool framework::stop_requested() { return g_stop_probe && g_stop_probe(); }

void QVEVNT() {
  for (;;) {
    if (framework::stop_requested()) return;
    MZWIPE(ixevent());
    CRO.I(cro::kDebug) = 0;
    RCNTRL.I(rc::kEventStatus) = 0;
    RCNTRL.I(rc::kEventActive) = 1;
    for (int k = 2; k <= 6; ++k) QOFLAG.I(k) = 0;
    services.RIOSEL(0, 1);
    float left = 0;
    TIMEL(left);
    if (left < RCNTRL.R(rc::kTsafe)) {
      RCNTRL.I(rc::kEventStatus) = 2;
      set_rcrep("Time limit reached, still " + fortran::field(fortran::F(7, 3, left)) + " sec. left to end the job");
      REPORT("QVEVNT", 1, Severity::info);
      RCNTRL.I(rc::kEndStatus) = 2;
      return;
    }
    int ierr = 0;
    services.QVTRIG(ierr);
    if (ierr == -33) {
      set_rcrep("IERR(QVTRIG)=-33, event not found");
      REPORT("QVEVNT", 3, Severity::warning);
      return;
    }
    if (status() == 1) continue;
    if (status() == 2) return;
    if (QVUNIT.I(qvunit::kNanoOptionH) != 0) {
      ++RCNTRL.I(rc::kProcessed);
      bool online = false;
      QVUPON(online);
      if (!online) services.QGFIX(-1);
      USBAT(-1);
    } else {
      RBKREV();
      int n = ++RCNTRL.I(rc::kProcessed);
      int first = RCNTRL.I(rc::kDebugFirst), last = RCNTRL.I(rc::kDebugLast), step = RCNTRL.I(rc::kDebugStep);
      // A step of 0 or less takes only the first event of the range.
      bool hit = n >= first && n <= last && (step > 0 ? (n - first) % step == 0 : n == first);
      if (hit) CRO.I(cro::kDebug) = RCNTRL.I(rc::kDebugLevel);
      QVPBAT();
      if (status() == 1) continue;
      if (status() == 2) return;
    }
    if (RCNTRL.I(rc::kTrigLast) > CRO.I(cro::kEventsRead)) continue;
    return;
  }
}
