// Trace lines of the display application, printf-style, through the gfx sink.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>

#include "gfx/out.hpp"

// One printed line per call; a trailing line end is dropped, inner ones split.
inline void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline void say(const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  std::string s(buf);
  if (!s.empty() && s.back() == '\n') s.pop_back();
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = s.find('\n', start);
    gfx::out(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
}
