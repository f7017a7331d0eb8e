// The command-argument globals: the GUI and the command-line reader write a
// command into them, the action routines read its arguments back through
// the KU* routines; and the command interface's definition routines, which
// hand the definitions to the command tree.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <string>

inline std::string cmd;
inline int n_args = 0;
inline std::array<int32_t, 10> argi{};
inline int argi_count = 0;
inline std::array<float, 10> argf{};
inline int argf_count = 0;
inline std::array<std::string, 10> argc;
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
