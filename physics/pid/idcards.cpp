// The identification's card tables.
#include "physics/pid/detail/cards.hpp"

#include <cstring>

#include "ffread/ffread.hpp"
#include "fortran/common.hpp"
#include "fortran/format.hpp"

namespace id::detail {

void declare_cards(std::span<const Card> cards, int32_t* first) {
  for (const Card& c : cards) {
    int32_t* w = first + c.word - 1;
    if (c.type == kReal) FFKEY(c.name, reinterpret_cast<float*>(w), c.count, "REAL");
    else FFKEY(c.name, w, c.count, c.type == kInt ? "INTEGER" : "LOGICAL");
  }
}

const Card* find_card(std::span<const Card> cards, const char* name) {
  for (const Card& c : cards)
    if (std::strcmp(c.name, name) == 0) return &c;
  return nullptr;
}

std::string card_line(const char* text, const Card& c, const int32_t* first, int decimals, int element) {
  const int32_t w = first[c.word - 1 + element];
  std::string value = c.type == kInt   ? fortran::field(fortran::I(7, w))
                      : c.type == kLog ? fortran::field(fortran::L(7, w != 0))
                                       : fortran::field(fortran::F(7, decimals, fortran::as_real(w)));
  return std::string(text) + c.name + " =" + value;
}

}  // namespace id::detail
