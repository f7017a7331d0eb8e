// OP's event assembly: the elements of all sectors in the common frame, each
// chain written as a track of the result bank CJOP with its hit words and its
// parameters at the point of closest approach.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/blocks.hpp"
#include "tracking/jet/op/op_fit.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/op/detail/op.hpp"
#include "tracking/jet/op/detail/op_merge.hpp"
#include "tracking/jet/op/op.hpp"
#include "zebra/zebra.hpp"

namespace {

// /OPDBNK/ table t (1-9), sector s.
int32_t& table(int t, int s) { return OPDBNK.I(3 + 24 * (t - 1) + s); }

void drop_sector_banks() {
  const int out = OPLPAT.I(4);
  if (out <= 0) return;
  for (int s = 1; s <= 24 && s <= jc::nl(out); ++s) {
    if (LQ(OPLPAT.I(4) - s) > 0) {
      int32_t l = LQ(OPLPAT.I(4) - s);
      MZDROP(ixstor(), l, " ");
    }
  }
}

void release() {
  OPDBNK.I(1) = 0;
  OPLPAT.I(1) = 0;
  OPLRAW.I(1) = 0;
  OPLFIN.I(1) = 0;
}

}  // namespace

void OPTRAM(int isect, const float* rin, float* rout) {
  const float c = OPCROT.R(isect), s = OPCROT.R(24 + isect);
  const float x = rin[0], y = rin[1], u = rin[2], v = rin[3];
  for (int k = 4; k < 20; ++k) rout[k] = rin[k];
  rout[0] = c * x - s * y;
  rout[1] = s * x + c * y;
  rout[2] = c * u - s * v;
  rout[3] = s * u + c * v;
}

void OPCPRO(int nt, const int32_t* count, const int32_t* flag, const float* rec, int& nout, int32_t* list) {
  nout = 0;
  for (int j = 0; j < nt; ++j) {
    if (count[j] <= 0) continue;
    bool crosses = false;
    for (int hyp = 0; hyp < (op::bit(flag[j], 16) ? 2 : 1) && !crosses; ++hyp) {
      const float* r = &rec[20 * (hyp == 0 ? j : nt + j)];
      for (int side = 0; side < 2 && !crosses; ++side) {
        int ncross = 0, code = 0;
        float xy[4];
        OPSWIN(OPCCAT.rat(1 + 4 * side), OPCCAT.rat(3 + 4 * side), r, 1, ncross, xy, code);
        crosses = code < 2 && ncross >= 1;
      }
    }
    if (crosses) list[nout++] = j + 1;
  }
}

void OPORDF(int n, const float* val, int& head, int32_t* next) { op::chain_decreasing(n, val, 1, head, next); }

void OPCROR(int n, const int* list, const float* rec, int32_t* next, float* work, int* ord) {
  if (n == 1) ord[0] = list[0];
  if (n <= 1) return;
  for (int k = 0; k < n; ++k) {
    const float* r = &rec[20 * list[k]];
    work[k] = r[0] * r[0] + r[1] * r[1];
  }
  int head = 0, k = 0;
  OPORDF(n, work, head, next);
  for (int i = head; i > 0 && k < n; i = next[i - 1]) ord[k++] = list[i - 1];
}

void OPFSHI(int isect, int iel, int iside, int irev, int room, int& n, int32_t* hits, int& code) {
  n = 0;
  code = 8;
  const int hl = isect >= 1 && isect <= 24 ? table(5, isect) : 0;
  if (hl <= 0 || iel < 1 || iel > IQ(hl)) return;
  // The element's words as the hit list holds them (within its words).
  const int first = IQ(table(6, isect) + iel - 1), count = IQ(table(7, isect) + iel - 1);
  std::vector<int32_t> own;
  for (int k = 0; k < count; ++k) {
    const int at = first - 1 + k;
    if (at >= 0 && table(8, isect) + at < table(9, isect)) own.push_back(IQ(table(8, isect) + at));
  }
  const int all = static_cast<int>(own.size());
  n = std::min(all, std::max(room, 0));
  code = n < all ? 1 : 0;
  const uint32_t side = iside != 0 ? 0u : 1u;
  for (int k = 0; k < n; ++k) {
    const int32_t w = irev != 0 ? own[all - 1 - k] : own[k];
    hits[k] = static_cast<int32_t>((static_cast<uint32_t>(w) & ~7u) | side);
  }
}

void OPTLIS(int ne, int nh, const int32_t* count, const int32_t* next, const int32_t* flag, const int* headrec,
            const float* rec, int cjop, int cjp4, int cjh4, int cjt4) {
  int ntrk = 0, pos = 0;
  for (int e = 0; e < ne; ++e) {
    if (count[e] <= 0 || (flag[e] & 3) != 0) continue;
    std::vector<int> members;
    for (int m = e; m >= 0 && static_cast<int>(members.size()) < count[e]; m = next[m] - 1) {
      members.push_back(m);
      if (next[m] <= 0) break;
    }
    const int a = members.front(), b = members.back();
    const float x_in = op::bit(flag[a], 12) ? rec[20 * a + 18] : rec[20 * a + 17];
    const float x_out = op::bit(flag[b], 12) ? rec[20 * b + 17] : rec[20 * b + 18];
    const bool reversed = x_out < x_in;
    if (reversed) std::reverse(members.begin(), members.end());
    const int start = pos;
    for (int m : members) {
      // The member's hit words in its own order or reversed.
      const uint32_t fm = static_cast<uint32_t>(flag[m]);
      const int isect = static_cast<int>((fm >> 27) & 31u), iel = static_cast<int>((fm >> 16) & 0x7FFu);
      const bool rev = op::bit(flag[m], 12) != reversed;
      int n = 0, code = 0;
      OPFSHI(isect, iel, op::bit(flag[m], 15) ? 1 : 0, rev ? 1 : 0, nh - pos, n, &IQ(cjh4 + 1 + pos), code);
      pos += n;
    }
    if (pos - start < OPCCUT.I(opc::kLenMax)) {
      for (int k = start; k < pos; ++k) IQ(cjh4 + 1 + k) = 0;
      pos = start;
      continue;
    }
    ++ntrk;
    IQ(cjop + 1 + ntrk) = pos - start;
    IQ(cjp4 + 1 + ntrk) = start + 1;
    const float* r = &rec[20 * headrec[e]];
    float* t = &Q(cjt4 + 1 + 18 * (ntrk - 1));
    float s = 0.0f;
    int code = 0;
    OPTCLO(r, r + 11, r + 5, r + 14, t, t + 11, t + 5, t + 14, s, code);
    if (code >= 4) {
      for (int k = 0; k < 17; ++k) t[k] = r[k];
      t[17] = 1e6f;
    } else {
      t[17] = 0.0f;
    }
    if (reversed) OPTFLI(t, t + 11, t + 5, t + 14);
  }
  IQ(cjop + 1) = ntrk;
  IQ(cjp4 + 1) = 300;
}

void OPMCAT(int ixdiv, int ibest, int ntot) {
  OPLFIN.clear();
  MZLINT(ixstor(), "/OPLFIN/", OPLFIN.I(1), OPLFIN.I(3), OPLFIN.I(6));
  const int out = OPLPAT.I(4);
  if (out <= 0 || jc::nl(out) < 25) return release();
  // Counts over the sectors' hit lists.
  int ne = 0, nh = 0;
  for (int s = 1; s <= 24; ++s) {
    if (table(5, s) <= 0) continue;
    ne += IQ(table(5, s));
    nh += IQ(table(9, s));
  }
  int32_t l = 0;
  if (ne == 0) {
    MZBOOK(ixdiv, l, OPLPAT.I(4), -25, "CJOP", 10, 10, 3, 2, 0);
    drop_sector_banks();
    return release();
  }
  MZBOOK(ixdiv, l, OPLPAT.I(4), -25, "CJOP", 10, 10, ne + 3, 2, 0);
  OPLFIN.I(3) = l;
  // The event's element arrays, kept here while the sector banks go.
  std::vector<float> rec(40 * ne, 0.0f);
  std::vector<int32_t> count(ne, 0), next(ne, 0), flag(ne, 0);
  std::vector<int> candidates;
  int offset = 0;
  for (int s = 1; s <= 24; ++s) {
    const int hl = table(5, s);
    if (hl <= 0) continue;
    const int nt = IQ(hl);
    const int optp = table(1, s);
    // Chain heads whose circle crosses a side of the sector.
    std::vector<int32_t> crossing(nt);
    int ncross = 0;
    OPCPRO(nt, &IQ(table(2, s)), &IQ(table(4, s)), &Q(optp + 1), ncross, crossing.data());
    for (int k = 0; k < ncross; ++k) candidates.push_back(offset + crossing[k] - 1);
    for (int j = 0; j < nt; ++j) {
      const int e = offset + j;
      count[e] = IQ(table(2, s) + j);
      const int succ = IQ(table(3, s) + j);
      next[e] = succ > 0 ? succ + offset : 0;
      int32_t f = IQ(table(4, s) + j);
      f = static_cast<int32_t>((static_cast<uint32_t>(f) & 0xFFFFu) | (static_cast<uint32_t>(j + 1) & 0x7FFu) << 16 |
                               static_cast<uint32_t>(s) << 27);
      flag[e] = f;
      const float* r1 = &Q(optp + 1 + 20 * j);
      const float* r2 = &Q(optp + 1 + 20 * (nt + j));
      if (count[e] == 0) {
        for (int k = 17; k < 20; ++k) rec[20 * e + k] = r1[k];
        if (op::bit(f, 16))
          for (int k = 17; k < 20; ++k) rec[20 * (ne + e) + k] = r2[k];
      } else {
        OPTRAM(s, r1, &rec[20 * e]);
        if (op::bit(f, 16)) OPTRAM(s, r2, &rec[20 * (ne + e)]);
      }
    }
    offset += nt;
    for (int t = 1; t <= 4; ++t) table(t, s) = 0;
  }
  // Links and joins across sectors, candidates outermost first.
  op::Stage st;
  st.ne = ne;
  st.rec = rec;
  st.count = count;
  st.next = next;
  st.flag = flag;
  {
    const int nc = static_cast<int>(candidates.size());
    std::vector<int32_t> nxt(nc), ord(nc);
    std::vector<float> work(nc);
    OPCROR(nc, candidates.data(), rec.data(), nxt.data(), work.data(), ord.data());
    candidates.assign(ord.begin(), ord.end());
  }
  if (candidates.size() > 1) {
    op::OPCMCA(st, candidates);
    op::OPSMER(st, candidates);
  }
  std::vector<int> headrec;
  op::OPLARO(st, headrec);
  rec = st.rec;
  count = st.count;
  next = st.next;
  flag = st.flag;
  // The cross-sector work banks under CJOP.
  MZBOOK(ixdiv, l, OPLFIN.I(3), -7, "OPLC", 0, 0, 67 * ne, 2, 0);
  MZBOOK(ixdiv, l, OPLFIN.I(3), -8, "OPTC", 0, 0, 40 * ne, 3, -1);
  for (int k = 0; k < 40 * ne; ++k) Q(l + 1 + k) = rec[k];
  MZBOOK(ixdiv, l, OPLFIN.I(3), -9, "OPFC", 0, 0, 3 * ne, 2, 0);
  for (int e = 0; e < ne; ++e) {
    IQ(l + 1 + e) = count[e];
    IQ(l + 1 + ne + e) = next[e];
    IQ(l + 1 + 2 * ne + e) = flag[e];
  }
  int nc = 0;
  for (int e = 0; e < ne; ++e) nc += count[e] > 0;
  MZBOOK(ixdiv, l, OPLFIN.I(3), -1, "CJP4", 0, 0, nc + 1, 2, 0);
  MZBOOK(ixdiv, l, OPLFIN.I(3), -2, "CJH4", 0, 0, nh, 2, 0);
  MZBOOK(ixdiv, l, OPLFIN.I(3), -3, "CJT4", 0, 0, 18 * nc, 3, 0);
  const int cjop = OPLFIN.I(3);
  const int cjp4 = jc::link(cjop, 1), cjh4 = jc::link(cjop, 2), cjt4 = jc::link(cjop, 3);
  OPTLIS(ne, nh, count.data(), next.data(), flag.data(), headrec.data(), rec.data(), cjop, cjp4, cjh4, cjt4);
  const int ntrk = IQ(cjop + 1);
  IQ(cjop + ntrk + 2) = ibest;
  IQ(cjop + ntrk + 3) = ntot;
  drop_sector_banks();
  release();
}
