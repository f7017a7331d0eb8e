// The stages of the trigger logic simulation, for the simulation itself,
// the histograms and the tests.
#pragma once
#include <cstdint>
#include <span>

namespace tr::detail {

// Gating of the 22 matrix input words by the definition's gate array;
// false (and work cleared) when the definition has no 5-word gate array.
bool gate(const int32_t itpm[22], std::span<const int32_t> idef, int32_t work[22]);
// Rows (6 words of 24 sectors) of the five layers from the gated input.
void rows(const int32_t work[22], int32_t l[5][6]);
// Clusters on the 24-sector ring of a 24-bit pattern.
int clusters(uint32_t ring);
// Set or clear trigger bit n (1..120) of the words; bit 0 changes nothing.
void put_bit(int32_t* words, int n, bool on, int nbits);

}  // namespace tr::detail
