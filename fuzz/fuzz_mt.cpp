// The matching kernel on DST events built from arbitrary bytes: the MT data
// cards read from a card text made of the input (values of any kind, the
// road and the switches among them, the user's identification flags), then CTRK, ECAL, HCAL, FDET, SIW and
// GNRL blocks of any counts and words, the caller's lists pointing anywhere
// and of any length (beyond the buffers too), the package's checks of every
// block, and MTKRN with a room of any size for its output. No word may make
// it crash, hang, write beyond the room it is given or give an object kind
// it does not know.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "fuzz/dst_bytes.hpp"
#include "fuzz/files.hpp"
#include "fuzz/job.hpp"
#include "physics/eflow/mt.hpp"
#include "physics/pid/pid.hpp"
#include "testing/cards.hpp"
#include "testing/job.hpp"

namespace {

using Bytes = xtavo_fuzz::DstBytes;

std::string sink;

const char* const kKeys[] = {"MTNHCJ", "MTNHCT", "MTFHCJ", "MTD0MX", "MTZ0MX", "MTR1MX", "MTCRMX", "MTC3MX",
                             "MTPTMN", "MTPMX",  "MTCOMX", "MTZUMX", "MTNBEB", "MTNBEE", "MTEREB", "MTEREE",
                             "MTEUHB", "MTEUHE", "MTEUHP", "MTECFE", "MTECFK", "MTECSW", "MTSMHB", "MTSMHE",
                             "MTSMHP", "MTHUSE", "MTFEUS", "MTFKUS", "MTSWUS", "MTCMPN", "MTDBUG", "MT300",
                             "MTPID",  "MTFIX19", "MTUSNN5"};

// A card text: a few MT keys with values of any kind.
std::string cards(Bytes& in) {
  std::string t;
  for (int n = in.u8() % 6; n > 0; --n) {
    t += kKeys[in.u8() % 35];
    t += ' ';
    switch (in.u8() % 4) {
      case 0: t += std::to_string(int(in.u8()) - 128); break;
      case 1: t += std::to_string(int(in.u16()) - 1000) + "." + std::to_string(in.u8()); break;
      case 2: t += "1E38"; break;
      default:
        for (int k = in.u8() % 8; k > 0; --k) t += char(32 + in.u8() % 95);
    }
    t += '\n';
  }
  return t;
}

std::vector<int32_t> list(Bytes& in, int most) {
  const int n = in.u8() & 0x80 ? in.u16() % 400 : in.u8() % (most + 1);
  std::vector<int32_t> v(n);
  for (int i = 0; i < n; ++i) v[i] = in.u8() & 0x40 ? int32_t(in.u16()) - 100 : 1 + i % (most + 1);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xtavo_fuzz::once(xtavo_test::Start::Dst, sink, [] {
    IDINIT(" ");
    MTINIT();
  });
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("xtavo-mt-fuzz-" + std::to_string(::getpid()))).string();
  static const bool removed = (xtavo_fuzz::remove_at_exit(path), true);
  (void)removed;
  sink.clear();
  Bytes in(data, size);
  mt::reset();
  MTINIT();
  if (in.u8() & 1) xtavo_test::read_cards(cards(in), path);
  if (in.u8() & 1) MT300C.I(mt::kRoad300) = 1;
  if (in.u8() & 1) {
    MT300C.I(mt::kPid) = in.u8() % 3;
    for (int k = 1; k <= 8; ++k) MTUPID.I(k) = int(in.u8() % 4) - 1;
  }
  xtavo_test::new_dst_event(420);
  static int serial = 0;
  const int exp = in.u8() & 1 ? 1 + in.u8() % 16 : 1000 + in.u8();
  CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = exp;
  CRO.I(cro::header(hword::kRun)) = 1 + in.u8();
  CRO.I(cro::header(hword::kEvt)) = ++serial;
  const int nt = in.u8() % 6, ne = in.u8() % 5, nh = in.u8() % 4, nf = in.u8() % 3, ns = in.u8() % 3;
  for (int n = 1; n <= nt; ++n) in.block("CTRK", n, 24, 82);
  for (int n = 1; n <= ne; ++n) in.block("ECAL", n, 10, 21);
  for (int n = 1; n <= nh; ++n) in.block("HCAL", n, 12, 18);
  for (int n = 1; n <= nf; ++n) in.block("FDET", n, 6, 12);
  for (int n = 1; n <= ns; ++n) in.block("SIW", n, 2, 7);
  if (in.u8() & 1) in.block("GNRL", 1, 90, 58);
  QGFUNS();
  MTPMX();
  int iok = 0;
  for (int n = 0; n <= nt + 1; ++n) MTCTCK(n, iok);
  for (int n = 0; n <= ne + 1; ++n) MTECCK(n, iok);
  for (int n = 0; n <= nh + 1; ++n) MTHCCK(n, iok);
  const std::vector<int32_t> ct = list(in, nt), ec = list(in, ne), hc = list(in, nh), fd = list(in, nf),
                             sw = list(in, ns);
  const int room = in.u8() % 12;
  constexpr float kGuard = -7.25f;
  std::vector<float> p(5 * room + 5, kGuard);
  std::vector<int32_t> io(2 * room + 2, -7);
  int nout = -1, ierr = -1;
  MTKRN(int(ct.size()), ct.data(), int(ec.size()), ec.data(), int(hc.size()), hc.data(), int(fd.size()), fd.data(),
        int(sw.size()), sw.data(), nout, std::span<float>(p.data(), 5 * room),
        std::span<int32_t>(io.data(), 2 * room), ierr);
  if (nout < 0 || nout > room) __builtin_trap();
  for (int k = 5 * room; k < 5 * room + 5; ++k)
    if (p[k] != kGuard) __builtin_trap();
  for (int k = 2 * room; k < 2 * room + 2; ++k)
    if (io[k] != -7) __builtin_trap();
  for (int i = 0; i < nout; ++i)
    if (io[2 * i] < 1 || io[2 * i] > 11) __builtin_trap();
  return 0;
}
