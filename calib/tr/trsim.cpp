// Trigger logic simulation: the theta-phi matrix from the recorded input,
// the PAM results of the condition records, and the check against the
// words the hardware recorded.
#include <string>

#include "calib/tr/detail/def.hpp"
#include "calib/tr/detail/sim.hpp"
#include "calib/tr/detail/state.hpp"
#include "calib/tr/tr.hpp"
#include "framework/framework.hpp"

using tr::detail::Def;

namespace {

constexpr uint32_t k24 = 0xFFFFFFu;

struct LayerInput {
  int first_word, bytes;
};
constexpr LayerInput kLayers[5] = {{1, 18}, {6, 11}, {9, 18}, {14, 18}, {19, 15}};

// Bit i of the bit stream that starts at the lowest bit of word first (1-based).
uint32_t stream_bits(const int32_t* w, int first, int from, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    const int b = from + i;
    v |= ((static_cast<uint32_t>(w[first - 1 + b / 32]) >> (b % 32)) & 1u) << i;
  }
  return v;
}

int signal_bit(int s) { return TRMAPS.I(120 + s); }

// The six per-layer signals of one layer's rows.
struct LayerSignals {
  int row1, row6, barrel, one, two, back;
};
constexpr LayerSignals kLayerSignals[5] = {{106, 107, 91, 92, 93, 116},
                                           {138, 140, 139, 94, 95, 117},
                                           {108, 109, 96, 97, 98, 118},
                                           {110, 111, 99, 100, 101, 119},
                                           {112, 113, 102, 103, 104, 137}};

uint32_t turned(uint32_t r) { return ((r & 0xFFFu) << 12) | ((r >> 12) & 0xFFFu); }

void layer_signals(const int32_t l[6], int32_t* isim, const LayerSignals& s) {
  using tr::detail::put_bit;
  const auto row = [&](int r) { return static_cast<uint32_t>(l[r - 1]) & k24; };
  put_bit(isim, signal_bit(s.row1), row(1) != 0, 120);
  put_bit(isim, signal_bit(s.row6), row(6) != 0, 120);
  put_bit(isim, signal_bit(s.barrel), (row(2) | row(3) | row(4) | row(5)) != 0, 120);
  if (signal_bit(s.one) != 0 || signal_bit(s.two) != 0) {
    const int n = tr::detail::clusters(row(1) | row(2) | row(3) | row(4) | row(5) | row(6));
    put_bit(isim, signal_bit(s.one), n >= 1, 120);
    put_bit(isim, signal_bit(s.two), n >= 2, 120);
  }
  const bool back = (row(1) & turned(row(6))) != 0 || (row(2) & turned(row(5))) != 0 || (row(3) & turned(row(4))) != 0;
  put_bit(isim, signal_bit(s.back), back, 120);
}

void pair_signal(const int32_t a[6], const int32_t b[6], int32_t* isim, int signal) {
  bool on = false;
  for (int r = 0; r < 6; ++r) on = on || ((static_cast<uint32_t>(a[r]) & static_cast<uint32_t>(b[r]) & k24) != 0);
  tr::detail::put_bit(isim, signal_bit(signal), on, 120);
}

// Layer pairs and their coincidence signals.
constexpr int kPairs[9][3] = {{0, 1, 81}, {0, 2, 82}, {0, 3, 83}, {0, 4, 84}, {1, 2, 85},
                              {1, 3, 86}, {1, 4, 87}, {4, 2, 88}, {4, 3, 89}};

void TRSTPM(const int32_t itpm[22], std::span<const int32_t> idef, int32_t work[22], int32_t isim[4]) {
  tr::detail::gate(itpm, idef, work);
  int32_t l[5][6];
  tr::detail::rows(work, l);
  for (int k = 0; k < 5; ++k) layer_signals(l[k], isim, kLayerSignals[k]);
  for (const auto& p : kPairs) pair_signal(l[p[0]], l[p[1]], isim, p[2]);
}

// The copy signals: a signal named X_1 repeats signal X.
void TRSCOP(int32_t isim[4]) {
  auto& s = tr::detail::job();
  if (!s.copy_pairs_built) {
    s.copy_pairs_built = true;
    s.ncopy = 0;
    for (int sig = 1; sig <= 120 && s.ncopy < 10; ++sig) {
      const std::string& name = trigger_signal_name(sig);
      const size_t at = name.find("_1");
      if (at == std::string::npos) continue;
      int named = 0, ierr = 1;
      TRFDSG(name.substr(0, at), named, ierr);
      if (ierr != 0 || signal_bit(named) == 0 || signal_bit(sig) == 0) continue;
      s.copy_pairs[static_cast<size_t>(s.ncopy++)] = {signal_bit(named), signal_bit(sig)};
    }
  }
  for (int i = 0; i < s.ncopy; ++i) {
    const auto& p = s.copy_pairs[static_cast<size_t>(i)];
    if (TRBTST(isim, p[0]) == 1) tr::detail::put_bit(isim, p[1], true, 120);
  }
}

template <int N>
void count_bits(uint32_t diff, int nbits, int first_counter, fortran::Common<N>& c) {
  for (int i = 0; i < nbits; ++i)
    if (diff >> i & 1u) ++c.I(first_counter + i);
}

}  // namespace

namespace tr::detail {

void put_bit(int32_t* words, int n, bool on, int nbits) {
  if (n < 1 || n > nbits) return;
  const uint32_t m = 1u << ((n - 1) % 32);
  uint32_t& w = reinterpret_cast<uint32_t&>(words[(n - 1) / 32]);
  w = on ? (w | m) : (w & ~m);
}

bool gate(const int32_t itpm[22], std::span<const int32_t> idef, int32_t work[22]) {
  for (int k = 0; k < 22; ++k) work[k] = 0;
  const Def d{idef};
  const int64_t g = d.at(18);
  if (g == 0 || d.at(19) != 5 || !d.inside(g, 5)) {
    REPORT("TRTPIG", 1, Severity::error, "No gate array in definition block");
    return false;
  }
  for (int layer = 0; layer < 5; ++layer) {
    const uint32_t gw = static_cast<uint32_t>(d.at(g + layer));
    for (int k = 1; k <= kLayers[layer].bytes; ++k) {
      if (k > 32 || !(gw >> (k - 1) & 1u)) continue;
      const int word = kLayers[layer].first_word + (k - 1) / 4 - 1, shift = 8 * ((k - 1) % 4);
      const uint32_t byte = (static_cast<uint32_t>(itpm[word]) >> shift) & 0xFFu;
      work[word] = static_cast<int32_t>(static_cast<uint32_t>(work[word]) | (byte << shift));
    }
  }
  return true;
}

void rows(const int32_t work[22], int32_t l[5][6]) {
  for (int layer : {0, 2, 3})
    for (int r = 0; r < 6; ++r)
      l[layer][r] = static_cast<int32_t>(stream_bits(work, kLayers[layer].first_word, 24 * r, 24));
  const auto low = [&](int w) { return static_cast<int32_t>(static_cast<uint32_t>(work[w - 1]) & k24); };
  l[1][0] = low(6);
  for (int r = 1; r <= 4; ++r) l[1][r] = low(7);
  l[1][5] = low(8);
  l[4][0] = static_cast<int32_t>(stream_bits(work, 19, 0, 24));
  const uint32_t middle = stream_bits(work, 19, 24, 24) | stream_bits(work, 19, 48, 24) | stream_bits(work, 19, 72, 24);
  for (int r = 1; r <= 4; ++r) l[4][r] = static_cast<int32_t>(middle);
  l[4][5] = static_cast<int32_t>(stream_bits(work, 19, 96, 24));
}

int clusters(uint32_t ring) {
  ring &= k24;
  if (ring == k24) return 6;
  if (ring == 0) return 0;
  int s0 = 0;
  while (ring >> s0 & 1u) ++s0;
  int n = 0, first = -1;
  bool prev_set = false;
  for (int i = 1; i <= 23; ++i) {
    const int s = (s0 + i) % 24;
    if (ring >> s & 1u) {
      if (!prev_set || (s - first + 24) % 24 > 2) {
        ++n;
        first = s;
      }
      prev_set = true;
    } else {
      prev_set = false;
    }
  }
  return n;
}

}  // namespace tr::detail

void TRSPAM(const int32_t iwords[4], std::span<const int32_t> idef, int32_t& ipam) {
  uint32_t pam = 0;
  const Def d{idef};
  int r = 0;
  bool last_fired = false;
  const uint32_t w[4] = {static_cast<uint32_t>(iwords[0]), static_cast<uint32_t>(iwords[1]),
                         static_cast<uint32_t>(iwords[2]), static_cast<uint32_t>(iwords[3]) & k24};
  tr::detail::walk_records(d, [&](int64_t p, int32_t len, int32_t code) {
    const int bit = r++;
    bool on = false;
    if (code == 1 && len >= 10) {
      uint32_t any = 0;  // w[3] holds bits 97-120 only
      for (int k = 0; k < 4; ++k)
        any |= (w[k] ^ static_cast<uint32_t>(d.at(p + 2 + k))) & static_cast<uint32_t>(d.at(p + 6 + k)) &
               (k == 3 ? k24 : ~0u);
      on = any != 0;
    } else if (code == 2) {
      const int64_t n = d.at(p + 2);
      if (n >= 1) {
        bool fired = false;
        for (int64_t b = 0; b < n && 3 + 8 * (b + 1) <= len && !fired; ++b) {
          const int64_t q = p + 3 + 8 * b;
          bool all = true;
          for (int k = 0; k < 4 && all; ++k) {
            const uint32_t cut = k == 3 ? k24 : ~0u;
            all = ((w[k] & static_cast<uint32_t>(d.at(q + k))) & cut) == (static_cast<uint32_t>(d.at(q + 4 + k)) & cut);
          }
          fired = all;
        }
        last_fired = fired;
        on = fired;
      } else {
        on = last_fired;
      }
    }
    if (on && bit < 32) pam |= 1u << bit;  // one result bit per record, 32 at most
    return true;
  });
  ipam = static_cast<int32_t>(pam);
}

void TRSCTL(const int32_t itpm[22], const int32_t irec[4], std::span<const int32_t> idef, int32_t work[22],
            int32_t isim[4], int32_t& ispam) {
  for (int k = 0; k < 4; ++k) isim[k] = irec[k];
  TRSTPM(itpm, idef, work, isim);
  TRSCOP(isim);
  TRSPAM(isim, idef, ispam);
}

void TRCHK(const int32_t itpm[22], const int32_t irec[4], const int32_t ipam[1], std::span<const int32_t> idef) {
  int32_t work[22], isim[4], ispam = 0;
  TRSCTL(itpm, irec, idef, work, isim, ispam);
  bool same = true;
  for (int k = 0; k < 4; ++k) same = same && isim[k] == irec[k];
  if (same) {
    if (ipam[0] == ispam) return;
    count_bits(static_cast<uint32_t>(ipam[0] ^ ispam), 32, 743, TRSUMC);
    ++TRSUMC.I(776);
    REPORT("TRCHK", 3, Severity::warning, "PAM ERROR DETECTED");
    return;
  }
  for (int n = 1; n <= tr::kTriggerBits; ++n)
    if (TRBTST(isim, n) != TRBTST(irec, n)) ++TRSUMC.I(622 + n);
  ++TRSUMC.I(775);
  REPORT("TRCHK", 1, Severity::warning, "THETA-PHI MATRIX ERROR DETECTED");
  int32_t p = 0;
  TRSPAM(irec, idef, p);
  if (ipam[0] != p) {
    count_bits(static_cast<uint32_t>(ipam[0] ^ p), 32, 743, TRSUMC);
    ++TRSUMC.I(776);
    REPORT("TRCHK", 2, Severity::warning, "TP & PAM ERROR DETECTED");
  }
}
