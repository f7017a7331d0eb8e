#include "fortran/format.hpp"
#include "fortran/job_state.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace fortran {

namespace {

int g_errors = 0;
std::function<void(const std::string&)> g_handler;

void bad(const char* what, int w) {
  ++g_errors;
  if (g_handler) g_handler(std::string("fortran::format: ") + what + " (w=" + std::to_string(w) + ")");
}

void stars(std::string& out, int w) { out.assign(w > 0 ? w : 0, '*'); }

void right(std::string& out, std::string_view body, int w) {
  if (static_cast<int>(body.size()) > w) {
    stars(out, w);
    return;
  }
  out.assign(w - body.size(), ' ');
  out.append(body);
}

bool nonfinite(std::string& out, double x, int w) {
  if (std::isnan(x)) {
    if (w < 3) stars(out, w);
    else right(out, "NaN", w);
    return true;
  }
  if (std::isinf(x)) {
    bool neg = x < 0;
    if (w >= 8 + (neg ? 1 : 0)) right(out, neg ? "-Infinity" : "Infinity", w);
    else if (w >= 3 + (neg ? 1 : 0)) right(out, neg ? "-Inf" : "Inf", w);
    else stars(out, w);
    return true;
  }
  return false;
}

void fmt_int(std::string& out, const Desc& d) {
  if (d.w <= 0 || d.d > d.w) {
    bad("bad I descriptor", d.w);
    stars(out, d.w);
    return;
  }
  char digits[32];
  uint64_t mag = d.i < 0 ? 0 - static_cast<uint64_t>(d.i) : static_cast<uint64_t>(d.i);
  int n = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(mag));
  std::string body;
  if (d.d == 0 && mag == 0) {
    out.assign(d.w, ' ');  // Iw.0 of zero is all blanks
    return;
  }
  if (d.i < 0) body.push_back('-');
  if (d.d > n) body.append(d.d - n, '0');
  body.append(digits, n);
  right(out, body, d.w);
}

void fmt_hex(std::string& out, const Desc& d) {
  if (d.w <= 0 || d.d > d.w) {
    bad("bad Z descriptor", d.w);
    stars(out, d.w);
    return;
  }
  char digits[16];
  int n = std::snprintf(digits, sizeof digits, "%X", static_cast<uint32_t>(d.i));
  std::string body;
  if (d.d > n) body.append(d.d - n, '0');
  body.append(digits, n);
  right(out, body, d.w);
}

void fmt_fix(std::string& out, int w, int dd, double x) {
  if (w <= 0 || dd < 0 || dd >= w) {
    bad("bad F descriptor", w);
    stars(out, w);
    return;
  }
  if (nonfinite(out, x, w)) return;
  char buf[400];
  double ax = std::fabs(x);
  if (ax >= 1e300) {
    stars(out, w);
    return;
  }
  int n = std::snprintf(buf, sizeof buf, "%.*f", dd, ax);
  std::string_view body(buf, n);
  bool neg = std::signbit(x);  // gfortran prints the sign of -0.0 and of values rounding to zero
  // Leading zero: dropped only when the field has no room for it.
  bool zero_int = body.size() >= 2 && body[0] == '0' && body[1] == '.';
  if (dd == 0 && body == "0") zero_int = true;
  std::string s;
  if (neg) s.push_back('-');
  s.append(body);
  if (dd == 0) s.push_back('.');
  if (static_cast<int>(s.size()) > w && zero_int && dd > 0) {
    s.erase(neg ? 1 : 0, 1);
  }
  right(out, s, w);
}

void fmt_exp(std::string& out, int w, int dd, double x) {
  if (w <= 0 || dd <= 0 || dd + 2 > w) {
    bad("bad E descriptor", w);
    stars(out, w);
    return;
  }
  if (nonfinite(out, x, w)) return;
  double ax = std::fabs(x);
  bool neg = std::signbit(x);
  std::string mant;
  int exp10 = 0;
  if (ax == 0) {
    mant.assign(dd, '0');
  } else {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", dd - 1, ax);  // d.ddde+XX
    char* e = std::strchr(buf, 'e');
    exp10 = std::atoi(e + 1) + 1;
    for (char* p = buf; p < e; ++p)
      if (*p != '.') mant.push_back(*p);
  }
  std::string s;
  if (neg) s.push_back('-');
  s.append("0.");
  s.append(mant);
  char eb[16];
  int ae = exp10 < 0 ? -exp10 : exp10;
  if (ae > 999) {
    stars(out, w);
    return;
  }
  if (ae > 99) std::snprintf(eb, sizeof eb, "%c%03d", exp10 < 0 ? '-' : '+', ae);
  else std::snprintf(eb, sizeof eb, "E%c%02d", exp10 < 0 ? '-' : '+', ae);
  s.append(eb);
  if (static_cast<int>(s.size()) > w) s.erase(neg ? 1 : 0, 1);  // drop the leading zero
  right(out, s, w);
}

void fmt_gen(std::string& out, int w, int dd, double x) {
  if (w <= 0 || dd <= 0 || dd + 2 > w) {
    bad("bad G descriptor", w);
    stars(out, w);
    return;
  }
  if (nonfinite(out, x, w)) return;
  double ax = std::fabs(x);
  // F form when 0.1 - half a unit <= |x| < 10**d - half a unit, as the standard has it.
  if (ax == 0 || (ax >= 0.1 - 0.5 * std::pow(10.0, -dd - 1) && ax < std::pow(10.0, dd) - 0.5)) {
    int k = 0;
    if (ax == 0) k = 1;
    else {
      for (k = 0; k <= dd; ++k)
        if (ax < std::pow(10.0, k) - 0.5 * std::pow(10.0, k - dd)) break;
    }
    if (w - 4 <= 0 || dd - k < 0) {
      fmt_exp(out, w, dd, x);
      return;
    }
    std::string f;
    fmt_fix(f, w - 4, dd - k, x);
    out = f + "    ";
    return;
  }
  fmt_exp(out, w, dd, x);
}

}  // namespace

std::string field(const Desc& d) {
  std::string out;
  switch (d.kind) {
    case Desc::kInt: fmt_int(out, d); break;
    case Desc::kHex: fmt_hex(out, d); break;
    case Desc::kFix: fmt_fix(out, d.w, d.d, d.x); break;
    case Desc::kExp: fmt_exp(out, d.w, d.d, d.x); break;
    case Desc::kGen: fmt_gen(out, d.w, d.d, d.x); break;
    case Desc::kLog:
      if (d.w <= 0) {
        bad("bad L descriptor", d.w);
        break;
      }
      out.assign(d.w - 1, ' ');
      out.push_back(d.i ? 'T' : 'F');
      break;
    case Desc::kChr:
      if (d.w < 0) out.assign(d.s);
      else if (d.w == 0) bad("bad A descriptor", d.w);
      else if (static_cast<int>(d.s.size()) >= d.w) out.assign(d.s.substr(0, d.w));
      else {
        out.assign(d.w - d.s.size(), ' ');
        out.append(d.s);
      }
      break;
    case Desc::kSkip:
      if (d.w < 0) bad("bad X descriptor", d.w);
      else out.assign(d.w, ' ');
      break;
    case Desc::kTab: break;
  }
  return out;
}

void Line::put(std::string_view f) {
  if (pos_ > static_cast<int>(buf_.size())) buf_.append(pos_ - buf_.size(), ' ');
  int over = static_cast<int>(buf_.size()) - pos_;
  if (over > 0) {
    int n = std::min<int>(over, f.size());
    buf_.replace(pos_, n, f.substr(0, n));
    buf_.append(f.substr(n));
  } else {
    buf_.append(f);
  }
  pos_ += f.size();
}

Line& Line::operator<<(std::string_view text) {
  put(text);
  return *this;
}

Line& Line::operator<<(const Desc& d) {
  if (d.kind == Desc::kTab) {
    if (d.w < 1) bad("bad T descriptor", d.w);
    else pos_ = d.w - 1;
    return *this;
  }
  if (d.kind == Desc::kSkip && d.w >= 0) {
    // nX moves the position; trailing blanks only appear when later text follows.
    pos_ += d.w;  // blanks appear only when later text follows, as in gfortran
    return *this;
  }
  put(field(d));
  return *this;
}

std::string listed(int32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%12d", v);
  return b;
}

std::string listed(float v) {
  char b[40];
  const double a = std::fabs(double(v));
  if (v == 0.0f) {
    std::snprintf(b, sizeof b, "   0.00000000    ");
  } else if (a >= 0.1 && a < 1e9) {
    const int before = a < 1 ? 1 : int(std::floor(std::log10(a))) + 1;
    std::snprintf(b, sizeof b, "%#13.*f    ", 9 - before, double(v));
  } else {
    std::snprintf(b, sizeof b, "%17.8E", double(v));
  }
  return b;
}

int format_errors() { return g_errors; }
void reset_format_errors() { g_errors = 0; }
XTAVO_JOB_RESET(reset_format_errors, kSupport)
void set_format_error_handler(std::function<void(const std::string&)> h) { g_handler = std::move(h); }

}  // namespace fortran
