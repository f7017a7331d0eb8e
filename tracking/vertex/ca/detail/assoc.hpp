// The frame the association routines share: the histogram directory, the
// track loop with its checks, the booking, counting and sorting of the
// association chains.
#pragma once
#include <string>

#include "fortran/format.hpp"
#include "hbook/hbook.hpp"
#include "tracking/vertex/ce/ce.hpp"
#include "tracking/vertex/ce/ceutil.hpp"

namespace ca::detail {

using namespace ce::detail;

struct Angles {
  float x, y, z, r, d, th, ph, thp, php;
};
inline Angles angles_of(int lp) {
  Angles a{};
  CEXDAT(lp, a.x, a.y, a.z, a.r, a.d, a.th, a.ph, a.thp, a.php);
  return a;
}

// One track of the set: its summary and identification bank, looked up
// again from the set's top bank whenever needed (banks may move).
class Track {
 public:
  int ltrk() const { return link(CELINK.I(1), i_); }
  int ltti() const { return link(ltrk(), ctts::kLinkTI); }
  int lsub(int j) const { return link(ltti(), j); }
  void set(int i) { i_ = i; }

  // A 7-word REAL bank at link -jlink of the identification bank (sup = 0)
  // or of bank sup, with the object and the point at the given reference
  // links.
  int book_links(int jlink, const char* name, int nlinks, int obj, int pnt, int obj_link, int pnt_link) {
    int32_t sup = ltti();
    return lift(sup, jlink, name, nlinks, obj, pnt, obj_link, pnt_link);
  }
  int book_under(int sup_bank, int jlink, const char* name, int nlinks, int obj, int pnt, int obj_link,
                 int pnt_link) {
    int32_t sup = sup_bank;
    return lift(sup, jlink, name, nlinks, obj, pnt, obj_link, pnt_link);
  }
  // The electromagnetic header: two structural links, no data.
  void book_ec(const char* name) {
    int32_t sup = ltti(), l = 0;
    MZBOOK(ixevent(), l, sup, -ctti::kLinkEm, name, 2, 2, 0, 2, 0);
  }
  // Counts the chain at link -jlink of the identification bank (of its
  // sub-bank at link -sub when sub > 0) into word `word`, sorted by
  // decreasing weight.
  void finish(int jlink, int word, int sub = 0) {
    const int lsup = sub > 0 ? lsub(sub) : ltti();
    if (!live(lsup) || !live(ltti())) return;
    const int n = zebra::bank::chain_length(link(lsup, jlink));
    IQ(ltti() + word) = n;
    if (n > 1) {
      ZSORT(ixstor(), LQ(lsup - jlink), 7);
      ZTOPSY(ixstor(), LQ(lsup - jlink));
    }
  }

 private:
  int lift(int32_t& sup, int jlink, const char* name, int nlinks, int obj, int pnt, int obj_link, int pnt_link) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, sup, -jlink, name, nlinks, 0, ctas::kWords, 3, 0);
    if (obj_link > 0) LQ(l - obj_link) = obj;
    if (pnt_link > 0) LQ(l - pnt_link) = pnt;
    return l;
  }
  int i_ = 0;
};

// The routine's frame: directory, track count, messages.
class Frame {
 public:
  Frame(const char* dir, int hist_word, const char* routine) : routine_(routine) {
    hists_ = CCE.I(hist_word) == 1;
    if (hists_) HCDIR(dir, " ");
    n = iw(CELINK.I(1), 1);
    if (n <= 0) REPORT(routine_, 1, Severity::info, "No CT (or CF) tracks found");
  }
  bool ok() const { return n > 0; }
  // Track i of the set, when it has a summary, a fit and an
  // identification bank.
  bool track(int i, Track& t) {
    t.set(i);
    const int top = CELINK.I(1);
    const int ltrk = i <= nl(top) ? link(top, i) : 0;
    if (!live(ltrk)) {
      REPORT(routine_, 2, Severity::warning, fortran::format("No CTTS bank found for track ", fortran::I(3, i)));
      return false;
    }
    return iw(ltrk, ctts::kFit) >= 0 && live(t.ltti()) && nd(t.ltti()) >= 13;
  }
  void fill1(int id, double x) const {
    if (hists_) HF1(id, static_cast<float>(x), 1);
  }
  void fill2(int id, double x, double y) const {
    if (hists_) HF2(id, static_cast<float>(x), static_cast<float>(y), 1);
  }
  int n = 0;

 private:
  const char* routine_;
  bool hists_ = false;
};

}  // namespace ca::detail
