// State of the trigger package shared by its routines: the link area, the
// banks below the calibration header and the job's remembered choices.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

namespace tr::detail {

// /TRLINK/: words 3 TRCT, 4 TRDF, 5 TRPD, 10 TRRA.
inline fortran::Common<10> TRLINK;
XTAVO_JOB_BLOCK(TRLINK);
constexpr int kLinkTrct = 3, kLinkTrdf = 4, kLinkTrpd = 5, kLinkTrra = 10;

// Declares /TRLINK/ for the scope and clears its first word on leaving.
class LinkScope {
 public:
  LinkScope();
  ~LinkScope();
  LinkScope(const LinkScope&) = delete;
  LinkScope& operator=(const LinkScope&) = delete;
};

// The calibration header DAC (0 when absent or unable to hold TRCT).
int dac();
// TRCT below DAC (0 when absent); stored in /TRLINK/ word 3.
int trct();
// Book TRCT at link 15 of DAC (DAC must exist).
int book_trct();
// Book the definition bank at link j (1 TRDF, 2 TRPD) of TRCT with the words.
int book_definition(int j, std::span<const int32_t> words);
// The data words of a live bank (empty when none).
std::span<const int32_t> bank_words(int l);
// TRDF and TRPD below TRCT, 0 when absent.
int trdf();
int trpd();
// The raw trigger bank TRRA of the event (0 when absent) and its word k
// (0 outside the bank).
int trra();
int32_t trra_word(int l, int64_t k);

struct JobState {
  std::string trigger_default;     // name installed last by TRDEFD
  std::string pretrigger_default;  // by TRPDEF
  // Kept definition-file blocks and their flags.
  std::array<int32_t, 1500> trigger_file{};
  std::array<int32_t, 1500> pretrigger_file{};
  bool trigger_file_read = false, pretrigger_file_read = false;
  bool trigger_provided = false, pretrigger_provided = false;
  bool first_bat = true;
  bool copy_pairs_built = false;
  int ncopy = 0;
  std::array<std::array<int, 2>, 10> copy_pairs{};
  // Raw-trigger histogram accumulators.
  int hist_events = 0;
  std::array<int32_t, 32> pam_counts{};
  std::array<int32_t, 120> bit_counts{};
  int32_t cells[5][6][24] = {};
  int32_t pair_cells[9][6][24] = {};
};
JobState& job();

}  // namespace tr::detail
