// A program run through the shell as a user runs it: the lines typed on its
// input, its output and error output caught, its exit status. Support
// level (POSIX only).
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace xtavo_test {

struct ProgramResult {
  int status = -1;  // the exit status; -1 when the program did not exit (a signal) or could not start
  std::string out;  // standard output and standard error, in the order written
};

// The shell command run with typed on its input, through the file input
// (written first); without an input file, with no input at all.
inline ProgramResult run_program(const std::string& command, const std::string& typed = {},
                                 const std::string& input = {}) {
  std::string redirect = " </dev/null";
  if (!input.empty()) {
    std::ofstream(input, std::ios::binary | std::ios::trunc) << typed;
    redirect = " <'" + input + "'";
  }
  ProgramResult r;
  FILE* p = popen((command + redirect + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

}  // namespace xtavo_test
