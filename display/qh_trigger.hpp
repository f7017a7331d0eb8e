// TR HITS: the trigger bits of the event with their mnemonics, its filter
// categories and event-type bits as text columns in the header frame; and the
// user detector hooks of US GEOM, US HITS, US RECO, which draw nothing.
#pragma once
#include <cstdint>
#include <string>

// flags[0]: 1 trigger bits, 2 filter categories, 4 event-type bits (summed).
void TRDHIT(const int32_t* flags, int nflag);
void USDGEO(const int32_t* flags, int nflag);
void USDHIT(const int32_t* flags, int nflag);
void USDREC(const int32_t* flags, int nflag);

namespace qhtrigger {
// Entry m (1..32) of built-in mnemonic table t ('A'..'L'), 8 characters.
std::string mnemonic(char t, int m);
// The table serving trigger word w (1..4).
char table_for(bool simulated, int h, int date, int w);
}  // namespace qhtrigger
