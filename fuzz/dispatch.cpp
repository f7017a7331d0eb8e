// Every fuzz target is linked into one program (one smoke driver, one
// libFuzzer program); the links fuzz_<name> and fuzz_<name>_lf beside it
// start it, and the name it was started by chooses the target. One program
// instead of one per target keeps a build's size to a few hundred MB.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "targets.hpp"

namespace {

int (*g_target)(const uint8_t*, size_t) = nullptr;

// fuzz_<name> or fuzz_<name>_lf, with any directory before it.
std::string_view target_name(std::string_view prog) {
  if (auto slash = prog.rfind('/'); slash != std::string_view::npos) prog.remove_prefix(slash + 1);
  if (prog.starts_with("fuzz_")) prog.remove_prefix(5);
  if (prog.ends_with("_lf")) prog.remove_suffix(3);
  return prog;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string_view name = target_name(*argc > 0 && (*argv)[0] ? (*argv)[0] : "");
  for (const xtavo_fuzz::Target& t : xtavo_fuzz::targets())
    if (name == t.name) {
      g_target = t.run;
      return 0;
    }
  std::fprintf(stderr, "fuzz: no target \"%.*s\"; start this program by one of its links, fuzz_NAME\n",
               static_cast<int>(name.size()), name.data());
  std::exit(2);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return g_target ? g_target(data, size) : 0;
}
