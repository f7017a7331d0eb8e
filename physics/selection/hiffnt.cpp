// The express-line ntuples from the cards HINTM1-HINTM5: which column
// blocks in which energy-flow variants, the booking and the table of the
// selection.
#include <cctype>
#include <string>

#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/units.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "physics/selection/hi.hpp"

namespace {

// Turns the five HINTM card texts into 0/1 flags in HINTUP, one per ntuple, column block and
// variant, and books the ntuples from them. HIFFNT fills in the defaults, lets the words of the
// card change them, and only then calls HBNT and the declaring routines. It needs the block names
// and switches stored by HIINIT and the flow numbers settled by HISETR. A negative id or an
// unknown word drops that one ntuple, and the loop goes on to the next card.
constexpr int kDefalg[16] = {0, 0, 3, 2, 1, 1, 4, 3, 3, 1, 1, 1, 2, 4, 0, 0};
constexpr int kBtag = 12, kLowm = 13;
const std::string kFlowCodes[4] = {"GE", "GF", "ME", "MF"};

// The selection flag of block j (1-16), variant r (0-4) of ntuple n.
int32_t& flag(int n, int j, int r) { return HINTUP.I(87 + 80 * (n - 1) + 5 * (j - 1) + r); }

// The variants 1-4 of a DEFALG code set.
void set_default(int n, int j) {
  // Nothing is cleared here: the set is added to what the flags already hold. With preferred flow
  // 3, second flow 4 and code 2, variants 3 and 4 become 1.
  const int p = HIFLAG.I(hif::kPreflo), p2 = HIFLAG.I(hif::kPreflo2), lj = HIFLAG.I(hif::kLjeflo);
  auto set = [&](int r) {
    if (r >= 1 && r <= 4) flag(n, j, r) = 1;
  };
  switch (kDefalg[j - 1]) {
    case 1: set(p); break;
    case 2: set(p), set(p2); break;
    case 3:
      for (int r = 1; r <= 4; ++r) set(r);
      break;
    case 4: set(lj); break;
    default: break;
  }
}

// The text must have at least 64 characters, or the second substr throws; HIFFNT passes 128.
void error(int id, const std::string& reason, const std::string& text) {
  REPORT("HIFFNT", 1, Severity::error,
         fortran::format("Error in describing NT id=", fortran::I(5, id), ": ", reason));
  const int lun = CRO.I(cro::kPrintUnit);
  fortran::uwrite_line(lun, " FFREAD card was:");
  fortran::uwrite_line(lun, std::string(10, ' ') + text.substr(0, 64));
  fortran::uwrite_line(lun, std::string(10, ' ') + text.substr(64, 64));
}

// The blocks' column declarations.
void declare(int j, int id, int r) {
  // The entry of block 13 is null, so that block must not be passed in; HIFFNT calls HIBKLO for
  // it.
  static void (*const routines[16])(int, int) = {HIBKAD, HIBKGN, HIBKEF, HIBKSH, HIBKGA, HIBKLE, HIBKLJ, HIBKSP,
                                                 HIBKAA, HIBKRO, HIBKKF, HIBKBT, nullptr, HIBKJE, HIBKUS, HIBKMC};
  routines[j - 1](id, r);
}

}  // namespace

void HIFFNT() {
  HINTUP.I(1) = 0;
  std::string names[16];
  for (int j = 0; j < 16; ++j) names[j] = std::string(HINTUH[j], 24).substr(0, 4);
  for (int n = 1; n <= 5; ++n) {
    // A card takes 33 words, the id and 32 words of four characters, so card 2 starts at word 38.
    const int first = 5 + 33 * (n - 1);
    const int id = HIHOLL.I(first);
    std::string text(128, ' ');
    UHTOC(HIHOLL.at(first + 1), 4, text, 128);
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (id == 0) continue;
    if (id < 0) {
      error(id, "Invalid ID", text);
      continue;
    }
    for (int j = 1; j <= 16; ++j) {
      for (int r = 0; r <= 4; ++r) flag(n, j, r) = 0;
      flag(n, j, 0) = HINTUP.I(486 + j);
      set_default(n, j);
    }
    const int nw = WORDS(text);
    bool bad = false;
    int w = 1;
    while (w <= nw) {
      std::string word = WORD(text, w).substr(0, 8);
      const bool first_word = w == 1;
      ++w;
      char sign = ' ';
      if (!word.empty() && (word[0] == '+' || word[0] == '-')) sign = word[0], word = word.substr(1, 7);
      const int j = IHIOPC(word, names, 16);
      if (j == 0) {
        error(id, word, text);
        bad = true;
        break;
      }
      if (sign == '-') {
        for (int r = 0; r <= 4; ++r) flag(n, j, r) = 0;
        continue;
      }
      // An unsigned first word empties the whole selection, while a signed one edits the defaults.
      // Later unsigned words clear only their own block.
      if (sign == ' ') {
        if (first_word) {
          for (int k = 1; k <= 16; ++k)
            for (int r = 0; r <= 4; ++r) flag(n, k, r) = 0;
        } else {
          for (int r = 0; r <= 4; ++r) flag(n, j, r) = 0;
        }
      }
      bool listed[5] = {};
      bool any = false;
      // Flow codes are read only for blocks whose second switch is 1; elsewhere such a word is
      // taken as the next block name.
      if (HINTUP.I(502 + j) == 1)
        while (w <= nw) {
          const int f = IHIOPC(WORD(text, w).substr(0, 8), kFlowCodes, 4);
          if (f == 0) break;
          listed[f] = any = true;
          ++w;
        }
      flag(n, j, 0) = HINTUP.I(486 + j);
      // Listed codes replace variants 1-4 even after a plus sign: "+EFLO GE" leaves only variant 1
      // of the four defaults.
      if (any)
        for (int r = 1; r <= 4; ++r) flag(n, j, r) = listed[r];
      else
        set_default(n, j);
    }
    if (bad) continue;
    HINTUP.I(81 + n) = id;
    HBNT(id, fortran::format("Higgs-Susy", fortran::I(1, id)), " ");
    for (int j = 1; j <= 16; ++j) {
      bool lowm_done = false;
      for (int r = 0; r <= 4; ++r) {
        if (flag(n, j, r) != 1) continue;
        if (j == kLowm) {
          // One call serves the ntuple, however many variants are flagged.
          if (!lowm_done) HIBKLO(id);
          lowm_done = true;
          continue;
        }
        declare(j, id, r);
        // Cleared after the declaration, so the basic row of the table shows no mark for this
        // block.
        if (j == kBtag && r == 0) flag(n, j, 0) = 0;
      }
    }
    const int lun = CRO.I(cro::kPrintUnit);
    std::string head = " Id:" + fortran::field(fortran::I(5, id));
    head.resize(14, ' ');
    for (int j = 0; j < 16; ++j) head += names[j] + " ";
    fortran::uwrite_line(lun, "");
    fortran::uwrite_line(lun, head);
    fortran::uwrite_line(lun, " " + std::string(77, '-'));
    for (int r = 0; r <= 4; ++r) {
      std::string marks(80, ' ');
      bool any = false;
      for (int j = 1; j <= 16; ++j)
        if (flag(n, j, r) == 1) marks[size_t(5 * (j - 1) + 1)] = '+', any = true;
      if (!any) continue;
      std::string l = " " + hi::flow_name(r);
      l.resize(14, ' ');
      fortran::uwrite_line(lun, l + marks);
    }
    fortran::uwrite_line(lun, " " + std::string(77, '-'));
    HINTUP.I(1) = 1;
  }
}
