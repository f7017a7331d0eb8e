// The event classification: the selections of the package set the bits of
// EVTY and EVT2, the summary bits follow from masks, and the words go into
// the header, the event top bank and the GNRL block with its copy.
#include <cstdint>

#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "physics/leptons/leptons.hpp"
#include "physics/selection/classify.hpp"
#include "physics/selection/hi.hpp"
#include "physics/selection/lumisw.hpp"
#include "physics/selection/selection.hpp"
#include "physics/selection/selections.hpp"
#include "physics/selection/vimsel.hpp"
#include "zebra/bank_reads.hpp"

namespace selection {

Classifiers default_classifiers() {
  return {RBABFD,
          RTRGFD,
          RBABSW,
          RSWPRE,
          // The lepton-pair processor's event-class word of this event.
          [] { return LLCODE(); },
          RGAM,
          RSPTRG,
          RGTOEM,
          RGEM,
          QVPHOT,
          RHLSEL,
          RTWOPH,
          RHSEL,
          RMHSEL,
          RL2MHS,
          RTRIGS,
          RTETRG,
          VIMSEL,
          HIELIN,
          QVUTGG,
          QVGGSE,
          QVFUGG,
          QVNRMH,
          QVWWSE};
}

Classifiers& classifiers() {
  static Classifiers c = default_classifiers();
  return c;
}

}  // namespace selection

void QVFYZS(int32_t& me, int32_t& m2, int32_t& mf) {
  me = int32_t(0x7480FF88u), m2 = int32_t(0x9FFFAF00u), mf = int32_t(0x7A000000u);
}

void QVFYZT(int32_t& me, int32_t& m2, int32_t& mf) {
  me = int32_t(0x10010007u), m2 = int32_t(0x20000000u), mf = int32_t(0x04204010u);
}

void QVOPTR(int& flag) { flag = CRO.I(cro::kEvent) % 100 == 47; }

namespace {

constexpr int kEvty = 28, kEvt2 = 29;  // /CRO/ words; header words 13 and 14

void set(int word, int bit, bool on = true) {
  if (on) CRO.I(word) = int32_t(uint32_t(CRO.I(word)) | (1u << (bit - 1)));
}
void E(int bit, bool on = true) { set(kEvty, bit, on); }
void T(int bit, bool on = true) { set(kEvt2, bit, on); }
bool has(int word, int bit) { return (uint32_t(CRO.I(word)) >> (bit - 1)) & 1u; }

void store(int pos, int32_t v, int code) {
  int nimov = 0, nrmov = 0;
  QGSWRD("GNRL", 1, pos, v, nimov, 0, 0.0f, nrmov);
  if (nimov != 1 || nrmov != 0)
    REPORT("QVEVTY", code, Severity::error,
           fortran::format(" Error writing to GNRL block: NIMOV=", fortran::I(3, nimov), " NRMOV=",
                           fortran::I(3, nrmov)));
}

void classify() {
  const selection::Classifiers& s = selection::classifiers();
  int f1 = 0, f2 = 0, f3 = 0, f4 = 0, f5 = 0;
  s.rbabfd(f1, f2, f3);
  E(1, f1), E(2, f2), E(3, f3);
  int fdtr = 0;
  s.rtrgfd(fdtr);
  E(17, fdtr);
  f1 = f2 = f3 = f4 = f5 = 0;
  s.rbabsw(f1, f2, f3, f4, f5);
  T(4, f1), T(5, f2), T(6, f3), T(7, f4), T(8, f5);
  int pre = 0;
  s.rswpre(pre);
  T(30, pre);

  const uint32_t w = uint32_t(s.lepton_class());
  auto bit = [w](int n) { return bool((w >> (n - 1)) & 1u); };
  E(4, bit(1) || bit(2) || bit(3));
  E(5, bit(5)), E(6, bit(6)), E(18, bit(8)), E(19, bit(9)), E(20, bit(10)), E(21, bit(11)), E(7, bit(12));
  T(18, bit(15));

  int a = 0, b = 0, c = 0, d = 0;
  s.rgam(a, b, c, d);
  E(8, a), E(9, b), E(22, c), E(23, d);
  int gstr = 0;
  s.rsptrg(gstr, c);
  E(14, gstr);
  int g1 = 0, g2 = 0, g3 = 0;
  s.rgtoem(g1, g2, g3);
  E(25, g1), E(26, g2), E(28, g3);
  const bool e24 = g1 && !c && !d;
  E(24, e24);
  int m = 0;
  s.rgem(m);
  E(27, m);
  E(30, g1 && g2 && !d);
  if ((m || a || e24) && !has(kEvty, 5) && !c) T(31, s.qvphot());
  E(31, g1 && g2 && g3);

  int h1 = 0, h2 = 0, h3 = 0;
  s.rhlsel(h1, h2, h3);
  E(10, h1), E(11, h2), E(15, h3);
  int twop = 0;
  s.rtwoph(twop);
  E(12, twop);
  int higs = 0;
  s.rhsel(higs);
  E(13, higs);
  E(16, s.rmhsel(0));
  T(19, s.rl2mhs(0));
  int trig = 0;
  s.rtrigs(trig);
  E(29, trig);
  int tetr = 0;
  s.rtetrg(tetr);
  T(9, tetr);

  T(29, selection::trigger(161) == 1);
  T(20, selection::trigger(310) == 1);
  T(32, selection::trigger(200) == 1);

  int loose = 0, tight = 0;
  s.vimsel(loose, tight);
  T(10, loose & 1), T(11, loose & 2), T(12, loose & 4), T(13, tight > 0);
  int r = 0;
  s.hielin(r);
  T(14, r == 1 || r == 2), T(15, r == 2);
  T(17, s.qvutgg());
  T(16, s.qvggse() || s.qvfugg());
  int n1 = 0, n2 = 0;
  s.qvnrmh(n1, n2);
  T(22, n1), T(23, n2);
  int mask = 0, ierr = 0;
  s.qvwwse(mask, ierr);
  for (int k = 0; k < 5; ++k) T(24 + k, (mask >> k) & 1);
  int optr = 0;
  QVOPTR(optr);
  T(21, optr);
}

}  // namespace

void QVEVTY() {
  namespace zb = zebra::bank;
  if (RCNTRL.I(rc::kUpdate) != 1) return;
  const int lqg = qg::header();
  if (lqg <= 0) return;
  if (qg::header_version() <= 306) {
    REPORT("QVEVTY", 1, Severity::warning, "No valid DST. Event type NOT updated.");
    return;
  }
  CRO.I(kEvty) = CRO.I(kEvt2) = 0;
  if (const int lrev = RCLINK.I(lk::kREV); lrev > 0 && zb::nd(lrev) >= 14) IQ(lrev + 13) = IQ(lrev + 14) = 0;
  QGFUNS();

  classify();

  static int32_t mes, m2s, mfs, met, m2t, mft;
  static const bool masks = (QVFYZS(mes, m2s, mfs), QVFYZT(met, m2t, mft), true);
  (void)masks;
  const int32_t fity = CRO.I(selection::kFilterWord);
  if ((CRO.I(kEvty) & mes) || (CRO.I(kEvt2) & m2s) || (fity & mfs)) T(1);
  if ((CRO.I(kEvty) & met) || (CRO.I(kEvt2) & m2t) || (fity & mft)) T(2);
  E(32, has(kEvt2, 1) || has(kEvt2, 2));

  const int32_t evty = CRO.I(kEvty), evt2 = CRO.I(kEvt2);
  if (const int lrev = RCLINK.I(lk::kREV); lrev > 0 && zb::nd(lrev) >= 14) IQ(lrev + 13) = evty, IQ(lrev + 14) = evt2;
  store(QGGIPA.JGEVTY, evty, 2);
  store(QGGIPA.JGEVT2, evt2, 3);

  // The copy of the GNRL block in the bank that follows it.
  const int lqg2 = qg::header();
  const int lgn = lqg2 > 0 ? zb::down(lqg2, 1) : 0;
  const int next = zb::live(lgn) ? LQ(lgn) : 0;
  if (!zb::live(next)) return;
  const int pos[2] = {QGGIPA.JGEVTY, QGGIPA.JGEVT2};
  const int32_t val[2] = {evty, evt2};
  for (int k = 0; k < 2; ++k)
    if (pos[k] >= 1 && 1 + pos[k] <= zb::nd(next)) IQ(next + 1 + pos[k]) = val[k];
}
