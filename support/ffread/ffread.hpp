// FFREAD: the data-card reader.
//
// Keys are declared with FFKEY, bound to the caller's words; FFGO then reads
// cards from the input unit until STOP (or end of file) and stores each
// card's values into the bound words once the card has been read whole.
//
//   FFINIT(15000);
//   FFSET("SIZE", 12);
//   FFKEY("TRIGGER", RCNTRL.at(3), 3, "INTEGER");
//   FFKEY("TSAFE", RCNTRL.rat(292), 1, "REAL");
//   FFUSET(RFUSER);           // called for cards whose key begins with '*'
//   FFGO();
//
// Card syntax: a key followed by values (integers, reals, logicals T/F/ON/OFF,
// 'quoted text'), repeat counts n*v, positions k=v; a card that begins with a
// value continues the previous key. The built-in keys are LIST, NOLIST, READ,
// WRITE, END, STOP, HOLL and KEYS. Messages go to the output unit.
#pragma once
#include <cstdint>
#include <string_view>
#include "fortran/job_state.hpp"

// The card-error counter (counts refused cards).
struct FFCOMMBlock {
  float FFFLAG = 0.0f;
};
inline FFCOMMBlock FFCOMM;
XTAVO_JOB_VALUE(FFCOMM);

// NW words are reserved for the reader's tables (0: the default size).
// Erases every key and resets units (5 in, 6 out), key size 4, card length
// 80 and the user routine.
void FFINIT(int nw);

// Options (first four characters): SIZE (key length 4..32, before any key),
// LENG (card length 72..132), LINP (input unit -99..99), LOUT (output unit 0..99).
void FFSET(std::string_view chopt, int ival);
// LENG, LINP, LOUT, NBIT, NCHW, NBCH, NCHK. An unknown option leaves ival alone.
void FFGET(std::string_view chopt, int& ival);

// Declares KEY bound to LENGTH words from ADDR. CHTYPE: "INTEGER", "REAL",
// "LOGICAL"; anything else (e.g. "MIXED") stores each value as it is typed.
void FFKEY(std::string_view key, int32_t* addr, int length, std::string_view chtype);
void FFKEY(std::string_view key, float* addr, int length, std::string_view chtype);

// The routine called for '*' cards, with the key as Hollerith words (the
// key size in characters, blank-padded; at least 8 words are readable).
using FFUserRoutine = void (*)(int32_t* key);
using FFUserRoutineC = void (*)(const int32_t* key);
void FFUSET(FFUserRoutine routine);
void FFUSET(FFUserRoutineC routine);
// The default user routine: does nothing.
void FFUSER(int32_t* key);

// Reads cards from the input unit until STOP, END on the first unit, or end
// of file.
void FFGO();

namespace ffread {

// Type codes of a key.
constexpr int kUntyped = 0;
constexpr int kInteger = 1;
constexpr int kReal = 2;
constexpr int kLogical = 3;

// Number of keys defined, and the type code of one (-1 when not defined).
int key_count();
int key_type(std::string_view key);

// While the user routine runs: the number of refused cards of its key (the
// '*' card and the cards that continue it, such as the rest of a text not
// closed on its card). A refused card's values are not stored, so a caller
// sees only part of what was written.
int user_call_errors();

}  // namespace ffread
