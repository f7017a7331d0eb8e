// Access by name to the HB and HE hit, cluster and candidate banks, for the
// displays: counts and single entries.
#include <algorithm>
#include <string>

#include "calorimetry/hadron/hc.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

// The detector bank of a name, 0 for another prefix or none.
int detector(const std::string& name) {
  const int hc = RCLINK.I(lk::kHC);
  if (!live(hc) || name.size() < 4) return 0;
  const std::string p = name.substr(0, 2);
  const int l = p == "HB" ? link(hc, 1) : p == "HE" ? link(hc, 2) : 0;
  return live(l) ? l : 0;
}

// The hit bank of kind "TH" or "Sk" and its record size; 0 when none.
int hit_bank(const std::string& name, int det, int& size) {
  const int hh = link(det, 1);
  const char a = name[2], b = name[3];
  if (a == 'T' && b == 'H') return size = 8, link(hh, 1);
  const int layers = name[1] == 'B' ? 9 : 8;
  if (a == 'S' && b >= '1' && b <= '0' + layers) return size = 6, link(hh, 2 + (b - '0'));
  return 0;
}

int chain_head(const std::string& kind, int det) {
  if (kind == "PC") return link(link(det, 2), 1);
  if (kind == "MU") return link(link(det, 3), 1);
  return 0;
}

}  // namespace

void HCNBNK(const std::string& name, int& n) {
  n = 0;
  const int det = detector(name);
  if (det == 0) return;
  HBLINT.I(3) = det;
  const std::string kind = name.substr(2, 2);
  if (kind == "PC" || kind == "MU") {
    n = zebra::bank::chain_length(chain_head(kind, det));
    return;
  }
  int size = 0;
  const int l = hit_bank(name, det, size);
  if (!live(l)) return;
  if (nd(l) % size != 0) return REPORT("HCNBNK", 1, Severity::error, "Bank mismatch for " + name.substr(0, 4));
  n = nd(l) / size;
}

int HCFBNK(const std::string& name, int i, int nmax, float* buf, int& ngot) {
  ngot = 0;
  const int det = detector(name);
  if (det == 0) return 0;
  const std::string kind = name.substr(2, 2);
  if (kind == "PC" || kind == "MU") {
    int l = chain_head(kind, det);
    for (int k = 1; k < i && live(l); ++k) l = LQ(l);
    if (!live(l)) return 0;
    const int size = kind == "PC" ? 12 : 15, first = kind == "PC" ? 2 + IQ(l + 1) : 1;
    const int n = std::min({nmax, size, nd(l) - first + 1});
    if (n < 0) return 0;
    for (int k = 0; k < n; ++k) buf[k] = Q(l + first + k);
    ngot = n;
    return 1;
  }
  int size = 0;
  const int l = hit_bank(name, det, size);
  if (!live(l) || i < 1 || i > nd(l) / size) return 0;
  const int n = std::max(0, std::min(nmax, size));
  for (int k = 0; k < n; ++k) buf[k] = Q(l + size * (i - 1) + 1 + k);
  ngot = n;
  return 1;
}
