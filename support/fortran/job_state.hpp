// The job's state, reset in one place: every global block a fresh job must
// find clean registers itself beside its definition, and so does every
// routine that forgets a library's private state (its first calls, its
// tables built on demand). reset_job_state() puts them all back.
//
// A block is put back to its initial contents: zero words for a word block,
// its value at static initialisation for any other block. The blocks are
// put back first (a routine may then set a block's defaults); then the
// routines run, the top layers first (by rank, then by file and name), so
// that each can still let go of what it holds (files) through the libraries
// below it. The order never depends on the order in which translation units
// register.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "fortran/common.hpp"

namespace fortran {

// Ranks of the reset routines: the layers from the bottom up (the highest
// rank runs first).
namespace reset_rank {
constexpr int kStore = 10;       // the store's descriptors and I/O formats
constexpr int kFiles = 12;       // exchange and direct-access files
constexpr int kSupport = 15;     // libraries on the store (histograms, geometry, ...)
constexpr int kFramework = 20;   // the framework and its services
constexpr int kIo = 30;          // streams, lists, catalogues
constexpr int kRaw = 35;         // dense-data drivers
constexpr int kDst = 40;         // the DST data model, fix-ups, compressed DST
constexpr int kProcessor = 50;   // the processors
constexpr int kDisplay = 60;     // drawing package and display bridge
constexpr int kApp = 70;         // the program
}  // namespace reset_rank

namespace detail {
bool add_job_block(const char* name, void* words, std::size_t bytes);
bool add_job_value(const char* name, void (*restore)(void*), std::shared_ptr<void> saved);
}  // namespace detail

// A word block, zeroed by the reset.
template <int N>
bool register_job_block(Common<N>& block, const char* name) {
  return detail::add_job_block(name, block.data(), sizeof(int32_t) * N);
}

// Any other block (a struct, an array, a string), put back to the value it
// has when it registers; register it right after its definition.
template <class T>
bool register_job_value(T& block, const char* name) {
  using E = std::remove_all_extents_t<T>;
  constexpr std::size_t n = sizeof(T) / sizeof(E);
  struct Saved {
    E* to;
    std::vector<E> from;
  };
  E* first = reinterpret_cast<E*>(&block);
  // Owned by the registry, freed at the program's end.
  auto saved = std::make_shared<Saved>(Saved{first, std::vector<E>(first, first + n)});
  return detail::add_job_value(
      name,
      [](void* p) {
        auto* s = static_cast<Saved*>(p);
        for (std::size_t k = 0; k < s->from.size(); ++k) s->to[k] = s->from[k];
      },
      std::move(saved));
}

// A routine run by the reset, after the blocks, highest rank first; file
// (the registering source) orders routines of one rank and name.
bool register_job_reset(void (*routine)(), int rank, const char* name, const char* file = "");

// Every registered block put back, then every registered routine run.
void reset_job_state();

// What is registered: block names, and routine names (in the order they
// run, each with its file).
std::vector<std::string> job_blocks();
std::vector<std::string> job_resets();

}  // namespace fortran

#define XTAVO_JOB_CAT2(a, b) a##b
#define XTAVO_JOB_CAT(a, b) XTAVO_JOB_CAT2(a, b)

// Beside `inline fortran::Common<N> NAME;` in a header.
#define XTAVO_JOB_BLOCK(NAME) \
  [[maybe_unused]] inline const bool NAME##_job_block = ::fortran::register_job_block(NAME, #NAME)

// Beside any other block's definition in a header.
#define XTAVO_JOB_VALUE(NAME) \
  [[maybe_unused]] inline const bool NAME##_job_block = ::fortran::register_job_value(NAME, #NAME)

// Beside a reset routine's definition in its .cpp (at namespace scope).
#define XTAVO_JOB_RESET(ROUTINE, RANK)                                                                  \
  namespace {                                                                                          \
  [[maybe_unused]] const bool XTAVO_JOB_CAT(job_reset_, __LINE__) =                                     \
      ::fortran::register_job_reset(ROUTINE, ::fortran::reset_rank::RANK, #ROUTINE, __FILE__);          \
  }
