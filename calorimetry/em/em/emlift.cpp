// EMLIFT and EMMERG: every EMCL is made, extended or merged here, and each
// source cluster points back to the one EMCL that holds it.
#include <algorithm>
#include <string>

#include "calorimetry/em/em/em.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

using fortran::A;
using fortran::I;
using zebra::bank::live;

namespace {

std::string name_of(int l) { return fortran::hollerith_text(IQ(l - 4)); }
bool dropped(int l) { return (IQ(l) >> (IQDROP - 1)) & 1; }

// Kind number of a source bank by its name, 0 for none.
int kind_of(int l) {
  for (int k = 1; k <= emk::kKinds; ++k)
    if (IQ(l - 4) == em_source_name(k)) return k;
  return 0;
}

// A new EMCL, all words zero, at the head of the chain at EC link 6.
int lift_emcl() {
  int32_t l = 0;
  MZLIFT(ixevent(), l, RCLINK.I(lk::kEC), -6, EMCBKD.at(1), 0);
  return l;
}

// A kind sub-bank of n reference links at the kind's link of EMCL l.
int lift_kind(int32_t& l, int k, int n) {
  EMCBKD.I(6) = em_kind_name(k);
  EMCBKD.I(7) = n;
  int32_t sub = 0;
  MZLIFT(ixevent(), sub, l, -em_assoc_link(k), EMCBKD.at(6), 0);
  return sub;
}

// A live bank address, or 0 (a link that points nowhere usable).
int usable(int l) { return live(l) ? l : 0; }

}  // namespace

void EMLIFT(int n, int32_t* list, int32_t& lemcl, int& iflag) {
  iflag = -1;
  lemcl = 0;
  if (n <= 0) {
    REPORT("EMLIFT", 5, Severity::error, fortran::format(" EMLIFT error: number of clusters =", I(4, n)));
    return;
  }
  if (n > kEmLiftMax) {
    REPORT("EMLIFT", 1, Severity::warning,
           fortran::format(" EMLIFT warning : ", I(3, n), " links and limit is", I(3, kEmLiftMax)));
    n = kEmLiftMax;
  }
  // Which entries are taken, and how many new clusters of each kind.
  int kind[kEmLiftMax] = {};
  int fresh[emk::kKinds + 1] = {};
  for (int i = 0; i < n; ++i) {
    const int l = list[i];
    if (!live(l) && !(l > 0 && l < kGcbankWords - 30 && dropped(l))) {
      REPORT("EMLIFT", 4, Severity::error,
             fortran::format(" EMLIFT error: invalid cluster ID ", A(4, "????"), " at address", I(8, l)));
      continue;
    }
    if (dropped(l)) {
      REPORT("EMLIFT", 2, Severity::warning,
             fortran::format(" EMLIFT warning: cluster ID ", A(4, name_of(l)), " at address", I(8, l), " has",
                             " drop bit set, not included in EMCL"));
      continue;
    }
    const int k = kind_of(l);
    if ((k == emk::kEB || k == emk::kEE) && zebra::bank::link(l, 1) != 0)
      REPORT("EMLIFT", 3, Severity::warning,
             fortran::format(" EMLIFT warning: cluster ID ", A(4, name_of(l)), " at address", I(8, l), " has",
                             " been split"));
    if (k == 0) {
      REPORT("EMLIFT", 4, Severity::error,
             fortran::format(" EMLIFT error: invalid cluster ID ", A(4, name_of(l)), " at address", I(8, l)));
      continue;
    }
    if (zebra::bank::nl(l) < em_ref_link(k)) {
      // A source bank too short to point back: it cannot be held.
      REPORT("EMLIFT", 4, Severity::error,
             fortran::format(" EMLIFT error: invalid cluster ID ", A(4, name_of(l)), " at address", I(8, l)));
      continue;
    }
    kind[i] = k;
    if (em::owner(l, k) == 0) {
      LQ(l - em_ref_link(k)) = 0;  // a link to a dropped EMCL reads as empty
      ++fresh[k];
    }
  }
  // Nothing acceptable in the list: no empty EMCL is made.
  if (std::all_of(kind, kind + n, [](int k) { return k == 0; })) return;
  // The distinct EMCL banks the clusters belong to.
  int32_t* distinct = EMCLNT.at(emlt::kDistinct);
  int nd = 0;
  for (int i = 0; i < n; ++i) {
    if (kind[i] == 0) continue;
    const int o = em::owner(list[i], kind[i]);
    if (o != 0 && std::find(distinct, distinct + nd, o) == distinct + nd) distinct[nd++] = o;
  }
  int32_t& target = EMCLNT.I(emlt::kCluster);
  if (nd == 0) {
    target = lift_emcl();
    iflag = 0;
  } else if (nd == 1) {
    target = distinct[0];
    iflag = 1;
  } else {
    int32_t lnew = 0;
    int jflag = 0;
    EMMERG(nd, distinct, lnew, jflag);
    if (jflag != 0) {
      REPORT("EMLIFT", 6, Severity::error, " EMLIFT error: fatal return from EMMERG");
      std::fill(distinct, distinct + kEmLiftMax, 0);
      target = 0;
      return;
    }
    target = lnew;
    iflag = 2;
  }
  std::fill(distinct, distinct + kEmLiftMax, 0);
  // Attach the new clusters, each once.
  for (int i = 0; i < n; ++i) {
    const int k = kind[i];
    if (k == 0 || !live(list[i]) || em::owner(list[i], k) != 0) continue;
    int32_t& sub = EMCLNT.I(emlt::kSub);
    sub = em::kind_bank(target, k);
    if (sub == 0) {
      sub = lift_kind(target, k, fresh[k]);
      IQ(sub + 1) = 0;
    } else if (IQ(sub + 1) >= IQ(sub - 3)) {
      MZPUSH(ixstor(), sub, std::max(1, fresh[k]), 0, " ");
    }
    const int c = ++IQ(sub + 1);
    LQ(sub - c) = list[i];
    LQ(list[i] - em_ref_link(k)) = target;
    sub = 0;
  }
  lemcl = target;
  target = 0;
}

void EMMERG(int n, int32_t* list, int32_t& lnew, int& iflag) {
  iflag = -1;
  lnew = 0;
  if (n <= 0) {
    REPORT("EMMERG", 3, Severity::error, fortran::format(" EMMERG error: number of clusters =", I(4, n)));
    return;
  }
  n = std::min(n, kEmMergeMax);
  lnew = list[0];
  if (n == 1) {
    iflag = 0;
    return;
  }
  for (int i = 0; i < n; ++i) {
    const int l = list[i];
    const bool known = l > 0 && l < kGcbankWords - 30;
    if (known && live(l) && IQ(l - 4) != fortran::hollerith("EMCL")) {
      lnew = 0;
      REPORT("EMMERG", 4, Severity::error,
             fortran::format(" EMMERG error: invalid cluster ID ", A(4, name_of(l)), " at address", I(8, l)));
      return;
    }
    if (!known || !live(l)) {
      lnew = 0;
      REPORT("EMMERG", 5, Severity::error,
             fortran::format(" EMMERG error: EMCL bank at", I(8, l), " has been dropped"));
      return;
    }
  }
  // The entries kept in the link area while the new bank is lifted.
  int32_t* keep = EMCLNT.at(emlt::kMerge);
  if (keep != list) std::copy(list, list + n, keep);
  int32_t& made = EMCLNT.I(emlt::kNew);
  made = lift_emcl();
  for (int k = 1; k <= emk::kKinds; ++k) {
    int total = 0;
    for (int i = 0; i < n; ++i) total += em::kind_count(keep[i], k);
    if (total == 0) continue;
    if (total > kEmMergeMax) REPORT("EMMERG", 2, Severity::warning, "Maximum number of clusters exceeded");
    const int ng = std::min(total, kEmMergeMax);
    int32_t& sub = EMCLNT.I(emlt::kSub);
    sub = lift_kind(made, k, ng);
    // The last entry's clusters first, each entry's in its link order; a
    // cluster beyond the limit belongs to no EMCL.
    int c = 0;
    for (int i = n - 1; i >= 0; --i) {
      const int old = em::kind_bank(keep[i], k);
      for (int j = 1; j <= em::kind_count(keep[i], k); ++j) {
        const int s = usable(LQ(old - j));
        if (s == 0 || zebra::bank::nl(s) < em_ref_link(k)) continue;
        if (c < ng) {
          LQ(sub - ++c) = s;
          LQ(s - em_ref_link(k)) = made;
        } else {
          LQ(s - em_ref_link(k)) = 0;
        }
      }
    }
    IQ(sub + 1) = c;
    sub = 0;
  }
  for (int i = 0; i < n; ++i) {
    if (live(keep[i])) MZDROP(ixstor(), keep[i], " ");
    keep[i] = 0;
  }
  lnew = made;
  made = 0;
  iflag = 0;
}
