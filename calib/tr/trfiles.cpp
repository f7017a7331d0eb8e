// Definition text files: a header record, decimal records up to the signal
// map, hexadecimal records from the map to the check word.
#include <cctype>
#include <string>

#include "calib/tr/tr.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/units.hpp"

namespace {

// One formatted reading pass over a unit: fields of fixed width taken from
// the current line; a format of n fields starts a new line when used up.
class Reader {
 public:
  explicit Reader(int lun) : lun_(lun) {}
  bool next_line() {
    if (fortran::uread_line(lun_, line_) != fortran::kIoOk) return false;
    col_ = 0;
    return true;
  }
  std::string take(size_t w) {
    std::string f = col_ < line_.size() ? line_.substr(col_, w) : std::string();
    f.resize(w, ' ');  // short records are padded with blanks
    col_ += w;
    return f;
  }
  void skip(size_t w) { col_ += w; }

 private:
  int lun_;
  std::string line_;
  size_t col_ = 0;
};

// An integer field (blanks ignored, optional sign); false on any other character.
bool decimal(const std::string& f, int32_t& v) {
  int64_t x = 0;
  bool neg = false, sign = false, digit = false;
  for (char c : f) {
    if (c == ' ') continue;
    if ((c == '-' || c == '+') && !sign && !digit) {
      sign = true;
      neg = c == '-';
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      digit = true;
      x = x * 10 + (c - '0');
      if (x > 2147483648LL) return false;
    } else {
      return false;
    }
  }
  if (neg) x = -x;
  if (x > 2147483647LL || x < -2147483648LL) return false;
  v = static_cast<int32_t>(x);
  return true;
}

bool hexadecimal(const std::string& f, int32_t& v) {
  uint32_t x = 0;
  for (char c : f) {
    if (c == ' ') continue;
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : (c >= 'A' && c <= 'F')                     ? c - 'A' + 10
                  : (c >= 'a' && c <= 'f')                     ? c - 'a' + 10
                                                               : -1;
    if (d < 0) return false;
    x = (x << 4) | static_cast<uint32_t>(d);
  }
  v = static_cast<int32_t>(x);
  return true;
}

// Header: 4A4, 1X, A4, I7, I7, then nint fields of width wint into words 8...
bool read_header(Reader& r, int32_t* idef, int nint, int wint) {
  if (!r.next_line()) return false;
  for (int k = 0; k < 4; ++k) idef[k] = fortran::hollerith(r.take(4));
  r.skip(1);
  idef[4] = fortran::hollerith(r.take(4));
  if (!decimal(r.take(7), idef[5]) || !decimal(r.take(7), idef[6])) return false;
  for (int k = 0; k < nint; ++k)
    if (!decimal(r.take(static_cast<size_t>(wint)), idef[7 + k])) return false;
  return true;
}

// Words first..last (from 1): per line ndec I5 fields, then nhex Z8 fields.
bool read_words(Reader& r, int32_t* idef, int first, int last, int ndec, int nhex) {
  const int per_line = ndec + nhex;
  for (int k = first, j = 0; k <= last; ++k, j = (j + 1) % per_line) {
    if (j == 0 && !r.next_line()) return false;
    const bool ok = j < ndec ? decimal(r.take(5), idef[k - 1]) : hexadecimal(r.take(8), idef[k - 1]);
    if (!ok) return false;
  }
  return true;
}

// The body of a definition whose header words are in idef: statuses as the
// readers return them. The length, the map start and the ranges read are
// checked against maxlen before any word is stored.
int read_body(Reader& r, int32_t* idef, int maxlen, int ndec, int nhex, int32_t check) {
  const int32_t len = idef[8];
  if (len > maxlen) return 2;
  if (len < 20) return 1;
  const int32_t p = idef[9];
  if (p < 11 || p > len) return 1;
  if (!read_words(r, idef, 10, p - 1, ndec, nhex)) return 1;
  const int32_t p2 = idef[9];  // the map start as the body gave it
  if (p2 < 11 || p2 > len) return 1;
  if (!read_words(r, idef, p2, len, 0, 10)) return 1;
  return idef[len - 1] == check ? 0 : 3;
}

}  // namespace

int TRDFRD(int32_t* idef, int lun, int maxlen) {
  if (maxlen < 10) return 2;
  {
    Reader r(lun);
    if (!read_header(r, idef, 0, 0)) return 1;
  }
  fortran::urewind(lun);
  Reader r(lun);
  if (!read_header(r, idef, 3, idef[5] < 971001 ? 4 : 7)) return 1;
  const int st = read_body(r, idef, maxlen, 11, 1, tr::kTriggerCheck);
  if (st != 0) return st;
  fill_trigger_maps(std::span<const int32_t>(idef, static_cast<size_t>(idef[8])));
  fortran::urewind(lun);
  return 0;
}

int TRPFRD(int32_t* idef, int lun, int maxlen) {
  if (maxlen < 10) return 2;
  Reader r(lun);
  if (!read_header(r, idef, 3, 4)) return 1;
  const int st = read_body(r, idef, maxlen, 10, 3, tr::kPretriggerCheck);
  if (st != 0) return st;
  fill_pretrigger_maps(std::span<const int32_t>(idef, static_cast<size_t>(idef[8])));
  return 0;
}
