// The matching kernel: the caller's objects staged into /MTTRAK/, electrons
// tagged, candidates found, the expected track energies subtracted from the
// clusters and the objects returned.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "dst/blk.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "physics/eflow/mt.hpp"
#include "physics/eflow/detail/mt.hpp"
#include "fortran/job_state.hpp"

using namespace mt;
using fortran::I;

namespace {

// Holds the object counts of the last MTGTTR call after they were cut to the buffer sizes. The
// kernel loops over these and not over the caller's counts.
struct KernelState {
  Counts staged;
};
KernelState& state() {
  // Built on first use, so a reset during start-up does not depend on the order in which static
  // objects are constructed.
  static KernelState s;
  return s;
}

// A negative count becomes zero without a message. A count above the buffer is cut with a warning,
// which drops the objects at the end of the caller's list.
int clamp_count(int n, int limit, const char* name, int code) {
  if (n < 0) return 0;
  if (n <= limit) return n;
  REPORT("MTGTTR", code, Severity::warning, fortran::format(name, " exceed buffer", I(5, n)));
  return limit;
}

float T(Track a, int t) { return MTTRAK.R(ct(a, t)); }

// One entry of an assignment list of up to 20 (entries beyond are counted out).
void assign(int (*list)(int, int), int (*energy)(int, int), int (*count)(int), int owner, int entry, float e) {
  const int n = MTCTCL.I(count(owner));
  // A full list drops the entry without a message, while the caller still changes the remaining
  // energy. The listed energies can therefore add up to less than was subtracted.
  if (n >= kMaxCan) return;
  MTCTCL.I(count(owner)) = n + 1;
  MTCTCL.I(list(n + 1, owner)) = entry;
  MTCTCL.R(energy(n + 1, owner)) = e;
}

// The tracks in the order of decreasing momentum (ties in list order).
std::vector<int> by_momentum(int nct) {
  std::vector<int> order(nct);
  std::iota(order.begin(), order.end(), 1);
  auto key = [](int t) {
    const float p = T(P, t);
    // NaN compares false with everything, which would break the ordering stable_sort requires. The
    // replacement value puts such tracks last.
    return std::isnan(p) ? -1e30f : p;
  };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) > key(b); });
  return order;
}

// Electron subtraction, tracks by decreasing momentum.
void MTKLEO(const std::vector<int>& order, const std::vector<std::string>& code) {
  for (int t : order) {
    // Tracks are numbered from 1, the code vector from 0.
    if (code[t - 1] != "EL") continue;
    const int k = MTCTCL.I(closest(t));
    // An electron without a closest cluster subtracts nothing and is not moved to another one.
    if (k <= 0) continue;
    const float p = T(P, t), e = MTTRAK.R(ec(EE, k));
    // The tolerance is the larger of 6% times the root of the energy and the cluster's own error.
    // At 25 GeV the first term is 0.30 GeV.
    const float sigma = std::max(0.06f * std::sqrt(e), MTTRAK.R(ec(EDE, k)));
    // A reference into the shared block, so changes are seen by later tracks and by MTRSLT. The
    // decision below uses the staged energy e, whereas rem may already be reduced by an earlier
    // electron.
    float& rem = MTCTCL.R(ec_rem(k));
    // With p = 25 and a small cluster error, a cluster of 25.2 GeV goes wholly to the electron.
    // One of 30 GeV exceeds 25.33, so 25 is subtracted and 5 GeV stays with status 1.
    if (e <= p + sigma) {
      // Both lists record rem, so these calls must come before it is set to zero.
      assign(ct_asg, ct_asg_e, nct_asg, t, k, rem);
      assign(ec_asg, ec_asg_e, nec_asg, k, t, rem);
      rem = 0;
      MTCTCL.I(ec_stat(k)) = 2;
    } else {
      // A negative entry marks a partial share in both the track's and the cluster's list; a
      // positive one means that all the remaining energy was taken.
      assign(ct_asg, ct_asg_e, nct_asg, t, -k, p);
      assign(ec_asg, ec_asg_e, nec_asg, k, -t, p);
      rem -= p;
      // Happens when earlier electrons left less than p in the cluster. It then counts as used up,
      // and no negative energy is passed on.
      if (rem < 0) {
        rem = 0;
        MTCTCL.I(ec_stat(k)) = 2;
      } else {
        MTCTCL.I(ec_stat(k)) = 1;
      }
    }
  }
}

// One calorimeter of a pion's subtraction: its first `take` candidates.
struct Calo {
  // These functions return word positions in MTCTCL, which lets subtract run the same steps on
  // either calorimeter.
  int (*can)(int, int);
  int (*ncan)(int);
  int (*rem)(int);
  int (*stat)(int);
  int (*comp)(int);
  int (*asg)(int, int);
  int (*asg_e)(int, int);
  int (*nasg)(int);
  int offset;       // entry of cluster k in the track's list: k + offset
  float factor;     // compensation factor of the cluster energies
};

// Returns true when the track is finished.
bool subtract(int t, const Calo& c, int take, bool comp, float pctrh, float desum, int& nmt, float* esum) {
  const int n = std::min(take, MTCTCL.I(c.ncan(t)));
  for (int j = 1; j <= n; ++j) {
    const int k = MTCTCL.I(c.can(j, t));
    if (k < 1) continue;
    // Status 2 means used up. Such a cluster is passed over without counting towards nmt, though
    // it still occupies one of the first `take` places.
    if (MTCTCL.I(c.stat(k)) == 2) continue;
    ++nmt;
    float& rem = MTCTCL.R(c.rem(k));
    // The flag makes sure a cluster is scaled once, even if several tracks share it. The factor
    // comes from the first compensated track to reach it, which is the one with the highest
    // momentum.
    if (comp && MTCTCL.I(c.comp(k)) == 0) {
      rem *= c.factor;
      MTCTCL.I(c.comp(k)) = 1;
    }
    // Running sum over the clusters met so far. nmt and esum belong to the track and carry on from
    // the HCAL call to the ECAL call.
    esum[nmt] = esum[nmt - 1] + rem;
    // Take pctrh = 10 and desum = 2. A first cluster of 7 is taken whole; a second of 8 makes 15,
    // above 12, so only 3 is taken from it, 5 stays, and the track is finished.
    if (esum[nmt] > pctrh + desum) {
      // When the earlier clusters already exceed pctrh within the tolerance, the track is finished
      // and this cluster keeps its energy.
      if (esum[nmt - 1] <= pctrh) {
        const float d = pctrh - esum[nmt - 1];
        rem -= d;
        assign(ct_asg, ct_asg_e, nct_asg, t, -(k + c.offset), d);
        assign(c.asg, c.asg_e, c.nasg, k, -t, d);
        if (rem < 0) {
          rem = 0;
          MTCTCL.I(c.stat(k)) = 2;
        } else {
          MTCTCL.I(c.stat(k)) = 1;
        }
      }
      return true;
    }
    assign(ct_asg, ct_asg_e, nct_asg, t, k + c.offset, rem);
    assign(c.asg, c.asg_e, c.nasg, k, t, rem);
    rem = 0;
    MTCTCL.I(c.stat(k)) = 2;
    // Three clusters fill the last slot of esum, so the track has to end here.
    if (nmt >= 3) return true;
  }
  return false;
}

// Hadron subtraction, tracks by decreasing momentum.
void MTKLPO(const std::vector<int>& order, const std::vector<std::string>& code) {
  for (int t : order) {
    // Only tracks coded "PI" are treated here; codes other than "EL" and "PI" subtract nothing in
    // either step.
    if (code[t - 1] != "PI") continue;
    const float p = T(P, t);
    float cost = std::cos(T(THEC, t));
    // Within about 2.6 degrees of the beam axis the direction of the momentum replaces the angle
    // from the THEC word.
    if (std::fabs(cost) > 0.999f && std::fabs(cost) < 1.001f) {
      const float px = T(PX, t), py = T(PY, t), pz = T(PZ, t);
      cost = pz / std::sqrt(px * px + py * py + pz * pz);
    }
    // Mode 1 gives the energy the track is expected to leave and mode 2 the tolerance on it, which
    // is how subtract uses them.
    float pctrh = MTHSHW(1, p, cost), desum = MTHSHW(2, p, cost);
    auto some_free = [&](int n, int (*can)(int, int), int (*stat)(int)) {
      for (int j = 1; j <= n; ++j) {
        const int k = MTCTCL.I(can(j, t));
        if (k >= 1 && MTCTCL.I(stat(k)) < 2) return true;
      }
      return false;
    };
    // Compensation needs a cluster that is not used up in both calorimeters. The limits of 2 and 1
    // match those passed to subtract below, and the test must come first because subtract changes
    // the statuses.
    const bool comp = some_free(std::min(2, MTCTCL.I(nhc_can(t))), hc_can, hc_stat) &&
                      some_free(std::min(1, MTCTCL.I(nec_can(t))), ec_can, ec_stat);
    if (comp) {
      // Cluster energies are scaled in this case too, so the expectation and its tolerance have to
      // move to the same scale.
      pctrh *= MTJCCT(p);
      desum *= MTJCCT(p);
      MTCTCL.I(ct_comp(t)) = 1;
    }
    float esum[4] = {0, 0, 0, 0};
    int nmt = 0;
    bool done = false;
    if (MTCNTL.I(kHuse) > 0) {
      // The offset keeps HCAL entries apart from ECAL ones in the track's single list: cluster 7
      // is stored as 10007, or as -10007 when shared.
      const Calo h{hc_can, nhc_can, hc_rem, hc_stat, hc_comp, hc_asg, hc_asg_e, nhc_asg, 10000, MTJCHC(p)};
      done = subtract(t, h, 2, comp, pctrh, desum, nmt, esum);
    }
    // The ECAL is used only if the HCAL clusters did not satisfy the track; esum already holds
    // what they gave.
    if (!done) {
      const Calo e{ec_can, nec_can, ec_rem, ec_stat, ec_comp, ec_asg, ec_asg_e, nec_asg, 0, MTJCEC(p)};
      subtract(t, e, 1, comp, pctrh, desum, nmt, esum);
    }
  }
}

// Objects written up to the room of the caller.
struct Out {
  // Views of the caller's arrays, which must outlive this object.
  std::span<float> p;
  std::span<int32_t> k;
  int room, n = 0, wanted = 0;
  void add(float px, float py, float pz, float e, float m, int kind, int index) {
    // Counted before the room test, so report_room can tell how many objects did not fit.
    ++wanted;
    if (n >= room) return;
    float* v = &p[5 * n];
    v[0] = px, v[1] = py, v[2] = pz, v[3] = e, v[4] = m;
    k[2 * n] = kind;
    k[2 * n + 1] = index;
    ++n;
  }
  void cluster(float e, float th, float ph, int kind, int index) {
    // The momentum uses the absolute energy, so it keeps pointing at the cluster if the energy is
    // negative, while the energy word keeps its sign.
    const float a = std::fabs(e);
    add(a * std::sin(th) * std::cos(ph), a * std::sin(th) * std::sin(ph), a * std::cos(th), e, 0.0f, kind, index);
  }
};

// An object needs five floats and two integers, and the tighter array decides: 12 floats and 10
// integers hold two objects.
int room_of(std::span<float> pout, std::span<int32_t> iout) { return int(std::min(pout.size() / 5, iout.size() / 2)); }

void report_room(const char* routine, const Out& o) {
  if (o.wanted > o.n)
    REPORT(routine, 11, Severity::warning,
           fortran::format("Output objects exceed the caller's room:", I(6, o.wanted), " given", I(6, o.n)));
}

void MTRSLT(const Counts& c, Out& o) {
  for (int t = 1; t <= c.nct; ++t) {
    const float p = T(P, t);
    // The constant is 0.13957 squared, the charged pion mass. Tracks tagged as electrons are
    // written with this mass and kind 1 as well.
    o.add(T(PX, t), T(PY, t), T(PZ, t), std::sqrt(p * p + 0.019479785f), 0.13957f, 1, t);
    MTCTCL.I(out_flag(t)) = 0;
  }
  for (int k = 1; k <= c.nec; ++k) {
    // Used-up clusters are left out. Kind 3 is an untouched ECAL cluster, kind 4 the rest after a
    // partial subtraction; the HCAL uses 5 and 6 in the same way.
    const int s = MTCTCL.I(ec_stat(k));
    if (s == 0 || s == 1)
      o.cluster(MTCTCL.R(ec_rem(k)), MTTRAK.R(ec(ETHET, k)), MTTRAK.R(ec(EPHI, k)), s == 0 ? 3 : 4, k);
  }
  if (MTCNTL.I(kHuse) != 0)
    for (int k = 1; k <= c.nhc; ++k) {
      const int s = MTCTCL.I(hc_stat(k));
      if (s != 2)
        o.cluster(MTCTCL.R(hc_rem(k)), MTTRAK.R(hc(HTHET, k)), MTTRAK.R(hc(HPHI, k)), s == 0 ? 5 : 6, k);
    }
  const bool feus = MTCNTL.I(kFeus) == 1, fkus = MTCNTL.I(kFkus) == 1;
  if (MTCNTL.I(kFeus) != 0 || MTCNTL.I(kFkus) != 0)
    for (int k = 1; k <= c.nfd; ++k) {
      const int sour = MTTRAK.I(fd(FSOUR, k));
      // The low source bit goes with MTFEUS and bit 16 with MTFKUS. The kind written depends on
      // the low bit alone.
      const bool odd = (sour & 1) != 0;
      if ((odd && feus) || ((sour & 16) && fkus))
        o.cluster(MTTRAK.R(fd(FE, k)), MTTRAK.R(fd(FTHET, k)), MTTRAK.R(fd(FPHI, k)), odd ? 7 : 9, k);
    }
  if (MTCNTL.I(kSwus) != 0)
    for (int k = 1; k <= c.nsw; ++k)
      o.cluster(MTTRAK.R(sw(SE, k)), MTTRAK.R(sw(STHET, k)), MTTRAK.R(sw(SPHI, k)), 11, k);
}

void save(int nout, const float* pout, const int32_t* iout, int ierr, const Counts& c,
          const std::vector<int32_t>* lists, const std::vector<std::string>& codes) {
  MTSAVE.clear();
  for (auto& s : MTSAVC) s.clear();
  MTSAVE.I(2501) = nout;
  MTSAVE.I(3502) = ierr;
  // The stored copy is cut to kMaxSave objects and carries error -99, while word 2501 still holds
  // the full number. The caller's own ierr is not changed.
  if (nout > kMaxSave) {
    REPORT("MTKERN", 10, Severity::error, "Number of particle too large to store it");
    MTSAVE.I(3502) = -99;
  }
  MTSAVE.I(3503) = MTTRAK.I(kIrun);
  MTSAVE.I(3504) = MTTRAK.I(kIevt);
  MTSAVE.I(3505) = MTCNTL.I(kHuse);
  const int n = std::min(nout, kMaxSave);
  for (int i = 0; i < n; ++i) {
    // Object i, counted from 0, has its floats from word 1 + 5i and its two integers from 2502 +
    // 2i: object 2 is in words 11 to 15 and 2506 to 2507.
    for (int w = 0; w < 5; ++w) MTSAVE.R(1 + 5 * i + w) = pout[5 * i + w];
    MTSAVE.I(2502 + 2 * i) = iout[2 * i];
    MTSAVE.I(2503 + 2 * i) = iout[2 * i + 1];
  }
  const int counts[5] = {c.nct, c.nec, c.nhc, c.nfd, c.nsw};
  for (int l = 0; l < 5; ++l) {
    // Counts sit in words 3506 to 3510, and each list has 500 words from 3511, so the HCAL list
    // starts at 4511. MTGTPT and MTM2I compute the same positions and must change with this.
    MTSAVE.I(3506 + l) = counts[l];
    for (int i = 0; i < counts[l]; ++i) MTSAVE.I(3511 + 500 * l + i) = lists[l][i];
  }
  // The size test matters on the MT300S path, where the routine is handed an empty code vector.
  for (int t = 0; t < c.nct && t < int(codes.size()); ++t) MTSAVC[t] = codes[t];
}

std::vector<int32_t> listed(int n, const int32_t* l) {
  std::vector<int32_t> v(n);
  for (int i = 0; i < n; ++i) v[i] = l[i];
  return v;
}

}  // namespace

namespace mt {
Counts staged() { return state().staged; }
namespace detail {
void reset_kernel() { state() = {}; }
XTAVO_JOB_RESET(reset_kernel, kProcessor)
}  // namespace detail
}  // namespace mt

void MTINTC() { MTCTCL.clear_keeping(closest_dist(1), closest_dist(300)); }

// Copies the chosen objects from the DST into MTTRAK. From here on an object is known by its place
// in the caller's list, counted from 1, and no longer by its DST number; MTM2I turns it back.
void MTGTTR(int nct, const int32_t* ict, int nec, const int32_t* iec, int nhc, const int32_t* ihc, int nfd,
            const int32_t* ifd, int nsw, const int32_t* isw) {
  Counts& c = state().staged;
  c.nct = clamp_count(nct, kMaxCt, "NCT", 1);
  c.nec = clamp_count(nec, kMaxEc, "NEC", 2);
  c.nhc = clamp_count(nhc, kMaxHc, "NHC", 3);
  c.nfd = clamp_count(nfd, kMaxFd, "NFD", 4);
  c.nsw = clamp_count(nsw, kMaxSw, "NSW", 5);
  // Removes the previous event, which may have had more objects than this one.
  MTTRAK.clear();
  QGFUNS();
  qg::Blk b;
  b.fetch(qg::kGNRL, 1);
  MTTRAK.I(kIexp) = b.I(QGGIPA.JGIEXP);
  MTTRAK.I(kIrun) = b.I(QGGIPA.JGIRUN);
  MTTRAK.I(kIevt) = b.I(QGGIPA.JGIEVT);
  // Entry a is stored under Track(a + 1), so this order must follow the enumerators exactly.
  const int tw[13] = {QGCRPA.JCTHEC, QGCRPA.JCPHEC, QGCRPA.JCDTHE, QGCRPA.JCDPHE, QGCRPA.JCTHHC,
                      QGCRPA.JCPHHC, QGCRPA.JCDTHH, QGCRPA.JCDPHH, QGCRPA.JCP,    QGCRPA.JCPX,
                      QGCRPA.JCPY,   QGCRPA.JCPZ,   QGCRPA.JCQ};
  for (int i = 1; i <= c.nct; ++i) {
    b.fetch(qg::kCTRK, ict[i - 1]);
    for (int a = 0; a < 13; ++a) MTTRAK.R(ct(Track(a + 1), i)) = b.R(tw[a]);
  }
  const int ew[8] = {QGERPA.JETHET, QGERPA.JEPHI,  QGERPA.JEE,    QGERPA.JEDE,
                     QGERPA.JETHE1, QGERPA.JETHE2, QGERPA.JEPHI1, QGERPA.JEPHI2};
  for (int k = 1; k <= c.nec; ++k) {
    b.fetch(qg::kECAL, iec[k - 1]);
    MTTRAK.I(ec(ESOUR, k)) = b.I(QGEIPA.JESOUR);
    // The integer source word is stored separately and the reals begin at enumerator 2; for the
    // HCAL they begin at 3, after source and tower count. The position arrays must keep the
    // enumerators' order.
    for (int a = 0; a < 8; ++a) MTTRAK.R(ec(Ecal(a + 2), k)) = b.R(ew[a]);
  }
  const int hw[8] = {QGHRPA.JHTHET, QGHRPA.JHPHI,  QGHRPA.JHET,   QGHRPA.JHE,
                     QGHRPA.JHTHE1, QGHRPA.JHTHE2, QGHRPA.JHPHI1, QGHRPA.JHPHI2};
  for (int k = 1; k <= c.nhc; ++k) {
    b.fetch(qg::kHCAL, ihc[k - 1]);
    MTTRAK.I(hc(HSOUR, k)) = b.I(QGHIPA.JHSOUR);
    MTTRAK.I(hc(HNTOW, k)) = b.I(QGHIPA.JHNTOW);
    for (int a = 0; a < 8; ++a) MTTRAK.R(hc(Hcal(a + 3), k)) = b.R(hw[a]);
  }
  for (int k = 1; k <= c.nfd; ++k) {
    b.fetch(qg::kFDET, ifd[k - 1]);
    MTTRAK.I(fd(FSOUR, k)) = b.I(QGFIPA.JFSOUR);
    MTTRAK.R(fd(FE, k)) = b.R(QGFRPA.JFE);
    MTTRAK.R(fd(FTHET, k)) = b.R(QGFRPA.JFTHET);
    MTTRAK.R(fd(FPHI, k)) = b.R(QGFRPA.JFPHI);
  }
  for (int k = 1; k <= c.nsw; ++k) {
    b.fetch(qg::kSIW, isw[k - 1]);
    MTTRAK.R(sw(SE, k)) = b.R(QGSRPA.JSE);
    MTTRAK.R(sw(STHET, k)) = b.R(QGSRPA.JSTHET);
    MTTRAK.R(sw(SPHI, k)) = b.R(QGSRPA.JSPHI);
  }
}

namespace {
// The remaining energies, then every track's closest ECAL cluster and its
// ECAL and HCAL candidate lists.
void MTFDO(const Counts& c) {
  // The remaining energies must be in place before MTKLEO and MTKLPO subtract from them.
  MTFECL(c.nec, c.nhc);
  for (int t = 1; t <= c.nct; ++t) {
    int k = 0;
    float d = 0;
    MTLC2E(t, c.nec, k, d);
    MTCTCL.I(closest(t)) = k;
    MTCTCL.R(closest_dist(t)) = d;
    // The same work arrays serve ECAL and HCAL, so the ECAL results have to be stored before
    // MTMC2H is called.
    int n = 0, list[kMaxCan];
    float dist[kMaxCan];
    MTMC2E(t, c.nec, kMaxCan, n, list, dist);
    MTCTCL.I(nec_can(t)) = n;
    for (int j = 1; j <= n; ++j) {
      MTCTCL.I(ec_can(j, t)) = list[j - 1];
      MTCTCL.R(ec_dist(j, t)) = dist[j - 1];
    }
    MTMC2H(t, c.nhc, kMaxCan, n, list, dist);
    MTCTCL.I(nhc_can(t)) = n;
    for (int j = 1; j <= n; ++j) {
      MTCTCL.I(hc_can(j, t)) = list[j - 1];
      MTCTCL.R(hc_engy(j, t)) = dist[j - 1];
    }
  }
}
}  // namespace

// Runs one event from staging to output. The index in iout is the place in the caller's list, not
// the DST number.
void MTKERN(int nct, const int32_t* ict, int nec, const int32_t* iec, int nhc, const int32_t* ihc, int nfd,
            const int32_t* ifd, int nsw, const int32_t* isw, int& nout, std::span<float> pout,
            std::span<int32_t> iout, int& ierr) {
  if (MTCNTL.I(kCmpn) == 1) MT200D.R(8) = 0.72093f;
  MTWLC(2);
  ierr = 0;
  nout = 0;
  // Candidate counts, statuses and assignment lists have to start empty for each event, since
  // assign appends to what it finds.
  MTINTC();
  if (MT300C.I(mt::kRoad300) == 1) {
    std::vector<std::string> code;
    MT300S(nct, ict, nec, iec, nhc, ihc, nfd, ifd, nsw, isw, nout, pout, iout, ierr, code);
    // After an error no objects are counted, so the lists are saved empty.
    const Counts c = ierr == 0 ? state().staged : Counts{};
    const std::vector<int32_t> lists[5] = {listed(c.nct, ict), listed(c.nec, iec), listed(c.nhc, ihc),
                                           listed(c.nfd, ifd), listed(c.nsw, isw)};
    save(nout, pout.data(), iout.data(), ierr, c, lists, code);
    return;
  }
  MTGTTR(nct, ict, nec, iec, nhc, ihc, nfd, ifd, nsw, isw);
  // The cut counts are used from here on, so no loop runs beyond the staging buffers.
  const Counts c = state().staged;
  std::vector<std::string> code(c.nct);
  // The codes steer the subtraction and need the staged tracks and clusters, so this follows
  // MTGTTR.
  for (int t = 1; t <= c.nct; ++t) MTPID(t, c.nec, code[t - 1]);

  MTFDO(c);
  const std::vector<int> order = by_momentum(c.nct);
  // Electrons go first, so that hadrons can draw only on the ECAL energy electrons have left.
  MTKLEO(order, code);
  MTKLPO(order, code);

  Out o{pout, iout, room_of(pout, iout)};
  MTRSLT(c, o);
  report_room("MTKERN", o);
  nout = o.n;
  const std::vector<int32_t> lists[5] = {listed(c.nct, ict), listed(c.nec, iec), listed(c.nhc, ihc),
                                         listed(c.nfd, ifd), listed(c.nsw, isw)};
  save(nout, pout.data(), iout.data(), ierr, c, lists, code);
}

// Returns the object lists kept by the last save. Each array must have room for its saved count.
void MTGTPT(int& nct, int32_t* ict, int& nec, int32_t* iec, int& nhc, int32_t* ihc, int& nfd, int32_t* ifd,
            int& nsw, int32_t* isw) {
  int* n[5] = {&nct, &nec, &nhc, &nfd, &nsw};
  int32_t* l[5] = {ict, iec, ihc, ifd, isw};
  for (int k = 0; k < 5; ++k) {
    *n[k] = MTSAVE.I(3506 + k);
    // A null list pointer is allowed and gives the count alone.
    if (l[k])
      for (int i = 0; i < *n[k]; ++i) l[k][i] = MTSAVE.I(3511 + 500 * k + i);
  }
}

void MTM2I(int nout, const int32_t* iwork, int32_t* iout) {
  for (int i = 0; i < nout; ++i) {
    const int kind = iwork[2 * i], idx = iwork[2 * i + 1];
    // Kinds map to the five saved lists: 1-2 tracks, 3-4 ECAL, 5-6 HCAL, 7-10 FD, 11-12 SW. An
    // index of 3 with kind 5 is read from word 3511 + 1000 + 2 = 4513.
    const int list = kind == 1 || kind == 2 ? 0 : kind == 3 || kind == 4 ? 1 : kind == 5 || kind == 6 ? 2
                     : kind >= 7 && kind <= 10 ? 3 : kind == 11 || kind == 12 ? 4 : -1;
    iout[2 * i] = kind;
    // For an unknown kind the index word in iout is left as it was.
    if (list < 0) continue;
    const int n = MTSAVE.I(3506 + list);
    // An index outside the saved list gives 0 and no word is read for it.
    iout[2 * i + 1] = idx >= 1 && idx <= n ? MTSAVE.I(3511 + 500 * list + idx - 1) : 0;
  }
}

void MTKRN(int nct, const int32_t* ict, int nec, const int32_t* iec, int nhc, const int32_t* ihc, int nfd,
           const int32_t* ifd, int nsw, const int32_t* isw, int& nout, std::span<float> pout,
           std::span<int32_t> iout, int& ierr) {
  // On its own path MTKERN writes at most one object per staged input, so work arrays of this size
  // hold its full result.
  constexpr int kAll = kMaxCt + kMaxEc + kMaxHc + kMaxFd + kMaxSw;
  static std::vector<float> p(5 * kAll);
  static std::vector<int32_t> w(2 * kAll);
  int n = 0;
  MTKERN(nct, ict, nec, iec, nhc, ihc, nfd, ifd, nsw, isw, n, p, w, ierr);
  // MTKERN saw the room of the work arrays, so the caller's smaller room is applied here. MTSAVE
  // can thus hold more objects than the caller receives.
  const int room = room_of(pout, iout);
  nout = std::min(n, room);
  if (n > room)
    REPORT("MTKRN", 1, Severity::warning,
           fortran::format("Output objects exceed the caller's room:", I(6, n), " given", I(6, room)));
  std::copy(p.begin(), p.begin() + 5 * nout, pout.begin());
  // Reads the lists that MTKERN has just saved, so it must run before another event replaces them.
  MTM2I(nout, w.data(), iout.data());
}

// Gives the run and event of the last staging; after a reset both are zero.
void MTEVID(int& irun, int& ievt) {
  irun = MTTRAK.I(kIrun);
  ievt = MTTRAK.I(kIevt);
}
