// Fixed-length, blank-padded strings and the Fortran string operations the
// processing code leans on.
#pragma once
#include <string>
#include <string_view>

namespace fortran {

// s truncated or blank-padded to exactly len characters (CHARACTER*len = s).
std::string fixed(std::string_view s, std::size_t len);
// Assign into an existing fixed string keeping its length.
void assign(std::string& dst, std::string_view src);

// Length without trailing blanks (LENOCC / LEN_TRIM).
int len_trim(std::string_view s);
// s without trailing blanks.
std::string_view trim(std::string_view s);
// s without leading and trailing blanks.
std::string_view strip(std::string_view s);

std::string upper(std::string_view s);
std::string lower(std::string_view s);

// Fortran string comparison: the shorter operand counts as blank-padded.
bool feq(std::string_view a, std::string_view b);

// True when `input` (trimmed, case-insensitive) is an abbreviation of `full`
// at least `minlen` characters long.
bool abbrev_match(std::string_view input, std::string_view full, int minlen = 1);

// INDEX(s, sub): 1-based position of sub in s, 0 when absent.
int index(std::string_view s, std::string_view sub);

}  // namespace fortran
