// The jet-chamber packer: its block against one encoded here from the
// layout, the limits and their messages, the track numbers of the digits,
// the online pattern recognition, and round trips through the DD banks and
// the unpacker, with the cheat structure of simulated events.
#include <cmath>
#include <map>

#include "raw/tests/dd_fixture.hpp"
#include "tracking/jet/jc/jc.hpp"

using ddt::BitWriter;
using ddt::DdTest;
using xtavo_test::book_words;

namespace {

using Words = std::vector<int32_t>;
constexpr int kNoDt = INT32_MIN;

// A digit given by its codes: the bank values are the exact decodings.
struct Digit {
  int wire;
  int t = 1228, z = 512, q = 7;  // codes
  uint32_t flag = 0;
  int dt = kNoDt;  // code, or no time difference
  int32_t ped = 0;
  int mc = 0;
};
int32_t time_of(int c) { return 40 * c - 49120; }
int32_t z_of(int c) { return 5 * c - 2557; }
int32_t dt_of(int c) { return 40 * c - 10220; }

class CjPack : public DdTest {
 protected:
  void SetUp() override {
    DdTest::SetUp();
    set_experiment(0, 5000);
  }
  static int cjra() { return da_link(2); }
  static int cjdg() { return LQ(cjra() - 3); }
  static int cjds(int s) { return LQ(cjdg() - s); }
  static Words item(int s, int j) {
    const int l = cjra() > 0 && cjdg() > 0 ? cjds(s) : 0;
    return l > 0 && LQ(l - j) > 0 ? words(LQ(l - j)) : Words{};
  }
  static bool mc() { return IQ(rev() + 2) >= 1000; }
  // The packer's warnings and errors.
  size_t complaints() const {
    size_t n = 0;
    for (const std::string& l : grep("DDCJPK-"))
      if (l.find("- I ") == std::string::npos) ++n;
    return n;
  }

  // The raw banks: CJRA with its hit bank, CJDG and the sectors' digits.
  static void event(const std::map<int, std::vector<Digit>>& sectors, int32_t dg4 = 0) {
    Words ra;
    for (int i = 1; i <= 10; ++i) ra.push_back(100 + i);
    const int lra = book_words("CJRA", da(), 2, ra, 28);
    book_words("CJHT", lra, 4, {1, 2, 3, 4, 5});
    book_words("CJDG", cjra(), 3, {11, 12, 13, dg4}, 24);
    for (const auto& [s, digits] : sectors) {
      book_words("CJDS", cjdg(), s, {static_cast<int32_t>(digits.size())}, 14);
      Words n, t, z, q, f, x, p, m;
      bool dt = !digits.empty();
      for (const Digit& d : digits) {
        n.push_back(d.wire), t.push_back(time_of(d.t)), z.push_back(z_of(d.z)), q.push_back(6 * d.q);
        f.push_back(static_cast<int32_t>(d.flag)), x.push_back(d.dt == kNoDt ? 0 : dt_of(d.dt));
        p.push_back(d.ped), m.push_back(d.mc);
        dt = dt && d.dt != kNoDt;
      }
      const char* names[5] = {"CJDN", "CJDT", "CJDZ", "CJDQ", "CJDF"};
      const Words* items[5] = {&n, &t, &z, &q, &f};
      for (int j = 0; j < 5; ++j) book_words(names[j], cjds(s), 3 + j, *items[j]);
      if (dt) book_words("CJDX", cjds(s), 13, x);
      if (dg4 != 0) book_words("CJPD", cjds(s), 14, p);
      if (mc()) {
        int lmc = LQ(rev() - 1) > 0 ? LQ(LQ(rev() - 1) - 2) : 0;
        if (lmc <= 0) {
          book_words("EX", rev(), 1, {}, 3);
          lmc = book_words("MC", LQ(rev() - 1), 2, Words(20, 200), 6);
          book_words("CHEA", lmc, 4, {}, 23);
          book_words("CJCH", LQ(lmc - 4), 2, {}, 8);
          book_words("CJCE", LQ(LQ(lmc - 4) - 2), 3, {}, 24);
        }
        const int lce = LQ(LQ(LQ(lmc - 4) - 2) - 3);
        book_words("CJC2", book_words("CJSH", lce, s, {static_cast<int32_t>(digits.size())}, 11), 2, m);
      }
    }
  }
  // CT tracks with their hit codes (CTTS word 4 the count).
  static void tracks(const std::vector<Words>& codes) {
    const int lcd = book_words("CD", rev(), 4, {}, 9);
    book_words("CT", lcd, 4, {static_cast<int32_t>(codes.size())}, static_cast<int>(codes.size()));
    for (size_t i = 0; i < codes.size(); ++i) {
      Words ts(48, 0);
      ts[3] = static_cast<int32_t>(codes[i].size());
      const int lts = book_words("CTTS", LQ(LQ(rev() - 4) - 4), static_cast<int>(i) + 1, ts, 5);
      Words th = codes[i];
      th.push_back(0), th.push_back(0);
      book_words("CTTH", lts, 1, th, 3);
    }
  }
  static Words hit_list(int i) { return words(LQ(LQ(LQ(LQ(rev() - 4) - 4) - i) - 1)); }

  // Packs, writes the DD banks, drops the raw banks the unpacker rebuilds
  // and unpacks again.
  static void round_trip() {
    const int32_t code = 2;
    DDPACK(&code, 1);
    DDLOGN(0);
    drop_da_link(2);
    if (LQ(rev() - 4) > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(rev() - 4), "L");
    DDGET();
    const int32_t again = -2;
    DDUNPK(&again, 1);
  }
};

// The block of scheme 15 from the layout: header words, then each sector's
// digits (already in wire order) with track numbers, time difference and MC
// index as given; real data end with an absent online part.
std::vector<uint32_t> encode(const std::map<int, std::vector<Digit>>& sectors, const std::map<int, Words>& trk,
                             int ntrk, bool mc) {
  BitWriter w;
  w.put(static_cast<uint32_t>(ntrk), 8);
  for (uint32_t v : {11u, 12u, 13u, 0u}) w.word(v);
  for (uint32_t v = 101; v <= 110; ++v) w.word(v);
  w.word(5);
  for (uint32_t v = 1; v <= 5; ++v) w.word(v);
  const size_t dir = w.words().size();
  for (size_t k = 0; k < sectors.size(); ++k) w.word(0);
  size_t k = 0;
  for (const auto& [s, digits] : sectors) {
    w.next_word();
    const uint32_t offset = static_cast<uint32_t>(w.words().size()) + 1;
    const int n = static_cast<int>(digits.size());
    const int mode = n < 23 ? 1 : 2;
    w.words()[dir + k++] = static_cast<uint32_t>(s) | static_cast<uint32_t>(mode) << 8 | offset << 16;
    w.put(static_cast<uint32_t>(n), 16);
    if (n == 0) continue;
    if (mode == 2)
      for (int wire = 1; wire <= 160; ++wire) {
        bool on = false;
        for (const Digit& d : digits) on = on || d.wire == wire;
        w.put(on ? 1 : 0, 1);
      }
    const bool dt = digits[0].dt != kNoDt;
    w.put(dt ? 1 : 0, 1);
    if (mc) w.put(1, 1);
    int prev = 0;
    for (int i = 0; i < n; ++i) {
      const Digit& d = digits[static_cast<size_t>(i)];
      if (mode == 1)
        w.put(static_cast<uint32_t>(d.wire), 8);
      else
        w.put(d.wire == prev ? 1 : 0, 1);
      prev = d.wire;
      if (ntrk > 0) {
        const int t = trk.count(s) ? trk.at(s)[static_cast<size_t>(i)] : 0;
        w.put(static_cast<uint32_t>(std::abs(t)), 8), w.put(t < 0 ? 1 : 0, 1);
      }
      w.put(static_cast<uint32_t>(d.t), 14), w.put(static_cast<uint32_t>(d.z), 10), w.put(static_cast<uint32_t>(d.q), 10);
      if (dt) w.put(static_cast<uint32_t>(d.dt), 9);
      uint32_t qb = 0;
      const uint32_t masks[4] = {0x8800, 0x11000, 0x160000, 0x3};
      for (int b = 0; b < 4; ++b)
        if (d.flag & masks[b]) qb |= 1u << b;
      w.put(qb, 4);
      const int f = static_cast<int>((d.flag >> 6) & 31);
      w.put(f >= 1 && f <= 19 ? static_cast<uint32_t>(std::max(f - 4, 1)) : 0u, 4);
      if (mc) w.put(static_cast<uint32_t>(d.mc), 9);
    }
  }
  if (!mc) w.put(0, 1);
  return w.block(2, 15, static_cast<int>(sectors.size()));
}

// Digits on wires from the given one on, each wire twice; flags that the
// unpacker gives back unchanged (whole masks, the 4-bit field 5-19).
std::vector<Digit> digits(int n, int wire, bool dt, int salt = 0) {
  std::vector<Digit> d;
  const uint32_t flags[4] = {0, 0x3, 0x160000, 0x160003};
  for (int i = 0; i < n; ++i) {
    Digit g{wire + i / 2};
    g.t = (100 + 37 * i + salt) % 16384, g.z = (3 * i + salt) % 1024, g.q = (11 * i) % 1024;
    g.flag = flags[i % 4] | static_cast<uint32_t>(i % 3 ? 5 + i % 15 : 0) << 6;
    if (dt) g.dt = (7 * i) % 512;
    g.mc = i % 511;
    d.push_back(g);
  }
  return d;
}

// 22 digits in mode 1 and 23 in mode 2, real and simulated, with and
// without central tracks and time differences: the block is the layout's,
// and unpacking it gives the digit banks and hit lists back.
TEST_F(CjPack, BlockAndRoundTrip) {
  struct Case {
    int n;
    bool simulated, tracks, dt;
  } cases[] = {{22, false, true, true}, {23, false, true, false}, {23, true, false, true},
               {22, true, true, false}, {0, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " " << c.simulated << c.tracks << c.dt);
    SetUp();
    set_experiment(c.simulated ? 1000 : 0, 5000);
    std::map<int, std::vector<Digit>> sectors = {{3, digits(c.n, 5, c.dt)}, {17, digits(4, 150, c.dt, 9)}};
    event(sectors);
    // Track 1: digits 2 and 4 of sector 3 and digit 1 of sector 17 (minus
    // side); track 2: digit 5 of sector 3 and a CV hit.
    std::map<int, Words> trk;
    if (c.tracks) {
      tracks({{2030002, 2030004, -2170001}, {1010101, 2030005}});
      trk[3] = Words(static_cast<size_t>(c.n), 0), trk[17] = Words(4, 0);
      if (c.n > 0) trk[3][1] = 1, trk[3][3] = 1, trk[3][4] = 2;
      trk[17][0] = -1;
    }
    if (c.n == 0) sectors.erase(3);
    DDCJPK();
    EXPECT_EQ(packed_words(), encode(sectors, trk, c.tracks ? 2 : 0, c.simulated));
    EXPECT_EQ(complaints(), 0u) << out;

    PTROUT() = 2, BITOUT() = 1;
    dd::reset_drivers();
    std::map<int, std::vector<Words>> before;
    for (const auto& [s, d] : sectors)
      for (int j : {3, 4, 5, 6, 7, 13}) before[s].push_back(item(s, j));
    round_trip();
    ASSERT_GT(cjra(), 0) << out;
    Words ra;
    for (int i = 1; i <= 10; ++i) ra.push_back(100 + i);
    EXPECT_EQ(words(cjra()), ra);
    EXPECT_EQ(words(LQ(cjra() - 4)), (Words{1, 2, 3, 4, 5}));
    EXPECT_EQ(words(cjdg()), (Words{11, 12, 13, 0}));
    for (const auto& [s, d] : sectors) {
      int k = 0;
      for (int j : {3, 4, 5, 6, 7, 13}) EXPECT_EQ(item(s, j), before[s][static_cast<size_t>(k++)]) << s << " " << j;
    }
    if (c.tracks) {
      EXPECT_EQ(hit_list(1), (c.n > 0 ? Words{2030002, 2030004, -2170001, 0, 0} : Words{-2170001, 0, 0}));
      EXPECT_EQ(hit_list(2), (c.n > 0 ? Words{2030005, 0, 0} : Words{0, 0}));
    }
    if (c.simulated) {
      // The cheat structure read back: CJSH at the sector, CJC2 its values.
      const int lcjce = LQ(LQ(LQ(LQ(LQ(rev() - 1) - 2) - 4) - 2) - 3);
      ASSERT_GT(lcjce, 0);
      for (const auto& [s, d] : sectors) {
        const int lsh = LQ(lcjce - s);
        ASSERT_GT(lsh, 0);
        EXPECT_EQ(LQ(cjds(s) - 15), lsh);
        EXPECT_EQ(IQ(lsh + 1), static_cast<int>(d.size()));
        Words m;
        for (const Digit& g : d) m.push_back(g.mc);
        EXPECT_EQ(words(LQ(lsh - 2)), m);
      }
      EXPECT_TRUE(printed("CJCH cheat bank already exists, dropping to recreate")) << out;
    }
  }
}

// Too many digits: a sector keeps its first 10,000; an event of more than
// 20,000 is not packed.
TEST_F(CjPack, StarEvents) {
  struct Case {
    std::vector<int> sizes;
    bool packed;
    std::vector<int> nhit;
  } cases[] = {{{12000, 5000}, true, {10000, 5000}},
               {{12000, 10000}, true, {10000, 10000}},
               {{8000, 8000, 8000}, false, {}}};
  for (const Case& c : cases) {
    SetUp();
    std::map<int, std::vector<Digit>> sectors;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      std::vector<Digit> d(static_cast<size_t>(c.sizes[i]), Digit{1});
      for (size_t k = 0; k < d.size(); ++k) d[k].wire = 1 + static_cast<int>(k * 160 / d.size()), d[k].t = int(k % 9000);
      sectors[static_cast<int>(i) + 1] = d;
    }
    event(sectors);
    round_trip();
    EXPECT_EQ(printed("Likely CJ star event: # hits=     24000, suppressing CJ packing"), !c.packed) << out;
    EXPECT_EQ(cjra() > 0, c.packed);
    for (size_t i = 0; i < c.nhit.size(); ++i) {
      const int s = static_cast<int>(i) + 1;
      ASSERT_GT(cjra(), 0);
      EXPECT_EQ(IQ(cjds(s) + 1), c.nhit[i]);
      const Words t = item(s, 4);
      ASSERT_EQ(t.size(), static_cast<size_t>(c.nhit[i]));
      EXPECT_EQ(t.back(), time_of((c.nhit[i] - 1) % 9000));
    }
  }
}

// Codes outside their fields: pegged, with the message or without.
TEST_F(CjPack, FieldLimits) {
  struct Case {
    int32_t t, z, q, dt;
    uint32_t flag;
    int mc;
    Words want;  // time, z, charge, time difference decoded
    const char* message;
  } cases[] = {
      {0, 2563, 6, 20, 0, 0, {0, 2558, 6, 20}, nullptr},
      {0, 2568, 6, 20, 0, 0, {0, 2558, 6, 20}, "Invalid packed z:    1025, shd be 0-    1023, pegging"},
      {0, -2600, 6, 20, 0, 0, {0, -2557, 6, 20}, "Invalid packed z:      -8, shd be 0-    1023, pegging"},
      {700000, 0, 6, 20, 0, 0, {606200, -2, 6, 20}, "Invalid packed time:   18728, shd be 0-   16383, pegging"},
      {0, 0, 6200, 20, 0, 0, {0, -2, 6138, 20}, "Invalid packed charge:    1033, shd be 0-    1023, pegging"},
      {0, 0, 6, 20000, 0, 0, {0, -2, 6, 10220}, "Invalid packed del time:     756, shd be 0-     511, pegging"},
      {0, 0, 6, 20000, 1u << 16, 0, {0, -2, 6, 10220}, nullptr},
      {0, 0, 6, 20000, 1u << 15, 0, {0, -2, 6, 10220}, nullptr},
      {0, 0, 6, 20, 0, 511, {0, -2, 6, 20}, "MC track index out of range:       511"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.t << " " << c.z << " " << c.dt);
    SetUp();
    set_experiment(1000, 5000);
    event({{2, {Digit{9}}}});
    const int l = cjds(2);
    IQ(LQ(l - 4) + 1) = c.t, IQ(LQ(l - 5) + 1) = c.z, IQ(LQ(l - 6) + 1) = c.q, IQ(LQ(l - 7) + 1) = int32_t(c.flag);
    book_words("CJDX", l, 13, {c.dt});
    IQ(LQ(LQ(LQ(LQ(LQ(LQ(LQ(rev() - 1) - 2) - 4) - 2) - 3) - 2) - 2) + 1) = c.mc;
    round_trip();
    EXPECT_EQ((Words{item(2, 4)[0], item(2, 5)[0], item(2, 6)[0], item(2, 13)[0]}), c.want) << out;
    EXPECT_EQ(complaints(), c.message ? 1u : 0u) << out;
    if (c.message) {
      EXPECT_TRUE(printed(c.message)) << out;
    }
  }
}

// Hit codes: a digit on two tracks keeps the later one; a hit index past
// the sector is refused; other detectors' codes pass silently.
TEST_F(CjPack, TrackNumbers) {
  event({{3, digits(6, 10, false)}});
  tracks({{2030005, 1020304}, {-2030005, 2030007, 3001002}});
  round_trip();
  EXPECT_TRUE(printed("Mult. tracks for CJ sec/hit=  3/     5, trks=       1      -2")) << out;
  EXPECT_TRUE(printed("CT track hit index=     7, shd be 1-     6")) << out;
  EXPECT_EQ(complaints(), 2u) << out;
  EXPECT_EQ(hit_list(1), (Words{0, 0}));
  EXPECT_EQ(hit_list(2), (Words{-2030005, 0, 0}));
}

// Track pointers are left out when CT cannot be read.
TEST_F(CjPack, UnreadableTracks) {
  event({{3, digits(2, 10, false)}});
  tracks({{2030001}});
  IQ(LQ(LQ(LQ(rev() - 4) - 4) - 1) + 4) = 5;
  DDCJPK();
  EXPECT_TRUE(printed("LCTTS/LCTTH bank missing/corrupt - cant store CT")) << out;
  EXPECT_TRUE(printed("Unable to store track pointers for CJ hits")) << out;
  EXPECT_EQ(DDBUFF(3), 0);
}

// Pedestal words, stored when bits 18-19 of the fourth CJDG word are 1 or
// 2: both 7-bit halves travel; a sector without its pedestal bank gets
// zeros, with a warning.
TEST_F(CjPack, Pedestals) {
  for (const int32_t dg4 : {1 << 17, 2 << 17, 3 << 17, 1 << 16, 1 << 19}) {
    SCOPED_TRACE(dg4);
    SetUp();
    const bool stored = dg4 == 1 << 17 || dg4 == 2 << 17;
    std::vector<Digit> a = digits(3, 20, false), b = digits(2, 40, false);
    a[0].ped = 0x7F7F, a[1].ped = 0x0180, a[2].ped = 0x1234;
    b[0].ped = b[1].ped = 0x5555;
    event({{4, a}, {5, b}}, dg4);
    MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(cjds(5) - 14), " ");
    round_trip();
    EXPECT_EQ(printed("Pedestal bank expected but not found"), stored) << out;
    EXPECT_EQ(item(4, 14), (stored ? Words{0x7F7F, 0x0100, 0x1234 & 0x7F7F} : Words{}));
    EXPECT_EQ(item(5, 14), (stored ? Words{0, 0} : Words{}));
    EXPECT_EQ(item(4, 4), (Words{time_of(a[0].t), time_of(a[1].t), time_of(a[2].t)}));
  }
}

// The CJHT words travel only when the bank has exactly 5 or 65 of them.
TEST_F(CjPack, HitBankLengths) {
  for (const int n : {5, 64, 65, 66}) {
    SCOPED_TRACE(n);
    SetUp();
    const int lra = book_words("CJRA", da(), 2, Words(10, 0), 28);
    Words ht;
    for (int i = 1; i <= n; ++i) ht.push_back(1000 + i);
    book_words("CJHT", lra, 4, ht);
    book_words("CJDG", cjra(), 3, {11, 12, 13, 0}, 24);
    DDCJPK();
    const bool kept = n == 5 || n == 65;
    EXPECT_EQ(printed("Unable to store CJHT info"), !kept) << out;
    const std::vector<uint32_t> b = packed_words();
    ASSERT_GE(b.size(), 17u);
    EXPECT_EQ(b[16], kept ? static_cast<uint32_t>(n) : 0u);
    if (kept) {
      ASSERT_GE(b.size(), 17u + static_cast<size_t>(n));
      EXPECT_EQ(b[17], 1001u);
      EXPECT_EQ(b[16 + static_cast<size_t>(n)], 1000u + static_cast<uint32_t>(n));
    }
  }
}

TEST_F(CjPack, MissingBanks) {
  DDCJPK();
  EXPECT_TRUE(printed("No CJRA bank present")) << out;
  book_words("CJRA", da(), 2, Words(10, 0), 28);
  DDCJPK();
  EXPECT_TRUE(printed("No CJDG bank present")) << out;
  EXPECT_EQ(PTROUT(), 2);
  EXPECT_EQ(BITOUT(), 1);
}

// ---------------------------------------------------------------- online part

const float kT4[2][18] = {{1, 2, 0.6f, 0.8f, 1e-5f, 0, 0, 0, 0, 0, 0, 17.5f, 0.3f, 0.4f},
                          {-1, 0.5f, -0.6f, 0.8f, -2e-5f, 0, 0, 0, 0, 0, 0, -300, 1, -1}};

uint32_t hitword(int side, int sector, int hit, int wire) {
  return static_cast<uint32_t>(side) | static_cast<uint32_t>(sector) << 3 | static_cast<uint32_t>(hit) << 9 |
         static_cast<uint32_t>(wire) << 23;
}

TEST(CjOnline, Segments) {
  struct Case {
    std::vector<uint32_t> words;
    std::vector<int32_t> sec, first, wires;
  } cases[] = {
      // Rising in sector 5, falling in sector 5, then sector 6.
      {{hitword(0, 5, 1, 10), hitword(0, 5, 2, 11), hitword(0, 5, 3, 11), hitword(0, 5, 4, 12),
        hitword(0, 5, 5, 9), hitword(0, 5, 6, 8), hitword(0, 6, 1, 8)},
       {5, 5, 6},
       {1, 5, 7},
       {10, 11, 11, 12, 9, 8, 8}},
      // Side 1 negative; ignored words: zero, side 2, wire 0, hit 0, sector 25.
      {{hitword(1, 7, 1, 30), 0, hitword(2, 7, 2, 31), hitword(0, 7, 3, 0), hitword(1, 7, 0, 31),
        hitword(1, 25, 4, 32), hitword(1, 7, 5, 29), hitword(0, 7, 6, 28)},
       {-7, 7},
       {1, 3},
       {30, 29, 28}},
  };
  for (const Case& c : cases) {
    int nseg = -1, nout = -1;
    int32_t sec[48], first[48], wire[400], hit[400];
    std::vector<int32_t> hw(c.words.begin(), c.words.end());
    DDOPBR(static_cast<int>(hw.size()), hw.data(), 48, nseg, nout, sec, first, wire, hit);
    EXPECT_EQ(std::vector<int32_t>(sec, sec + nseg), c.sec);
    EXPECT_EQ(std::vector<int32_t>(first, first + nseg), c.first);
    EXPECT_EQ(std::vector<int32_t>(wire, wire + nout), c.wires);
  }
  // Fifty sector changes: the 49th segment and everything after it go.
  std::vector<int32_t> hw;
  for (int i = 0; i < 50; ++i) hw.push_back(static_cast<int32_t>(hitword(0, 1 + i % 2, i + 1, 50)));
  int nseg = 0, nout = 0;
  int32_t sec[48], first[48], wire[400], hit[400];
  DDOPBR(50, hw.data(), 48, nseg, nout, sec, first, wire, hit);
  EXPECT_EQ(nseg, 48);
  EXPECT_EQ(nout, 48);
  EXPECT_EQ(hit[47], 48);
}

class CjOnlinePack : public CjPack {
 protected:
  // The online banks under CJRA: two tracks, their hit words and CJT4.
  static int op() { return LQ(LQ(cjra() - 8) - 25); }
  static void online_banks(bool with_t4 = true, int nt = 2) {
    book_words("CJPE", cjra(), 8, {}, 25);
    const std::vector<uint32_t> hw = {hitword(0, 5, 1, 10), hitword(0, 5, 2, 11), hitword(0, 5, 3, 9),
                                      hitword(0, 5, 9, 8),  hitword(1, 5, 4, 20), hitword(1, 5, 5, 21)};
    book_words("CJOP", LQ(cjra() - 8), 25, {nt, 4, 2}, 3);
    book_words("CJP4", op(), 1, {3, 1, 5});
    book_words("CJHW", op(), 2, Words(hw.begin(), hw.end()));
    if (!with_t4) return;
    const int l = book_words("CJT4", op(), 3, Words(36, 0));
    for (int t = 0; t < 2; ++t)
      for (int k = 0; k < 18; ++k) Q(l + 1 + 18 * t + k) = kT4[t][k];
  }
  // Online tracks given by their hit words, with the quality word q and
  // parameter groups of zeros.
  static void online_tracks(const std::vector<std::vector<uint32_t>>& trk, int32_t q) {
    book_words("CJPE", cjra(), 8, {}, 25);
    Words counts = {static_cast<int32_t>(trk.size())}, p4 = {q}, hw;
    for (const auto& t : trk) {
      counts.push_back(static_cast<int32_t>(t.size()));
      p4.push_back(static_cast<int32_t>(hw.size()) + 1);
      hw.insert(hw.end(), t.begin(), t.end());
    }
    book_words("CJOP", LQ(cjra() - 8), 25, counts, 3);
    book_words("CJP4", op(), 1, p4);
    book_words("CJHW", op(), 2, hw);
    book_words("CJT4", op(), 3, Words(18 * trk.size(), 0));
  }
};

uint32_t clamp_trunc(double v, uint32_t top) {
  const double x = std::trunc(v);
  return x < 0 ? 0u : (x > top ? top : static_cast<uint32_t>(x));
}

// The CJO4 tree of two tracks in sector 5 (three segments; sector 6 none).
TEST_F(CjOnlinePack, Banks) {
  event({{5, digits(6, 5, false)}, {6, digits(1, 5, false)}});
  online_banks();
  int iret = -1;
  DDCJP4(iret);
  ASSERT_EQ(iret, 0);
  const int lo4 = CJONDD.I(3);
  ASSERT_GT(lo4, 0);
  Words widths(26, 0);
  widths[4] = 2, widths[24] = 7, widths[25] = 32;
  EXPECT_EQ(words(lo4), widths);
  // Hits 1-2 rising (segment 1), 3 falling starts segment 2, hit 9 is past
  // the sector's 6; track 2 on side 1 is segment 3.
  EXPECT_EQ(words(LQ(lo4 - 5)), (Words{1, 1, 2, 3, 3, 0}));
  EXPECT_EQ(words(LQ(lo4 - 6)), Words{0});
  EXPECT_EQ(words(LQ(lo4 - 25)), (Words{2, 2, 37, 1, 0, 2, 37, 2, 32, 1, 1, 27, 3, 0, 2}));
  Words f4;
  for (const auto& t : kT4) {
    f4.push_back(int32_t(clamp_trunc(std::atan2(t[3], t[2]) / 0.0000968f + 32768.0f, 65535) << 16 |
                         clamp_trunc(t[4] / 2e-7f + 32768.0f, 65535)));
    f4.push_back(int32_t(clamp_trunc((t[3] * t[0] - t[2] * t[1]) / 0.05f + 2048.0f, 4095) << 20 |
                         clamp_trunc(t[11] + 256.0f, 511) << 11 |
                         clamp_trunc(std::atan2(t[13], t[12]) / 0.0031f + 1024.0f, 2047)));
  }
  f4.push_back(3);
  EXPECT_EQ(words(LQ(lo4 - 26)), f4);
  EXPECT_EQ(f4[3] >> 11 & 511, 0);  // -300 + 256 clamped
}

TEST_F(CjOnlinePack, ReturnCodes) {
  struct Case {
    bool online, t4;
    int nt, want;
  } cases[] = {{false, true, 2, 1}, {true, true, 0, 1}, {true, true, 128, 4}, {true, true, 127, 0}, {true, false, 2, 2}};
  for (const Case& c : cases) {
    SetUp();
    event({{5, digits(6, 5, false)}});
    if (c.online) online_banks(c.t4, c.nt);
    int iret = -1;
    DDCJP4(iret);
    EXPECT_EQ(iret, c.want);
    EXPECT_EQ(CJONDD.I(3) > 0, c.want == 2 || c.want == 0);
    if (c.want == 2) {
      EXPECT_EQ(LQ(CJONDD.I(3) - 26), 0);
    }
    CJONDD.I(1) = 0;
  }
}

// Segments of long tracks: a track's first 400 hit words and 48 segments
// only; hit counts past 63 in two words; the falling flag from the first
// two wires; widths from the segment counts; a quality word below 1.
TEST_F(CjOnlinePack, LongTracksAndWidths) {
  event({{5, digits(100, 5, false)}, {6, digits(10, 5, false)}, {7, digits(4, 5, false)}});
  std::vector<uint32_t> t1, t2 = {hitword(0, 6, 2, 10), hitword(0, 6, 3, 10), hitword(0, 6, 4, 11)}, t3;
  for (int k = 1; k <= 399; ++k) t1.push_back(hitword(0, 5, k, std::min(k, 160)));
  t1.push_back(hitword(0, 6, 1, 20));
  t1.push_back(hitword(0, 7, 1, 20));
  for (int k = 1; k <= 49; ++k) t3.push_back(hitword(0, 8 + k % 2, 1, 30));
  online_tracks({t1, t2, t3}, 0);
  int iret = -1;
  DDCJP4(iret);
  ASSERT_EQ(iret, 0);
  const int lo4 = CJONDD.I(3);
  Words widths(26, 0);
  widths[4] = 1, widths[5] = 2, widths[7] = 5, widths[8] = 5, widths[24] = 7, widths[25] = 32;
  EXPECT_EQ(words(lo4), widths);
  const Words h4 = words(LQ(lo4 - 25));
  ASSERT_EQ(h4.size(), 1u + 9u + 5u + 1u + 4u * 48u);
  // Track 1: sector 5 with 100 of its 399 hits inside the bank, then sector 6.
  EXPECT_EQ((Words(h4.begin(), h4.begin() + 10)), (Words{3, 2, 37, 1, 1, 36, 38, 1, 0, 1}));
  // Track 2: two hits on wire 10, then 11: rising.
  EXPECT_EQ((Words(h4.begin() + 10, h4.begin() + 15)), (Words{1, 38, 2, 0, 3}));
  EXPECT_EQ(h4[15], 48);
  EXPECT_EQ(words(LQ(lo4 - 7)), (Words{0, 0, 0, 0}));
  const Words f4 = words(LQ(lo4 - 26));
  ASSERT_EQ(f4.size(), 7u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<uint32_t>(f4[2 * i + 1]) >> 11, 4095u << 9 | 511u) << i;
  EXPECT_EQ(f4[6], 0);
}

// 63 segments in one sector fit its 6-bit width; 64 do not.
TEST_F(CjOnlinePack, SegmentsOfASector) {
  for (const int extra : {15, 16}) {
    SetUp();
    event({{10, digits(4, 5, false)}});
    std::vector<uint32_t> a, b;
    for (int k = 0; k < 48; ++k) a.push_back(hitword(k % 2, 10, 1, 40));
    for (int k = 0; k < extra; ++k) b.push_back(hitword(k % 2, 10, 2, 40));
    online_tracks({a, b}, 1);
    int iret = -1;
    DDCJP4(iret);
    EXPECT_EQ(iret, extra == 15 ? 0 : 8) << extra;
    if (iret == 0) {
      EXPECT_EQ(IQ(CJONDD.I(3) + 10), 6);
    }
    EXPECT_EQ(CJONDD.I(3) > 0, iret == 0);
    CJONDD.I(1) = 0;
  }
}

// The online part through the DD banks, and packed again from the CJO4 the
// unpacker left: the same block.
TEST_F(CjOnlinePack, RoundTripAndCarriedOver) {
  event({{5, digits(6, 5, false)}, {6, digits(1, 5, false)}});
  online_banks();
  int iret = -1;
  DDCJP4(iret);
  const int lo4 = CJONDD.I(3);
  std::vector<Words> built = {words(lo4), words(LQ(lo4 - 5)), words(LQ(lo4 - 25)), words(LQ(lo4 - 26))};
  MZDROP(GCBANK.I(gcbank::IXSTOR), CJONDD.I(3), " ");
  CJONDD.I(1) = 0;
  DDCJPK();
  const std::vector<uint32_t> first = packed_words();
  PTROUT() = 2, BITOUT() = 1;
  round_trip();
  EXPECT_EQ(complaints(), 0u) << out;
  int32_t carried = 0;
  DDOPFP(carried);
  ASSERT_GT(carried, 0) << out;
  EXPECT_EQ((std::vector<Words>{words(carried), words(LQ(carried - 5)), words(LQ(carried - 25)),
                                words(LQ(carried - 26))}),
            built);
  EXPECT_EQ(LQ(carried - 6), 0);
  for (int k = 2; k <= 50000; ++k) DDBUFF(k) = 0;
  PTROUT() = 2, BITOUT() = 1;
  DDCJPK();
  EXPECT_EQ(packed_words(), first);
  DDOPFP(carried);
  EXPECT_GT(carried, 0);
}

// Entries the packer refuses: the flag bit 0, or the entry left out.
TEST_F(CjOnlinePack, RefusedEntries) {
  struct Case {
    int entry, width;
    int32_t value;
    const char* message;
  } cases[] = {{3, 40, 1, "Absurd # bits requested for online patrec pointer:    40"},
               {3, 2, 4, "Invalid online patrec pointer, zeroing"},
               {3, 2, 0, "Cannot store online pat rec info, daughter bank     4 absent"}};
  for (const Case& c : cases) {
    SetUp();
    event({{5, digits(2, 5, false)}});
    int32_t lo4 = book_words("CJO4", cjra(), 28, Words(26, 0), 26);
    IQ(lo4 + c.entry) = c.width;
    book_words("CJA4", lo4, c.entry, {c.value, 1});
    if (c.value == 0) IQ(LQ(cjra() - 28) + 4) = 1;
    DDCJPK();
    EXPECT_TRUE(printed(c.message)) << out;
  }  // At most 65,535 values of an entry are carried.
  for (const int n : {65535, 65536}) {
    SetUp();
    event({{5, digits(2, 5, false)}});
    int32_t lo4 = book_words("CJO4", cjra(), 28, Words(26, 0), 26);
    IQ(lo4 + 3) = 1;
    book_words("CJA4", lo4, 3, Words(static_cast<size_t>(n), 1));
    DDCJPK();
    EXPECT_EQ(printed("Too many patrec hits in sector, truncating"), n > 65535) << out;
    EXPECT_EQ(complaints(), n > 65535 ? 1u : 0u) << out;
  }
}

// Short header banks: zeros in their place, complained of for real data
// from run 1975 on only.
TEST_F(CjPack, ShortHeaderBanks) {
  struct Case {
    int experiment, run;
    size_t complaints;
  } cases[] = {{0, 5000, 3}, {0, 1974, 1}, {1000, 5000, 0}};
  for (const Case& c : cases) {
    SetUp();
    set_experiment(c.experiment, c.run);
    book_words("CJDG", book_words("CJRA", da(), 2, {1, 2, 3}, 28), 3, {7, 8}, 24);
    DDCJPK();
    EXPECT_EQ(complaints(), c.complaints) << out;
    EXPECT_EQ(printed("Too few words in CJDG bank, assuming zero"), c.experiment == 0) << out;
    const std::vector<uint32_t> b = packed_words();
    ASSERT_GE(b.size(), 17u);
    EXPECT_EQ((std::vector<uint32_t>(b.begin() + 2, b.begin() + 17)),
              (std::vector<uint32_t>{0, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0}));
  }
}

// The early runs of experiment 1: z from the end-flag bits, then the 6-bit
// quality set; early simulations with three times the charge scale.
TEST_F(CjPack, RunWindowsAndChargeScale) {
  struct Case {
    int experiment, run;
    uint32_t flag;
    int32_t q, z, mc7;
    int32_t want_q, want_z;
    uint32_t want_flag;
  } cases[] = {
      {1, 1500, 0x800, 6, 0, 0, 6, -2502, 0x800},
      {1, 1500, 0x1000, 6, 0, 0, 6, 2498, 0x1000},
      {1, 1500, 0x1800, 0, 0, 0, 0, 2498, 0x1800},
      {1, 1500, 0x1800, 6, 0, 0, 6, -2, 0x1800},
      {1, 1500, 0x10803, 6, 0, 0, 6, -2502, 0x10803},
      {1, 1900, 0x160000, 6, 3, 0, 6, 3, 0x160000},
      {1, 1900, 0x800, 6, 3, 0, 6, -2502, 0x8800},
      {2, 1500, 0x800, 6, 3, 0, 6, 3, 0x8000},
      {2, 1500, 0x1000, 6, 3, 0, 6, 3, 0x10000},
      {1, 1500, 0x100000, 6, 0, 0, 6, -2, 0x160000},
      // the edges of the two run windows, 1419-1974 and 1419-1756
      {1, 1974, 0x800, 6, 3, 0, 6, -2502, 0x8800},
      {1, 1975, 0x800, 6, 3, 0, 6, 3, 0x8000},
      {1, 1756, 0x803, 6, 0, 0, 6, -2502, 0x803},
      {1, 1757, 0x800, 6, 3, 0, 6, -2502, 0x8800},
      {1, 1419, 0x803, 6, 0, 0, 6, -2502, 0x803},
      {1, 1418, 0x800, 6, 3, 0, 6, 3, 0x8000},
      {1000, 5000, 0, 180, 3, 100, 180, 3, 0},
      {1000, 5000, 0, 180, 3, 123, 180, 3, 0},
      {1000, 5000, 0, 66, 3, 122, 72, 3, 0},
      {1000, 5000, 0, 66, 3, 100, 72, 3, 0},
      // An MC bank without a version, as the unpacker books it.
      {1000, 5000, 0, 66, 3, 0, 66, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.experiment << " " << c.run << " " << c.flag << " " << c.mc7);
    SetUp();
    set_experiment(c.experiment, c.run);
    event({{8, {Digit{30}}}});
    const int l = cjds(8);
    IQ(LQ(l - 5) + 1) = c.z, IQ(LQ(l - 6) + 1) = c.q, IQ(LQ(l - 7) + 1) = static_cast<int32_t>(c.flag);
    if (c.experiment >= 1000) IQ(LQ(LQ(rev() - 1) - 2) + 7) = c.mc7;
    round_trip();
    EXPECT_EQ(item(8, 5), Words{c.want_z}) << out;
    EXPECT_EQ(item(8, 6), Words{c.want_q});
    EXPECT_EQ(item(8, 7), Words{static_cast<int32_t>(c.want_flag)});
  }
}

// Digits of invalid wires are left out, their sector still listed; a block
// that does not fit the buffer is taken out again.
TEST_F(CjPack, InvalidWiresAndOverflow) {
  event({{2, {Digit{0}, Digit{161}}}, {3, digits(2, 7, false)}});
  DDCJPK();
  EXPECT_TRUE(printed("Invalid CJ wire number:     0")) << out;
  EXPECT_TRUE(printed("Invalid CJ wire number:   161")) << out;
  const std::vector<uint32_t> b = packed_words();
  ASSERT_GT(b.size(), 20u);
  EXPECT_EQ(b[0] >> 11 & 31, 2u);
  EXPECT_EQ(b[22] & 0xFFFF, 2u | 1u << 8);
  EXPECT_EQ(b[(b[22] >> 16)] & 0xFFFF, 0u);
  const int size = static_cast<int>(b.size());
  // A block ending in the last word is taken out too.
  for (int room : {size + 1, size, size - 1}) {
    SetUp();
    event({{2, {Digit{0}, Digit{161}}}, {3, digits(2, 7, false)}});
    PTROUT() = 50001 - room, BITOUT() = 1;
    DDCJPK();
    EXPECT_EQ(printed("DD buffer overflowed during CJpacking, deleting CJ words"), room <= size) << out;
    EXPECT_FALSE(printed("Overflow in DD output buffer")) << out;
    EXPECT_EQ(PTROUT(), room <= size ? 50001 - room : 50000) << room;
  }
}

TEST_F(CjPack, Preparation) {
  CJDPAR.I(53) = 0;
  DDCJEX();
  EXPECT_EQ(CJDPAR.I(53), 24);
}

}  // namespace
