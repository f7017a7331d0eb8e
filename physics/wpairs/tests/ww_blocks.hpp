// W-pair test events built block by block: tracks and ECAL clusters with
// the words the object selection and the photon cuts read.
#pragma once
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "physics/wpairs/tests/ww_fixture.hpp"

namespace wwtest {

class BlockTest : public WwTest {
 protected:
  using List = std::vector<std::pair<std::string, double>>;
  // Block n of a type with the words named (later names win), others 0.
  static void block(const char* type, int n, const List& ints, const List& reals) {
    const int t = qg::type_index(type);
    std::vector<int32_t> iw(qg::int_positions(t)[0], 0);
    std::vector<float> rw(qg::real_positions(t)[0], 0.0f);
    for (const auto& [w, v] : ints) iw[size_t(qg::int_pos(t, w.c_str()) - 1)] = int32_t(v);
    for (const auto& [w, v] : reals) rw[size_t(qg::real_pos(t, w.c_str()) - 1)] = float(v);
    int a = 0, b = 0;
    QGSBLK(type, n, int(iw.size()), iw.data(), a, int(rw.size()), rw.data(), b);
    QGFUNS();
  }
  static List with(List a, const List& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  // A good track of momentum (px, py, pz) with further integer words.
  static void track(int n, float px, float py, float pz, const List& ints = {}, float pword = 0) {
    const float p = pword > 0 ? pword : std::sqrt(px * px + py * py + pz * pz), pt = std::hypot(px, py);
    const float th = std::atan2(pt, pz), ph = std::atan2(py, px);
    block("CTRK", n, with({{"NHCJ", 100}}, ints),
          {{"PX", px}, {"PY", py}, {"PZ", pz}, {"P", p}, {"Q", 1}, {"TLAM", pz / pt}, {"PHI0", ph}, {"CHIR", 1},
           {"CHI3", 1}, {"DP", 0.0001}, {"THEC", th}, {"PHEC", ph}});
  }
  // An ECAL cluster of energy e at (theta, phi) with good-barrel photon words.
  static void cluster(int n, float e, float th, float ph, const List& ints = {}, const List& reals = {}) {
    block("ECAL", n, with({{"SOUR", 128}, {"NBLO", 4}, {"NB90", 2}}, ints),
          with({{"E", e}, {"ERAW", e}, {"THET", th}, {"PHI", ph}, {"DE", 0.1 * e}, {"DTHE", 0.01}, {"DPHI", 0.01}},
               reals));
  }
};

}  // namespace wwtest
