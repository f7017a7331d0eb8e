// The package's initialisation and the detector status: the pair of each
// subdetector decoded from the header words and corrected by its override
// rules, and SUALL, which writes the corrected pairs back.
#include <cstdint>

#include "calib/su/detail/rules.hpp"
#include "calib/su/detail/state.hpp"
#include "calib/su/su.hpp"
#include "ffread/ffread.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

using namespace su::detail;

namespace {

constexpr const char* kWarning1990 = " This SU version invalid for 1990 PASS2 data. Use SU103.";

void warn_1990(const char* routine, int code) {
  if (!pass2_1990()) return;
  REPORT(routine, code, Severity::warning, kWarning1990);
}

bool simulated() { return CRO.I(cro::kExperiment) >= 1000; }

// The common member: decode, leave simulated data alone, the 1990 check,
// then the rules.
void member(int k, const char* routine, bool check_1990, std::span<const Rule> rules, const Where& w,
            int& idstat, int& itstat) {
  SUUNPK(idstat, itstat, 2 * k);
  if (simulated()) return;
  if (check_1990) warn_1990(routine, 1);
  apply(rules, w, idstat, itstat);
}

// Vertex drift chamber.
constexpr Rule kCv[] = {
    // experiment 2: two raises to 3
    {2, 2461, 2461, 28639, kHi, set(3)},
    {2, 2464, 2464, 30181, kHi, set(3)},
    // experiment 3
    {3, 3410, 3410, 73558, kHi, cap(2)},
    {3, 3412, 3412, kLo, kHi, cap(2)},
    {3, 3414, 3414, kLo, 9586, cap(2)},
    // before the second status word existed: derived from the first
    {kAny, kLo, 4999, kLo, kHi, none, derive},
    {kAny, 2435, 2435, 503, kHi, none, set(2)},
    {3, 3410, 3410, 73558, kHi, none, cap(2)},
    {3, 3412, 3412, kLo, kHi, none, cap(2)},
    {3, 3414, 3414, kLo, 9586, none, cap(2)},
    // experiment 4
    {4, 4304, 4306, kLo, kHi, cap(2), cap(1)},
    {4, 4435, 4435, kLo, 48000, cap(2), cap(1)},
    // experiments 5 to 10
    {8, 7315, 7399, kLo, kHi, cap(2)},
    // experiment 11: short event ranges, both values capped at 2
    {11, 11004, 11004, 2372, 2388, cap(2), cap(2)},
    {11, 11075, 11075, 7355, 7442, cap(2), cap(2)},
    {11, 11075, 11075, 27890, 27974, cap(2), cap(2)},
    {11, 11075, 11075, 148510, 148528, cap(2), cap(2)},
};

// Z chambers.
constexpr Rule kCz[] = {
    {kAny, 1538, 1540, kLo, kHi, set(1)},
    {kAny, 1917, 1917, 15000, 16999, set(1)},
    {kAny, 2228, 2228, 9261, kHi, set(1)},
    {kAny, 2229, 2230, kLo, kHi, set(1)},
    {kAny, 2296, 2296, 19941, 27395, set(1)},
    {kAny, 2410, 2410, kLo, kHi, set(1)},
    {kAny, 2478, 2478, kLo, 5720, set(1)},
    {5, 5213, 5213, 167787, 221100, cap(1)},
    {8, 7157, 7157, 20341, kHi, cap(2)},
    {10, 9777, 9798, kLo, kHi, cap(2)},
    {11, 11287, 11299, kLo, kHi, cap(2)},
    {13, 13110, 13110, kLo, kHi, cap(1)},
    {13, 13915, 13915, kLo, kHi, cap(2)},
    {13, 13931, 13968, kLo, kHi, cap(2)},
    {13, 14530, 14530, kLo, kHi, cap(1)},
    {13, 14532, 14532, kLo, 29220, cap(1)},
};

// Barrel time-of-flight counters: no rows known.
constexpr std::span<const Rule> kTb{};

// Barrel presampler.
constexpr Rule kPb[] = {
    {2, 2263, 2263, 20115, 43324, set(3)},
    {3, kLo, kHi, kLo, kHi, cap(2)},
    {5, kLo, 5050, kLo, kHi, cap(1)},
    {kAny, 7315, 7469, kLo, kHi, cap(1)},
    {kAny, 8294, 8294, kLo, kHi, cap(1)},
    {kAny, 8719, 8719, kLo, kHi, cap(1)},
};

// End-cap presampler.
constexpr Rule kPe[] = {
    {kAny, 5646, 5646, 21842, kHi, cap(1)},
    {kAny, 5647, 5648, kLo, kHi, cap(2)},
};

// End-cap lead glass (applied only when the decoded detector value is not 1).
constexpr Rule kEe[] = {
    {kAny, 2402, 2402, kLo, kHi, set(1), set(1)},
    {kAny, 3169, 3179, kLo, kHi, cap(2), none, -1, -1, 1204},
    {kAny, 4034, 4037, kLo, kHi, none, set(2)},
    {kAny, 11275, 11282, kLo, kHi, set(2), set(2)},
};

// Hadron calorimeter towers.
constexpr Rule kHt[] = {
    {kAny, 2258, 2262, kLo, kHi, set(3), set(1)},
    {kAny, 3126, 3126, kLo, kHi, set(3), set(1), 64501, 92909},
    {kAny, 4035, 4035, kLo, kHi, set(3), set(1)},
    {kAny, 4107, 4107, kLo, kHi, set(3), set(1)},
    {kAny, 4426, 4426, kLo, kHi, set(3), set(1)},
    {kAny, 4431, 4431, kLo, kHi, set(3), set(1)},
    {kAny, 4482, 4482, kLo, kHi, set(3), set(1)},
    {kAny, 8217, 8217, kLo, kHi, set(3)},
    {kAny, 8517, 8517, kLo, kHi, set(3)},
    {kAny, 8306, 8306, kLo, kHi, set(1)},
};

// Hadron calorimeter strips (after the transform of the decoded pair).
constexpr Rule kHs[] = {
    {kAny, 3126, 3126, kLo, kHi, set(3), set(1), 64501, 92909},
    {kAny, 4426, 4426, kLo, kHi, set(3), set(1)},
    {kAny, 4431, 4431, kLo, kHi, set(3), set(1)},
    {kAny, 4482, 4482, kLo, kHi, set(3), set(1)},
};

// Hadron pole tips.
constexpr Rule kHp[] = {
    {kAny, 2000, 2222, kLo, kHi, cap(1)},
    {kAny, 4137, 4142, kLo, kHi, cap(1)},
};

// End-cap muon chambers (after the early runs' fixed pair).
constexpr Rule kMe[] = {
    {kAny, 3084, 3084, kLo, 9998, set(3), set(0)},
    {kAny, 3084, 3084, 9999, 11887, set(0), set(0)},
    {kAny, 4137, 4137, kLo, kHi, set(0), set(0)},
    {kAny, 4138, 4138, kLo, 8825, set(1), set(1)},
    {kAny, 4264, 4264, kLo, 18492, set(3), set(0)},
    {kAny, 4356, 4356, kLo, kHi, set(3), set(1)},
    {kAny, 4358, 4358, kLo, 104620, set(3), set(1)},
};

// Forward detector: no rows known.
constexpr std::span<const Rule> kFd{};

// Silicon microvertex detector.
constexpr Rule kSi[] = {
    {kAny, 2535, 3251, kLo, kHi, set(3)},
    {kAny, 3252, 3266, kLo, kHi, set(0)},
    {kAny, 3566, 4033, kLo, kHi, set(2)},
};

// Silicon-tungsten luminometer: the event-range and whole-run rules, and
// the runs of the list blocks that keep the decoded pair.
constexpr Rule kSw[] = {
    {kAny, 4545, 4545, 60401, 61099, cap(1)},
    {kAny, 4548, 4548, 2401, 2899, cap(1), cap(1)},
    {kAny, 4564, 4564, kLo, kHi, cap(1)},
    {kAny, 6864, 6892, kLo, kHi, none, turn(2, 3)},
};
struct RunRange {
  int first, last;
};
// Runs of 5001-5712 with a working luminometer: none known.
constexpr std::span<const RunRange> kSwAccepted5000{};
// Runs of 6272-6364 and 6668-6937 that keep the decoded pair.
constexpr RunRange kSwAccepted6000[] = {{6864, 6892}};

bool listed(std::span<const RunRange> list, int run) {
  for (const RunRange& r : list)
    if (run >= r.first && run <= r.last) return true;
  return false;
}

// Barrel muon chambers: half-open (run, event) ranges on the header's
// experiment; a later row that applies overrides an earlier one.
struct MbRow {
  int expt, run1, ev1, run2, ev2, idstat, itstat;
};
constexpr MbRow kMb[] = {
    {1, 0, 0, 1049, 0, 2, 3},
    {2, 2298, 0, 2299, 31200, 1, 1},
    {3, 3107, 0, 3112, 999999, 3, 2},
    {5, 5227, 0, 5228, 36796, 1, 1},
};

bool before(int run1, int ev1, int run2, int ev2) { return run1 < run2 || (run1 == run2 && ev1 < ev2); }

}  // namespace

void SUINIT() {
  enter_banner("SU", "SU      2.13/01   020403");
  su::declare_links();
  SUFFRD.I(suf::kSubeam) = 0;
  FFKEY("SUBEAM", SUFFRD.at(suf::kSubeam), 1, "MIXED");
}

void SUUNPK(int& idstat, int& itstat, int ibit) {
  auto bits = [ibit](int word) {
    uint32_t w = static_cast<uint32_t>(header(word));
    return static_cast<int>((w >> ibit) & 3u);
  };
  if (ibit < 0 || ibit > 30) {
    idstat = itstat = 0;
    return;
  }
  idstat = bits(6);
  itstat = bits(7);
}

void SUALL() {
  if (simulated()) return;
  if (!state().suall_seen) {
    state().suall_seen = true;
    REPORT("SUALL", 1, Severity::info, " Status words will be updated");
  }
  warn_1990("SUALL", 2);
  using Member = void (*)(int&, int&);
  static constexpr Member kMembers[16] = {SUCV, SUCJ, SUCZ, SUTB, SUPB, SUEB, SUPE, SUEE,
                                          SUHT, SUHS, SUHP, SUMB, SUME, SUFD, SUSI, SUSW};
  for (int k = 0; k < 16; ++k) {
    int idstat = 0, itstat = 0;
    kMembers[k](idstat, itstat);
    QVSTAT(idstat, itstat, 2 * k);
  }
}

void SUCV(int& idstat, int& itstat) { member(0, "SUCV", true, kCv, control_block(), idstat, itstat); }

void SUCJ(int& idstat, int& itstat) {
  SUUNPK(idstat, itstat, 2);
  SUCJDO(idstat, itstat);
}

void SUCZ(int& idstat, int& itstat) { member(2, "SUCZ", false, kCz, from_header(), idstat, itstat); }
void SUTB(int& idstat, int& itstat) { member(3, "SUTB", true, kTb, control_block(), idstat, itstat); }
void SUPB(int& idstat, int& itstat) { member(4, "SUPB", true, kPb, control_block(), idstat, itstat); }

void SUEB(int& idstat, int& itstat) {
  SUUNPK(idstat, itstat, 10);
  SUEBDO(idstat, itstat, 1);
}

void SUPE(int& idstat, int& itstat) { member(6, "SUPE", false, kPe, from_header(), idstat, itstat); }

void SUEE(int& idstat, int& itstat) {
  SUUNPK(idstat, itstat, 14);
  if (simulated()) return;
  warn_1990("SUEE", 1);
  if (idstat == 1) return;
  apply(kEe, control_block(), idstat, itstat);
}

void SUHT(int& idstat, int& itstat) { member(8, "SUHT", true, kHt, from_header(), idstat, itstat); }

void SUHS(int& idstat, int& itstat) {
  SUUNPK(idstat, itstat, 18);
  if (simulated()) return;
  warn_1990("SUHS", 1);
  idstat = itstat != 3 ? itstat : idstat;
  itstat = 3;
  apply(kHs, from_header(), idstat, itstat);
}

void SUHP(int& idstat, int& itstat) { member(10, "SUHP", true, kHp, control_block(), idstat, itstat); }

void SUMB(int& idstat, int& itstat) {
  SUUNPK(idstat, itstat, 22);
  if (simulated()) return;
  warn_1990("SUMB", 1);
  int expt = header(2), run = header(3), event = header(4);
  for (const MbRow& r : kMb) {
    if (expt != r.expt) continue;
    if (before(run, event, r.run1, r.ev1) || !before(run, event, r.run2, r.ev2)) continue;
    idstat = r.idstat;
    itstat = r.itstat;
  }
}

void SUME(int& idstat, int& itstat) {
  SUUNPK(idstat, itstat, 24);
  if (simulated()) return;
  Where w = from_header();
  if (w.run <= 1148) {
    idstat = 2;
    itstat = 1;
  }
  warn_1990("SUME", 1);
  apply(kMe, w, idstat, itstat);
}

void SUFD(int& idstat, int& itstat) {
  Where w = from_header();
  w.event = 0;  // its rules are keyed by run only
  member(13, "SUFD", false, kFd, w, idstat, itstat);
}

void SUSI(int& idstat, int& itstat) { member(14, "SUSI", false, kSi, from_header(), idstat, itstat); }

void SUSW(int& idstat, int& itstat) {
  int expt = CRO.I(cro::kExperiment);
  if (expt >= 1000 || expt <= 3) {
    idstat = itstat = expt >= 1004 ? 3 : 0;
    return;
  }
  SUUNPK(idstat, itstat, 30);
  Where w = control_block();
  int run = w.run;
  if (run <= 4198) {
    idstat = itstat = 1;
    return;
  }
  if ((run >= 4570 && run <= 5000) || (run >= 5001 && run <= 5712 && !listed(kSwAccepted5000, run)) ||
      (((run >= 6272 && run <= 6364) || (run >= 6668 && run <= 6937)) && !listed(kSwAccepted6000, run))) {
    idstat = itstat = 0;
    return;
  }
  if (run >= 6000 && run <= 6271) {
    idstat = idstat < 1 ? idstat : 1;
    itstat = itstat < 1 ? itstat : 1;
  }
  apply(kSw, w, idstat, itstat);
}

su::detail::State& su::detail::state() {
  static State s;
  return s;
}

namespace {
bool g_sulink_declared = false;
void forget_sulink() { g_sulink_declared = false; }
}  // namespace
XTAVO_JOB_RESET(forget_sulink, kProcessor)

void su::declare_links() {
  // declared once: the links then follow their banks for the whole job
  if (g_sulink_declared) return;
  g_sulink_declared = true;
  MZLINT(GCBANK.I(gcbank::IXSTOR), "/SULINK/", SULINK.I(1), SULINK.I(sulink::kBeam), SULINK.I(sulink::kHot));
}

void su::reset() {
  detail::state() = {};
  for (int k = sulink::kBeam; k <= sulink::kHot; ++k) SULINK.I(k) = 0;
}
XTAVO_JOB_RESET(su::reset, kProcessor)
