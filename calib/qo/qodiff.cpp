// Difference vectors and structure merging: the walk order of a structure,
// building and applying difference vectors, merging partial structures, and
// the word types a bank's I/O characteristic gives.
#include <algorithm>
#include <map>

#include "calib/qo/detail/qo_internal.hpp"
#include "framework/blocks.hpp"
#include "zebra/zebra.hpp"

using namespace qo;

namespace {

void fail(const char* routine, int code) {
  QOFLAG.I(qoflag::kError) = code;
  QOREPT(routine, code, "ERROR");
}

bool live(int l) { return l > 0 && zebra::is_live(ixstor(), l); }

// The decoded characteristic of a bank.
bool decode(int l, zebra::IoDesc& d) {
  if (!live(l)) return false;
  d = zebra::bank_ioch(ixstor(), l);
  return d.valid && !d.sectors.empty();
}

bool same_desc(const zebra::IoDesc& a, const zebra::IoDesc& b) {
  if (a.repeat != b.repeat || a.sectors.size() != b.sectors.size()) return false;
  for (std::size_t i = 0; i < a.sectors.size(); ++i)
    if (a.sectors[i].type != b.sectors[i].type || a.sectors[i].count != b.sectors[i].count) return false;
  return true;
}

}  // namespace

namespace qo {

std::vector<Node> walk(int top) {
  std::vector<Node> out;
  struct Frame {
    int bank;
    int link;  // next structural link to follow (counting down), 0: go on along the chain
    std::vector<int> place;
    int index;  // position in its linear chain
  };
  std::vector<Frame> st;
  auto enter = [&](int l, std::vector<int> place, int index) {
    std::vector<int> p = place;
    p.push_back(index);
    out.push_back({l, static_cast<int>(st.size()), p});
    st.push_back({l, IQ(l - 2), std::move(place), index});
  };
  if (!live(top)) return out;
  enter(top, {0}, 1);
  long guard = 0;
  while (!st.empty() && ++guard < 10000000) {
    Frame& f = st.back();
    if (f.link > 0) {
      int j = f.link--;
      int c = LQ(f.bank - j);
      if (live(c)) {
        // place of the child chain: the parent's place, then the link number
        std::vector<int> parent_place = f.place;
        parent_place.push_back(f.index);
        parent_place.push_back(j);
        enter(c, parent_place, 1);
      }
      continue;
    }
    int next = LQ(f.bank);
    std::vector<int> place = f.place;
    int index = f.index + 1;
    st.pop_back();
    if (live(next) && out.size() < 1000000) enter(next, place, index);
  }
  return out;
}

std::vector<int> word_types(int l, bool& ok) {
  ok = false;
  std::vector<int> types;
  zebra::IoDesc d;
  if (!decode(l, d)) return types;
  int nd = IQ(l - 1);
  types.assign(nd + 1, 0);
  auto data = [&](int i) { return IQ(l + i); };
  int pos = 1;
  std::size_t s = 0;
  int stalled = 0;
  while (pos <= nd) {
    if (s >= d.sectors.size()) {
      s = std::min<std::size_t>(std::max(d.repeat, 0), d.sectors.size() - 1);
      if (++stalled > 2) break;
    }
    const zebra::IoSector& sec = d.sectors[s];
    int before = pos;
    if (sec.count > 0) {
      for (int c = 0; c < sec.count && pos <= nd; ++c) types[pos++] = sec.type;
    } else if (sec.count < 0) {
      if (sec.type == 7) {
        while (pos <= nd) {
          int c = data(pos);
          types[pos++] = -c;
          for (int m = 0; m < c / 16 && pos <= nd; ++m) types[pos++] = c % 16;
        }
      } else {
        while (pos <= nd) types[pos++] = sec.type;
      }
    } else if (sec.type == 7) {
      while (pos <= nd) {
        int c = data(pos);
        types[pos++] = -c;
        if (c / 16 <= 0) break;
        for (int m = 0; m < c / 16 && pos <= nd; ++m) types[pos++] = c % 16;
      }
    } else {
      int n = data(pos);
      types[pos++] = -n;
      for (int m = 0; m < n && pos <= nd; ++m) types[pos++] = sec.type;
    }
    if (pos > before) stalled = 0;
    ++s;
  }
  ok = true;
  return types;
}

}  // namespace qo

void QOIOCR(int l, const std::string& chopt) {
  Opts o(chopt);
  zebra::IoDesc d;
  if (!decode(l, d) || (o.has('B') && IQ(l - 1) <= 0) || d.sectors.size() > 100) return fail("QOIOCR", 36);
  QOIOC.clear();
  QOIOC.I(1) = static_cast<int>(2 * d.sectors.size());
  QOIOC.I(2) = 2 * d.repeat + 1;
  for (std::size_t i = 0; i < d.sectors.size(); ++i) {
    QOIOC.I(3 + 2 * static_cast<int>(i)) = d.sectors[i].type;
    QOIOC.I(4 + 2 * static_cast<int>(i)) = d.sectors[i].count;
  }
  if (!o.has('B')) return;
  bool ok = false;
  std::vector<int> t = word_types(l, ok);
  int nd = IQ(l - 1);
  int32_t& lio = QOLINK.I(kLkTypes);
  if (!live(lio)) return;
  if (IQ(lio - 1) < nd) MZPUSH(ixstor(), lio, 0, nd - IQ(lio - 1), "I");
  for (int i = 1; i <= IQ(lio - 1); ++i) IQ(lio + i) = i <= nd ? t[i] : 0;
}

int QOCMPC(int l1, int l2) {
  zebra::IoDesc a, b;
  if (!decode(l1, a) || !decode(l2, b)) return 0;
  return same_desc(a, b) ? 1 : 0;
}

void QODIFF(int ixa, int la, int ixb, int lb, int ldv) {
  (void)ixa;
  (void)ixb;
  QOFLAG.I(qoflag::kError) = 0;
  QOLINK.I(kLkDiff) = ldv;
  std::vector<int32_t> v{18, 0};
  if (!live(la) || !live(lb) || IQ(la - 4) != IQ(lb - 4) || IQ(la - 2) != IQ(lb - 2)) return fail("QODIFF", 7);
  if (!QOCMPC(la, lb)) return fail("QODIFF", 31);
  std::vector<Node> wa = walk(la), wb = walk(lb);
  long total = 0, diffs = 0;
  for (std::size_t k = 0; k < std::max(wa.size(), wb.size()); ++k) {
    if (k >= wa.size() || k >= wb.size() || wa[k].place != wb[k].place) return fail("QODIFF", 13);
    int a = wa[k].bank, b = wb[k].bank;
    if (IQ(a - 4) != IQ(b - 4) || IQ(a - 2) != IQ(b - 2)) return fail("QODIFF", 7);
    if (!QOCMPC(a, b)) return fail("QODIFF", 31);
    int nda = IQ(a - 1), ndb = IQ(b - 1);
    bool ok = false;
    std::vector<int> type = word_types(b, ok);
    if (!ok) return fail("QODIFF", 36);
    std::size_t head = v.size();
    v.insert(v.end(), {21, IQ(b - 4), 50, static_cast<int32_t>(k + 1), ndb, 0});
    auto A = [&](int i) { return IQ(a + i); };
    auto B = [&](int i) { return IQ(b + i); };
    auto equal = [&](int i, int t) {
      if (i > nda || A(i) != B(i)) return false;
      if (t == 4 && i + 1 <= ndb) return i + 1 <= nda && A(i + 1) == B(i + 1);
      return true;
    };
    int n = 0;
    for (int i = 1; i <= ndb;) {
      int t = type[i];
      int step = t == 4 ? 2 : 1;
      if (equal(i, t)) {
        i += step;
        continue;
      }
      if (t < 1 || t > 5) {
        v.insert(v.end(), {18, i, 18, B(i)});
        n += 4;
        ++i;
        continue;
      }
      int j = i + step;
      while (j <= ndb && !equal(j, type[j]) && type[j] == t) j += step;
      j = std::min(j, ndb + 1);
      int m = j - i;
      v.insert(v.end(), {18, i, m * 16 + t});
      for (int q = i; q < j; ++q) v.push_back(B(q));
      n += m + 3;
      i = j;
    }
    v[head + 5] = n;
    if (n == 0 && nda == ndb) v.resize(head);
    total += nda;
    diffs += n;
  }
  // A base without data words: any difference counts as all of it.
  v[1] = static_cast<int32_t>(total > 0 ? diffs * 100 / total : (diffs > 0 ? 100 : 0));
  int32_t& l = QOLINK.I(kLkDiff);
  int nd = IQ(l - 1);
  if (nd != static_cast<int>(v.size())) MZPUSH(ixstor(), l, 0, static_cast<int>(v.size()) - nd, " ");
  for (std::size_t i = 0; i < v.size(); ++i) IQ(l + 1 + static_cast<int>(i)) = v[i];
}

void QOMAKE(int ixdiv, int l, int ldv) {
  (void)ixdiv;
  if (!live(ldv) || IQ(ldv - 1) < 4) return;
  QOLINK.I(kLkWalk) = l;
  QOLINK.I(kLkWalk + 1) = ldv;
  auto V = [&](int i) { return IQ(QOLINK.I(kLkWalk + 1) + i); };
  int nd = IQ(ldv - 1);
  int pos = 3;
  while (pos + 5 <= nd) {
    if (V(pos) != 21 || V(pos + 2) != 50) return fail("QOMAKE", 7);
    int id = V(pos + 1), ord = V(pos + 3), newnd = V(pos + 4), n = V(pos + 5);
    if (n < 0 || newnd < 0 || n > nd - pos - 5) return fail("QOMAKE", 7);
    int end = pos + 6 + n;
    std::vector<Node> w = walk(QOLINK.I(kLkWalk));
    if (ord < 1 || ord > static_cast<int>(w.size())) return fail("QOMAKE", 7);
    int32_t b = w[ord - 1].bank;
    if (IQ(b - 4) != id) return fail("QOMAKE", 7);
    if (IQ(b - 1) != newnd) {
      if (ord == 1) {
        MZPUSH(ixstor(), QOLINK.I(kLkWalk), 0, newnd - IQ(b - 1), " ");
        b = QOLINK.I(kLkWalk);
      } else {
        MZPUSH(ixstor(), b, 0, newnd - IQ(b - 1), " ");
      }
    }
    int q = pos + 6;
    while (q + 2 < end) {
      int p = V(q + 1), c = V(q + 2);
      int m = c == 18 ? 1 : c / 16;
      if (V(q) != 18 || p < 1 || m < 0 || static_cast<long>(p) + m - 1 > newnd ||
          static_cast<long>(q) + 2 + m > end - 1)
        return fail("QOMAKE", 7);
      for (int i = 0; i < m; ++i) IQ(b + p + i) = V(q + 3 + i);
      q += 3 + m;
    }
    pos = end;
  }
}

void QOMERG(int ixdiv, int l, int lp, const std::string& chopt) {
  (void)ixdiv;
  QOFLAG.I(qoflag::kError) = 0;
  Opts o(chopt);
  QOLINK.I(kLkWalk) = l;
  std::vector<Node> wt = walk(l), wp = walk(lp);
  std::map<std::vector<int>, int> partial;
  for (const Node& n : wp) partial[n.place] = n.bank;
  std::vector<std::pair<int, int>> copies;  // target ordinal, partial bank
  for (std::size_t k = 0; k < wt.size(); ++k) {
    auto it = partial.find(wt[k].place);
    if (it == partial.end()) continue;
    int t = wt[k].bank, p = it->second;
    if (IQ(t - 4) != IQ(p - 4) || IQ(t - 2) != IQ(p - 2)) return fail("QOMERG", 7);
    if (o.has('C')) {
      if (!QOCMPC(t, p)) return fail("QOMERG", 31);
    } else if (IQ(p - 1) > 0) {
      copies.push_back({static_cast<int>(k + 1), p});
    }
  }
  for (auto [ord, p] : copies) {
    std::vector<Node> w = walk(QOLINK.I(kLkWalk));
    int32_t b = w[ord - 1].bank;
    int nd = IQ(p - 1);
    if (IQ(b - 1) != nd) {
      if (ord == 1) {
        MZPUSH(ixstor(), QOLINK.I(kLkWalk), 0, nd - IQ(b - 1), " ");
        b = QOLINK.I(kLkWalk);
      } else {
        MZPUSH(ixstor(), b, 0, nd - IQ(b - 1), " ");
      }
    }
    for (int i = 1; i <= nd; ++i) IQ(b + i) = IQ(p + i);
  }
}
