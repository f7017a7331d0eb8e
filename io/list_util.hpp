// Small helpers of the catalogue and list card readers: card words as
// text, clearing a card's words.
#pragma once
#include <span>
#include <string>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "io/io.hpp"
#include "io/detail/io_internal.hpp"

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


}  // namespace io::lists

#include <cctype>
#include <vector>

#include "framework/framework.hpp"
#include "zebra/zebra.hpp"
#include "io/catalog.hpp"

namespace io::lists {

inline std::string no_blanks_upper(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c != ' ' && c != '\0') r += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// True when the 80-character name holds <RUN>, <TRIG> or <N>.
bool has_variables(const std::string& name);
// The catalogue is opened on first use; false when it cannot be.
bool catalogue_ready();
// Book a file bank with the given words at the end of a stream's chain;
// returns it (0 when it could not be booked).
int append_file_bank(int link, const char* id, const int32_t* words);
// The node name of this computer.
std::string this_node();

// Expansion of a catalogue name through RSEDBS, for *NANOFILE and *EVTFILE.
struct CatalogueCard {
  const char* routine;   // "RCATNA"
  const char* card;      // "*NANOFILE"
  int first_word, option_word, name_word;
  void (*reader)();
};
void expand_catalogue_name(const CatalogueCard& c);

// Close the data file a list has open and open the file of a list entry on
// the data unit; returns its file bank when it opened, else 0 (ierr -5 when
// the input chain holds no bank at all).
int open_list_data_file(int unit, int fileno, const std::string& name, bool quiet, int& ierr);
void close_list_data_file();

// The event server of the event-list reader: the program's entries
// (QVCGEP, QVCGED, QVSWAB) unless another server is put in their place
// (platform_event_server() serves events from an index of files).
struct EventServer {
  void (*position)(int32_t& irun, int32_t& ievt, int32_t& ikind, int32_t& ierr, int32_t pos[5]);
  void (*words)(int32_t& nread, int32_t& nget, int32_t* buf, int32_t& istat);
  int32_t (*swab)(int32_t& word);
};
EventServer& event_server();
EventServer platform_event_server();

// The list's unit and the shared data unit of the list readers: labels
// them, takes unit 52 for the data when none is given, refuses a second data
// unit. False when the card is refused.
bool take_list_units(const char* routine, int lunit, const std::string& label, int dunit, int note_code,
                     const std::string& note, int refuse_code, const std::string& refusal,
                     const std::string& dir_written);

void reset_dad_state();
void reset_nano_state();
void reset_evlist_state();
void reset_access_state();

}  // namespace io::lists
