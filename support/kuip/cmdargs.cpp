// The command interface: the GUI writes the command globals and calls the
// action routine; these routines hand the values back one by one. The
// definition routines build the command tree.
#include "kuip/cmdargs.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fortran/fstring.hpp"
#include "kuip/kuip.hpp"

namespace {

// Blanks appended up to the next multiple of 4 characters.
void pad4(std::string& s) { s.resize(4 * ((s.size() + 3) / 4), ' '); }

// Copy src into the caller's fixed-length text from its first character on.
void copy_into(std::string& dst, const std::string& src) {
  std::size_t n = std::min(dst.size(), src.size());
  dst.replace(0, n, src, 0, n);
}

}  // namespace

void set_command(const std::string& name, int nargs) {
  cmd = name;
  n_args = nargs;
  argi_count = argf_count = argc_count = 0;
}

void KUPATL(std::string& chcmd, int& npar) {
  pad4(cmd);
  copy_into(chcmd, cmd);
  npar = n_args;
}

int KUNPAR() { return n_args; }

// The counters run past the slots only when an action routine reads more
// arguments than the command carries; the output is then left as it was.
void KUGETI(int32_t& ival) {
  if (argi_count >= 0 && size_t(argi_count) < argi.size()) ival = argi[argi_count];
  ++argi_count;
}

void KUGETR(float& rval) {
  if (argf_count >= 0 && size_t(argf_count) < argf.size()) rval = argf[argf_count];
  ++argf_count;
}

void KUGETC(std::string& chval, int& len) {
  if (argc_count < 0 || size_t(argc_count) >= argc.size()) {
    ++argc_count;
    return;
  }
  std::string& a = argc[argc_count];
  int l = static_cast<int>(a.size());
  for (char& c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  pad4(a);
  copy_into(chval, a);
  len = l;
  ++argc_count;
}

void KUGETS_C(std::string& chval, int& len) {
  if (argc_count < 0 || size_t(argc_count) >= argc.size()) {
    ++argc_count;
    return;
  }
  std::string& a = argc[argc_count];
  int l = static_cast<int>(a.size());
  pad4(a);
  copy_into(chval, a);
  len = l;
  ++argc_count;
}

void KUGETS(std::string& chval, int& len) {
  chval.assign(chval.size(), ' ');
  KUGETS_C(chval, len);
}

void KUINIM(const std::string&) {
  std::printf(">>>>>>>>>>>>>>>>> kuinim_\n");
  std::fflush(stdout);
}

void KUINIT(int) {}
void KUEXEC(const std::string&) {}
void KUIDFM() {}
// The definitions go to the command tree, where the prompt's command reader
// finds them.
void KUCMD(const std::string& path, const std::string& name, const std::string& opt) {
  std::string o = fortran::upper(std::string(fortran::trim(opt)));
  if (o == "E" || o == "SW" || fortran::trim(name).empty()) return;
  kuip::tree().define(std::string(fortran::trim(path)), std::string(fortran::trim(name)), o == "N");
}

void KUPAR(const std::string& command, const std::string& par, const std::string& prompt, const std::string& opt) {
  kuip::Node* n = kuip::tree().named(std::string(fortran::trim(command)));
  if (!n) return;
  kuip::Parameter p;
  p.name = fortran::upper(std::string(fortran::trim(par)));
  p.prompt = std::string(fortran::trim(prompt));
  char t = opt.empty() ? 'C' : static_cast<char>(std::toupper(static_cast<unsigned char>(opt[0])));
  p.type = (t == 'I' || t == 'R') ? t : 'C';
  p.optional = opt.size() > 1 && std::toupper(static_cast<unsigned char>(opt[1])) == 'O';
  if (kuip::Parameter* old = n->par(p.name))
    *old = p;
  else
    n->pars.push_back(p);
}

void KUACT(const std::string& command, void (*action)()) {
  if (kuip::Node* n = kuip::tree().named(std::string(fortran::trim(command)))) n->action = action;
}

void KUGUID(const std::string& command, const std::string* lines, int n, const std::string&) {
  kuip::Node* node = kuip::tree().named(std::string(fortran::trim(command)));
  if (!node || !lines) return;
  node->guidance.clear();
  for (int k = 0; k < n; ++k) node->guidance.emplace_back(fortran::trim(lines[k]));
}

void KUPVAL(const std::string& command, const std::string& par, int ival, float rval, const std::string& cval,
            const std::string& opt) {
  kuip::Node* n = kuip::tree().named(std::string(fortran::trim(command)));
  kuip::Parameter* p = n ? n->par(std::string(fortran::trim(par))) : nullptr;
  if (!p) return;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(rval));
  std::string value = p->type == 'I' ? std::to_string(ival) : p->type == 'R' ? std::string(buf) : cval;
  for (char c : fortran::upper(opt)) {
    if (c == 'D') {
      p->has_default = true;
      p->def = value;
    } else if (c == 'L') {
      p->low = value;
    } else if (c == 'H') {
      p->high = value;
    } else if (c == 'V') {
      p->values.clear();
      std::size_t from = 0;
      for (;;) {
        std::size_t comma = cval.find(',', from);
        p->values.push_back(cval.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
    }
  }
}
namespace {
// The next typed-ahead answer, stripped; false when there is none.
bool next_answer(std::string& a) {
  if (prompt_answers.empty()) return false;
  a = std::string(fortran::strip(prompt_answers.front()));
  prompt_answers.pop_front();
  return true;
}
}  // namespace

void KUPROC(const std::string&, std::string& answer, int& len) {
  std::string a;
  if (!next_answer(a) || a.empty()) return;
  answer.assign(answer.size(), ' ');
  copy_into(answer, a);
  len = static_cast<int>(std::min(a.size(), answer.size()));
}
void KUPROS(const std::string& prompt, std::string& answer, int& len) { KUPROC(prompt, answer, len); }
void KUPROI(const std::string&, int32_t& ival) {
  std::string a;
  if (!next_answer(a) || a.empty()) return;
  char* end = nullptr;
  const long v = std::strtol(a.c_str(), &end, 10);
  if (end && *end == '\0' && v >= INT32_MIN && v <= INT32_MAX) ival = static_cast<int32_t>(v);
}
void KUPROR(const std::string&, float& rval) {
  std::string a;
  if (!next_answer(a) || a.empty()) return;
  char* end = nullptr;
  const float v = std::strtof(a.c_str(), &end);
  if (end && *end == '\0' && std::isfinite(v)) rval = v;
}
