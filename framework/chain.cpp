// The per-event chain: reading and processing events, the processor groups
// in their configured orders, the DST stage, the header refill and the
// display's event routine; with the per-processor calls, bank clearing,
// status bits and monitoring.
#include <cmath>
#include <string>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "framework/session.hpp"
#include "kernlib/kernlib.hpp"
#include "framework/processors.hpp"
#include "framework/services.hpp"
#include "zebra/zebra.hpp"

namespace {

// True when the QG header holds a block bank of the DST.
bool dst_blocks_built() {
  const int lqg = RCLINK.I(lk::kQG);
  if (lqg <= 0) return false;
  for (int j = 1; j <= 13 && j <= IQ(lqg - 2); ++j)
    if (LQ(lqg - j) > 0) return true;
  return false;
}

bool on(int word) { return RCNTRL.I(word) > 0; }
int status() { return RCNTRL.I(rc::kEventStatus); }
bool update() { return RCNTRL.I(rc::kUpdate) == 1; }

// Header word k lives in /CRO/ and in REV data word k.
void set_header(int k, int32_t v) {
  CRO.I(cro::header(k)) = v;
  if (RCLINK.I(lk::kREV) > 0) IQ(RCLINK.I(lk::kREV) + k) = v;
}

void clear_header(std::initializer_list<std::pair<int, int>> ranges) {
  for (auto [a, b] : ranges)
    for (int k = a; k <= b; ++k) set_header(k, 0);
}

// The processors of a group in the order of the group bank's words ("":
// a slot without a processor).
struct Group {
  int code;        // step code
  int bank;        // /RCLINK/ word of the group bank
  std::initializer_list<const char*> procs;
  const char* drops;  // the processors whose XXDROP the drop switch calls
  bool raw_test;   // needs DA
};

const Group kGroups[5] = {
    {4, 48, {"CV", "CJ", "CZ", "CT", "DX", "CF", "CX", "SI", "CS", "CE"}, "CV CJ CZ CT DX CX SI CS", true},
    {5, 49, {"TB", "TE", "PB", "EB", "PE", "EE", "EM"}, "TB TE PB EB PE EE EM", true},
    {6, 50, {"HB", "HE", "HP", "HM"}, "HB HE HP HM", true},
    {7, 51, {"MB", "ME", "MM"}, "MB ME MM", true},
    {8, 52, {"FD", "", "SW"}, "FD SW", false}};

int top_of(const char* code) {
  const proc::Row* r = proc::row(code);
  return r ? r->top : 0;
}

std::string monitor_name(int code) {
  const proc::Row* r = code >= 1 && code <= 31 ? proc::by_monitor(code) : nullptr;
  return r ? std::string(r->code) : "CF";
}

struct Monitor {
  float t0 = 0;
  int size0 = 0;
} g_mon;

int32_t round_k(float v, float k) { return fortran::nint(static_cast<double>(v) * k); }

// Raw data in the event: DA with a bank at one of its links. A compressed
// DST brings an empty DA.
bool raw_data() {
  const int lda = RCLINK.I(lk::kDA);
  if (lda <= 0) return false;
  for (int j = 1; j <= IQ(lda - 2); ++j)
    if (LQ(lda - j) > 0) return true;
  return false;
}

// A processor's own raw data: a bank at one of its links of DA; the forward
// detectors read their dense data too (link 2 of FO). True for a processor
// that works on the output of others.
bool own_raw_data(const char* code) {
  const proc::Row* r = proc::row(code);
  if (!r || r->raw[0] == 0) return true;
  const int lda = RCLINK.I(lk::kDA);
  for (int j : r->raw)
    if (j > 0 && lda > 0 && j <= IQ(lda - 2) && LQ(lda - j) > 0) return true;
  const int lfo = RCLINK.I(lk::kFO);
  return std::string(code) == "FD" && lfo > 0 && IQ(lfo - 2) >= 2 && LQ(lfo - 2) > 0;
}

// A group whose raw data the input lacks is said once a job.
bool g_lack_said[5] = {};
void say_lack(int group) {
  if (g_lack_said[group - 4]) return;
  g_lack_said[group - 4] = true;
  set_rcrep("No Raw Data, skip processors needing it");
  REPORT("QVPBAT", 7, Severity::warning);
}

}  // namespace

void qvpbat_reset() {
  for (bool& said : g_lack_said) said = false;
}

void QVSTAT(int istat, int iword, int ibit) {
  int w1 = 6, w2 = 7, b = ibit;
  if (ibit >= 32) {
    w1 = 59;
    w2 = 60;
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

void QVPBAT() {
  int v = RCNTRL.I(rc::kQgToSi);
  std::string swap = "  ", vtx = "  ";
  if (v % 10 == 2) swap = "SI";
  else if (v % 10 == 1) swap = "si";
  if (v >= 11) vtx = "CX";
  int lcdc = RCLINK.I(lk::kCDC);
  bool cx_dst = present("CX") && lcdc > 0 && IQ(lcdc + 7) != 0 && (services.cx_track_source() == 0 || services.cx_track_source() == 4);
  bool cs_dst = present("CS") && lcdc > 0 && IQ(lcdc + 9) != 0 && (services.cs_input() == 0 || services.cs_input() == 4);
  bool si_sel = present("SI") && lcdc > 0 && IQ(lcdc + 8) != 0;
  int ierr = 0;

  if (CRO.I(cro::kRun) >= 7361 && CRO.I(cro::kRun) <= 7999) QVTERS();
  if (present("LM")) services.LMDST();
  services.QGFIX(-2);
  USBAT(-2);
  if (status()) return;

  if (on(rc::kTtBat)) proc::call("TT", proc::kBat);
  if (on(rc::kTrBat)) proc::call("TR", proc::kBat);
  if (on(rc::kFiBat)) {
    proc::call("FI", proc::kBat);
    int lda = RCLINK.I(lk::kDA);
    if (CRO.I(cro::kExperiment) > 999 && update() && lda > 0 && LQ(lda - 18) > 0)
      set_header(12, IQ(LQ(lda - 18) + 8));
  }
  if (on(rc::kScBat)) proc::call("SC", proc::kBat);

  QVMONI(0, 1);
  services.QGFIX(3);
  USBAT(3);
  if (status()) return;
  QVSUMM(3);
  QVMONI(1, 0);

  auto cx_part = [&]() {
    if (RCLINK.I(lk::kCX) > 0) {
      MZDROP(ixstor(), RCLINK.I(lk::kCX), "L");
      RCLINK.I(lk::kCX) = 0;
    }
    proc::call("CX", proc::kBat);
    services.QGVRTX();
    QVMONI(9, 0);
    QVSUMM(4);
  };
  // CS working on the DST: the silicon banks from the DST, then CS.
  auto cs_part = [&]() {
    if (!cs_dst) return;
    if (!si_sel) services.SIQGBU();
    proc::call("CS", proc::kBat);
    QVMONI(11, 0);
  };
  auto end = [&]() {
    USBAT(0);
    if (status() == 0) {
      QVMONI(1, 0);
      proc::call_present("QH", proc::kBat);
      if (RCNTRL.I(rc::kDropSwitch) != 0) proc::call_present("CE", proc::kDrop);
    }
  };

  int lrco = RCLINK.I(lk::kRCO);
  for (const Group& g : kGroups) {
    int n = lrco > 0 ? IQ(lrco + g.code) : 0;
    int lbank = RCLINK.I(g.bank);
    if (n > 0) {
      if (g.raw_test && !raw_data()) {
        // No raw data: the DST stage only.
        cs_part();
        QVCALL("QG");
        if (status()) return;
        if (cx_dst) cx_part();
        else if (cs_dst) QVSUMM(4);
        set_rcrep("No Raw Data, skip processors needing it");
        REPORT("QVPBAT", 7, Severity::warning);
        if (swap != "  ") services.QGTOSI(swap, vtx, ierr);
        services.QGFIX(0);
        end();
        return;
      }
      // The selected processors that read raw data of their own: none of
      // them finding any leaves the group out, said once a job.
      bool needs = false, found = false;
      for (size_t k = 0; k < g.procs.size(); ++k) {
        const char* code = g.procs.begin()[k];
        const proc::Row* r = code[0] ? proc::row(code) : nullptr;
        if (!r || r->raw[0] == 0 || lbank <= 0 || static_cast<int>(k) >= IQ(lbank - 1) || IQ(lbank + static_cast<int>(k) + 1) == 0)
          continue;
        needs = true;
        found = found || own_raw_data(code);
      }
      if (needs && !found) {
        say_lack(g.code);
        n = 0;
      }
    }
    if (n > 0) {
      if (update()) {
        switch (g.code) {
          case 4: clear_header({{18, 18}, {22, 22}, {36, 42}}); break;
          case 5: clear_header({{19, 19}, {36, 40}, {43, 46}}); break;
          case 6: clear_header({{20, 20}, {36, 40}, {47, 52}}); break;
          case 7: clear_header({{21, 21}}); break;
          case 8: clear_header({{53, 54}}); break;
        }
      }
      for (int i = 1; i <= n; ++i) {
        int ng = static_cast<int>(g.procs.size());
        int nprocs = g.code == 8 && lbank > 0 ? std::min(ng, IQ(lbank - 1)) : ng;
        for (int k = 0; k < nprocs; ++k) {
          const char* code = g.procs.begin()[k];
          if (!code[0]) continue;
          int order = lbank > 0 ? IQ(lbank + k + 1) : 0;
          if (std::abs(order) != i) continue;
          std::string name = code;
          int top = top_of(code);
          bool forced = order < 0;
          bool runit = false;
          if (name == "DX" || name == "CE" || ((name == "CX") && !cx_dst) || ((name == "CS") && !cs_dst)) {
            if (RCLINK.I(lk::kCT) > 0) {
              runit = true;
            } else {
              int code = name == "DX" ? 1 : name == "CX" ? 2 : name == "CS" ? 3 : 4;
              set_rcrep("No CT bank, cannot call " + name + " at this stage!");
              REPORT("QVPBAT", code, Severity::info);
            }
          } else if (name == "CX" || name == "CS") {
            runit = false;  // they work on the DST, after the DST stage
          } else {
            runit = top == 0 || RCLINK.I(top) <= 0 || forced;
          }
          // Without its raw data it is left out, as the group is.
          if (runit && !own_raw_data(code)) {
            runit = false;
            say_lack(g.code);
          }
          if (runit) {
            QVCLRZ(name);
            QVCALL(name);
          }
          if (status()) return;
          if (g.code != 8) break;  // one processor per step; the forward group tests both
        }
      }
      if (g.code != 4 || (!cx_dst && !cs_dst)) QVSUMM(g.code);
      services.QGFIX(g.code);
      USBAT(g.code);
      if (status()) return;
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
  }

  if (lcdc > 0 && IQ(lcdc + 11) != 0) {
    if (RCLINK.I(lk::kCT) > 0) {
      QVCLRZ("CA");
      QVCALL("CA");
    } else {
      set_rcrep("No CT bank, cannot call CA at this stage!");
      REPORT("QVPBAT", 5, Severity::info);
    }
    if (status()) return;
  }

  if (on(rc::kDdPack)) {
    services.DDRBAT(9);
    if (status()) return;
    QVMONI(3, 0);
    services.QGFIX(9);
    USBAT(9);
    if (status()) return;
    QVMONI(1, 0);
  }

  cs_part();
  // Blocks QG builds now come from this job's reconstruction: the DST
  // fix-ups, written for the versions of older DSTs, leave them alone.
  const bool fresh = !dst_blocks_built();
  QVCALL("QG");
  if (status()) return;
  const bool fixable = !(fresh && dst_blocks_built());
  QVSUMM(10);
  // The QGCO copy is taken of the DST blocks QG has just built, if any.
  if (dst_blocks_built()) services.QGFIX(10);
  USBAT(10);
  if (status()) return;

  if (on(rc::kLlBat) || (update() && swap != "  ")) services.QGTOSI(swap, vtx, ierr);
  if (fixable) services.QGFIX(0);
  if (on(rc::kLlBat)) proc::call("LL", proc::kBat);

  int lqgc = RCLINK.I(lk::kQGC);
  if (lqgc > 0 && IQ(lqgc + 1) != 0 && update()) {
    int32_t iw[88];
    float rw[55];
    int ni = 0, nr = 0;
    services.QGFBLK("GNRL", 1, 88, iw, ni, 55, rw, nr);
    int pnvtx = services.gnrl_int_pos("NVTX");
    if (pnvtx <= 0 || ni < pnvtx) {
      set_rcrep("Cannot access general DST block!");
      REPORT("QVPBAT", 6, Severity::error);
    } else {
      // Words absent from the version read (position below 1) count as 0.
      auto gi = [&](int32_t p) { return p > 0 && p <= ni ? iw[p - 1] : 0; };
      auto gr = [&](int32_t p) { return p > 0 && p <= nr ? rw[p - 1] : 0.0f; };
      auto I = [](const char* word) { return services.gnrl_int_pos(word); };
      auto R = [](const char* word) { return services.gnrl_real_pos(word); };
      CRO.I(cro::header(18)) = gi(I("NCTR"));
      CRO.I(cro::header(19)) = round_k(gr(R("SECA")), 1000);
      CRO.I(cro::header(20)) = round_k(gr(R("SHCA")), 1000);
      CRO.I(cro::header(21)) = gi(I("NMUO"));
      CRO.I(cro::header(22)) = gi(I("NVTX"));
      CRO.I(cro::header(36)) = round_k(gr(R("THRU")), 10000);
      CRO.I(cro::header(37)) = round_k(gr(R("CTHR")), 10000);
      CRO.I(cro::header(38)) = round_k(gr(R("MEPX")), 1000);
      CRO.I(cro::header(39)) = round_k(gr(R("MEPY")), 1000);
      CRO.I(cro::header(40)) = round_k(gr(R("MEPZ")), 1000);
      CRO.I(cro::header(41)) = gi(I("NCT"));
      CRO.I(cro::header(42)) = round_k(gr(R("SCT")), 1000);
      CRO.I(cro::header(43)) = gi(I("NEB"));
      CRO.I(cro::header(44)) = round_k(gr(R("SEB")), 1000);
      CRO.I(cro::header(45)) = gi(I("NEE"));
      CRO.I(cro::header(46)) = round_k(gr(R("SEE")), 1000);
      CRO.I(cro::header(47)) = gi(I("NHBT")) + gi(I("NHET"));
      CRO.I(cro::header(48)) = round_k(gr(R("SHBT")) + gr(R("SHET")), 1000);
      CRO.I(cro::header(49)) = gi(I("NHPT"));
      CRO.I(cro::header(50)) = round_k(gr(R("SHPT")), 1000);
      CRO.I(cro::header(51)) = round_k(gr(R("SHBS")) + gr(R("SHES")), 1000);
      CRO.I(cro::header(52)) = round_k(gr(R("SHPS")), 1000);
      CRO.I(cro::header(53)) = round_k(gr(R("SFE")), 1000);
      CRO.I(cro::header(54)) = round_k(gr(R("SFK")), 1000);
      if (!on(rc::kLlBat)) proc::call("LL", proc::kBat);
      services.QVEVTY();
      QVMONI(30, 0);
    }
    int lrev = RCLINK.I(lk::kREV);
    if (lrev > 0) {
      for (int k = 18; k <= 22; ++k) IQ(lrev + k) = CRO.I(cro::header(k));
      for (int k = 36; k <= 54; ++k) IQ(lrev + k) = CRO.I(cro::header(k));
    }
  }
  // The b-tagging, on the event's blocks and its event-type bits.
  if (lqgc > 0) services.BTEVNT();

  if (cx_dst) cx_part();
  else if (cs_dst) QVSUMM(4);

  if (on(rc::kLaBat) && present("LA")) proc::call("LA", proc::kBat);
  if (present("LM")) services.LMDST();
  if (!on(rc::kLlBat) && !update() && swap != "  ") services.QGTOSI(swap, vtx, ierr);
  proc::call_present("DC", proc::kBat);
  end();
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
