// Accessors of CV hits (by hit address) and tracks (by list and number)
// for the central-track processor.
#include <cstdlib>

#include "tracking/cv/detail/cvutil.hpp"

namespace {

using namespace cv::detail;

// The hit bank of sector s, link index j, chain position k; 0 when missing.
// The accessors ask for the same hits and their sector banks again and
// again: the banks' liveness is kept while the store's shape stands.
bool alive(int l) { return live_kept<10>(l); }
int link_of(int l, int j) { return j >= 1 && alive(l) && j <= IQ(l - 3) ? LQ(l - j) : 0; }

int resolve(int s, int j, int k) {
  const int lht = link_of(LCV(), 1);
  const int lhs = link_of(lht, s);
  if (!alive(lhs) || j < 1 || k < 1) return 0;
  int l = link_of(lhs, j);
  for (int i = 1; i < k && alive(l); ++i) l = LQ(l);
  return alive(l) ? l : 0;
}
int hit_bank(int addr) { return resolve((addr / 10000) % 100, (addr / 100) % 100, addr % 100); }
int bare_hit_bank(int addr) { return resolve(addr / 10000, (addr / 100) % 100, addr % 100); }

// The first bank of the previous hit on the wire; ierr -1, 1 or 0.
int previous(int addr, int& ierr) {
  const int l = hit_bank(addr);
  if (l == 0) {
    ierr = -1;
    return 0;
  }
  const int code = IQ(l + 3);
  const int s = code / 10000, w = (code / 100) % 100, h = code % 100;
  const int lhs = link(link(LCV(), 1), s);
  ierr = 1;
  if (h < 2 || !live(lhs) || w < 1 || w > IQ(lhs + 1)) return 0;
  const int lp = link(lhs, zebra::bank::iword(lhs, 3 + IQ(lhs + 1) + w) + h - 2);
  if (!live(lp)) return 0;
  ierr = 0;
  return lp;
}

bool word_ok(int l, int k) { return k >= 1 && alive(l) && k <= IQ(l - 1); }

// The track list of a type: 0 final, 1 axial, 2 stereo.
int track_list(int type) {
  const int word = type == 0 ? cvl::LCVTF : type == 1 ? cvl::LCVTA : cvl::LCVTZ;
  if (alive(L(word))) return L(word);
  return link_of(link_of(LCV(), 2), type == 0 ? 1 : type + 1);
}

}  // namespace

void CVGHDI(int iaddr, int k, int32_t& ival, int& ierr) {
  const int l = hit_bank(iaddr);
  ierr = 1;
  if (l == 0 || !word_ok(l, k)) return;
  ival = IQ(l + k);
  ierr = 0;
}

void CVGHDR(int iaddr, int k, float& rval, int& ierr) {
  const int l = hit_bank(iaddr);
  ierr = 1;
  if (l == 0 || !word_ok(l, k)) return;
  rval = Q(l + k);
  ierr = 0;
}

void CVGHDL(int iaddr, int& lhit, int& ierr) {
  lhit = hit_bank(iaddr);
  ierr = lhit == 0 ? 1 : 0;
}

void CVGHPI(int iaddr, int k, int32_t& ival, int& ierr) {
  const int lp = previous(iaddr, ierr);
  if (ierr != 0) return;
  if (!word_ok(lp, k)) {
    ierr = 1;
    return;
  }
  ival = IQ(lp + k);
}

void CVGHPR(int iaddr, int k, float& rval, int& ierr) {
  const int lp = previous(iaddr, ierr);
  if (ierr != 0) return;
  if (!word_ok(lp, k)) {
    ierr = 1;
    return;
  }
  rval = Q(lp + k);
}

void CVGETH(int n, const int32_t* iaddr, int iopt, float* xyz, float* vxyz, int& iok) {
  iok = 1;
  for (int i = 0; i < n; ++i) {
    const int l = bare_hit_bank(iaddr[i]);
    if (l == 0) {
      iok = 0;
      return;
    }
    for (int k = 0; k < 3; ++k) xyz[3 * i + k] = Q(l + 6 + k);
    if (iopt == 2) {
      const float xx = Q(l + 9), xy = Q(l + 10), yy = Q(l + 11), xz = Q(l + 12), yz = Q(l + 13), zz = Q(l + 14);
      const float m[9] = {xx, xy, xz, xy, yy, yz, xz, yz, zz};
      for (int k = 0; k < 9; ++k) vxyz[9 * i + k] = m[k];
    }
  }
}

void CVGETT(int itype, int itrk, int& ifit, float* chi, float* helix, float* cov) {
  ifit = 0;
  // The matching asks for every slot of the lists, solution by solution:
  // the banks' liveness is kept while the store's shape stands.
  if (!alive(link_of(LCV(), 2))) return;
  if (itype != 0 && itype != 1 && itype != 2 && itype != 3) return;
  const int list = track_list(itype == 3 ? 0 : itype);
  const int n = std::abs(itrk);
  if (!alive(list) || n < 1 || n > IQ(list - 3)) return;
  int l = LQ(list - n);
  if (itrk < 0 && alive(l)) l = LQ(l);
  if (!alive(l) || IQ(l - 1) < 33) return;
  ifit = IQ(l + 3);
  for (int k = 0; k < 3; ++k) chi[k] = Q(l + 31 + k);
  for (int k = 0; k < 5; ++k) helix[k] = Q(l + 11 + k);
  for (int k = 0; k < 15; ++k) cov[k] = Q(l + 16 + k);
}

void CVHITL(int id, int& nhit, int32_t* list) {
  nhit = 0;
  const int a = std::abs(id);
  int type = -1, n = 0;
  if (a >= 1 && a <= 999) type = 0, n = a;
  else if (a >= 1001 && a <= 1999) type = 1, n = a - 1000;
  else if (a >= 2001 && a <= 2999) type = 2, n = a - 2000;
  if (type < 0) return;
  const int lst = track_list(type);
  if (!live(lst) || n > nl(lst)) return;
  int l = LQ(lst - n);
  if (id < 0 && live(l)) l = LQ(l);
  if (!live(l) || nd(l) < 4) return;
  L(cvl::LCVTS) = l;
  nhit = IQ(l + 4);
  const int lh = link(l, 1);
  L(cvl::LCVTH) = lh;
  if (!live(lh) || nd(lh) < nhit) {
    report("CVHITL", 1, Severity::error, "Track hit bank not complete");
    CVKILL(2);
    return;
  }
  for (int i = 0; i < nhit; ++i) list[i] = IQ(lh + 1 + i);
}
