// Presampler events of the raw simulation through the dense data: the
// amplitudes are coded logarithmically, so the first pass brings every
// channel back within its coding step and keeps the blocks' layout; from
// then on PBRA comes back word for word.
#include <cmath>
#include <map>

#include "mathlib/mathlib.hpp"
#include "raw/tests/dd_fixture.hpp"
#include "tools/rawsim/pb.hpp"

using ddt::DdTest;

namespace {

using Words = std::vector<int32_t>;

class PbRawSim : public DdTest {};

// The channels of PBRA's blocks: (address of the channel, reading) -> value.
std::map<std::pair<int, int>, int> channels(const Words& w) {
  std::map<std::pair<int, int>, int> out;
  std::vector<int> h;
  // The first of each pair of halves in the high half of its word.
  for (size_t k = 1; k < w.size(); ++k) h.push_back(static_cast<uint32_t>(w[k]) >> 16), h.push_back(w[k] & 0xFFFF);
  const int n2 = w.empty() ? 0 : w[0] & 0xFFFF;
  for (int p = 0; p + 2 <= n2 - 4 && p + 1 < static_cast<int>(h.size());) {
    const int a = h[static_cast<size_t>(p)];
    if (a == 0xFFFF) {
      ++p;
      continue;
    }
    const int type = (a >> 9) & 3, nread = type / 2 + 1, count = h[static_cast<size_t>(p + 1)];
    for (int j = 0; j < count; ++j) {
      // The outer wires of a block from the inner layer are the outer layer's.
      int c = (a & 0x1FF) + j / nread, t = type;
      if (t == 2 && c > 95) t = 3, c -= 96;
      out[{(a & 0xF800) | t << 9 | c, j % nread}] = h[static_cast<size_t>(p + 2 + j)];
    }
    p += 2 + count;
  }
  return out;
}

}  // namespace

TEST_F(PbRawSim, ShowersComeBackWithinTheCodingAndThenWordForWord) {
  for (int e = 1; e <= 6; ++e) {
    SCOPED_TRACE(e);
    // Noise in every other event.
    rawsim::pb::PbConfig config;
    config.noise = e % 2 == 0;
    SetUp();
    set_experiment(1007, 4711);
    RMARIN(100 + e, 0, 0);
    rawsim::pb::PbChamber pb(config);
    const samples::Event ev = rawsim::gun_event(
        {.on = true, .pid = 11, .lo = 9.0 * e, .hi = 9.0 * e, .theta_lo = 60, .theta_hi = 120, .multiplicity = 2}, {}, e);
    pb.see_event(ev);
    rawsim::Counters n;
    pb.simulate({}, n);
    pb.book(da(), 0);
    const Words raw = words(da_link(5));
    round_trip(5, 5);
    const Words once = words(da_link(5));
    ASSERT_FALSE(printed("DDPB")) << out;
    // Every channel above the packing threshold comes back within 2.5 % of
    // its amplitude above the pedestal (the log step of the strips and of
    // a wire's sum is 5 %); the quieter ones are left out.
    const auto before = channels(raw), after = channels(once);
    int kept = 0;
    for (const auto& [key, v] : before) {
      const bool wire = (key.first >> 10) & 1;
      const int ped = wire ? 2048 : 1024, thr = wire ? 80 : 40;
      if (key.second == 0 && wire) continue;  // the charge difference: its own coding
      const int a = (v & 0x1FFF) - ped;
      if (a < thr) continue;
      auto it = after.find(key);
      ASSERT_NE(it, after.end()) << std::hex << key.first;
      EXPECT_NEAR((it->second & 0x1FFF) - ped, a, 0.026 * (a + thr) + 1) << std::hex << key.first;
      ++kept;
    }
    EXPECT_GT(kept, 20);
    // A fresh output buffer for the second pass.
    DDBUFC.clear();
    PTROUT() = 2, BITOUT() = 1;
    dd::reset_drivers();
    round_trip(5, 5);
    EXPECT_EQ(words(da_link(5)), once);
  }
}
