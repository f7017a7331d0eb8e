// The DST block builders over input event banks of arbitrary shape and
// words: the event tree under REV (central detector, calorimeters, muon and
// forward detectors, Monte-Carlo truth, digitisings), its links taken by
// RBKREV as a job takes them, then every block built by QGBAT. The input is
// either an FZ exchange file of event trees, read from a file on a logical
// unit with FZIN as a job reads its data, or a byte string from which the
// tree is booked directly. No input may crash, hang or overwrite a bank.
//
// With XTAVO_FUZZ_WRITE_SEEDS naming a directory, every byte-string input
// run also writes its tree there as an FZ exchange file (FZOUT).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "forward/fd/fd.hpp"
#include "framework/framework.hpp"
#include "zebra/fz.hpp"
#include "testing/job.hpp"
#include "geant/geant.hpp"
#include "kernlib/kernlib.hpp"
#include "gfx/out.hpp"
#include "framework/processors.hpp"
#include "dst/qg.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/files.hpp"
#include "fuzz/job.hpp"

namespace {

constexpr int kLun = 43;

class Bytes : public xtavo_fuzz::InputBytes {
 public:
  using InputBytes::InputBytes;
  // A bank word: small integers, reals of all sizes, names, bit patterns.
  int32_t word() {
    uint8_t tag = u8();
    switch (tag & 7) {
      case 0:
      case 1: return static_cast<int8_t>(u8());
      case 2:
      case 3: return small_real();
      case 4: return u16();
      case 5: {
        static const char* const names[] = {"CJ  ", "VTX ", "SI  ", "ECAL", "HCAL", "MUON", "TOF ", "PRES", "FD  "};
        return fortran::hollerith(names[u8() % 9]);
      }
      default: return i32();
    }
  }
};

std::string sink;

void setup() {
  xtavo_fuzz::once(xtavo_test::Start::Dst, sink, [] {
    xtavo_fuzz::drop_graphics_output();
    // every block type selected, as with QGBLK 'ALL'
    RCNTRL.I(rc::kQgBlk) = fortran::hollerith("ALL ");
    for (int k = 1; k < 20; ++k) RCNTRL.I(rc::kQgBlk + k) = fortran::hollerith("    ");
    QGSETR();
  });
}

// The trees of the byte string: banks booked depth first, their reference
// links set at the end to banks booked anywhere.
struct Tree {
  explicit Tree(Bytes& b) : in(b) {}
  Bytes& in;
  int budget = 160;
  std::vector<int> banks;
  struct Ref {
    int bank, j;
  };
  std::vector<Ref> refs;

  // A bank at link j of the bank at lsup (a linear structure grows in front).
  void bank(int lsup, int j, int depth) {
    if (budget <= 0) return;
    --budget;
    static const char* const ids[] = {"CD  ", "CT  ", "CTTS", "CTTI", "CTTE", "CTEX", "EC  ", "EM  ",
                                      "HC  ", "MU  ", "FD  ", "FDPR", "FDCL", "MC  ", "GENE", "DA  "};
    uint8_t shape = in.u8();
    int nl = depth == 0 ? in.u8() % 24 : in.u8() % 14;
    // the top banks carry structural links only, as the framework books them
    int ns = shape & 1 || depth == 0 ? nl : nl - in.u8() % (nl + 1);
    int nd = shape & 2 ? in.u8() % 24 : in.u8() % 64;
    if (shape >= 0xF0) nd = in.u16() % 301;
    int32_t l = 0, sup = lsup;
    MZBOOK(ixevent(), l, sup, -j, ids[(shape >> 2) % 16], nl, ns, nd, 2, 0);
    l = LQ(lsup - j);
    if (l <= 0) return;
    // RBKREV resizes the top banks as isolated banks: nothing points at them
    if (depth > 0) banks.push_back(l);
    IQ(l - 5) = static_cast<int8_t>(in.u8());
    for (int k = 1; k <= nd; ++k) IQ(l + k) = in.word();
    for (int j = ns + 1; j <= nl; ++j) refs.push_back({l, j});
    if (depth >= 5) return;
    for (int k = 1; k <= ns; ++k) {
      uint8_t c = in.u8();
      if (c < 96) continue;
      int chain = c >= 240 ? 1 + in.u8() % 5 : 1;
      for (int m = 0; m < chain; ++m) bank(l, k, depth + 1);
    }
  }
};

void new_event_from_bytes(Bytes& in) {
  MZWIPE(ixevent());
  RCLINK.I(lk::kREV) = 0;
  MZBOOK(ixevent(), RCLINK.I(lk::kREV), RCLINK.I(lk::kREV), 1, "REV", 10, 10, 64, 2, 0);
  int lrev = RCLINK.I(lk::kREV);
  for (int k = 1; k <= 64; ++k) IQ(lrev + k) = in.word();
  Tree t(in);
  unsigned mask = in.u16();
  for (int j = 1; j <= 9; ++j)
    if (mask & (1u << (j - 1))) t.bank(RCLINK.I(lk::kREV), j, 0);
  for (const Tree::Ref& r : t.refs) {
    uint8_t c = in.u8();
    if (c < 64 || t.banks.empty()) continue;
    LQ(r.bank - r.j) = t.banks[in.u16() % t.banks.size()];
  }
}

// The job's links to the event and what the forward processor leaves.
void links_of_event() {
  RBKREV();
  FDLINK.clear();
  int lfd = RCLINK.I(lk::kFO) > 0 && IQ(RCLINK.I(lk::kFO) - 2) >= 1 ? LQ(RCLINK.I(lk::kFO) - 1) : 0;
  for (int s = 1; s <= 2; ++s)
    if (lfd > 0 && IQ(lfd - 2) >= s) FDLINK.I(28 + s) = LQ(lfd - s);
}

void build() {
  CRO.I(cro::kEventsRead) = 1;
  QGBAT();
  if (zebra::verify(ixevent(), "CLSU", false) != 0) __builtin_trap();
  sink.clear();
}

bool open_unit(const std::string& path, bool out, int lrec) { return xtavo_fuzz::open_fz_unit(kLun, path, out, lrec); }

// The tree just booked, before the job's links, as an exchange file.
void write_seed(const uint8_t* data, size_t size) {
  const char* dir = std::getenv("XTAVO_FUZZ_WRITE_SEEDS");
  if (!dir) return;
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  char name[32];
  std::snprintf(name, sizeof name, "/tree_%08x.fz", h);
  if (!open_unit(std::string(dir) + name, true, 900)) return;
  int32_t head[4] = {1, 1007, 1007001, 1};
  FZOUT(kLun, ixevent(), RCLINK.I(lk::kREV), 1, " ", 2, 4, head);
  FZENDO(kLun, "TX");
}

bool is_fz(const uint8_t* data, size_t size) {
  if (size < 16) return false;
  int32_t w[4];
  zebra::fz::from_big_endian(data, w, 4);
  return w[0] == zebra::fz::kStamp1 && w[1] == zebra::fz::kStamp2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  sink.clear();
  if (!is_fz(data, size)) {
    Bytes in(data, size);
    new_event_from_bytes(in);
    write_seed(data, size);
    links_of_event();
    build();
    return 0;
  }
  // Event records of an exchange file, read as a job reads its input.
  std::string path = xtavo_fuzz::input_file("dstbuild", ".fz", data, size);
  int lrec = xtavo_fuzz::block_length(data, size);
  if (open_unit(path, false, lrec)) {
    for (int i = 0; i < 4; ++i) {
      MZWIPE(ixevent());
      RCLINK.I(lk::kREV) = 0;
      int32_t head[64];
      int nuh = 64;
      FZIN(kLun, ixevent(), RCLINK.I(lk::kREV), 1, " ", nuh, head);
      int st = IQUEST(1);
      if (st >= 4 || st < -1) break;
      if (st != 0 || RCLINK.I(lk::kREV) <= 0) continue;
      links_of_event();
      build();
    }
    FZENDI(kLun, "TQ");
    fortran::uclose(kLun);
  }
  std::remove(path.c_str());
  return 0;
}
