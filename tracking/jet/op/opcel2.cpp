// OP's second pass over a sector: the elements' points moved by the
// bunchlet offset and the sector's hit list CJHL.
#include <cstdint>
#include <vector>

#include "framework/blocks.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/op/detail/op.hpp"
#include "tracking/jet/op/detail/op_merge.hpp"
#include "tracking/jet/op/op.hpp"
#include "zebra/zebra.hpp"

namespace {
void clear_hit_list_words() {
  for (int k = 14; k <= 18; ++k) OPMBNK.I(k) = 0;
}
}  // namespace

void OPYBT0(int nt, float offset, const int32_t* f, const int32_t* flag, float* y) {
  for (int e = 0; e < nt; ++e) {
    const float d = op::bit(flag[e], 15) ? -offset : offset;
    for (int k = 0; k < f[3 * e] - f[3 * e + 1] + 1; ++k) {
      float& v = y[f[3 * e + 2] - 1 + k];
      if (v < 1e11f) v += d;
    }
  }
}

void OPCEL2(int isect, float offset, int ixdiv) {
  const int out = OPLPAT.I(4);
  const int cjps = isect >= 1 && isect <= 24 ? jc::link(out, isect) : 0;
  const int nt = jc::word(cjps, 2);
  if (OPMBNK.I(1) == 0) {
    OPMBNK.clear();
    MZLINT(ixstor(), "/OPMBNK/", OPMBNK.I(1), OPMBNK.I(3), OPMBNK.I(18));
  }
  if (nt <= 0 || jc::link(cjps, 1) <= 0 || jc::link(cjps, 6) <= 0 || jc::link(cjps, 8) <= 0 ||
      jc::link(cjps, 9) <= 0) {
    for (int k = 3; k <= 18; ++k) OPMBNK.I(k) = 0;
    clear_hit_list_words();
    return;
  }
  const int nh = jc::word(cjps, 1), npt = jc::word(cjps, 4);
  const int ti = jc::link(cjps, 1);
  const int c = ti + 1 + nh + 159 + npt;  // rules
  const int e = c + 2 * npt;               // hit numbers
  const int f = e + npt;                    // element table
  const int xy = jc::link(cjps, 6);
  OPMBNK.I(3) = jc::link(cjps, 7);
  const int per[4] = {4, 30, 20, 10};
  OPMBNK.I(4) = OPMBNK.I(3) > 0 ? OPMBNK.I(3) + 1 : 0;
  for (int k = 5; k <= 8; ++k) OPMBNK.I(k) = OPMBNK.I(3) > 0 ? OPMBNK.I(k - 1) + per[k - 5] * nt : 0;
  OPMBNK.I(9) = jc::link(cjps, 8);
  const int fc = jc::link(cjps, 9);
  for (int k = 0; k < 3; ++k) OPMBNK.I(10 + k) = fc + 1 + k * nt;
  const int cjds = jc::link(OPLPAT.I(3), isect);
  const int cjdw = jc::link(cjds, 1);
  OPLRAW.I(3) = cjdw > 0 ? cjdw + 1 : 0;
  OPYBT0(nt, offset, &IQ(f), &IQ(OPMBNK.I(12)), &Q(xy + 1 + npt));
  const int cjto = jc::link(cjps, 3);
  const int ns2 = jc::word(cjps, 3);
  // The stagger estimates and weights (zero without the end tables).
  std::vector<int32_t> est(nt, 0), wgt(nt, 0);
  if (cjto > 0 && jc::nd(cjto) >= 18 * ns2 && ns2 >= nt)
    for (int k = 0; k < nt; ++k) est[k] = IQ(cjto + 1 + 13 * ns2 + k), wgt[k] = IQ(cjto + 1 + 14 * ns2 + k);
  const int gz = f + npt * 3 / 8 + 2;  // the z use flags after the element table
  OPFIT2(nt, &IQ(f), wgt.data(), &IQ(c), &Q(xy + 1), &Q(xy + 1 + npt), &Q(xy + 1 + 2 * npt), &IQ(gz),
         &Q(xy + 1 + 3 * npt), &Q(OPMBNK.I(9) + 1), &IQ(OPMBNK.I(12)));
  // The sector's links and joins, in the outer-end and inner-end lists.
  if (nt > 1 && cjto > 0) {
    const int optp = OPMBNK.I(9);
    op::Stage st;
    st.ne = nt;
    st.rec.assign(&Q(optp + 1), &Q(optp + 1) + 40 * nt);
    st.count.assign(&IQ(OPMBNK.I(10)), &IQ(OPMBNK.I(10)) + nt);
    st.next.assign(&IQ(OPMBNK.I(11)), &IQ(OPMBNK.I(11)) + nt);
    st.flag.assign(&IQ(OPMBNK.I(12)), &IQ(OPMBNK.I(12)) + nt);
    std::vector<int> outer(nt), inner(nt), lista, listb;
    for (int k = 0; k < nt; ++k) outer[k] = IQ(f + 3 * k), inner[k] = IQ(f + 3 * k + 1);
    for (int k = 0; k < jc::word(cjps, 5); ++k) lista.push_back(IQ(cjto + 1 + 16 * ns2 + k) - 1);
    for (int k = 0; k < jc::word(cjps, 6); ++k) listb.push_back(IQ(cjto + 1 + 17 * ns2 + k) - 1);
    op::OPSMCA(st, lista, listb, outer, inner);
    op::OPSMER(st, listb);
    for (int k = 0; k < 40 * nt; ++k) Q(optp + 1 + k) = st.rec[k];
    for (int k = 0; k < nt; ++k) {
      IQ(OPMBNK.I(10) + k) = st.count[k];
      IQ(OPMBNK.I(11) + k) = st.next[k];
      IQ(OPMBNK.I(12) + k) = st.flag[k];
    }
  }
  OPLLRA(nt, &Q(OPMBNK.I(9) + 1), &IQ(OPMBNK.I(10)), &IQ(OPMBNK.I(11)), &IQ(OPMBNK.I(12)), est.data(), wgt.data());
  // The hit list: its room from the element table.
  int npts = 0;
  OPHASS(nt, &IQ(f), npts);
  int32_t l = 0, sup = cjps;
  MZBOOK(ixdiv, l, sup, -10, "CJHL", 0, 0, npts + 2 + 2 * nt, 2, 0);
  OPMBNK.I(13) = l;
  OPMBNK.I(14) = l + 1;
  OPMBNK.I(15) = l + 2;
  OPMBNK.I(16) = l + 2 + nt;
  OPMBNK.I(17) = l + 2 + 2 * nt;
  OPMBNK.I(18) = l + 2 + 2 * nt + npts;
  // Indices again: the booking may have moved the banks.
  const int cjps2 = jc::link(OPLPAT.I(4), isect);
  const int ti2 = jc::link(cjps2, 1);
  const int c2 = ti2 + 1 + nh + 159 + npt, e2 = c2 + 2 * npt, f2 = e2 + npt;
  const int flag = jc::link(cjps2, 9) + 1 + 2 * nt;
  const int dw = OPLRAW.I(3) > 0 ? jc::link(jc::link(OPLPAT.I(3), isect), 1) : 0;
  IQ(OPMBNK.I(14)) = nt;
  OPHTLS(isect, dw > 0 ? &IQ(dw + 1) : nullptr, dw > 0 ? jc::nd(dw) : 0, &IQ(f2), &IQ(e2), &IQ(c2), nt, &IQ(flag),
         npts, &IQ(OPMBNK.I(15)), &IQ(OPMBNK.I(16)), &IQ(OPMBNK.I(17)));
  IQ(OPMBNK.I(18)) = npts;
}

void OPHASS(int nt, const int32_t* f, int& npts) {
  npts = 0;
  for (int k = 0; k < nt; ++k) {
    const int n = f[3 * k] - f[3 * k + 1] + 1;
    if (n > 0) npts += n;
  }
}

void OPHTLS(int isect, const int32_t* cjdw, int ndw, const int32_t* f, const int32_t* e, const int32_t* c, int nt,
            const int32_t* flag, int& npts, int32_t* ifirst, int32_t* ncount, int32_t* list) {
  const int room = npts;
  int pos = 0;
  for (int k = 0; k < nt; ++k) {
    ifirst[k] = pos + 1;
    int count = 0;
    const int w1 = f[3 * k], wl = f[3 * k + 1], p = f[3 * k + 2] - 1;
    const int side = op::bit(flag[k], 15) ? 0 : 1;
    // From the innermost wire out; one word per point with a hit.
    for (int wire = wl; wire <= w1 && pos < room; ++wire) {
      const int pt = p + (w1 - wire);
      if (c[pt] == 0) continue;
      const int digit = (wire >= 1 && wire <= ndw ? cjdw[wire - 1] : 0) + e[pt];
      list[pos] = static_cast<int32_t>(static_cast<uint32_t>(side) | (static_cast<uint32_t>(isect) << 3) |
                                       (static_cast<uint32_t>(digit & 0x1FFF) << 9) |
                                       (static_cast<uint32_t>(wire & 0xFF) << 23));
      ++pos, ++count;
    }
    ncount[k] = count;
  }
  npts = pos;
}
