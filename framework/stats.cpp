// Job statistics: per-event object counts, the job-end lines and the size
// of a bank tree.
#include <vector>

#include "framework/blocks.hpp"
#include "framework/event_banks.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/hollerith.hpp"
#include "kernlib/kernlib.hpp"
#include "framework/processors.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

// The bank at down-link j of bank l, 0 when either is missing.
int down(int l, int j) {
  if (l <= 0 || j > IQ(l - 2)) return 0;
  return LQ(l - j);
}
int iword(int l, int k) { return l > 0 && k <= IQ(l - 1) ? IQ(l + k) : 0; }
int rword(int l, int k) { return l > 0 && k <= IQ(l - 1) ? static_cast<int>(Q(l + k)) : 0; }
using zebra::bank::chain_length;

void add(int word, int v) { IQ(QVSLNK.I(1) + word) += v; }

bool g_level_dump_done = false;

}  // namespace

void QVSUMM(int istep) {
  if (QVSLNK.I(1) <= 0) {
    set_rcrep("UTS bank does not exist");
    REPORT("QVSUMM", 1, Severity::error);
    return;
  }
  switch (istep) {
    case 3: add(1, 1); break;
    case 4: {
      add(4, iword(down(down(RCLINK.I(lk::kCV), 2), 2), 1));
      add(5, iword(down(RCLINK.I(lk::kCJ), cjtk::kTopLink), cjtk::kTopCount));
      int lcz = down(RCLINK.I(lk::kCZ), 2);
      int n = iword(lcz, 4), s = 0;
      for (int k = 5; k <= 4 + n; ++k) s += iword(lcz, k);
      add(6, s);
      int nct = iword(RCLINK.I(lk::kCT), ctts::kTopCount);
      add(7, nct);
      add(8, nct);
      add(9, iword(RCLINK.I(lk::kCX), 1));
      add(10, iword(RCLINK.I(lk::kSI), 1));
      add(11, iword(RCLINK.I(lk::kCS), 1));
      break;
    }
    case 5: {
      int lec = RCLINK.I(lk::kEC);
      add(14, chain_length(down(down(lec, 1), 1)));
      add(15, chain_length(down(down(lec, 2), 2)));
      add(16, iword(down(RCLINK.I(lk::kEB), 4), 1));
      add(18, rword(down(RCLINK.I(lk::kEE), 4), 1));
      int lem = down(lec, 6);
      add(19, lem > 0 ? IQ(lem - 2) : 0);
      // PE and TE counts: word 30 accumulates TE, word 17 both.
      int pe = rword(down(RCLINK.I(lk::kPE), 2), 6);
      int te = iword(RCLINK.I(lk::kTE), 1);
      add(30, te);
      IQ(QVSLNK.I(1) + 17) = IQ(QVSLNK.I(1) + 30) + pe + te;
      break;
    }
    case 6: {
      int lhc = RCLINK.I(lk::kHC);
      for (int j = 1; j <= 4; ++j) RCLINK.I(lk::kHCLinks - 1 + j) = down(lhc, j);
      if (lhc <= 0) break;
      add(20, iword(down(RCLINK.I(lk::kHB), 2), 1));
      add(21, iword(down(RCLINK.I(lk::kHE), 2), 1));
      add(22, rword(down(RCLINK.I(lk::kHP), 2), 1));
      int lhm = RCLINK.I(lk::kHM);
      add(23, lhm > 0 ? IQ(lhm - 3) : 0);
      break;
    }
    case 7: {
      int lmm = RCLINK.I(lk::kMM);
      if (lmm > 0) {
        add(24, iword(lmm, 2));
        add(25, iword(lmm, 3));
        add(26, iword(lmm, 1));
      } else {
        int lmu = RCLINK.I(lk::kMU);
        RCLINK.I(lk::kMB) = down(lmu, 1);
        RCLINK.I(lk::kME) = down(lmu, 2);
        add(24, chain_length(down(RCLINK.I(lk::kMB), 3)));
        int lme3 = down(RCLINK.I(lk::kME), 3);
        if (down(lme3, 1) > 0) add(25, iword(lme3, 1));
      }
      break;
    }
    case 8: {
      int lfo = down(RCLINK.I(lk::kREV), 8);
      RCLINK.I(lk::kFO) = lfo;
      int lfd = down(lfo, 1);
      add(27, rword(down(down(lfd, 1), 5), 1) + rword(down(down(lfd, 2), 5), 1));
      RCLINK.I(lk::kSW) = down(lfo, 3);
      add(28, iword(down(RCLINK.I(lk::kSW), 1), 1));
      break;
    }
    case 10: {
      int lqg = down(RCLINK.I(lk::kREV), 10);
      int n = 0;
      for (int j = 1; j <= 13; ++j) n += chain_length(down(lqg, j));
      add(29, n);
      break;
    }
    default: break;
  }
}

void QVFIN() {
  if (RCNTRL.I(rc::kDebugFirst) > 0) CRO.I(cro::kDebug) = RCNTRL.I(rc::kDebugLevel);
  set_rcrep(" Number of events processed  =" + fortran::field(fortran::I(8, RCNTRL.I(rc::kProcessed))));
  REPORT("QVFIN", 1, Severity::info);
  bool online = false;
  QVUPON(online);
  if (!online && SZFLAG.I(szflag::kSimExperiment) < 999) CUFIN();
  if (RCNTRL.I(rc::kProcessed) > 0) {
    float t = 0;
    TIMEX(t);
    float per = (t - RCNTRL.R(rc::kStartupTime)) / static_cast<float>(RCNTRL.I(rc::kProcessed));
    set_rcrep(" Time to process one event is =" + fortran::field(fortran::F(10, 4, per)) + " seconds");
    REPORT("QVFIN", 2, Severity::info);
  }
}

void qvsize_reset() { g_level_dump_done = false; }
XTAVO_JOB_RESET(qvsize_reset, kFramework)

void QVSIZE(int l, const std::string& chname, int& nbank, int& ndata, int& nlink, int& ntotal) {
  nbank = ndata = nlink = ntotal = 0;
  int extra = 0;
  std::string name = fortran::fixed(chname, 4);
  bool named = fortran::len_trim(name) > 0;
  if (l != 0) {
    auto count = [&](int b) {
      ++nbank;
      ndata += IQ(b - 1);
      nlink += IQ(b - 3);
      extra += (static_cast<uint32_t>(IQ(b)) >> 18) & 31u;
    };
    struct Level {
      int l, ns, next;
    };
    // The walk's levels in place: it runs for every processor of every
    // event under the store-use monitoring.
    constexpr int kLevels = 500;
    Level stack[kLevels];
    int depth = 0;
    count(l);
    stack[depth++] = {l, IQ(l - 2), 0};
    while (depth > 0) {
      Level& top = stack[depth - 1];
      if (top.next > top.ns) {
        --depth;
        continue;
      }
      int j = top.next++;
      int b = j == 0 ? LQ(top.l) : LQ(top.l - j);
      if (b == 0) continue;
      count(b);
      if (depth == kLevels) {
        std::string nm = named ? name : fortran::hollerith_text(IQ(l - 4));
        set_rcrep("Bank " + nm + " at " + fortran::field(fortran::I(8, l)) + " exceeds dependant capacity of " +
                  fortran::field(fortran::I(4, 501)));
        REPORT("QVSIZE", 1, Severity::warning);
        if (!g_level_dump_done) {
          g_level_dump_done = true;
          for (int v = 1; v <= 50; ++v) {
            const Level& lv = stack[v - 1];
            set_rcrep("Level" + fortran::field(fortran::I(4, v)) + ": Bank " +
                      fortran::hollerith_text(IQ(lv.l - 4)) + " at " + fortran::field(fortran::I(8, lv.l)) + " has " +
                      fortran::field(fortran::I(4, lv.ns)) + " links, follow offset -" +
                      fortran::field(fortran::I(4, lv.next - 1)));
            REPORT("QVSIZE", 0, Severity::info);
          }
        }
        return;
      }
      stack[depth++] = {b, IQ(b - 2), 0};
    }
  }
  ntotal = 10 * nbank + ndata + nlink + extra;
  if (named) {
    set_rcrep(name + " Supports" + fortran::field(fortran::I(5, nbank)) + " banks with " +
              fortran::field(fortran::I(6, ndata)) + " data words and" + fortran::field(fortran::I(7, ntotal)) +
              " words in total");
    REPORT("QVSIZE", 0, Severity::info);
  }
}
