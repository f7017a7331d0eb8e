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
// The EVENT/GET, READIN and EVSEL cards.
void RSLEVF();
void RSLREF();
void RSLBIT(const std::string& word, int bit, int veto);
// The 12-character name of filter category 1..32 of a filter version (0: the
// current one, by run number); ierr non-zero for an invalid category or version.
void FINAME(int version, int category, std::string& name, int& ierr);
