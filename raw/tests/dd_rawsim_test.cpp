// Events of the raw-level simulation through the dense data: the vertex and
// jet chambers' raw banks of a few simulated events packed by the drivers,
// unpacked again and compared with what the simulation booked, and packed
// once more into the same blocks.
#include <cmath>
#include <map>

#include "mathlib/mathlib.hpp"
#include "raw/tests/dd_fixture.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/central/cz/cz.hpp"

using ddt::DdTest;
using xtavo_test::book_words;

namespace {

using Words = std::vector<int32_t>;

int32_t down(int32_t l, int k) { return l > 0 && IQ(l - 3) >= k ? LQ(l - k) : 0; }

// The tracks of an event: a few charged particles from the origin.
std::vector<rawsim::Trajectory> tracks(int event) {
  rawsim::SwimConfig c;
  c.scatter = false;
  c.zmax = 210;
  std::vector<rawsim::Trajectory> out;
  const int n = 2 + event;
  for (int i = 0; i < n; ++i) {
    const double phi = 0.7 * event + 2.1 * i, costh = 0.15 * (i % 3) - 0.1, p = 0.8 + 1.3 * i;
    const double s = std::sqrt(1 - costh * costh);
    rawsim::Trajectory t = rawsim::swim_one({0, 0, 0}, {p * s * std::cos(phi), p * s * std::sin(phi), p * costh},
                                            i % 2 ? -1.0 : 1.0, 1e30, c);
    t.particle = i + 1;
    out.push_back(std::move(t));
  }
  return out;
}

// The jet chamber's digits of one sector, item by item (wire, time, z,
// charge, flag), as the packer reads them.
std::vector<Words> jc_items(int s) {
  std::vector<Words> out;
  const int lds = down(down(down(RCLINK.I(lk::kDA), 2), 3), s);
  for (int j = 3; j <= 7; ++j) {
    const int l = down(lds, j);
    Words w;
    for (int k = 1; l > 0 && k <= IQ(l - 1); ++k) w.push_back(IQ(l + k));
    out.push_back(w);
  }
  return out;
}

// The generating track of each digit of a sector, from the cheat structure.
Words jc_tracks(int lchea, int s) {
  const int l = down(down(down(down(lchea, rawsim::kJcCheatLink), 3), s), 2);
  Words w;
  for (int k = 1; l > 0 && k <= IQ(l - 1); ++k) w.push_back(IQ(l + k));
  return w;
}

// The z chambers' clusters under CZRA: per cluster its crate and set, the
// CZUA words, the channel and quality words, and the four REAL values.
struct Cluster {
  int32_t key = 0;
  Words czua, czun, czuq;
  std::vector<std::vector<float>> values;
};
std::vector<Cluster> cz_clusters() {
  std::vector<Cluster> out;
  const int lud = down(down(RCLINK.I(lk::kDA), 3), 4);
  for (int c = 1; lud > 0 && c <= IQ(lud + 1); ++c) {
    Cluster k;
    k.key = IQ(lud + 1 + c);
    const int lua = down(lud, c);
    for (int i = 1; lua > 0 && i <= IQ(lua - 1); ++i) k.czua.push_back(IQ(lua + i));
    for (int j = 1; j <= 6; ++j) {
      const int l = down(lua, j);
      std::vector<float> v;
      Words w;
      for (int i = 1; l > 0 && i <= IQ(l - 1); ++i) w.push_back(IQ(l + i)), v.push_back(Q(l + i));
      if (j == 1) k.czun = w;
      else if (j == 6) k.czuq = w;
      else k.values.push_back(v);
    }
    out.push_back(k);
  }
  return out;
}

class RawSim : public DdTest {
 protected:
  void SetUp() override {
    DdTest::SetUp();
    set_experiment(samples::kExperiment, 1);
    // EX with the MC bank (the simulation version in word 7) and CHEA.
    const int lex = book_words("EX", rev(), 1, {}, 3);
    Words mc(20, 0);
    mc[6] = rawsim::kSimVersion;
    const int lmc = book_words("MC", lex, 2, mc, 6);
    book_words("CHEA", lmc, 4, {}, 23);
    // The simulation version as the reading job takes it from MC.
    CRO.I(cro::kSimVersion) = rawsim::kSimVersion;
    // The z chambers' calibration as the simulation writes it, and the
    // z-chamber processor's cards and run set-up that find clusters with it.
    if (RCLINK.I(lk::kDAC) <= 0) MZBOOK(ixcons(), RCLINK.I(lk::kDAC), RCLINK.I(lk::kDAC), 1, "DAC", 23, 23, 23, 2, 0);
    if (LQ(RCLINK.I(lk::kDAC) - 3) <= 0) rawsim::CzChamber().book_calibration(RCLINK.I(lk::kDAC), 3);
    if (RCLINK.I(lk::kCDC) <= 0) MZBOOK(ixcons(), RCLINK.I(lk::kCDC), RCLINK.I(lk::kCDC), 1, "CDC", 11, 11, 11, 2, 0);
    CZINIT();
    CZSETR();
    cz_reset_pulse_state();
  }
  static int chea() { return down(down(down(rev(), 1), 2), 4); }

  // The whole packing chain of the drivers, and the DD banks back into the
  // raw banks of codes 1 and 2.
  static std::vector<uint32_t> pack_all() {
    dd::reset_drivers();
    for (int level = 4; level <= 9; ++level) DDRBAT(level);
    std::vector<uint32_t> w;
    for (int l = down(rev(), 9); l > 0; l = LQ(l))
      for (int k = 1; k <= IQ(l - 1); ++k) w.push_back(static_cast<uint32_t>(IQ(l + k)));
    return w;
  }
  static void unpack() {
    drop_da_link(1);
    drop_da_link(2);
    drop_da_link(3);
    if (down(chea(), rawsim::kJcCheatLink) > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(chea() - rawsim::kJcCheatLink), "L");
    DDGET();
    const int32_t codes[] = {-1, -2, -3};
    DDUNPK(codes, 3);
  }
};

}  // namespace

TEST_F(RawSim, VertexAndJetChamberEventsComeBack) {
  const rawsim::CvCalib cal = rawsim::CvCalib::defaults();
  for (int event = 1; event <= 3; ++event) {
    SCOPED_TRACE(event);
    SetUp();
    RMARIN(rawsim::stage_seed(7, event, 2), 0, 0);
    const std::vector<rawsim::Trajectory> tr = tracks(event);
    rawsim::Counters n;
    rawsim::CvChamber cv(cal, rawsim::CvConfig{});
    cv.simulate(tr, n);
    cv.book(RCLINK.I(lk::kDA), chea());
    RMARIN(rawsim::stage_seed(7, event, 3), 0, 0);
    rawsim::JcChamber jc;
    jc.simulate(tr, n);
    jc.book(RCLINK.I(lk::kDA), chea());
    // The z chambers' FADC crates: their header words and clusters are
    // carried, the crates not.
    RMARIN(rawsim::stage_seed(7, event, 4), 0, 0);
    rawsim::CzChamber cz;
    cz.simulate(tr, n);
    cz.book(RCLINK.I(lk::kDA), chea());
    const Words cvra = words(da_link(1));
    ASSERT_GT(cvra.size(), 10u);
    ASSERT_GT(jc.hits().size(), 100u);

    out.clear();
    const std::vector<uint32_t> first = pack_all();
    // The digit banks the preparation unpacked from the simulation's stream.
    std::map<int, std::vector<Words>> digits;
    std::map<int, Words> truth;
    for (int s = 1; s <= rawsim::kJcSectors; ++s)
      if (!jc_items(s)[0].empty()) digits[s] = jc_items(s), truth[s] = jc_tracks(chea(), s);
    ASSERT_FALSE(digits.empty());
    const std::vector<Cluster> clusters = cz_clusters();
    ASSERT_FALSE(clusters.empty());
    const Words czra = words(da_link(3));
    unpack();
    for (const std::string& l : lines())
      EXPECT_TRUE(l.find("- E ") == std::string::npos && l.find("- F ") == std::string::npos &&
                  l.find("DDCJUP-   5") == std::string::npos)
          << l;

    EXPECT_EQ(words(da_link(1)), cvra);
    // CZRA's 25 header words; times and charges in tenths.
    ASSERT_GT(da_link(3), 0);
    EXPECT_EQ(words(da_link(3)), Words(czra.begin(), czra.begin() + 25));
    const std::vector<Cluster> back_clusters = cz_clusters();
    ASSERT_EQ(back_clusters.size(), clusters.size());
    for (size_t c = 0; c < clusters.size(); ++c) {
      SCOPED_TRACE(c);
      EXPECT_EQ(back_clusters[c].key, clusters[c].key);
      EXPECT_EQ(back_clusters[c].czua, clusters[c].czua);
      EXPECT_EQ(back_clusters[c].czun, clusters[c].czun);
      // The quality word travels in 4 bits.
      Words q = clusters[c].czuq;
      for (int32_t& v : q) v &= 15;
      EXPECT_EQ(back_clusters[c].czuq, q);
      for (size_t j = 0; j < 4; ++j) {
        ASSERT_EQ(back_clusters[c].values[j].size(), clusters[c].values[j].size());
        for (size_t i = 0; i < clusters[c].values[j].size(); ++i)
          EXPECT_NEAR(back_clusters[c].values[j][i], clusters[c].values[j][i], 0.0501) << j << " " << i;
      }
    }

    for (const auto& [s, items] : digits) {
      SCOPED_TRACE(s);
      const std::vector<Words> back = jc_items(s);
      EXPECT_EQ(truth[s].size(), items[0].size());
      EXPECT_EQ(jc_tracks(chea(), s), truth[s]);
      EXPECT_EQ(back[0], items[0]);  // wires
      EXPECT_EQ(back[4], items[4]);  // flags
      ASSERT_EQ(back[1].size(), items[1].size());
      for (size_t k = 0; k < items[1].size(); ++k) {
        // Times in steps of 40, z in steps of 5, charges in steps of 6.
        EXPECT_LE(std::abs(back[1][k] - items[1][k]), 20) << k;
        EXPECT_LE(std::abs(back[2][k] - items[2][k]), 3) << k;
        EXPECT_LE(std::abs(back[3][k] - items[3][k]), 3) << k;
      }
    }
    // What came back packs into the same stream.
    EXPECT_EQ(pack_all(), first);
  }
}
