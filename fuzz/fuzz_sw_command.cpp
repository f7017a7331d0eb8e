// The luminometer's commands with whatever names and arguments a dialog or
// a typed line may hand over: SWGOKU, SWGRKU and the card setter on an event
// with clusters and trigger clusters. Nothing may crash, hang, read an
// argument that is not there as something else, or reach outside a bank.
#include <cstdint>
#include <cstdio>
#include <string>

#include "forward/sw/sw.hpp"
#include "framework/blocks.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "kuip/cmdargs.hpp"
#include "testing/job.hpp"

namespace {

std::string sink;
fortran::Common<107> g_cards;

const char* const kNames[] = {"PBANK_SW", "PVAR_SW",  "PSWRA",    "PMAP_SW",  "PROF_SW",  "SWUSER",
                              "SWSET",    "SWCAWR",   "SWVERSION", "XMAT_SW", "SWEVDISP", "SETOBT_SW",
                              "SWCLUS",   "SWCLPAR2", "SWCLPAR3", "SWCLPAR4", "SWCLPAR5", "SWTRAK",
                              "SWTRPAR2", "SWTRPAR3", "SWDEBUG",  "SWDISP",   "SWLEGO"};
const char* const kWords[] = {"PADS", "PCOR", "SWGC", "SWRA", "SWOB", "USER", "USERAW", "HIST", "DEBUG", "MONI",
                              "SHW",  "150",  "99",   "FILT", "XYZ",  "TRIG", "SLUSH",  "SWCT", "INIT", ""};

std::string text(xtavo_fuzz::InputBytes& in) {
  const uint8_t c = in.u8();
  if (c < 200) return kWords[c % (sizeof kWords / sizeof *kWords)];
  std::string s;
  for (int k = in.u8() % 40; k > 0; --k) s += static_cast<char>(in.u8());
  return s;
}

void cluster(xtavo_fuzz::InputBytes& in) {
  float rec[140];
  for (float& r : rec) r = static_cast<float>(static_cast<int16_t>(in.u16())) / 64.0f;
  rec[0] = static_cast<float>(in.u8() % 4);
  rec[24] = static_cast<float>(in.u8() % 6);
  SWGCFL(rec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xtavo_fuzz::once(xtavo_test::Start::Dst, sink, [] {
    SWINIT();
    SWSETR();
    SWIKU();
    SWGIKU();
    g_cards = SWCARD;
  });
  xtavo_fuzz::InputBytes in(data, size);
  sink.clear();
  SWCARD = g_cards;
  xtavo_test::new_event();
  sww::reserve();
  if (in.u8() & 1) {
    SWGCBK();
    for (int k = in.u8() % 12; k > 0; --k) cluster(in);
    SWGCEN();
  }
  if (in.u8() & 1) {
    SWTCBK();
    for (int k = in.u8() % 6; k > 0; --k) {
      float t[4];
      for (float& x : t) x = static_cast<float>(static_cast<int8_t>(in.u8()));
      SWTCFL(t);
    }
    SWTCEN();
  }
  for (int c = in.u8() % 4 + 1; c > 0 && !in.done(); --c) {
    const uint8_t pick = in.u8();
    const std::string name = pick < 230 ? kNames[pick % (sizeof kNames / sizeof *kNames)] : text(in);
    set_command(name, static_cast<int8_t>(in.u8()) % 12);
    for (int k = 0; k < 10; ++k) {
      argi[k] = in.u8() < 200 ? static_cast<int8_t>(in.u8()) : in.i32();
      argf[k] = static_cast<float>(static_cast<int16_t>(in.u16())) / 16.0f;
      argc[k] = text(in);
    }
    if (name == "SWDISP" || name == "SWLEGO")
      SWGRKU();
    else
      SWGOKU();
  }
  // The display file a command opened stays for the next input's commands
  // only as long as the job; start each input without it.
  sw::reset_display_file();
  std::remove("fort.39");
  return 0;
}
