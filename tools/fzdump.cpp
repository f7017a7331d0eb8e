// fzdump FILE [LREC]: every logical record of an FZ exchange file, with the
// user header and each bank (name, number, links, data words by type).
// Exits 2 with a message when the file is damaged, 3 when it is whole but
// ends without its end-of-file record (a writer that never closed it).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fortran/fortran.hpp"
#include "zebra/fz.hpp"

using namespace zebra::fz;

namespace {

// Where the dump and the messages go.
std::FILE* g_out = stdout;
std::FILE* g_err = stderr;

// Prints the message and returns 2, so a caller can return the result directly or store it as the
// exit status. Record 0 stands for trouble met before the first logical record.
int fail(const char* file, long rec, const std::string& why) {
  std::fprintf(g_err, "fzdump: %s: logical record %ld: %s\n", file, rec, why.c_str());
  return 2;
}

// Formats the item starting at w and sets used to the words it took: 2 for type 4, else 1. Type 4
// reads w[1] too, so the caller must make sure that word exists, as print_words does.
std::string word(int type, const int32_t* w, int& used) {
  char b[64];
  used = 1;
  switch (type) {
    case 2:
      std::snprintf(b, sizeof b, "%d", w[0]);
      break;
    case 3: {
      float f;
      std::memcpy(&f, w, 4);
      std::snprintf(b, sizeof b, "%g", f);
      break;
    }
    case 4: {
      double d;
      std::memcpy(&d, w, 8);
      std::snprintf(b, sizeof b, "%.15g", d);
      used = 2;
      break;
    }
    case 5: {
      std::string s = fortran::hollerith_text(w[0]);
      // Bytes outside printable ASCII become dots, so that file contents cannot send control
      // characters to the terminal.
      for (char& c : s)
        if (c < 32 || c > 126) c = '.';
      std::snprintf(b, sizeof b, "'%s'", s.c_str());
      break;
    }
    default:
      std::snprintf(b, sizeof b, "%08X", static_cast<uint32_t>(w[0]));
  }
  return b;
}

// Indexed by type number: the third word, if of type 3, prints as "3F=" and its value.
const char kType[] = "0BIFDH6S";

// Data words of n words converted to memory form, printed by type.
void print_words(const zebra::IoDesc& d, const std::vector<int32_t>& v) {
  int n = static_cast<int>(v.size());
  // A word the walk does not reach keeps type 1 and is printed in hexadecimal.
  std::vector<int> type(n, 1);
  zebra::walk_ioch(d, v.data(), n, [&](int t, int first, int cnt) {
    // A range may reach beyond the data the bank really has, so it is cut to the vector's bounds.
    for (int i = first; i < first + cnt && i < n; ++i)
      if (i >= 0) type[i] = t;
  });
  std::string line = "     ";
  for (int i = 0; i < n;) {
    int used;
    int t = type[i];
    // A double needs two neighbouring words of type 4. With n = 3 and only the last word of type
    // 4, word() would read past the end, so that word is shown in hexadecimal.
    if (t == 4 && (i + 1 >= n || type[i + 1] != 4)) t = 1;
    std::string item = std::to_string(i + 1) + kType[t & 7] + "=" + word(t, &v[i], used);
    if (line.size() + item.size() > 100) {
      std::fprintf(g_out, "%s\n", line.c_str());
      line = "     ";
    }
    line += " " + item;
    i += used;
  }
  if (n) std::fprintf(g_out, "%s\n", line.c_str());
}

// Reads a file or a pipe as it comes: a damaged or endless input costs no
// more memory than a block.
class FileMedium : public Medium {
 public:
  // head holds the bytes main has already taken from fp to find the record length. They are handed
  // out first, since a pipe cannot be rewound. The file stays main's to close.
  FileMedium(std::FILE* fp, std::vector<uint8_t> head) : fp_(fp), head_(std::move(head)) {}
  int read(uint32_t* w, int nw) override { return read_bytes(reinterpret_cast<uint8_t*>(w), 4 * nw); }
  int read_bytes(uint8_t* b, int n) override {
    // With 32 bytes left in head, a request for 3600 bytes takes those 32 and reads the other 3568
    // from the file.
    std::size_t want = static_cast<std::size_t>(n), got = std::min(want, head_.size() - used_);
    std::memcpy(b, head_.data() + used_, got);
    used_ += got;
    got += std::fread(b + got, 1, want - got, fp_);
    if (std::ferror(fp_)) return kErrRead;
    // Only a read that yields nothing is the end of input (-1); one that stops part way is
    // reported as short.
    if (got == 0) return -1;
    return got < want ? kErrShort : 0;
  }
  int write(uint32_t*, int) override { return kErrRead; }

 private:
  std::FILE* fp_;
  std::vector<uint8_t> head_;
  std::size_t used_ = 0;
};

// One data-structure record, its words lr: pilot, user header, table and
// banks. 0, or 2 after the message when the record is damaged.
int dump_ds(const char* file, long nrec, int type, const std::vector<int32_t>& lr) {
  int nwlr = static_cast<int>(lr.size());
  std::fprintf(g_out, "data structure (%s), %d words\n", type == kLrEvent ? "start of event" : "continued", nwlr);
  // The length is tested first, so the ten pilot words can be read below.
  if (nwlr < 10 || lr[0] != 0x4640E400) return fail(file, nrec, "bad pilot");
  int nwtx = lr[4], nwseg = lr[5], nwtab = lr[6], nwbk = lr[7], lentry = lr[8], nwuhio = lr[9];
  // Summed as long, so that large damaged counts do not overflow int where long is wider. Once no
  // count is negative and the total matches, the offsets of all the sections lie within lr.
  long total = 10L + nwuhio + nwseg + nwtx + nwtab + nwbk;
  if (nwtx < 0 || nwseg < 0 || nwtab < 0 || nwbk < 0 || nwuhio < 0 || total != nwlr)
    return fail(file, nrec, "pilot counts disagree with the record length");
  std::fprintf(g_out, "   pilot: writer %d, bits %d, table %d, bank material %d words, entry %d\n", lr[1],
              lr[2], nwtab, nwbk, lentry);
  int p = 10;
  if (nwuhio > 0) {
    int nwio = 0;
    zebra::IoDesc hd = header_ioch(&lr[p], nwio);
    if (nwio == 0 || nwio > nwuhio) return fail(file, nrec, "bad user-header I/O characteristic");
    // The characteristic's nwio words come first and the rest is data, copied because from_file
    // converts in place.
    std::vector<int32_t> uh(lr.begin() + p + nwio, lr.begin() + p + nwuhio);
    from_file(hd, uh.data(), static_cast<int>(uh.size()));
    std::fprintf(g_out, "   user header: %zu words\n", uh.size());
    print_words(hd, uh);
  }
  p += nwuhio + nwseg + nwtx;
  for (int i = 0; i + 1 < nwtab; i += 2)
    std::fprintf(g_out, "   region %d: %d .. %ld\n", i / 2 + 1, lr[p + i], static_cast<long>(lr[p + i + 1]) - 1);
  // The regions lie one after the other in the bank material: a word's
  // store address is its region's start plus its place in the region.
  std::vector<std::pair<long, long>> regions;  // (start, length)
  // A table pair holds a region's first address and the one after its last: 1001 and 1101 give a
  // length of 100.
  for (int i = 0; i + 1 < nwtab; i += 2) regions.emplace_back(lr[p + i], static_cast<long>(lr[p + i + 1]) - lr[p + i]);
  // With regions (1001, 100) and (5001, 50), word 120 lies 20 words into the second and gives
  // 5021.
  const auto address = [&regions](long w) {
    for (const auto& [start, length] : regions) {
      if (w < length) return start + w;
      w -= length;
    }
    return w;
  };
  p += nwtab;
  long q = 0;
  std::vector<int32_t> mat(lr.begin() + p, lr.end());
  while (q < nwbk) {
    uint32_t w0 = static_cast<uint32_t>(mat[q]);
    int noff = static_cast<int>(w0 & 0xFFFF);
    // A bank's first word holds at least 12 in its low half. Less marks a dead region, its length
    // repeated in bits 16-23 under a top byte of 1: 0x01050005 skips 5 words. A length of 0 must
    // be refused, or q would never advance.
    if (noff < 12) {
      if (noff == 0 || static_cast<int>((w0 >> 16) & 0xFF) != noff || (w0 >> 24) != 1)
        return fail(file, nrec, "bad dead region at word " + std::to_string(q + 1));
      std::fprintf(g_out, "   dead region of %d words\n", noff);
      q += noff;
      continue;
    }
    int nst = noff - 12;
    if (q + nst + 10 > nwbk) return fail(file, nrec, "bank runs past the bank material");
    // L is the bank's next link; its structural links lie just below it and its data starts at L +
    // 9. With q = 0, no extra I/O words and two links, noff is 14, L is 3, the links are words 2
    // and 1, and data starts at 12. The check above ensures that the header up to the status word
    // L + 8 can be read.
    long L = q + nst + 1;
    int nl = mat[L + 5], ns = mat[L + 6], nd = mat[L + 7];
    int nio = static_cast<int>((static_cast<uint32_t>(mat[L + 8]) >> 18) & 0xF);
    // The counts in the header must agree with the offset in the first word; this also keeps mat[L
    // - j] inside this bank.
    if (nl < 0 || ns < 0 || ns > nl || nd < 0 || nio + nl != nst)
      return fail(file, nrec, "bad bank header at word " + std::to_string(q + 1));
    if (L + 9 + nd > nwbk) return fail(file, nrec, "bank runs past the bank material");
    zebra::IoDesc d = zebra::decode_ioch(&mat[q], nio);
    if (!d.valid) return fail(file, nrec, "garbled I/O characteristic");
    // The name does not pass through from_file, so its bytes are swapped here.
    int32_t idh = static_cast<int32_t>(bswap32(static_cast<uint32_t>(mat[L + 4])));
    std::fprintf(g_out, "   bank %s #%d at %ld: NL=%d NS=%d ND=%d status %08X\n",
                fortran::hollerith_text(idh).c_str(), mat[L + 3], address(L), nl, ns, nd,
                static_cast<uint32_t>(mat[L + 8]));
    std::string links = "     next=" + std::to_string(mat[L]) + " up=" + std::to_string(mat[L + 1]) +
                        " origin=" + std::to_string(mat[L + 2]);
    for (int j = 1; j <= nl; ++j) links += " L" + std::to_string(j) + "=" + std::to_string(mat[L - j]);
    std::fprintf(g_out, "%s\n", links.c_str());
    std::vector<int32_t> data(mat.begin() + L + 9, mat.begin() + L + 9 + nd);
    from_file(d, data.data(), nd);
    print_words(d, data);
    q = L + 9 + nd;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(g_err, "usage: fzdump FILE [LREC]\n");
    return 1;
  }
  const char* file = argv[1];
  std::FILE* fp = std::fopen(file, "rb");
  if (!fp) {
    std::fprintf(g_err, "fzdump: %s: cannot open\n", file);
    return 2;
  }
  std::vector<uint8_t> head(32);
  head.resize(std::fread(head.data(), 1, head.size(), fp));
  // An absent LREC, or text that atoi turns into 0, leaves the length to be taken from the first
  // steering block.
  int nwphr = argc > 2 ? std::atoi(argv[2]) : 0;
  if (nwphr <= 0) {
    const char* why = nullptr;
    int32_t h[8];
    if (head.size() < 32) {
      why = "too short for an FZ exchange file";
    } else {
      from_big_endian(head.data(), h, 8);
      if (h[0] != kStamp1 || h[1] != kStamp2 || h[2] != kStamp3 || h[3] != kStamp4)
        why = "not an FZ exchange file (no steering block at the start)";
      else if ((nwphr = h[4] & 0xFFFFFF) < 30 || nwphr > 1 << 20)
        why = "bad physical record length";
    }
    if (why) {
      std::fclose(fp);
      return fail(file, 0, why);
    }
  }
  FileMedium m(fp, std::move(head));
  BlockReader r(&m, nwphr);
  std::fprintf(g_out, " FZ exchange file %s, physical records of %d words\n", file, nwphr);
  // A damaged record is reported and reading goes on at the next steering
  // block; the end status tells there was damage.
  int status = 0;
  long nrec = 0;
  bool closed = false;  // the last record read is the end-of-file record
  std::vector<int32_t> lr;
  for (;;) {
    int nwlr, type;
    int rc = r.next(nwlr, type);
    if (rc == -1) break;
    ++nrec;
    closed = false;
    if (rc == 0) {
      std::fprintf(g_out, " record %ld at physical record %d word %d: ", nrec, r.dsa1(), r.dsa2());
      // dump_ds takes the vector's size as the record length, so it must fit each record exactly.
      lr.resize(static_cast<std::size_t>(nwlr));
      rc = r.get(lr.data(), nwlr);
    }
    if (rc) {
      status = fail(file, nrec, std::to_string(rc) + " " + error_text(rc));
      rc = r.resync();
      if (rc == 0) continue;
      if (rc != -1) fail(file, nrec, std::to_string(rc) + " " + error_text(rc));
      if (rc == kErrGarbage) continue;  // the reader's end of input follows
      break;
    }
    if (type == kLrRun) {
      // The first word's sign tells the kinds apart: positive is a run number, 0 ends a run,
      // negative ends the file.
      int nrun = nwlr ? lr[0] : 0;
      if (nrun > 0)
        std::fprintf(g_out, "start of run %d, %d user words\n", nrun, nwlr - 1);
      else if (nrun == 0)
        std::fprintf(g_out, "end of run, %d user words\n", nwlr - 1);
      else
        std::fprintf(g_out, "Zebra end of file\n");
      closed = nrun < 0;
      continue;
    }
    if (type == kLrMore) {
      std::fprintf(g_out, "continuation, %d words\n", nwlr);
      continue;
    }
    // The record was read whole, so bad contents need no resync; the next record follows as usual.
    if (dump_ds(file, nrec, type, lr)) status = 2;
  }
  std::fclose(fp);
  std::fprintf(g_out, " %ld logical records, %ld physical records\n", nrec, r.physical());
  // Damage keeps its status 2. Any record after an end-of-file record clears closed, so the marker
  // must come last.
  if (status == 0 && !closed) {
    std::fprintf(g_err, "fzdump: %s: no end-of-file record after logical record %ld: the file was not closed\n", file,
                 nrec);
    status = 3;
  }
  return status;
}
