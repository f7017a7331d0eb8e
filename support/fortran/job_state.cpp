#include "fortran/job_state.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace fortran {

namespace {

struct Block {
  const char* name;
  void* words;  // zeroed when restore is null
  std::size_t bytes;
  void (*restore)(void*);
  std::shared_ptr<void> saved;
};

struct Routine {
  void (*routine)();
  int rank;
  const char* name;
  const char* file;
};

// Function-local: registrations come during static initialisation.
std::vector<Block>& blocks() {
  static std::vector<Block> b;
  return b;
}

std::vector<Routine>& routines() {
  static std::vector<Routine> r;
  return r;
}

std::vector<Routine> in_order() {
  std::vector<Routine> r = routines();
  std::stable_sort(r.begin(), r.end(), [](const Routine& a, const Routine& b) {
    if (a.rank != b.rank) return a.rank > b.rank;
    if (int c = std::strcmp(a.file, b.file)) return c < 0;
    return std::strcmp(a.name, b.name) < 0;
  });
  return r;
}

}  // namespace

namespace detail {

bool add_job_block(const char* name, void* words, std::size_t bytes) {
  blocks().push_back({name, words, bytes, nullptr, nullptr});
  return true;
}

bool add_job_value(const char* name, void (*restore)(void*), std::shared_ptr<void> saved) {
  blocks().push_back({name, nullptr, 0, restore, std::move(saved)});
  return true;
}

}  // namespace detail

bool register_job_reset(void (*routine)(), int rank, const char* name, const char* file) {
  routines().push_back({routine, rank, name, file});
  return true;
}

void reset_job_state() {
  for (const Block& b : blocks()) {
    if (b.restore) b.restore(b.saved.get());
    else std::memset(b.words, 0, b.bytes);
  }
  for (const Routine& r : in_order()) r.routine();
}

std::vector<std::string> job_blocks() {
  std::vector<std::string> v;
  for (const Block& b : blocks()) v.emplace_back(b.name);
  return v;
}

std::vector<std::string> job_resets() {
  std::vector<std::string> v;
  for (const Routine& r : in_order()) v.push_back(std::string(r.name) + " (" + r.file + ")");
  return v;
}

}  // namespace fortran
