// A message among printed lines, whatever experiment, run and event REPORT
// put between its head and its text.
#pragma once
#include <cstdio>
#include <string>
#include <vector>


namespace fixuptest {

inline bool reported(const std::vector<std::string>& lines, const char* routine, int code, char sev,
                     const std::string& text) {
  char head[24];
  std::snprintf(head, sizeof head, " %-6s-%4d- %c ", routine, code, sev);
  // Lines are printed without their trailing blanks.
  const std::string tail = "  " + text.substr(0, text.find_last_not_of(' ') + 1);
  for (const std::string& l : lines)
    if (l.rfind(head, 0) == 0 && l.ends_with(tail)) return true;
  return false;
}

}  // namespace fixuptest
