/*
 * Reads free-format data cards and stores their values straight into variables the caller has
 * registered. FFINIT resets the shared settings, FFSET and FFKEY then fill in options and keys,
 * FFUSET names a user routine, and FFGO runs one Reader over the input unit until END at the
 * bottom level or STOP. Each card goes through a Scanner that yields tokens; the Reader turns
 * these into keys, positions, repeat counts and values, holds the resulting words back, and writes
 * them out when the card as a whole has no error. A key written with a leading star also triggers
 * the user routine, delayed until its continuation cards have been read. Settings and keys live in
 * one process-wide State, so FFINIT has to come before the calls whose effect it would wipe out.
 */
#include "ffread/ffread.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fortran/fortran.hpp"

namespace ffread {
namespace {

constexpr int kOverhead = 43;         // fixed words of the reader's tables
constexpr int kDefaultWords = 500;    // FFINIT(0) with no earlier size
constexpr int kMaxDepth = 20;         // READ nesting
constexpr int kKeyBufWords = 8;       // words handed to the user routine
constexpr int kListWidth = 116;       // KEYS listing line length
constexpr std::string_view kCardHead = " ***** DATA CARD CONTENT   ";
constexpr std::string_view kErrHead = " -------------------- DATA CARD ERROR -----     ";
int g_user_call_errors = 0;  // refused cards of the key whose user routine runs

// A registered variable. addr points into the caller's storage, which is not owned here and must
// stay alive as long as cards may name the key, because commit() writes through it. length counts
// 32-bit words.
struct Key {
  std::string name;  // nchkey characters, upper case, blank-padded
  int32_t* addr = nullptr;
  int length = 0;
  int type = kUntyped;
};

struct State {
  int nw = kDefaultWords;       // words reserved by FFINIT
  // Last valid size given to FFINIT; FFINIT(0) falls back on it, so it outlives a reset.
  int nw_default = kDefaultWords;
  int nchkey = 4;
  int linput = 80;
  int linp = 5;
  int lout = 6;
  // The order is needed by the binary searches in find_key() and FFKEY. Names are padded to nchkey
  // when they are added, so nchkey must not change while the list holds anything; FFSET refuses
  // that.
  std::vector<Key> keys;  // sorted by name
  FFUserRoutine user = nullptr;
  FFUserRoutineC user_c = nullptr;
  bool title_done = false;
};

State& st() {
  static State s;
  return s;
}

// Three words plus the name at four characters a word, rounded up: nchkey 4 gives 4 words, 5 gives
// 5, 32 gives 11. It merely limits how many keys FFKEY accepts; no storage is laid out this way.
int words_per_key(int nchkey) { return 3 + (nchkey + 3) / 4; }

// Lines to the output unit. An unconnected unit is opened as fort.N, as the
// Fortran run time does, so nothing printed is lost. A card's control bytes
// are not printed: a tab shows as a blank, any other as '?'.
void out(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (c == '\t') c = ' ';
    else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  int lun = st().lout;
  int rc = fortran::uwrite_line(lun, line);
  if (rc == fortran::kIoNotOpen && lun >= 1 && lun <= fortran::kMaxUnit && lun != 5) {
    fortran::OpenSpec spec;
    spec.action = fortran::FileAction::Write;
    // Appending keeps what an existing fort.N already holds. If the open fails too, the line is
    // dropped without a message.
    spec.append = true;
    if (fortran::uopen(lun, spec) == fortran::kIoOk) fortran::uwrite_line(lun, line);
  }
}

bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_special(unsigned char c) {
  return c == '*' || c == '\'' || c == '=' || c == '$' || c == '(' || c == ')' || c == '"' || c == '/';
}
bool starts_number(unsigned char c) { return is_digit(c) || c == '+' || c == '-' || c == '.'; }
char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
std::string upper_ascii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = up(c);
  return r;
}

// Registration, lookup and the name given to the user routine all come through here, so they agree
// on case and width. With nchkey 4 a card word ENERGY is looked up as ENER.
std::string key_name(std::string_view key, int nchkey) {
  return upper_ascii(fortran::fixed(key, static_cast<std::size_t>(nchkey)));
}

const Key* find_key(const std::string& name) {
  auto& keys = st().keys;
  auto it = std::lower_bound(keys.begin(), keys.end(), name,
                             [](const Key& k, const std::string& n) { return k.name < n; });
  return it != keys.end() && it->name == name ? &*it : nullptr;
}

// 10**n in single precision by repeated squaring, as the Fortran power
// operator with an integer exponent computes it.
float powi10(int n) {
  // For n = 5 (binary 101) r becomes 10, x goes to 100 and then 10000, and r ends at 100000. A
  // negative n takes the reciprocal at the end, so from n = -39 down the power overflows to
  // infinity and the result is 0.
  float x = 10.0f, r = 1.0f;
  unsigned m = n < 0 ? static_cast<unsigned>(-static_cast<int64_t>(n)) : static_cast<unsigned>(n);
  while (m) {
    if (m & 1u) r *= x;
    x *= x;
    m >>= 1;
  }
  return n < 0 ? 1.0f / r : r;
}

// ---------------------------------------------------------------- tokens

struct Token {
  enum Kind { kEnd, kWord, kInt, kReal, kLogical, kSpecial } kind = kEnd;
  int pos = 0;     // first column (0-based)
  int len = 0;     // characters
  int32_t i = 0;   // integer value, logical 1/0
  float r = 0.0f;  // real value
  char ch = 0;     // the special character
  bool bad = false;  // a number that cannot be represented
};

// Words T, TRUE, ON are true; F, FALS, FALSE, OFF false.
int logical_word(std::string_view w) {
  // The longest word in the lists has five letters, so longer ones need no upper-case copy.
  if (w.size() > 5) return -1;
  std::string u = upper_ascii(w);
  if (u == "T" || u == "TRUE" || u == "ON") return 1;
  if (u == "F" || u == "FALS" || u == "FALSE" || u == "OFF") return 0;
  return -1;
}

// The card scanner. `disp` is the card as listed: keys, logical words and
// exponent letters are upper-cased in it.
struct Scanner {
  // Both strings are held by reference and indexed with the same positions, so they must outlive
  // the scanner and have the same length.
  const std::string& c;
  std::string& disp;
  int i = 0;

  Scanner(const std::string& card, std::string& shown, int from = 0) : c(card), disp(shown), i(from) {}
  int n() const { return static_cast<int>(c.size()); }
  // Reading past the end gives a blank, which lets number() look at the next character without a
  // bounds test at each step.
  unsigned char at(int k) const { return k < n() ? static_cast<unsigned char>(c[k]) : ' '; }

  // Skips blanks and ignored characters.
  void skip() {
    // Commas, semicolons and the like fall through here and so separate values as blanks do: "1,2"
    // gives 1 and 2.
    while (i < n()) {
      unsigned char ch = at(i);
      if (is_letter(ch) || starts_number(ch) || is_special(ch)) return;
      ++i;
    }
  }
  // Skips blanks only (before '=' and '*').
  void skip_blanks() {
    while (i < n() && c[i] == ' ') ++i;
  }

  // Longest match from the first character that counts. A word may contain digits after its first
  // letter, but a number stops at the first letter other than E: X1 is one word, while 10cm is the
  // integer 10 followed by the word cm.
  Token next() {
    skip();
    Token t;
    t.pos = i;
    if (i >= n()) return t;
    unsigned char ch = at(i);
    if (is_letter(ch)) {
      while (i < n() && (is_letter(at(i)) || is_digit(at(i)))) ++i;
      t.len = i - t.pos;
      int lv = logical_word(std::string_view(c).substr(t.pos, t.len));
      if (lv >= 0) {
        t.kind = Token::kLogical;
        t.i = lv;
        for (int k = t.pos; k < i; ++k) disp[k] = up(disp[k]);
      } else {
        t.kind = Token::kWord;
      }
      return t;
    }
    if (is_special(ch)) {
      t.kind = Token::kSpecial;
      t.ch = static_cast<char>(ch);
      t.len = 1;
      ++i;
      return t;
    }
    number(t);
    return t;
  }

  void number(Token& t) {
    bool neg = false;
    if (at(i) == '+' || at(i) == '-') {
      neg = at(i) == '-';
      ++i;
      // The sign has to touch its number: "- 5" is read as the two values 0 and 5.
      if (!is_digit(at(i)) && at(i) != '.') {  // a lone sign is the number 0
        t.kind = Token::kInt;
        t.len = i - t.pos;
        return;
      }
    }
    uint64_t ipart = 0;
    int nint = 0, nint_kept = 0;
    while (is_digit(at(i))) {
      // Leading zeros are left out of nint, so that 000000000012 counts as two digits and passes
      // the ten-digit test below.
      if (ipart == 0 && at(i) == '0') {  // leading zeros
        ++i;
        continue;
      }
      // Eighteen digits fit in 64 bits. Later ones are merely counted in nint, which is what the
      // scaling and the range test below rely on.
      if (nint_kept < 18) {
        ipart = ipart * 10 + (at(i) - '0');
        ++nint_kept;
      }
      ++nint;
      ++i;
    }
    bool real = false;
    uint64_t fpart = 0;
    int nfrac = 0, nfrac_kept = 0;
    if (at(i) == '.') {
      real = true;
      ++i;
      while (is_digit(at(i))) {
        if (nfrac_kept < 18) {
          fpart = fpart * 10 + (at(i) - '0');
          ++nfrac_kept;
        }
        ++nfrac;
        ++i;
      }
    }
    int64_t ex = 0;
    bool has_exp = false;
    // An E makes the number real even without a point or exponent digits: 1E3 is 1000.0 and 1E is
    // 1.0.
    if (at(i) == 'E' || at(i) == 'e') {
      real = true;
      has_exp = true;
      disp[i] = 'E';
      ++i;
      bool eneg = false;
      if (at(i) == '+' || at(i) == '-') {
        eneg = at(i) == '-';
        ++i;
      }
      while (is_digit(at(i))) {
        // The exponent stops growing at six digits, so a long row of digits cannot overflow ex.
        if (ex < 100000) ex = ex * 10 + (at(i) - '0');
        ++i;
      }
      if (eneg) ex = -ex;
    }
    t.len = i - t.pos;
    if (!real) {
      t.kind = Token::kInt;
      int64_t v = static_cast<int64_t>(ipart);
      if (neg) v = -v;
      // The digit count has to be tested as well, because ipart leaves out digits after the
      // eighteenth. The sign is applied first, so -2147483648 is accepted and 2147483648 is not.
      if (nint > 10 || v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
        t.bad = true;
      else
        t.i = static_cast<int32_t>(v);
      return;
    }
    t.kind = Token::kReal;
    float m;
    // These limits keep both parts within int32_t. For 1.25 ipart is 1, fpart is 25 and nfrac is
    // 2, giving 1 + 25 * 0.01.
    if (ipart <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) && nint <= 10 && nfrac <= 9) {
      // int + frac * 10**(-ndigits), in single precision.
      m = static_cast<float>(static_cast<int32_t>(ipart));
      if (nfrac > 0) m += static_cast<float>(static_cast<int32_t>(fpart)) * powi10(-nfrac);
    } else {
      // Too many digits for 32-bit accumulation: keep what a real can hold.
      double d = static_cast<double>(ipart) * std::pow(10.0, nint - nint_kept);
      // Integer digits that were counted but not kept come back as a power of ten (20 digits keep
      // 18 and scale by 100), while fraction digits past the eighteenth are dropped, hence
      // nfrac_kept here.
      d += static_cast<double>(fpart) * std::pow(10.0, -nfrac_kept);
      m = static_cast<float>(d);
    }
    if (neg) m = -m;
    // A zero mantissa is left alone because 0 times an infinite power would be NaN and 0E50 would
    // be refused. The clamp lies far outside the range of a float, so it changes no result: 1E40
    // still overflows and is marked bad, 1E-40 still becomes 0.
    if (has_exp && ex != 0 && m != 0.0f) m *= powi10(static_cast<int>(std::clamp<int64_t>(ex, -1000, 1000)));
    if (!std::isfinite(m)) t.bad = true;
    t.r = m;
  }
};

// ---------------------------------------------------------------- FFGO

struct Value {
  enum Kind { kInt, kReal, kLogical } kind;
  int32_t i = 0;
  float r = 0.0f;
};

enum class Err { kNone, kSyntax, kType, kAddress };

// Lives for one FFGO call. The current key, position, delimiter, open text and listing switch
// carry over from card to card, while the error and stored values are cleared at the start of each
// one.
class Reader {
 public:
  void run();

 private:
  // Input.
  std::vector<int> stack_;  // units below the current one
  int unit_ = 5;
  bool stopped_ = false;

  // Card state.
  bool listing_ = false;
  char delim_ = '\'';
  // A copy, not a pointer into the key list, since the user routine may add keys and move that
  // list. It is empty until the first key card and again after a system key.
  std::optional<Key> cur_;
  // One-based position in the current key's variable where the next value goes. It carries over to
  // continuation cards.
  int64_t p_ = 1;
  std::optional<std::string> pending_;  // starred key waiting for its user call
  int pending_errors_ = 0;              // refused cards of that key
  bool text_open_ = false;
  std::string carry_;  // text characters not yet filling a word
  bool keys_wanted_ = false;

  // The card being read.
  std::vector<std::pair<int64_t, int32_t>> store_;
  std::string errmsg_;
  Err err_ = Err::kNone;
  int64_t err_addr_ = 0;
  std::string item_;      // the value being stored, as written on the card
  std::string mismatch_;  // the value of a type mismatch, as written

  bool read_line(std::string& line);
  void card(const std::string& raw);
  void list(const std::string& disp, int indent);
  void user_call(const std::string& name);
  void flush_pending();
  bool system_key(Scanner& s, std::string_view word, bool starred, int& indent);
  void items(Scanner& s, bool key_card);
  bool value(Scanner& s, const Token& t, Value& v);
  void put(const Value& v, int64_t count);
  void put_text_words(bool final_word);
  void text(Scanner& s);
  // The first error of a card wins. The offending value is copied at once because item_ changes as
  // scanning goes on.
  void fail(Err e, int64_t addr = 0) {
    if (err_ == Err::kNone) {
      err_ = e;
      err_addr_ = addr;
      if (e == Err::kType) mismatch_ = item_;
    }
  }
  std::string mismatch_message() const;
  // Errors come in two forms: a code in err_ from value handling, or ready text in errmsg_ from
  // key handling. Both must be looked at.
  bool failed() const { return err_ != Err::kNone || !errmsg_.empty(); }
  void commit();
  void print_keys();
};

bool Reader::read_line(std::string& line) {
  int lun = unit_;
  if (lun < 0) return false;
  int rc = fortran::uread_line(lun, line);
  if (rc == fortran::kIoNotOpen && lun != 0 && lun != 5 && lun != 6) {
    // An unconnected unit reads fort.N when it exists.
    fortran::OpenSpec spec;
    spec.status = fortran::FileStatus::Old;
    spec.action = fortran::FileAction::Read;
    if (fortran::uopen(lun, spec) == fortran::kIoOk) rc = fortran::uread_line(lun, line);
  }
  // Every failure looks the same to run(), which treats it as an END card; a missing input
  // therefore ends its level quietly.
  return rc == fortran::kIoOk;
}

void Reader::list(const std::string& disp, int indent) {
  std::string l(kCardHead);
  l.append(static_cast<std::size_t>(std::max(indent, 0)), ' ');
  l += disp;
  out(l);
}

void Reader::user_call(const std::string& name) {
  // Eight words hold 32 characters, the largest key size FFSET accepts. The buffer is on the
  // stack, so the routine must not keep the pointer after it returns.
  std::array<int32_t, kKeyBufWords> buf;
  buf.fill(fortran::hollerith("    "));
  fortran::hollerith_pack(name, buf);
  State& s = st();
  if (s.user) s.user(buf.data());
  else if (s.user_c) s.user_c(buf.data());
}

// Runs the user routine for the last starred key once no further card can belong to it. The name
// is taken out and pending_ emptied before the call, so the key is called once; the error count
// can be read through user_call_errors() just during that call.
void Reader::flush_pending() {
  if (!pending_) return;
  std::string name = *pending_;
  pending_.reset();
  g_user_call_errors = pending_errors_;
  pending_errors_ = 0;
  user_call(name);
  g_user_call_errors = 0;
}

void Reader::commit() {
  // All or nothing: one bad value on a card leaves the caller's variable as it was before that
  // card. Earlier cards of the same key stay stored.
  if (failed() || !cur_) {
    store_.clear();
    return;
  }
  for (auto& [pos, w] : store_) cur_->addr[pos - 1] = w;
  store_.clear();
}

// Stores v at p .. p+count-1 after the type check of the current key.
void Reader::put(const Value& v, int64_t count) {
  int32_t w = 0;
  switch (cur_->type) {
    case kInteger:
      if (v.kind == Value::kReal) {
        // A whole number written as a real (1E7, 20.) is taken; a fraction
        // would be cut off without a word.
        if (!(std::fabs(v.r) < 2147483648.0f) || v.r != std::trunc(v.r)) return fail(Err::kType);
        // The test above makes this cast well defined and exact: 20. becomes 20, while 2.5 and
        // anything of magnitude 2**31 or more are refused.
        w = static_cast<int32_t>(v.r);
      } else {
        // Logical words land here as well, so an integer key given ON stores 1 and given OFF
        // stores 0.
        w = v.i;
      }
      break;
    case kReal:
      if (v.kind == Value::kLogical) return fail(Err::kType);
      // Storage is in int32_t words whatever the key's type, so a real passes through as_int. An
      // integer on the card becomes a real first: 5 is stored as 5.0.
      w = v.kind == Value::kInt ? fortran::as_int(static_cast<float>(v.i)) : fortran::as_int(v.r);
      break;
    case kLogical:
      if (v.kind != Value::kLogical) return fail(Err::kType);
      w = fortran::logical(v.i != 0);
      break;
    default:
      // An untyped key keeps the form used on the card: 5 is stored as an integer, 5. as a real,
      // and T as the integer 1.
      w = v.kind == Value::kReal ? fortran::as_int(v.r) : v.i;
      break;
  }
  // The end is checked in 64 bits before anything is stored, so a huge repeat count neither
  // overflows nor fills store_. With length 10 and p_ at 8, 5*0 would end at 12 and is refused
  // with that address.
  int64_t last = p_ + count - 1;
  if (last > cur_->length) return fail(Err::kAddress, last);
  for (int64_t k = 0; k < count; ++k) store_.emplace_back(p_ + k, w);
  p_ += count;
}

// Moves the complete words of the text collected so far into the card's
// values; with final_word the last partial word is blank-padded too.
void Reader::put_text_words(bool final_word) {
  // Text belongs to untyped keys only: in a number it would be a number
  // nobody wrote.
  if (cur_->type != kUntyped) {
    carry_.clear();
    return fail(Err::kType);
  }
  // Ten characters give two full words with two characters left in carry_ while the text runs on,
  // or three words when it has ended. An empty text gives none and leaves p_ alone.
  std::size_t nw = final_word ? (carry_.size() + 3) / 4 : carry_.size() / 4;
  if (nw == 0) return;
  int64_t last = p_ + static_cast<int64_t>(nw) - 1;
  if (last > cur_->length) {
    // Unlike put(), the position moves on even though the words are refused, so a text that
    // continues on later cards stays in step with its own length.
    carry_.erase(0, std::min(carry_.size(), nw * 4));
    p_ += static_cast<int64_t>(nw);
    return fail(Err::kAddress, last);
  }
  for (std::size_t k = 0; k < nw; ++k) {
    std::string_view piece = std::string_view(carry_).substr(k * 4, 4);
    store_.emplace_back(p_ + static_cast<int64_t>(k), fortran::hollerith(piece));
  }
  p_ += static_cast<int64_t>(nw);
  carry_.erase(0, std::min(carry_.size(), nw * 4));
}

// A quoted text; the scanner stands after the opening delimiter. A text not
// closed on its card runs to the card's last column and continues on the next.
void Reader::text(Scanner& s) {
  // There is no escape for the delimiter. 'AB''CD' is two texts, and the second starts on a new
  // word.
  std::size_t close = s.c.find(delim_, static_cast<std::size_t>(s.i));
  const std::size_t from = static_cast<std::size_t>(s.i);
  // The opening delimiter is shown if there is one on this card; a continued text starts at column
  // one without it. item_ must be set before put_text_words(), which may record it as the
  // mismatch.
  item_ = (from > 0 && s.c[from - 1] == delim_ ? std::string(1, delim_) : std::string()) +
          std::string(fortran::trim(s.c.substr(from, close == std::string::npos ? std::string::npos : close - from)));
  if (close != std::string::npos) item_ += delim_;
  if (close == std::string::npos) {
    // Trailing blanks up to the card length belong to the text. On an 80-column card with the
    // delimiter in column 11, 69 characters follow: 17 words are stored and one character waits in
    // carry_ for the next card.
    carry_.append(s.c, static_cast<std::size_t>(s.i), std::string::npos);
    s.i = s.n();
    text_open_ = true;
    put_text_words(false);
    return;
  }
  carry_.append(s.c, static_cast<std::size_t>(s.i), close - static_cast<std::size_t>(s.i));
  s.i = static_cast<int>(close) + 1;
  text_open_ = false;
  put_text_words(true);
  carry_.clear();
}

// A value token for '=' and '*': a number or a logical.
bool Reader::value(Scanner&, const Token& t, Value& v) {
  if (t.kind == Token::kInt) {
    if (t.bad) return false;
    v = {Value::kInt, t.i, 0.0f};
    return true;
  }
  if (t.kind == Token::kReal) {
    if (t.bad) return false;
    v = {Value::kReal, 0, t.r};
    return true;
  }
  if (t.kind == Token::kLogical) {
    v = {Value::kLogical, t.i, 0.0f};
    return true;
  }
  // Words, special characters and unrepresentable numbers end here, and the caller reports a
  // syntax error. A repeated text such as 3*'AB' is refused this way.
  return false;
}

// Reads the rest of a card as values in the forms v, n*v, n=v, n=m*v and n='text', where n= sets
// the position. With "3=2*7 9" p_ goes to 3, 7 is stored at 3 and 4, and 9 at 5. Scanning stops at
// the first error. key_card is true when a key opened the card, which turns on the checks after
// the loop.
void Reader::items(Scanner& s, bool key_card) {
  bool any = false;
  std::string word;  // the first word of the card, when it is no value
  auto written = [&s](const Token& t) { return s.disp.substr(static_cast<std::size_t>(t.pos), static_cast<std::size_t>(t.len)); };
  while (!failed()) {
    Token t = s.next();
    if (t.kind == Token::kEnd) break;
    if (t.kind == Token::kWord) {
      // After values a word is an in-line comment; an untyped key takes
      // texts, which are quoted, so there a word is a text without quotes.
      // Letters right after a number are its unit or suffix (10cm, 2D).
      if (word.empty()) word = written(t);
      const unsigned char before = t.pos > 0 ? static_cast<unsigned char>(s.c[static_cast<std::size_t>(t.pos) - 1]) : ' ';
      if (cur_->type == kUntyped && !is_digit(before) && before != '.') {
        item_ = "THE WORD " + written(t);
        fail(Err::kType);
      }
      continue;
    }
    if (t.kind == Token::kSpecial) {
      // Other special characters merely separate, so (1,2) gives 1 and 2.
      if (t.ch != delim_) continue;
      any = true;
      text(s);
      continue;
    }
    any = true;
    item_ = written(t);
    if (t.kind == Token::kLogical) {
      put({Value::kLogical, t.i, 0.0f}, 1);
      continue;
    }
    if (t.bad) {
      fail(Err::kSyntax);
      break;
    }
    // Look past blanks for '=' or '*'.
    int save = s.i;
    s.skip_blanks();
    char nx = s.i < s.n() ? s.c[s.i] : ' ';
    if (t.kind == Token::kReal) {
      if (nx == '=' || nx == '*') {
        fail(Err::kSyntax);  // positions and repeat counts are integers
        break;
      }
      s.i = save;
      put({Value::kReal, 0, t.r}, 1);
      continue;
    }
    if (nx != '=' && nx != '*') {
      s.i = save;
      put({Value::kInt, t.i, 0.0f}, 1);
      continue;
    }
    ++s.i;
    int64_t n = t.i;
    // Positions start at 1 and a repeat count has to store something, so zero and negative numbers
    // are refused for both.
    if (n < 1) {
      fail(Err::kSyntax);
      break;
    }
    if (nx == '=') {
      if (n > cur_->length) {
        fail(Err::kAddress, n);
        break;
      }
      p_ = n;
      s.skip_blanks();
      Token v = s.next();
      if (v.kind == Token::kSpecial && v.ch == delim_) {
        text(s);
        continue;
      }
      if (v.kind == Token::kInt && !v.bad) {
        // An integer after n= may be the value itself or a repeat count, which the next sign
        // decides. A second '=' is refused.
        int save2 = s.i;
        s.skip_blanks();
        if (s.i < s.n() && s.c[s.i] == '*') {
          ++s.i;
          if (v.i < 1) {
            fail(Err::kSyntax);
            break;
          }
          // From here n is the repeat count; the position is already in p_.
          n = v.i;
          s.skip_blanks();
          Token r = s.next();
          Value val;
          if (!value(s, r, val)) {
            fail(Err::kSyntax);
            break;
          }
          // Set to the value rather than the count, so that a type mismatch names what was
          // refused.
          item_ = written(r);
          put(val, n);
          continue;
        }
        if (s.i < s.n() && s.c[s.i] == '=') {
          fail(Err::kSyntax);
          break;
        }
        s.i = save2;
      }
      Value val;
      if (!value(s, v, val)) {
        fail(Err::kSyntax);
        break;
      }
      item_ = written(v);
      put(val, 1);
      continue;
    }
    // n*v
    s.skip_blanks();
    Token r = s.next();
    Value val;
    if (!value(s, r, val)) {
      fail(Err::kSyntax);
      break;
    }
    item_ = written(r);
    put(val, n);
  }
  if (key_card && !any && !word.empty() && !failed()) {
    // Words alone are no comment on values: a value that is not one.
    item_ = "THE WORD " + word;
    fail(Err::kType);
  }
  if (key_card && !any && !failed()) {
    // A key alone: its default value.
    switch (cur_->type) {
      // Naming a key switches it on: 1.0 for a real key, true for a logical one, and the integer 1
      // for integer and untyped keys.
      case kReal: put({Value::kReal, 0, 1.0f}, 1); break;
      case kLogical: put({Value::kLogical, 1, 0.0f}, 1); break;
      default: put({Value::kInt, 1, 0.0f}, 1); break;
    }
  }
}

// min and max bound the length of the accepted abbreviations: NOLI, NOLIS and NOLIST all match,
// NOL does not.
struct SysKey {
  std::string_view name;
  int min, max;
};
constexpr std::array<SysKey, 8> kSysKeys{{{"LIST", 4, 4},
                                          {"NOLIST", 4, 6},
                                          {"READ", 4, 4},
                                          {"WRITE", 4, 5},
                                          {"END", 3, 3},
                                          {"STOP", 4, 4},
                                          {"HOLL", 4, 4},
                                          {"KEYS", 4, 4}}};

// The system key a word (upper case) stands for, or -1.
int system_index(std::string_view w, int nchkey) {
  int l = static_cast<int>(w.size());
  for (int k = 0; k < static_cast<int>(kSysKeys.size()); ++k) {
    const SysKey& s = kSysKeys[k];
    if (l >= s.min && l <= s.max && s.name.substr(0, l) == w) return k;
    // A word longer than the key size is matched on its leading characters, as user keys are. With
    // nchkey 4 STOPPED means STOP; with nchkey 8 it is left for a user key.
    if (l > s.max && l > nchkey && w.substr(0, s.max) == s.name.substr(0, s.max)) return k;
  }
  return -1;
}

bool Reader::system_key(Scanner& s, std::string_view word, bool starred, int& indent) {
  int k = system_index(word, st().nchkey);
  if (k < 0) return false;
  // The waiting user routine runs before the system key acts, so it still sees the old output
  // unit. Clearing cur_ afterwards means values can no longer continue a key across a system card.
  flush_pending();
  cur_.reset();
  std::string_view name = kSysKeys[k].name;
  if (name == "LIST") {
    listing_ = true;
    if (!st().title_done) {
      st().title_done = true;
      out("1           USER'S DIRECTIVES TO RUN THIS JOB");
      out("            ----------------------------------");
      out("");
      out("");
    }
  } else if (name == "NOLIST") {
    listing_ = false;
  } else if (name == "READ" || name == "WRITE") {
    Token t = s.next();
    if (t.kind != Token::kInt || t.bad) {
      errmsg_ = "KEY 'READ'/'WRITE' MUST BE FOLLOWED BY AN INTEGER";
    } else if (name == "READ") {
      if (t.i < -99 || t.i > 99) {
        errmsg_ = fortran::format("LUN", fortran::I(12, t.i), " FOR 'READ'/'WRITE' OUT OF RANGE");
      } else if (static_cast<int>(stack_.size()) >= kMaxDepth) {
        errmsg_ = fortran::format("CAN'T READ FROM UNIT ", fortran::I(3, t.i), " BECAUSE OF STACK OVERFLOW");
      } else if (t.i < 0) {
        out(fortran::format(" FFGO  --- UNSET USER READ ROUTINE - UNIT ", fortran::I(3, t.i), " SKIPPED."));
      } else {
        stack_.push_back(unit_);
        unit_ = t.i;
        // The caller's indent changes with the level, so the READ card is listed with the input it
        // opens, and END with the input it returns to.
        ++indent;
      }
    } else {
      // The new unit takes effect at once, including for the listing of the WRITE card itself, and
      // it remains set for later FFGO calls.
      if (t.i < 0 || t.i > 99)
        errmsg_ = fortran::format("LUN", fortran::I(12, t.i), " FOR 'READ'/'WRITE' OUT OF RANGE");
      else
        st().lout = t.i;
    }
  } else if (name == "END") {
    // END goes back one READ level and stops the run when there is none. STOP below ends the run
    // from any depth.
    if (!stack_.empty()) {
      unit_ = stack_.back();
      stack_.pop_back();
      --indent;
    } else {
      stopped_ = true;
    }
  } else if (name == "STOP") {
    stopped_ = true;
  } else if (name == "HOLL") {
    Token t = s.next();
    if (t.kind == Token::kSpecial && t.ch != '*' && t.ch != '=')
      delim_ = t.ch;
    else
      errmsg_ = "KEY 'HOLL' MUST BE FOLLOWED BY SPECIAL CHARACTER NEITHER * NOR =";
  } else if (name == "KEYS") {
    keys_wanted_ = true;
  }
  // A system key has no continuation cards, so its call need not wait. The routine gets the full
  // table name cut or padded to the key size, not the abbreviation from the card.
  if (starred) user_call(key_name(name, st().nchkey));
  return true;
}

void Reader::card(const std::string& raw) {
  State& S = st();
  // Padding to a fixed width gives open texts a defined last column. Columns past the card length
  // are ignored.
  std::string c = fortran::fixed(raw, static_cast<std::size_t>(S.linput));
  std::string disp = c;
  err_ = Err::kNone;
  errmsg_.clear();
  store_.clear();
  item_.clear();
  mismatch_.clear();
  int indent = static_cast<int>(stack_.size()) + 2;
  Scanner s(c, disp);
  bool continues = false;  // the card belongs to the starred key waiting for its call

  // Each way out of this function goes through here once. Values are committed first, then the
  // card is listed if asked for or if it failed, and a failure adds one to FFFLAG, so FFFLAG
  // counts refused cards since FFINIT.
  auto finish = [&] {
    commit();
    bool bad = failed();
    // Counts only cards that belong to the starred key still waiting, so an unknown key in between
    // is not charged to it.
    if (bad && continues && pending_) ++pending_errors_;
    if (listing_ || bad) list(disp, indent);
    if (bad) {
      std::string m;
      switch (err_) {
        case Err::kSyntax: m = "SYNTAX ERROR"; break;
        case Err::kType: m = mismatch_message(); break;
        case Err::kAddress: m = fortran::format("ADDRESS", fortran::I(12, err_addr_), " OUT OF RANGE"); break;
        default: m = errmsg_; break;
      }
      out(std::string(kErrHead) + m);
      FFCOMM.FFFLAG += 1.0f;
    }
  };

  if (text_open_) {
    // The text of the previous card goes on, unless the card is END or STOP.
    continues = true;
    // Either word must start in column one and be followed by a blank; case does not matter. End
    // of input arrives as an END card, so it closes an open text too.
    std::string head = upper_ascii(c.substr(0, 5));
    bool is_end = head.compare(0, 4, "END ") == 0, is_stop = head == "STOP ";
    if (!is_end && !is_stop) {
      text(s);
      // Once the text has closed, the rest of the card is read as further values of the same key.
      if (!text_open_) items(s, false);
      finish();
      return;
    }
    text_open_ = false;
    carry_.clear();
    store_.clear();
    errmsg_ = is_end ? "SECOND DELIMITER NOT FOUND. SCAN TERMINATED BY 'END'"
                     : "SECOND DELIMITER NOT FOUND. SCAN TERMINATED BY 'STOP'";
    // Counted for the key whose text it was: END and STOP call it at once.
    if (pending_) ++pending_errors_;
  }

  Token t = s.next();
  if (t.kind == Token::kEnd) {  // blank card
    finish();
    return;
  }
  bool starred = false;
  if (t.kind == Token::kSpecial && t.ch == '*') {
    if (!is_letter(s.at(s.i))) {  // "* ..." and "**": comment
      finish();
      return;
    }
    starred = true;
    // The star takes the place of one blank of indentation, so starred and plain keys line up in
    // the listing.
    --indent;
    t = s.next();
    // Without this *ON would be read as a logical value. A user key with such a name can be
    // reached just through the star.
    t.kind = Token::kWord;  // a starred word is always a key
  }
  if (t.kind == Token::kWord) {
    std::string_view w = std::string_view(c).substr(t.pos, t.len);
    if (!starred && t.len == 1 && up(w[0]) == 'C') {  // comment card
      finish();
      return;
    }
    for (int k = t.pos; k < t.pos + t.len; ++k) disp[k] = up(disp[k]);
    std::string word = upper_ascii(w);
    // The message is set aside because system_key() reports through errmsg_ too. It is put back
    // afterwards, so an END that cut off a text still acts as END but is listed as an error.
    // pending_ is empty by then, so finish() does not count that card twice.
    bool keep_msg = !errmsg_.empty();
    std::string msg = errmsg_;
    errmsg_.clear();
    // System keys are tried first and therefore hide user keys with a matching name.
    if (system_key(s, word, starred, indent)) {
      if (keep_msg) errmsg_ = msg;  // the unterminated text
      finish();
      return;
    }
    if (keep_msg) errmsg_ = msg;
    const Key* k = find_key(key_name(word, S.nchkey));
    if (!k) {
      if (errmsg_.empty()) errmsg_ = "COMMAND NOT FOUND IN DICTIONARY";
      finish();
      return;
    }
    // Copied before flush_pending(), because the user routine may call FFKEY and move the list
    // that k points into.
    Key key = *k;
    flush_pending();
    cur_ = key;
    p_ = 1;
    if (starred) {
      // Set after the flush above, so this key's call waits for the next known key or system card,
      // when its continuation values are stored.
      pending_ = key.name;
      pending_errors_ = 0;
      continues = true;
    }
    items(s, true);
    finish();
    return;
  }
  // A value first: the card continues the current key.
  if (!cur_) {
    if (errmsg_.empty()) errmsg_ = "DECK CANNOT START BY A CONTINUATION CARD";
    finish();
    return;
  }
  // Goes back to the first token so that items() reads it again as a value.
  s.i = t.pos;
  continues = true;
  items(s, false);
  finish();
}

// The card's key, what it takes and the value it was given, on the line of
// the type mismatch.
std::string Reader::mismatch_message() const {
  std::string m = "TYPE MISMATCH OF KEY DECLARATION AND VALUE";
  // A mismatch on an integer key ENER given 2.5 ends in "ENER TAKES INTEGERS, NOT 2.5".
  if (!cur_ || mismatch_.empty()) return m;
  const char* takes = cur_->type == kInteger ? "INTEGERS"
                      : cur_->type == kReal  ? "NUMBERS"
                      : cur_->type == kLogical ? "LOGICALS (T, F, ON, OFF)"
                                               : "NUMBERS, LOGICALS AND QUOTED TEXTS";
  return m + ": " + std::string(fortran::trim(cur_->name)) + " TAKES " + takes + ", NOT " + mismatch_;
}

void Reader::print_keys() {
  int nch = st().nchkey;
  auto block = [&](std::string_view title, const std::vector<std::string>& names) {
    std::string line = fortran::fixed(title, 28);
    bool any = false;
    for (const std::string& n : names) {
      // Names start in column 29 and take nch + 1 columns. With key size 4, 17 of them end at
      // column 113 and the next would reach 118, so it goes to a new line.
      if (any && static_cast<int>(line.size()) + nch + 1 > kListWidth) {
        out(fortran::trim(line));
        line.assign(28, ' ');
      }
      line += fortran::fixed(n, static_cast<std::size_t>(nch + 1));
      any = true;
    }
    out(fortran::trim(line));
  };
  std::vector<std::string> sys, user;
  for (const SysKey& k : kSysKeys) sys.emplace_back(k.name.substr(0, std::min<std::size_t>(k.name.size(), nch)));
  for (const Key& k : st().keys) user.push_back(k.name);
  out("");
  out("");
  block(" FFREAD KEYWORDS", sys);
  out("");
  block(" USER   KEYWORDS", user);
}

void Reader::run() {
  State& S = st();
  unit_ = S.linp;
  if (unit_ < 0) {
    out(fortran::format(" FFGO  --- UNSET USER READ ROUTINE - UNIT ", fortran::I(3, unit_), " SKIPPED."));
    return;
  }
  std::string line;
  while (!stopped_) {
    // At the end of a unit opened by READ this returns to the unit that opened it; at the bottom
    // level it stops the run. The made-up card is listed like a real one.
    if (unit_ < 0 || !read_line(line)) line = "END";  // end of file acts as END
    card(line);
  }
  flush_pending();
  if (keys_wanted_) print_keys();
}

}  // namespace

int key_count() { return static_cast<int>(st().keys.size()); }

// Meant to be called from inside the user routine of a starred key; at other times it gives 0.
int user_call_errors() { return g_user_call_errors; }

// Gives -1 for a name that is not registered.
int key_type(std::string_view key) {
  const Key* k = find_key(key_name(key, st().nchkey));
  return k ? k->type : -1;
}

}  // namespace ffread

using ffread::st;

void FFUSER(int32_t*) {}

// Resets keys, options and user routines, so all of them have to be set again after it. nw = 0
// reuses the last valid size. The smallest accepted size is 47, the fixed words plus one
// four-character key. The output unit is reset first, so the message below goes to unit 6.
void FFINIT(int nw) {
  auto& s = st();
  s.lout = 6;
  s.linp = 5;
  int size = nw;
  if (nw == 0) {
    size = s.nw_default;
  } else if (nw - ffread::kOverhead < ffread::words_per_key(4)) {
    ffread::out(fortran::format(" FFINIT --- INVALID PARAMETER NW =", fortran::I(12, nw), " - DEFAULT ASSUMED"));
    size = ffread::kDefaultWords;
  } else {
    s.nw_default = nw;
  }
  s.nw = size;
  s.keys.clear();
  s.nchkey = 4;
  s.linput = 80;
  s.user = nullptr;
  s.user_c = nullptr;
  s.title_done = false;
  FFCOMM.FFFLAG = 0.0f;
}

void FFSET(std::string_view chopt, int ival) {
  auto& s = st();
  std::string opt = fortran::fixed(chopt, 4);
  if (opt == "SIZE") {
    // Registered names were padded to the old size and would no longer match, so the size is fixed
    // once a key exists.
    if (!s.keys.empty())
      ffread::out(" FFSET  --- INVALID STATE FOR OPTION 'SIZE' - IGNORED");
    else if (ival < 4 || ival > 32)
      ffread::out(fortran::format(" FFSET  --- INVALID VALUE", fortran::I(12, ival), " FOR KEY SIZE - NOT CHANGED"));
    else
      s.nchkey = ival;
  } else if (opt == "LENG") {
    if (ival < 72 || ival > 132)
      ffread::out(fortran::format(" FFSET  --- INVALID VALUE", fortran::I(12, ival), " FOR CARD LENGTH - NOT CHANGED"));
    else
      s.linput = ival;
  } else if (opt == "LINP") {
    // Negative units can be set, but FFGO then prints a message and reads nothing.
    if (ival < -99 || ival > 99)
      ffread::out(fortran::format(" FFSET  --- INVALID LUN", fortran::I(12, ival), " FOR ", "INPUT", " - NOT CHANGED"));
    else
      s.linp = ival;
  } else if (opt == "LOUT") {
    if (ival < 0 || ival > 99)
      ffread::out(fortran::format(" FFSET  --- INVALID LUN", fortran::I(12, ival), " FOR ", "OUTPUT", " - NOT CHANGED"));
    else
      s.lout = ival;
  } else {
    ffread::out(" FFSET  --- UNRECOGNIZED OPTION '" + opt + "' - TRY AGAIN");
  }
}

// An unknown option leaves ival as the caller set it.
void FFGET(std::string_view chopt, int& ival) {
  auto& s = st();
  std::string opt = fortran::fixed(chopt, 4);
  if (opt == "LENG") ival = s.linput;
  else if (opt == "LINP") ival = s.linp;
  else if (opt == "LOUT") ival = s.lout;
  else if (opt == "NBIT") ival = 32;
  else if (opt == "NCHW") ival = 4;
  else if (opt == "NBCH") ival = 8;
  else if (opt == "NCHK") ival = s.nchkey;
  else ffread::out(" FFGET  --- UNRECOGNIZED OPTION '" + opt + "' - TRY AGAIN");
}

void FFKEY(std::string_view key, int32_t* addr, int length, std::string_view chtype) {
  auto& s = st();
  std::string name = ffread::key_name(key, s.nchkey);
  std::string shown(fortran::trim(name));
  if (length <= 0) {
    ffread::out(" FFKEY  --- INVALID LENGTH FOR '" + shown + "' - TRY AGAIN");
    return;
  }
  if (!addr) {
    ffread::out(" FFKEY  --- INVALID ADDRESS FOR '" + shown + "' - TRY AGAIN");
    return;
  }
  auto it = std::lower_bound(s.keys.begin(), s.keys.end(), name,
                             [](const ffread::Key& k, const std::string& n) { return k.name < n; });
  if (it != s.keys.end() && it->name == name) {
    ffread::out(" FFKEY  --- REPEATED DEFINITION OF '" + shown + "' - CALL IGNORED");
    return;
  }
  int per = ffread::words_per_key(s.nchkey);
  // With 500 words and key size 4 there are 457 words at 4 each: key 114 fits, key 115 would need
  // 460 and is refused.
  if ((static_cast<int64_t>(s.keys.size()) + 1) * per > s.nw - ffread::kOverhead) {
    ffread::out(" FFKEY  --- NO SPACE TO DEFINE '" + shown + "' - CALL IGNORED");
    return;
  }
  std::string_view t4 = chtype.substr(0, std::min<std::size_t>(4, chtype.size()));
  // Four upper-case letters decide the type; any other text, lower case included, makes the key
  // untyped, the one type that accepts quoted texts.
  int type = t4 == "INTE" ? ffread::kInteger : t4 == "REAL" ? ffread::kReal : t4 == "LOGI" ? ffread::kLogical : ffread::kUntyped;
  // The iterator from the search above is still valid, as nothing has changed the list since, and
  // inserting there keeps the names sorted.
  s.keys.insert(it, ffread::Key{name, addr, length, type});
}

// The pointer type does not select the key's type; chtype does that here as well.
void FFKEY(std::string_view key, float* addr, int length, std::string_view chtype) {
  FFKEY(key, reinterpret_cast<int32_t*>(addr), length, chtype);
}

// Setting one kind of routine clears the other, so the latest call decides which is used.
void FFUSET(FFUserRoutine routine) {
  st().user = routine;
  st().user_c = nullptr;
}

void FFUSET(FFUserRoutineC routine) {
  st().user_c = routine;
  st().user = nullptr;
}

void FFGO() {
  if (st().keys.empty()) {
    ffread::out(" FFGO  --- NO KEYS ARE CURRENTLY DEFINED.");
    ffread::out("           YOU MUST BE JOKING!");
    return;
  }
  // A fresh Reader for each call: listing is off, the delimiter is the apostrophe again and no key
  // is current, whatever an earlier run left behind.
  ffread::Reader r;
  r.run();
}
