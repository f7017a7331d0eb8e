// Events of the raw-level simulation through the dense data: the vertex and
// jet chambers' raw banks of a few simulated events packed by the drivers,
// unpacked again and compared with what the simulation booked, and packed
// once more into the same blocks.
#include <cmath>
#include <map>

#include "mathlib/mathlib.hpp"
#include "raw/tests/dd_fixture.hpp"
#include "tools/rawsim/rawsim.hpp"

using ddt::DdTest;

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

class RawSim : public DdTest {
 protected:
  void SetUp() override {
    DdTest::SetUp();
    set_experiment(samples::kExperiment, 1);
    // EX with the MC bank (the simulation version in word 7) and CHEA.
    const int lex = book("EX", 1, {}, rev(), 3);
    Words mc(20, 0);
    mc[6] = rawsim::kSimVersion;
    const int lmc = book("MC", 2, mc, lex, 6);
    book("CHEA", 4, {}, lmc, 23);
    // The simulation version as the reading job takes it from MC.
    CRO.I(cro::kSimVersion) = rawsim::kSimVersion;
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
    if (down(chea(), rawsim::kJcCheatLink) > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(chea() - rawsim::kJcCheatLink), "L");
    DDGET();
    const int32_t codes[] = {-1, -2};
    DDUNPK(codes, 2);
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
    // The z chambers' FADC crates go in too; a simulated event's CZ block
    // carries only simulated hit groups, which this simulation does not
    // write, so no CZ block is made of them.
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
    unpack();
    for (const std::string& l : lines())
      EXPECT_TRUE(l.find("- E ") == std::string::npos && l.find("- F ") == std::string::npos &&
                  l.find("DDCJUP-   5") == std::string::npos)
          << l;

    EXPECT_EQ(words(da_link(1)), cvra);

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
