// The pulse-height ntuple of the end-cap chambers: at every chamber layer
// each pairing of an x-view with a y-view cluster gives one row of ntuple
// 99, from which the pulse-height correlation band of the two views is tuned.
#include <algorithm>
#include <array>
#include <vector>

#include "hbook/hbook.hpp"
#include "muon/me/detail/meutil.hpp"

using namespace me::detail;

namespace {

constexpr int kMaxPerId = 100;

struct Hit {
  float u, z, ph;
};

}  // namespace

void MENTUP() {
  const int lmc = MELINK.I(mel::kMEMC);
  if (!live(lmc)) {
    REPORT("MENTUP", 1, Severity::info, "No MEMC bank, so how was this routine even called??");
    return;
  }
  // Clusters by signed identifier -48..48 (index identifier + 48).
  std::array<std::vector<Hit>, 97> byid;
  for (int iproj = 1; iproj <= 4; ++iproj) {
    const int lid = link(lmc, iproj);
    if (!live(lid)) {
      REPORT("MENTUP", 2, Severity::info, "No MEID bank found");
      continue;
    }
    const int n = nd(lid) >= 25 ? std::clamp(iw(lid, 1), 0, 8) : 0;
    for (int k = 0; k < n; ++k) {
      const int count = std::max(0, iw(lid, 2 + k));
      const int64_t first = iw(lid, 18 + k);
      for (int64_t p = first, a = 0; a < count; ++a, p += 5) {
        if (p < 33 || p + 4 > nd(lmc)) break;  // a list beyond the records
        const int q = zebra::bank::int_part(rw(lmc, static_cast<int>(p) + 4));
        if (q == 0 || q < -48 || q > 48) continue;
        auto& v = byid[q + 48];
        if (static_cast<int>(v.size()) == kMaxPerId) {
          REPORT("MENTUP", 3, Severity::warning, "Too many hits!");
          return;
        }
        const int w = static_cast<int>(p);
        v.push_back({rw(lmc, w), rw(lmc, w + 2), rw(lmc, w + 3)});
      }
    }
  }
  HCDIR("//PAWC", " ");
  const float run = static_cast<float>(CRO.I(cro::kRun)), event = static_cast<float>(CRO.I(cro::kEvent));
  for (int k = 1; k <= 48; ++k) {
    const auto& ys = byid[48 - k];
    const auto& xs = byid[48 + k];
    if (xs.empty() || ys.empty()) continue;
    const int newlp = me::stack_position(k);
    const bool xpar = me::xz_parallel(newlp);
    const float npar = static_cast<float>(xpar ? xs.size() : ys.size());
    const float nper = static_cast<float>(xpar ? ys.size() : xs.size());
    for (const Hit& y : ys)
      for (const Hit& x : xs) {
        const Hit& par = xpar ? x : y;
        const Hit& per = xpar ? y : x;
        const float row[12] = {par.ph, per.ph, par.u, per.u, par.z, per.z, npar, nper,
                               static_cast<float>(newlp), static_cast<float>((k - 1) % 6 + 1), run, event};
        HFN(99, row);
      }
  }
}
