// gRC statements and macro files over arbitrary text, against the program's
// own command table (its gRC and gSystem operations, each standing in with a
// recorder): the text as a macro file run with ".x", then each of its lines
// typed at the prompt. Every call that runs has its parameters' count and
// kinds; a macro that is refused runs nothing; nothing may crash or hang.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "display_app/app_start.hpp"
#include "fuzz/files.hpp"
#include "fuzz/job.hpp"
#include "gfx/reader.hpp"

namespace {

int g_calls = 0;

gfx::CommandTable& mirror() {
  static gfx::CommandTable* t = [] {
    auto* m = new gfx::CommandTable;
    for (const char* target : {"gRC", "gSystem"})
      for (const gfx::Operation* op : xtavo_commands().operations(target)) {
        const std::vector<gfx::Param> params = op->params;
        m->add(op->target, op->name, params, [params](const gfx::Args& a) {
          if (a.size() != params.size()) __builtin_trap();
          for (std::size_t k = 0; k < a.size(); ++k)
            if (a[k].kind != params[k].kind) __builtin_trap();
          ++g_calls;
        });
      }
    m->addVisibleName("gCanvas3D");
    return m;
  }();
  return *t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = (xtavo_fuzz::drop_graphics_output(), true);
  (void)once;
  gfx::Reader reader(mirror());
  bool quit = false;
  reader.onQuit = [&quit] { quit = true; };
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string path = xtavo_fuzz::input_file("grc", ".C", data, size);

  std::vector<gfx::Call> calls;
  std::string error;
  const bool ok = reader.parseMacro(text, path, calls, error);
  if (!ok && (error.empty() || !calls.empty())) __builtin_trap();  // a refusal says why
  g_calls = 0;
  const gfx::Reader::Prompt ran = reader.promptLine(".x " + path);
  if (ran == gfx::Reader::Prompt::Ran && !ok) __builtin_trap();
  if (!ok && g_calls != 0) __builtin_trap();  // a refused macro runs nothing
  if (ok && ran == gfx::Reader::Prompt::Ran && g_calls != static_cast<int>(calls.size())) __builtin_trap();

  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // A typed ".x" names files of the input's choosing: only the input's own.
    if (line.rfind(".x", 0) == 0) continue;
    reader.promptLine(line);
  }
  (void)quit;
  return 0;
}
