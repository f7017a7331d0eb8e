// Monte-Carlo truth of the ECAL blocks: for every merged electromagnetic
// cluster, the generated tracks that deposited its energy and their shares,
// collected in the working banks QGTH/QGTC/QGTT and packed into QGEM at
// down-link 5 of the Monte-Carlo bank.
//
// The measured energy of a lead-glass block is shared among the tracks in
// proportion to their simulated deposits in that block.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "framework/framework.hpp"
#include "dst/qg.hpp"
#include "zebra/zebra.hpp"
#include "dst/bank_words.hpp"

namespace {

using namespace zebra::bank;

constexpr int kMaxTracks = 100;   // distinct tracks per fine-cluster list, matches per block
constexpr int kMaxFine = 10;      // fine clusters of one side used per cluster



// The hit-truth bank of the Monte-Carlo bank, 0 when none.
int hit_truth() { return link(RCLINK.I(lk::kMC), 4); }

// One side of the lead glass: barrel or end cap.
struct Side {
  bool endcap;
  const char* tc;       // routine of the fine-cluster truth
  const char* tb;       // routine of the block truth
  int ec_link;          // link of EB or EE under EC
  int deposit_link;     // link of the deposit bank under the hit truth
  const char* no_bank;
  const char* no_ng;
  const char* too_many_fine;
};
constexpr Side kBarrel{false, "QGEBTC", "QGEBTB", 3, 6, "NO EB BANK!", "NO EBNG BANK!",
                       "Too many EB fine clusters in EM cluster; set to 10."};
constexpr Side kEndcap{true, "QGEETC", "QGEETB", 5, 7, "NO EE BANK!", "NO EENG BANK!",
                       "Too many EE fine clusters in EM cluster; set to 10."};

// The deposits of one side by block code, for the many blocks of the
// clusters of one event: the deposit bank's words as they were indexed, and
// (code, deposit) for each deposit whose code word lies in [1, 2^24), in
// the order of codes and, for one code, of the deposits.
struct DepositIndex {
  std::vector<float> words;
  std::vector<std::pair<int, int>> by_code;
};

// The index of the side's deposit bank as it is now (made again when its
// words changed); nullptr without deposits.
const DepositIndex* deposit_index(const Side& s) {
  static DepositIndex kept[2];
  const int ld = link(hit_truth(), s.deposit_link);
  const int n = nd(ld) / 3;
  if (n <= 0) return nullptr;
  const float* d = &Q(ld + 1);
  DepositIndex& x = kept[s.endcap ? 1 : 0];
  const size_t words = 3 * static_cast<size_t>(n);
  if (x.words.size() == words && std::memcmp(x.words.data(), d, words * sizeof(float)) == 0) return &x;
  x.words.assign(d, d + words);
  x.by_code.clear();
  for (int k = 0; k < n; ++k) {
    const float c = d[3 * k + 1];
    if (c >= 1.0f && c < 16777216.0f) x.by_code.emplace_back(static_cast<int>(c), k);
  }
  std::sort(x.by_code.begin(), x.by_code.end());
  return &x;
}

// The tracks and deposits of block icode; with the index of the deposit
// bank as it is, only that block's deposits are visited.
void block_truth(const Side& s, int icode, int32_t* ids, float* ens, int& nt, const DepositIndex* index = nullptr) {
  nt = 0;
  int ld = link(hit_truth(), s.deposit_link);
  int n = nd(ld) / 3;
  if (n <= 0) return;
  const float* d = &Q(ld + 1);  // (track, code, energy) triplets
  // Block codes are positive and exact in a float: the integer part equals
  // icode when the word lies in [icode, icode + 1).
  bool by_range = icode >= 1 && icode < (1 << 24);
  auto take = [&](const float* t) {
    if (nt == kMaxTracks) {
      REPORT(s.tb, 1, Severity::warning, "Too many tracks for the block, set to 100.");
      return false;
    }
    ids[nt] = int_part(t[0]);
    ens[nt] = t[2];
    ++nt;
    return true;
  };
  if (by_range && index) {
    // A code word in [icode, icode + 1) is one whose integer part is icode.
    auto it = std::lower_bound(index->by_code.begin(), index->by_code.end(), std::pair<int, int>{icode, -1});
    for (; it != index->by_code.end() && it->first == icode; ++it)
      if (!take(d + 3 * it->second)) return;
    return;
  }
  float lo = static_cast<float>(icode), hi = lo + 1.0f;
  for (int k = 0; k < n; ++k, d += 3) {
    if (by_range ? !(d[1] >= lo && d[1] < hi) : int_part(d[1]) != icode) continue;
    if (!take(d)) return;
  }
}

// Measured energy (GeV) of a block: the last record of EBNG or EENG with its code.
float measured(const Side& s, int lng, int code) {
  float e = 0.0f;
  if (!s.endcap) {
    int n = iword(lng, 1);
    if (n > (nd(lng) - 1) / 2) n = (nd(lng) - 1) / 2;
    const int32_t* w = &IQ(lng + 2);  // (block, MeV) pairs
    for (int r = 0; r < n; ++r)
      if (w[2 * r] == code) e = 0.001f * static_cast<float>(w[2 * r + 1]);
    return e;
  }
  int n = int_part(rword(lng, 1));
  int stride = nd(lng) > 2LL * n + 1 ? 3 : 2;
  for (int r = 1; r <= n && 1 + (r - 1) * stride + 2 <= nd(lng); ++r) {
    int k = lng + 1 + (r - 1) * stride;
    if (int_part(Q(k + 1)) == code) e = Q(k + 2);
  }
  return e;
}

void fine_truth(const Side& s, const int32_t* list, int n, int32_t* ids, float* ens, int& nout) {
  nout = 0;
  int lsub = link(RCLINK.I(lk::kEC), s.ec_link);
  if (lsub <= 0) {
    REPORT(s.tc, 2, Severity::error, s.no_bank);
    return;
  }
  int lng = link(lsub, 2);
  if (lng <= 0) {
    REPORT(s.tc, 3, Severity::error, s.no_ng);
    return;
  }
  int lhdr = link(lsub, 4);
  if (lhdr <= 0) return;
  const DepositIndex* index = deposit_index(s);
  for (int j = 0; j < n; ++j) {
    const int f = chain_find(link(lhdr, 1), [&](int l) { return iword(l, 1) == list[j]; });
    if (f <= 0) return;
    int bl = link(f, 2);
    if (bl <= 0) return;
    int m = iword(f, 2);
    int stride = s.endcap && static_cast<long>(nd(bl)) == 3L * (static_cast<long>(m) + iword(f, 4)) ? 3 : 2;
    for (int b = 1; b <= m && (b - 1) * stride + 1 <= nd(bl); ++b) {
      int code = int_part(Q(bl + (b - 1) * stride + 1));
      int32_t tids[kMaxTracks];
      float tens[kMaxTracks];
      int nt = 0;
      block_truth(s, code, tids, tens, nt, index);
      float sum = 0.0f;
      for (int t = 0; t < nt; ++t) sum += tens[t];
      float eb = measured(s, lng, code);
      for (int t = 0; t < nt; ++t) {
        int k = 0;
        while (k < nout && ids[k] != tids[t]) ++k;
        if (k == nout) {
          if (nout == kMaxTracks) {
            REPORT(s.tc, 1, Severity::warning, "Too many tracks for the cluster, set to 100.");
            return;
          }
          ids[nout] = tids[t];
          ens[nout] = sum > 0.0f ? tens[t] * eb / sum : 0.0f;
          ++nout;
        } else if (sum > 0.0f) {
          ens[k] += tens[t] * eb / sum;
        }
      }
    }
  }
}

}  // namespace

void QGEBTB(int icode, int32_t* ids, float* ens, int& nt) { block_truth(kBarrel, icode, ids, ens, nt); }
void QGEETB(int icode, int32_t* ids, float* ens, int& nt) { block_truth(kEndcap, icode, ids, ens, nt); }

void QGEBTC(const int32_t* list, int n, int32_t* ids, float* ens, int& nout) {
  fine_truth(kBarrel, list, n, ids, ens, nout);
}
void QGEETC(const int32_t* list, int n, int32_t* ids, float* ens, int& nout) {
  fine_truth(kEndcap, list, n, ids, ens, nout);
}

void QGEMTC(int iclus, int& nt) {
  nt = 0;
  int lth = QGLINT.I(3);
  if (lth <= 0 || iclus < 1 || iclus > ns(lth)) return;
  if (LQ(lth - iclus) > 0) MZDROP(ixstor(), LQ(lth - iclus), "L");
  int32_t lbook = 0;
  MZBOOK(ixevent(), lbook, QGLINT.I(3), -iclus, "QGTC", 1, 1, 2, 3, 0);

  // Barrel entries first, then end cap; each side gives up to 100 tracks.
  int32_t ids[2 * kMaxTracks];
  float ens[2 * kMaxTracks];
  int n = 0;
  int c = link(RCLINK.I(lk::kEM), iclus);
  for (const Side* s : {&kBarrel, &kEndcap}) {
    int lst = link(c, qg::em_fine_list_link(s->endcap));
    if (lst <= 0) continue;
    int count = iword(lst, 1);
    if (count > kMaxFine) {
      REPORT("QGEMTC", 1, Severity::warning, s->too_many_fine);
      count = kMaxFine;
    }
    int32_t nums[kMaxFine];
    bool whole = true;
    for (int j = 1; j <= count && whole; ++j) {
      int f = link(lst, j);
      if (f <= 0) whole = false;
      else nums[j - 1] = iword(f, 1);
    }
    if (!whole) continue;
    int nout = 0;
    if (s->endcap) QGEETC(nums, count < 0 ? 0 : count, ids + n, ens + n, nout);
    else QGEBTC(nums, count < 0 ? 0 : count, ids + n, ens + n, nout);
    n += nout;
  }

  int ltc = LQ(QGLINT.I(3) - iclus);
  Q(ltc + 1) = static_cast<float>(iclus);
  Q(ltc + 2) = static_cast<float>(n);
  // Booked last entry first at the head of the chain, so the chain runs in
  // the order found.
  for (int k = n - 1; k >= 0; --k) {
    QGLINT.I(4) = LQ(QGLINT.I(3) - iclus);
    MZBOOK(ixevent(), lbook, QGLINT.I(4), -1, "QGTT", 0, 0, 2, 3, 0);
    int lt = LQ(QGLINT.I(4) - 1);
    Q(lt + 1) = static_cast<float>(ids[k]);
    Q(lt + 2) = ens[k];
  }
  QGLINT.I(4) = 0;
  nt = n;
}

void QGEMTR(int n) {
  int lq = link(RCLINK.I(lk::kMC), 5);
  int lth = QGLINT.I(3);
  if (lq <= 0 || lth <= 0) return;
  int ndq = nd(lq);
  uint32_t offset = static_cast<uint32_t>(n > 0 ? n : 0);
  for (int i = 1; i <= n && i <= ndq; ++i) {
    int ltc = link(lth, i);
    if (ltc <= 0) continue;
    int k = int_part(rword(ltc, 2));
    float eraw = rword(link(RCLINK.I(lk::kEM), i), 5);
    int written = 0;
    for (int lt = link(ltc, 1); lt > 0 && written < k && static_cast<long>(offset) + written < ndq;
         lt = LQ(lt)) {
      uint32_t track = static_cast<uint32_t>(int_part(rword(lt, 1))) & 0xffu;
      // A cluster without raw energy gets no shares (no division by zero).
      uint32_t permille = eraw != 0.0f ? static_cast<uint32_t>(int_part(1000.0f * rword(lt, 2) / eraw)) : 0u;
      ++written;
      IQ(lq + static_cast<int>(offset) + written) = static_cast<int32_t>(track | (permille & 0xffffu) << 16);
    }
    IQ(lq + i) = static_cast<int32_t>((static_cast<uint32_t>(i) & 0xffu) |
                                      (static_cast<uint32_t>(written) & 0xffu) << 8 |
                                      (offset & 0xffffu) << 16);
    offset += static_cast<uint32_t>(written);
  }
}

void QGEMMC() {
  if (hit_truth() <= 0 || RCLINK.I(lk::kEM) <= 0) return;
  int n = ns(RCLINK.I(lk::kEM));
  if (n <= 0) return;
  // The builders' link area is active while the blocks are built; activated
  // here (and left as found) when called on its own.
  bool activated = QGLINT.I(1) == 0;
  if (activated) MZLINT(ixstor(), "/QGLINT/", QGLINT.I(1), QGLINT.I(9), QGLINT.I(1));
  else if (QGLINT.I(3) > 0) MZDROP(ixstor(), QGLINT.I(3), " ");
  QGLINT.I(3) = 0;
  MZBOOK(ixevent(), QGLINT.I(3), QGLINT.I(3), 2, "QGTH", n, n, 0, 2, 0);
  long total = 0;
  for (int i = 1; i <= n; ++i) {
    int nt = 0;
    QGEMTC(i, nt);
    total += nt;
  }
  int32_t& lmc = RCLINK.I(lk::kMC);
  if (nl(lmc) < 5) MZPUSH(ixstor(), lmc, 5 - nl(lmc), 0, " ");
  if (ns(lmc) >= 5) {
    if (LQ(lmc - 5) > 0) MZDROP(ixstor(), LQ(lmc - 5), "L");
    int32_t lbook = 0;
    MZBOOK(ixevent(), lbook, lmc, -5, "QGEM", 0, 0, static_cast<int>(n + total), 2, 0);
    QGEMTR(n);
  } else {
    REPORT("QGEMMC", 2, Severity::warning, "Monte-Carlo bank has no structural link 5; no QGEM bank");
  }
  if (activated) QGLINT.I(1) = 0;
}
