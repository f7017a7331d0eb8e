// The study mode: value statistics per quantity, the event prints, and the
// dictionary lines and compression table made from the statistics.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "dst/compress/build.hpp"
#include "dst/compress/dc.hpp"
#include "dst/compress/study.hpp"
#include "dst/compress/tests/dc_fixture.hpp"
#include "dst/dst.hpp"
#include "fortran/fstring.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "tools/samples/samples.hpp"
#include "hbook/hbook.hpp"
#include "testing/banks.hpp"
#include "testing/scratch.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

namespace zb = zebra::bank;

class DcStudyTest : public dc_test::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    samples::prepare_stores();
    dc::reset_study();
    DCSTUD.clear();
    DCSTUD.I(1) = DCSTUD.I(2) = 1;
    DCSETB();
    out.clear();
  }
  void TearDown() override {
    dc::reset_study();
    DCSTUD.clear();
    TablesTest::TearDown();
  }
  static const int32_t* ivalues(int g, int j) { return &IQ(dc::int_values(dc::int_offset(g) + j) + 1); }
  static const int32_t* ibits(int g, int j) { return &IQ(dc::int_bits(dc::int_offset(g) + j) + 1); }
  // The dictionary lines of the statistics gathered.
  std::vector<std::string> dictionary() {
    std::vector<std::string> l;
    dc::dictionary_lines([&l](const std::string& s) { l.push_back(s); }, true, true);
    return l;
  }
  static std::vector<std::string> after(const std::vector<std::string>& l, const std::string& head, int n) {
    for (size_t i = 0; i < l.size(); ++i)
      if (l[i].compare(0, head.size(), head) == 0) return {l.begin() + i, l.begin() + std::min(l.size(), i + n)};
    return {};
  }
};

TEST_F(DcStudyTest, IntegerValueAndBitTablesAgainstCountsKept) {
  // 300 distinct values given in falling order, each twice for the even
  // ones: the table keeps the 256 smallest seen first, ascending.
  std::vector<int32_t> v;
  for (int x = 300; x >= 1; --x) {
    v.push_back(x);
    if (x % 2 == 0) v.push_back(x);
  }
  v.push_back(INT32_MIN), v.push_back(-5), v.push_back(-5), v.push_back(0x40000005);
  // Two quantities a block: quantity 2 lies past the stride and counts zeros.
  DCINAN(dc::kCtrk, v.data(), static_cast<int>(v.size()), 1, 2);
  const int32_t* t = ivalues(dc::kCtrk, 1);
  const int32_t* b = ibits(dc::kCtrk, 1);
  const int n = static_cast<int>(v.size());
  EXPECT_EQ(t[256], 256);  // distinct values held
  EXPECT_EQ(t[513], n);    // every entry counted
  EXPECT_EQ(t[514], INT32_MIN);
  EXPECT_EQ(t[515], 0x40000005);
  // Seen first: 300 down to 45 (256 values); 44 .. 1, -2^31, -5 and
  // 2^30 + 5 arrive after the table is full and are dropped.
  EXPECT_EQ(t[0], 45);
  EXPECT_EQ(t[255], 300);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t[257 + i], t[i] % 2 == 0 ? 2 : 1) << t[i];
  for (int i = 1; i < 256; ++i) EXPECT_LT(t[i - 1], t[i]);
  // Bits of the magnitudes: -2^31 is negative only, -5 sets bits 0 and 2.
  long bit[31] = {};
  for (int32_t x : v)
    if (x != INT32_MIN)
      for (int k = 0; k < 31; ++k) bit[k] += ((x < 0 ? -x : x) >> k) & 1;
  for (int k = 0; k < 31; ++k) EXPECT_EQ(b[k], bit[k]) << k;
  EXPECT_EQ(b[30], 1);
  EXPECT_EQ(b[31], 3);
  EXPECT_EQ(b[32], n);
  const int32_t* z = ivalues(dc::kCtrk, 2);
  EXPECT_EQ(z[256], 1);
  EXPECT_EQ(z[0], 0);
  EXPECT_EQ(z[257], n);
}

TEST_F(DcStudyTest, RealAndDenseTables) {
  const float r[5] = {1.5f, -2.f, 1.5f, 0.f, 1.5f};
  DCREAN(dc::kCtrk, reinterpret_cast<const int32_t*>(r), 5, 1, 1);
  const int32_t* t = &IQ(dc::real_values(dc::real_offset(dc::kCtrk) + 1) + 1);
  const int32_t* e = &IQ(dc::real_exps(dc::real_offset(dc::kCtrk) + 1) + 1);
  ASSERT_EQ(t[2048], 3);
  // Ascending as signed words: -2.0, 0.0, 1.5.
  EXPECT_EQ(t[0], std::bit_cast<int32_t>(-2.f));
  EXPECT_EQ(t[1], 0);
  EXPECT_EQ(t[2], std::bit_cast<int32_t>(1.5f));
  EXPECT_EQ(t[2049 + 2], 3);
  EXPECT_EQ(t[4097], 5);
  EXPECT_EQ(e[std::bit_cast<uint32_t>(1.5f) >> 23], 3);
  EXPECT_EQ(e[std::bit_cast<uint32_t>(-2.f) >> 23], 1);
  EXPECT_EQ(e[0], 1);
  EXPECT_EQ(e[512], 5);
  const int32_t w[3] = {0x01020304, 0x01020304, static_cast<int32_t>(0xFF000001)};
  DCDDAN(w, 3, &IQ(dc::dense_words(2) + 1), &IQ(dc::dense_bytes(2) + 1));
  const int32_t* dw = &IQ(dc::dense_words(2) + 1);
  const int32_t* db = &IQ(dc::dense_bytes(2) + 1);
  EXPECT_EQ(dw[dc::kDenseWords], 2);
  EXPECT_EQ(dw[0], static_cast<int32_t>(0xFF000001));
  EXPECT_EQ(dw[dc::kDenseWords + 1 + 1], 2);
  EXPECT_EQ(dw[dc::kWordTable - 1], 3);
  EXPECT_EQ(db[1], 3);
  EXPECT_EQ(db[0], 2);
  EXPECT_EQ(db[0xFF], 1);
  EXPECT_EQ(db[256], 12);
}

}  // namespace

namespace {

class DcBatTest : public DcStudyTest {
 protected:
  void SetUp() override {
    DcStudyTest::SetUp();
    dc::reset_study();
    DCSTUD.clear();
  }
  void TearDown() override {
    // The next test of this process starts without an event.
    MZWIPE(ixevent());
    RCLINK.I(lk::kREV) = 0;
    CRO.I(cro::kExperiment) = CRO.I(cro::kRun) = CRO.I(cro::kEvent) = 0;
    DcStudyTest::TearDown();
  }
  static void event(int seed, int version = qg::kProgramVersion) {
    samples::Config c;
    c.seed = seed;
    samples::Generator gen(c);
    const samples::Event ev = gen.next(samples::Kind::Hadrons);
    samples::book_event(ev);
    samples::set_header(samples::header_of(ev));
    IQ(RCLINK.I(lk::kQG) - 5) = version;
  }
};

TEST_F(DcBatTest, PrintsForAGivenNumberOfEventsAndOneVersion) {
  DCCOMC.replace(86, 4, "HEAD"), DCCOM.I(442) = 1, DCCOM.I(422) = 1;
  DCCOM.I(469) = 2;  // GENE twice
  event(1);
  for (int k = 1; k <= 5; ++k) CRO.I(cro::header(k)) = 0x100 * k + 0xA;
  DCBAT();
  EXPECT_TRUE(has_line("           +---------------------------------------------------------+")) << out;
  EXPECT_TRUE(has_line("           | DC analysis package. Assumes all events from QG420      |")) << out;
  EXPECT_TRUE(has_line(" Event header:")) << out;
  EXPECT_TRUE(has_line("   DAT :     10A   EXPT:     20A   RUN :     30A   EVT :     40A   BUN :     50A")) << out;
  EXPECT_TRUE(has_line("   PDSE:       0   PDDF:       0   PDDR:       0   PDDE:       0")) << out;
  const int lgene = LQ(RCLINK.I(lk::kMC) - 1);
  ASSERT_GT(lgene, 0);
  const int n = IQ(lgene - 1);
  char head[80];
  std::snprintf(head, sizeof head, " The GENE bank is%5d words long; still    1 to go", n);
  EXPECT_TRUE(has_line(head)) << out;
  std::string first;
  for (int k = 1; k <= std::min(n, 10); ++k) first += std::string(9 - std::to_string(IQ(lgene + k)).size(), ' ') + std::to_string(IQ(lgene + k));
  EXPECT_TRUE(has_line(first)) << out;
  // The frame once a job, the header print once, GENE twice.
  out.clear();
  event(2);
  DCBAT();
  EXPECT_FALSE(printed("DC analysis package")) << out;
  EXPECT_FALSE(printed("Event header")) << out;
  EXPECT_TRUE(printed("still    0 to go")) << out;
  out.clear();
  event(3);
  DCBAT();
  EXPECT_FALSE(printed("GENE")) << out;
}

TEST_F(DcBatTest, AStudyKeepsTheVersionOfItsFirstEvent) {
  DCSTUD.I(1) = 1;
  event(1);
  DCBAT();
  const int32_t* t = ivalues(dc::kHead, 1);
  EXPECT_EQ(t[513], 1);
  for (int k = 0; k < 2; ++k) {
    out.clear();
    event(2, 413);
    DCBAT();
    EXPECT_TRUE(printed("DCBAT -   1- E")) << out;
    EXPECT_TRUE(printed("Started with QG version 420; can't change it to 413")) << out;
  }
  EXPECT_EQ(ivalues(dc::kHead, 1)[513], 1);
  event(3);
  DCBAT();
  EXPECT_EQ(ivalues(dc::kHead, 1)[513], 2);
}

}  // namespace

namespace {

// The CTRK bank of the event with the last integer word of every block left out.
void shorten_ctrk() {
  int32_t l = QGSFUN.I(qg::kCTRK);
  const int nt = IQ(l - 5), nd = IQ(l - 1), ni = IQ(l + 1) / nt;
  std::vector<int32_t> w{nt * (ni - 1)};
  for (int b = 0; b < nt; ++b)
    for (int k = 1; k < ni; ++k) w.push_back(IQ(l + 2 + b * ni + k - 1));
  for (int k = 2 + nt * ni; k <= nd; ++k) w.push_back(IQ(l + k));
  for (size_t k = 0; k < w.size(); ++k) IQ(l + 1 + static_cast<int>(k)) = w[k];
  MZPUSH(ixstor(), l, 0, -nt, "I");
}

TEST_F(DcBatTest, ShortBanksCountZerosAndLongOnesAbandonTheEvent) {
  DCSTUD.I(1) = 1;
  event(1);
  DCBAT();  // books the tables
  const int nint = QGBDEF.I(qgb::kNint + qg::kCTRK - 1), nreal = QGBDEF.I(qgb::kNreal + qg::kCTRK - 1);
  const int ntrk = QGSFUN.I(16 + qg::kCTRK);
  ASSERT_GT(ntrk, 0);
  const int32_t* t = ivalues(dc::kCtrk, nint);
  const int before = t[513], zeros = t[256] > 0 && t[0] == 0 ? t[257] : 0;
  // One integer a block short: the last quantity is taken as zero.
  out.clear();
  shorten_ctrk();
  DCANAL();
  EXPECT_EQ(t[513], before + ntrk);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[257], zeros + ntrk);
  EXPECT_TRUE(printed("DCANAL-   2- W")) << out;
  EXPECT_TRUE(printed("Some DST banks are smaller than expected: CTRK")) << out;
  char lengths[80];
  std::snprintf(lengths, sizeof lengths, "Lengths are:%6d%6d%6d%6d", nint - 1, nint, nreal, nreal);
  EXPECT_TRUE(printed(lengths)) << out;
  // The version expecting fewer: the bank is too long, the event abandoned.
  out.clear();
  QGBDEF.I(qgb::kNint + qg::kCTRK - 1) = nint - 2;
  const int seen = t[513];
  ZSTATE.I(zstate::NQPHAS) = 1;
  try {
    DCANAL();
  } catch (const zebra::Recovery&) {
  }
  ZSTATE.I(zstate::NQPHAS) = 0;
  EXPECT_EQ(t[513], seen);
  char counts[120];
  std::snprintf(counts, sizeof counts, " NCTRKI,MICTRK,NICTRK,NCTRKR,MRCTRK,MRCTRK%6d%6d%6d%6d%6d%6d", nint - 1, nint - 2,
                dc::ni(dc::kCtrk), nreal, nreal, nreal);
  EXPECT_TRUE(has_line(counts)) << out;
  EXPECT_TRUE(printed("Too long a bank: CTRK")) << out;
  // A too long SIW bank abandons the event without the counts line.
  QGBDEF.I(qgb::kNint + qg::kCTRK - 1) = nint - 1;
  const int siw = 12;
  if (QGSFUN.I(16 + siw) <= 0) {
    const int32_t iw[40] = {};
    const float rw[40] = {};
    int ni = 0, nr = 0;
    QGSBLK("SIW", 1, 40, iw, ni, 40, rw, nr);
    QGFUNS();
  }
  ASSERT_GT(QGSFUN.I(16 + siw), 0);
  QGBDEF.I(qgb::kNint + siw - 1) = QGSFUN.I(32 + siw) - 1;
  out.clear();
  ZSTATE.I(zstate::NQPHAS) = 1;
  try {
    DCANAL();
  } catch (const zebra::Recovery&) {
  }
  ZSTATE.I(zstate::NQPHAS) = 0;
  EXPECT_TRUE(printed("Too long a bank: SIW")) << out;
  EXPECT_FALSE(printed("NSIWI")) << out;
}

// Fewer real words than expected make a short bank for ECAL, TOF and MUON
// only.
TEST_F(DcBatTest, FewerRealsAreShortForEcalTofAndMuonOnly) {
  DCSTUD.I(1) = 1;
  event(1);
  for (const char* name : {"ECAL", "TOF", "HCAL", "MUON"}) {
    const int t = qg::type_index(name);
    if (QGSFUN.I(16 + t) <= 0) {
      const int32_t iw[40] = {};
      const float rw[40] = {};
      int ni = 0, nr = 0;
      QGSBLK(name, 1, QGBDEF.I(qgb::kNint + t - 1), iw, ni, QGBDEF.I(qgb::kNreal + t - 1), rw, nr);
      QGFUNS();
    }
  }
  DCBAT();
  for (const char* name : {"ECAL", "TOF", "HCAL", "MUON"}) {
    SCOPED_TRACE(name);
    const int t = qg::type_index(name);
    ASSERT_GT(QGSFUN.I(16 + t), 0);
    ASSERT_EQ(QGSFUN.I(48 + t), QGBDEF.I(qgb::kNreal + t - 1));
    int32_t& expected = QGBDEF.I(qgb::kNreal + t - 1);
    ++expected;
    out.clear();
    DCANAL();
    --expected;
    EXPECT_EQ(printed("Some DST banks are smaller than expected: " + std::string(name)), std::string(name) != "HCAL") << out;
  }
}

// A silicon refit with 25 reals a track is too long: told, and the event
// abandoned.
TEST_F(DcBatTest, ASiliconRefitWithTooManyRealsAbandonsTheEvent) {
  DCSTUD.I(1) = 1;
  event(1);
  DCBAT();
  int32_t lg = QGSFUN.I(qg::kGNRL);
  ASSERT_GT(lg, 0);
  if (zb::ns(lg) < 4) MZPUSH(ixstor(), LQ(RCLINK.I(lk::kQG) - 1), 4 - zb::ns(lg), 0, "I");
  QGFUNS();
  lg = QGSFUN.I(qg::kGNRL);
  ASSERT_GE(zb::ns(lg), 1);
  if (zb::link(lg, 1) > 0) MZDROP(ixstor(), LQ(lg - 1), " ");
  int32_t lcs = 0;
  MZBOOK(ixevent(), lcs, lg, -1, "QGCS", 0, 0, 3 + 4 + 25 + 9, 2, 0);
  IQ(lcs + 1) = 1, IQ(lcs + 2) = 4, IQ(lcs + 3) = 25;
  out.clear();
  ZSTATE.I(zstate::NQPHAS) = 1;
  try {
    DCANAL();
  } catch (const zebra::Recovery&) {
  }
  ZSTATE.I(zstate::NQPHAS) = 0;
  EXPECT_TRUE(printed(" DCANAL-   1- E")) << out;
  EXPECT_TRUE(printed(" Ca va mal! NCSQGI,NICSQG,NCSQGR,NRCSQG     4     4    25    24")) << out;
  EXPECT_TRUE(printed("Too long a bank: CSQG")) << out;
}

}  // namespace

namespace {

// The Monte-Carlo groups: each quantity's value table holds exactly the
// values of that word in every block (TREE rows of 10 integers and 12
// reals, JETS of 3 and 5, XTRA one row of reals).
TEST_F(DcBatTest, MonteCarloGroupsAnalysedWordByWord) {
  DCSTUD.I(1) = 1;
  event(1);
  // XTRA's last real made non-zero, so that a row cut short shows.
  if (QGSFUN.I(dc::kXtra) > 0) Q(QGSFUN.I(dc::kXtra) + QGSFUN.I(48 + dc::kXtra)) = 1.25f;
  DCBAT();
  struct Q {
    int g, j;
    bool real;
    int first, stride;  // bank word of block 1 and words per block
  };
  const Q qs[] = {{dc::kTree, 1, false, 1, 22},  {dc::kTree, 10, false, 10, 22}, {dc::kTree, 1, true, 11, 22},
                  {dc::kTree, 12, true, 22, 22}, {dc::kJets, 3, false, 3, 8},    {dc::kJets, 1, true, 4, 8},
                  {dc::kJets, 5, true, 8, 8}};
  for (const Q& q : qs) {
    SCOPED_TRACE(dc::group_name(q.g) + (q.real ? " real " : " integer ") + std::to_string(q.j));
    const int l = QGSFUN.I(q.g), nt = QGSFUN.I(16 + q.g);
    ASSERT_GT(l, 0);
    ASSERT_GT(nt, 1);
    std::map<int32_t, int> want;
    for (int b = 0; b < nt; ++b) ++want[IQ(l + q.first + b * q.stride)];
    const int32_t* t = q.real ? &IQ(dc::real_values(dc::real_offset(q.g) + q.j) + 1)
                              : &IQ(dc::int_values(dc::int_offset(q.g) + q.j) + 1);
    const int held = q.real ? 2048 : 256;
    ASSERT_LE(static_cast<int>(want.size()), held);
    std::map<int32_t, int> got;
    for (int i = 0; i < t[held]; ++i) got[t[i]] = t[held + 1 + i];
    EXPECT_EQ(got, want);
  }
  // XTRA: one row; its last real is the last quantity.
  const int lx = QGSFUN.I(dc::kXtra), nr = QGSFUN.I(48 + dc::kXtra);
  ASSERT_GT(lx, 0);
  ASSERT_EQ(nr, 10);
  for (int j : {1, nr}) {
    const int32_t* t = &IQ(dc::real_values(dc::real_offset(dc::kXtra) + j) + 1);
    ASSERT_EQ(t[2048], 1) << j;
    EXPECT_EQ(t[0], IQ(lx + j)) << j;
  }
}

TEST_F(DcBatTest, NtuplesHoldABlockARow) {
  xtavo_test::ScratchDir dir;
  int lrecl = 1024, istat = 0;
  HROPEN(31, "HISTO", dir.path("study.histo"), "N", lrecl, istat);
  ASSERT_EQ(istat, 0);
  for (int g : {dc::kHead, dc::kCtrk, dc::kCsqg}) DCSTUD.I(26 + g) = 1;
  DCSTUD.I(65) = 1;
  event(1);
  // Two silicon-refit tracks with the vertex.
  int32_t lg = zb::link(RCLINK.I(lk::kQG), 1);
  MZPUSH(ixstor(), lg, 4, 0, "I");
  std::vector<int32_t> w = {2, 4, 24};
  for (int k = 0; k < 8; ++k) w.push_back(10 + k);
  for (int k = 0; k < 48 + 9; ++k) w.push_back(std::bit_cast<int32_t>(0.5f * static_cast<float>(k)));
  xtavo_test::book_words("QGCS", lg, 1, w);
  DCBAT();
  HCDIR("//HISTO/DC", " ");
  int n = 0;
  HNOENT(dc::kHead, n);
  EXPECT_EQ(n, 1);
  HNOENT(dc::kCtrk, n);
  EXPECT_EQ(n, QGSFUN.I(16 + qg::kCTRK));
  HNOENT(dc::kCsqg, n);
  ASSERT_EQ(n, 2);
  // Row b holds track b: RUN, EVENT, ITEM, its 4 integers, its 24 reals.
  float x[170] = {};
  int idn = 0, ierr = 0;
  HGN(dc::kCsqg, idn, 2, x, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(x[0], static_cast<float>(CRO.I(cro::header(hword::kRun))));
  EXPECT_EQ(x[2], 2.f);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(x[3 + k], static_cast<float>(14 + k)) << k;
  for (int k = 0; k < 24; ++k) EXPECT_EQ(x[7 + k], 0.5f * static_cast<float>(24 + k)) << k;
  HGN(dc::kCtrk, idn, 1, x, ierr);
  const int lct = QGSFUN.I(qg::kCTRK);
  EXPECT_EQ(x[3], static_cast<float>(IQ(lct + 2)));
  EXPECT_EQ(x[3 + QGSFUN.I(32 + qg::kCTRK)], Q(lct + 2 + IQ(lct + 1)));
  HREND("HISTO");
}

}  // namespace

namespace {

// Statistics the test makes: the dictionary lines each case gives.
class DcFinTest : public DcStudyTest {
 protected:
  static void reals(int g, int j, const std::vector<float>& v) {
    std::vector<int32_t> w;
    for (float x : v) w.push_back(std::bit_cast<int32_t>(x));
    // Quantity j of one-word blocks: the earlier quantities read zeros
    // past the stride, so the case sits alone in quantity j.
    const int t = dc::real_offset(g) + j;
    int32_t* d = &IQ(dc::real_values(t) + 1);
    int32_t* e = &IQ(dc::real_exps(t) + 1);
    for (int32_t x : w) {
      ++d[4097];
      DCHFRQ(x, d, d + 2049, dc::kRealValues, d[2048]);
      ++e[512], ++e[static_cast<uint32_t>(x) >> 23];
    }
  }
};

TEST_F(DcFinTest, TheCodingEachQuantityGets) {
  std::vector<int32_t> zeros(2000, 0), two;
  for (int k = 0; k < 1000; ++k) two.push_back(5), two.push_back(7);
  DCINAN(dc::kCtrk, zeros.data(), 2000, 1, 1);
  std::vector<int32_t> pairs;
  for (int32_t x : two) pairs.push_back(0), pairs.push_back(x);
  // Quantity 1 of these blocks adds to the zeros of quantity 1.
  DCINAN(dc::kCtrk, pairs.data(), 2000, 2, 2);
  std::vector<float> special(900, 1.f);
  for (float x : {2.f, 3.f, 4.f})
    for (int k = 0; k < 30; ++k) special.push_back(x);
  for (int k = 0; k < 100; ++k) special.push_back(100.f + static_cast<float>(k));
  reals(dc::kCtrk, 2, special);
  reals(dc::kGnrl, 1, std::vector<float>(100, 0.f));
  // Two values of 50 and ten singles: the plain word coding at 1 bit, the
  // singles 33 bits each.
  std::vector<float> plain(50, 8.f);
  for (int k = 0; k < 50; ++k) plain.push_back(9.f);
  for (int k = 0; k < 10; ++k) plain.push_back(200.f + static_cast<float>(k));
  reals(dc::kCtrk, 3, plain);
  std::vector<int32_t> outer, inner;
  for (int k = 0; k < 20; ++k) outer.push_back(1000 + k);
  for (int k = 0; k < 50; ++k) inner.push_back(0x0A0A0A0A);
  for (int k = 0; k < 10; ++k) inner.push_back(0x0B0B0B0B), inner.push_back(0x0C0C0C0C);
  for (int k = 0; k < 40; ++k) inner.push_back(0x11223380 + k);
  DCDDAN(outer.data(), 20, &IQ(dc::dense_words(1) + 1), &IQ(dc::dense_bytes(1) + 1));
  DCDDAN(inner.data(), 110, &IQ(dc::dense_words(2) + 1), &IQ(dc::dense_bytes(2) + 1));
  DCCOM.I(320) = 1;  // the statistics of each quantity printed
  const std::vector<std::string> l = dictionary();
  DCCOM.I(320) = 0;
  using V = std::vector<std::string>;
  const struct {
    const char* what;
    V lines;
  } cases[] = {
      {"always 0: no bits, no dictionary", {" I   3   1 CTRK JCNHCV     0     0    -1     0", " I   3   2 CTRK JCNHCJ     3     0     1     2"}},
      {"two values covering every entry", {" I   3   2 CTRK JCNHCJ     3     0     1     2", "         5         7"}},
      {"the experiment, whatever was seen",
       {" I   1   2 HEAD IIEXPT    10     0     4    16", "         1         2         3         4         5         6         7         8",
        "       3E9       3EA       3EB       3EC       3ED       3EE       3EF       3F0"}},
      {"run, event and fill of fixed widths", {" I   1   3 HEAD IIRUN     14     0    -1     0"}},
      {"", {" I   1   4 HEAD IIEVT     20     0    -1     0"}},
      {"", {" I   1  24 HEAD IIFILL    13     0    -1     0"}},
      {"a real never filled", {" R   3   1 CTRK JCPX       0     1     0     0     1", "         0", "   0"}},
      {"one real value in GNRL: one bit each, no special value", {" R   2   1 GNRL JGBZ       0     1     0     0     1", "         0", "   0"}},
      {"a special value, three more words and two exponents",
       {" R   3   2 CTRK JCPY       2     4     1     1     2", "  3F800000  40000000  40400000  40800000", "  85  86"}},
      {"dense data without repeated words", {" D   1   1 DD   OUTER     -1     0     0    -1     0     0", " D   2   1 DD   INNER      1     3     1     2     4     0"}},
      {"a special word, two more and four bytes",
       {" D   2   1 DD   INNER      1     3     1     2     4     0", "   A0A0A0A   B0B0B0B   C0C0C0C", "  11  22  33  80"}},
      {"an empty part: no lists", {" D   3   1 DD   LUMI      -1     0     0    -1     0     0"}},
  };
  for (const auto& c : cases) EXPECT_EQ(after(l, c.lines[0], static_cast<int>(c.lines.size())), c.lines) << c.what;
  EXPECT_EQ(l.back(), " D   3   1 DD   LUMI      -1     0     0    -1     0     0");
  // The statistics printed and the table of sizes expected.
  for (const std::string& line : std::vector<std::string>{
           " * CTRK/JCNHCJ (I) has    2000 elements =>       64000 bits",
           " *                 Bit compressed to  3 bits =>        6000 bits",
           " *            2000 elements in dict.  1 bits =>        2000 bits",
           " *                Minimum :           5        5 Maximum :           7        7",
           " * CTRK/JCPY   (R) has    1090 elements =>       34880 bits",
           " *                         990 are word coded on  2 bits =>        5460 bits",
           " *                         Special bit for    1.00 (90.91%)",
           " *                         100 are word coded on  1 bits =>         530 bits",
           " *                         100 Exponent coded on  1 bits =>        4660 bits",
           " * DD INNER          110 words ==>        3520 bits",
           " *                       special treatment for word:  A0A0A0A",
           " *                    70 words coded on  1 bits ==>        1480 bits",
           " *                       highest occurence:       50   lowest:    10",
           " *                   121 bytes coded on  2 bits ==>         914 bits",
           " Expected compression table (units: Mb)",
           "  Bank       Raw Int.      Bit compressed           Bit Coded       Raw real          Word coded      Exponent coded",
           "  GNRL         0.000       0.000 (  0.00)       0.000 (  0.00)         0.000       0.000 ( 32.00)       0.000 ( 32.00)",
           "  CTRK         0.023       0.001 ( 32.00)       0.000 ( 96.00)         0.005       0.001 (  6.41)       0.001 (  7.53)",
           "  CVQG         0.000       0.000 (  0.00)       0.000 (  0.00)         0.000       0.000 (  0.00)       0.000 (  0.00)",
           " Total         0.023       0.001 ( 32.00)       0.000 ( 96.00)         0.005       0.001 (  6.83)       0.001 (  8.00)",
           " " + std::string(120, '-')})
    EXPECT_TRUE(has_line(line)) << line << "\n" << out;
  EXPECT_FALSE(printed("* DD OUTER")) << out;
}

}  // namespace

namespace {

TEST_F(DcBatTest, TheEndOfAStudyWritesItsDictionary) {
  xtavo_test::ScratchDir dir;
  auto study = [](int n) {
    dc::reset_study();
    DCSTUD.I(1) = DCSTUD.I(2) = 1;
    for (int w = 161; w <= 274; ++w) DCCOM.I(w) = 0;
    for (int k = 1; k <= n; ++k) event(k), DCBAT();
  };
  const struct {
    const char* what;
    int unit;
    bool directory;  // the file lies in a directory that does not exist
    std::vector<std::string> lines;
    bool table;
  } cases[] = {
      {"a file", 33, false, {"DCFIN -   2- I", "Opening dictionary: "}, true},
      {"the listing", 0, false, {"DCFIN -   1- I", "Dictionary printed on listing unit", " I   3   1 CTRK JCNHCV"}, true},
      {"a file that cannot be opened", 33, true, {"DCFIN -   3- E", "Could not open file on unit 33 Error:"}, false},
  };
  for (const auto& c : cases) {
    study(3);
    const std::string file = c.directory ? dir.path("none/study.dict") : dir.path("study.dict");
    DCSTUD.I(3) = c.unit ? c.unit : CRO.I(cro::kPrintUnit);
    DCSTUD.I(4) = 7;
    DCSTUC = fortran::fixed(file, 80);
    out.clear();
    DCFIN();
    for (const std::string& l : c.lines) EXPECT_TRUE(printed(l)) << c.what << ": " << l << "\n" << out;
    EXPECT_EQ(printed("Expected compression table"), c.table) << c.what;
    EXPECT_FALSE(printed(" DC dictionary version")) << c.what;
    if (c.unit == 33) fortran::uclose(33);
  }
  // The file is the dictionary the builder makes of the same events, and
  // nothing else: a longer dictionary of an earlier study leaves no tail in
  // it and is kept beside it.
  std::string earlier;
  for (int k = 0; k < 2000; ++k) earlier += " I   3   1 CTRK JCNHCV of an earlier study\n";
  std::ofstream(dir.path("study.dict")) << earlier;
  study(3);
  DCSTUD.I(3) = 33, DCSTUD.I(4) = 7, DCSTUC = fortran::fixed(dir.path("study.dict"), 80);
  out.clear();
  DCFIN();
  fortran::uclose(33);
  EXPECT_TRUE(printed("Existing file " + dir.path("study.dict") + " kept as " + dir.path("study.dict.1"))) << out;
  std::ifstream kept(dir.path("study.dict.1"));
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), earlier);
  std::ifstream f(dir.path("study.dict"));
  const std::string written((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  dc::Builder b;
  for (int k = 1; k <= 3; ++k) event(k), b.add_event();
  EXPECT_EQ(written, b.text(dc::defined_index(), qg::kProgramVersion, 7));
  EXPECT_EQ(written.substr(0, written.find('\n')), " DC dictionary version     18      QG version   420 UNIX Id  7");
}

}  // namespace
