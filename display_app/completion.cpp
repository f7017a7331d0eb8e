// Name completion of the dialog's text entry: the candidate that completes a
// typed word, and where the word begins.
#include <cctype>

#include "bridges/app_trace.hpp"
#include "display_app/completion.hpp"

int Matches(const std::vector<std::string>& list, const std::string& input, int& len) {
  int answer = -1, matches = 0;
  std::size_t lmax = std::string::npos;
  std::vector<int> which;
  for (std::size_t k = 0; k < list.size(); ++k) {
    const std::string& c = list[k];
    if (c.compare(0, input.size(), input) != 0) continue;
    say("Input: %s matches: %s", input.c_str(), c.c_str());
    answer = int(k);
    len = int(c.size());
    lmax = std::min(lmax, c.size());
    which.push_back(int(k));
    ++matches;
  }
  if (matches > 1) {
    say("\033[31mNot unique, find  longest match: lmax = %d\033[39m", int(lmax));
    const std::string& first = list[which[0]];
    for (std::size_t j = 0; j < lmax; ++j)
      for (std::size_t m = 1; m < which.size(); ++m)
        if (list[which[m]][j] != first[j]) {
          len = int(j);
          return answer;
        }
    len = int(lmax);
  }
  return answer;
}

int IndexOfLastSpecial(const std::string& s) {
  auto special = [](char c) { return !(std::isalnum(static_cast<unsigned char>(c)) || c == '_'); };
  bool any = false;
  for (char c : s) any = any || special(c);
  if (!any) return -1;
  for (int i = int(s.size()) - 1; i >= 0; --i) {
    if (!special(s[i])) continue;
    if (s[i] != ':') return i;
    if (i > 0 && s[i - 1] == ':') {
      --i;  // a scope operator is part of the name
      continue;
    }
    if (i == 0) say("\033[31mWarning: Expression begins with ':' \033[39m");
    return i;
  }
  return -1;
}

int IndexOfLast(const std::string& s, char c) {
  if (s.find(c) == std::string::npos) return -1;
  for (int i = int(s.size()) - 1; i >= 1; --i) {
    if (s[i] != c) continue;
    if (s[i - 1] != c) return i;
    --i;  // a pair is skipped as a whole
  }
  return -1;
}

std::string complete_word(const std::vector<std::string>& list, const std::string& text) {
  int p = IndexOfLastSpecial(text);
  std::string word = text.substr(p + 1);
  int len = 0;
  int k = Matches(list, word, len);
  if (k < 0) return text;
  return text.substr(0, p + 1) + list[k].substr(0, len);
}
