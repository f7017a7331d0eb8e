// Compressed DSTs (DC): the quantity tables, the dictionaries and their
// banks.
#pragma once
#include <cstdint>
#include <string>

#include "dst/compress/compress.hpp"
#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /DCCOM/ (548 words): counts, title offsets, known versions, the loaded
// dictionaries, the card settings and the study sizes.
inline fortran::Common<548> DCCOM;
XTAVO_JOB_BLOCK(DCCOM);
// /DCCOMC/: 1-72 the group names, 73-86 the debug prefix, 87-158 the groups
// DCPRQG selects, 159-170 the dense-data names.
inline std::string DCCOMC(170, ' ');
XTAVO_JOB_VALUE(DCCOMC);
// /DCVTIT/: titles 1-250 of integer quantities, 251-567 of real ones.
inline std::string DCVTIT[568];
XTAVO_JOB_VALUE(DCVTIT);
// /DCOLNK/ (13 words): word 4 the DCOP bank; 3-12 registered.
inline fortran::Common<13> DCOLNK;
XTAVO_JOB_BLOCK(DCOLNK);

namespace dc {

constexpr int kGroups = 18;      // quantity groups HEAD ... CVQG
constexpr int kAllGroups = 21;   // and the three dense-data groups
constexpr int kHead = 1, kGnrl = 2, kCtrk = 3, kDte = 13, kTree = 14, kJets = 15, kXtra = 16, kCsqg = 17,
              kCvqg = 18;
constexpr int kMaxDicts = 5;

// /DCCOM/ words.
inline int32_t& ni(int g) { return DCCOM.I(g); }
inline int32_t& nr(int g) { return DCCOM.I(18 + g); }
inline int32_t& int_offset(int g) { return DCCOM.I(36 + g); }
inline int32_t& real_offset(int g) { return DCCOM.I(54 + g); }
inline int32_t& known_version(int k) { return DCCOM.I(274 + k); }  // k = 1..18
inline int32_t& defined_index() { return DCCOM.I(294); }
inline int32_t& count_position(int g) { return DCCOM.I(300 + g); }
inline int32_t& debug_level() { return DCCOM.I(320); }
inline int32_t& loaded() { return DCCOM.I(321); }
inline int32_t& dict_index(int k) { return DCCOM.I(321 + k); }
inline int32_t& dict_ident(int k) { return DCCOM.I(326 + k); }
inline int32_t& dict_format(int k) { return DCCOM.I(294 + k); }
inline int32_t& header_ref(int p) { return DCCOM.I(331 + p); }  // p = 1..88
inline int32_t& group_of_bank(int ib) { return DCCOM.I(512 + ib); }
inline int32_t& bank_of_group(int g) { return DCCOM.I(530 + g); }

// Group names (4 characters; 19-21 the dense-data groups).
std::string group_name(int g);
// Title of integer quantity j and real quantity j of group g.
std::string& int_title(int g, int j);
std::string& real_title(int g, int j);

// The version-independent part of the tables: offsets, group mappings,
// known versions, names and the fixed groups' titles and counts (DCINIT
// does this once after its call of DCDEFI).
void define_fixed_groups();
// DCINIT's booking of the dictionary top bank DCOP, with /DCOLNK/ registered.
void book_top();
int top();  // the DCOP bank, 0 when none
// The DCOD bank of quantity j of group g in loaded dictionary k (j counts
// the integer quantities first), 0 when the dictionary has no line for it.
int code_bank(int k, int g, int j);

// The debug prefix and a debug line on the listing unit.
void debug_line(const std::string& text);

void reset_state();  // forget the version last defined (tests)

}  // namespace dc

void DCDEFI(int& version);

// /DCSTUD/ (65 words): study switches, the DCODICT, DCSTUDY and DCFNTUP
// cards, the groups whose ntuples are filled; /DCSTUC/ the dictionary file.
inline fortran::Common<65> DCSTUD;
XTAVO_JOB_BLOCK(DCSTUD);
inline std::string DCSTUC(80, ' ');
XTAVO_JOB_VALUE(DCSTUC);
// /DCCDIR/ (90 words) and /DCCDIC/: the dictionary directory and its files.
inline fortran::Common<90> DCCDIR;
XTAVO_JOB_BLOCK(DCCDIR);
inline std::string DCCDIC[52];
XTAVO_JOB_VALUE(DCCDIC);

void DCINIT();
void DCSETR();

// Column decoding (the stream: nbuf words from ibuf; the bit pointer moves).
// lbase is the group's DCBA: integer quantity k at its down-link k, real
// quantity k at down-link NI(g) + k (its data word 1).
void DCGT4B(const int32_t* ibuf, int nbuf, int32_t& idxw, int32_t& idxb, int32_t& id, int32_t& n);
void DCUPHD(const int32_t* ibuf, int nbuf, int32_t& idxw, int32_t& idxb, int32_t& iseq, int32_t& nblk, int32_t& ni,
            int32_t& nr, int igrp);
void DCUPKI(int igrp, const int32_t* ibuf, int nbuf, int32_t& idxw, int32_t& idxb, int lbase, int32_t* iout, int nl,
            int nc, int nc0);
void DCUPKR(int igrp, const int32_t* ibuf, int nbuf, int32_t& idxw, int32_t& idxb, int lbase, float* rout, int nl,
            int nc, int nc0);
void DCUPKD(const std::string& name, const int32_t* ibuf, int nbuf, int32_t& idxw, int32_t& idxb, int lbase,
            int32_t* iout, int n);

// Column packing (the coded bank behind its link cell; the bit pointer moves).
int DCLOCI(const int32_t* table, int n, int32_t key);
void DCPAKI(int g, const int32_t* first, int nt, int nc, int stride, int lbase, int32_t& cell, int32_t& idxw,
            int32_t& idxb, int nwmax);
void DCPAKR(int g, const float* first, int nt, int nc, int stride, int lbase, int32_t& cell, int32_t& idxw,
            int32_t& idxb, int nwmax);
void DCPAKD(const std::string& label, const int32_t* first, int n, int lbase, int32_t& cell, int32_t& idxw,
            int32_t& idxb, int nwmax);
// The writer's silicon state and its header and count checks (mode bits:
// 1 header, 2 banks).
void DCALSI();
void DCEVAL(int mode);
void QGTOSN(const std::string& chswap, const std::string& chvrtx, int& ierr);
