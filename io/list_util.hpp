// Small helpers of the catalogue and list card readers: card words as
// text, clearing a card's words, refusals.
#pragma once
#include <span>
#include <string>

#include "blocks.hpp"
#include "fstring.hpp"
#include "hollerith.hpp"
#include "io.hpp"

namespace io::lists {

inline std::string word_text(int k) {
  int32_t w = RCNTRL.I(k);
  return w == 0 ? std::string("    ") : fortran::hollerith_text(w);
}
inline std::string card_text(int from, int nchars) { return fortran::hollerith_unpack(RCNTRL.at(from), nchars); }
inline void set_card_text(int from, int nwords, const std::string& s) {
  fortran::hollerith_pack(fortran::fixed(s, 4 * nwords), std::span<int32_t>(RCNTRL.at(from), nwords));
}
inline void clear_words(int from, int to, int blank_from) {
  for (int k = from; k < blank_from; ++k) RCNTRL.I(k) = 0;
  for (int k = blank_from; k <= to; ++k) RCNTRL.I(k) = fortran::hollerith("    ");
}
inline void refuse(const char* routine, int code, const std::string& text) {
  report(routine, code, "E", text);
  RCNTRL.I(rc::kCardError) = 1;
}


}  // namespace io::lists
