// Dense raw data (DD): the routines other subsystems call.
#pragma once

// Packs the raw banks at a processing level of the event chain.
void DDRBAT(int level);
// Unpacks the dense data of an event read.
void DDUBAT();

// Reads the dense-data banks of the current event into the unpacking buffer.
void DDGET();
// Recreates the raw-data banks of the ndet subdetectors listed in idet
// (codes 1-21 in the dense-data order) from the buffer DDGET filled.
void DDUNPK(const int* idet, int ndet);
