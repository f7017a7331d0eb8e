// DST blocks in the event store: one block bank per type under the QG header
// (or a chain of one bank per block for old versions and USER blocks), the
// addressing table /QGSFUN/ and the routines that find, read, write and
// reset blocks.
#include <algorithm>
#include <array>
#include <cstring>

#include "dst/block_ref.hpp"
#include "dst/dst.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "zebra/zebra.hpp"

namespace {

bool chained_version(int vers) { return vers <= 306; }

// Block numbers are printed in five digits; a chained bank numbered beyond
// that is no block.
constexpr int kMaxChainedBlock = 99999;

// One block found in the store: data word of integer word 0 and real word 0.
struct Block {
  int ni = 0, nr = 0;
  int ibase = 0, rbase = 0;  // IQ(ibase + j) is integer word j, Q(rbase + j) real word j
};

// Storage of type t at the header's down-link, 0 when none.
int storage(int t) {
  int lqg = qg::header();
  if (lqg <= 0 || t < 1 || IQ(lqg - 3) < t) return 0;
  return LQ(lqg - t);
}

// The Hollerith name of each block type, made once.
[[gnu::always_inline]] inline int32_t type_id(int t) {
  static const auto ids = [] {
    std::array<int32_t, 14> a{};
    for (int k = 1; k <= 13; ++k) a[static_cast<size_t>(k)] = fortran::hollerith(qg::block_name(k));
    return a;
  }();
  constexpr int32_t kBlank = fortran::hollerith("    ");
  return t >= 1 && t <= 13 ? ids[static_cast<size_t>(t)] : kBlank;
}

// The words per block of the last bank of each type whose counts were
// taken: the same three counts give the same quotients, so the divisions
// are made only when a count changed.
struct BlockShape {
  int nd = -1, w1 = -1, nblk = -1, ni = 0, nr = 0;
};
BlockShape g_shapes[14];

// Counts of a block bank; false when the bank is not a sound block bank.
[[gnu::always_inline]] inline bool bank_counts(int l, int t, int& nblk, int& ni, int& nr) {
  if (IQ(l - 4) != type_id(t)) return false;
  int nd = IQ(l - 1), w1 = nd >= 1 ? IQ(l + 1) : -1;
  nblk = IQ(l - 5);
  // A count beyond the bank's words is corrupt: no sound bank has more
  // blocks than data words.
  if (nblk < 1 || nblk > nd || w1 < 0 || w1 > nd - 1) return false;
  BlockShape& s = g_shapes[t];
  if (s.nd != nd || s.w1 != w1 || s.nblk != nblk) s = {nd, w1, nblk, w1 / nblk, (nd - 1 - w1) / nblk};
  ni = s.ni;
  nr = s.nr;
  return true;
}

// Chained bank of type t with block number n, 0 when none.
int chain_find(int t, int n) {
  const int32_t id = type_id(t);
  for (int l = storage(t); l > 0; l = LQ(l))
    if (IQ(l - 4) == id && IQ(l - 5) == n) return l;
  return 0;
}

// Block n of one of the 13 types, by the layout of the event's version.
[[gnu::always_inline]] inline bool find_block(int t, int n, Block& b) {
  const int lqg = qg::header();
  if (lqg <= 0 || t < 1 || IQ(lqg - 3) < t || n < 1) return false;
  const int l = LQ(lqg - t);
  if (l <= 0) return false;
  if (t == qg::kUSER || chained_version(IQ(lqg - 5))) {
    int lb = chain_find(t, n);
    if (lb <= 0) return false;
    int nd = IQ(lb - 1), ni = nd >= 1 ? IQ(lb + 1) : -1;
    if (ni < 0 || ni > nd - 1) return false;
    b.ni = ni;
    b.nr = nd - 1 - ni;
    b.ibase = lb + 1;
    b.rbase = lb + 1 + ni;
    return true;
  }
  int nblk, ni, nr;
  if (!bank_counts(l, t, nblk, ni, nr) || n > nblk) return false;
  b.ni = ni;
  b.nr = nr;
  b.ibase = l + 1 + (n - 1) * ni;
  b.rbase = l + 1 + nblk * ni + (n - 1) * nr;
  return true;
}

// The generator bank GENE and its TREE, JETS and XTRA banks.
struct Gene {
  int lgene = 0, ltree = 0, ljets = 0, lxtra = 0;
};
Gene gene() {
  Gene g;
  int lmc = RCLINK.I(lk::kMC);
  if (lmc <= 0 || IQ(lmc - 3) < 1) return g;
  g.lgene = LQ(lmc - 1);
  if (g.lgene <= 0 || IQ(g.lgene - 1) < 6) {
    g.lgene = 0;
    return g;
  }
  int nl = IQ(g.lgene - 3);
  if (nl >= 1) g.ltree = LQ(g.lgene - 1);
  if (nl >= 2) g.ljets = LQ(g.lgene - 2);
  if (nl >= 3) g.lxtra = LQ(g.lgene - 3);
  return g;
}

// Block n of a Monte-Carlo view.
bool find_view(int v, int n, Block& b) {
  Gene g = gene();
  if (g.lgene == 0 || n < 1) return false;
  if (v == qg::kTREE) {
    int w5 = IQ(g.lgene + 5);
    if (g.ltree <= 0 || w5 < 1 || static_cast<long>(n) * w5 > IQ(g.ltree - 1) ||
        static_cast<long>(n - 1) * w5 + 22 > IQ(g.ltree - 1))
      return false;
    b.ni = 10;
    b.nr = 12;
    b.ibase = g.ltree + (n - 1) * w5;
    b.rbase = b.ibase + 10;
    return true;
  }
  if (v == qg::kJETS) {
    int w6 = IQ(g.lgene + 6);
    long njets = static_cast<long>(IQ(g.lgene + 3)) + IQ(g.lgene + 4);
    if (g.ljets <= 0 || w6 < 1 || n > njets || static_cast<long>(n - 1) * w6 + 8 > IQ(g.ljets - 1))
      return false;
    b.ni = 3;
    b.nr = 5;
    b.ibase = g.ljets + (n - 1) * w6;
    b.rbase = b.ibase + 3;
    return true;
  }
  if (v == qg::kXTRA) {
    if (g.lxtra <= 0) return false;
    b.ni = 0;
    b.nr = IQ(g.lxtra - 1);
    b.ibase = b.rbase = g.lxtra;
    return true;
  }
  return false;
}

bool link_area_registered = false;

}  // namespace

namespace qg {

int header() {
  int l = RCLINK.I(lk::kQG);
  return l > 0 ? l : 0;
}

int header_version() {
  int l = header();
  return l > 0 ? IQ(l - 5) : 0;
}

}  // namespace qg

void QGFUNS() {
  if (!link_area_registered) {
    MZLINK(ixstor(), "/QGSFUN/", QGSFUN.I(1), QGSFUN.I(1), QGSFUN.I(15));
    link_area_registered = true;
  }
  QGSFUN.clear();
  int lqg = qg::header();
  if (lqg <= 0) return;
  if (chained_version(IQ(lqg - 5))) {
    set_rcrep("No QG banks. Be careful.");
    REPORT("QGFUNS", 1, Severity::warning);
    return;
  }
  int ntypes = IQ(lqg - 3) < 13 ? IQ(lqg - 3) : 13;
  for (int t = 1; t <= ntypes; ++t) {
    int l = LQ(lqg - t);
    if (l <= 0) continue;
    if (t == qg::kUSER) {
      // Free-form chain: the head bank, the largest block number and the
      // head bank's counts.
      int n = 0;
      QGNBLK("USER", n);
      int nd = IQ(l - 1), ni = nd >= 1 ? IQ(l + 1) : -1;
      if (n < 1 || ni < 0 || ni > nd - 1) continue;
      QGSFUN.I(t) = l;
      QGSFUN.I(16 + t) = n;
      QGSFUN.I(32 + t) = ni;
      QGSFUN.I(48 + t) = nd - 1 - ni;
      continue;
    }
    int nblk, ni, nr;
    if (!bank_counts(l, t, nblk, ni, nr)) continue;
    QGSFUN.I(t) = l;
    QGSFUN.I(16 + t) = nblk;
    QGSFUN.I(32 + t) = ni;
    QGSFUN.I(48 + t) = nr;
  }
  Gene g = gene();
  if (g.lgene == 0) return;
  int w5 = IQ(g.lgene + 5), w6 = IQ(g.lgene + 6);
  if (g.ltree > 0 && w5 > 0) {
    QGSFUN.I(14) = g.ltree;
    QGSFUN.I(30) = IQ(g.ltree - 1) / w5;
    QGSFUN.I(46) = 10;
    QGSFUN.I(62) = 12;
  }
  if (g.ljets > 0 && w6 > 0) {
    QGSFUN.I(15) = g.ljets;
    QGSFUN.I(31) = IQ(g.ljets - 1) / w6;
    QGSFUN.I(47) = 3;
    QGSFUN.I(63) = 5;
  }
  if (g.lxtra > 0) {
    QGSFUN.I(16) = g.lxtra;
    QGSFUN.I(32) = 1;
    QGSFUN.I(48) = 0;
    QGSFUN.I(64) = IQ(g.lxtra - 1);
  }
}

void QGFBLK(const std::string& name, int n, int maxi, int32_t* iwords, int& ni, int maxr, float* rwords,
            int& nr) {
  qg::fetch_block(name, n, maxi, iwords, ni, maxr, rwords, nr);
}

void qg::fetch_block(std::string_view name, int n, int maxi, int32_t* iwords, int& ni, int maxr, float* rwords,
                     int& nr) {
  qg::fetch_block(qg::type_index(name, true), n, maxi, iwords, ni, maxr, rwords, nr);
}

void qg::fetch_block(int t, int n, int maxi, int32_t* iwords, int& ni, int maxr, float* rwords, int& nr) {
  ni = nr = 0;
  if (t < 1 || t > 16) return;
  if (t == qg::kGNRL) n = 1;
  if (n < 1) return;
  Block b;
  if (!(t <= 13 ? find_block(t, n, b) : find_view(t, n, b))) return;
  if (maxi < 0) maxi = 0;
  if (maxr < 0) maxr = 0;
  ni = b.ni < maxi ? b.ni : maxi;
  nr = b.nr < maxr ? b.nr : maxr;
  // The block's words, then zeros up to the room asked for.
  if (ni > 0) std::memcpy(iwords, &IQ(b.ibase + 1), sizeof(int32_t) * static_cast<size_t>(ni));
  std::fill(iwords + ni, iwords + maxi, 0);
  if (nr > 0) std::memcpy(rwords, &Q(b.rbase + 1), sizeof(float) * static_cast<size_t>(nr));
  std::fill(rwords + nr, rwords + maxr, 0.0f);
}

void QGNBLK(const std::string& name, int& n) { n = qg::block_count(qg::type_index(name, true)); }

int qg::block_count(int t) {
  int n = 0;
  if (t == qg::kGNRL) return 1;
  if (t < 1 || t > 16) return 0;
  if (t > 13) {
    Gene g = gene();
    if (g.lgene == 0) return 0;
    if (t == qg::kTREE) n = IQ(g.lgene + 1);
    if (t == qg::kJETS) {
      // Two counts of any value from the file: their sum kept in range.
      long sum = static_cast<long>(IQ(g.lgene + 3)) + IQ(g.lgene + 4);
      n = static_cast<int>(sum < 0 ? 0 : sum > INT32_MAX ? INT32_MAX : sum);
    }
    if (t == qg::kXTRA) n = g.lxtra > 0 ? 1 : 0;
    return n;
  }
  int l = storage(t);
  if (l <= 0) return 0;
  if (t == qg::kUSER || chained_version(qg::header_version())) {
    int32_t id = fortran::hollerith(qg::block_name(t));
    for (; l > 0; l = LQ(l))
      if (IQ(l - 4) == id && IQ(l - 5) > n && IQ(l - 5) <= kMaxChainedBlock) n = IQ(l - 5);
    return n;
  }
  int nblk, ni, nr;
  if (bank_counts(l, t, nblk, ni, nr)) n = nblk;
  return n;
}

void QGFWRD(const std::string& name, int n, int ji, int& ival, int& oki, int jr, float& rval, int& okr) {
  qg::fetch_word(name, n, ji, ival, oki, jr, rval, okr);
}

void qg::fetch_word(std::string_view name, int n, int ji, int& ival, int& oki, int jr, float& rval, int& okr) {
  qg::fetch_word(qg::type_index(name), n, ji, ival, oki, jr, rval, okr);
}

void qg::fetch_word(int t, int n, int ji, int& ival, int& oki, int jr, float& rval, int& okr) {
  oki = okr = 0;
  if (t < 1 || t > 13) return;
  if (t == qg::kGNRL) n = 1;
  if (n < 1) return;
  Block b;
  if (!find_block(t, n, b)) return;
  if (ji >= 1 && ji <= b.ni) {
    ival = IQ(b.ibase + ji);
    oki = 1;
  }
  if (jr >= 1 && jr <= b.nr) {
    rval = Q(b.rbase + jr);
    okr = 1;
  }
}

qg::BlockRef qg::block_ref(int t, int n) {
  qg::BlockRef r;
  if (t < 1 || t > 13) return r;
  if (t == qg::kGNRL) n = 1;
  Block b;
  if (n < 1 || !find_block(t, n, b)) return r;
  r.ni = b.ni;
  r.nr = b.nr;
  r.ibase = b.ibase;
  r.rbase = b.rbase;
  return r;
}

void QGSBLK(const std::string& name, int n, int ni, const int32_t* iwords, int& niout, int nr,
            const float* rwords, int& nrout) {
  niout = nrout = 0;
  if (n < 1) {
    set_rcrep("Bad block number for " + name);
    REPORT("QGSBLK", 3, Severity::error);
    return;
  }
  int t = qg::type_index(name);
  if (t == qg::kGNRL) n = 1;
  if (t == qg::kUSER) {
    QGSBLO(name, n, ni, iwords, niout, nr, rwords, nrout);
    return;
  }
  if (t == 0) {
    set_rcrep("Unknown block type " + name);
    REPORT("QGSBLK", 2, Severity::error);
    return;
  }
  int32_t& lqg = RCLINK.I(lk::kQG);
  if (lqg <= 0 || IQ(lqg - 3) < t) {
    set_rcrep("No QG header bank to store " + qg::block_name(t) + " in");
    REPORT("QGSBLK", 4, Severity::error);
    return;
  }
  if (ni < 0) ni = 0;
  if (nr < 0) nr = 0;
  std::string id = qg::block_name(t);
  int l = LQ(lqg - t);
  if (l <= 0) {
    int32_t lnew = 0;
    long nd = 1 + static_cast<long>(n) * (ni + nr);
    MZBOOK(ixevent(), lnew, lqg, -t, id, 0, 0, static_cast<int>(nd), QGBDEF.I(qgb::kIoch), 0);
    l = LQ(lqg - t);
    IQ(l + 1) = n * ni;
    IQ(l - 5) = n;
  } else {
    if (IQ(l - 4) != fortran::hollerith(id)) {
      set_rcrep("Bank at the " + id + " link is not a block bank");
      REPORT("QGSBLK", 5, Severity::error);
      return;
    }
    int nblk = IQ(l - 5), nd = IQ(l - 1);
    if (nblk > 0) {
      int bni, bnr;
      if (!bank_counts(l, t, nblk, bni, bnr)) {
        set_rcrep("Bad " + id + " block bank, block not stored");
        REPORT("QGSBLK", 5, Severity::error);
        return;
      }
      ni = bni;
      nr = bnr;
    } else {
      nblk = 0;
    }
    long need = 1 + static_cast<long>(n) * (ni + nr);
    if (nd < need) {
      int oldw1 = nblk > 0 ? IQ(l + 1) : 0;
      int oldnr = nblk * nr;
      int32_t& lref = LQ(lqg - t);
      MZPUSH(ixstor(), lref, 0, static_cast<int>(need - nd), "I");
      l = LQ(lqg - t);
      // Move the real part up behind n blocks of integers, last word first.
      int from = l + 1 + oldw1, to = l + 1 + n * ni;
      for (int k = oldnr; k >= 1; --k) IQ(to + k) = IQ(from + k);
      for (int k = oldw1 + 1; k <= n * ni; ++k) IQ(l + 1 + k) = 0;
      for (int k = oldnr + 1; k <= n * nr; ++k) IQ(to + k) = 0;
      IQ(l + 1) = n * ni;
      IQ(l - 5) = n;
    } else if (nblk == 0) {
      // An empty bank long enough already (its count 0 or less): lay the
      // blocks out with the caller's counts.
      IQ(l + 1) = n * ni;
      IQ(l - 5) = n;
    }
  }
  int nblk = IQ(l - 5);
  int ibase = l + 1 + (n - 1) * ni, rbase = l + 1 + nblk * ni + (n - 1) * nr;
  // The bank's word counts, taken from the caller's arrays, which must
  // hold that many words.
  for (int j = 1; j <= ni; ++j) IQ(ibase + j) = iwords ? iwords[j - 1] : 0;
  for (int j = 1; j <= nr; ++j) Q(rbase + j) = rwords ? rwords[j - 1] : 0.0f;
  niout = ni;
  nrout = nr;
}

void QGSBLO(const std::string& name, int n, int ni, const int32_t* iwords, int& niout, int nr,
            const float* rwords, int& nrout) {
  niout = nrout = 0;
  int t = qg::type_index(name);
  if (t == qg::kGNRL) n = 1;
  if (t == 0) {
    set_rcrep("Unknown block type " + name);
    REPORT("QGSBLK", 2, Severity::error);
    return;
  }
  if (n < 1) {
    set_rcrep("Bad block number for " + name);
    REPORT("QGSBLK", 3, Severity::error);
    return;
  }
  int32_t& lqg = RCLINK.I(lk::kQG);
  if (lqg <= 0 || IQ(lqg - 3) < t) {
    set_rcrep("No QG header bank to store " + qg::block_name(t) + " in");
    REPORT("QGSBLK", 4, Severity::error);
    return;
  }
  if (ni < 0) ni = 0;
  if (nr < 0) nr = 0;
  for (int32_t l = chain_find(t, n); l > 0; l = chain_find(t, n)) MZDROP(ixstor(), l, " ");
  int32_t lnew = 0;
  MZBOOK(ixevent(), lnew, lqg, -t, qg::block_name(t), 0, 0, ni + nr + 1, QGBDEF.I(qgb::kIoch), 0);
  int l = LQ(lqg - t);
  IQ(l - 5) = n;
  IQ(l + 1) = ni;
  for (int j = 1; j <= ni; ++j) IQ(l + 1 + j) = iwords[j - 1];
  for (int j = 1; j <= nr; ++j) Q(l + 1 + ni + j) = rwords[j - 1];
  niout = ni;
  nrout = nr;
}

void QGSWRD(const std::string& name, int n, int ji, int ival, int& oki, int jr, float rval, int& okr) {
  qg::store_word(name, n, ji, ival, oki, jr, rval, okr);
}

void qg::store_word(std::string_view name, int n, int ji, int ival, int& oki, int jr, float rval, int& okr) {
  oki = okr = 0;
  int t = qg::type_index(name);
  if (t == qg::kGNRL) n = 1;
  if (t == 0 || n < 1) return;
  // Block n as QGFWRD reads it: in the block bank, or in the chain of
  // old versions and USER blocks.
  Block b;
  if (!find_block(t, n, b)) return;
  if (ji >= 1 && ji <= b.ni) {
    IQ(b.ibase + ji) = ival;
    oki = 1;
  }
  if (jr >= 1 && jr <= b.nr) {
    Q(b.rbase + jr) = rval;
    okr = 1;
  }
}

void QGRBLK(const std::string& name) {
  int t = qg::type_index(name);
  if (t == 0) {
    set_rcrep("Block type " + name + " cannot be reset");
    REPORT("QGRBLK", 1, Severity::warning);
    return;
  }
  int lqg = qg::header();
  if (lqg <= 0 || IQ(lqg - 3) < t) return;
  int l = LQ(lqg - t);
  if (l <= 0 || IQ(l - 5) < 1) return;
  int nd = IQ(l - 1);
  if (nd > 1) {
    int32_t& lref = LQ(lqg - t);
    MZPUSH(ixstor(), lref, 0, 1 - nd, "I");
    l = LQ(lqg - t);
  }
  if (IQ(l - 1) >= 1) IQ(l + 1) = 0;
  IQ(l - 5) = 0;
}
