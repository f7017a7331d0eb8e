// The per-event chain: reading and processing events, the processor groups
// in their configured orders, the DST stage, the header refill and the
// display's event routine; with the per-processor calls, bank clearing,
// status bits and monitoring.
#include <cmath>

#include "blocks.hpp"
#include "format.hpp"
#include "framework.hpp"
#include "io.hpp"
#include "kernlib.hpp"
#include "dst.hpp"
#include "neighbours.hpp"
#include "qgpos.hpp"
#include "processors.hpp"
#include "selection.hpp"
#include "zebra.hpp"

namespace {

int ixstor() { return GCBANK.I(gcbank::IXSTOR); }
bool on(int word) { return RCNTRL.I(word) > 0; }
int status() { return RCNTRL.I(rc::kEventStatus); }
bool update() { return RCNTRL.I(rc::kUpdate) == 1; }

// Header word k lives in /CRO/ word k+15 and in REV data word k.
void set_header(int k, int32_t v) {
  CRO.I(k + 15) = v;
  if (RCLINK.I(lk::kREV) > 0) IQ(RCLINK.I(lk::kREV) + k) = v;
}

void clear_header(std::initializer_list<std::pair<int, int>> ranges) {
  for (auto [a, b] : ranges)
    for (int k = a; k <= b; ++k) set_header(k, 0);
}

// A processor of a group: its name, the /RCLINK/ word of its top bank (0:
// none) and the word of its order number in the group bank.
struct Proc {
  const char* name;
  int top;
};

const Proc kCentral[] = {{"CV", 18}, {"CJ", 19}, {"CZ", 20}, {"CT", 21}, {"DX", 0},
                         {"CF", 23}, {"CX", 24}, {"SI", 25}, {"CS", 0},  {"CE", 0}};
const Proc kEcal[] = {{"TB", 29}, {"TE", 123}, {"PB", 30}, {"EB", 31}, {"PE", 32}, {"EE", 33}, {"EM", 34}};
const Proc kHcal[] = {{"HB", 35}, {"HE", 36}, {"HP", 37}, {"HM", 38}};
const Proc kMuon[] = {{"MB", 39}, {"ME", 40}, {"MM", 41}};
const Proc kForw[] = {{"FD", 42}, {"", 0}, {"SW", 43}};

struct Group {
  int code;        // step code
  int bank;        // /RCLINK/ word of the group bank
  const Proc* procs;
  int n;
  bool raw_test;   // needs DA
};

const Group kGroups[5] = {{4, 48, kCentral, 10, true},
                          {5, 49, kEcal, 7, true},
                          {6, 50, kHcal, 4, true},
                          {7, 51, kMuon, 3, true},
                          {8, 52, kForw, 3, false}};

// The monitoring code of a processor name.
constexpr const char* kMonitorCodes = "USQODDCVCJCZCTDXCXSICSCECATBPBEBPEEEEMHBHEHPHMMBMEMMFDSWQGLLTE";

int monitor_code(const std::string& name) {
  for (int k = 0; k < 31; ++k)
    if (name.compare(0, 2, kMonitorCodes + 2 * k, 2) == 0) return k + 1;
  return 0;
}

std::string monitor_name(int code) {
  if (code < 1 || code > 31) return "CF";
  return std::string(kMonitorCodes + 2 * (code - 1), 2);
}

void drop_present(int g) {
  auto d = [](const char* c, void (*f)()) {
    if (present(c)) f();
  };
  switch (g) {
    case 4:
      d("CV", CVDROP), d("CJ", CJDROP), d("CZ", CZDROP), d("CT", CTDROP), d("DX", DXDROP), d("CX", CXDROP),
          d("SI", SIDROP), d("CS", CSDROP);
      break;
    case 5:
      d("TB", TBDROP), d("TE", TEDROP), d("PB", PBDROP), d("EB", EBDROP), d("PE", PEDROP), d("EE", EEDROP),
          d("EM", EMDROP);
      break;
    case 6: d("HB", HBDROP), d("HE", HEDROP), d("HP", HPDROP), d("HM", HMDROP); break;
    case 7: d("MB", MBDROP), d("ME", MEDROP), d("MM", MMDROP); break;
    case 8: d("FD", FDDROP), d("SW", SWDROP); break;
    default: break;
  }
}

struct Monitor {
  float t0 = 0;
  int size0 = 0;
} g_mon;

int32_t round_k(float v, float k) { return static_cast<int32_t>(std::lround(static_cast<double>(v) * k)); }

}  // namespace

void QVSTAT(int istat, int iword, int ibit) {
  int w1 = 6, w2 = 7, b = ibit;
  if (ibit >= 32) {
    w1 = 59;
    w2 = 60;
    b = ibit - 32;
  }
  if (b < 0 || b > 30) return;
  auto put = [&](int word, int v) {
    uint32_t h = static_cast<uint32_t>(CRO.I(word + 15));
    h &= ~(3u << b);
    h |= (static_cast<uint32_t>(v) & 3u) << b;
    set_header(word, static_cast<int32_t>(h));
  };
  put(w1, istat);
  put(w2, iword);
}

void QVMONI(int iproc, int iflag) {
  bool mon = RCNTRL.I(13) == 1;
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
  if (RCNTRL.I(14) == 1 && iproc != 1 && iproc != 2) {
    DZVERI("QVMONI", QVBANK.I(1), "CLSU");
    if (IQUEST(1) != 0) {
      set_rcrep("ZEBRA messed-up after " + monitor_name(iproc) + " process");
      REPORT("QVMONI", 1, "F");
    }
  }
  if (mon) TIMEX(g_mon.t0);
}

void QVCALL(const std::string& name) {
  std::string n = name.substr(0, 2);
  bool stat = update() && CRO.I(cro::kExperiment) <= 999;
  int32_t is = 0, iw = 0;
  auto run = [&](void (*bat)(), void (*st)(int32_t&, int32_t&), int bit) {
    bat();
    if (stat && st) {
      st(is, iw);
      QVSTAT(is, iw, bit);
    }
  };
  if (n == "CV") run(CVBAT, CVSTAT, 0);
  else if (n == "CJ") run(JCBAT, CJSTAT, 2);
  else if (n == "CZ") run(CZBAT, CZSTAT, 4);
  else if (n == "CT") run(CTBAT, nullptr, 0);
  else if (n == "DX") run(DXBAT, nullptr, 0);
  else if (n == "CX") run(CXBAT, nullptr, 0);
  else if (n == "SI") run(SIBAT, SISTAT, 28);
  else if (n == "CS") run(CSBAT, nullptr, 0);
  else if (n == "CF") run(CFBAT, nullptr, 0);
  else if (n == "CE") run(CEBAT, nullptr, 0);
  else if (n == "CA") run(CABAT, nullptr, 0);
  else if (n == "TB") run(TBBAT, TBSTAT, 6);
  else if (n == "PB") run(PBBAT, PBSTAT, 8);
  else if (n == "EB") run(EBBAT, EBSTAT, 10);
  else if (n == "TE") run(TEBAT, TESTAT, 32);
  else if (n == "PE") run(PEBAT, PESTAT, 12);
  else if (n == "EE") run(EEBAT, EESTAT, 14);
  else if (n == "EM") run(EMBAT, nullptr, 0);
  else if (n == "HB") run(HBBAT, HTSTAT, 16);
  else if (n == "HE") run(HEBAT, HSSTAT, 18);
  else if (n == "HP") run(HPBAT, HPSTAT, 20);
  else if (n == "HM") run(HMBAT, nullptr, 0);
  else if (n == "MB") run(MBBAT, MBSTAT, 22);
  else if (n == "ME") run(MEBAT, MESTAT, 24);
  else if (n == "MM") run(MMBAT, nullptr, 0);
  else if (n == "FD") {
    FDBAT();
    LMBAT();
    if (stat) {
      FDSTAT(is, iw);
      QVSTAT(is, iw, 26);
    }
  } else if (n == "SW") run(SWBAT, SWSTAT, 30);
  else if (n == "QG") run(QGBAT, nullptr, 0);
  else return;
  QVMONI(n == "CF" ? 0 : monitor_code(n), 0);
}

void QVCLRZ(const std::string& name) {
  std::string n = name.substr(0, 2);
  auto drop_top = [](int word) {
    if (word > 0 && RCLINK.I(word) > 0) {
      MZDROP(ixstor(), RCLINK.I(word), "L");
      RCLINK.I(word) = 0;
    }
  };
  auto drop_dst = []() {
    if (RCLINK.I(lk::kQG) > 0) MZDROP(ixstor(), RCLINK.I(lk::kQG), "V");
  };
  bool nodrop = RCNTRL.I(rc::kNoDrop) != 0;
  auto top_of = [&](const std::string& c) -> int {
    for (const Group& g : kGroups)
      for (int k = 0; k < g.n; ++k)
        if (c == g.procs[k].name) return g.procs[k].top;
    return 0;
  };
  // The processor's own top bank, then the banks built from it (CT, CX,
  // EM, HM, MM) and always the DST blocks.
  int own = 0, f1 = 0, f2 = 0;
  if (n == "CV" || n == "CJ" || n == "CZ") own = top_of(n), f1 = 21, f2 = 24;
  else if (n == "CT") own = 21, f1 = 24;
  else if (n == "SI" || n == "CF") own = top_of(n);
  else if (n == "DX" || n == "CX" || n == "CS" || n == "CE" || n == "CA") own = 0;
  else if (n == "TB" || n == "TE" || n == "PB" || n == "EB" || n == "PE" || n == "EE") own = top_of(n), f1 = 34;
  else if (n == "EM") own = 34;
  else if (n == "HB" || n == "HE" || n == "HP") own = top_of(n), f1 = 38;
  else if (n == "HM") own = 38;
  else if (n == "MB" || n == "ME") own = top_of(n), f1 = 41;
  else if (n == "MM" || n == "FD" || n == "SW") own = top_of(n);
  else return;
  drop_top(own);
  if (nodrop) return;
  drop_top(f1);
  drop_top(f2);
  drop_dst();
}

void QVPBAT() {
  int v = RCNTRL.I(576);
  std::string swap = "  ", vtx = "  ";
  if (v % 10 == 2) swap = "SI";
  else if (v % 10 == 1) swap = "si";
  if (v >= 11) vtx = "CX";
  int lcdc = RCLINK.I(48);
  bool cx_dst = present("CX") && lcdc > 0 && IQ(lcdc + 7) != 0 && (CXCNTL.source == 0 || CXCNTL.source == 4);
  bool cs_dst = present("CS") && lcdc > 0 && IQ(lcdc + 9) != 0 && (CSCXUS.input == 0 || CSCXUS.input == 4);
  bool si_sel = present("SI") && lcdc > 0 && IQ(lcdc + 8) != 0;
  int ierr = 0;

  if (CRO.I(cro::kRun) >= 7361 && CRO.I(cro::kRun) <= 7999) QVTERS();
  if (present("LM")) LMDST();
  QGFIX(-2);
  USBAT(-2);
  if (status()) return;

  if (on(298)) TTBAT();
  if (on(299)) TRBAT();
  if (on(300)) {
    FIBAT();
    int lda = RCLINK.I(lk::kDA);
    if (CRO.I(cro::kExperiment) > 999 && update() && lda > 0 && LQ(lda - 18) > 0)
      set_header(12, IQ(LQ(lda - 18) + 8));
  }
  if (on(rc::kScBat)) SCBAT();

  QVMONI(0, 1);
  QGFIX(3);
  USBAT(3);
  if (status()) return;
  QVSUMM(3);
  QVMONI(1, 0);

  auto cx_part = [&]() {
    if (RCLINK.I(24) > 0) {
      MZDROP(ixstor(), RCLINK.I(24), "L");
      RCLINK.I(24) = 0;
    }
    CXBAT();
    QGVRTX();
    QVMONI(9, 0);
    QVSUMM(4);
  };
  // CS working on the DST: the silicon banks from the DST, then CS.
  auto cs_part = [&]() {
    if (!cs_dst) return;
    if (!si_sel) SIQGBU();
    CSBAT();
    QVMONI(11, 0);
  };
  auto end = [&]() {
    USBAT(0);
    if (status() == 0) {
      QVMONI(1, 0);
      if (present("QH")) QHBAT();
      if (RCNTRL.I(rc::kDropSwitch) != 0 && present("CE")) CEDROP();
    }
  };

  int lrco = RCLINK.I(lk::kRCO);
  for (const Group& g : kGroups) {
    int n = lrco > 0 ? IQ(lrco + g.code) : 0;
    int lbank = RCLINK.I(g.bank);
    if (n > 0) {
      if (g.raw_test && RCLINK.I(lk::kDA) <= 0) {
        // No raw data: the DST stage only.
        cs_part();
        QVCALL("QG");
        if (status()) return;
        if (cx_dst) cx_part();
        else if (cs_dst) QVSUMM(4);
        set_rcrep("No Raw Data, skip processors needing it");
        REPORT("QVPBAT", 7, "W");
        if (swap != "  ") QGTOSI(swap, vtx, ierr);
        QGFIX(0);
        end();
        return;
      }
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
        int nprocs = g.code == 8 && lbank > 0 ? std::min(g.n, IQ(lbank - 1)) : g.n;
        for (int k = 0; k < nprocs; ++k) {
          const Proc& p = g.procs[k];
          if (!p.name[0]) continue;
          int order = lbank > 0 ? IQ(lbank + k + 1) : 0;
          if (std::abs(order) != i) continue;
          std::string name = p.name;
          bool forced = order < 0;
          bool runit = false;
          if (name == "DX" || name == "CE" || ((name == "CX") && !cx_dst) || ((name == "CS") && !cs_dst)) {
            if (RCLINK.I(21) > 0) {
              runit = true;
            } else {
              int code = name == "DX" ? 1 : name == "CX" ? 2 : name == "CS" ? 3 : 4;
              set_rcrep("No CT bank, cannot call " + name + " at this stage!");
              REPORT("QVPBAT", code, "I");
            }
          } else if (name == "CX" || name == "CS") {
            runit = false;  // they work on the DST, after the DST stage
          } else {
            runit = p.top == 0 || RCLINK.I(p.top) <= 0 || forced;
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
      QGFIX(g.code);
      USBAT(g.code);
      if (status()) return;
      QVMONI(1, 0);
    }
    if (on(rc::kDdPack)) {
      DDRBAT(g.code);
      QVMONI(3, 0);
    }
    if (RCNTRL.I(rc::kDropSwitch) != 0) {
      drop_present(g.code);
      QVMONI(0, 1);
    }
  }

  if (lcdc > 0 && IQ(lcdc + 11) != 0) {
    if (RCLINK.I(21) > 0) {
      QVCLRZ("CA");
      QVCALL("CA");
    } else {
      set_rcrep("No CT bank, cannot call CA at this stage!");
      REPORT("QVPBAT", 5, "I");
    }
    if (status()) return;
  }

  if (on(rc::kDdPack)) {
    DDRBAT(9);
    if (status()) return;
    QVMONI(3, 0);
    QGFIX(9);
    USBAT(9);
    if (status()) return;
    QVMONI(1, 0);
  }

  cs_part();
  QVCALL("QG");
  if (status()) return;
  QVSUMM(10);
  QGFIX(10);
  USBAT(10);
  if (status()) return;

  if (on(rc::kLlBat) || (update() && swap != "  ")) QGTOSI(swap, vtx, ierr);
  QGFIX(0);
  if (on(rc::kLlBat)) LLBAT();

  int lqgc = RCLINK.I(lk::kQGC);
  if (lqgc > 0 && IQ(lqgc + 1) != 0 && update()) {
    int32_t iw[88];
    float rw[55];
    int ni = 0, nr = 0;
    QGFBLK("GNRL", 1, 88, iw, ni, 55, rw, nr);
    int pnvtx = QGGIPA.JGNVTX;
    if (pnvtx <= 0 || ni < pnvtx) {
      set_rcrep("Cannot access general DST block!");
      REPORT("QVPBAT", 6, "E");
    } else {
      // Words absent from the version read (position below 1) count as 0.
      auto gi = [&](int32_t p) { return p > 0 && p <= ni ? iw[p - 1] : 0; };
      auto gr = [&](int32_t p) { return p > 0 && p <= nr ? rw[p - 1] : 0.0f; };
      const QGGIPABlock& I = QGGIPA;
      const QGGRPABlock& R = QGGRPA;
      CRO.I(18 + 15) = gi(I.JGNCTR);
      CRO.I(19 + 15) = round_k(gr(R.JGSECA), 1000);
      CRO.I(20 + 15) = round_k(gr(R.JGSHCA), 1000);
      CRO.I(21 + 15) = gi(I.JGNMUO);
      CRO.I(22 + 15) = gi(I.JGNVTX);
      CRO.I(36 + 15) = round_k(gr(R.JGTHRU), 10000);
      CRO.I(37 + 15) = round_k(gr(R.JGCTHR), 10000);
      CRO.I(38 + 15) = round_k(gr(R.JGMEPX), 1000);
      CRO.I(39 + 15) = round_k(gr(R.JGMEPY), 1000);
      CRO.I(40 + 15) = round_k(gr(R.JGMEPZ), 1000);
      CRO.I(41 + 15) = gi(I.JGNCT);
      CRO.I(42 + 15) = round_k(gr(R.JGSCT), 1000);
      CRO.I(43 + 15) = gi(I.JGNEB);
      CRO.I(44 + 15) = round_k(gr(R.JGSEB), 1000);
      CRO.I(45 + 15) = gi(I.JGNEE);
      CRO.I(46 + 15) = round_k(gr(R.JGSEE), 1000);
      CRO.I(47 + 15) = gi(I.JGNHBT) + gi(I.JGNHET);
      CRO.I(48 + 15) = round_k(gr(R.JGSHBT) + gr(R.JGSHET), 1000);
      CRO.I(49 + 15) = gi(I.JGNHPT);
      CRO.I(50 + 15) = round_k(gr(R.JGSHPT), 1000);
      CRO.I(51 + 15) = round_k(gr(R.JGSHBS) + gr(R.JGSHES), 1000);
      CRO.I(52 + 15) = round_k(gr(R.JGSHPS), 1000);
      CRO.I(53 + 15) = round_k(gr(R.JGSFE), 1000);
      CRO.I(54 + 15) = round_k(gr(R.JGSFK), 1000);
      if (!on(rc::kLlBat)) LLBAT();
      QVEVTY();
      QVMONI(30, 0);
    }
    int lrev = RCLINK.I(lk::kREV);
    if (lrev > 0) {
      for (int k = 18; k <= 22; ++k) IQ(lrev + k) = CRO.I(k + 15);
      for (int k = 36; k <= 54; ++k) IQ(lrev + k) = CRO.I(k + 15);
    }
  }

  if (cx_dst) cx_part();
  else if (cs_dst) QVSUMM(4);

  if (on(rc::kLaBat) && present("LA")) LABAT();
  if (present("LM")) LMDST();
  if (!on(rc::kLlBat) && !update() && swap != "  ") QGTOSI(swap, vtx, ierr);
  if (present("DC")) DCBAT();
  end();
}

void QVEVNT() {
  for (;;) {
    MZWIPE(QVBANK.I(1));
    CRO.I(cro::kDebug) = 0;
    RCNTRL.I(rc::kEventStatus) = 0;
    RCNTRL.I(rc::kEventActive) = 1;
    for (int k = 2; k <= 6; ++k) QOFLAG.I(k) = 0;
    RIOSEL(0, 1);
    float left = 0;
    TIMEL(left);
    if (left < RCNTRL.R(rc::kTsafe)) {
      RCNTRL.I(rc::kEventStatus) = 2;
      set_rcrep("Time limit reached, still " + fortran::field(fortran::F(7, 3, left)) + " sec. left to end the job");
      REPORT("QVEVNT", 1, "I");
      RCNTRL.I(rc::kEndStatus) = 2;
      return;
    }
    int ierr = 0;
    QVTRIG(ierr);
    if (ierr == -33) {
      set_rcrep("IERR(QVTRIG)=-33, event not found");
      REPORT("QVEVNT", 3, "W");
      return;
    }
    if (status() == 1) continue;
    if (status() == 2) return;
    if (QVUNIT.I(30) != 0) {
      ++RCNTRL.I(rc::kProcessed);
      bool online = false;
      QVUPON(online);
      if (!online) QGFIX(-1);
      USBAT(-1);
    } else {
      RBKREV();
      int n = ++RCNTRL.I(rc::kProcessed);
      int first = RCNTRL.I(6), last = RCNTRL.I(7), step = RCNTRL.I(8);
      // A step of 0 or less takes only the first event of the range.
      bool hit = n >= first && n <= last && (step > 0 ? (n - first) % step == 0 : n == first);
      if (hit) CRO.I(cro::kDebug) = RCNTRL.I(9);
      QVPBAT();
      if (status() == 1) continue;
      if (status() == 2) return;
    }
    if (RCNTRL.I(rc::kTrigLast) > CRO.I(cro::kEventsRead)) continue;
    return;
  }
}
