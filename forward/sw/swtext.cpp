// The luminometer's text output: a line buffer that fills words into framed
// lines, centres titles between fill strings and can send its lines to the
// message facility instead.
#include <algorithm>
#include <string>

#include "fortran/format.hpp"
#include "forward/sw/sw.hpp"
#include "framework/framework.hpp"

namespace {

// The line fills the first 80 characters of SWTXCB. Behind it come three fields of ten: the begin
// string at 80, the end string at 90 and the routine name at 100.
constexpr int kBuf = 80;
int& nb(int k) { return SWTXNB.I(k); }
// Words of /SWTXNB/.
constexpr int kInit = 1, kCount = 2, kBegin = 3, kBeginSp = 4, kEnd = 5, kEndSp = 6, kGap = 7, kWidth = 8;
constexpr int kMessage = 9, kCode = 10, kDefWidth = 11, kIndent = 12;

int len_trim(const std::string& s) {
  size_t n = s.find_last_not_of(' ');
  return n == std::string::npos ? 0 : static_cast<int>(n) + 1;
}
// A length of -1 means no string is set; the max turns it into an empty string.
std::string begin_str() { return SWTXCB.substr(80, std::max(0, nb(kBegin))); }
std::string end_str() { return SWTXCB.substr(90, std::max(0, nb(kEnd))); }
std::string routine() { return SWTXCB.substr(100, len_trim(SWTXCB.substr(100, 10))); }

// Character type: 1 digit, 2 lower-case letter, 3 upper-case letter, else 0.
int ictype(char c) {
  if (c >= '0' && c <= '9') return 1;
  if (c >= 'a' && c <= 'z') return 2;
  if (c >= 'A' && c <= 'Z') return 3;
  return 0;
}

// Padded or cut to exactly ten characters, so the replacement does not shift the fields behind it.
void set_string(int at, const std::string& s) { SWTXCB.replace(at, 10, (s + std::string(10, ' ')).substr(0, 10)); }

void defaults() {
  // The lengths of -1 cancel the spacings of 1: with no strings the framing is 0 and the text
  // starts in column 2.
  nb(kBegin) = -1, nb(kBeginSp) = 1, nb(kEnd) = -1, nb(kEndSp) = 1, nb(kGap) = 4, nb(kIndent) = 5;
  nb(kWidth) = nb(kDefWidth);
  nb(kMessage) = 0, nb(kCode) = 0;
  SWTXCB.replace(80, 30, std::string(30, ' '));
}

void initialise() {
  SWTXCB.assign(110, ' ');
  SWTXNB.clear();
  nb(kInit) = 1;
  // Must come before defaults(), which copies the default width into the current one.
  nb(kDefWidth) = 78;
  defaults();
}

void ensure() {
  if (nb(kInit) == 0) initialise();
}

// Columns lost to the frame: one-character strings with one blank each cost 4. Messages carry no
// frame.
int framing() { return nb(kMessage) == 1 ? 0 : nb(kBegin) + nb(kBeginSp) + nb(kEnd) + nb(kEndSp); }
// Bounded by the line width and by the buffer: an empty unframed line of width 78 has 78
// characters free.
int room() { return std::min(nb(kWidth) - nb(kCount) - framing(), kBuf - nb(kCount)); }

void append(const std::string& s) {
  int n = std::min<int>(static_cast<int>(s.size()), kBuf - nb(kCount));
  if (n <= 0) return;
  SWTXCB.replace(nb(kCount), n, s.substr(0, n));
  nb(kCount) += n;
}

// Writes out the buffered line when it holds text.
void flush() {
  if (nb(kCount) > 0) SWTXOU();
}

// The buffer holds s at offset off; written out at once.
void line_at(const std::string& s, int off) {
  // Pending text goes out first, as the buffer is overwritten from its start.
  flush();
  // Text too wide to centre gives a negative offset, which becomes 0.
  off = std::clamp(off, 0, kBuf);
  std::string t = s.substr(0, std::min<int>(len_trim(s), kBuf - off));
  SWTXCB.replace(off, t.size(), t);
  // The count includes the offset, so the blanks before the text are printed too.
  nb(kCount) = off + static_cast<int>(t.size());
  SWTXOU();
}

std::string separator(bool para) {
  const int n = nb(kCount);
  // The paragraph indent is given only on an empty line; a paragraph that follows pending text
  // runs on after a blank.
  if (n == 0) return para ? std::string(std::max(0, nb(kIndent)), ' ') : std::string();
  const char last = SWTXCB[n - 1];
  // A sentence end gets two blanks, but only after a lower-case letter: "end." counts, "3." and
  // "A." do not.
  if (n > 1 && (last == '.' || last == '?') && ictype(SWTXCB[n - 2]) == 2) return "  ";
  return " ";
}

void add_word(std::string w, bool para) {
  while (!w.empty()) {
    std::string sep = separator(para);
    if (room() - static_cast<int>(sep.size()) >= static_cast<int>(w.size())) {
      append(sep + w);
      return;
    }
    // The word does not fit behind the present text: write the line and start the next one with
    // it, without a separator.
    if (nb(kCount) > 0) {
      SWTXOU();
      if (room() >= static_cast<int>(w.size())) {
        append(w);
        return;
      }
    }
    const int r = room();
    if (r <= 0) return;  // a frame leaving no room for text
    // A word longer than a line is broken: 100 characters at width 78 give pieces of 78 and 22.
    append(w.substr(0, r));
    w.erase(0, r);
  }
}

void flowing(const std::string& text, bool para) {
  ensure();
  const int n = len_trim(text);
  // Blank text ends the line being filled.
  if (n == 0) {
    flush();
    return;
  }
  size_t i = 0;
  while (i < static_cast<size_t>(n)) {
    size_t a = text.find_first_not_of(' ', i);
    if (a == std::string::npos || a >= static_cast<size_t>(n)) break;
    size_t b = text.find(' ', a);
    if (b == std::string::npos || b > static_cast<size_t>(n)) b = n;
    // Words go in one by one, so runs of blanks in the text shrink to the separator. The last line
    // stays buffered for the next call.
    add_word(text.substr(a, b - a), para);
    i = b;
  }
}

// A line of w characters of s repeated from position 1.
std::string repeated(const std::string& s, int w) {
  std::string r;
  // An empty string would never lengthen r in the loop below.
  if (s.empty()) return std::string(std::max(0, w), ' ');
  while (static_cast<int>(r.size()) < w) r += s;
  return r.substr(0, std::max(0, w));
}

void title(const std::string& text) {
  const int b = nb(kBegin), e = nb(kEnd), w = nb(kWidth), g = nb(kGap);
  // Without both fill strings, or in message mode, the title is just centred.
  if (nb(kMessage) == 1 || b < 0 || e < 0) {
    line_at(text, (w - len_trim(text) - framing()) / 2);
    return;
  }
  flush();
  const int L = len_trim(text);
  // With strings of 1, width 78 and a text of 10, p = 68 / 2 + 1 = 35. At gap 4 the left fill ends
  // at 30 and the right one starts at 49.
  const int p = (b + w - e - L) / 2 + 1;
  std::string line(std::max(w, 0), ' ');
  const std::string bs = begin_str(), es = end_str();
  for (int q = 1; q <= p - g - 1 && q <= w; ++q) line[q - 1] = bs.empty() ? ' ' : bs[(q - 1) % bs.size()];
  for (int q = 0; q < L; ++q)
    if (p + q >= 1 && p + q <= w) line[p + q - 1] = text[q];
  // End strings counted back from position w, a whole copy ending there.
  for (int q = w; q >= p + L + g && q >= 1; --q)
    line[q - 1] = es.empty() ? ' ' : es[es.size() - 1 - (w - q) % es.size()];
  // Printed directly, not through SWTXOU, which would add the frame.
  print_line(" " + line);
}

int string_length(const std::string& text) {
  int n = len_trim(text);
  // A blank string counts with its full size, up to ten, so blanks can serve as an indent.
  if (n == 0 || n > 10) n = std::min<int>(static_cast<int>(text.size()), 10);
  return n;
}

char upper(const std::string& opt) {
  char c = opt.empty() ? ' ' : opt[0];
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

void SWTXOP(const std::string& opt, const std::string& text, int ival) {
  const char o = upper(opt);
  // Initialising drops buffered text; every other option writes it out first, under the settings
  // it was filled with.
  if (o == 'I') {
    initialise();
    return;
  }
  ensure();
  flush();
  switch (o) {
    case 'C':
      defaults();
      break;
    case 'W':
      nb(kDefWidth) = ival;
      // In message mode the width stays as it is; the new default takes over when the mode is
      // left.
      if (nb(kMessage) != 1) nb(kWidth) = ival;
      break;
    case 'P':
      nb(kIndent) = ival;
      break;
    case 'B':
      nb(kBegin) = string_length(text);
      set_string(80, text.substr(0, nb(kBegin)));
      nb(kBeginSp) = ival;
      break;
    case 'E':
      nb(kEnd) = string_length(text);
      set_string(90, text.substr(0, nb(kEnd)));
      nb(kEndSp) = ival;
      break;
    case 'T':
      nb(kGap) = ival;
      break;
    case 'R':
      // A routine name switches to messages of width 70; a blank one returns to printed lines at
      // the default width.
      if (len_trim(text) > 0) {
        set_string(100, text.substr(0, 10));
        nb(kMessage) = 1, nb(kCode) = ival, nb(kWidth) = 70;
      } else {
        set_string(100, "");
        nb(kMessage) = 0, nb(kCode) = 0, nb(kWidth) = nb(kDefWidth);
      }
      break;
    default:
      REPORT("SWTXOP", 1, Severity::error, fortran::format("Unknown option: ", fortran::A(1, std::string(1, o))));
  }
}

void SWTEXT(const std::string& text, const std::string& opt) {
  ensure();
  const char o = upper(opt);
  switch (o) {
    case ' ':
      flowing(text, false);
      break;
    case 'P':
      flowing(text, true);
      break;
    case 'N':
      if (len_trim(text) == 0) {
        flush();
        // The buffer is empty after the flush, so this prints a line without text.
        SWTXOU();
      } else {
        flowing(text, false);
        SWTXOU();
      }
      break;
    case 'V':
      line_at(text, 0);
      break;
    case 'C':
      // Ten characters on an unframed line of 78 start at offset 34.
      line_at(text, (nb(kWidth) - len_trim(text) - framing()) / 2);
      break;
    case 'T':
      title(text);
      break;
    case 'F':
      flush();
      if (nb(kMessage) != 1) print_line(" " + repeated(text.substr(0, len_trim(text)), nb(kWidth)));
      break;
    default:
      REPORT("SWTEXT", 1, Severity::error, fortran::format("Unknown option: ", fortran::A(1, std::string(1, o))));
  }
}

void SWTXOU() {
  ensure();
  const std::string text = SWTXCB.substr(0, kBuf);
  if (nb(kMessage) == 1) {
    // An empty buffer sends no message, whereas the print branch gives a line.
    if (nb(kCount) > 0) REPORT(routine(), nb(kCode), Severity::info, text);
  } else {
    std::string line(132, ' ');
    const int b = nb(kBegin), e = nb(kEnd);
    if (b > 0) line.replace(1, b, begin_str());
    // Column 1 stays blank and the begin string starts in column 2: a string of 1 with one blank
    // puts the text in column 4.
    const int col = 2 + b + nb(kBeginSp);  // column of the text, from 1
    const int n = std::min<int>(nb(kCount), 132 - (col - 1));
    if (n > 0 && col >= 1) line.replace(col - 1, n, text.substr(0, n));
    const int last = 1 + nb(kWidth);  // column of the end string's last character
    // The end string is right-aligned to column 1 + width, and left out if it would fall outside
    // the 132 columns.
    if (e > 0 && last - e >= 1 && last <= 132) line.replace(last - e, e, end_str());
    print_line(line.substr(0, 1 + len_trim(line.substr(1))));
  }
  // The buffer must be blank again: line_at writes at an offset and relies on blanks before it.
  SWTXCB.replace(0, kBuf, std::string(kBuf, ' '));
  nb(kCount) = 0;
}

void SWTXCN(const std::string& a, const std::string& b, std::string& c) {
  std::string r = a.substr(0, len_trim(a)) + b.substr(0, len_trim(b));
  if (c.empty()) {
    c = r;
    return;
  }
  // A non-empty c keeps its length, like a Fortran character variable: the result is cut or padded
  // with blanks.
  r.resize(c.size(), ' ');
  c = r;
}

void SWTXLS(int n, const int* counts, const std::string* labels, const std::string& term, int llab, int lterm) {
  if (n <= 0) return;
  std::string items[64];
  int m = 0;
  for (int i = 0; i < n && m < 64; ++i) {
    const int k = counts[i];
    if (k == 0) continue;
    // Labels come in pairs, singular then plural; a count of 1 or -1 takes the singular.
    const std::string& lab = labels[(k == 1 || k == -1) ? 2 * i : 2 * i + 1];
    std::string s = k > 0 ? fortran::field(fortran::I(12, k)) : std::string();
    s = s.substr(s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
    std::string l = lab.substr(0, std::min<int>(llab, static_cast<int>(lab.size())));
    // A negative count prints its label alone, without a number.
    items[m++] = s.empty() ? l.substr(0, len_trim(l)) : s + " " + l.substr(0, len_trim(l));
  }
  if (m == 0) return;
  std::string out;
  for (int i = 0; i < m; ++i) {
    // Three items read "3 a, 1 b and 2 c".
    if (i > 0) out += i == m - 1 ? " and " : ", ";
    out += items[i];
  }
  out += term.substr(0, std::min<int>(lterm, static_cast<int>(term.size())));
  SWTEXT(out, " ");
}
