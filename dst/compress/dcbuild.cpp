// Dictionaries from a sample of events: per quantity the values seen, and
// from them the bit width of a field, a table of the frequent values, the
// best-value and exponent lists of reals and the word and byte lists of the
// dense data, written as a dictionary file.
#include "dst/compress/build.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdarg>
#include <cstring>
#include <map>
#include <vector>

#include "dst/compress/dc.hpp"
#include "dst/compress/record.hpp"
#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace dc {

namespace {

namespace zb = zebra::bank;

// Bits an index over n entries needs (-1 for none).
int index_bits(size_t n) {
  if (n == 0) return -1;
  int b = 0;
  while ((size_t{1} << b) < n) ++b;
  return b;
}

// The entries of a histogram by falling count (ties by value).
std::vector<std::pair<uint32_t, long>> by_count(const std::map<uint32_t, long>& h) {
  std::vector<std::pair<uint32_t, long>> v(h.begin(), h.end());
  std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return v;
}

void sort_signed(std::vector<uint32_t>& v) {
  std::sort(v.begin(), v.end(), [](uint32_t a, uint32_t b) { return static_cast<int32_t>(a) < static_cast<int32_t>(b); });
}

std::string line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string line(const char* fmt, ...) {
  char b[160];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(b, sizeof b, fmt, ap);
  va_end(ap);
  return b;
}

// A list of 32-bit words, 8 per line (2X,Z8), or of small codes, 20 per
// line (1X,Z3).
void words(std::string& out, const std::vector<uint32_t>& v, bool codes) {
  const size_t per = codes ? 20 : 8;
  for (size_t i = 0; i < v.size(); i += per) {
    for (size_t j = i; j < std::min(v.size(), i + per); ++j) out += codes ? line(" %3X", v[j]) : line("  %8X", v[j]);
    out += "\n";
  }
}

}  // namespace

void Builder::add(int g, int k, bool real, uint32_t v) {
  auto& q = (real ? reals_ : ints_)[g * 1000 + k];
  ++q[v];
}

void Builder::add_event() {
  ++events_;
  const int lrev = RCLINK.I(lk::kREV);
  if (lrev <= 0) return;
  for (int k = 1; k <= std::min(64, zb::nd(lrev)); ++k) add(kHead, k, false, static_cast<uint32_t>(IQ(lrev + k)));
  DCEVAL(2);
  if (QGSFUN.I(16 + qg::kGNRL) > 0) {
    for (int g = kGnrl; g <= kCvqg; ++g) {
      const Group x = group_at(g);
      if (x.nt <= 0 || x.l <= 0) continue;
      const int ni = std::min(dc::ni(g), x.nib), nr = std::min(dc::nr(g), x.nrb);
      for (int b = 0; b < x.nt; ++b) {
        for (int k = 1; k <= ni; ++k) add(g, k, false, static_cast<uint32_t>(IQ(x.l + x.ifirst + b * x.istride + k - 1)));
        for (int k = 1; k <= nr; ++k) add(g, k, true, static_cast<uint32_t>(IQ(x.l + x.rfirst + b * x.rstride + k - 1)));
      }
    }
  }
  int part = zb::link(lrev, 9);
  for (int p = 1; p <= 3 && part > 0; ++p, part = LQ(part))
    for (int k = 1; k <= zb::nd(part); ++k) ++dense_[p - 1][static_cast<uint32_t>(IQ(part + k))];
}

std::string Builder::text(int index, int version, int ident) const {
  std::string out = line(" DC dictionary version   %4d      QG version  %4d UNIX Id %2d\n", index, version, ident);
  std::string a, r;
  for (int g = 1; g <= kGroups; ++g) a += line("%4d", dc::ni(g)), r += line("%4d", dc::nr(g));
  out += a + "\n" + r + "\n";
  static const std::map<uint32_t, long> none;
  auto find = [](const std::map<int, std::map<uint32_t, long>>& m, int key) -> const std::map<uint32_t, long>& {
    auto it = m.find(key);
    return it == m.end() ? none : it->second;
  };
  for (int j = 1; j <= kGroups; ++j) {
    const int g = j == 1 ? kHead : group_of_bank(j);
    const std::string gname = group_name(g);
    for (int k = 1; k <= dc::ni(g); ++k) {
      const auto& h = find(ints_, g * 1000 + k);
      long total = 0;
      int64_t mag = 0;
      bool neg = false;
      for (const auto& [v, n] : h) {
        const auto x = static_cast<int32_t>(v);
        total += n, neg = neg || x < 0, mag = std::max<int64_t>(mag, x < 0 ? -int64_t{x} : x);
      }
      int m = 0;
      while (m < 33 && (int64_t{1} << m) <= mag) ++m;
      int p1 = m + (neg ? 1 : 0), p2 = neg ? 1 : 0;
      if (p1 > 31) p1 = 32, p2 = 0;
      // Frequent values, when an index is shorter than the field.
      std::vector<uint32_t> table;
      for (const auto& [v, n] : by_count(h))
        if (table.size() < 16 && n * 16 >= total && n > 1) table.push_back(v);
      if (table.size() <= 1 && p1 <= 1) table.clear();
      if (!table.empty() && index_bits(table.size()) >= p1) table.clear();
      sort_signed(table);
      out += line(" I%4d%4d %-4s %-6s%6d%6d%6d%6d\n", j, k, gname.c_str(), int_title(g, k).c_str(), p1, p2,
                  table.empty() ? -1 : index_bits(table.size()), static_cast<int>(table.size()));
      words(out, table, false);
    }
    for (int k = 1; k <= dc::nr(g); ++k) {
      const auto& h = find(reals_, g * 1000 + k);
      long total = 0;
      for (const auto& e : h) total += e.second;
      const auto ranked = by_count(h);
      std::vector<uint32_t> best;
      int special = 0;
      size_t next = 0;
      if (!ranked.empty() && ranked[0].second * 4 >= total && ranked[0].second > 1) special = 1, next = 1;
      std::vector<uint32_t> others;
      for (size_t i = next; i < ranked.size(); ++i)
        if (others.size() < 15 && ranked[i].second * 32 >= total && ranked[i].second > 1) others.push_back(ranked[i].first);
      sort_signed(others);
      if (special) best.push_back(ranked[0].first);
      best.insert(best.end(), others.begin(), others.end());
      // Exponents of the values the lists do not hold.
      std::map<uint32_t, long> ex;
      for (const auto& [v, n] : h)
        if (std::find(best.begin(), best.end(), v) == best.end()) ex[v >> 23] += n;
      std::vector<uint32_t> expo;
      for (const auto& [e, n] : by_count(ex))
        if (expo.size() < 512) expo.push_back(e);
      std::sort(expo.begin(), expo.end());
      out += line(" R%4d%4d %-4s %-6s%6d%6d%6d%6d%6d\n", j, k, gname.c_str(), real_title(g, k).c_str(),
                  best.empty() ? -1 : std::max(0, index_bits(others.size())), static_cast<int>(best.size()), special, index_bits(expo.size()),
                  static_cast<int>(expo.size()));
      words(out, best, false);
      words(out, expo, true);
    }
  }
  static const char* title[3] = {"OUTER", "INNER", "LUMI"};
  for (int p = 1; p <= 3; ++p) {
    const auto ranked = by_count(dense_[p - 1]);
    long total = 0;
    for (const auto& e : ranked) total += e.second;
    std::vector<uint32_t> list;
    for (const auto& e : ranked)
      if (list.size() < 256 && (list.empty() || (e.second > 1 && e.second * 256 >= total))) list.push_back(e.first);
    std::vector<uint32_t> rest(list.begin() + (list.empty() ? 0 : 1), list.end());
    sort_signed(rest);
    std::map<uint32_t, long> bytes;
    for (const auto& [w, n] : dense_[p - 1])
      if (std::find(list.begin(), list.end(), w) == list.end())
        for (int s = 0; s < 32; s += 8) bytes[(w >> s) & 0xFFu] += n;
    std::vector<uint32_t> blist;
    for (const auto& [b, n] : by_count(bytes))
      if (blist.size() < 16 && n * 16 >= total) blist.push_back(b);
    std::sort(blist.begin(), blist.end());
    if (!blist.empty() && index_bits(blist.size()) >= 7) blist.clear();
    out += line(" D%4d%4d %-4s %-6s%6d%6d%6d%6d%6d%6d\n", p, 1, "DD", title[p - 1],
                list.empty() ? -1 : std::max(0, index_bits(rest.size())),
                static_cast<int>(list.size()), 1, index_bits(blist.size()), static_cast<int>(blist.size()), 0);
    std::vector<uint32_t> all;
    if (!list.empty()) all.push_back(list[0]);
    all.insert(all.end(), rest.begin(), rest.end());
    words(out, all, false);
    words(out, blist, true);
  }
  return out;
}

}  // namespace dc
