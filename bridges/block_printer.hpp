// The DST block printer: the block being printed, its words and names, and
// the word documentation map.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>

// ------------------------------------------------------- DST block printer
inline int gQGpbSwitch = 0;  // 0 table, 1 copy, 2 with word documentation
inline std::string gBlockName;
inline int gBlockNumber = 0;
inline int gBlockSeq = 0;
constexpr int kMaxQGWords = 500;
inline std::array<int32_t, kMaxQGWords> gIntQG{};
inline std::array<std::string, kMaxQGWords> gIntName;
inline int gNumberIntQG = 0;
inline std::array<float, kMaxQGWords> gRealQG{};
inline std::array<std::string, kMaxQGWords> gRealName;
inline int gNumberRealQG = 0;
inline std::map<std::string, std::string> qgbanks;

void QGPBKX(const int32_t* iwords, int ni, const std::string& ifmt, const std::string& iname,
            const float* rwords, int nr, const std::string& rfmt, const std::string& rname);
void QGPBKX_C(const int32_t* iwords, int ni, const std::string& ifmt, const std::string& iname,
              const float* rwords, int nr, const std::string& rfmt, const std::string& rname);
// Word documentation from data/qg_bank_desc.txt of the installation ($XTAVO,
// else the folder above the program's bin/); the count of word
// lines stored, -1 when the file cannot be opened.
int bankdoc2map();
int bankdoc2map(const std::string& path);
// Documentation key: type padded with '_' to 4, the word name, blanks as '_'.
std::string qgdoc_key(const std::string& type, const std::string& word);
// Prints block nr of the type (0: every block) through the DST package,
// as a table or, documented, one word a line with its description.
void print_dst_block(const std::string& type, int nr, bool documented);
// The words of block nr of the type (0: the last one) read from the DST
// package into gIntQG and gRealQG with their counts, 0 when the event has no
// such block.
void copy_dst_block(const std::string& type, int nr);
