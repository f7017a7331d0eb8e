// The terminal's line reader over arbitrary bytes on a descriptor, read in
// turn by the prompt and by unit-5 style reads of the shared buffer: the
// lines given back, each with its end, are the input with the carriage
// returns the prompt drops, in order, nothing lost or repeated, and the end
// of input comes once the last line was given.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "fortran/units.hpp"
#include "fuzz/files.hpp"
#include "gfx/app.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks which reader takes each line.
  const uint8_t pattern = data[0];
  const std::string path = xtavo_fuzz::input_file("terminal", ".txt", data + 1, size - 1);
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) __builtin_trap();
  std::string got, want;
  {
    gfx::Terminal term(fd);
    for (int k = 0;; ++k) {
      std::string line;
      const bool prompt = (pattern >> (k % 8)) & 1;
      if (prompt) {
        if (!term.readLine(line)) break;
        if (line.find('\r') != std::string::npos) __builtin_trap();
      } else if (fortran::read_fd_line(fd, line) != fortran::kIoOk) {
        break;
      }
      if (line.find('\n') != std::string::npos) __builtin_trap();
      // What the prompt took had its carriage returns dropped: compare
      // against the input line the same way.
      const std::size_t nl = input.find('\n', want.size());
      std::string raw = input.substr(want.size(), nl == std::string::npos ? std::string::npos : nl - want.size());
      want += raw + (nl == std::string::npos ? "" : "\n");
      if (prompt) std::erase(raw, '\r');
      if (line != raw) __builtin_trap();
      got += line;
      if (k > static_cast<int>(size) + 1) __builtin_trap();  // more lines than bytes
    }
    if (want != input) __builtin_trap();  // the end before the last line
    if (fortran::fd_line_waiting(fd)) __builtin_trap();
  }
  ::close(fd);
  return 0;
}
