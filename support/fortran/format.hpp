// The Fortran edit-descriptor line formatter.
//
//   RCLINE = fortran::format(" Track", I(4, itrk), X(2), F(8, 3, kappa));
//
// Quoted text is a string argument; descriptors are built by I, F, E, G, A,
// X, Z, L and T. Fields are right-aligned; a value that does not fit prints
// w asterisks, as Fortran does. F and E print as gfortran does (leading zero
// when there is room, "-0.00" for negative values that round to zero).
// A descriptor that cannot be honoured (zero width, negative decimals, ...)
// prints asterisks and is counted as a programming error, see format_errors().
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace fortran {

struct Desc {
  enum Kind : uint8_t { kInt, kFix, kExp, kGen, kChr, kSkip, kHex, kLog, kTab } kind;
  int w = 0;        // field width (A: -1 = the string's own length)
  int d = 0;        // decimals (F, E, G) or minimum digits (I, Z; -1 = none)
  int64_t i = 0;    // integer value (I, Z, L)
  double x = 0;     // real value (F, E, G)
  std::string_view s;  // text (A)
};

inline Desc I(int w, int64_t v) { return {Desc::kInt, w, -1, v, 0, {}}; }
inline Desc I(int w, int m, int64_t v) { return {Desc::kInt, w, m, v, 0, {}}; }
inline Desc F(int w, int d, double v) { return {Desc::kFix, w, d, 0, v, {}}; }
inline Desc E(int w, int d, double v) { return {Desc::kExp, w, d, 0, v, {}}; }
inline Desc G(int w, int d, double v) { return {Desc::kGen, w, d, 0, v, {}}; }
inline Desc A(std::string_view s) { return {Desc::kChr, -1, 0, 0, 0, s}; }
inline Desc A(int w, std::string_view s) { return {Desc::kChr, w, 0, 0, 0, s}; }
inline Desc X(int n) { return {Desc::kSkip, n, 0, 0, 0, {}}; }
inline Desc Z(int w, uint32_t v) { return {Desc::kHex, w, -1, v, 0, {}}; }
inline Desc Z(int w, int m, uint32_t v) { return {Desc::kHex, w, m, v, 0, {}}; }
inline Desc L(int w, bool v) { return {Desc::kLog, w, 0, v ? 1 : 0, 0, {}}; }
// Tn: continue at column n (1-based); later fields overwrite what stood there.
inline Desc T(int n) { return {Desc::kTab, n, 0, 0, 0, {}}; }

// One output line being built.
class Line {
 public:
  Line() { buf_.reserve(136); }
  Line& operator<<(std::string_view text);
  Line& operator<<(const char* text) { return *this << std::string_view(text); }
  Line& operator<<(const std::string& text) { return *this << std::string_view(text); }
  Line& operator<<(const Desc& d);
  const std::string& str() const { return buf_; }
  std::string take() { return std::move(buf_); }
  int column() const { return pos_; }  // 0-based write position

 private:
  void put(std::string_view field);
  std::string buf_;
  int pos_ = 0;
};

template <typename... Args>
std::string format(const Args&... args) {
  Line l;
  (l << ... << args);
  return l.take();
}

// Single fields, for callers that assemble text themselves.
std::string field(const Desc& d);

// Values as list-directed output writes them: integers in twelve columns,
// reals in seventeen with nine significant digits (fixed from 0.1 to below
// 1e9, else with an exponent).
std::string listed(int32_t v);
std::string listed(float v);

// Programming errors found by the formatter since start-up (or the last
// reset). The handler, when set, is called with a description of each.
int format_errors();
void reset_format_errors();
void set_format_error_handler(std::function<void(const std::string&)> h);

}  // namespace fortran
