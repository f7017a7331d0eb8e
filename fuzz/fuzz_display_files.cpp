// The display's two files of its own: the line-style macro of the
// installation ($XTAVO/data/ms.kumac, its "set/line" lines read by the
// command object's readLineStyles), and the history file of a text dialog
// (read when the dialog is built, every entry offered in its list, saved
// back with the current text first). No file may crash or hang the display,
// and saving keeps every entry read.
//
// The input is "macro\n%%\nhistory". With XTAVO_FUZZ_WRITE_SEEDS naming a
// directory, seed files are put there.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "display_app/tavo_cmds.hpp"
#include "gfx/app.hpp"
#include "display_app/kvq_dialog.hpp"
#include "gfx/out.hpp"
#include "fuzz/files.hpp"

namespace {

using namespace xtavo_fuzz;
namespace fs = std::filesystem;

void setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string dir = (fs::temp_directory_path() / ("xtavo-fuzz-display-" + std::to_string(::getpid()))).string();
  fs::create_directories(dir + "/data");
  remove_at_exit(dir);
  if (::chdir(dir.c_str()) != 0) std::abort();
  ::setenv("XTAVO", dir.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  gfx::setOutSink([](const std::string&) {});
  gfx::setErrSink([](const std::string&) {});
  gfx::App::instance();
}

std::vector<std::string> lines_of(const std::string& file) {
  std::vector<std::string> v;
  std::ifstream in(file);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

void line_styles(const std::string& macro) {
  write_bytes("data/ms.kumac", macro);
  // The command object reads the macro when it is made.
  auto rc = std::make_unique<TavoCmds>();
  for (const auto& [key, att] : rc->fAttLine)
    if (key.size() > 4 || att.size() != 3) __builtin_trap();
}

void history(const std::string& text) {
  write_bytes("hist.txt", text);
  std::string entry;
  std::vector<std::string> comp = {"hist1", "hist2", "graph"};
  // A dialog of a calling object: it stays open after it is built.
  static DialogClient client{[](int) {}, [](int, int, gfx::Canvas*) {}, {}};
  auto* d = new TGKvqValuesAndText("Name", &entry, nullptr, 400, nullptr, "hist.txt", &comp, nullptr, nullptr, nullptr,
                                   "", "", &client, "T", 0);
  std::vector<std::string> read = d->history();
  if (read.size() > 0 && d->textEntry()) {
    for (long k = 0; k < static_cast<long>(read.size()) && k < 50; ++k)
      d->ProcessMessage(gfx::makeMsg(gfx::kC_COMMAND, gfx::kCM_LISTBOX), 302000, k);
    d->ProcessMessage(gfx::makeMsg(gfx::kC_TEXTENTRY, gfx::kTE_TAB), 301000, 0);
    std::string cur = d->textEntry()->textStd();
    d->SaveList();
    // The saved file: the current text, then every other entry read.
    std::vector<std::string> saved = lines_of("hist.txt");
    std::vector<std::string> want{cur};
    for (const std::string& e : read)
      if (e != cur) want.push_back(e);
    if (cur.find('\n') == std::string::npos && saved != want) __builtin_trap();
  }
  d->CloseWindowExt();
  delete d;
}

void write_seeds(const char* dir) {
  const SeedDir save{dir};
  save("styles_and_history.txt",
       "* line styles\nset/line  CTRK  SOLID  2  4\nset/line DTE DASH 1.5 2\nset/line  ECAL,DOT,0.5,3\n"
       "set/line   HCAL   DASHDOT   3   5   extra\nset/line MUON\nmacro end\n%%\n  first\nsecond\n\tthird\n\nsecond\n");
  save("unknown_names.txt", "set/line  XXXX  SOLID  1  1\nset/line  FDET  NONE  x  y\nset/line\n%%\nhist1\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup_once();
  write_seeds_once(write_seeds);
  std::string s(reinterpret_cast<const char*>(data), size);
  std::size_t at = s.find("\n%%\n");
  line_styles(s.substr(0, at));
  history(at == std::string::npos ? std::string() : s.substr(at + 4));
  return 0;
}
