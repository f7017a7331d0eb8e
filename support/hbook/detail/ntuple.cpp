// Row-wise (HBOOKN/HFN) and column-wise (HBNT/HBNAME/HFNT/HGNT) ntuples.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "hbook/detail/hbint.hpp"

using namespace hbook;
using namespace hbook::detail;

namespace {

// Accepts 1 to 9999. The message is printed here, so callers only have to leave when the result is
// false.
bool ntuple_id_ok(int id, std::string_view routine) {
  if (id < 1) {
    hbug("ID<1 is an illegal identifier", routine, id);
    return false;
  }
  if (id > 9999) {
    hbug("ID>9999 is an illegal identifier", routine, id);
    return false;
  }
  return true;
}

// Counts whole rows, at least one: 1000 words and 3 variables give 333. The inner max keeps a zero
// nvar from dividing. Both the fill and the read side use this number, so a row number maps to the
// same buffer in each.
int rows_per_buffer(const Hist& h) { return std::max(1, h.bufwords / std::max(1, h.nvar)); }

}  // namespace

// The file directory of a disk-resident ntuple; false when it has none.
bool hbook::detail::ntuple_home(const Hist& h, std::vector<std::string>& c) {
  // An empty rzpath marks a memory-resident ntuple. The flush routines also clear it when a write
  // fails.
  if (h.rzpath.empty()) return false;
  State& s = S();
  // The current directory is put back after resolve, so finding an ntuple's home does not move the
  // caller elsewhere.
  auto save = s.path;
  bool ok = resolve(h.rzpath, c);
  s.path = save;
  return ok && !c.empty() && c[0] != "PAWC" && fdir_exists(c);
}

namespace {

bool home(const Hist& h, std::vector<std::string>& c) { return ntuple_home(h, c); }

}  // namespace

namespace hbook::detail {

// Write the buffer in memory of a disk-resident RWN to its file directory,
// the first time with the header.
static bool rwn_flush(Hist& h) {
  std::vector<std::string> c;
  File* f = home(h, c) ? file_by_top(c[0]) : nullptr;
  // The floats are copied bit for bit, because records are vectors of 32-bit words.
  std::vector<int32_t> w(h.rows.size());
  std::memcpy(w.data(), h.rows.data(), w.size() * 4);
  if (!f || f->readonly || fdir_put(c, h.id, h.written_bufs + 1, std::move(w), true) == 0) {
    // The rows stay in h.rows on failure. Clearing rzpath makes the next HFN treat them as
    // memory-resident rows.
    hwarn("Switch to memory mode", "HFN", h.id);
    h.rzpath.clear();
    return false;
  }
  ++h.written_bufs;
  h.rows.clear();
  // Key part 0 is the header and the row buffers start at 1. It is encoded after the count is
  // raised and the rows are cleared, so it describes the state after the first write.
  if (h.written_bufs == 1) fdir_put(c, h.id, 0, encode(h), false);
  return true;
}



}  // namespace hbook::detail

// ------------------------------------------------------------------ row-wise

void HBOOKN(int id, std::string_view title, int nvar, std::string_view chrzpa, int nprime,
            const std::vector<std::string>& tags) {
  ensure_init();
  if (!ntuple_id_ok(id, "HBOOKN")) return;
  if (nvar < 1 || nvar > 512) {
    // A bad count is reported and then clamped, so the booking still goes on with 1 or 512
    // variables.
    hbug("NVAR must be 0<NVAR<513", "HBOOKN", id);
    nvar = std::clamp(nvar, 1, 512);
  }
  auto h = std::make_unique<Hist>();
  h->id = id;
  h->kind = Kind::RWN;
  h->title = clean_title(title);
  h->nvar = nvar;
  // Missing tags become blank ones, so tags has exactly nvar entries of 8 characters.
  for (int k = 0; k < nvar; ++k)
    h->tags.push_back(fortran::fixed(k < int(tags.size()) ? tags[k] : "", 8));
  // Room for at least ten rows, cut to a whole number of rows: nprime 1000 with nvar 3 gives 1000
  // / 3 * 3 = 999.
  h->bufwords = std::max(nprime, 10 * nvar) / nvar * nvar;
  // The limits start inverted, so the first row filled sets both of them.
  h->vlo.assign(nvar, 1e31f);
  h->vhi.assign(nvar, -1e31f);
  std::string p(fortran::strip(chrzpa));
  if (!p.empty()) {
    if (p.rfind("//", 0) != 0) p = "//" + p;
    if (p.size() > 78) p.resize(78);
    h->rzpath = p;
  }
  if (lookup(id)) {
    hwarn("Already existing N-tuple replaced", "HBOOKN", id);
    drop(S().cur, id);
  }
  if (!need(words_of(*h), "HBOOKN", id)) return;
  enter(std::move(h));
}

void HFN(int id, const float* x) {
  ensure_init();
  Hist* h = lookup(id);
  if (!h) return;
  if (h->kind == Kind::CWN) {
    hbug("New N-tuple, fill it with HFNT", "HFN", id);
    return;
  }
  if (h->kind != Kind::RWN) return;
  int rpb = rows_per_buffer(*h);
  int inmem = int(h->rows.size()) / h->nvar;
  // A full buffer is written only when the next row arrives, so the last rows, up to one full
  // buffer, stay in memory and rwn_row has to look there too.
  if (!h->rzpath.empty() && inmem >= rpb) {
    rwn_flush(*h);
    // Zero after a successful flush. After a failed one the count is unchanged and rzpath is
    // empty, so the test below sees a full memory buffer and asks for more space.
    inmem = int(h->rows.size()) / h->nvar;
  }
  // With 100 rows per buffer this is true just before rows 101, 201 and so on. The first buffer
  // was already covered by the check in HBOOKN.
  bool grow = h->rzpath.empty() && inmem > 0 && inmem % rpb == 0;
  // Memory resident: one more buffer when this one is full.
  if (grow && !need(h->bufwords, "HFN", id)) return;
  h->rows.insert(h->rows.end(), x, x + h->nvar);
  if (grow) recharge(*h);
  // A NaN leaves both limits as they are, since its comparisons are false and min and max then
  // return their first argument.
  for (int k = 0; k < h->nvar; ++k) {
    h->vlo[k] = std::min(h->vlo[k], x[k]);
    h->vhi[k] = std::max(h->vhi[k], x[k]);
  }
  ++h->nrows;
  h->changed = true;
}

// Finds a row, counted from 1, either in a buffer on file or in h.rows. The buffers on file hold
// the oldest rows, and h.rows continues right after them.
static bool rwn_row(Hist& h, int row, float* x) {
  if (row < 1 || row > h.nrows) return false;
  int rpb = rows_per_buffer(h);
  int b = (row - 1) / rpb;   // buffer, from 0
  if (b < h.written_bufs) {
    std::vector<std::string> c;
    std::vector<int32_t> w;
    if (!home(h, c) || fdir_get(c, h.id, b + 1, 999999, w) != 0) return false;
    // With 100 rows per buffer and 3 variables, row 250 is in buffer 2 at word (249 - 200) * 3 =
    // 147.
    int k = (row - 1 - b * rpb) * h.nvar;
    // A record too short to hold the whole row counts as unreadable, and x is left untouched.
    if (int(w.size()) < k + h.nvar) return false;
    std::memcpy(x, w.data() + k, size_t(h.nvar) * 4);
    return true;
  }
  // Uses written_bufs and not b, because a memory-resident ntuple keeps many buffers in one
  // vector. With nothing on file and 3 variables, row 250 starts at 249 * 3 = 747.
  size_t k = size_t(row - 1 - h.written_bufs * rpb) * h.nvar;
  if (k + h.nvar > h.rows.size()) return false;
  std::copy(h.rows.begin() + k, h.rows.begin() + k + h.nvar, x);
  return true;
}

void HGN(int id, int& idn, int idnevt, float* x, int& ierror) {
  ensure_init();
  // Both outputs are set before the lookup, so they are defined on every way out.
  idn = id;
  ierror = 1;
  Hist* h = lookup(id);
  if (!h || h->kind != Kind::RWN) {
    hbug("Unknown N-tuple", "HGN", id);
    return;
  }
  // ierror is 1 for a bad row as well as for an unknown ntuple, but only the unknown ntuple prints
  // a message here.
  ierror = rwn_row(*h, idnevt, x) ? 0 : 1;
}

void HGNF(int id, int idnevt, float* x, int& ierror) {
  int idn;
  HGN(id, idn, idnevt, x, ierror);
}

// Only checks that the ntuple exists and is row-wise. It prepares nothing, and HGNF does its own
// lookup.
void HGNPAR(int id, std::string_view) {
  ensure_init();
  Hist* h = lookup(id);
  if (!h || h->kind != Kind::RWN) hbug("Unknown N-tuple", "HGNPAR", id);
}

// ------------------------------------------------------------------ column-wise

void HBSET(std::string_view chopt, int ival, int& ierr) {
  ensure_init();
  ierr = 0;
  // HBNT copies this value when it books, so a change affects only ntuples booked later.
  if (up(fortran::strip(chopt)) == "BSIZE" && ival > 0) S().bsize = ival;
  else ierr = 1;
}

void HBNT(int id, std::string_view title, std::string_view chopt) {
  ensure_init();
  if (!ntuple_id_ok(id, "HBNT")) return;
  auto h = std::make_unique<Hist>();
  h->id = id;
  h->kind = Kind::CWN;
  h->title = clean_title(title);
  h->bufwords = S().bsize;
  std::string o = up(chopt);
  // Without M the ntuple goes to the current directory if that is in a file. Otherwise it is
  // booked with an empty rzpath and stays in memory.
  if (o.find('M') == std::string::npos) {
    if (!in_file()) say(" *** Warning: N-tuple will be memory resident");
    else h->rzpath = path_text(S().path);
  }
  if (lookup(id)) {
    hwarn("Already existing N-tuple replaced", "HBNT", id);
    drop(S().cur, id);
  }
  if (!need(words_of(*h), "HBNT", id)) return;
  enter(std::move(h));
}

namespace {

// The text pieces of one declaration before conversion. Dimensions stay strings because the last
// one may name an index variable instead of a number.
struct Item {
  std::string name;
  std::vector<std::string> dims;
  bool has_range = false;
  std::string lo, hi;
  std::string type, size, bits;
  bool bits_given = false;
};

// Split at a separator outside () and [].
std::vector<std::string> split_outside_brackets(const std::string& s, char sep) {
  std::vector<std::string> v;
  // The depth keeps the commas of X(3,N) or N[0,100] from ending an item.
  int depth = 0;
  std::string cur;
  for (char c : s) {
    if (c == '(' || c == '[') ++depth;
    if (c == ')' || c == ']') --depth;
    if (c == sep && depth == 0) {
      v.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last piece is added even when empty, so the result has at least one entry and declare can
  // read parts[0] without a check. Empty middle pieces are kept too: X::16 gives X, an empty type
  // and 16.
  v.push_back(cur);
  return v;
}

std::vector<std::string> split_items(const std::string& s) { return split_outside_brackets(s, ','); }
std::vector<std::string> split_colon(const std::string& s) { return split_outside_brackets(s, ':'); }

bool parse_range(const std::string& r, std::string& lo, std::string& hi) {
  // Five characters is the shortest form, as in [0,1].
  if (r.size() < 5 || r.front() != '[' || r.back() != ']') return false;
  auto c = r.find(',');
  if (c == std::string::npos) return false;
  lo = r.substr(1, c - 1);
  // For [0,100] the comma is at 2, so this takes 7 - 2 - 2 = 3 characters from position 3. A
  // second comma would stay in hi and fail later in number.
  hi = r.substr(c + 1, r.size() - c - 2);
  return !lo.empty() && !hi.empty();
}

bool number(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  // The whole string must be used up: 12x is refused, while 1e3 is accepted.
  return end && *end == 0;
}

bool is_name(const std::string& s) {
  // The cast matters because isalpha is undefined for negative char values.
  if (s.empty() || s.size() > 32 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Parse part 1: NAME[(DIMS)][[lo,hi]].
bool parse_part1(const std::string& p, Item& it) {
  size_t k = 0;
  while (k < p.size() && p[k] != '(' && p[k] != '[') ++k;
  it.name = p.substr(0, k);
  if (k < p.size() && p[k] == '(') {
    size_t e = p.find(')', k);
    if (e == std::string::npos) return false;
    std::string d = p.substr(k + 1, e - k - 1);
    size_t i = 0;
    // Each pass takes the text up to the next comma, so (3,N) gives 3 and N. Empty entries are
    // kept and rejected later in declare.
    while (true) {
      size_t c = d.find(',', i);
      it.dims.push_back(d.substr(i, c == std::string::npos ? std::string::npos : c - i));
      if (c == std::string::npos) break;
      i = c + 1;
    }
    k = e + 1;
  }
  // Whatever follows the name and dimensions must be a complete range, so X(3)Y fails here.
  if (k < p.size()) {
    if (!parse_range(p.substr(k), it.lo, it.hi)) return false;
    it.has_range = true;
  }
  return true;
}

int lower_of(const Column& c) { return int(c.lo); }

// Finds the smallest b with 2^b - 1 not below the larger magnitude, then adds a sign bit. For -5
// to 100 the magnitude is 100, 2^7 - 1 = 127 covers it, and the result is 7 + 1 = 8. It can reach
// 33, so the caller caps it at the variable's size.
int bits_needed(double lo, double hi, bool sign) {
  double m = std::max(std::fabs(lo), std::fabs(hi));
  int b = 0;
  while (b < 32 && std::ldexp(1.0, b) - 1 < m) ++b;
  return b + (sign ? 1 : 0);
}

// Declare one item. Returns false after printing the error.
bool declare(Hist& h, const std::string& block, const std::string& text, bool character,
             char*& addr) {
  // Prints the item and the reason and returns false, so each check below can leave in one
  // statement.
  auto fail = [&](std::string_view msg) {
    say(" Variable " + text);
    hbug(msg, "HBNAME", h.id);
    return false;
  };
  auto parts = split_colon(text);
  if (parts.size() > 4) return fail("Error in token");
  Item it;
  if (!parse_part1(parts[0], it)) return fail("Error in token");
  if (!is_name(it.name)) return fail("Error in token");
  // Names are compared without case across the whole ntuple, not just within the block.
  for (auto& c : h.cols)
    if (up(c.name) == up(it.name)) return fail("Variable name already used in this Ntuple");
  Column col;
  col.name = it.name;
  col.block = block;
  // Type and size.
  std::string ts = parts.size() > 1 ? parts[1] : "";
  if (ts.empty()) {
    char c0 = char(std::toupper(static_cast<unsigned char>(it.name[0])));
    col.type = character ? 'C' : (c0 >= 'I' && c0 <= 'N') ? 'I' : 'R';
  } else {
    col.type = char(std::toupper(static_cast<unsigned char>(ts[0])));
    if (std::string("RIULC").find(col.type) == std::string::npos) return fail("Illegal variable type");
    std::string rest = ts.substr(1);
    if (!rest.empty()) {
      if (rest[0] != '*') return fail("Illegal variable size specification, use * separator");
      double v;
      if (!number(rest.substr(1), v)) return fail("Illegal variable size");
      col.size = int(v);
    }
  }
  // Character variables come only through HBNAMC and the other types only through HBNAME.
  if ((col.type == 'C') != character) return fail("Illegal variable type");
  // The limit of 32 bytes for characters matches the eight-word buffer in store_elem, and the
  // multiple of 4 lets a string fill whole words.
  bool size_ok = col.type == 'L' ? col.size == 4
                 : col.type == 'C' ? col.size >= 4 && col.size <= 32 && col.size % 4 == 0
                                   : col.size == 4 || col.size == 8;
  if (!size_ok) return fail("Illegal variable size");
  col.bits = col.type == 'L' ? 1 : 8 * col.size;
  // Bits.
  std::string bs = parts.size() > 2 ? parts[2] : "";
  if (!bs.empty()) {
    double v;
    if (col.type == 'L' || col.type == 'C') return fail("Packing not allowed for this variable type");
    if (!number(bs, v) || v < 1 || v > 8 * col.size) return fail("Illegal number of bits");
    // store_elem copies 8-byte values unchanged as two words, so 64 is the only bit count
    // accepted.
    if (col.size == 8 && int(v) != 64) return fail("8-byte variables cannot be packed");
    col.bits = int(v);
    it.bits_given = true;
  }
  // Range.
  if (parts.size() > 3 && !parts[3].empty()) {
    // The range may stand after the name or in the fourth part, but not in both.
    if (it.has_range || !parse_range(parts[3], it.lo, it.hi)) return fail("Error in token");
    it.has_range = true;
  }
  if (it.has_range) {
    double lo, hi;
    if (col.type == 'L' || col.type == 'C') return fail("Range not allowed for this variable type");
    if (!number(it.lo, lo) || !number(it.hi, hi) || lo > hi) return fail("Illegal range");
    col.has_range = true;
    col.lo = lo;
    col.hi = hi;
    if (col.type == 'R') {
      if (!it.bits_given) col.bits = 32;   // reals are packed only with explicit bits
    } else {
      // A range without negative values needs no sign bit: [0,100] takes 7 bits as U instead of 8
      // as I.
      if (col.type == 'I' && lo >= 0 && hi >= 0) col.type = 'U';
      int need_bits = bits_needed(lo, hi, col.type == 'I');
      if (!it.bits_given) col.bits = std::min(need_bits, 8 * col.size);
      else if (col.bits < need_bits) return fail("Not enough bits for the range");
    }
  } else if (col.type == 'R' && col.bits < 32) {
    return fail("Packed real variable needs a range");
  }
  // Dimensions.
  if (it.dims.size() > 7) return fail("Too many dimensions");
  for (size_t k = 0; k < it.dims.size(); ++k) {
    double v;
    if (number(it.dims[k], v)) {
      if (v < 1 || v > 1e7) return fail("Illegal dimension");
      col.dims.push_back(int(v));
      continue;
    }
    // In Fortran order the last dimension varies slowest, so the used elements of a
    // variable-length array are contiguous and fill_block can simply take the first n.
    if (k + 1 != it.dims.size()) return fail("Only last dimension may be an index variable");
    // The index must be in the same block, so it is filled together with its array, and must be
    // declared before it.
    int ix = -1;
    for (size_t c = 0; c < h.cols.size(); ++c)
      if (h.cols[c].block == block && up(h.cols[c].name) == up(it.dims[k])) ix = int(c);
    if (ix < 0) return fail("Index variable not yet defined");
    Column& x = h.cols[ix];
    // The index must be a scalar integer, and its range is required because the upper limit
    // becomes the array's maximum dimension.
    if ((x.type != 'I' && x.type != 'U') || x.size < 4 || x.elems != 1 || !x.dims.empty() || !x.has_range)
      return fail("Illegal index variable");
    if (lower_of(x) == 1) {
      hwarn("Lower limit of index variable changed to 0", "HBNAME", h.id);
      // A count of zero must be storable for an empty row without a range error.
      x.lo = 0;
    } else if (lower_of(x) != 0) {
      return fail("Illegal index variable");
    }
    if (x.hi > 1e7) return fail("Illegal index variable");
    x.is_index = true;
    // Undoes the change to U and the packing from the index's own declaration; fill_block reads
    // the count as a signed 32-bit word.
    x.type = 'I';
    x.bits = 32;
    // Kept as a position and not a pointer, since h.cols may reallocate as columns are added.
    col.index_col = ix;
    col.dims.push_back(int(x.hi));
  }
  int64_t elems = 1;
  for (int d : col.dims) elems = std::min<int64_t>(elems * std::max(d, 0), int64_t(1) << 40);
  if (elems > 10000000) return fail("Illegal dimension");
  col.elems = int(elems);
  // A zero size is allowed only when it comes from an index variable whose upper limit is 0.
  if (col.elems < 1 && col.index_col < 0) return fail("Illegal dimension");
  // Address.
  auto a = reinterpret_cast<uintptr_t>(addr);
  if (addr && (a % 4 != 0 || (col.size == 8 && a % 8 != 0))) return fail("Address not word aligned");
  col.addr = addr;
  // The next item of the same call continues where this one ends, so one call can describe a whole
  // common block. X(3),Y with 4-byte reals puts Y at byte 12. A null address stays null.
  if (addr) addr += size_t(std::max(col.elems, 0)) * col.size;
  // Chunks already on file hold no rows of this column. The zeros keep chunk_rows indexed by chunk
  // number as for older columns.
  col.chunk_rows.assign(size_t(h.chunks), 0);
  h.cols.push_back(std::move(col));
  return true;
}

void name_block(int id, std::string_view block0, char* var1, std::string_view chform, bool character) {
  ensure_init();
  const char* routine = character ? "HBNAMC" : "HBNAME";
  Hist* h = lookup(id);
  if (!h || (h->kind != Kind::RWN && h->kind != Kind::CWN)) {
    hbug("nTuple does not exist.", routine, id);
    return;
  }
  if (h->kind == Kind::RWN) {
    hbug("HBNAME cannot be used for Row-wise nTuples", routine, id);
    return;
  }
  std::string block = up(fortran::strip(block0));
  if (block.size() > 8) {
    block.resize(8);
    say(" *** Warning: Block name truncated to: " + block);
  }
  // Blanks are removed everywhere, so they carry no meaning in a declaration.
  std::string form;
  for (char c : chform)
    if (c != ' ') form += c;
  std::string uform = up(form);
  if (uform == "$CLEAR") {
    // Clears the addresses in every block, whatever block name was given. Later fills store zeros
    // for these columns and reads skip them.
    for (auto& c : h->cols) c.addr = nullptr;
    return;
  }
  if (uform.rfind("$SET", 0) == 0) {
    // $SET:X rebinds only X, to var1 itself. Plain $SET lays the block's variables out from var1
    // in declaration order.
    std::string only = form.size() > 5 && form[4] == ':' ? up(form.substr(5)) : "";
    if (std::find(h->blocks.begin(), h->blocks.end(), block) == h->blocks.end()) {
      hbug("Unknown block " + block, routine, id);
      return;
    }
    char* p = var1;
    for (auto& c : h->cols) {
      // Character and other variables live in separate areas, so a call rebinds only its own kind
      // and does not count the other in the offsets.
      if (c.block != block || (c.type == 'C') != character) continue;
      if (!only.empty()) {
        if (up(c.name) == only) c.addr = var1;
        continue;
      }
      c.addr = p;
      p += size_t(c.elems) * c.size;
    }
    return;
  }
  if (form.size() > 1300) {
    hbug("CHFORM string too long", routine, id);
    return;
  }
  auto items = split_items(form);
  if (items.size() > 50) {
    hbug("Too many variables in format (>50)", routine, id);
    return;
  }
  auto bit = std::find(h->blocks.begin(), h->blocks.end(), block);
  if (bit != h->blocks.end()) {
    int b = int(bit - h->blocks.begin());
    // A block can be extended over several calls until its first row. After that a new column
    // would lack the earlier rows.
    if (h->block_rows[b] > 0) {
      hbug("Filling started, cannot extend block definition", routine, id);
      return;
    }
  } else {
    h->blocks.push_back(block);
    h->block_rows.push_back(0);
  }
  char* addr = var1;
  for (auto& it : items) {
    if (it.empty()) continue;
    // Stops at the first bad item, because addr did not move past it and later variables would get
    // wrong addresses. Items declared before it remain.
    if (!declare(*h, block, it, character, addr)) break;
  }
  recharge(*h);
}

uint32_t as_word(float f) { return std::bit_cast<uint32_t>(f); }

// The value stored for one element, clamped and quantised as the packing says.
void store_elem(Hist& h, Column& c, const char* src, int event) {
  auto report_r = [&](double v) {
    hbug(c.name + fortran::format(": Value out of range, event ", fortran::I(10, event), " value ",
                                  fortran::G(14, 7, v)),
         "HFNT", h.id);
  };
  auto report_i = [&](long long v) {
    hbug(c.name + fortran::format(": Value out of range, event ", fortran::I(10, event), " value ",
                                  fortran::I(11, v)),
         "HFNT", h.id);
  };
  int wpe = c.words_per_elem();
  // Without an address the element is stored as zeros of its full width, so the row keeps its
  // usual length.
  if (!src) {
    for (int k = 0; k < wpe; ++k) c.data.push_back(0);
    return;
  }
  if (c.type == 'C') {
    uint32_t w[8] = {};
    std::memcpy(w, src, c.size);
    c.data.insert(c.data.end(), w, w + wpe);
    return;
  }
  // 8-byte values keep their bits: no range check or quantising is applied to them.
  if (c.size == 8) {
    uint32_t w[2];
    std::memcpy(w, src, 8);
    c.data.push_back(w[0]);
    c.data.push_back(w[1]);
    return;
  }
  int32_t iw;
  std::memcpy(&iw, src, 4);
  if (c.type == 'L') {
    c.data.push_back(iw != 0 ? 1 : 0);
    return;
  }
  if (c.type == 'R') {
    float v = std::bit_cast<float>(iw);
    // An out-of-range value is reported, then stored as the nearest limit, so the row is not lost.
    if (c.has_range && (v < c.lo || v > c.hi)) {
      report_r(v);
      v = float(std::clamp(double(v), c.lo, c.hi));
    }
    // Rounds to the nearest of 2^bits levels but stores an ordinary float, so reading needs no
    // decoding. With range 0 to 10, 8 bits and 3.3: k = floor(84.15 + 0.5) = 84, stored as 84 * 10
    // / 255, about 3.294.
    if (c.bits < 32 && c.has_range && c.hi > c.lo) {
      double m = std::ldexp(1.0, c.bits) - 1;
      double k = std::floor((v - c.lo) / (c.hi - c.lo) * m + 0.5);
      v = float(c.lo + k * (c.hi - c.lo) / m);
    }
    c.data.push_back(as_word(v));
    return;
  }
  long long v = c.type == 'U' ? (long long)uint32_t(iw) : (long long)iw;
  double lo = c.lo, hi = c.hi;
  bool check = c.has_range;
  // A bit count without a range implies one: 8 bits allow 0 to 255 for U and -127 to 127 for I.
  if (!check && c.bits < 32) {
    check = true;
    if (c.type == 'U') {
      lo = 0;
      hi = std::ldexp(1.0, c.bits) - 1;
    } else {
      hi = std::ldexp(1.0, c.bits - 1) - 1;
      lo = -hi;
    }
  }
  if (check && (v < lo || v > hi)) {
    report_i(v);
    v = (long long)std::clamp(double(v), lo, hi);
  }
  c.data.push_back(uint32_t(int32_t(v)));
}

// A disk-resident CWN sends its rows in memory to its file directory as one
// chunk (hidden key (ID, chunk)) when they pass the buffer size per column.
void cwn_flush(Hist& h) {
  std::vector<std::string> c;
  File* f = home(h, c) ? file_by_top(c[0]) : nullptr;
  std::vector<int32_t> w;
  // Each column is written as its row count, the row offsets, its word count and the words.
  // cwn_load reads them back in this same order.
  for (auto& col : h.cols) {
    w.push_back(int32_t(col.row_at.size()));
    w.insert(w.end(), col.row_at.begin(), col.row_at.end());
    w.push_back(int32_t(col.data.size()));
    w.insert(w.end(), col.data.begin(), col.data.end());
  }
  if (!f || f->readonly || fdir_put(c, h.id, h.chunks + 1, std::move(w), true) == 0) {
    hwarn("Switch to memory mode", "HFNT", h.id);
    // Nothing has been cleared yet, so the rows simply stay in memory from here on.
    h.rzpath.clear();
    return;
  }
  ++h.chunks;
  for (auto& col : h.cols) {
    // Kept per column because HFNTB can fill blocks unevenly, so one chunk may hold different row
    // counts for different columns.
    col.chunk_rows.push_back(uint32_t(col.row_at.size()));
    col.flushed_rows += int(col.row_at.size());
    // Offsets count from the start of data, so both must be cleared together; the next chunk
    // starts again at 0.
    col.row_at.clear();
    col.data.clear();
  }
}

// Chunk k into the cache; false if it cannot be read back.
bool cwn_load(Hist& h, int k) {
  // Chunks are numbered from 1, so 0 means that nothing is cached.
  if (h.cached_chunk == k) return true;
  std::vector<std::string> c;
  std::vector<int32_t> w;
  // The cache is marked empty before reading, so a load that fails halfway is not taken for a good
  // one later.
  h.cached_chunk = 0;
  h.chunk_cache.clear();
  if (!home(h, c) || fdir_get(c, h.id, k, 999999, w) != 0) return false;
  size_t p = 0;
  // Columns declared after the chunk was written have nothing in it.
  for (size_t i = 0; i < h.cols.size() && p < w.size(); ++i) {
    for (int part = 0; part < 2; ++part) {
      // The count comes from the file and must fit in what is left: at word 10 of 100 it can be at
      // most 89.
      if (p >= w.size() || w[p] < 0 || size_t(w[p]) > w.size() - p - 1) return false;
      size_t n = size_t(w[p++]);
      // One vector per column: row offsets, word count, then data. Two rows starting at 0 and 3
      // with 5 words give 0, 3, 5 and the five words.
      if (part == 0) h.chunk_cache.emplace_back();
      auto& v = h.chunk_cache.back();
      if (part == 1) v.push_back(uint32_t(n));   // the data words follow their count
      v.insert(v.end(), w.begin() + long(p), w.begin() + long(p + n));
      p += n;
    }
  }
  h.cached_chunk = k;
  return true;
}

void fill_block(Hist& h, int b) {
  const std::string& block = h.blocks[b];
  int event = h.block_rows[b] + 1;
  for (auto& c : h.cols) {
    if (c.block != block) continue;
    // Only the start of a row is stored; its end is the start of the next row or the end of data.
    // It must be pushed before the elements.
    c.row_at.push_back(uint32_t(c.data.size()));
    int n = c.elems;
    // The count is read from the index variable's own address at fill time, and is 0 without one.
    // For X(3,N) with N up to 100, elems is 300 and per is 3, so a count of 5 stores 15 elements.
    // A count outside 0 to the maximum is clamped.
    if (c.index_col >= 0) {
      Column& x = h.cols[c.index_col];
      int32_t cnt = 0;
      if (x.addr) std::memcpy(&cnt, x.addr, 4);
      int inner = c.elems;   // product of the fixed dimensions times the maximum
      // Avoids dividing by zero when the index's upper limit is 0; elems is then 0 too and nothing
      // is stored.
      int maxn = std::max(1, int(x.hi));
      int per = inner / maxn;
      n = per * std::clamp(cnt, 0, maxn);
    }
    for (int k = 0; k < n; ++k) store_elem(h, c, c.addr ? c.addr + size_t(k) * c.size : nullptr, event);
  }
  ++h.block_rows[b];
  // Blocks may have different lengths after HFNTB, and the ntuple counts as long as its longest
  // block.
  h.nrows = *std::max_element(h.block_rows.begin(), h.block_rows.end());
  h.changed = true;
  if (!h.rzpath.empty()) {
    size_t words = 0;
    for (auto& c : h.cols) words += c.data.size() + c.row_at.size();
    // The limit applies to all columns together, offsets included: 1000 words and 10 columns flush
    // once the total passes 10000.
    if (words > size_t(std::max(1, h.bufwords)) * std::max<size_t>(1, h.cols.size())) cwn_flush(h);
  }
}

// Returns the ntuple only if it is column-wise. A row-wise one gives its own message even when
// msg_unknown is false.
Hist* cwn(int id, std::string_view routine, bool msg_unknown = true) {
  ensure_init();
  Hist* h = lookup(id);
  if (!h || (h->kind != Kind::CWN && h->kind != Kind::RWN)) {
    if (msg_unknown) hbug("N-tuple does not exist, create it with HBNT", routine, id);
    return nullptr;
  }
  if (h->kind == Kind::RWN) {
    hbug("Old N-tuple, fill it with HFN", routine, id);
    return nullptr;
  }
  return h;
}

// Copy one stored row of a column (words [start, end) of data) to its address.
void put_row(const Column& c, const uint32_t* data, size_t nwords) {
  // Strings are copied one by one with their byte size, while other types already have their
  // memory layout in the stored words. Elements beyond a short row keep their old values in the
  // user's array.
  if (c.type == 'C') {
    size_t n = nwords / c.words_per_elem();
    for (size_t k = 0; k < n; ++k) std::memcpy(c.addr + k * c.size, data + k * c.words_per_elem(), c.size);
  } else {
    std::memcpy(c.addr, data, nwords * 4);
  }
}

bool get_block(Hist& h, int b, int row) {
  const std::string& block = h.blocks[b];
  // Checked against this block's own count, which can be below h.nrows.
  if (row < 1 || row > h.block_rows[b]) return false;
  for (size_t i = 0; i < h.cols.size(); ++i) {
    Column& c = h.cols[i];
    if (c.block != block) continue;
    if (row <= c.flushed_rows) {
      // On file: find the chunk, then the row inside it.
      int first = 0, k = 0;
      while (k < int(c.chunk_rows.size()) && row > first + int(c.chunk_rows[k])) first += int(c.chunk_rows[k++]);
      // With chunks of 100 and 50 rows, row 120 stops at k = 1 with first = 100, so r below is 19.
      // Chunk keys start at 1, hence k + 1.
      if (k >= int(c.chunk_rows.size()) || !cwn_load(h, k + 1)) return false;
      const auto& v = h.chunk_cache[i];
      size_t nr = c.chunk_rows[k], r = size_t(row - first - 1);
      if (v.size() < nr + 1) return false;
      size_t data0 = nr + 1, ndata = v[nr];
      if (ndata != v.size() - data0) return false;
      size_t start = v[r], end = r + 1 < nr ? v[r + 1] : ndata;
      // The offsets come from the file, so they are checked before the copy. The last test keeps
      // it within the declared size of the user's variable.
      if (start > end || end > ndata || end - start > size_t(c.elems) * c.words_per_elem()) return false;
      if (c.addr) put_row(c, v.data() + data0 + start, end - start);
      continue;
    }
    // Rows in memory follow those on file: with 150 flushed, row 151 is entry 0.
    size_t r = size_t(row - c.flushed_rows - 1);
    if (r >= c.row_at.size()) return false;
    size_t start = c.row_at[r];
    size_t end = r + 1 < c.row_at.size() ? c.row_at[r + 1] : c.data.size();
    if (c.addr) put_row(c, c.data.data() + start, end - start);
  }
  return true;
}

}  // namespace

void HBNAME(int id, std::string_view block, void* var1, std::string_view chform) {
  name_block(id, block, static_cast<char*>(var1), chform, false);
}

void HBNAMC(int id, std::string_view block, char* var1, std::string_view chform) {
  name_block(id, block, var1, chform, true);
}

void HFNT(int id) {
  Hist* h = cwn(id, "HFNT");
  if (!h) return;
  // Adds one row to every block, taking the values from the addresses bound at this moment.
  for (size_t b = 0; b < h->blocks.size(); ++b) fill_block(*h, int(b));
}

void HFNTB(int id, std::string_view block) {
  Hist* h = cwn(id, "HFNTB");
  if (!h) return;
  std::string b = up(fortran::strip(block));
  auto it = std::find(h->blocks.begin(), h->blocks.end(), b);
  if (it == h->blocks.end()) {
    hbug("Unknown block " + b, "HFNTB", id);
    return;
  }
  // Only this block gains a row, so its count may run ahead of the others.
  fill_block(*h, int(it - h->blocks.begin()));
}

void HGNT(int id, int irow, int& ierr) {
  ierr = 1;
  Hist* h = cwn(id, "HGNT");
  if (!h) return;
  if (irow <= 0 || irow > h->nrows) return;
  // From here an unreadable block changes ierr to 2, but the loop goes on and the remaining blocks
  // are still read.
  ierr = 0;
  for (size_t b = 0; b < h->blocks.size(); ++b)
    if (!get_block(*h, int(b), irow)) ierr = 2;
}

void HGNTB(int id, std::string_view block, int irow, int& ierr) {
  ierr = 1;
  Hist* h = cwn(id, "HGNTB");
  if (!h) return;
  std::string b = up(fortran::strip(block));
  auto it = std::find(h->blocks.begin(), h->blocks.end(), b);
  if (it == h->blocks.end()) {
    hbug("Unknown block " + b, "HGNTB", id);
    return;
  }
  // h.nrows is the longest block's count. A row within it but past the end of this block gives 2,
  // not 1.
  if (irow <= 0 || irow > h->nrows) return;
  ierr = get_block(*h, int(it - h->blocks.begin()), irow) ? 0 : 2;
}

