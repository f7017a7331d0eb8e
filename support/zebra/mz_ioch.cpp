// The I/O characteristic of banks: format texts to packed words and back,
// MZFORM's table of characteristics by bank name, the walk over a bank's
// data words by type.
#include <algorithm>
#include <cctype>
#include <map>

#include "zebra/detail/mz_internal.hpp"
#include "fortran/job_state.hpp"

namespace zebra::detail {

namespace {
struct FormatTable {
  std::vector<std::vector<int32_t>> pool;  // index 1.. (0 unused)
  std::map<int, int> by_name;               // IDH -> index
};
FormatTable& ftab() {
  static FormatTable t;
  return t;
}

constexpr int kWidthA[5] = {0, 32, 16, 10, 8};
constexpr int kWidthB[5] = {0, 29, 14, 9, 7};
constexpr int kWidthC[8] = {0, 26, 11, 6, 4, 2, 1, 1};

uint32_t bits(uint32_t w, int first, int n) {  // first from 1
  if (n >= 32) return w;
  return (w >> (first - 1)) & ((1u << n) - 1u);
}
bool fits(int c, int w) { return w >= 32 || (c >= 0 && static_cast<long long>(c) < (1LL << w)); }

int type_of(char c) {
  switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'B': return 1;
    case 'I': return 2;
    case 'F': return 3;
    case 'D': return 4;
    case 'H': return 5;
    case 'S': return 7;
    default: return -1;
  }
}

// Counts of the sectors beyond the first g in continuation words.
bool put_continuation(const std::vector<IoSector>& rest, std::vector<uint32_t>& words,
                      uint32_t& groups_in_prev) {
  size_t i = 0;
  uint32_t* prev = &groups_in_prev;
  std::vector<uint32_t> out;
  std::vector<size_t> gcount;
  while (i < rest.size()) {
    int left = static_cast<int>(rest.size() - i);
    int best = 0;
    for (int g = std::min(left, 7); g >= 1; --g) {
      bool ok = true;
      for (int j = 0; j < g; ++j)
        if (!fits(rest[i + j].count, kWidthC[g])) ok = false;
      if (ok) {
        best = g;
        break;
      }
    }
    if (best == 0) return false;
    uint32_t w = 0;
    for (int j = 0; j < best; ++j) w |= static_cast<uint32_t>(rest[i + j].type) << (3 * j);
    int pos = 3 * best;
    for (int j = 0; j < best; ++j) {
      w |= static_cast<uint32_t>(rest[i + j].count) << pos;
      pos += kWidthC[best];
    }
    out.push_back(w);
    gcount.push_back(best);
    i += best;
  }
  // Each word carries in bits 30-32 the number of groups of the next word.
  *prev |= gcount.empty() ? 0u : static_cast<uint32_t>(gcount[0]) << 29;
  for (size_t j = 0; j < out.size(); ++j) {
    if (j + 1 < out.size()) out[j] |= static_cast<uint32_t>(gcount[j + 1]) << 29;
    words.push_back(out[j]);
  }
  return true;
}

bool parse(std::string_view form, std::vector<IoSector>& sec, int& nlead, bool& any_numeric,
           std::string& err) {
  sec.clear();
  nlead = -1;
  any_numeric = false;
  if (form.size() > 120) {
    err = "format text longer than 120 characters";
    return false;
  }
  size_t i = 0, n = form.size();
  bool rest_seen = false;
  while (i < n) {
    char c = form[i];
    if (c == ' ' || c == ',' || c == '.') {
      ++i;
      continue;
    }
    if (rest_seen) {
      err = "text after a '-t' sector";
      return false;
    }
    if (c == '/') {
      if (nlead >= 0) {
        err = "two '/' in the format";
        return false;
      }
      nlead = static_cast<int>(sec.size());
      ++i;
      continue;
    }
    int count;
    if (c == '*') {
      count = 0;
      ++i;
    } else if (c == '-') {
      count = -1;
      ++i;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      long long v = 0;
      while (i < n && std::isdigit(static_cast<unsigned char>(form[i]))) {
        v = v * 10 + (form[i] - '0');
        if (v > 0x1FFFFFFF) {
          err = "count too large";
          return false;
        }
        ++i;
      }
      if (v == 0) {
        err = "count 0";
        return false;
      }
      count = static_cast<int>(v);
      any_numeric = true;
    } else {
      err = std::string("bad character '") + c + "' in the format";
      return false;
    }
    while (i < n && form[i] == ' ') ++i;
    if (i >= n) {
      err = "sector without a type letter";
      return false;
    }
    int t = type_of(form[i]);
    if (t < 0) {
      err = std::string("bad type letter '") + form[i] + "'";
      return false;
    }
    ++i;
    if (t == 7 && count > 0) {
      err = "a self-describing sector cannot have a count";
      return false;
    }
    if (count == -1) {
      if (nlead >= 0) {
        err = "'-t' after '/'";
        return false;
      }
      rest_seen = true;
    }
    sec.push_back({t, count});
  }
  if (sec.empty()) {
    err = "empty format";
    return false;
  }
  if (nlead > 15) {
    err = "more than 15 leading sectors";
    return false;
  }
  return true;
}
}  // namespace


bool format_by_index(int idx, std::vector<int32_t>& words) {
  FormatTable& t = ftab();
  if (idx < 1 || idx >= static_cast<int>(t.pool.size())) return false;
  words = t.pool[idx];
  words[0] &= static_cast<int32_t>(0xFFFF0000u);
  return true;
}

bool format_by_name(int idh, std::vector<int32_t>& words) {
  FormatTable& t = ftab();
  auto it = t.by_name.find(idh);
  if (it == t.by_name.end()) return false;
  return format_by_index(it->second, words);
}

}  // namespace zebra::detail

using namespace zebra::detail;

namespace zebra {

int encode_ioch(std::string_view form, int32_t* out, int maxw, std::string* errp) {
  std::vector<IoSector> sec;
  int nl;
  bool numeric;
  std::string err;
  auto failed = [&](const std::string& e) {
    if (errp) *errp = e;
    return -1;
  };
  if (!parse(form, sec, nl, numeric, err)) return failed(err);
  if (nl == static_cast<int>(sec.size())) nl = -1;  // nothing after '/'
  // "... / *S" is "... -S".
  if (nl >= 0 && nl == static_cast<int>(sec.size()) - 1 && sec.back().type == 7) {
    sec.back().count = -1;
    nl = -1;
  }
  for (size_t j = 0; j + 1 < sec.size(); ++j)
    if (sec[j].type == 7) return failed("a self-describing sector must be the last one");
  uint32_t v = 0;
  std::vector<uint32_t> extra;
  int n = static_cast<int>(sec.size());
  auto widths_a = [&](const std::vector<IoSector>& s, int g) {
    for (int j = 0; j < g; ++j)
      if (!fits(s[j].count, kWidthA[g])) return false;
    return true;
  };
  auto word_a = [&](const std::vector<IoSector>& s, int g) {
    uint32_t w = 0;
    int pos = 0;
    for (int j = 0; j < g; ++j) {
      w |= kWidthA[g] >= 32 ? static_cast<uint32_t>(s[j].count)
                            : static_cast<uint32_t>(s[j].count) << pos;
      pos += kWidthA[g];
    }
    return w;
  };
  // Leading types in T1..T3 (from bit 5 of v) and their counts, widths B
  // and continuation words.
  auto packed_b = [&](const std::vector<IoSector>& lead, int firstT, int maxg) -> bool {
    int g = std::min<int>(static_cast<int>(lead.size()), maxg);
    for (int j = 0; j < g; ++j) v |= static_cast<uint32_t>(lead[j].type) << (4 + 3 * (j + firstT - 1));
    uint32_t w2 = 0;
    int pos = 0;
    for (int j = 0; j < g; ++j) {
      if (!fits(lead[j].count, kWidthB[g])) return false;
      w2 |= static_cast<uint32_t>(lead[j].count) << pos;
      pos += kWidthB[g];
    }
    std::vector<IoSector> rest(lead.begin() + g, lead.end());
    std::vector<uint32_t> cont;
    if (!put_continuation(rest, cont, w2)) return false;
    extra.push_back(w2);
    for (uint32_t c : cont) extra.push_back(c);
    return true;
  };
  if (nl < 0) {
    IoSector fin = sec.back();
    bool star = fin.count == 0 && fin.type != 7;
    std::vector<IoSector> lead(sec.begin(), sec.end() - 1);
    int m = static_cast<int>(lead.size());
    uint32_t F = star ? 8u : 0u;
    if (m == 0) {
      v = static_cast<uint32_t>(fin.type) | F;
    } else if (m == 1 && lead[0].count < 64) {
      v = static_cast<uint32_t>(fin.type) | F | (static_cast<uint32_t>(lead[0].type) << 4) |
          (static_cast<uint32_t>(lead[0].count) << 7);
    } else if (m == 2 && !numeric) {
      v = (static_cast<uint32_t>(fin.type) << 4) | (static_cast<uint32_t>(lead[0].type) << 7) |
          (static_cast<uint32_t>(lead[1].type) << 10) | ((star ? 2u : 1u) << 13);
    } else {
      v = static_cast<uint32_t>(fin.type) | ((star ? 2u : 1u) << 13);
      if (m <= 3 && widths_a(lead, m)) {
        for (int j = 0; j < m; ++j) v |= static_cast<uint32_t>(lead[j].type) << (4 + 3 * j);
        extra.push_back(word_a(lead, m));
      } else {
        v |= 8u;
        if (!packed_b(lead, 1, 3)) return failed("counts too large for the I/O words");
      }
    }
  } else {
    int nlead = nl;
    if (n == 1) {
      if (sec[0].count == 0) v = static_cast<uint32_t>(sec[0].type) | (3u << 13);
      else v = static_cast<uint32_t>(sec[0].type);
    } else if (n == 2 && sec[1].count == 0 && sec[0].count < 64 && nlead <= 1) {
      v = static_cast<uint32_t>(sec[1].type) | (static_cast<uint32_t>(sec[0].type) << 4) |
          (static_cast<uint32_t>(sec[0].count) << 7) | (3u << 13) | (nlead == 0 ? 8u : 0u);
    } else if (nlead >= 3 || n >= 5) {
      if (nlead > 15) return failed("more than 15 leading sectors");
      v = static_cast<uint32_t>(nlead) | (6u << 13);
      if (!packed_b(sec, 1, 3)) return failed("counts too large for the I/O words");
    } else if (nlead == 0) {
      v = 5u << 13;
      if (!numeric && n == 3) {
        for (int j = 0; j < 3; ++j) v |= static_cast<uint32_t>(sec[j].type) << (4 + 3 * j);
      } else if (n <= 4 && widths_a(sec, n)) {
        v |= static_cast<uint32_t>(sec[0].type);
        for (int j = 1; j < n; ++j) v |= static_cast<uint32_t>(sec[j].type) << (4 + 3 * (j - 1));
        extra.push_back(word_a(sec, n));
      } else {
        // T0 and up to three more types in word 1, their counts in word 2.
        v = (5u << 13) | 8u | static_cast<uint32_t>(sec[0].type);
        int g = std::min(n, 4);
        for (int j = 1; j < g; ++j) v |= static_cast<uint32_t>(sec[j].type) << (4 + 3 * (j - 1));
        uint32_t w2 = 0;
        int pos = 0;
        for (int j = 0; j < g; ++j) {
          if (!fits(sec[j].count, kWidthB[g])) return failed("counts too large for the I/O words");
          w2 |= static_cast<uint32_t>(sec[j].count) << pos;
          pos += kWidthB[g];
        }
        std::vector<IoSector> more(sec.begin() + g, sec.end());
        std::vector<uint32_t> cont;
        if (!put_continuation(more, cont, w2)) return failed("counts too large for the I/O words");
        extra.push_back(w2);
        for (uint32_t c : cont) extra.push_back(c);
      }
    } else {  // one or two leading sectors
      if (!numeric && n == 3) {
        v = (4u << 13) | (static_cast<uint32_t>(nlead - 1) << 3);
        for (int j = 0; j < 3; ++j) v |= static_cast<uint32_t>(sec[j].type) << (4 + 3 * j);
      } else if (widths_a(sec, n)) {
        v = (4u << 13) | (static_cast<uint32_t>(nlead - 1) << 3) | static_cast<uint32_t>(sec[0].type);
        for (int j = 1; j < n; ++j) v |= static_cast<uint32_t>(sec[j].type) << (4 + 3 * (j - 1));
        extra.push_back(word_a(sec, n));
      } else {
        v = static_cast<uint32_t>(nlead) | (6u << 13);
        if (!packed_b(sec, 1, 3)) return failed("counts too large for the I/O words");
      }
    }
  }
  int nio = static_cast<int>(extra.size());
  if (nio > 15) return failed("more I/O words than allowed");
  if (1 + nio > maxw) return failed("no room for the I/O words");
  out[0] = static_cast<int32_t>((v << 16) | 1u | (static_cast<uint32_t>(nio + 1) << 6) |
                                (static_cast<uint32_t>(nio) << 11));
  for (int j = 0; j < nio; ++j) out[1 + j] = static_cast<int32_t>(extra[j]);
  return 1 + nio;
}

IoDesc decode_ioch(const int32_t* words, int nio) {
  IoDesc d;
  uint32_t w1 = static_cast<uint32_t>(words[0]);
  if ((w1 & 0xFFFF0000u) == 0 && w1 < 8) {
    d.sectors.push_back({w1 == 0 ? 1 : static_cast<int>(w1), -1});
    d.repeat = 1;
    return d;
  }
  uint32_t v = w1 >> 16;
  int T0 = bits(v, 1, 3), F = bits(v, 4, 1), T1 = bits(v, 5, 3), T2 = bits(v, 8, 3), T3 = bits(v, 11, 3);
  int C6 = bits(v, 8, 6), K = bits(v, 1, 4), cls = bits(v, 14, 3);
  auto& D = d.sectors;
  auto extra = [&](int j) -> uint32_t { return j <= nio ? static_cast<uint32_t>(words[j]) : 0u; };
  // Counts of g types from word 2 (widths A or B) and continuation words.
  auto counts = [&](std::vector<int> types, bool wb, bool cont) -> bool {
    int g = static_cast<int>(types.size());
    if (g == 0) return true;
    if (nio < 1) return false;
    uint32_t w2 = extra(1);
    int pos = 1;
    int w = wb ? kWidthB[g] : kWidthA[g];
    for (int j = 0; j < g; ++j) {
      D.push_back({types[j], static_cast<int>(bits(w2, pos, w))});
      pos += w;
    }
    if (!cont) return true;
    int gn = bits(w2, 30, 3);
    int k = 2;
    while (gn > 0) {
      if (k > nio) return false;
      uint32_t wk = extra(k);
      int p = 1;
      std::vector<int> ts;
      for (int j = 0; j < gn; ++j) {
        ts.push_back(bits(wk, p, 3));
        p += 3;
      }
      for (int j = 0; j < gn; ++j) {
        D.push_back({ts[j], static_cast<int>(bits(wk, p, kWidthC[gn]))});
        p += kWidthC[gn];
      }
      gn = bits(wk, 30, 3);
      ++k;
    }
    return true;
  };
  auto final_of = [&](int t, int c) {
    if (t == 7) {
      D.push_back({7, 0});
      d.repeat = static_cast<int>(D.size()) - 1;
    } else {
      D.push_back({t, c});
      d.repeat = static_cast<int>(D.size());
    }
  };
  bool ok = true;
  switch (cls) {
    case 0:
      if (T1 != 0) D.push_back({T1, C6});
      final_of(T0, F ? 0 : -1);
      break;
    case 1:
    case 2:
      if (T0 == 0) {
        if (T2 != 0) D.push_back({T2, 0});
        if (T3 != 0) D.push_back({T3, 0});
        final_of(T1, cls == 1 ? -1 : 0);
      } else {
        std::vector<int> ts;
        for (int t : {T1, T2, T3}) {
          if (t == 0) break;
          ts.push_back(t);
        }
        ok = counts(ts, F == 1, F == 1);
        final_of(T0, cls == 1 ? -1 : 0);
      }
      break;
    case 3:
      if (T1 != 0) D.push_back({T1, C6});
      D.push_back({T0, 0});
      d.repeat = (T1 != 0 && F == 0) ? 1 : 0;
      break;
    case 4:
    case 5: {
      std::vector<int> ts;
      if (T0 == 0) {
        for (int t : {T1, T2, T3})
          if (t != 0) D.push_back({t, 0});
      } else {
        for (int t : {T0, T1, T2, T3})
          if (t != 0) ts.push_back(t);
        ok = counts(ts, cls == 5 && F == 1, cls == 5 && F == 1);
      }
      d.repeat = cls == 4 ? F + 1 : 0;
      break;
    }
    case 6: {
      std::vector<int> ts;
      for (int t : {T1, T2, T3})
        if (t != 0) ts.push_back(t);
      ok = counts(ts, true, true);
      d.repeat = K;
      break;
    }
    default:
      ok = false;
  }
  if (!ok || D.empty() || d.repeat > static_cast<int>(D.size())) {
    d.sectors = {{0, -1}};
    d.repeat = 1;
    d.valid = false;
  }
  return d;
}

IoDesc bank_ioch(int ixstor, int L) {
  Store* s = find_store(ixstor);
  if (!s || !bank_ok(*s, L)) {
    IoDesc d;
    d.sectors = {{0, -1}};
    d.repeat = 1;
    d.valid = false;
    return d;
  }
  int f = b_first(*s, L);
  int nio = b_nio(*s, L);
  int32_t w[16];
  w[0] = s->base[f] & static_cast<int32_t>(0xFFFF0000u);
  if (w[0] == 0) w[0] = 0;  // undefined: class 0, type 0
  for (int i = 1; i <= nio; ++i) w[i] = s->base[f + i];
  if (w[0] == 0) {
    IoDesc d;
    d.sectors = {{0, -1}};
    d.repeat = 1;
    return d;
  }
  return decode_ioch(w, nio);
}

void walk_ioch(const IoDesc& d, const int32_t* data, int nd,
               const std::function<void(int type, int first, int n)>& fn) {
  walk_sectors(d, data, nd, fn);
}

bool format_for(int idh, std::vector<int32_t>& words) { return format_by_name(idh, words); }

}  // namespace zebra

void MZIOCH(int32_t* IOWDS, int NWIO, std::string_view FORM) {
  std::string err;
  int n = zebra::encode_ioch(FORM, IOWDS, NWIO, &err);
  if (n < 0) {
    print_line(" MZIOCH.  Format: " + std::string(FORM.substr(0, 120)));
    fatal("MZIOCH", err);
  }
}

void MZIOBK(int32_t* NAME, int NWMM, std::string_view FORM) { MZIOCH(NAME + 4, NWMM - 4, FORM); }

void MZFORM(std::string_view IDH, std::string_view FORM, int32_t& IXIO) {
  int32_t w[16];
  std::string err;
  int n = zebra::encode_ioch(FORM, w, 16, &err);
  if (n < 0) {
    print_line(" MZFORM.  Format: " + std::string(FORM.substr(0, 120)));
    fatal("MZFORM", err);
  }
  auto& t = ftab();
  if (t.pool.empty()) t.pool.emplace_back();
  std::vector<int32_t> words(w, w + n);
  int idh = fortran::hollerith(fortran::trim(IDH).substr(0, 4));
  // One index per distinct characteristic: defining it again (a new job)
  // gives the index it has.
  int idx = static_cast<int>(std::find(t.pool.begin() + 1, t.pool.end(), words) - t.pool.begin());
  if (idx == static_cast<int>(t.pool.size())) t.pool.push_back(words);
  t.by_name[idh] = idx;
  int nio = n - 1;
  IXIO = static_cast<int32_t>(2u | (static_cast<uint32_t>(nio + 1) << 6) | (static_cast<uint32_t>(idx) << 16));
}

void MZIOTC(int IXSTOR, int L, int& NTYPE, int32_t* ITYPE) {
  Store& s = store_of(IXSTOR, "MZIOTC");
  NTYPE = 0;
  if (!bank_ok(s, L)) return;
  zebra::IoDesc d = zebra::bank_ioch(IXSTOR, L);
  int nd = b_nd(s, L);
  zebra::walk_ioch(d, &s.base[L + 9], nd, [&](int t, int first, int n) {
    for (int i = 0; i < n; ++i) ITYPE[first + i] = t;
  });
  NTYPE = nd;
}
