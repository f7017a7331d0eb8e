// Free-form lines of the PC toolkit and the PCLI layer: one blank ahead of
// the text, numbers separated from what precedes them by one blank.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "fortran/units.hpp"

namespace pc::detail {

class Free {
 public:
  explicit Free(std::string_view text) : s_(text.empty() || text[0] != ' ' ? " " : "") { s_ += text; }
  Free& operator<<(std::string_view text) {
    s_ += text;
    return *this;
  }
  Free& operator<<(int64_t v) {
    if (s_.empty() || s_.back() != ' ') s_ += ' ';
    s_ += std::to_string(v);
    return *this;
  }
  Free& operator<<(int v) { return *this << int64_t(v); }
  const std::string& str() const { return s_; }

 private:
  std::string s_;
};

// One line on standard output.
inline void say(const std::string& line) { fortran::uwrite_line(6, line); }
inline void say(const Free& line) { say(line.str()); }

}  // namespace pc::detail
