// Block-bank surgery shared by the fix-ups that kill clusters: a block
// taken out of its block bank, and a GNRL count written into every GNRL
// bank of the chain.
#pragma once
#include <string>

namespace fixups {

// Word w of block k of a type, 0 when the block or the word is absent; the
// real one true when there.
int iword(const char* type, int k, int w);
float rword(const char* type, int k, int w);
bool rword(const char* type, int k, int w, float& v);
// The same by type index (qg::kCTRK, ...).
int iword(int type, int k, int w);
float rword(int type, int k, int w);
void set_iword(const char* type, int k, int w, int v);
void set_rword(const char* type, int k, int w, float v);

// Removes block n of type t (a block bank, /QGSFUN/ refreshed) and checks
// the bank after it: the messages "Link to NAME bank wrong after fixup!"
// and the three counts, fatal, under routine with codes code0..code0+3.
void remove_block(int t, int n, const std::string& routine, int code0);

// Integer word jw of the GNRL block set to value in every GNRL bank of the
// chain (the silicon-swapped ones too).
void set_gnrl_count(int jw, int value);

}  // namespace fixups
