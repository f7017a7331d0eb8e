// The command-argument globals: the GUI and the command-line reader write a
// command into them, the action routines read its arguments back through
// the KU* routines; and the command interface's definition routines, which
// hand the definitions to the command tree.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

namespace kuip {
// The argument slots of one kind: ten at least, and as many as the command
// being run declares; a slot written past the end adds slots up to it.
template <class T>
class Slots {
 public:
  static constexpr std::size_t kMin = 10;
  Slots() : v_(kMin) {}
  Slots& operator=(std::initializer_list<T> l) {
    v_.assign(l);
    if (v_.size() < kMin) v_.resize(kMin);
    return *this;
  }
  T& operator[](std::size_t k) {
    if (k >= v_.size()) v_.resize(k + 1);
    return v_[k];
  }
  const T& operator[](std::size_t k) const { return v_[k]; }
  std::size_t size() const { return v_.size(); }
  void fill(const T& x) { std::fill(v_.begin(), v_.end(), x); }
  auto begin() { return v_.begin(); }
  auto end() { return v_.end(); }
  auto begin() const { return v_.begin(); }
  auto end() const { return v_.end(); }

 private:
  std::vector<T> v_;
};
}  // namespace kuip

inline std::string cmd;
inline int n_args = 0;
inline kuip::Slots<int32_t> argi;
inline int argi_count = 0;
inline kuip::Slots<float> argf;
inline int argf_count = 0;
inline kuip::Slots<std::string> argc;
inline int argc_count = 0;
// Answers waiting for the prompt routines, oldest first (a macro or a test
// typing ahead); a blank answer keeps the caller's default.
inline std::deque<std::string> prompt_answers;

// Write a command the way every GUI operation does: name, count, counters
// reset, then the arguments of each kind from index 0.
void set_command(const std::string& name, int nargs);

// Reading routines. Text arguments are fixed-length: the caller's string
// length is its declared length and limits the copy.
void KUPATL(std::string& chcmd, int& npar);
int KUNPAR();
void KUGETI(int32_t& ival);
void KUGETR(float& rval);
void KUGETC(std::string& chval, int& len);
void KUGETS(std::string& chval, int& len);
void KUGETS_C(std::string& chval, int& len);
void KUINIM(const std::string& prompt);

// The command interface's definition and execution routines do nothing here.
void KUINIT(int nwords);
void KUEXEC(const std::string& line);
void KUIDFM();
void KUCMD(const std::string& path, const std::string& name, const std::string& opt);
void KUPAR(const std::string& cmd, const std::string& par, const std::string& prompt, const std::string& opt);
void KUACT(const std::string& cmd, void (*action)());
void KUGUID(const std::string& cmd, const std::string* lines, int n, const std::string& opt);
void KUPVAL(const std::string& cmd, const std::string& par, int ival, float rval, const std::string& cval,
            const std::string& opt);
void KUPROC(const std::string& prompt, std::string& answer, int& len);
void KUPROS(const std::string& prompt, std::string& answer, int& len);
void KUPROI(const std::string& prompt, int32_t& ival);
void KUPROR(const std::string& prompt, float& rval);

// The next argument of each kind, as the action routines read them in
// declaration order.
namespace kuip {
inline int32_t next_int() {
  int32_t v = 0;
  KUGETI(v);
  return v;
}
inline float next_real() {
  float v = 0;
  KUGETR(v);
  return v;
}
}  // namespace kuip
