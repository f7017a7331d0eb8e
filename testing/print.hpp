// What a test sees printed: unit 6 (or another unit) captured into a string
// while an object lives, and a printed text cut into its lines. Support
// level (the Fortran units only, no GoogleTest): every test program, tool
// and fuzz target may use it.
#pragma once
#include <cstdio>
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

// True when one of the lines is a message of the routine with this code,
// severity and text (trailing blanks aside), whatever the event columns
// between them say.
inline bool has_message(const std::vector<std::string>& lines, const std::string& routine, int code, char sev,
                        std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  char head[40];
  std::snprintf(head, sizeof head, " %-6s-%4d- %c", routine.c_str(), code, sev);
  const std::string h = head;
  for (const std::string& l : lines) {
    if (l.rfind(h, 0) != 0 || l.size() < h.size() + text.size()) continue;
    if (l.compare(l.size() - text.size(), text.size(), text) != 0) continue;
    const std::string mid = l.substr(h.size(), l.size() - text.size() - h.size());
    if (mid.find_first_not_of(" 0123456789/") == std::string::npos) return true;
  }
  return false;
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
