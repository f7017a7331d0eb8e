// The monitoring histograms: identifiers, binning, titles in 64 columns and
// error storage against the module's tables.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "addons/mertu2.hpp"
#include "hbook/hbook.hpp"

namespace {

// Titles reach the store right-aligned in 63 columns; it keeps them without
// the trailing blank.
std::string right(const std::string& words) { return std::string(63 - words.size(), ' ') + words; }

TEST(Mertu2, IdentifiersTitlesBinningAndErrors) {
  hbook::reset_all();
  HLIMIT(-2000000);
  MERTU2();
  EXPECT_EQ(hbook::memory_path(), "//PAWC");
  std::map<int, hbook::Hist*> h;
  int last = 0, with_errors = 0;
  for (hbook::Hist* p : hbook::objects()) {
    EXPECT_GT(p->id, last) << "booked in increasing order";
    last = p->id;
    h[p->id] = p;
    EXPECT_EQ(p->title.size(), 63u) << p->id;
    EXPECT_NE(p->title.back(), ' ') << p->id;
    if (!p->err2.empty()) ++with_errors;
  }
  EXPECT_EQ(h.size(), 359u);
  EXPECT_EQ(with_errors, 56);
  EXPECT_EQ(h[90600]->title, std::string(48, ' ') + "HT DD data size");
  EXPECT_EQ(h[159783]->title, right("Last deadtime distribution, TE"));
  EXPECT_EQ(h[159782]->title, right("Last deadtime distribution, SW"));
  EXPECT_EQ(h[159900]->title, h[159903]->title);
  EXPECT_EQ(h[159900]->nx, 144);
  EXPECT_EQ(h[159903]->nx, 288);
  // Each dead-time series has its 19 codes and no histogram at 77-79 and 81.
  for (int base : {150900, 159700, 159800, 159900}) {
    int n = 0;
    for (int off = 61; off <= 83; ++off) n += h.count(base + off);
    EXPECT_EQ(n, 19) << base;
    for (int off : {77, 78, 79, 81}) EXPECT_FALSE(h.count(base + off));
  }
  // The shifted members of the standard set and the coarse classes' gaps.
  for (int id : {99802, 99803, 149802, 149803, 149910, 149911, 159901, 159902, 129800, 129900})
    EXPECT_TRUE(h.count(id)) << id;
  for (int id : {99800, 99801, 150862, 150863, 150872, 150883}) EXPECT_FALSE(h.count(id)) << id;
  EXPECT_EQ(h[150861]->title, right("Last detector to release busy, GPe/mu/tau events"));
  EXPECT_EQ(h[150866]->title, right("Last detector to release busy, unrejectable events"));
  EXPECT_EQ(h[159834]->title, right("Theta-phi hit efficiency for GPLB events"));
  EXPECT_FALSE(h[159834]->err2.empty());
  // Errors exactly where asked.
  std::set<int> errs;
  for (auto& [id, p] : h)
    if (!p->err2.empty()) errs.insert(id);
  for (int id : {99900, 99901, 109900, 109901, 149910, 149911, 159901, 159902, 159961, 159983, 159830, 149800,
                 149801, 149900, 149909, 149912, 149915, 159900, 159903})
    EXPECT_TRUE(errs.count(id)) << id;
  for (int id : {99100, 159861, 90100, 140410}) EXPECT_FALSE(errs.count(id)) << id;
  // Binning: a data-size limit, a history and a two-dimensional map.
  EXPECT_FLOAT_EQ(h[120100]->xmax, 50000.0f);
  EXPECT_FLOAT_EQ(h[120600]->xmax, 5000.0f);
  EXPECT_EQ(h[139900]->nx, 120);
  EXPECT_FLOAT_EQ(h[139900]->xmin, -4.0f);
  EXPECT_EQ(h[140425]->kind, hbook::Kind::H2);
  EXPECT_EQ(h[140425]->ny, 30);
  EXPECT_FLOAT_EQ(h[140425]->ymax, 240.0f);
  EXPECT_FLOAT_EQ(h[140438]->xmin, -16.5f);
  hbook::reset_all();
}

}  // namespace
