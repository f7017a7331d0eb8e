// The HT, HS and HP packers: blocks against ones encoded here from the
// layout, the checks and limits with their messages, and the round trips
// through the DD banks and the unpackers.
#include <cmath>

#include "raw/tests/dd_fixture.hpp"

using ddt::BitWriter;
using ddt::DdTest;

namespace {

// The table-driven tests call SetUp again inside their loops, so each case starts from a fresh
// event; the bank links and output of one case must not be used in the next.
class PackHadron : public DdTest {
 protected:
  void SetUp() override {
    DdTest::SetUp();
    // Run 5000 lies above both run limits tested below (2584 for HP, 3325 for HT), so the words
    // that earlier runs lack are packed by default. Tests wanting the short simulated layout,
    // which has no monitoring or status section, call set_experiment(1000) afterwards.
    set_experiment(0, 5000);
  }
  // Follows link j of bank l and hands a zero on, so a chain such as at(at(r, 2), 1) ends in 0
  // when a bank on the way is absent, instead of reading LQ at a negative index.
  static int at(int l, int j) { return l > 0 ? LQ(l - j) : 0; }
  static std::vector<int32_t> iota(int n, int32_t first, int32_t step = 1) {
    std::vector<int32_t> v;
    for (int i = 0; i < n; ++i) v.push_back(first + i * step);
    return v;
  }
};

// The shifts bind before the ors. Tower 5, wedge 49, dev 1 gives 0x50000 | 0x6200000 | 0x8000000 =
// 0xE250000, the word quoted by the half-wedge message below.
uint32_t ht_address(uint32_t tower, uint32_t wedge, uint32_t dev) { return tower << 16 | wedge << 21 | dev << 27; }

// HTRA with its hits; returns HTRA.
int book_ht(const std::vector<uint32_t>& addresses, int32_t status = 2) {
  // HTRA hangs at link 9 of the DA bank, HTRD at link 1 of HTRA, and the three hit banks at links
  // 1 to 3 of HTRD. Hit i carries 2000 + i in HTET and 3000 + i in HTE1, so a packed value tells
  // which hit it came from.
  int32_t lra = 0;
  MZBOOK(ixevent(), lra, RCLINK.I(lk::kDA), -9, "HTRA", 5, 5, 2, 2, 0);
  IQ(lra + 2) = status;
  int32_t lrd = 0;
  MZBOOK(ixevent(), lrd, lra, -1, "HTRD", 9, 9, 1, 2, 0);
  const int n = static_cast<int>(addresses.size());
  // The packer compares this count with the lengths of the three hit banks, so it has to be n
  // here; the test of missing banks spoils it on purpose.
  IQ(lrd + 1) = n;
  for (int j = 1; j <= 3; ++j) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, lrd, -j, j == 1 ? "HTEA" : j == 2 ? "HTET" : "HTE1", 0, 0, n, 2, 0);
    for (int i = 1; i <= n; ++i)
      IQ(l + i) = j == 1 ? static_cast<int32_t>(addresses[static_cast<size_t>(i - 1)]) : 1000 * j + i;
  }
  return lra;
}

TEST_F(PackHadron, HtHitChecks) {
  struct Case {
    uint32_t tower, wedge, dev;
    const char* message;
  } cases[] = {
      {2, 1, 2, nullptr},
      {1, 48, 1, nullptr},
      {19, 7, 1, nullptr},
      {21, 7, 2, nullptr},
      {20, 3, 1, "Inconsistent HT dev/tower indices:     1    20 word="},
      {3, 3, 2, "Inconsistent HT dev/tower indices:     2     3 word="},
      {22, 3, 2, "Inconsistent HT dev/tower indices:"},
      {5, 0, 1, "Invalid HT half-wedge :     0 (shd be 1-48) word="},
      {5, 49, 1, "Invalid HT half-wedge :    49 (shd be 1-48) word= E250000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tower << " " << c.wedge << " " << c.dev);
    SetUp();
    set_experiment(1000);
    // A valid hit follows the tested one, which shows that a refusal drops just that hit and
    // packing goes on.
    book_ht({ht_address(c.tower, c.wedge, c.dev), ht_address(4, 2, 1)});
    DDHTPK();
    BitWriter w;
    w.put(c.message ? 1 : 2, 10);
    // The entry is 21 * (wedge - 1) + tower, counted from 1: tower 19 of wedge 48 would be 987 +
    // 19 = 1006, and the largest, 1008, still fits 10 bits. The commas keep all three puts under
    // the if.
    if (!c.message) w.put(21 * (c.wedge - 1) + c.tower, 10), w.put(2001, 32), w.put(3001, 32);
    // The second hit keeps 2002 and 3002 even when the first is refused, because the values follow
    // the position in the input banks and not the packed position.
    w.put(21 + 4, 10), w.put(2002, 32), w.put(3002, 32);
    // Simulated data end with the hits.
    EXPECT_EQ(packed_words(), w.block(9, 4));
    if (c.message) {
      EXPECT_TRUE(printed(c.message)) << out;
    }
  }
}

TEST_F(PackHadron, HtTooManyHits) {
  set_experiment(1000);
  std::vector<uint32_t> a(1500, ht_address(7, 1, 1));
  // The list is cut to its first 1023 hits, the most a 10-bit count can hold, before the hits are
  // checked. A refused hit inside that range is therefore not replaced by a later one, and 1022
  // remain.
  a[10] = ht_address(20, 1, 1);  // refused, inside the first 1023
  book_ht(a);
  DDHTPK();
  EXPECT_TRUE(printed("Too many HT hits:  1500, truncating to 1023")) << out;
  int32_t n = 0;
  // The hit count is the first field after the block header, 10 bits from bit 1 of word 3; DDREAD
  // counts bits from 1.
  DDREAD(3, 1, n, 10);
  EXPECT_EQ(n, 1022);
}

TEST_F(PackHadron, HtMissingBanksWriteNoBlock) {
  struct Case {
    int drop;  // 0: counts differ; else HTRD link to drop (4: HTRD itself)
    const char* message;
  } cases[] = {
      {1, "No HTEA bank present"}, {2, "No HTET bank present"}, {3, "No HTE1 bank present"},
      {4, "No HTRD bank present"}, {0, "Inconsistent HT data counts: Nhit,htea,htet,hte1=     3     2     2     2"},
  };
  for (const Case& c : cases) {
    SetUp();
    const int lra = book_ht({ht_address(7, 1, 1), ht_address(7, 2, 1)});
    const int lrd = at(lra, 1);
    // HTRD now claims three hits while its banks hold two words each, which gives the 3 2 2 2 of
    // the message.
    if (c.drop == 0) IQ(lrd + 1) = 3;
    if (c.drop == 4) MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(lra - 1), "L");
    if (c.drop >= 1 && c.drop <= 3) MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(lrd - c.drop), "L");
    DDHTPK();
    EXPECT_TRUE(printed(c.message)) << out;
    // The output pointer still stands at 2, so nothing of the block, its header included, has been
    // left in the output.
    EXPECT_EQ(PTROUT(), 2);
  }
  // The case without HTRA stands outside the table because the loop books that bank for every
  // entry.
  SetUp();
  DDHTPK();
  EXPECT_TRUE(printed("No HTRA bank present")) << out;
}

// The monitoring banks of HTRA: HTHV (with HTHD), HTGM and HTTR.
struct HtMonitor {
  // An empty vector means that the bank is not booked at all, which differs from a bank of the
  // wrong size. HTHD hangs below HTHV, so leaving out hthv leaves out hthd too.
  std::vector<int32_t> hthv, hthd, htgm, httr;
  void book(int lra) const {
    auto one = [](int sup, int j, const char* name, int nl, const std::vector<int32_t>& w) {
      if (w.empty()) return 0;
      int32_t l = 0;
      MZBOOK(ixevent(), l, sup, -j, name, nl, nl, static_cast<int>(w.size()), 2, 0);
      for (size_t i = 0; i < w.size(); ++i) IQ(l + 1 + static_cast<int>(i)) = w[i];
      return static_cast<int>(l);
    };
    const int lhv = one(lra, 2, "HTHV", 1, hthv);
    if (lhv > 0) one(lhv, 1, "HTHD", 0, hthd);
    // HTGM and HTTR hang at links 3 and 5 of the same HTRA that holds HTHV at link 2; here HTRA is
    // found through the DA link.
    one(LQ(RCLINK.I(lk::kDA) - 9), 3, "HTGM", 0, htgm);
    one(LQ(RCLINK.I(lk::kDA) - 9), 5, "HTTR", 0, httr);
  }
};

// The values are chosen to come back from packing unchanged: readings up to 5000, gain words equal
// within a group, trigger words within 18 bits. A test can then compare whole banks, and edit one
// value to see its effect alone.
HtMonitor full_monitor() {
  HtMonitor m;
  m.hthv.assign(43, 0);
  m.hthv[0] = 0xABCDE, m.hthv[1] = 0x12345, m.hthv[2] = 201;
  // Words 28 to 31 stay 0. They match positions 25 to 28 in the rows of forty readings below (word
  // = position + 3), and both gaps are expected back as zeros.
  for (int k = 4; k <= 43; ++k)
    if (k <= 27 || k >= 32) m.hthv[static_cast<size_t>(k - 1)] = k % 3 == 0 ? -1 : k * 1000003;
  m.hthd.assign(162, 0);
  // Four rows of forty readings fill words 1 to 160; the remainder by 5001 keeps them from 0 to
  // 5000, the range the packer accepts. Words 161 and 162 follow the rows and are absent from
  // early runs.
  for (int r = 0; r < 4; ++r)
    for (int i = 1; i <= 40; ++i)
      if (i <= 24 || i >= 29) m.hthd[static_cast<size_t>(40 * r + i - 1)] = (r * 40 + i) * 31 % 5001;
  m.hthd[160] = 4321, m.hthd[161] = 1;
  // Two groups of twelve gain words and two single words. Only the mean of a group survives
  // packing, so the twelve must be equal for the bank to come back as it was.
  m.htgm.assign(26, 300);
  for (int i = 12; i < 24; ++i) m.htgm[static_cast<size_t>(i)] = 17;
  m.htgm[24] = 0xFFFFF, m.htgm[25] = 5;
  for (int i = 0; i < 18; ++i) m.httr.push_back((i * 12345) & 0x3FFFF);
  return m;
}

TEST_F(PackHadron, HtRealRoundTrip) {
  // Entries 1 and 1008 are the two ends of the hit numbering (21 * 47 + 21 = 1008), and both
  // devices occur.
  const std::vector<uint32_t> a = {ht_address(1, 1, 2), ht_address(21, 48, 2), ht_address(10, 17, 1)};
  const int lra = book_ht(a, 3);
  const HtMonitor m = full_monitor();
  m.book(lra);
  round_trip(9, 9);
  // After the round trip this is the HTRA made by the unpacker, so links into the bank booked
  // above no longer serve for the comparison.
  const int r = da_link(9);
  ASSERT_GT(r, 0);
  EXPECT_EQ(IQ(r + 2), 3);
  const int lrd = at(r, 1);
  ASSERT_GT(lrd, 0);
  EXPECT_EQ(words(at(lrd, 1)), (std::vector<int32_t>(a.begin(), a.end())));
  EXPECT_EQ(words(at(lrd, 2)), (std::vector<int32_t>{2001, 2002, 2003}));
  EXPECT_EQ(words(at(lrd, 3)), (std::vector<int32_t>{3001, 3002, 3003}));
  EXPECT_EQ(words(at(r, 2)), m.hthv);
  EXPECT_EQ(words(at(at(r, 2), 1)), m.hthd);
  EXPECT_EQ(words(at(r, 3)), m.htgm);
  EXPECT_EQ(words(at(r, 5)), m.httr);
  EXPECT_FALSE(printed("DDHTPK")) << out;
}

// High voltages outside 0 to 5000 are reported and moved to the nearer limit. Gain means are
// rounded to the nearest integer and held between 0 and 511, without a message being expected for
// them.
TEST_F(PackHadron, HtVoltagesAndGainMeansAtTheirLimits) {
  struct Case {
    int32_t actual, nominal;
    double gain_a, gain_b;  // means of the two groups of twelve
    int32_t actual_back, nominal_back, a_back, b_back;
    const char* message;
  } cases[] = {
      {-5, 4000, 510.4, 510.6, 0, 4000, 510, 511, "Nonsense actual HT high value:        -5"},
      {5001, 4000, 0.4, 0.6, 5000, 4000, 0, 1, "Nonsense actual HT high value:      5001"},
      {5000, 6000, 600, -3, 5000, 5000, 511, 0, "Nonsense nominal HT high value:      6000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actual);
    SetUp();
    const int lra = book_ht({});
    HtMonitor m = full_monitor();
    m.hthd[0] = c.actual;
    m.hthd[160] = c.nominal;
    // Eleven equal words and one that carries the fraction.
    auto group = [&](int first, double mean) {
      // floor and not a cast, so that the remainder is never negative. A mean of 510.4 gives base
      // 510 and lround(4.8) = 5 extra on the first word: the true mean is 510.42, which still
      // rounds to 510.
      const int32_t base = static_cast<int32_t>(std::floor(mean));
      for (int i = 0; i < 12; ++i) m.htgm[static_cast<size_t>(first + i)] = base;
      m.htgm[static_cast<size_t>(first)] += static_cast<int32_t>(std::lround((mean - base) * 12));
    };
    group(0, c.gain_a);
    group(12, c.gain_b);
    m.book(lra);
    round_trip(9, 9);
    EXPECT_TRUE(printed(c.message)) << out;
    const int r = da_link(9);
    ASSERT_GT(at(at(r, 2), 1), 0);
    EXPECT_EQ(IQ(at(at(r, 2), 1) + 1), c.actual_back);
    EXPECT_EQ(IQ(at(at(r, 2), 1) + 161), c.nominal_back);
    ASSERT_GT(at(r, 3), 0);
    // The unpacker can only restore the mean, so the first word of a group stands for its group:
    // word 1 for the first twelve, word 13 for the second.
    EXPECT_EQ(IQ(at(r, 3) + 1), c.a_back);
    EXPECT_EQ(IQ(at(r, 3) + 13), c.b_back);
  }
}

TEST_F(PackHadron, HtMonitoringSectionsAbsent) {
  struct Case {
    // Each edit spoils one bank of the full set. The four flags say which banks must come back;
    // losing HTHV also loses HTHD below it, while the gain and trigger sections do not depend on
    // the voltages or on each other.
    void (*edit)(HtMonitor&);
    const char* message;
    bool hv, hd, gm, tr;
  } cases[] = {
      {[](HtMonitor& m) { m.hthv.clear(); }, "Missing HTHV high voltage status bank", false, false, true, true},
      {[](HtMonitor& m) { m.hthv.resize(42); }, "HTHV high voltage status bank has wrong size", false, false, true,
       true},
      {[](HtMonitor& m) { m.hthd.clear(); }, "Missing HTHD high voltage reading bank", true, false, true, true},
      {[](HtMonitor& m) { m.hthd.resize(200); }, "HTHD high voltage reading bank wrong size", true, false, true,
       true},
      {[](HtMonitor& m) { m.htgm.clear(); }, "HT gain monitor bank HTGM missing", true, true, false, true},
      {[](HtMonitor& m) { m.htgm.resize(25); }, "HT gain monitor bank HTGM wrong size", true, true, false, true},
      {[](HtMonitor& m) { m.httr.clear(); }, "HT trigger bank HTTR missing", true, true, true, false},
      {[](HtMonitor& m) { m.httr.resize(17); }, "HT trigger HTTR wrong size", true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SetUp();
    const int lra = book_ht({ht_address(7, 1, 1)});
    HtMonitor m = full_monitor();
    c.edit(m);
    m.book(lra);
    round_trip(9, 9);
    EXPECT_TRUE(printed(c.message)) << out;
    const int r = da_link(9);
    // The expectation comes from an unedited set, since the sections next to the spoiled one must
    // be complete and not merely present.
    const HtMonitor f = full_monitor();
    EXPECT_EQ(at(r, 2) > 0, c.hv);
    if (c.hv) {
      // HTHV word 3 travels with the readings.
      std::vector<int32_t> hv = f.hthv;
      // Without a usable HTHD, word 3 of HTHV has no place in the block and comes back as 0,
      // though the input bank held 201.
      if (!c.hd) hv[2] = 0;
      EXPECT_EQ(words(at(r, 2)), hv);
    }
    EXPECT_EQ(at(at(r, 2), 1) > 0, c.hd);
    if (c.hd) {
      EXPECT_EQ(words(at(at(r, 2), 1)), f.hthd);
    }
    EXPECT_EQ(at(r, 3) > 0, c.gm);
    if (c.gm) {
      EXPECT_EQ(words(at(r, 3)), f.htgm);
    }
    EXPECT_EQ(at(r, 5) > 0, c.tr);
    if (c.tr) {
      EXPECT_EQ(words(at(r, 5)), f.httr);
    }
  }
}

TEST_F(PackHadron, HtEarlyRunsLeaveOutTheNominalWords) {
  // 3325 is the first run that stores these words. The input is the same for both runs, so the
  // zeros at 3324 come from the run number alone; the readings themselves are kept in both.
  for (const int run : {3324, 3325}) {
    SCOPED_TRACE(run);
    SetUp();
    set_experiment(0, run);
    const int lra = book_ht({});
    const HtMonitor m = full_monitor();
    m.book(lra);
    round_trip(9, 9);
    const int hd = at(at(da_link(9), 2), 1);
    ASSERT_GT(hd, 0);
    const bool early = run < 3325;
    EXPECT_EQ(IQ(at(da_link(9), 2) + 3), early ? 0 : m.hthv[2]);
    EXPECT_EQ(IQ(hd + 161), early ? 0 : m.hthd[160]);
    EXPECT_EQ(IQ(hd + 162), early ? 0 : m.hthd[161]);
    EXPECT_EQ(IQ(hd + 1), m.hthd[0]);
  }
}

// An HTHD of the older 321 words is packed as one of 162.
TEST_F(PackHadron, HtLongReadingBank) {
  const int lra = book_ht({});
  HtMonitor m = full_monitor();
  // The first 162 words are unchanged and the added ones are 77, so a word taken from the tail
  // would show up. Length 321 is accepted, whereas the 200 words used above are refused.
  m.hthd.resize(321, 77);
  m.book(lra);
  round_trip(9, 9);
  EXPECT_FALSE(printed("HTHD high voltage reading bank wrong size")) << out;
  const int hd = at(at(da_link(9), 2), 1);
  ASSERT_GT(hd, 0);
  EXPECT_EQ(words(hd), full_monitor().hthd);
}

// ---------------------------------------------------------------- HS

uint32_t hs_barrel(uint32_t end, uint32_t wedge, uint32_t layer, uint32_t strip) {
  // Device 1 in bit 29, end from bit 27, wedge from bit 21, layer from bit 16, strip in the low
  // half.
  return 1u << 29 | end << 27 | wedge << 21 | layer << 16 | strip;
}
uint32_t hs_endcap(uint32_t end, uint32_t quad, uint32_t slice, uint32_t layer, uint32_t strip) {
  // Device 2; quad and slice share the bits that hold the wedge in a barrel word, so the device
  // must be known before the rest is read.
  return 2u << 29 | end << 27 | quad << 24 | slice << 21 | layer << 16 | strip;
}

// HSRA (40 words) with HSRB and, per link, the strip-hit words.
int book_hs(const std::vector<std::pair<int, std::vector<uint32_t>>>& links, const std::vector<int32_t>& hsra) {
  // HSRB at link 2 of HSRA has 32 links: 1 to 24 for the barrel wedges, 25 to 28 for the quads of
  // end 1 and 29 to 32 for those of end 2. The packer checks each hit word against the link it was
  // found under.
  int32_t lra = 0, lrb = 0;
  MZBOOK(ixevent(), lra, RCLINK.I(lk::kDA), -10, "HSRA", 3, 3, static_cast<int>(hsra.size()), 2, 0);
  for (size_t i = 0; i < hsra.size(); ++i) IQ(lra + 1 + static_cast<int>(i)) = hsra[i];
  MZBOOK(ixevent(), lrb, lra, -2, "HSRB", 32, 32, 0, 2, 0);
  for (const auto& [j, w] : links) {
    int32_t lrd = 0, lea = 0;
    MZBOOK(ixevent(), lrd, LQ(lra - 2), -j, "HSRD", 5, 5, 1, 2, 0);
    IQ(lrd + 1) = static_cast<int32_t>(w.size());
    MZBOOK(ixevent(), lea, lrd, -1, "HSEA", 0, 0, static_cast<int>(w.size()), 2, 0);
    for (size_t i = 0; i < w.size(); ++i) IQ(lea + 1 + static_cast<int>(i)) = static_cast<int32_t>(w[i]);
  }
  return lra;
}

// A consistent HSRA for the event set up by the test.
std::vector<int32_t> hsra_words() {
  // Run, event and trigger words are copied from the event's REV bank, so a test that changes REV
  // must do so before calling this, or the packer reports a conflict.
  const int rev = RCLINK.I(lk::kREV);
  std::vector<int32_t> w(40, 0);
  for (int h = 0; h < 2; ++h) {
    // The near half is words 1 to 20 and the far half words 21 to 40, with the same layout; the
    // version, run, event and trigger words must agree between them.
    const size_t b = 20 * static_cast<size_t>(h);
    w[b + 0] = 5;
    w[b + 1] = IQ(rev + 3);
    w[b + 2] = IQ(rev + 4);
    w[b + 3] = static_cast<int32_t>(static_cast<uint32_t>(2 * h) | (300u + h) << 23);
    w[b + 4] = static_cast<int32_t>(18u << 24 | (0x2ABCDu + h));
    w[b + 5] = static_cast<int32_t>(18u << 24 | 0x15555u);
    for (int t = 0; t < 4; ++t) w[b + 14 + t] = IQ(rev + 8 + t);
  }
  return w;
}

TEST_F(PackHadron, HsEntriesAndChecks) {
  struct Case {
    int link;
    uint32_t word;
    int32_t entry;  // 0: refused
    bool barrel;
    const char* message;
  } cases[] = {
      {1, hs_barrel(1, 1, 1, 1), 1, true, nullptr},
      {24, hs_barrel(2, 24, 9, 100), 21600 + 900 * 23 + 800 + 100, true, nullptr},
      {29, hs_endcap(2, 1, 6, 8, 48), 9216 + 5 * 384 + 7 * 48 + 48, false, nullptr},
      {30, hs_endcap(2, 1, 6, 8, 48), 0, false, "Wrong HS quad:  1 found in HSRD bank 30"},
      {25, hs_endcap(2, 1, 1, 1, 1), 0, false, "Wrong HS end:  2 found in HSRD bank 25"},
      {22, hs_endcap(1, 2, 1, 1, 1), 0, false, "Wrong HS end:  1 found in HSRD bank 22"},
      {3, hs_barrel(1, 4, 1, 1), 0, true, "Inconsistent HS wedge number: HSRD,HSEA=         3         4"},
      {25, hs_barrel(1, 25, 1, 1), 0, true, "Inconsistent HS wedge number: HSRD,HSEA=        25        25"},
      {3, hs_barrel(1, 3, 10, 1), 0, true, "Invalid HS layer number:        10(shd be 1-9)"},
      {3, hs_barrel(1, 3, 1, 101), 0, true, "Invalid HS strip number:       101(shd be 1-100)"},
      {25, hs_endcap(1, 1, 7, 1, 1), 0, false, "Invalid HS slice number:         7(shd be 1-6)"},
      {25, hs_endcap(1, 1, 1, 9, 1), 0, false, "Invalid HS layer number:         9(shd be 1-8)"},
      {25, hs_endcap(1, 1, 1, 1, 49), 0, false, "Invalid HS strip number:        49(shd be 1-48)"},
      {3, hs_barrel(3, 3, 1, 1), 0, true, "Invalid end number:         3(shd be 1-2) HSEA="},
      {3, 3u << 29 | 1u << 27, 0, true, "Invalid HS device number:         3(shd be 1-2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    SetUp();
    set_experiment(1000);
    // A barrel hit under link 2 and an end-cap hit under link 32 around it.
    book_hs({{2, {hs_barrel(1, 2, 1, 5)}}, {c.link, {0xFFFFFFFFu, c.word}}, {32, {hs_endcap(2, 4, 1, 1, 7)}}},
            std::vector<int32_t>(40, 0));
    DDHSPK();
    const bool kept = c.entry != 0;
    BitWriter w;
    // Both counts come first, 16 bits each, then the barrel entries in 16 bits and the end-cap
    // entries in 15, in link order. Hence a hit under link 1 goes before the fixed one under link
    // 2, and others after it.
    w.put(1 + (kept && c.barrel ? 1 : 0), 16), w.put(1 + (kept && !c.barrel ? 1 : 0), 16);
    if (kept && c.barrel && c.link < 2) w.put(static_cast<uint32_t>(c.entry), 16);
    // Barrel entry: 21600 * (end - 1) + 900 * (wedge - 1) + 100 * (layer - 1) + strip. End 1,
    // wedge 2, layer 1, strip 5 gives 905.
    w.put(900 + 5, 16);
    if (kept && c.barrel && c.link > 2) w.put(static_cast<uint32_t>(c.entry), 16);
    if (kept && !c.barrel) w.put(static_cast<uint32_t>(c.entry), 15);
    // End-cap entry: 9216 * (end - 1) + 2304 * (quad - 1) + 384 * (slice - 1) + 48 * (layer - 1) +
    // strip. Here that is 9216 + 6912 + 7 = 16135; the largest, 18432, fits 15 bits.
    w.put(9216 + 3 * 2304 + 7, 15);
    EXPECT_EQ(packed_words(), w.block(10, 3));
    if (c.message) {
      EXPECT_TRUE(printed(c.message)) << out;
    }
  }
}

TEST_F(PackHadron, HsRealRoundTrip) {
  const int lrev = rev();
  // The event number and trigger words are set before hsra_words reads them, so the cross-checks
  // stay silent and the last expectation of the test holds.
  IQ(lrev + 4) = 4711;
  for (int t = 0; t < 4; ++t) IQ(lrev + 8 + t) = 0x100 * (t + 1);
  const std::vector<std::pair<int, std::vector<uint32_t>>> links = {
      {1, {hs_barrel(1, 1, 1, 1), hs_barrel(2, 1, 9, 100)}},
      {24, {hs_barrel(1, 24, 3, 50)}},
      {25, {hs_endcap(1, 1, 1, 1, 1)}},
      {32, {hs_endcap(2, 4, 6, 8, 48), hs_endcap(2, 4, 2, 3, 4)}},
  };
  const std::vector<int32_t> hsra = hsra_words();
  book_hs(links, hsra);
  round_trip(10, 10);
  const int r = da_link(10);
  ASSERT_GT(r, 0);
  EXPECT_EQ(words(r), hsra);
  for (const auto& [j, w] : links) {
    SCOPED_TRACE(j);
    const int lea = at(at(at(r, 2), j), 1);
    ASSERT_GT(lea, 0);
    EXPECT_EQ(words(lea), (std::vector<int32_t>(w.begin(), w.end())));
  }
  EXPECT_FALSE(printed("DDHSPK")) << out;
}

TEST_F(PackHadron, HsCrossChecksOnlyReport) {
  const int lrev = rev();
  std::vector<int32_t> h = hsra_words();
  h[20] = 6;                                                    // far version
  h[22] += 1;                                                   // far event
  h[35] = 77;                                                   // far trigger word 16
  // The two halves agree on the run, so only the comparison with the event can object to it; the
  // near/far run/event message comes from the event word raised above.
  h[1] = IQ(lrev + 3) + 1, h[21] = h[1];                         // both runs differ from the event
  // The usual value in the top byte is 18; 19 is refused and printed in hexadecimal, as 13.
  h[4] = static_cast<int32_t>(19u << 24);                       // configuration
  book_hs({}, h);
  DDHSPK();
  for (const char* m : {"Conflicting near/far version numbers:         5         6",
                        "Conflicting near/far run/event numbers:", "Conflicting near/far trigger words:",
                        "HS run/event=", "Bad readout controller configuration:       13"})
    EXPECT_TRUE(printed(m)) << m << "\n" << out;
  EXPECT_EQ(count_lines("Conflicting near/far trigger words:"), 1);
  // The block is still written in full despite the five reports.
  EXPECT_EQ(packed_words().size(), 2u + 4u);  // header, counts, two halves of 64 bits
  // A bank of 40 words is whole; one of 39 is reported, its last word 0.
  for (const size_t n : {40u, 39u}) {
    SetUp();
    std::vector<int32_t> w = hsra_words();
    w.resize(n);
    book_hs({}, w);
    DDHSPK();
    EXPECT_EQ(printed("HSRA bank too small"), n == 39) << out;
  }
}

// At most 65535 entries of a kind: the count says so, nothing past it is written.
TEST_F(PackHadron, HsEntryCountLimit) {
  for (const int n : {65535, 65536}) {
    SetUp();
    set_experiment(1000);
    std::vector<std::pair<int, std::vector<uint32_t>>> links;
    // All 24 barrel links are made first and filled in turn, so that every hit lies under the link
    // of its own wedge and none is refused before the limit is reached.
    for (int j = 1; j <= 24; ++j) links.push_back({j, {}});
    for (int i = 0; i < n; ++i)
      links[static_cast<size_t>(i % 24)].second.push_back(hs_barrel(1, 1 + i % 24, 1 + i % 9, 1 + i % 100));
    book_hs(links, std::vector<int32_t>(40, 0));
    DDHSPK();
    EXPECT_EQ(printed("Too many HS hits: Nbar,Nec="), n > 65535) << out;
    const std::vector<uint32_t> b = packed_words();
    ASSERT_GE(b.size(), 2u);
    // The barrel count is the low half of this word and the end-cap count, 0 here, the high half,
    // so the whole word equals 65535.
    EXPECT_EQ(b[1], 65535u);
    EXPECT_EQ(b.size(), 2u + (65535u * 16u + 31u) / 32u);
  }
}

// ---------------------------------------------------------------- HP

uint32_t hp_pad(bool cap1, uint32_t seg, uint32_t tower, uint32_t amp) {
  // The address is the upper half of the word. Cap 2, segment 8, tower 22 gives 0x816, as quoted
  // in the tower message; segment and tower are stored counting from 1.
  return ((cap1 ? 1u << 15 : 0u) | seg << 8 | tower) << 16 | amp;
}
uint32_t hp_strip(bool cap1, uint32_t layer, uint32_t seg, uint32_t strip, uint32_t n) {
  // Unlike the pads, layer, segment and strip are stored counting from 0: layer 11 of cap 2 with
  // segment 1 and strip 1 gives 10 << 9 = 0x1400. The cap flag is bit 13, not 15.
  return ((cap1 ? 1u << 13 : 0u) | (layer - 1) << 9 | (seg - 1) << 6 | (strip - 1)) << 16 | n;
}

// HPRA with its four hit banks (pads 1 and 2, strips 1 and 2).
int book_hp(const std::vector<int32_t>& hpra, const std::vector<std::vector<uint32_t>>& hits) {
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -11, "HPRA", 4, 4, static_cast<int>(hpra.size()), 2, 0);
  for (size_t i = 0; i < hpra.size(); ++i) IQ(l + 1 + static_cast<int>(i)) = hpra[i];
  // Maps the order used by the tests, which is also the order in the block, to the links of HPRA.
  // The four banks share one name, so the link alone tells them apart.
  constexpr int kLink[4] = {3, 1, 4, 2};
  for (int k = 0; k < 4; ++k) {
    const auto& w = hits[static_cast<size_t>(k)];
    int32_t b = 0;
    MZBOOK(ixevent(), b, LQ(RCLINK.I(lk::kDA) - 11), -kLink[k], "HPXX", 0, 0, static_cast<int>(w.size()), 2, 0);
    for (size_t i = 0; i < w.size(); ++i) IQ(b + 1 + static_cast<int>(i)) = static_cast<int32_t>(w[i]);
  }
  return l;
}

std::vector<int32_t> hpra_usual() {
  std::vector<int32_t> w(64, 0);
  // These are the values the block shortens to a single 1 bit: all ones, except that words 46, 52,
  // 58 and 64 have only their top byte set.
  for (int i = 41; i <= 64; ++i) w[static_cast<size_t>(i - 1)] = (i - 40) % 6 == 0 ? int32_t(0xFF000000u) : -1;
  return w;
}

TEST_F(PackHadron, HpChecks) {
  struct Case {
    int bank;  // 0..3: pads 1, 2, strips 1, 2
    uint32_t word;
    const char* message;
  } cases[] = {
      {0, hp_pad(false, 1, 1, 5), "Inconsistent endcap index: ICAP,JCAP,IADDR=       1       2      101"},
      {1, hp_pad(true, 1, 1, 5), "Inconsistent endcap index: ICAP,JCAP,IADDR=       2       1     8101"},
      {0, hp_pad(true, 9, 1, 5), "Bad segment number:         9 IAD=    8901(shd be 1-8)"},
      {0, hp_pad(true, 0, 1, 5), "Bad segment number:         0 IAD=    8001(shd be 1-8)"},
      {1, hp_pad(false, 8, 22, 5), "Bad tower number:        22 IAD=     816(shd be 1-21)"},
      {2, hp_strip(false, 1, 1, 1, 1), "Inconsistent endcap index: ICAP,JCAP,IADDR=       1       2        0"},
      {3, hp_strip(false, 11, 1, 1, 1), "Bad layer number:        11 IAD=    1400(shd be 1-10)"},
      {3, hp_strip(false, 1, 1, 1, 33), "Too many strip/clus:        33 IAD=       0(shd be 1-32)"},
      {3, hp_strip(false, 1, 1, 1, 0), "Too many strip/clus:         0 IAD=       0(shd be 1-32)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SetUp();
    set_experiment(1000);
    std::vector<std::vector<uint32_t>> hits(4);
    // The bad word goes in ahead of the two good hits, so the same expected block serves every
    // case: the refused hit is left out of the count as well as the data.
    hits[static_cast<size_t>(c.bank)].push_back(c.word);
    hits[0].push_back(hp_pad(true, 8, 21, 0xFFFF));
    hits[3].push_back(hp_strip(false, 10, 8, 64, 32));
    book_hp(hpra_usual(), hits);
    DDHPPK();
    EXPECT_TRUE(printed(c.message)) << out;
    BitWriter w;
    // Each count stands directly before its own hits. A pad is 21 * (segment - 1) + tower in 8
    // bits, here 168, with a 16-bit amplitude.
    w.put(1, 9), w.put(21 * 7 + 21, 8), w.put(0xFFFF, 16);
    w.put(0, 9);
    w.put(0, 13);
    // A strip is 512 * (layer - 1) + 64 * (segment - 1) + strip in 13 bits, here 4608 + 448 + 64 =
    // 5120, then the number of strips in 6 bits.
    w.put(1, 13), w.put(512 * 9 + 64 * 7 + 64, 13), w.put(32, 6);
    EXPECT_EQ(packed_words(), w.block(11, 4));
  }
}

TEST_F(PackHadron, HpStripCountLimit) {
  set_experiment(1000);
  std::vector<std::vector<uint32_t>> hits(4);
  // A 13-bit count holds at most 8191, so 8200 - 8191 = 9 hits are left out, with one message line
  // for each.
  hits[2].assign(8200, hp_strip(true, 2, 3, 4, 5));
  book_hp(hpra_usual(), hits);
  DDHPPK();
  EXPECT_EQ(count_lines("Too many total strips:"), 9);
  EXPECT_TRUE(printed("Too many total strips:      8200 (shd be 1-8191)")) << out;
  int32_t n = 0;
  // No pads are booked, so only their two 9-bit counts lie ahead and the first strip count starts
  // at bit 19.
  DDREAD(3, 19, n, 13);
  EXPECT_EQ(n, 8191);
}

TEST_F(PackHadron, HpStatusWords) {
  struct Case {
    int word;
    uint32_t value;
    // Empty when the word has its usual value. Otherwise word 46 sends just its top 8 bits, so
    // 0xFF000005 differs from the usual value, costs a pattern, and still comes back as
    // 0xFF000000; word 45 sends all 32 bits.
    std::vector<std::pair<uint32_t, int>> fields;  // of the pattern section
    uint32_t back;
  } cases[] = {
      {46, 0xFF000000u, {}, 0xFF000000u},
      {46, 0xFF000005u, {{255, 8}}, 0xFF000000u},
      {46, 0x12FFFFFFu, {{0x12, 8}}, 0x12000000u},
      {45, 0xFFFFFFFEu, {{0xFFFFFFFEu, 32}}, 0xFFFFFFFEu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SetUp();
    std::vector<int32_t> hpra = hpra_usual();
    hpra[static_cast<size_t>(c.word - 1)] = static_cast<int32_t>(c.value);
    hpra[25] = 99;     // word 26
    hpra[34] = -4;     // word 35: 0
    hpra[35] = 5000;   // word 36: 1023
    for (int i : {13, 14, 19, 20}) hpra[static_cast<size_t>(i - 1)] = 1000 + i;
    book_hp(hpra, std::vector<std::vector<uint32_t>>(4));
    DDHPPK();
    BitWriter w;
    w.put(0, 9), w.put(0, 9), w.put(0, 13), w.put(0, 13);
    w.put(1, 1), w.put(1, 1);
    for (int i : {13, 14, 19, 20}) w.put(1000u + static_cast<uint32_t>(i), 18);
    // A 10-bit mask for words 25 to 34, followed by the words that are not 0. Word 26 is the only
    // one set, which is bit 1, hence 2.
    w.put(2, 10), w.put(99, 32);
    w.put(0, 10), w.put(1023, 10);
    // The 24 flags come first as one run, 1 for the usual value, and the patterns of the unusual
    // words follow after the last flag.
    for (int i = 41; i <= 64; ++i) w.put(i == c.word && !c.fields.empty() ? 0 : 1, 1);
    for (auto [v, n] : c.fields) w.put(v, n);
    EXPECT_EQ(packed_words(), w.block(11, 4));
    // And back: the word as the layout keeps it.
    SetUp();
    book_hp(hpra, std::vector<std::vector<uint32_t>>(4));
    round_trip(11, 11);
    ASSERT_GT(da_link(11), 0);
    EXPECT_EQ(static_cast<uint32_t>(IQ(da_link(11) + c.word)), c.back);
  }
}

// The status section needs 64 words of HPRA.
TEST_F(PackHadron, HpShortRawBank) {
  for (const size_t n : {64u, 63u}) {
    SetUp();
    std::vector<int32_t> hpra = hpra_usual();
    hpra.resize(n);
    book_hp(hpra, std::vector<std::vector<uint32_t>>(4));
    DDHPPK();
    EXPECT_EQ(printed("HPRA bank wrong size, no status bits will be stored"), n == 63) << out;
    const std::vector<uint32_t> b = packed_words();
    ASSERT_GE(b.size(), 3u);
    // The four hit counts take 9 + 9 + 13 + 13 = 44 bits: 32 fill b[1] and 12 go into b[2], so bit
    // 12 is the first status flag.
    EXPECT_EQ(b[2] >> 12 & 1u, n == 64 ? 1u : 0u);
    EXPECT_EQ(b.size() == 3u, n == 63);
  }
}

TEST_F(PackHadron, HpRoundTrip) {
  // 2584 is the first run whose words 13, 14, 19 and 20 are stored; for 2583 the same input comes
  // back with zeros there.
  for (int run : {2583, 2584}) {
    SCOPED_TRACE(run);
    SetUp();
    set_experiment(0, run);
    std::vector<int32_t> hpra = hpra_usual();
    // The values lie just below the 18-bit limit. The other words set here also keep within what
    // the block can hold, such as 1022 for a 10-bit field and a word 52 with nothing below its top
    // byte, so the bank must return exactly.
    for (int i : {13, 14, 19, 20}) hpra[static_cast<size_t>(i - 1)] = 0x3FFFF - i;
    for (int i = 25; i <= 34; i += 3) hpra[static_cast<size_t>(i - 1)] = -i;
    hpra[34] = 1, hpra[35] = 1022;
    hpra[42] = 7;
    hpra[51] = int32_t(0xAB000000u);
    const std::vector<std::vector<uint32_t>> hits = {
        {hp_pad(true, 1, 1, 0), hp_pad(true, 8, 21, 0xFFFF)},
        {hp_pad(false, 4, 10, 1234)},
        {hp_strip(true, 1, 1, 1, 1), hp_strip(true, 10, 8, 64, 32)},
        {hp_strip(false, 5, 6, 7, 8)},
    };
    book_hp(hpra, hits);
    round_trip(11, 11);
    const int r = da_link(11);
    ASSERT_GT(r, 0);
    std::vector<int32_t> want = hpra;
    if (run < 2584)
      for (int i : {13, 14, 19, 20}) want[static_cast<size_t>(i - 1)] = 0;
    EXPECT_EQ(words(r), want);
    constexpr int kLink[4] = {3, 1, 4, 2};
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(words(at(r, kLink[k])),
                (std::vector<int32_t>(hits[static_cast<size_t>(k)].begin(), hits[static_cast<size_t>(k)].end())));
    EXPECT_FALSE(printed("DDHPPK")) << out;
  }
}

}  // namespace
