// The data cards of a block as a table: name, first word, values, type;
// declared to the card reader and printed from the one table.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace id::detail {

enum CardType { kInt, kReal, kLog };
struct Card {
  const char* name;
  int word, count;
  CardType type;
};

// Every card of the table declared, bound to its words of the block whose
// word 1 is at first.
void declare_cards(std::span<const Card> cards, int32_t* first);
// The card of that name, nullptr when the table has none.
const Card* find_card(std::span<const Card> cards, const char* name);
// A listing line: the description, the card name, " =" and value element
// of the card (I7, L7, or F7 with the decimals given).
std::string card_line(const char* text, const Card& c, const int32_t* first, int decimals, int element = 0);

}  // namespace id::detail
