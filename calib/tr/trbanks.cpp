// The trigger constants bank TRCT below the calibration header and the
// definition banks below it.
#include "calib/tr/detail/state.hpp"
#include "calib/tr/tr.hpp"
#include "framework/blocks.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace tr::detail {

namespace {
int g_scope_depth = 0;  // nested scopes share the outermost declaration
}

LinkScope::LinkScope() {
  if (g_scope_depth++ == 0)
    MZLINT(ixstor(), "/TRLINK/", TRLINK.I(1), TRLINK.I(tr::detail::kLinkTrct), TRLINK.I(tr::detail::kLinkTrra));
}
LinkScope::~LinkScope() {
  if (--g_scope_depth == 0) TRLINK.I(1) = 0;
}

int dac() {
  const int l = RCLINK.I(lk::kDAC);
  return zebra::bank::ns(l) >= 15 ? l : 0;
}

int trct() {
  const int d = dac();
  TRLINK.I(kLinkTrct) = d ? zebra::bank::down(d, 15) : 0;
  return TRLINK.I(kLinkTrct);
}

int book_trct() {
  MZBOOK(ixcons(), TRLINK.I(kLinkTrct), RCLINK.I(lk::kDAC), -15, "TRCT", 5, 5, 0, 2, 0);
  return TRLINK.I(kLinkTrct);
}

int book_definition(int j, std::span<const int32_t> words) {
  if (trct() == 0) return 0;
  int32_t iod[16] = {};
  MZIOCH(iod, 16, "5H -B");  // five words of text, then bit strings
  int32_t& l = TRLINK.I(j == 1 ? kLinkTrdf : kLinkTrpd);
  MZBOOK(ixcons(), l, TRLINK.I(kLinkTrct), -j, j == 1 ? "TRDF" : "TRPD", 0, 0, static_cast<int>(words.size()),
         iod, 0);
  for (size_t k = 0; k < words.size(); ++k) IQ(l + 1 + static_cast<int>(k)) = words[k];
  return l;
}

std::span<const int32_t> bank_words(int l) {
  const int nd = zebra::bank::nd(l);
  if (nd <= 0) return {};
  return std::span<const int32_t>(&IQ(l + 1), static_cast<size_t>(nd));
}

int trdf() {
  const int t = trct();
  return t ? zebra::bank::down(t, 1) : 0;
}
int trpd() {
  const int t = trct();
  return t ? zebra::bank::down(t, 2) : 0;
}

int trra() {
  const int da = zebra::bank::down(RCLINK.I(lk::kREV), 3);
  return da ? zebra::bank::down(da, 15) : 0;
}

int32_t trra_word(int l, int64_t k) {
  return k >= 1 && k <= zebra::bank::nd(l) ? IQ(l + static_cast<int>(k)) : 0;
}

JobState& job() {
  static JobState s;
  return s;
}

}  // namespace tr::detail

void tr::reset_job_state() {
  tr::detail::job() = tr::detail::JobState{};
  TRFLGC.clear();
  TRSUMC.clear();
  TRSPSU.clear();
}
XTAVO_JOB_RESET(tr::reset_job_state, kProcessor)

namespace tr::detail {

}  // namespace tr::detail

std::span<const int32_t> tr::loaded_definition() {
  tr::detail::LinkScope scope;
  return tr::detail::bank_words(tr::detail::trdf());
}
