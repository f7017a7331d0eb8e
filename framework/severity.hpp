// The severity of a message.
#pragma once
#include <string_view>

// A message's severity: the letter its line shows and the tally it counts in.
enum class Severity : char {
  none = ' ',  // a line alone (code 0), no tally
  success = 'S',
  info = 'I',
  warning = 'W',
  error = 'E',
  fatal = 'F',
  crash = 'C',
  notify = 'N',  // counted as a warning, and the notification hook called
};
// The severity a word names by its first non-blank letter ("ERROR", " w"):
// for a severity that arrives as text. A letter that names none is kept and
// counted as a warning.
Severity severity_named(std::string_view word);
