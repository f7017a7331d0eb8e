// The stream header bank IOHD, booked by the framework under the temporary
// tree (RBKTMP), and the chains of file banks hanging from its links. The I/O
// package fills the chains; the framework walks them at the job end.
#pragma once
#include <cstdint>
#include <string>

namespace io {

// Links of the stream header bank IOHD.
enum Stream : int {
  kInit = 1, kCnst = 2, kInput = 3, kOutput = 4, kCopy = 5, kOver = 6, kDst = 7, kDdst = 8,
  kCal = 9, kMeta = 10, kBank = 11, kHisto = 12, kProd = 13, kScan = 14, kDadout = 15, kDict = 19
};

// Words of a file bank.
namespace fb {
constexpr int kOpen = 1, kWrite = 2, kUnit = 3, kRecl = 4, kOptions = 5, kCount = 6, kStatus = 7,
              kNameKind = 8, kAccess = 9, kFlags = 10, kText = 12, kName = 22;
constexpr int kWords = 42;
}  // namespace fb

// The stream header bank (0 before the temporary tree is booked).
int iohd();
// The head of a stream's chain (a link word of IOHD); valid while no bank moves.
int32_t& chain(int link);
// First bank of a stream, 0 when the chain is empty.
int first(int link);
// The file bank of a stream whose file is on the logical unit (declared by
// a *FILE card, open or to come), 0 when none: a unit that a card file or
// flat file must not share. Its file name, blanks trimmed.
int file_on_unit(int unit);
std::string file_name(int lfile);

}  // namespace io
