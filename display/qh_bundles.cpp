// The attribute bundles of the event display.
#include "display/qh_bundles.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <vector>

#include "display/display.hpp"
#include "display/qh_bundle_table.hpp"
#include "bridges/phigs_bridge.hpp"
#include "fortran/fortran.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kuip/cmdargs.hpp"
#include "fortran/job_state.hpp"

using qhbundles::Fill;
using qhbundles::Line;
using qhbundles::Marker;
using qhbundles::Text;

namespace {

template <class T, size_t N>
std::vector<T> table_of(const T (&init)[N]) {
  return std::vector<T>(init, init + N);
}

std::vector<Line> gLines = table_of(qhbundles::kInitialLines);
std::vector<Marker> gMarkers = table_of(qhbundles::kInitialMarkers);
std::vector<Text> gTexts = table_of(qhbundles::kInitialTexts);
std::vector<Fill> gFills = table_of(qhbundles::kInitialFills);
std::vector<Line> gLines0 = gLines;
std::vector<Marker> gMarkers0 = gMarkers;
std::vector<Text> gTexts0 = gTexts;
std::vector<Fill> gFills0 = gFills;
qhbundles::Applied gApplied;
bool gColour = false;

const char* const kLineWords[] = {"SOLID", "DASH", "DOT", "DASHDOT"};
const char* const kMarkWords[] = {"POINT", "PLUS", "AST", "OMARK", "XMARK"};
const char* const kPrecWords[] = {"STRING", "CHARACT", "STROKE"};
const char* const kStyleWords[] = {"HOLLOW", "SOLID", "PATTERN", "HATCH"};

std::string key15(const std::string& s) {
  std::string k = s.substr(0, 15);
  k.resize(15, ' ');
  for (char& c : k)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return k;
}
std::string trimmed(const std::string& s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}
std::string padded(const std::string& s, size_t n) {
  std::string r = s.substr(0, n);
  r.resize(n, ' ');
  return r;
}

// Whether s, as 15 upper-case characters blank-padded, is the key k.
bool same15(const std::string& s, const std::string& k) {
  for (size_t i = 0; i < 15; ++i) {
    char c = i < s.size() ? s[i] : ' ';
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c != k[i]) return false;
  }
  return true;
}

// Slot (1-based) of name in a table: abbreviations for 1 to 4 characters.
// The drawing asks for the same few bundles over and over: the last slots
// found, each checked against its table before it is used. The tables'
// names never change (only whole tables are put back), so a slot found is
// the first of its name.
struct Found {
  const void* table = nullptr;
  size_t size = 0;
  bool by_abbrev = false;
  std::string key;
  int slot = 0;
};
template <class T>
int find_in(const std::vector<T>& t, const std::string& name, bool by_abbrev) {
  static std::array<Found, 8> found;
  static size_t next = 0;
  const std::string k = key15(name);
  for (const Found& f : found)
    if (f.table == t.data() && f.size == t.size() && f.by_abbrev == by_abbrev && f.key == k &&
        same15(by_abbrev ? t[f.slot - 1].abbrev : t[f.slot - 1].name, k))
      return f.slot;
  for (size_t i = 0; i < t.size(); ++i)
    if (same15(by_abbrev ? t[i].abbrev : t[i].name, k)) {
      found[next] = {t.data(), t.size(), by_abbrev, k, int(i) + 1};
      next = (next + 1) % found.size();
      return int(i) + 1;
    }
  int ipos = 0;
  QHLOCT(name, nullptr, 0, ipos);  // the message of a name not there
  return ipos;
}
template <class T>
int find(const std::vector<T>& t, const std::string& name) {
  return find_in(t, name, trimmed(name).size() <= 4);
}

int shown_colour(int c) { return gColour ? c : (c == 0 ? 0 : 1); }

bool structure_open() {
  int status = 0;
  PQSTRS(status);
  return status != 0;
}

// Position (1-based) of word among words, 0 when not there.
template <size_t N>
int word_position(const std::string& w, const char* const (&words)[N]) {
  std::string k = key15(w);
  for (size_t i = 0; i < N; ++i)
    if (key15(words[i]) == k) return int(i) + 1;
  return 0;
}

std::string word8(const char* w) { return padded(w, 7); }

}  // namespace

void QHLOCT(const std::string& name, const std::string* list, int n, int& ipos) {
  ipos = 0;
  const std::string k = key15(name);
  for (int i = 0; i < n; ++i)
    if (same15(list[i], k)) {
      ipos = i + 1;
      return;
    }
  REPORT("QHLOCT", 1, Severity::warning, "String not found .... " + name);
}

void QHAMPI() {
  gLines0 = gLines;
  gMarkers0 = gMarkers;
  gTexts0 = gTexts;
  gFills0 = gFills;
}

void QHAMPP(int unit) {
  using fortran::A;
  using fortran::F;
  using fortran::I;
  auto put = [unit](const std::string& s) { fortran::uwrite_line(unit, s); };
  for (size_t i = 0; i < gLines.size(); ++i) {
    const Line &b = gLines[i], &o = gLines0[i];
    if (b.type != o.type || b.width != o.width || b.colour != o.colour)
      put(fortran::format(" set/line ", A(padded(b.name, 15)), " ", A(word8(kLineWords[b.type - 1])), " ",
                          F(8, 1, b.width), I(4, b.colour)));
  }
  for (size_t i = 0; i < gMarkers.size(); ++i) {
    const Marker &b = gMarkers[i], &o = gMarkers0[i];
    if (b.type != o.type || b.size != o.size || b.colour != o.colour)
      put(fortran::format(" set/mark ", A(padded(b.name, 15)), " ", A(word8(kMarkWords[b.type - 1])), " ",
                          F(8, 1, b.size), I(4, b.colour)));
  }
  for (size_t i = 0; i < gTexts.size(); ++i) {
    const Text &b = gTexts[i], &o = gTexts0[i];
    if (b.font != o.font || b.prec != o.prec || b.height != o.height || b.expn != o.expn || b.spac != o.spac ||
        b.colour != o.colour)
      put(fortran::format(" set/text ", A(padded(b.name, 15)), " ", I(4, b.font), " ",
                          A(word8(kPrecWords[b.prec])), " ", F(8, 2, b.expn), F(8, 2, b.spac), I(4, b.colour),
                          F(8, 2, b.height)));
  }
  for (size_t i = 0; i < gFills.size(); ++i) {
    const Fill &b = gFills[i], &o = gFills0[i];
    if (b.style != o.style || b.index != o.index || b.colour != o.colour)
      put(fortran::format(" set/filla ", A(padded(b.name, 15)), " ", A(word8(kStyleWords[b.style])), " ",
                          I(4, b.index), I(4, b.colour)));
  }
}

namespace {
template <class T>
void reset_matching(std::vector<T>& t, const std::vector<T>& t0, const std::string& name) {
  std::string up = name;
  for (char& c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
  std::string n = trimmed(up);
  for (size_t i = 0; i < t.size(); ++i) {
    std::string ab = trimmed(key15(t[i].abbrev));
    bool hit = (!n.empty() && n[0] == '*') || trimmed(padded(n, 4)) == ab || n == trimmed(key15(t[i].name));
    if (hit) t[i] = t0[i];
  }
}
}  // namespace

void QHAMPR(const std::string& name, const std::string& kind) {
  char k = kind.empty() ? ' ' : char(std::toupper(static_cast<unsigned char>(kind[0])));
  if (k == 'L') reset_matching(gLines, gLines0, name);
  if (k == 'M') reset_matching(gMarkers, gMarkers0, name);
  if (k == 'T') reset_matching(gTexts, gTexts0, name);
  if (k == 'F') reset_matching(gFills, gFills0, name);
}

void QHSPLR(const std::string& name, int ltype, float width, int colour, int& ierr) {
  int i = find(gLines, name);
  ierr = i == 0 ? 1 : 0;
  if (i != 0) {
    gLines[i - 1].type = ltype;
    gLines[i - 1].width = width;
    gLines[i - 1].colour = colour;
  }
  std::cout << " QHSPLR:  " << name << " " << i << " " << colour << std::endl;
}

void QHSPMR(const std::string& name, int mtype, float size, int colour, int& ierr) {
  int i = find(gMarkers, name);
  ierr = i == 0 ? 1 : 0;
  if (i != 0) gMarkers[i - 1] = {gMarkers[i - 1].name, gMarkers[i - 1].abbrev, mtype, size, colour};
}

void QHSTXR(const std::string& name, int font, int prec, float expn, float spac, int colour, float height, int& ierr) {
  int i = find(gTexts, name);
  ierr = i == 0 ? 1 : 0;
  if (i != 0)
    gTexts[i - 1] = {gTexts[i - 1].name, gTexts[i - 1].abbrev, font, prec, height, expn, spac, colour};
}

void QHSFAR(const std::string& name, int style, int index, int colour, int& ierr) {
  int i = find(gFills, name);
  ierr = i == 0 ? 1 : 0;
  if (i != 0) gFills[i - 1] = {gFills[i - 1].name, gFills[i - 1].abbrev, style, index, colour};
}

void QHQPLR(const std::string& name, int& ltype, float& width, int& colour, int& ierr) {
  int i = find(gLines, name);
  ierr = i == 0 ? 1 : 0;
  if (i == 0) return;
  ltype = gLines[i - 1].type, width = gLines[i - 1].width, colour = gLines[i - 1].colour;
}

void QHQPMR(const std::string& name, int& mtype, float& size, int& colour, int& ierr) {
  int i = find(gMarkers, name);
  ierr = i == 0 ? 1 : 0;
  if (i == 0) return;
  mtype = gMarkers[i - 1].type, size = gMarkers[i - 1].size, colour = gMarkers[i - 1].colour;
}

void QHQTXR(const std::string& name, int& font, int& prec, float& expn, float& spac, int& colour, float& height,
            int& ierr) {
  int i = find(gTexts, name);
  ierr = i == 0 ? 1 : 0;
  if (i == 0) return;
  const Text& t = gTexts[i - 1];
  font = t.font, prec = t.prec, expn = t.expn, spac = t.spac, colour = t.colour, height = t.height;
}

void QHQFAR(const std::string& name, int& style, int& index, int& colour, int& ierr) {
  int i = find(gFills, name);
  ierr = i == 0 ? 1 : 0;
  if (i == 0) return;
  style = gFills[i - 1].style, index = gFills[i - 1].index, colour = gFills[i - 1].colour;
}

void QHSPLT(const std::string& name, int& ierr) {
  int i = find(gLines, name);
  ierr = i == 0 ? 1 : 0;
  if (i == 0) return;
  qhbundles::Applied& a = gApplied;
  a.lntype = gLines[i - 1].type, a.lnwdsc = gLines[i - 1].width, a.lncoli = shown_colour(gLines[i - 1].colour);
  if (!structure_open()) return;
  PSLWSC(a.lnwdsc);
  PSLN(a.lntype);
  PSPLCI(a.lncoli);
}

void QHSPMT(const std::string& name, int& ierr) {
  int i = find(gMarkers, name);
  ierr = i == 0 ? 1 : 0;
  if (i == 0) return;
  qhbundles::Applied& a = gApplied;
  a.mktype = -gMarkers[i - 1].type, a.mkszsc = 5.0f * gMarkers[i - 1].size;
  a.mkcoli = shown_colour(gMarkers[i - 1].colour);
  if (!structure_open()) return;
  // The bridge has no marker-type entry: the size and colour reach it.
  PSMKSC(a.mkszsc);
  PSPMCI(a.mkcoli);
}

void QHSTXT(const std::string& name, int& ierr) {
  int i = find(gTexts, name);
  ierr = i == 0 ? 1 : 0;
  if (i == 0) return;
  const Text& t = gTexts[i - 1];
  qhbundles::Applied& a = gApplied;
  a.txfont = t.font, a.txprec = t.prec, a.txcoli = shown_colour(t.colour);
  a.txexpn = t.expn, a.txspac = t.spac, a.txhght = t.height;
  if (!structure_open()) return;
  PSTXCI(a.txcoli);
  PSCHH(a.txhght);
}

void QHSFAT(const std::string& name, int& ierr) {
  int i = find(gFills, name);
  ierr = i == 0 ? 1 : 0;
  if (i == 0) return;
  qhbundles::Applied& a = gApplied;
  a.faints = gFills[i - 1].style, a.fastyi = gFills[i - 1].index, a.facoli = shown_colour(gFills[i - 1].colour);
  if (!structure_open()) return;
  PSICI(a.facoli);
}

void QHQMPL(int& n) { n = int(gLines.size()); }
void QHQMPM(int& n) { n = int(gMarkers.size()); }
void QHQMTX(int& n) { n = int(gTexts.size()); }
void QHQMFA(int& n) { n = int(gFills.size()); }

namespace {
// The name and abbreviation entries of one table: by slot, and the one from
// the other (each looked up in its own column whatever its length).
template <class T>
void slot_name(const std::vector<T>& t, int slot, std::string& name, int& ierr) {
  ierr = slot < 1 || slot > int(t.size()) ? 1 : 0;
  if (ierr == 0) name = padded(t[slot - 1].name, 15);
}
template <class T>
void slot_abbrev(const std::vector<T>& t, int slot, std::string& abbrev, int& ierr) {
  ierr = slot < 1 || slot > int(t.size()) ? 1 : 0;
  if (ierr == 0) abbrev = padded(t[slot - 1].abbrev, 4);
}
template <class T>
void abbrev_of(const std::vector<T>& t, const std::string& name, std::string& abbrev, int& ierr) {
  int i = find_in(t, name, false);
  ierr = i == 0 ? 1 : 0;
  abbrev = i == 0 ? std::string(4, ' ') : padded(t[i - 1].abbrev, 4);
}
template <class T>
void name_of(const std::vector<T>& t, const std::string& abbrev, std::string& name, int& ierr) {
  int i = find_in(t, abbrev, true);
  ierr = i == 0 ? 1 : 0;
  name = i == 0 ? std::string(15, ' ') : padded(t[i - 1].name, 15);
}
}  // namespace

void QHQPLN(int slot, std::string& name, int& ierr) { slot_name(gLines, slot, name, ierr); }
void QHQPMN(int slot, std::string& name, int& ierr) { slot_name(gMarkers, slot, name, ierr); }
void QHQTXN(int slot, std::string& name, int& ierr) { slot_name(gTexts, slot, name, ierr); }
void QHQFAN(int slot, std::string& name, int& ierr) { slot_name(gFills, slot, name, ierr); }
void QHQPLA(int slot, std::string& abbrev, int& ierr) { slot_abbrev(gLines, slot, abbrev, ierr); }
void QHQPMA(int slot, std::string& abbrev, int& ierr) { slot_abbrev(gMarkers, slot, abbrev, ierr); }
void QHQTXA(int slot, std::string& abbrev, int& ierr) { slot_abbrev(gTexts, slot, abbrev, ierr); }
void QHQFAA(int slot, std::string& abbrev, int& ierr) { slot_abbrev(gFills, slot, abbrev, ierr); }
void QHPLNA(const std::string& name15, std::string& abbrev4, int& status) {
  abbrev_of(gLines, name15, abbrev4, status);
}
void QHPMNA(const std::string& name, std::string& abbrev, int& ierr) { abbrev_of(gMarkers, name, abbrev, ierr); }
void QHTXNA(const std::string& name, std::string& abbrev, int& ierr) { abbrev_of(gTexts, name, abbrev, ierr); }
void QHFANA(const std::string& name, std::string& abbrev, int& ierr) { abbrev_of(gFills, name, abbrev, ierr); }
void QHPLAN(const std::string& abbrev, std::string& name, int& ierr) { name_of(gLines, abbrev, name, ierr); }
void QHPMAN(const std::string& abbrev, std::string& name, int& ierr) { name_of(gMarkers, abbrev, name, ierr); }
void QHTXAN(const std::string& abbrev, std::string& name, int& ierr) { name_of(gTexts, abbrev, name, ierr); }
void QHFAAN(const std::string& abbrev, std::string& name, int& ierr) { name_of(gFills, abbrev, name, ierr); }

void QHSERE() {
  std::string cmd(32, ' ');
  int npar = 0;
  KUPATL(cmd, npar);
  char k = char(std::toupper(static_cast<unsigned char>(cmd[0])));
  std::string name(15, ' '), word(8, ' ');
  int len = 0, ierr = 0;
  KUGETS(name, len);
  name = trimmed(name.substr(0, std::min<size_t>(15, name.size())));
  int32_t font = 0;
  if (k == 'T') KUGETI(font);
  KUGETC(word, len);
  word = trimmed(word);
  if (k == 'L' || k == 'M') {
    float scale = 0;
    int32_t colour = 0;
    KUGETR(scale);
    KUGETI(colour);
    if (k == 'L') {
      int t = word_position(word, kLineWords);
      if (t == 0) return print_line("I don t know this type of line.");
      QHSPLR(name, t, scale, colour, ierr);
      if (ierr != 0) return print_line("I don t know this line style.");
    } else {
      int t = word_position(word, kMarkWords);
      if (t == 0) return print_line("I don t know this type of marker.");
      QHSPMR(name, t, scale, colour, ierr);
      if (ierr != 0) return print_line("I don t know this marker style.");
    }
  } else if (k == 'T') {
    int32_t colour = 0;
    float expn = 0, spac = 0, height = 0;
    int p = word_position(word, kPrecWords);
    KUGETR(expn);
    KUGETR(spac);
    KUGETI(colour);
    KUGETR(height);
    if (p == 0) return print_line("I don t know this precision.");
    QHSTXR(name, font, p - 1, expn, spac, colour, height, ierr);
    if (ierr != 0) return print_line("I don t know this text style.");
  } else if (k == 'F') {
    int32_t index = 0, colour = 0;
    KUGETI(index);
    KUGETI(colour);
    int s = word_position(word, kStyleWords);
    if (s == 0) return print_line("I don t know this interior style.");
    QHSFAR(name, s - 1, index, colour, ierr);
    if (ierr != 0) return print_line("I don t know this fill-area style.");
  }
}

namespace qhbundles {
Applied& applied() { return gApplied; }
void set_colour_display(bool on) { gColour = on; }
bool colour_display() { return gColour; }
void reset_all() {
  gLines = table_of(kInitialLines);
  gMarkers = table_of(kInitialMarkers);
  gTexts = table_of(kInitialTexts);
  gFills = table_of(kInitialFills);
  QHAMPI();
  gApplied = Applied{};
}
XTAVO_JOB_RESET(reset_all, kDisplay)
}  // namespace qhbundles
