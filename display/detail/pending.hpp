// TEMPORARY until the bridge and primitives land.
#pragma once
#include <string>
void POPPH(int errfil, int bufa);
void PCLPH();
void POPWK(int wkid, int conid, int wtype);
void PCLWK(int wkid);
void PCLST();
void PDST(int strid);
void PPOST(int wkid, int strid, float prior);
void PRST(int wkid, int cofl);
void PLB(int label);
void PSDUS(int wkid, int defmod, int modmod);
void PRES(int n, const int* names);
void PSVWI(int viewi);
void PSCHUP(float chux, float chuy);
void PSCR(int wkid, int ci, int nccs, const float* cspec);
void PSIS(int ints);
void PQCF(int wtype, int& errind, int& ncoli, int& cola, int& npci);
void QHBOX(float r1, float r2, float th1, float th2, float ph1, float ph2, const std::string& mode);
void QHBOX2(float r, float th, float ph, float size);
void QHCROS(const float* p, float dth, float dph, const std::string& mode);
void QHARRO(const float* tail, const float* dir, float len);
void QHELL3(const float* c, const float* e);
