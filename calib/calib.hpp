// The calibration database (VNCAL) and the run conditions (SU): the
// routines other subsystems call.
#pragma once
#include <cstdint>
#include <string>

void QOGET(int ixdiv, int32_t& lsup, int jbias, const std::string& chpath, const int32_t* keys,
           const std::string& chopt);
void QOMOD(const std::string& chtop, int& idate, int& itime);
void QOMAK(int lun, const std::string& top, int lrecl, const std::string& opt);
void QOINI(int lun, const std::string& top, const std::string& author, const std::string& comment,
           const std::string& opt);
void QOEND(const std::string& top, const std::string& opt);
