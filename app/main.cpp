// xtavo: the interactive reconstruction and display program. The main
// program fixes the sizes of the three stores and hands control to the
// framework, which comes back only through the job end.
#include "framework.hpp"
#include "hbook.hpp"
#include "zebra.hpp"

int main() {
  GCBANK.I(gcbank::NZEBRA) = gcbank::kNzebraDefault;  // 4,999,000 words
  PAWC.I(kPawcNwpaw) = 200000;
  PAWC.I(kPawcKuip) = 10000;
  REBANK.I(1) = 40900;
  RCNTLI();
  return 0;
}
