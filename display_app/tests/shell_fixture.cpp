// The display-application tests' start on the display tests' fixture.
#include "display_app/tests/shell_fixture.hpp"

#include <cstdio>
#include <filesystem>

#include "display/tests/display_fixture.hpp"
#include "display_app/app_start.hpp"
#include "display_app/tavo_cmds.hpp"
#include "dst/dst.hpp"
#include "fortran/fstring.hpp"
#include "framework/iohd.hpp"
#include "gfx/out.hpp"
#include "io/io.hpp"
#include "kuip/cmdargs.hpp"
#include "testing/paths.hpp"

namespace shelltest {

std::vector<std::string> start_lines;

void ensure_app() {
  xtavo_test::start_job(xtavo_test::Start::Framework);
  qg::prepare_job_once();
  if (openroot_done()) return;
  gfx::OutCapture cap;
  openroot_build();
  start_lines = cap.out;
}

void fresh() {
  ensure_app();
  // No input file left from an earlier test.
  for (int l = io::first(io::kInput); l > 0; l = io::first(io::kInput)) {
    int32_t lfile = l;
    RCLSIO(lfile, 1);
  }
  qhtest::reset_canvas();
  qhtest::reset_switches();
}

void no_events() {
  TavoCmds& rc = *gRC;
  rc.fTotalEvents = 0;
  while (!rc.fEventNumbers.empty()) rc.fEventNumbers.pop(), rc.fRunNumbers.pop();
}

std::string sample(const std::string& kind) {
  return std::filesystem::relative(std::filesystem::path((xtavo_paths::build_dir() + "/data")) / (kind + ".fz")).string();
}

void put_gnrl(int run, int ev, int nint, int nreal, float pthr) {
  std::vector<int32_t> iw(nint, 0);
  std::vector<float> rw(nreal, 0.0f);
  if (nint >= 6) iw[3] = run, iw[5] = ev;
  if (nreal >= 31) rw[30] = pthr;
  int nio = 0, nro = 0;
  QGSBLK("GNRL", 1, nint, iw.data(), nio, nreal, rw.data(), nro);
}

std::string command() { return std::string(fortran::trim(cmd)); }
std::string arg(int k) { return std::string(fortran::trim(argc[k])); }

std::string command_text() {
  std::string s = command() + "|" + std::to_string(n_args) + "|";
  char buf[64];
  for (int k = 0; k < 3; ++k) s += std::to_string(argi[k]) + (k < 2 ? "," : "");
  s += "|";
  for (int k = 0; k < 2; ++k) std::snprintf(buf, sizeof buf, "%g%s", double(argf[k]), k < 1 ? "," : ""), s += buf;
  return s + "|" + arg(0) + "," + arg(1);
}

}  // namespace shelltest
