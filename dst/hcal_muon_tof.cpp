// TOF, HCAL and MUON blocks: one per barrel time-of-flight hit, per merged
// hadron-calorimeter cluster and per matched muon candidate.
#include <cmath>

#include "blocks.hpp"
#include "dst.hpp"
#include "framework.hpp"
#include "qg.hpp"
#include "zebra.hpp"

namespace {

constexpr float kTwoPi = 6.2831855f;

int down(int l, int j) { return l > 0 && j >= 1 && j <= IQ(l - 2) ? LQ(l - j) : 0; }
int nd(int l) { return l > 0 ? IQ(l - 1) : 0; }
float rword(int l, int k) { return l > 0 && k >= 1 && k <= nd(l) ? Q(l + k) : 0.0f; }
int32_t iword(int l, int k) { return l > 0 && k >= 1 && k <= nd(l) ? IQ(l + k) : 0; }

template <int NI, int NR>
struct Words {
  int32_t iw[NI] = {};
  float rw[NR] = {};
  void I(int pos, int32_t v) {
    if (pos >= 1 && pos <= NI) iw[pos - 1] = v;
  }
  void R(int pos, float v) {
    if (pos >= 1 && pos <= NR) rw[pos - 1] = v;
  }
  void store(const char* type, int n, int ni, int nr) {
    int a, b;
    QGSBLK(type, n, ni, iw, a, nr, rw, b);
  }
};

// Real word k of a merged cluster bank: after the N1 integer words.
float cluster_real(int l, int k) { return rword(l, 1 + iword(l, 1) + k); }

}  // namespace

void QGTOF() {
  int ltb = RCLINK.I(29);
  int n = 0;
  for (int h = down(ltb, 1), guard = 0; h > 0 && guard < 100000; h = LQ(h), ++guard) {
    Words<1, 8> w;
    w.I(QGTIPA.JTFLAG, iword(h, 2));
    w.R(QGTRPA.JTMULT, rword(h, 15));
    w.R(QGTRPA.JTDMUL, rword(h, 16));
    w.R(QGTRPA.JTTHET, rword(h, 4));
    w.R(QGTRPA.JTDTHE, rword(h, 5));
    w.R(QGTRPA.JTPHI, rword(h, 6));
    w.R(QGTRPA.JTTOF, rword(h, 9) * 0.001f);
    w.R(QGTRPA.JTDTOF, rword(h, 10) * 0.001f);
    w.R(QGTRPA.JTDTHT, rword(h, 46));
    w.store("TOF ", ++n, QGTIPA.NTI, QGTRPA.NTR);
    h = down(RCLINK.I(29), 1);
    for (int k = 1; k < n && h > 0; ++k) h = LQ(h);
  }
}

void QGTQUA(int32_t flag) {
  auto bit = [&](int v) { return (flag & v) != 0; };
  QGQTOF.I(1) = !bit(4) && !bit(16) ? 1 : 0;
  QGQTOF.I(2) = !bit(8) && !bit(32) ? 1 : 0;
  QGQTOF.I(3) = QGQTOF.I(1) == 1 && QGQTOF.I(2) == 1 ? 1 : 0;
  QGQTOF.I(4) = bit(256) ? 1 : 0;
  QGQTOF.I(5) = bit(512) ? 1 : 0;
  QGQTOF.I(6) = bit(1024) ? 1 : 0;
}

void QGHCAL() {
  int lhm = RCLINK.I(38);
  if (lhm <= 0) return;
  for (int i = 1; i <= IQ(lhm - 2); ++i) {
    lhm = RCLINK.I(38);
    int l = LQ(lhm - i);
    if (l <= 0) continue;
    QGLINT.I(4) = l;
    Words<10, 16> w;
    w.I(QGHIPA.JHSOUR, iword(l, 6));
    w.I(QGHIPA.JHNTOW, iword(l, 7));
    w.I(QGHIPA.JHNL14, iword(l, 8));
    w.I(QGHIPA.JHNL58, iword(l, 9));
    w.I(QGHIPA.JHNL90, iword(l, 10));
    w.I(QGHIPA.JHNSTR, iword(l, 11));
    w.I(QGHIPA.JHTWBT, iword(l, 12));
    const int r[16] = {QGHRPA.JHE,    QGHRPA.JHDE,   QGHRPA.JHTHET, QGHRPA.JHDTHE, QGHRPA.JHPHI,  QGHRPA.JHDPHI,
                       QGHRPA.JHTHE1, QGHRPA.JHTHE2, QGHRPA.JHPHI1, QGHRPA.JHPHI2, QGHRPA.JHFIN1, QGHRPA.JHET,
                       QGHRPA.JHES,   QGHRPA.JHEUNC, QGHRPA.JHDYSC, QGHRPA.JHDXSC};
    for (int k = 0; k < 16; ++k) w.R(r[k], cluster_real(l, k + 1));
    w.store("HCAL", i, QGHIPA.NHI, QGHRPA.NHR);
  }
}

void QGMUON() {
  int n = 0;
  int lmm = RCLINK.I(41);
  for (int m = down(lmm, 1), guard = 0; m > 0 && guard < 100000; ++guard) {
    QGLINT.I(4) = m;
    Words<18, 19> w;
    if (RCLINK.I(17) > 0) {
      int imct = 0, kase = 0;
      QGMMMC(m, imct, kase);
      w.I(QGMIPA.JMIMCT, imct);
      w.I(QGMIPA.JMCASE, kase);
      m = QGLINT.I(4);
    }
    w.I(QGMIPA.JMSOUR, 24576);
    w.I(QGMIPA.JMKODE, iword(m, 1));
    w.I(QGMIPA.JMNMBH, iword(m, 2));
    w.I(QGMIPA.JMFITZ, iword(m, 3));
    w.I(QGMIPA.JMNEXZ, iword(m, 5));
    w.I(QGMIPA.JMNEYZ, iword(m, 6));
    w.I(QGMIPA.JMNHST, iword(m, 7));
    w.I(QGMIPA.JMNDOF, iword(m, 10));
    w.R(QGMRPA.JMCHMB, rword(m, 11));
    w.R(QGMRPA.JMCIXZ, rword(m, 12));
    w.R(QGMRPA.JMCIYZ, rword(m, 13));
    w.R(QGMRPA.JMX, rword(m, 14));
    w.R(QGMRPA.JMY, rword(m, 15));
    w.R(QGMRPA.JMZ, rword(m, 16));
    w.R(QGMRPA.JMDX, rword(m, 20));
    w.R(QGMRPA.JMDY, rword(m, 21));
    w.R(QGMRPA.JMDZ, rword(m, 22));
    float phi = rword(m, 26);
    w.R(QGMRPA.JMPHI, phi < 0.0f ? phi + kTwoPi : phi);
    w.R(QGMRPA.JMDPHI, rword(m, 27));
    w.R(QGMRPA.JMMTHE, rword(m, 28));
    w.R(QGMRPA.JMDCOT, rword(m, 29));
    w.R(QGMRPA.JMCOXY, rword(m, 30));
    for (int link : {4, 6}) {
      int la = down(m, link), lc = down(la, 1);
      if (lc <= 0) continue;
      w.I(QGMIPA.JMIHCA, IQ(lc - 5));
      w.I(QGMIPA.JMHNBY, static_cast<int32_t>(rword(la, 11)));
      w.R(QGMRPA.JMCHHB, rword(la, 10));
    }
    int la = down(m, 5);
    int lhm = RCLINK.I(38);
    if (down(la, 1) > 0 && lhm > 0)
      for (int i = 1; i <= IQ(lhm - 2); ++i) {
        int l = LQ(lhm - i);
        if (l <= 0 || iword(l, 6) != 2048 || cluster_real(l, 1) <= 0.001f) continue;
        if (std::fabs(rword(la, 1) - static_cast<float>(iword(l, 11))) < 0.001f &&
            std::fabs(rword(la, 4) - cluster_real(l, 3)) < 0.001f && std::fabs(rword(la, 6) - cluster_real(l, 5)) < 0.001f) {
          w.R(QGMRPA.JMCHHB, rword(la, 10));
          w.I(QGMIPA.JMIHCA, IQ(l - 5));
        }
      }
    w.store("MUON", ++n, QGMIPA.NMI, QGMRPA.NMR);
    m = down(RCLINK.I(41), 1);
    for (int k = 0; k < n && m > 0; ++k) m = LQ(m);
  }
}

// Monte-Carlo truth of a muon candidate's hits: the hit-by-hit matching
// against the simulation's muon truth banks is not built yet, so no
// candidate is matched.
void QGMMMC(int, int& imct, int& kase) {
  imct = 0;
  kase = 0;
}
