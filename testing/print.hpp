// What a test sees printed: unit 6 (or another unit) captured into a string
// while an object lives, and a printed text cut into its lines. Support
// level (the Fortran units only, no GoogleTest): every test program, tool
// and fuzz target may use it.
#pragma once
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fortran/units.hpp"

namespace xtavo_test {

// The lines of a printed text (its last newline ends the last line).
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// A unit captured into sink while the object lives (not when the
// environment variable named by show is set: then it prints).
class PrintCapture {
 public:
  explicit PrintCapture(std::string& sink, const char* show = nullptr, int unit = 6)
      : unit_(unit), on_(!show || !std::getenv(show)) {
    if (on_) fortran::ucapture(unit_, &sink);
  }
  ~PrintCapture() {
    if (on_) fortran::ucapture(unit_, nullptr);
  }
  PrintCapture(const PrintCapture&) = delete;
  PrintCapture& operator=(const PrintCapture&) = delete;

 private:
  int unit_;
  bool on_;
};

// Unit 6 captured into out while the object lives.
class Printout {
 public:
  Printout() = default;
  Printout(const Printout&) = delete;
  Printout& operator=(const Printout&) = delete;

  std::vector<std::string> lines() const { return lines_of(out); }

  std::string out;

 private:
  PrintCapture capture_{out};
};

}  // namespace xtavo_test
