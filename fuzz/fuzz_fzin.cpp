// FZIN over arbitrary bytes: every record is read into the store, which must
// stay sound; no input may crash or hang the reader.
#include <cstdint>

#include "kernlib.hpp"
#include <cstring>

#include "fz.hpp"

namespace {
fortran::Common<8> FZLINK;
int32_t ixdiv = 0;

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  // a fatal stop of the library is a finding, not a silent exit
  kernlib::set_abend_handler([] { __builtin_trap(); });
  static std::string sink;
  fortran::ucapture(6, &sink);
  MZEBRA(-3);
  int32_t ixstor = 0;
  GCBANK.I(gcbank::NZEBRA) = 2000000;
  MZSTOR(ixstor, "/GCBANK/", ".", GCBANK.I(gcbank::FENDQ), LQ(1), LQ(2), LQ(3), LQ(1000000),
         LQ(2000000 - 10));
  MZLINK(ixstor, "/FZLINK/", FZLINK.I(1), FZLINK.I(1), FZLINK.I(8));
  ixdiv = ixstor + 2;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  int lrec = 900;
  if (size >= 20) {
    int32_t w5;
    zebra::fz::from_big_endian(data + 16, &w5, 1);
    int n = w5 & 0xFFFFFF;
    if (n >= 30 && n <= 65536 && n % 30 == 0) lrec = n;
  }
  FZFILE(77, lrec, "MXIP");
  std::vector<uint8_t>* mem = zebra::fz::memory(77);
  if (!mem) return 0;
  mem->assign(data, data + size);
  for (int i = 0; i < 200; ++i) {
    MZWIPE(ixdiv);
    FZLINK.I(1) = 0;
    int32_t uh[64];
    int nuh = 64;
    FZIN(77, ixdiv, FZLINK.I(1), 1, i % 3 == 1 ? "S" : " ", nuh, uh);
    int st = IQUEST(1);
    if (i % 3 == 1 && st == 0) FZIN(77, ixdiv, FZLINK.I(1), 1, "A", nuh, uh);
    if (zebra::verify(ixdiv, "CLSU", false) != 0) __builtin_trap();
    if (st >= 5) break;
  }
  FZENDI(77, "TQ");
  return 0;
}
