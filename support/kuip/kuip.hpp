// What the system takes from the command library itself: the vector set-up,
// the exit routine, the guidance-line block and two obsolete sizing calls.
// Every other KU* routine belongs to the display bridge.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// /KCGUID/: 80-character guidance lines a caller fills before KUGUID.
struct KCGUIDBlock {
  static constexpr int kLines = 100;
  static constexpr int kLen = 80;
  char GUID[kLines][kLen];

  KCGUIDBlock() { clear(); }
  void clear();
  // Line k (1-based) = text, cut or blank-padded to 80 characters.
  void set(int k, std::string_view text);
  // Line k as an 80-character string (empty for k out of range).
  std::string line(int k) const;
};
static_assert(sizeof(KCGUIDBlock) == KCGUIDBlock::kLines * KCGUIDBlock::kLen);
inline KCGUIDBlock KCGUID;

// Vector package set-up: nothing to do here.
void VECDEF();

// Registers the routine the command interpreter calls on exit.
using KuExitRoutine = void (*)();
void KUEXIT(KuExitRoutine routine);

// Obsolete sizing calls: they do nothing.
void KUNWG(int n);
void KUNDPV(int n1, int n2, int n3, int n4, int n5);

namespace kuip {
// The routine given to KUEXIT, nullptr when none.
KuExitRoutine exit_routine();
// Calls the exit routine when one is registered; false when none.
bool call_exit();
}  // namespace kuip
