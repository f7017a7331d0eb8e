// The event-type words EVTY and EVT2 and the names of their 64 bits.
#pragma once
#include <string>

// Entry k-1 is bit k: characters 1-4 the name, 5 blank, 6-24 the description.
extern const char* const kEventTypeBits[64];

int REVTYP(int n);
int QVTYBI(const std::string& name);
