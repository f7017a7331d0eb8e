// The DST readers over an event built from arbitrary bytes: the QG header's
// version, block banks of any counts and words, the GNRL bank with its
// packed lead-glass list QGCE and luminometer bank QGSL, and the generator
// bank GENE with its TREE and JETS banks. No word of those banks may make a
// reader crash, hang or touch words outside the banks, nor the fix-up
// catalogue run on them.
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "testing/si_geometry.hpp"
#include "tracking/silicon/silicon.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "kernlib/kernlib.hpp"
#include "dst/dst.hpp"
#include "gfx/out.hpp"
#include "framework/processors.hpp"
#include "dst/qg.hpp"
#include "dst/fixups/fixups.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"

namespace {

// Counts and bank words from the input bytes.
class Bytes : public xtavo_fuzz::InputBytes {
 public:
  using InputBytes::InputBytes;
  // A count: mostly small, sometimes anything.
  int32_t count(int small) {
    uint8_t tag = u8();
    if (tag < 200) return tag % (small + 1);
    if (tag < 230) return -static_cast<int32_t>(u8() % 4) - 1;
    return i32();
  }
  // A bank word: small integers, small reals, bit patterns.
  int32_t word() {
    uint8_t tag = u8();
    switch (tag & 3) {
      case 0: return static_cast<int8_t>(u8());
      case 1: return small_real();
      case 2: return u16();
      default: return i32();
    }
  }
};

constexpr int kMaxWords = 300;
constexpr int kVersions[] = {420, 419, 414, 413, 412, 409, 408, 407, 406, 404, 400, 313, 306, 300};

std::string sink;

void setup() {
  xtavo_fuzz::once(xtavo_test::Start::Dst, sink, [] {
    xtavo_fuzz::drop_graphics_output();
    xtavo_test::si_version();
    SIZINI();
  });
}

void new_event(int vers) {
  RCLINK.I(lk::kMC) = 0;
  xtavo_test::new_dst_event(vers);
}

// A bank at link j of sup (its address returned), words from the input.
int book(Bytes& in, int sup, int j, const std::string& id, int nl, int ns, int nd) {
  if (nd < 0) nd = 0;
  if (nd > kMaxWords) nd = kMaxWords;
  const int l = xtavo_test::book(sup, j, id, nl, nd, {.ns = ns});
  for (int k = 1; k <= nd; ++k) IQ(l + k) = in.word();
  return l;
}

// The 13 block types: a block bank (or a chain of single blocks) each.
void build_blocks(Bytes& in, int vers) {
  unsigned mask = in.u16();
  bool chained = vers <= 306;
  for (int t = 1; t <= 13; ++t) {
    if (!(mask & (1u << (t - 1)))) continue;
    std::string id = qg::block_name(t);
    int nbanks = chained || t == qg::kUSER ? 1 + in.u8() % 3 : 1;
    for (int b = 0; b < nbanks; ++b) {
      int nblk = in.count(6);
      int ni = in.u8() % 90, nr = in.u8() % 80;  // up to the largest block types
      bool sound = in.u8() < 160;
      int nb = nblk > 0 && nblk <= 12 ? nblk : 0;  // blocks the sound layout spans
      if (nb * (ni + nr) >= kMaxWords) nb = 1;
      int nd = sound ? 1 + (nbanks > 1 || chained || t == qg::kUSER ? ni + nr : nb * (ni + nr))
                     : in.u16() % (kMaxWords + 1);
      int nl = t == qg::kGNRL ? in.u8() % 6 : 0;
      int32_t& lqg = RCLINK.I(lk::kQG);
      int l = book(in, lqg, t, id, nl, nl, nd);
      IQ(l - 5) = nbanks > 1 ? static_cast<int32_t>(b + 1 + (in.u8() < 40 ? static_cast<int64_t>(in.count(3)) : 0))
                             : nblk;
      if (IQ(l - 1) >= 1) IQ(l + 1) = !sound ? in.word() : (chained || t == qg::kUSER ? ni : nb * ni);
      if (t == qg::kGNRL && nl >= 2 && in.u8() & 1) {
        // QGCE: packing code, barrel and end-cap counts, then packed words.
        int lce = book(in, l, 2, "QGCE", 0, 0, in.u16() % (kMaxWords + 1));
        if (IQ(lce - 1) >= 1 && in.u8() < 200) IQ(lce + 1) = in.u8() % 2;
        l = LQ(RCLINK.I(lk::kQG) - t);
      }
      if (t == qg::kGNRL && nl >= 4 && in.u8() & 1) {
        book(in, l, 4, "QGSL", 0, 0, in.u16() % (kMaxWords + 1));
      }
    }
  }
}

// Range of the small words that point at other entries of a table of n.
int modulus(int n) { return n >= 0 && n < 100 ? n + 2 : 16; }

// The generator bank at /RCLINK/ word 17 with GENE, TREE and JETS.
void build_truth(Bytes& in) {
  uint8_t flags = in.u8();
  if (!(flags & 1)) return;
  int32_t& lrev = RCLINK.I(lk::kREV);
  book(in, lrev, 9, "MC", 4, 4, 1);
  RCLINK.I(lk::kMC) = LQ(lrev - 9);
  if (!(flags & 2)) return;
  int ngene = in.u8() % 4;
  int lg = book(in, RCLINK.I(lk::kMC), 1, "GENE", ngene, ngene, in.u8() % 10);
  int ntree = in.count(12), njets1 = in.count(4), njets2 = in.count(4);
  int w5 = in.u8() < 200 ? 22 : in.count(30), w6 = in.u8() < 200 ? 8 : in.count(12);
  auto put = [&](int k, int32_t v) {
    if (k <= IQ(lg - 1)) IQ(lg + k) = v;
  };
  put(1, ntree);
  put(2, in.count(12));
  put(3, njets1);
  put(4, njets2);
  put(5, w5);
  put(6, w6);
  if (ngene >= 1 && (flags & 4)) {
    long nd = flags & 16 ? in.u16() % (kMaxWords + 1) : static_cast<long>(ntree) * w5;
    if (nd < 0 || nd > kMaxWords) nd = in.u16() % (kMaxWords + 1);
    int lt = book(in, lg, 1, "TREE", 0, 0, static_cast<int>(nd));
    // Mother, daughter and count words small enough to point inside.
    if (w5 > 10 && !(flags & 32))
      for (int i = 0; (i + 1) * w5 <= IQ(lt - 1); ++i)
        for (int k = 2; k <= 10; ++k) IQ(lt + i * w5 + k) = static_cast<int8_t>(in.u8()) % modulus(ntree);
    lg = LQ(RCLINK.I(lk::kMC) - 1);
  }
  if (ngene >= 2 && (flags & 8)) {
    long nd = flags & 64 ? in.u16() % (kMaxWords + 1) : (static_cast<long>(njets1) + njets2) * w6;
    if (nd < 0 || nd > kMaxWords) nd = in.u16() % (kMaxWords + 1);
    int lj = book(in, lg, 2, "JETS", 0, 0, static_cast<int>(nd));
    if (w6 > 3 && !(flags & 128))
      for (int i = 0; (i + 1) * w6 <= IQ(lj - 1); ++i)
        for (int k = 2; k <= 3; ++k) IQ(lj + i * w6 + k) = static_cast<int8_t>(in.u8()) % modulus(njets1);
  }
}

// The number after a count, the count itself at the top of the range.
int next(int n) { return n < INT32_MAX ? n + 1 : n; }

void run_readers(Bytes& in) {
  static int32_t iw[1200];
  static float rw[1200];
  static float values[140];
  QGFUNS();
  const char* names[] = {"GNRL", "CTRK", "PRES", "ECAL", "TOF ", "HCAL", "MUON", "FDET", "VRTX",
                         "ATRK", "USER", "SIW ", "DTE ", "TREE", "JETS", "XTRA", "XXXX"};
  for (const char* name : names) {
    int n = 0;
    QGNBLK(name, n);
    for (int k : {0, -1, 1, 2, n, next(n), 1000000}) {
      int ni = 0, nr = 0;
      QGFBLK(name, k, 1200, iw, ni, 1200, rw, nr);
      QGFBLK(name, k, 3, iw, ni, 2, rw, nr);
      int ival = 0, oki = 0, okr = 0;
      float rval = 0;
      for (int j : {-1, 0, 1, 5, 40, 1000})
        QGFWRD(name, k, j, ival, oki, j, rval, okr);
    }
  }
  QGPEVT();
  QGPSUM("ALL ", 0, 0.0f, 0.0f, 0.0f);
  QGPSUM("CTRK", 1, 0.0f, 0.0f, 0.0f);
  QGPSUM("ECAL", 0, 1.0f, 1.0f, 1.0f);
  QGPSUM("HCAL", 2, 0.0f, 0.0f, 0.0f);
  QGUPNG();
  int n = 0;
  QGSWNG(n);
  int ng = n;
  QGSWNT(n);
  int nt = n;
  for (int k : {-1, 0, 1, nt, next(nt)}) QGSWTC(k, values);
  for (int k : {-1, 0, 1, ng, next(ng)}) QGSWGC(k, values);
  QGPHYS();
  QGMERG();
  int lmc = RCLINK.I(lk::kMC);
  int lgene = lmc > 0 && IQ(lmc - 2) >= 1 ? LQ(lmc - 1) : 0;
  if (lgene > 0 && IQ(lgene - 2) >= 1 && LQ(lgene - 1) > 0) QVEXTR(ixevent(), LQ(lgene - 1), "Expanded Tree");
  lmc = RCLINK.I(lk::kMC);
  lgene = lmc > 0 && IQ(lmc - 2) >= 1 ? LQ(lmc - 1) : 0;
  if (lgene > 0 && IQ(lgene - 2) >= 2 && LQ(lgene - 2) > 0) QVEXJE(ixevent(), LQ(lgene - 2), "Expansion of Jets");
  int k = 1 + in.u8() % 8;
  RPTREE(0);
  RPTREE(k);
  SZTREE(0);
  SZTREE(-k);
  QGDRTR();
  sink.clear();
}

// The fix-up catalogue with every entry, for data or simulation, twice on
// the event (the second call finds each applied), after the QGCO copy.
void run_fixups(Bytes& in) {
  QGFIXI();
  const uint8_t e = in.u8();
  CRO.I(cro::kExperiment) = e < 100 ? e % 20 : (e < 220 ? 1000 + e % 20 : in.i32());
  xtavo_test::si_database_for(CRO.I(cro::kExperiment));
  CRO.I(cro::kEvent) = in.i32();
  QGFIX(10);
  QGFIX(0);
  QGFIX(0);
  sink.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  Bytes in(data, size);
  uint8_t sel = in.u8();
  int vers = sel < 224 ? kVersions[sel % (sizeof kVersions / sizeof kVersions[0])] : in.i32();
  new_event(vers);
  build_blocks(in, vers);
  build_truth(in);
  run_readers(in);
  run_fixups(in);
  // the readers may book banks; none may have written over a bank's words
  if (zebra::verify(ixevent(), "CLSU", false) != 0) __builtin_trap();
  sink.clear();
  return 0;
}
