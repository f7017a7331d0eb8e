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
// The W-pair package's entries the event classification runs: the four
// selections of the W-pair mask and the two sqrt(s') reconstructions of the
// non-radiative multihadron bits. That package sits above the selection, so
// the program sets these; unset, no W-pair selection passes and sqrt(s')
// is 0.
struct WPairPackage {
  void (*WWQQQQ)(const std::string& opt, int& isel, float& xlik, int& ierr) =
      [](const std::string&, int& isel, float& xlik, int& ierr) { isel = 0, xlik = 0, ierr = 0; };
  void (*WWQQLN)(const std::string& opt, int& isel, float& xlik, int& ilept, int& ierr) =
      [](const std::string&, int& isel, float& xlik, int& ilept, int& ierr) { isel = 0, xlik = 0, ilept = 0, ierr = 0; };
  void (*WWQQTN)(const std::string& opt, int& isel, int& ierr) = [](const std::string&, int& isel, int& ierr) {
    isel = 0, ierr = 0;
  };
  void (*WWLNLN)(int& isel, int& ierr) = [](int& isel, int& ierr) { isel = 0, ierr = 0; };
  void (*WWSPRI)(float& sqsp, float& egam, float& eisr, float& prob, int& ierr) =
      [](float& sqsp, float& egam, float& eisr, float& prob, int& ierr) { sqsp = egam = eisr = prob = 0, ierr = 0; };
  void (*WWSPR)(const std::string& opt, float& sqsp, float& prob, int& icat, int& ierr) =
      [](const std::string&, float& sqsp, float& prob, int& icat, int& ierr) { sqsp = prob = 0, icat = 0, ierr = 0; };
};
inline WPairPackage wpair_package;
}  // namespace selection
// The 12-character name of filter category 1..32 of a filter version (0: the
// current one, by run number); ierr non-zero for an invalid category or version.
void FINAME(int version, int category, std::string& name, int& ierr);
