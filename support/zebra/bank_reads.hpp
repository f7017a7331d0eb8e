// Checked reads of the banks of the primary store (the LQ/IQ/Q views): an
// address that is not a live bank, and a link or a word that a live bank
// does not have, read as 0, never past the bank.
#pragma once
#include <cstdint>

#include "zebra/zebra.hpp"

namespace zebra::bank {

// L is the address of a live bank of the store behind LQ/IQ/Q: the bank
// lies inside /GCBANK/, its header is sane, its first word (the offset
// word) agrees with the header and it is not dropped.
inline bool live(int l) {
  // The tests in few compares: a negative count read unsigned is past any
  // limit, and the bank's first and last words are bounded through its
  // counts (no sum can overflow once the counts passed).
  if (static_cast<uint32_t>(l) - 1u > static_cast<uint32_t>(kGcbankWords - 31)) return false;
  const int32_t* h = &IQ(l);  // h[-3] NL, h[-2] NS, h[-1] ND, h[0] status
  const int32_t nl = h[-3], ns = h[-2], nd = h[-1], status = h[0];
  if (static_cast<uint32_t>(nl) > 64000u || static_cast<uint32_t>(ns) > static_cast<uint32_t>(nl)) return false;
  // The last data word IQ(l + nd) inside /GCBANK/, the first word LQ(l - nl - nio - 1).
  if (static_cast<uint32_t>(nd) > static_cast<uint32_t>(kGcbankWords - 30 - l)) return false;
  const int nio = (status >> 18) & 0xF;
  if (nl + nio > l + 20) return false;
  if ((h[-9 - nl - nio] & 0xFFFF) != nio + nl + 12) return false;
  return (status & (1 << (IQDROP - 1))) == 0;
}

inline int nl(int l) { return live(l) ? IQ(l - 3) : 0; }
inline int ns(int l) { return live(l) ? IQ(l - 2) : 0; }
inline int nd(int l) { return live(l) ? IQ(l - 1) : 0; }
// Structural down-link j.
inline int down(int l, int j) { return j >= 1 && j <= ns(l) ? LQ(l - j) : 0; }
// Link j, structural or reference.
inline int link(int l, int j) { return j >= 1 && j <= nl(l) ? LQ(l - j) : 0; }
inline int32_t iword(int l, int k) { return k >= 1 && k <= nd(l) ? IQ(l + k) : 0; }
inline float rword(int l, int k) { return k >= 1 && k <= nd(l) ? Q(l + k) : 0.0f; }

// Integer part of a real word: 0 for a word that is no number, the nearest
// limit for one beyond the integer range.
inline int32_t int_part(float x) {
  if (!(x == x)) return 0;
  if (x >= 2147483520.0f) return 2147483647;
  if (x <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32_t>(x);
}

// The walk along a linear chain of banks (next bank at LQ(l)): it ends at a
// next link that is 0 or leads to no live bank, and after as many banks as
// the chain held when the walk began, so that a chain leading back into
// itself gives each of its banks once. The next link is read when the walk
// moves on: a step may change the bank it stands on.
//
//   for (int l : zebra::bank::chain(head)) ...

// Number of banks of the chain from head, each counted once.
inline int chain_length(int head) {
  if (!live(head)) return 0;
  auto next = [](int l) {
    const int n = LQ(l);
    return live(n) ? n : 0;
  };
  // Brent's cycle finding: no memory, each link read a few times at most.
  int tortoise = head, hare = next(head);
  int power = 1, lambda = 1, n = hare != 0 ? 2 : 1;
  while (hare != 0 && hare != tortoise) {
    if (power == lambda) {
      tortoise = hare;
      power *= 2;
      lambda = 0;
    }
    hare = next(hare);
    ++lambda;
    if (hare != 0) ++n;
  }
  if (hare == 0) return n;
  // A loop of lambda banks: count the banks before it.
  int mu = 0;
  tortoise = hare = head;
  for (int k = 0; k < lambda; ++k) hare = next(hare);
  while (tortoise != hare) tortoise = next(tortoise), hare = next(hare), ++mu;
  return mu + lambda;
}

class Chain {
 public:
  class iterator {
   public:
    iterator() = default;
    iterator(int l, int left) : l_(l), left_(left) {}
    int operator*() const { return l_; }
    iterator& operator++() {
      l_ = --left_ > 0 ? LQ(l_) : 0;
      if (!live(l_)) l_ = 0;
      return *this;
    }
    bool operator==(const iterator& o) const { return l_ == o.l_; }

   private:
    int l_ = 0, left_ = 0;
  };
  explicit Chain(int head) : head_(head) {}
  iterator begin() const {
    const int n = chain_length(head_);
    return n > 0 ? iterator(head_, n) : iterator();
  }
  iterator end() const { return iterator(); }

 private:
  int head_;
};

inline Chain chain(int head) { return Chain(head); }

// The first bank of the chain from head for which pred(l) holds, 0 for none;
// pred only reads. One walk that stops at the first match, without counting
// the chain first: Brent's cycle finding ends a chain leading back into
// itself, and a bank met again there gives pred's answer of its first visit.
template <typename Pred>
int chain_find(int head, Pred pred) {
  if (!live(head)) return 0;
  int tortoise = head, power = 1, lambda = 1;
  for (int l = head;;) {
    if (pred(l)) return l;
    const int n = LQ(l);
    l = live(n) ? n : 0;
    if (l == 0 || l == tortoise) return 0;
    if (power == lambda) {
      tortoise = l;
      power *= 2;
      lambda = 0;
    }
    ++lambda;
  }
}

}  // namespace zebra::bank
