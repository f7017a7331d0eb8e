// Dropping of the jet chamber's banks: by level after the central group,
// and by the packages' declarations of what they still need.
#include <algorithm>
#include <string>

#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/cj/cj_sector.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

void drop_link(int sup, int j) {
  if (jc::link(sup, j) <= 0) return;
  int32_t l = LQ(sup - j);
  MZDROP(ixstor(), l, " ");
  LQ(sup - j) = 0;
}

// The banks JCNEED knows: name, parent index (0 top level), link under the
// parent or the root, root (1 DA, 2 link 4 of the simulation bank, 3 CD).
struct Known {
  const char* name;
  int parent, link, root;
};
constexpr Known kBanks[12] = {
    {"CJRA", 0, 2, 1}, {"CJDG", 1, 3, 1}, {"CJCH", 0, 2, 2}, {"CJCE", 3, 3, 2},
    {"CJ", 0, 2, 3},   {"CJST", 5, 1, 3}, {"CJHT", 5, 2, 3}, {"CJSM", 5, 3, 3},
    {"CJ1S", 8, 1, 3}, {"CJ2S", 8, 2, 3}, {"CJMM", 8, 3, 3}, {"CJTM", 5, 4, 3},
};

struct Counters {
  int run[13] = {};
  int event[13] = {};
  int last_event = -1;
} need;

// A free-format line: the texts after the leading blank.
void say(const std::string& line) { fortran::uwrite_line(6, " " + line); }

// Index k and every index below it, in the table's order.
void walk(int k, int* out, int& n) {
  out[n++] = k;
  for (int c = 1; c <= 12; ++c)
    if (kBanks[c - 1].parent == k) walk(c, out, n);
}

int root_bank(int root) {
  const int rev = RCLINK.I(lk::kREV);
  switch (root) {
    case 1: return RCLINK.I(lk::kDA);
    case 2: {
      const int mc = RCLINK.I(lk::kMC);
      return mc > 0 ? jc::link(mc, 4) : 0;
    }
    default: return rev > 0 ? RCLINK.I(lk::kCD) : 0;
  }
}

std::string trimmed(const char* s, size_t n) {
  std::string r(s ? s : "");
  if (r.size() > n) r.resize(n);
  return r;
}

}  // namespace

namespace jc {
void reset_jcneed() { need = Counters{}; }
XTAVO_JOB_RESET(reset_jcneed, kProcessor)
}  // namespace jc

void CJDROP() {
  const int level = CJCNTL.I(cjcntl::kDrop);
  const int cd = RCLINK.I(lk::kCD);
  if (level == 0 || cd <= 0) return;
  RCLINK.I(lk::kCJ) = jc::link(cd, 2);
  const int cj = RCLINK.I(lk::kCJ);
  if (cj <= 0) return;
  drop_link(cj, 5);
  if (jc::link(cj, 3) <= 0) return;
  if (level >= 11) drop_link(cj, 1);
  if (level >= 12) drop_link(cj, 2);
  if (level >= 13) drop_link(cj, 3);
  if (level >= 14) drop_link(cj, 4);
}

void JCNEED(const char* chuser, const char* chbank, int imode, int ineed) {
  const std::string user = trimmed(chuser, 2);
  const std::string bank = trimmed(chbank, 4);
  if (CRO.I(cro::kEvent) != need.last_event) {
    need.last_event = CRO.I(cro::kEvent);
    for (int k = 1; k <= 12; ++k) need.event[k] = need.run[k];
  }
  std::string key = bank;
  while (!key.empty() && key.back() == ' ') key.pop_back();
  if (key == "CJDE") key = "CJDG";
  int index = 0;
  for (int k = 1; k <= 12 && index == 0; ++k)
    if (key == kBanks[k - 1].name) index = k;
  if (index == 0) {
    say("The bank name " + bank + " specified by the ");
    say("user " + user + " is invalid.");
    return;
  }
  const int d = ineed != 0 ? 1 : -1;
  int list[12], n = 0;
  walk(index, list, n);
  bool needed = false;
  for (int i = 0; i < n; ++i) {
    const int k = list[i];
    need.event[k] = imode == -555 ? 0 : std::max(need.event[k] + d, 0);
    if (imode == 0) need.run[k] = std::max(need.run[k] + d, 0);
    if (need.event[k] >= 1) needed = true;
  }
  if (!needed) {
    const int root = root_bank(kBanks[index - 1].root);
    if (root <= 0) {
      say("The bank " + bank + " cannot be dropped ");
      say(" because the supporting bank does not exist.");
    } else {
      // From the top-level bank down to the bank itself.
      int path[3], depth = 0;
      for (int k = index; k != 0; k = kBanks[k - 1].parent) path[depth++] = k;
      int sup = root;
      for (int i = depth - 1; i > 0 && sup > 0; --i) sup = jc::link(sup, kBanks[path[i] - 1].link);
      if (sup > 0) drop_link(sup, kBanks[index - 1].link);
    }
  }
  if (imode == -555) {
    say("All banks below " + bank + " forced to drop ");
    say("by user " + user + ".");
  }
}
