// The event-selection package's entries used by the framework and the I/O
// package.
#pragma once
#include <string>

void QVCHIN();
void RSLSET();
void RSELRE(int& isel);
void RSELDA(int& isel);
// The event classification into the event-type words.
void QVEVTY();
// The W-pair event-type mask: 1 four jets, 2/4/8 two jets with an electron,
// muon or tau and a neutrino, 16 two leptons and two neutrinos.
void QVWWSE(int& mask, int& ierr);
// The EVENT/GET, READIN and EVSEL cards.
void RSLEVF();
void RSLREF();
void RSLBIT(const std::string& word, int bit, int veto);
void RUSBIT(const std::string& word, int bit, int veto);
// The /EVSEL commands: bits and switches, cuts, the event request, SHOW.
void QVESTY();
void QVEVSL();

namespace selection {
// The /EVSEL menu's commands after the framework's GET.
void define_commands();
// The /CHARGINO menu, defined with the /EVSEL one.
void define_chargino_commands();
// Header word k = 1..10 of the masks by its four-character name (0: none),
// and the name of word k.
int header_word(const std::string& name);
const char* header_word_name(int k);
}  // namespace selection
// The 12-character name of filter category 1..32 of a filter version (0: the
// current one, by run number); ierr non-zero for an invalid category or version.
void FINAME(int version, int category, std::string& name, int& ierr);
