// Lookups in the CS results of the event: which hit an association gave a
// track, the extrapolation records of a track's first fit, and the residual
// of a hit with respect to a track.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/siassoc/detail/csstate.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;

using cs::find;

int cs_bank() {
  const int cd = RCLINK.I(lk::kCD);
  return live(cd) ? link(cd, 9) : 0;
}

// The SIGE of the silicon geometry, 0 when absent.
int geometry() {
  const int dac = RCLINK.I(lk::kDAC);
  const int sict = zebra::bank::ns(dac) >= 20 ? down(dac, 20) : 0;
  return live(sict) ? link(sict, 1) : 0;
}

// The CSXT chain sorted by a real key, its first bank back.
int sorted(int fit, int key) {
  int32_t head = link(fit, 7);
  if (live(head)) cs::sort_by(head, key);
  return link(fit, 7);
}

void gass(int isi, int ibar, int& itrk, int& ihit, int iview, int mode, int& ierr);

}  // namespace

namespace {
// The first SIHI and SIHX bank of each hit number (0: the number twice),
// gathered through a run of steady silicon hits.
struct HitTable {
  uint64_t run = 0;
  int si = 0;
  std::unordered_map<int, int> first;
  void gather(int up, int j) {
    first.clear();
    for (int l : zebra::bank::chain(link(up, j))) {
      const auto [it, fresh] = first.emplace(cs::walked_word(l, 1), l);
      if (!fresh) it->second = 0;
    }
    run = si::steady_hits(), si = up;
  }
};
HitTable hit_tables[2];
}  // namespace

int cs::si_hit(int j, int number) {
  const int up = link(RCLINK.I(lk::kCD), 8);
  const uint64_t run = si::steady_hits();
  if (!run || (j != 1 && j != 4) || !live(up)) return find(link(up, j), number);
  HitTable& t = hit_tables[j == 1 ? 0 : 1];
  static const int32_t names[2] = {fortran::hollerith("SIHI"), fortran::hollerith("SIHX")};
  const int32_t name = names[j == 1 ? 0 : 1];
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (t.run != run || t.si != up) t.gather(up, j);
    const auto it = t.first.find(number);
    if (it == t.first.end()) return 0;
    const int l = it->second;
    if (!l) break;
    // The bank is still there, in its chain; else a garbage collection has
    // moved it (an image of it may stay behind): the table made again.
    if (zebra::is_live(ixstor(), l) && IQ(l - 4) == name && cs::walked_word(l, 1) == number && LQ(l + 1) == up) {
      const int origin = LQ(l + 2);
      if (origin >= 1 && origin < kGcbankWords - 30 && LQ(origin) == l) return l;
    }
    t.run = 0;
  }
  return find(link(up, j), number);
}

void cs::sort_by(int32_t& head, int key) {
  if (!live(head) || !cs::in_order(head, key, 0, [](int) {})) ZSORT(GCBANK.I(gcbank::IXSTOR), head, key);
}

cs::AssignedHits::AssignedHits(int set) : isi_(set) {
  const int cd = RCLINK.I(lk::kCD);
  const int cs = cs_bank();
  const int si = live(cd) ? link(cd, 8) : 0;
  const int sige = geometry();
  if (set < 1 || !live(cs) || !live(si) || !live(sige)) return;
  const int hh = link(cs, 8);
  if (!live(hh) || set > nl(hh) || !live(link(hh, set))) return;
  ha_ = link(hh, set), nt_ = iword(cs, 1), nbar_ = iword(sige, 1);
}

int cs::AssignedHits::operator()(int itrk, int ibar, int iview) {
  if (!ha_) {
    int t = itrk, h = 0, e = 0;
    CSGASS(isi_, ibar, t, h, iview, 1, e);
    return h;
  }
  // What CSGASS leaves behind: its save slot written, the count cleared.
  if (!saved_) CSSAVE(2), CSSAVE(-2), saved_ = true;
  CSGASC.I(1) = 0;
  // The table stays live through the run: its words are read unchecked.
  const int w = ((ibar - 1) + (iview == 2 ? nbar_ : 0)) * nt_ + itrk;
  return w >= 1 && w <= IQ(ha_ - 1) ? IQ(ha_ + w) : 0;
}

void CSGASS(int isi, int ibar, int& itrk, int& ihit, int iview, int mode, int& ierr) {
  CSSAVE(2);
  gass(isi, ibar, itrk, ihit, iview, mode, ierr);
  CSSAVE(-2);
}

namespace {
void gass(int isi, int ibar, int& itrk, int& ihit, int iview, int mode, int& ierr) {
  if (mode == 1) ihit = 0;
  if (mode == 2) itrk = 0;
  CSGASC.I(1) = 0;
  ierr = -2;
  const int cd = RCLINK.I(lk::kCD);
  const int cs = cs_bank();
  const int si = live(cd) ? link(cd, 8) : 0;
  const int sige = geometry();
  if (!live(cs) || !live(si) || !live(sige)) return;
  const int nt = iword(cs, 1), nbar = iword(sige, 1);
  ierr = -1;
  const int hh = link(cs, 8);
  if (!live(hh)) return;
  if (isi == 0) {
    for (int k = nl(hh); k >= 1; --k)
      if (live(link(hh, k))) {
        isi = k;
        break;
      }
    if (isi == 0) return REPORT("CSGASS", 3, Severity::error, "No hit association results found: ISI=0");
  }
  const int ha = isi >= 1 ? link(hh, isi) : 0;
  if (!live(ha)) return;
  if (mode == 1) {
    ihit = iword(ha, ((ibar - 1) + (iview == 2 ? nbar : 0)) * nt + itrk);
    ierr = 0;
  } else if (mode == 2) {
    const int h = std::abs(ihit);
    if (!find(link(si, 1), h)) {
      REPORT("CSGASS", 2, Severity::warning, fortran::format("Hit", fortran::I(9, h), " does not exist"));
      ierr = -2;
      return;
    }
    const int digit = (h % 1000) / 100;
    int barrel = 0;
    SILTOB(h / 1000, barrel);
    const int row = (barrel - 1) + (digit >= 1 ? nbar : 0);
    int found = 0;
    for (int t = 1; t <= nt; ++t) {
      const int w = iword(ha, row * nt + t);
      const bool match = ihit > 0 ? w == ihit : w > 0 && w - 100 * ((w % 1000) / 100) == h - 100 * digit;
      if (!match) continue;
      if (found < 10) CSGASC.I(2 + found) = t;
      ++found;
    }
    CSGASC.I(1) = found;
    if (found) itrk = CSGASC.I(2);
    ierr = found >= 2 ? found : 0;
  }
}
}  // namespace

namespace {
// Words 1-27 of record l into xt (the caller's own array): words 1-3 are
// integers, the others reals; the record's length read once.
void copy_record(int l, float* xt) {
  const int n = std::min(27, nd(l));
  for (int k = 1; k <= n; ++k) xt[k - 1] = k <= 3 ? float(IQ(l + k)) : Q(l + k);
}
}  // namespace

void CSGETE(int itrk, int ixt, int ihit, float* xt, int& ist) {
  for (int k = 0; k < 27; ++k) xt[k] = 0;
  ist = 1;
  IQUEST(1) = 0;
  const int cs = cs_bank();
  if (itrk < 1 || !live(cs) || !live(link(cs, 3))) return;
  const int ct = find(link(cs, 3), itrk);
  const int fit = ct ? link(ct, 1) : 0;
  if (!live(fit)) return;
  ist = -1;
  int found = 0;
  if (ixt < 0) {
    found = find(link(fit, 7), ixt);
  } else if (ixt > 0) {
    // The chain in the order of word 19 and, where equal, of word 18 is
    // what the two sorts below leave it in: then the first record of the
    // crossing in the order of word 18 is found without them, in the walk
    // that checks the order.
    int first = 0;
    if (const int head = link(fit, 7); live(head)) {
      int least = 0;
      if (cs::in_order(head, 19, 18, [&](int l) {
            if (cs::walked_word(l, 1) == ixt && (!least || Q(l + 18) < Q(least + 18))) least = l;
          }))
        first = least;
    }
    if (first) {
      const int k = iword(first, 2) % 100;
      found = zebra::bank::chain_find(link(fit, 7), [k](int l) { return cs::walked_word(l, 2) == k; });
    } else if ((first = find(sorted(fit, 18), ixt))) {
      const int k = iword(first, 2) % 100;
      found = zebra::bank::chain_find(sorted(fit, 19), [k](int l) { return cs::walked_word(l, 2) == k; });
    }
  } else if (ihit > 0) {
    const int digit = (ihit % 1000) / 100;
    return cs::fit_record(ihit, digit == 0 ? sorted(fit, 19) : link(fit, 7), xt, ist);
  }
  if (!found) return;
  ist = 0;
  copy_record(found, xt);
  IQUEST(1) = found;
}


void cs::fit_record(int ihit, int head, float* xt, int& ist) {
  const int ladder = ihit / 1000, digit = (ihit % 1000) / 100;
  const int found = zebra::bank::chain_find(head, [&](int l) {
    return cs::walked_word(l, 2) == ladder && (digit == 0 || cs::walked_word(l, 3) == digit);
  });
  ist = -1;
  if (!found) return;
  ist = 0;
  copy_record(found, xt);
  IQUEST(1) = found;
}

void CSTKHI(int itrk, int ihit, float& res, float& sig, int& ierr) { cs::track_hit(itrk, ihit, 0, res, sig, ierr); }

void cs::track_hit(int itrk, int ihit, int sihi, float& res, float& sig, int& ierr, const float* record,
                   const int* sihx, const int* cshi) {
  CSSAVE(4);
  res = sig = 999.0f;
  ierr = 1;
  float rphi = 999.0f, rz = 999.0f;
  float xt[27] = {}, hit[19] = {};
  int ist = 0;
  if (record) std::copy(record, record + 27, xt);
  else CSGETE(itrk, 0, ihit, xt, ist);
  if (ist > 0)
    REPORT("CSTKHI", 5, Severity::error,
           fortran::format("Problem detected in call to CSGETE for track", fortran::I(3, itrk)));
  const bool trace = CRO.I(cro::kDebug) > 2 || CSDBUG.I(10) > 1;
  int ladder = 0;
  if (ist == 0) {
    const int cand = cshi ? *cshi : find(link(CSLINC.I(cslk::kCscf), 8), ihit);
    if (!cand && trace)
      REPORT("CSTKHI", 6, Severity::info, "No CSHI bank found - SIHI bank will be used");
    if (cand) {
      for (int k = 1; k <= 19; ++k) hit[k - 1] = k <= 3 ? float(iword(cand, k)) : zebra::bank::rword(cand, k);
      ladder = iword(cand, 2);
    } else {
      const int si = link(RCLINK.I(lk::kCD), 8);
      const int h = sihi ? sihi : find(link(si, 1), ihit);
      if (!h) {
        REPORT("CSTKHI", 1, Severity::error, fortran::format("Hit", fortran::I(7, ihit), " not found"));
        ist = -1;
      } else {
        for (int k = 1; k <= 15; ++k) hit[k - 1] = k <= 3 ? float(iword(h, k)) : zebra::bank::rword(h, k);
        ladder = iword(h, 2);
        // An r-phi hit sits where its track crosses the detector in z; a
        // hit without its SIHX keeps its own point.
        const int hx = ladder >= 100 ? 0 : sihx ? *sihx : find(link(si, 4), ihit);
        if (hx) {
          int barrel = 0;
          SILTOB(ladder, barrel);
          const float local[3] = {zebra::bank::rword(hx, 4), 0.0f, xt[21]};
          SILTOO(local, barrel, ladder, int(std::lround(xt[2])), hit + 3);
        }
      }
    }
  }
  if (ist == 0) {
    float herr = 0, tvar = 0;
    if (ladder >= 100) {
      res = rz = hit[5] - xt[5];
      herr = hit[13], tvar = xt[14];
    } else {
      float d = std::atan2(hit[4], hit[3]) - std::atan2(xt[4], xt[3]);
      if (d > fortran::pi<float>) d -= 2 * fortran::pi<float>;
      else if (d < -fortran::pi<float>) d += 2 * fortran::pi<float>;
      res = rphi = std::copysign(std::hypot(hit[3] - xt[3], hit[4] - xt[4]), d);
      herr = hit[12], tvar = xt[11];
    }
    const float e = std::sqrt(herr * herr + tvar);
    sig = e > 0 ? std::fabs(res) / e : 999.0f;
    ierr = 0;
    if (trace) {
      std::string s = fortran::format(" CSTKHI: ", fortran::I(4, itrk), fortran::I(7, ihit),
                                      fortran::I(3, int(hit[2])), fortran::X(2));
      for (int k = 3; k <= 5; ++k) s += fortran::field(fortran::F(9, 4, xt[k]));
      s += "  ";
      for (int k = 3; k <= 5; ++k) s += fortran::field(fortran::F(9, 4, hit[k]));
      s += fortran::format(fortran::X(2), fortran::F(9, 4, rphi), fortran::F(9, 4, rz));
      print_line(s);
    }
  }
  CSSAVE(-4);
}
