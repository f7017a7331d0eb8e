// FZ files through the store: bank trees written and read back, the byte
// layout of a hand-made file, run records, the two-step read, positioning,
// byte streams, the record hook and damaged input.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "fortran/intrinsics.hpp"
#include "zebra/cf.hpp"
#include "zebra/fz.hpp"
#include "zebra/tests/mz_fixture.hpp"
#include "zebra/tests/fz_records.hpp"
#include "testing/scratch.hpp"
#include "testing/paths.hpp"

using namespace zebra::fz;
using mztest::TLINK;

namespace {

std::vector<uint8_t> slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void spit(const std::string& p, const std::vector<uint8_t>& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
}
std::vector<int32_t> file_words(const std::string& p) {
  auto b = slurp(p);
  std::vector<int32_t> w(b.size() / 4);
  from_big_endian(b.data(), w.data(), static_cast<int>(w.size()));
  return w;
}
void put_words(const std::string& p, const std::vector<int32_t>& w) {
  std::vector<uint8_t> b(w.size() * 4);
  to_big_endian(w.data(), b.data(), static_cast<int>(w.size()));
  spit(p, b);
}

class Fz : public mztest::Store {
 public:
  xtavo_test::ScratchDir dir;
  std::string path;
  void SetUp() override {
    mztest::Store::SetUp();
    reset();
    path = dir.path("t.fz");
  }
  void TearDown() override {
    reset();
    fortran::uclose(21);
    fortran::uclose(22);
    mztest::Store::TearDown();
  }
  void open_out(int lrec = 900, std::string_view opt = "XO") {
    fortran::OpenSpec sp;
    sp.file = path;
    sp.status = fortran::FileStatus::Replace;
    sp.form = fortran::FileForm::Unformatted;
    sp.access = fortran::FileAccess::Stream;
    ASSERT_EQ(fortran::uopen(21, sp), 0);
    FZFILE(21, lrec, opt);
    ASSERT_EQ(IQUEST(1), 0);
  }
  void close_out() {
    FZENDO(21, "TQ");
    fortran::uclose(21);
  }
  void open_in(int lrec = 900, std::string_view opt = "XI") {
    fortran::OpenSpec sp;
    sp.file = path;
    sp.status = fortran::FileStatus::Old;
    sp.form = fortran::FileForm::Unformatted;
    sp.access = fortran::FileAccess::Stream;
    ASSERT_EQ(fortran::uopen(22, sp), 0);
    FZFILE(22, lrec, opt);
    ASSERT_EQ(IQUEST(1), 0);
  }
  // Reads the next record; returns IQUEST(1).
  int read(int32_t& lsup, std::string_view opt = " ", int jbias = 2) {
    int nuh = 0;
    FZIN(22, ixdiv, lsup, jbias, opt, nuh, nullptr);
    return IQUEST(1);
  }
  // A printable picture of a structure: banks, their data words and where
  // their links go (by name and number).
  static std::string picture(int top) {
    std::map<int, std::string> name;
    std::vector<int> order;
    std::function<void(int)> walk = [&](int l) {
      for (; l; l = LQ(l)) {
        name[l] = fortran::hollerith_text(IQ(l - 4)) + "#" + std::to_string(IQ(l - 5));
        order.push_back(l);
        for (int j = 1; j <= IQ(l - 2); ++j) walk(LQ(l - j));
      }
    };
    name[top] = fortran::hollerith_text(IQ(top - 4)) + "#" + std::to_string(IQ(top - 5));
    order.push_back(top);
    for (int j = 1; j <= IQ(top - 2); ++j) walk(LQ(top - j));
    std::ostringstream s;
    for (int l : order) {
      s << name[l] << " NL=" << IQ(l - 3) << " NS=" << IQ(l - 2) << " ND=" << IQ(l - 1)
        << " st=" << (IQ(l) & 0x3FFFF) << " :";
      for (int j = 1; j <= IQ(l - 3); ++j) {
        int t = LQ(l - j);
        s << " L" << j << "=" << (t == 0 ? "0" : name.count(t) ? name[t] : "?");
      }
      s << " |";
      for (int i = 1; i <= IQ(l - 1); ++i) s << " " << std::hex << IQ(l + i) << std::dec;
      s << "\n";
    }
    return s.str();
  }
};

// A tree with every word type, a chain, reference links inside and outside.
int build_tree(mztest::Store& st, int& outside) {
  int32_t top = 0, none = 0;
  MZBOOK(st.ixdiv, top, none, 2, "TOPB", 4, 3, 6, 2, 0);
  TLINK.I(1) = top;
  for (int i = 1; i <= 6; ++i) IQ(TLINK.I(1) + i) = -i * 1000;
  int32_t l = 0;
  // link 1: a chain of three real banks
  for (int k = 0; k < 3; ++k) {
    MZBOOK(st.ixdiv, l, TLINK.I(1), -1, "REAL", 0, 0, 5, 3, 0);
    for (int i = 1; i <= 5; ++i) Q(l + i) = 0.25f * i + k;
  }
  // link 2: Hollerith
  MZBOOK(st.ixdiv, l, TLINK.I(1), -2, "TEXT", 1, 0, 3, 5, 0);
  IQ(l + 1) = fortran::hollerith("ABCD");
  IQ(l + 2) = fortran::hollerith("efgh");
  IQ(l + 3) = fortran::hollerith("1 2 ");
  LQ(l - 1) = LQ(TLINK.I(1) - 1);  // reference to the first REAL bank
  // link 3: a mixed bank 2I 2F 2H -D with a sub-bank of doubles
  int32_t iow[4] = {0};
  MZIOCH(iow, 4, "2I 2F 2H -D");
  MZBOOK(st.ixdiv, l, TLINK.I(1), -3, "MIXD", 1, 1, 10, iow, 0);
  IQ(l + 1) = 7;
  IQ(l + 2) = -8;
  Q(l + 3) = 3.5f;
  Q(l + 4) = -1e-20f;
  IQ(l + 5) = fortran::hollerith("WXYZ");
  IQ(l + 6) = fortran::hollerith("  ab");
  double d1 = fortran::pi<double>, d2 = -2.5e300;
  std::memcpy(&IQ(l + 7), &d1, 8);
  std::memcpy(&IQ(l + 9), &d2, 8);
  int32_t sub = 0;
  MZBOOK(st.ixdiv, sub, l, -1, "DBLE", 0, 0, 4, 4, 0);
  std::memcpy(&IQ(sub + 1), &d2, 8);
  std::memcpy(&IQ(sub + 3), &d1, 8);
  IQ(sub) |= 0x15;  // user status bits travel too
  // a bank outside the tree, referenced from the top
  int32_t out = 0;
  MZBOOK(st.ixdiv, out, none, 2, "OUTS", 0, 0, 1, 2, 0);
  outside = out;
  LQ(TLINK.I(1) - 4) = out;
  return TLINK.I(1);
}

}  // namespace

TEST_F(Fz, BankTreeWithEveryWordTypeReadsBackIdentical) {
  int outside = 0;
  int top = build_tree(*this, outside);
  std::string want = picture(top);
  int32_t iow[2];
  MZIOCH(iow, 2, "5I 9B -I");
  std::vector<int32_t> uh(64);
  for (int i = 0; i < 64; ++i) uh[i] = i * 3 - 50;
  uh[5] = static_cast<int32_t>(0xDEADBEEF);
  open_out();
  FZOUT(21, ixdiv, top, 1, " ", iow, 64, uh.data());
  ASSERT_EQ(IQUEST(1), 0);
  EXPECT_EQ(IQUEST(12), 2);  // one region: the tree banks lie together
  close_out();

  // Hollerith words appear on file in reading order, reals as IEEE big-endian
  auto bytes = slurp(path);
  std::string all(bytes.begin(), bytes.end());
  EXPECT_NE(all.find("ABCDefgh1 2 "), std::string::npos);
  EXPECT_NE(all.find("WXYZ  ab"), std::string::npos);
  EXPECT_NE(all.find(std::string("\x40\x09\x21\xFB\x54\x44\x2D\x18", 8)), std::string::npos);

  open_in();
  int32_t lsup = 0;
  std::vector<int32_t> got(80, 0);
  int nuh = 80;
  FZIN(22, ixdiv, lsup, 2, " ", nuh, got.data());
  ASSERT_EQ(IQUEST(1), 0);
  EXPECT_EQ(nuh, 64);
  got.resize(64);
  EXPECT_EQ(got, uh);
  EXPECT_EQ(IQUEST(11), 1);
  EXPECT_GT(IQUEST(14), 0);
  ASSERT_NE(lsup, 0);
  EXPECT_NE(lsup, top);
  std::string back = picture(lsup);
  // the reference to the bank that was not written comes back as 0
  std::string want0 = want;
  want0.replace(want0.find("L4=?"), 4, "L4=0");
  EXPECT_EQ(back, want0);
  EXPECT_EQ(LQ(lsup + 1), 0);  // up and origin of the entry cleared
  EXPECT_EQ(faults(), 0);
  int32_t more = 0;
  EXPECT_EQ(read(more), 2);  // end of run written by FZENDO
  EXPECT_EQ(read(more), 3);  // Zebra end of file
  EXPECT_EQ(read(more), 4);  // end of data
  EXPECT_EQ(read(more), 5);  // a read beyond it
}

// Runs of Hollerith words of every length up to past the short-run limit,
// alone, after integers, before reals and twice in a bank, each bank three
// times in a row (the pieces of a characteristic are kept by data length):
// every word reads back as written, on file the text in reading order.
TEST_F(Fz, HollerithRunsOfEveryLengthReadBackIdentical) {
  struct Kind {
    const char* ioch;
    int nd_lo, nd_hi;
  };
  const Kind kinds[] = {{"-H", 0, 20}, {"3I -H", 3, 23}, {"4I 7H -F", 4, 14}, {"2H 3I -H", 1, 24},
                        {"10I 30F -H", 40, 58}};
  int32_t top = 0, none = 0;
  MZBOOK(ixdiv, top, none, 2, "HTOP", 1, 1, 0, 2, 0);
  TLINK.I(1) = top;
  int serial = 0;
  for (const Kind& k : kinds) {
    int32_t iow[4];
    MZIOCH(iow, 4, k.ioch);
    for (int nd = k.nd_lo; nd <= k.nd_hi; ++nd)
      for (int rep = 0; rep < 3; ++rep) {
        int32_t l = 0;
        MZBOOK(ixdiv, l, TLINK.I(1), -1, "HRUN", 0, 0, nd, iow, 0);
        ++serial;
        for (int i = 1; i <= nd; ++i) IQ(l + i) = static_cast<int32_t>(0x41424300u + static_cast<uint32_t>(serial * 64 + i));
      }
  }
  std::string want = picture(TLINK.I(1));
  open_out();
  FZOUT(21, ixdiv, TLINK.I(1), 1, " ", 0, 0, nullptr);
  ASSERT_EQ(IQUEST(1), 0);
  close_out();
  // a Hollerith word of the last bank booked, in reading order on file
  const auto bytes = slurp(path);
  const std::string all(bytes.begin(), bytes.end());
  const uint32_t h = 0x41424300u + static_cast<uint32_t>(serial * 64 + 58);
  const char text[4] = {static_cast<char>(h & 0xFF), static_cast<char>((h >> 8) & 0xFF),
                        static_cast<char>((h >> 16) & 0xFF), static_cast<char>(h >> 24)};
  EXPECT_NE(all.find(std::string(text, 4)), std::string::npos);
  MZWIPE(ixdiv);
  open_in();
  int32_t lsup = 0;
  ASSERT_EQ(read(lsup), 0);
  ASSERT_NE(lsup, 0);
  EXPECT_EQ(picture(lsup), want);
  EXPECT_EQ(faults(), 0);
}

TEST_F(Fz, TreeReadsTheSameWithAndWithoutRoomInTheDivision) {
  // With room the material is read where its banks will stand; without, it
  // is read aside and the division collected first: the same banks either way.
  int outside = 0;
  int top = build_tree(*this, outside);
  std::string want = picture(top);
  want.replace(want.find("L4=?"), 4, "L4=0");
  open_out();
  for (int i = 0; i < 2; ++i) FZOUT(21, ixdiv, top, 1, " ", 0, 0, nullptr);
  close_out();
  MZWIPE(ixdiv);
  open_in();
  int32_t a = 0;
  ASSERT_EQ(read(a), 0);
  EXPECT_EQ(picture(a), want);
  TLINK.I(2) = a;
  MZINQD(ixdiv);
  int32_t fill = 0, none = 0;
  MZBOOK(ixdiv, fill, none, 2, "FILL", 0, 0, IQUEST(4) - 20, 2, -1);
  MZDROP(ixstor, fill, " ");
  MZINQS(ixstor);
  const int ngarb = IQUEST(12);
  int32_t b = 0;
  ASSERT_EQ(read(b), 0);
  MZINQS(ixstor);
  EXPECT_EQ(IQUEST(12), ngarb + 1);
  EXPECT_EQ(picture(b), want);
  EXPECT_EQ(picture(TLINK.I(2)), want);
  EXPECT_EQ(faults(), 0);
}

// The banks of a tree go out in store order whatever order the walk meets
// them in: chains booked one after the other (each met backwards), chains
// booked a bank of each at a time (a run for each chain), more chains than
// that (runs enough to be sorted), and a dropped bank leaving two regions.
// Short blocks make banks run on from block to block.
TEST_F(Fz, BanksOfATreeInAnyStoreOrderReadBackIdentical) {
  struct Case {
    const char* name;
    int chains, banks;
    bool interleaved, drop;
    int table;  // words of the relocation table
  };
  const Case cases[] = {{"chains one after the other", 3, 12, false, false, 2},
                        {"a bank of each chain in turn", 8, 6, true, false, 2},
                        {"many chains in turn", 30, 3, true, false, 2},
                        {"a dropped bank between", 8, 6, true, true, 4}};
  for (const Case& c : cases) {
    for (int lrec : {90, 900}) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(lrec));
      MZWIPE(ixdiv);
      int32_t none = 0, iow[4] = {0};
      MZIOCH(iow, 4, "2I 3F 1H -D");
      MZBOOK(ixdiv, TLINK.I(1), none, 2, "TOPB", c.chains, c.chains, 3, 2, 0);
      auto book = [&](int chain, int k) {
        int32_t l = 0;
        MZBOOK(ixdiv, l, TLINK.I(1), -chain, "CHNB", 0, 0, 8 + (chain + k) % 5 * 2, iow, 0);
        for (int i = 1; i <= IQ(l - 1); ++i) IQ(l + i) = chain * 1000 + k * 10 + i;
      };
      for (int a = 0; a < (c.interleaved ? c.banks : c.chains); ++a)
        for (int b = 0; b < (c.interleaved ? c.chains : c.banks); ++b)
          c.interleaved ? book(b + 1, a) : book(a + 1, b);
      if (c.drop) {
        int32_t d = LQ(LQ(TLINK.I(1) - 2));  // the second bank of chain 2
        MZDROP(ixstor, d, " ");
      }
      const int top = TLINK.I(1);
      const std::string want = picture(top);
      open_out(lrec);
      FZOUT(21, ixdiv, top, 1, " ", 0, 0, nullptr);
      ASSERT_EQ(IQUEST(1), 0);
      EXPECT_EQ(IQUEST(12), c.table);
      close_out();
      open_in(lrec);
      int32_t back = 0;
      ASSERT_EQ(read(back), 0);
      EXPECT_EQ(picture(back), want);
      FZENDI(22, "TQ");
      fortran::uclose(22);
      reset();
    }
  }
  EXPECT_EQ(faults(), 0);
}

// The documented single-bank file, built here word by word, is what the
// writer produces and what the reader reads.
TEST_F(Fz, HandMadeFileEqualsWriterOutput) {
  int32_t l = 0, none = 0;
  MZBOOK(ixdiv, l, none, 2, "TEST", 0, 0, 2, 2, 0);
  IQ(l + 1) = 1;
  IQ(l + 2) = -1;
  int first = l - 1;
  std::vector<int32_t> w(3 * 900, 0);
  auto steer = [&](int b, int32_t w5) {
    int32_t h[8] = {kStamp1, kStamp2, kStamp3, kStamp4, w5, 0, 8, 0};
    std::memcpy(&w[b * 900], h, sizeof h);
  };
  steer(0, 900);
  int32_t rec[] = {24, 2, 0x4640E400, 37900, 0, 0, 0, 0, 2, 12, l, 0, first, first + 12,
                   0x0002000C, 0, 0, 0, 1, 0x54455354, 0, 0, 2, 0, 1, -1, 865, 5};
  std::memcpy(&w[8], rec, sizeof rec);
  steer(1, 0x40000000 | 900);
  int32_t eor[] = {1, 1, 0, 888, 5};
  std::memcpy(&w[908], eor, sizeof eor);
  steer(2, 0x40000000 | 900);
  int32_t eof[] = {4, 1, -1, 0, 0, 3, 885, 5};
  std::memcpy(&w[1808], eof, sizeof eof);

  open_out();
  FZOUT(21, ixdiv, l, 1, " ", 0, 0, nullptr);
  ASSERT_EQ(IQUEST(1), 0);
  EXPECT_EQ(IQUEST(5), 1);
  EXPECT_EQ(IQUEST(6), 8);
  close_out();
  EXPECT_EQ(file_words(path), w);

  put_words(path, w);
  open_in();
  int32_t lsup = 0;
  ASSERT_EQ(read(lsup), 0);
  EXPECT_EQ(IQ(lsup - 4), fortran::hollerith("TEST"));
  EXPECT_EQ(IQ(lsup + 1), 1);
  EXPECT_EQ(IQ(lsup + 2), -1);
  EXPECT_EQ(read(lsup), 2);
  EXPECT_EQ(read(lsup), 3);
  EXPECT_EQ(read(lsup), 4);
}

// Many events through small physical records, inside run records; the
// two-step read; header-only, single-bank and link-less records.
TEST_F(Fz, ManyRecordsRunsAndReadModes) {
  open_out(90);
  int32_t rh[2] = {11, 12};
  FZRUN(21, 5, 2, rh);
  std::vector<int> sizes;
  for (int ev = 1; ev <= 60; ++ev) {
    int32_t l = 0, none = 0;
    int nd = (ev * 37) % 400;
    MZBOOK(ixdiv, l, none, 2, "EVNT", 2, 2, nd, 2, 0);
    IQ(l - 5) = ev;
    for (int i = 1; i <= nd; ++i) IQ(l + i) = ev * 10000 + i;
    int32_t s = 0;
    MZBOOK(ixdiv, s, l, -2, "SUBB", 0, 0, 1, 3, 0);
    Q(s + 1) = 0.5f * ev;
    int32_t hdr[3] = {ev, 0, 0};
    const char* opt = ev % 10 == 3 ? "Z" : ev % 10 == 7 ? "N" : " ";
    FZOUT(21, ixdiv, l, 1, opt, 2, 3, hdr);
    ASSERT_EQ(IQUEST(1), 0);
    MZDROP(ixstor, l, " ");
  }
  FZRUN(21, -1, 0, nullptr);
  FZRUN(21, 0, 0, nullptr);  // the next run: number 6
  close_out();

  open_in(90);
  int32_t lsup = 0;
  int32_t hdr[3];
  int nuh = 3;
  FZIN(22, ixdiv, lsup, 2, " ", nuh, hdr);
  ASSERT_EQ(IQUEST(1), 1);
  EXPECT_EQ(IQUEST(11), 5);
  EXPECT_EQ(nuh, 2);
  EXPECT_EQ(hdr[1], 12);
  for (int ev = 1; ev <= 60; ++ev) {
    nuh = 3;
    FZIN(22, ixdiv, lsup, 2, "S", nuh, hdr);
    ASSERT_EQ(IQUEST(1), 0) << ev;
    ASSERT_EQ(hdr[0], ev);
    int nd = (ev * 37) % 400;
    if (ev % 10 == 3) {
      EXPECT_EQ(IQUEST(14), 0);
      continue;  // the next FZIN skips nothing: header only
    }
    if (ev % 5 == 0) continue;  // not accepted: skipped by the next read
    lsup = 0;
    FZIN(22, ixdiv, lsup, 2, "A", nuh, hdr);
    ASSERT_EQ(IQUEST(1), 0) << ev;
    ASSERT_NE(lsup, 0);
    if (ev % 10 == 7) {
      // link-less: the banks come as one chain in file order (division 2
      // grows downwards, so the sub-bank lies first)
      ASSERT_NE(LQ(lsup), 0);
      EXPECT_EQ(LQ(LQ(lsup)), 0);
      EXPECT_EQ(Q(lsup + 1), 0.5f * ev);
      int e = LQ(lsup);
      EXPECT_EQ(IQ(e - 5), ev);
      EXPECT_EQ(LQ(e - 2), 0);
      EXPECT_EQ(LQ(e + 2), lsup);
      MZDROP(ixstor, lsup, "L");
      continue;
    }
    EXPECT_EQ(IQ(lsup - 5), ev);
    EXPECT_EQ(IQ(lsup - 1), nd);
    EXPECT_EQ(IQ(lsup + nd), nd ? ev * 10000 + nd : IQ(lsup + nd));
    {
      ASSERT_NE(LQ(lsup - 2), 0);
      EXPECT_EQ(Q(LQ(lsup - 2) + 1), 0.5f * ev);
      EXPECT_EQ(LQ(LQ(lsup - 2) + 1), lsup);  // up link rebuilt
    }
    MZDROP(ixstor, lsup, "L");
  }
  nuh = 0;
  FZIN(22, ixdiv, lsup, 2, "A", nuh, nullptr);  // the last one is still pending
  EXPECT_EQ(IQUEST(1), 0);
  EXPECT_EQ(IQ(lsup - 5), 60);
  FZIN(22, ixdiv, lsup, 2, "A", nuh, nullptr);
  EXPECT_EQ(IQUEST(1), -1);  // nothing pending
  EXPECT_EQ(read(lsup), 2);
  EXPECT_EQ(read(lsup), 1);
  EXPECT_EQ(IQUEST(11), 6);
  EXPECT_EQ(read(lsup), 2);
  EXPECT_EQ(read(lsup), 3);
  EXPECT_EQ(read(lsup), 4);
  EXPECT_GT(IQUEST(3), 60);  // many physical records
}

// Direct positioning by the d/s address FZOUT returned; a byte stream.
TEST_F(Fz, PositioningAndByteStreams) {
  int h = 0, st = 0;
  CFOPEN(h, 0, 900, "w", 0, path + " ", st);
  ASSERT_EQ(st, 0);
  IQUEST(1) = h;
  FZFILE(23, 900, "LXO");
  ASSERT_EQ(IQUEST(1), 0);
  std::vector<std::pair<int, int>> dsa;
  for (int ev = 1; ev <= 5; ++ev) {
    int32_t l = 0, none = 0;
    MZBOOK(ixdiv, l, none, 2, "EVNT", 0, 0, 700, 2, 0);
    IQ(l - 5) = ev;
    FZOUT(23, ixdiv, l, 1, " ", 0, 0, nullptr);
    dsa.push_back({IQUEST(5), IQUEST(6)});
  }
  FZENDO(23, "TXQ");
  EXPECT_FALSE(zebra::cf::valid(h));

  open_in(900, "XID");
  int32_t lsup = 0;
  for (int ev : {4, 2, 5}) {
    FZINXT(22, dsa[ev - 1].first, dsa[ev - 1].second);
    ASSERT_EQ(IQUEST(1), 0);
    ASSERT_EQ(read(lsup), 0);
    EXPECT_EQ(IQ(lsup - 5), ev);
  }
  FZINXT(22, 999, 8);
  int32_t l2 = 0;
  EXPECT_EQ(read(l2), 4);  // beyond the file: nothing there
  FZENDI(22, "TQ");

  CFOPEN(h, 0, 900, "r", 0, path + " ", st);
  ASSERT_EQ(st, 0);
  IQUEST(1) = h;
  FZFILE(24, 900, "LXI");
  int nuh = 0;
  FZIN(24, ixdiv, lsup, 2, " ", nuh, nullptr);
  EXPECT_EQ(IQUEST(1), 0);
  EXPECT_EQ(IQ(lsup - 5), 1);
  FZENDI(24, "TXQ");
  EXPECT_FALSE(zebra::cf::valid(h));
}

namespace {
std::vector<int32_t> g_blocks;  // file-order words of the file the hook serves
int g_next = 0, g_calls_new = 0, g_fail_at = -1;
void hook(int32_t* buf, int& ioway) {
  ioway = 0;
  if (IQUEST(3) == 1) ++g_calls_new;
  int nb = static_cast<int>(g_blocks.size()) / 900;
  if (g_next == g_fail_at) { IQUEST(1) = 7; return; }
  if (g_next >= nb) { IQUEST(1) = -1; return; }
  std::memcpy(buf, &g_blocks[g_next * 900], 900 * 4);
  ++g_next;
  IQUEST(1) = 0;
  IQUEST(2) = 900;
}
}  // namespace

namespace {
int g_hook_div = 0;
std::vector<int> g_hook_banks;
// The same routine, lifting a bank into the division being read into.
void lifting_hook(int32_t* buf, int& ioway) {
  int32_t l = 0, none = 0;
  MZBOOK(g_hook_div, l, none, 2, "HOOK", 0, 0, 3, 2, 0);
  for (int i = 1; i <= 3; ++i) IQ(l + i) = 40 + i;
  g_hook_banks.push_back(l);
  hook(buf, ioway);
}
}  // namespace

TEST_F(Fz, UserRecordRoutineMayLiftBanksWhileItReads) {
  open_out();
  int32_t l = 0, none = 0;
  MZBOOK(ixdiv, l, none, 2, "EVNT", 0, 0, 2000, 2, 0);
  for (int i = 1; i <= 2000; ++i) IQ(l + i) = i;
  FZOUT(21, ixdiv, l, 1, " ", 0, 0, nullptr);
  close_out();
  MZWIPE(ixdiv);
  auto bytes = slurp(path);
  g_blocks.assign(bytes.size() / 4, 0);
  std::memcpy(g_blocks.data(), bytes.data(), bytes.size());
  g_next = 0;
  g_fail_at = -1;
  g_hook_div = ixdiv;
  g_hook_banks.clear();
  FZFILE(53, 900, "CIX");
  FZHOOK(53, lifting_hook, 0);
  int32_t ev = 0;
  int nuh = 0;
  FZIN(53, ixdiv, ev, 2, " ", nuh, nullptr);
  ASSERT_EQ(IQUEST(1), 0);
  ASSERT_GE(g_hook_banks.size(), 3u);  // the event spans three records
  bool same = IQ(ev - 1) == 2000;
  for (int i = 1; same && i <= 2000; ++i) same = IQ(ev + i) == i;
  EXPECT_TRUE(same);
  for (int b : g_hook_banks) EXPECT_EQ(IQ(b + 2), 42);
  EXPECT_EQ(faults(), 0);
  FZENDI(53, "TQ");
}

TEST_F(Fz, UserRecordRoutineFeedsTheReader) {
  open_out();
  for (int ev = 1; ev <= 3; ++ev) {
    int32_t l = 0, none = 0;
    MZBOOK(ixdiv, l, none, 2, "EVNT", 0, 0, 1000, 2, 0);
    IQ(l - 5) = ev;
    FZOUT(21, ixdiv, l, 1, " ", 0, 0, nullptr);
  }
  close_out();
  auto bytes = slurp(path);
  g_blocks.assign(bytes.size() / 4, 0);
  std::memcpy(g_blocks.data(), bytes.data(), bytes.size());  // as on file
  g_next = 0;
  g_calls_new = 0;
  g_fail_at = 2;  // event 2 needs blocks 1 and 2
  FZFILE(52, 900, "CIXD");
  FZHOOK(52, hook, 0);
  int32_t lsup = 0;
  int nuh = 0;
  FZINXT(52, 1, 8);
  FZIN(52, ixdiv, lsup, 2, " ", nuh, nullptr);
  ASSERT_EQ(IQUEST(1), 0);
  EXPECT_EQ(IQ(lsup - 5), 1);
  EXPECT_EQ(g_calls_new, 1);
  FZIN(52, ixdiv, lsup, 2, " ", nuh, nullptr);
  EXPECT_EQ(IQUEST(1), -5);  // the routine's error is a read error
  FZENDI(52, "TQ");
}

struct Damage {
  const char* what;
  int word;       // 0-based file word of the first d/s's blocks to change
  int32_t value;  // new value; 0x7FFFFFFF: cut the file here
  int status;
  int error;
};

class FzDamage : public Fz, public ::testing::WithParamInterface<Damage> {};

// Each damage gives the library's status and error number, and the reader
// goes on with the next good record where the file allows.
TEST_P(FzDamage, StatusThenRecovery) {
  const Damage& c = GetParam();
  open_out(90, "XOS");
  for (int ev = 1; ev <= 3; ++ev) {
    int32_t l = 0, none = 0;
    MZBOOK(ixdiv, l, none, 2, "EVNT", 0, 0, 40, 2, 0);
    IQ(l - 5) = ev;
    FZOUT(21, ixdiv, l, 1, " ", 0, 0, nullptr);
    ASSERT_EQ(IQUEST(1), 0);
  }
  close_out();
  auto w = file_words(path);
  // first d/s: steering 0-7, LR header 8-9, pilot 10-19, table 20-21,
  // bank from 22: first word 22, next 23, up 24, origin 25, IDN 26, IDH 27,
  // NL 28, NS 29, ND 30, status 31, data 32-71; then a fast block
  if (c.value == 0x7FFFFFFF) {
    w.resize(c.word);
  } else {
    w[c.word] = c.value;
  }
  put_words(path, w);
  open_in(90);
  int32_t lsup = 0;
  std::string msg;
  fortran::ucapture(6, &msg);
  MZINQD(ixdiv);
  const int used = IQUEST(3);
  int s = read(lsup);
  fortran::ucapture(6, &out);
  EXPECT_EQ(s, c.status) << c.what;
  MZINQD(ixdiv);
  EXPECT_EQ(IQUEST(3), used) << c.what;  // a refused record takes no room
  EXPECT_EQ(IQUEST(12), c.error) << c.what;
  EXPECT_NE(msg.find("FZIN"), std::string::npos);
  if (c.value != 0x7FFFFFFF) {
    lsup = 0;
    ASSERT_EQ(read(lsup), 0) << c.what;
    EXPECT_EQ(IQ(lsup - 5), 2);
  } else {
    EXPECT_EQ(read(lsup), 4);
  }
  EXPECT_EQ(faults(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FzDamage,
    ::testing::Values(
        Damage{"truncated file", 60, 0x7FFFFFFF, -3, kErrShort},
        Damage{"record length in the steering block", 4, 91, -4, kErrBlockLen},
        Damage{"broken steering stamp", 2, 0, -4, kErrStamp},
        Damage{"pilot check word", 10, 0x3F800000, -3, kErrCheck},
        Damage{"bank runs past the record", 30, 500, -3, kErrBankLong},
        Damage{"garbled I/O characteristic", 22, static_cast<int32_t>(0xE002000Cu), -3,
               kErrBankIoch},
        Damage{"bank header inconsistent", 28, 3, -3, kErrBankHead},
        Damage{"relocation table", 21, 1, -3, kErrTable}));

TEST_F(Fz, ConsecutiveErrorsCountDown) {
  open_out(90, "XOS");
  for (int ev = 1; ev <= 3; ++ev) {
    int32_t l = 0, none = 0;
    MZBOOK(ixdiv, l, none, 2, "EVNT", 0, 0, 5, 2, 0);
    FZOUT(21, ixdiv, l, 1, " ", 0, 0, nullptr);
  }
  close_out();
  auto w = file_words(path);
  for (int b = 0; b < 3; ++b) w[b * 90 + 10] = 0;  // every pilot spoilt
  put_words(path, w);
  open_in(90);
  int32_t l = 0;
  fortran::ucapture(6, &out);
  EXPECT_EQ(read(l), -3);
  EXPECT_EQ(read(l), -6);
  EXPECT_EQ(read(l), -7);
  EXPECT_EQ(read(l), 2);
}

TEST_F(Fz, BadCallsAndDeclarations) {
  FZFILE(0, 900, "O");
  EXPECT_EQ(IQUEST(1), 2);
  open_out();
  FZFILE(21, 900, "O");
  EXPECT_EQ(IQUEST(1), 1);
  IQUEST(1) = 0;
  FZFILE(30, 900, "LO");
  EXPECT_EQ(IQUEST(1), 4);
  FZFILE(31, 900, "AO");
  EXPECT_EQ(IQUEST(1), 3);
  FZOUT(21, ixdiv, 12345, 1, "P", 0, 0, nullptr);
  EXPECT_EQ(IQUEST(1), -2);
  EXPECT_EQ(IQUEST(2), 11);
  int32_t l = 0;
  int nuh = 0;
  FZIN(21, ixdiv, l, 2, " ", nuh, nullptr);  // an output file
  EXPECT_EQ(IQUEST(1), -1);
}

// A structure whose chaining is clobbered (a chain that comes back to a
// bank, a structural link into the middle of a bank or out of the store's
// divisions, a bank header with impossible counts or running past its
// division) is refused whole, with trouble number 12 and its message, and
// nothing is written; the sound tree goes out.
TEST_F(Fz, ClobberedChainingIsRefused) {
  struct Case {
    const char* name;
    std::function<void(int top, int a, int b)> spoil;
  };
  const Case cases[] = {
      {"sound", [](int, int, int) {}},
      {"chain back to its first bank", [](int, int a, int b) { LQ(b) = a; }},
      {"chain back to itself", [](int, int a, int) { LQ(a) = a; }},
      {"structural link into a bank's data", [](int top, int a, int) { LQ(top - 1) = a + 3; }},
      {"next link out of the divisions", [](int, int, int b) { LQ(b) = 3; }},
      {"negative link count", [](int, int a, int) { IQ(a - 3) = -1; }},
      {"more structural than links", [](int, int a, int) { IQ(a - 2) = IQ(a - 3) + 1; }},
      {"negative data count", [](int, int, int b) { IQ(b - 1) = -4; }},
      {"data past the division's end", [](int, int, int b) { IQ(b - 1) = 50000000; }},
      {"first word not its offset", [](int, int a, int) { LQ(a - IQ(a - 3) - 1) += 1; }},
  };
  open_out();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MZWIPE(ixdiv);
    int32_t none = 0;
    const int top = book(none, 2, "TOPB", 2, 2, 5, 0);
    int32_t sub = top;
    const int b = book(sub, -1, "SUBB", 1, 1, 6, 10);
    const int a = book(sub, -1, "SUBA", 1, 1, 6, 20);  // a, then b in the chain
    ASSERT_EQ(LQ(a), b);
    const long before = std::max(0L, records_written(21));
    c.spoil(top, a, b);
    out.clear();
    FZOUT(21, ixdiv, top, 1, "P", 0, 0, nullptr);
    if (std::string(c.name) == "sound") {
      EXPECT_EQ(IQUEST(1), 0);
      EXPECT_EQ(records_written(21), before + 1);
      continue;
    }
    EXPECT_EQ(IQUEST(1), -2);
    EXPECT_EQ(IQUEST(2), 12);
    EXPECT_EQ(out, " FZOUT.  LUN=21  chaining clobbered in the d/s\n");
    EXPECT_EQ(std::max(0L, records_written(21)), before);
  }
  close_out();
}

// Links that do not hold together: a reference into the middle of a bank
// reads as 0, an up link into the middle of a bank refuses the d/s.
TEST_F(Fz, LinksIntoTheMiddleOfBanks) {
  int outside = 0;
  int top = build_tree(*this, outside);
  open_out();
  FZOUT(21, ixdiv, top, 1, " ", 0, 0, nullptr);
  FZOUT(21, ixdiv, top, 1, " ", 0, 0, nullptr);
  close_out();
  auto w = file_words(path);
  auto find = [&](const char* name, std::size_t from) {
    int32_t h = static_cast<int32_t>(bswap32(static_cast<uint32_t>(fortran::hollerith(name))));
    for (std::size_t i = from; i < w.size(); ++i)
      if (w[i] == h) return i;
    return w.size();
  };
  std::size_t text = find("TEXT", 0);  // IDH at L+4: reference link 1 at L-1
  ASSERT_LT(text, w.size());
  w[text - 5] += 2;
  std::size_t dble = find("DBLE", find("DBLE", 0) + 1);  // in the second copy
  ASSERT_LT(dble, w.size());
  w[dble - 3] += 1;  // its up link
  put_words(path, w);
  open_in();
  int32_t lsup = 0;
  ASSERT_EQ(read(lsup), 0);
  int t = LQ(lsup - 2);
  ASSERT_NE(t, 0);
  EXPECT_EQ(LQ(t - 1), 0);
  fortran::ucapture(6, &out);
  EXPECT_EQ(read(lsup), -3);
  EXPECT_EQ(IQUEST(12), kErrLinks);
  EXPECT_EQ(faults(), 0);
  EXPECT_EQ(read(lsup), 2);
}

// Where the d/s goes (under a bank, at a link variable), the selections of
// FZOUT (marked banks, a whole division, a linear structure), the skipping
// options of FZIN and the size limit.
TEST_F(Fz, PlacementSelectionsAndSkips) {
  open_out();
  FZLIMI(21, 0.0001f);  // 100 words
  int32_t none = 0, a = 0, b = 0, c = 0;
  MZBOOK(ixdiv, a, none, 2, "AAAA", 1, 1, 3, 2, 0);
  MZBOOK(ixdiv, b, a, 0, "BBBB", 0, 0, 3, 2, 0);  // after a: a linear structure
  MZBOOK(ixdiv, c, b, 0, "CCCC", 0, 0, 3, 2, 0);
  TLINK.I(1) = a;
  FZOUT(21, ixdiv, TLINK.I(1), 1, "L", 0, 0, nullptr);
  EXPECT_EQ(IQUEST(1), 0);
  MZMARK(ixstor, TLINK.I(1), "L", 0, nullptr);
  IQ(LQ(TLINK.I(1))) &= ~(1 << (IQMARK - 1));  // all but the second
  FZOUT(21, ixdiv, TLINK.I(1), 0, "M", 0, 0, nullptr);
  EXPECT_EQ(IQUEST(11), 14 + 13);  // AAAA has a link
  FZOUT(21, ixdiv, TLINK.I(1), 1, "D", 0, 0, nullptr);
  EXPECT_EQ(IQUEST(1), 1);  // the size limit is reached
  close_out();

  open_in();
  int32_t holder = 0;
  MZBOOK(ixdiv, holder, none, 2, "HOLD", 2, 2, 0, 2, 0);
  TLINK.I(2) = holder;
  int nuh = 0;
  FZIN(22, ixdiv, TLINK.I(2), -2, " ", nuh, nullptr);  // under link 2 of the holder
  ASSERT_EQ(IQUEST(1), 0);
  int l = LQ(TLINK.I(2) - 2);
  ASSERT_NE(l, 0);
  EXPECT_EQ(IQ(l - 4), fortran::hollerith("AAAA"));
  EXPECT_EQ(IQ(LQ(l) - 4), fortran::hollerith("BBBB"));
  EXPECT_EQ(LQ(l + 1), TLINK.I(2));
  TLINK.I(3) = 0;
  FZIN(22, ixdiv, TLINK.I(3), 1, "E", nuh, nullptr);  // skips the continued d/s
  ASSERT_EQ(IQUEST(1), 0);
  EXPECT_EQ(IQUEST(11), 1);
  EXPECT_EQ(IQUEST(14), 14 + 13 + 13);  // the whole division as written
  EXPECT_NE(TLINK.I(3), 0);
  EXPECT_EQ(faults(), 0);
  int32_t x = 0;
  EXPECT_EQ(read(x, "3"), 3);  // on to the Zebra end of file
  EXPECT_EQ(read(x), 4);
}

// Marked banks of a chain without its first bank: read back, they stand
// alone, so the store stays sound when the bank they hung under is dropped.
TEST_F(Fz, MarkedChainWithoutItsHeadStandsAloneWhenRead) {
  int32_t none = 0, l = 0;
  MZBOOK(ixdiv, l, none, 2, "TOP ", 1, 1, 2, 2, 0);
  TLINK.I(1) = l;
  MZBOOK(ixdiv, l, TLINK.I(1), -1, "X1  ", 0, 0, 2, 2, 0);
  TLINK.I(2) = l;
  MZBOOK(ixdiv, l, TLINK.I(2), 0, "X2  ", 0, 0, 2, 2, 0);
  TLINK.I(3) = l;
  MZBOOK(ixdiv, l, TLINK.I(3), 0, "X3  ", 0, 0, 2, 2, 0);
  for (int k : {1, 3}) IQ(TLINK.I(k)) |= 1 << (IQMARK - 1);
  IQ(LQ(TLINK.I(3))) |= 1 << (IQMARK - 1);
  open_out();
  FZOUT(21, ixdiv, TLINK.I(1), 0, "M", 0, 0, nullptr);
  ASSERT_EQ(IQUEST(1), 0);
  close_out();
  open_in();
  TLINK.I(4) = 0;
  ASSERT_EQ(read(TLINK.I(4)), 0);
  ASSERT_NE(TLINK.I(4), 0);
  EXPECT_EQ(IQ(TLINK.I(4) - 4), fortran::hollerith("TOP "));
  EXPECT_EQ(LQ(TLINK.I(4) - 1), 0);  // its first bank was not written
  EXPECT_EQ(faults(), 0);
  MZDROP(ixstor, TLINK.I(4), " ");
  EXPECT_EQ(faults(), 0);
}

// A wrong record-length word costs that event only: one message, and every
// event after it is read; an endless input of zeros is given up with one
// more message, then reads as the end of data.
TEST_F(Fz, WrongRecordLengthCostsOneEventAndEndlessZerosEnd) {
  open_out(90, "XO");
  for (int ev = 1; ev <= 30; ++ev) {
    int32_t l = 0, none = 0;
    MZBOOK(ixdiv, l, none, 2, "EVNT", 0, 0, 7 + (ev * 53) % 170, 2, 0);
    IQ(l - 5) = ev;
    FZOUT(21, ixdiv, l, 1, " ", 0, 0, nullptr);
  }
  close_out();
  std::vector<uint8_t> bytes = slurp(path);
  auto m = memory_medium(&bytes);
  BlockReader br(m.get(), 90);
  int n = 0, t = 0;
  for (int k = 0; k < 10; ++k) {
    ASSERT_EQ(br.next(n, t), 0);
    ASSERT_EQ(br.skip_rest(), 0);
  }
  auto w = file_words(path);
  w[static_cast<std::size_t>((br.dsa1() - 1) * 90 + br.dsa2())] = 5000000;  // event 10's length
  put_words(path, w);

  open_in(90);
  std::string msg;
  fortran::ucapture(6, &msg);
  std::vector<int> idn;
  for (int k = 0; k < 40; ++k) {
    MZWIPE(ixdiv);
    int32_t l = 0;
    int s = read(l);
    if (s >= 4) break;
    if (s == 0) idn.push_back(IQ(l - 5));
  }
  fortran::ucapture(6, &out);
  std::vector<int> want;
  for (int ev = 1; ev <= 30; ++ev)
    if (ev != 10) want.push_back(ev);
  EXPECT_EQ(idn, want);
  EXPECT_EQ(msg, " FZIN.  LUN=22  error 243: pilot counts disagree with the record length, IQUEST(1)=-3\n");
  EXPECT_EQ(faults(), 0);
  FZENDI(22, "TQ");
  fortran::uclose(22);
  // fzdump reports the damage once and dumps the records after it; on
  // endless zeros it gives up after a bounded read.
  auto fzdump = [&](const std::string& args, std::string& err) {
    auto q = [](const std::string& w) { return "'" + w + "'"; };
    std::string e = dir.path("err.txt"), cmd = q(xtavo_paths::program("fzdump")) + " " + args + " 2> " + q(e);
    std::string text;
    if (std::FILE* p = popen(cmd.c_str(), "r")) {
      char b[4096];
      for (std::size_t k; (k = std::fread(b, 1, sizeof b, p)) > 0;) text.append(b, k);
      int rc = pclose(p);
      text += "exit " + std::to_string(WEXITSTATUS(rc)) + "\n";
    }
    auto eb = slurp(e);
    err.assign(eb.begin(), eb.end());
    return text;
  };
  std::string err;
  std::string dump = fzdump("'" + path + "'", err);
  EXPECT_EQ(err, "fzdump: " + path + ": logical record 10: 223 logical record start out of place\n");
  EXPECT_NE(dump.find("#30 at"), std::string::npos);
  EXPECT_NE(dump.find(" 32 logical records"), std::string::npos) << dump.substr(dump.size() - 200);
  EXPECT_NE(dump.find("exit 2\n"), std::string::npos);
  dump = fzdump("/dev/zero 900", err);
  EXPECT_EQ(err,
            "fzdump: /dev/zero: logical record 1: 201 steering block without its stamp words\n"
            "fzdump: /dev/zero: logical record 1: 210 no steering block in 16 MiB: the rest of the input is "
            "not read\n");
  EXPECT_NE(dump.find("exit 2\n"), std::string::npos);

  path = "/dev/zero";
  open_in(900);
  msg.clear();
  fortran::ucapture(6, &msg);
  std::vector<int> st;
  for (int k = 0; k < 5 && (st.empty() || st.back() < 4); ++k) {
    int32_t l = 0;
    st.push_back(read(l));
  }
  fortran::ucapture(6, &out);
  EXPECT_EQ(st, (std::vector<int>{-4, -6, 4}));
  EXPECT_EQ(msg,
            " FZIN.  LUN=22  error 201: steering block without its stamp words, IQUEST(1)=-4\n"
            " FZIN.  LUN=22  error 210: no steering block in 16 MiB: the rest of the input is not read, "
            "IQUEST(1)=-6\n");
}

namespace {

// A new unformatted stream file on unit LUN; true if it opened.
bool open_new_unit(int lun, const std::string& p) {
  fortran::OpenSpec sp;
  sp.file = p;
  sp.status = fortran::FileStatus::Replace;
  sp.form = fortran::FileForm::Unformatted;
  sp.access = fortran::FileAccess::Stream;
  return fortran::uopen(lun, sp) == 0;
}

}  // namespace

// After each commit the file holds every record ended so far, its last
// block padded: the same bytes as a writer that wrote those records and
// flushed. Records shorter and longer than a block, several to a block, and
// run records that mark the block they start in.
TEST_F(Fz, EachCommitLeavesTheFileAsAFlushedWriterWritesIt) {
  const int lengths[] = {5, 300, 1200, 3, 20, 50, 2700, 1, 40, 600, 895, 7, 2};
  auto record = [](BlockWriter& w, int k, int n) {
    int a1 = 0, a2 = 0;
    const bool run = k == 4 || k == 12;
    w.begin(n, run ? kLrRun : kLrEvent, a1, a2);
    if (run) w.mark(k == 4 ? kStartRunBit : kEndRunBit);
    for (int i = 0; i < n; ++i) w.put(k * 100000 + i);
    w.end();
  };
  const std::string ref = dir.path("ref.fz");
  ASSERT_TRUE(open_new_unit(21, path));
  auto m = unit_medium(21);
  BlockWriter w(m.get(), 900, false, false);
  for (int k = 0; k < static_cast<int>(std::size(lengths)); ++k) {
    record(w, k, lengths[k]);
    w.commit();
    ASSERT_EQ(w.status(), 0);
    ASSERT_TRUE(open_new_unit(22, ref));
    {
      auto mr = unit_medium(22);
      BlockWriter fresh(mr.get(), 900, false, false);
      for (int j = 0; j <= k; ++j) record(fresh, j, lengths[j]);
      fresh.flush();
    }
    fortran::uclose(22);
    EXPECT_EQ(slurp(path), slurp(ref)) << "after record " << k;
  }
  m.reset();
  fortran::uclose(21);
}

// An output file alone on its unit (written by positioned writes, the
// blocks of an event going out together) that hits the file size limit
// part way, inside a block, at a block's end or in a record of many
// blocks, keeps what the last commit left: the same bytes as a writer that
// wrote only the records committed and flushed.
TEST_F(Fz, AFileSizeLimitLeavesAFileWrittenDirectlyAtItsLastCommit) {
  const auto& lengths = fztest::kRecordLengths;
  const auto record = fztest::write_event_record;
  const std::string ref = dir.path("ref.fz");
  for (long limit : {100L, 3601L, 7200L, 25000L, 50000L, 60000L}) {
    // the limit holds in a process of its own; it exits with the number of
    // records committed (255: the write never failed)
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      if (!open_new_unit(21, path)) ::_exit(254);
      rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
      ::setrlimit(RLIMIT_FSIZE, &rl);
      int committed = 255;
      {
        auto m = unit_medium(21, true);
        BlockWriter w(m.get(), 900, false, false);
        for (int k = 0; k < static_cast<int>(std::size(lengths)); ++k) {
          record(w, k, lengths[k]);
          w.commit();
          if (w.status() != 0) {
            committed = k;
            break;
          }
        }
      }
      fortran::uclose(21);
      ::_exit(committed);
    }
    int ws = 0;
    ASSERT_EQ(::waitpid(pid, &ws, 0), pid);
    ASSERT_TRUE(WIFEXITED(ws));
    const int committed = WEXITSTATUS(ws);
    ASSERT_LT(committed, 254) << limit;
    ASSERT_TRUE(open_new_unit(22, ref));
    {
      auto mr = unit_medium(22, true);
      BlockWriter fresh(mr.get(), 900, false, false);
      for (int j = 0; j < committed; ++j) record(fresh, j, lengths[j]);
      fresh.flush();
    }
    fortran::uclose(22);
    EXPECT_EQ(slurp(path), slurp(ref)) << "limit " << limit << ", " << committed << " records";
  }
}

// FZOUT on an output file alone on its unit (positioned writes) or on a
// byte stream (its own buffered writes) that hits the file size limit: the
// event that fails says so once, with IQUEST(1) -2, (2) the medium, (3) the
// status and (4) the unit; the next FZOUT takes nothing and says nothing;
// the file of the unit stays as the last event that went through left it,
// and the unit or stream stands at the file's end once it is ended.
TEST_F(Fz, AFailedEventIsSaidOnceAndLeavesTheFileAndItsPlaceAtTheLastEvent) {
  struct Case {
    bool stream;
    long limit;
  };
  const Case cases[] = {{false, 2000}, {false, 12000}, {false, 25000}, {false, 40001},
                        {true, 2000}, {true, 12000}, {true, 25000}, {true, 40001}};
  for (const Case& c : cases) {
    SCOPED_TRACE((c.stream ? "stream, limit " : "unit, limit ") + std::to_string(c.limit));
    const std::string result = dir.path("result.txt");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      // the trouble exit returns: the caller goes on
      zebra::user_exits().ztelus = [] { ZTELLC.I(2) = 0; };
      int lun = 21, h = 0, st = 0;
      if (c.stream) {
        lun = 23;
        CFOPEN(h, 0, 900, "w", 0, path + " ", st);
        IQUEST(1) = h;
        FZFILE(lun, 900, "LXO");
      } else {
        if (!open_new_unit(lun, path)) ::_exit(2);
        FZFILE(lun, 900, "XO");
      }
      // an event of two blocks and a bit, all data words different
      int32_t none = 0;
      const int top = book(none, 2, "EVNT", 2, 2, 1300, 7);
      int32_t l = top;
      book(l, -1, "SUB1", 0, 0, 500, 1000);
      const rlimit rl{static_cast<rlim_t>(c.limit), static_cast<rlim_t>(c.limit)};
      ::setrlimit(RLIMIT_FSIZE, &rl);
      std::vector<uint8_t> last;
      int committed = 0;
      std::ostringstream r;
      const int32_t uh[3] = {1, 2, 3};
      for (int k = 0; k < 20; ++k) {
        for (int i = 1; i <= 1300; ++i) IQ(top + i) = k * 10000 + i;
        out.clear();
        FZOUT(lun, ixdiv, top, 1, " ", 2, 3, uh);
        if (IQUEST(1) != 0) {
          r << "failed " << IQUEST(1) << " " << IQUEST(2) << " " << (IQUEST(3) != 0) << " " << IQUEST(4) << "\n"
            << out;
          break;
        }
        last = slurp(path);
        ++committed;
      }
      out.clear();
      FZOUT(lun, ixdiv, top, 1, " ", 2, 3, uh);
      r << "again " << IQUEST(1) << " [" << out << "]\n";
      FZENDO(lun, "TQ");
      const long at = c.stream ? zebra::cf::tell_bytes(h) : fortran::utell(lun);
      const std::vector<uint8_t> now = slurp(path);
      r << "committed " << committed << " same " << (now == last) << " at_end " << (at == static_cast<long>(now.size()))
        << "\n";
      std::ofstream(result) << r.str();
      ::_exit(0);
    }
    int ws = 0;
    ASSERT_EQ(::waitpid(pid, &ws, 0), pid);
    ASSERT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
    std::ifstream in(result);
    const std::string got{std::istreambuf_iterator<char>(in), {}};
    const std::string lun = c.stream ? "23" : "21";
    const std::string said = " FZOUT.  LUN=" + lun + "  write failed (file size limit reached), nothing more is written on it\n";
    EXPECT_EQ(got.substr(0, got.find("again")),
              "failed -2 " + std::string(c.stream ? "21" : "1") + " 1 " + lun + "\n" + said);
    EXPECT_NE(got.find("again -2 []\n"), std::string::npos) << got;
    EXPECT_NE(got.find(" at_end 1\n"), std::string::npos) << got;
    // (a byte stream's own buffer says a failed write late: its file is
    // not always the last event's)
    if (!c.stream) {
      EXPECT_NE(got.find(" same 1 "), std::string::npos) << got;
    }
    if (c.limit > 2000) {
      EXPECT_EQ(got.find("committed 0 "), std::string::npos) << got;
    }
  }
}

// Two files in turn on one unit or byte stream: the first ended with 'N'
// (the declaration goes on) or with 'T' and declared again, the unit left
// open both times. The second file starts where the first ends, its block
// length may differ, and the first file keeps every byte it was written
// with. The unit reads back whole, by one reader or by two in turn (each
// file's addresses counted from its own start).
struct TwoFiles {
  const char* name;
  bool stream;
  const char* end;  // how the first writer and the first reader end
  int lrec2;        // block length of the second file
};
void PrintTo(const TwoFiles& c, std::ostream* os) { *os << c.name; }

class FzTwoFiles : public Fz, public ::testing::WithParamInterface<TwoFiles> {};

TEST_P(FzTwoFiles, SecondFileFollowsTheFirstOnTheUnit) {
  const TwoFiles& c = GetParam();
  const bool newfile = c.end[0] == 'N';
  int lun = 21, h = 0, st = 0;
  auto declare = [&](int lrec) {
    if (c.stream) IQUEST(1) = h;
    FZFILE(lun, lrec, c.stream ? "LXO" : "XO");
    ASSERT_EQ(IQUEST(1), 0);
  };
  if (c.stream) {
    lun = 23;
    CFOPEN(h, 0, 900, "w", 0, path + " ", st);
    ASSERT_EQ(st, 0);
    declare(900);
  } else {
    open_out();
  }
  // Events of 700 words: each record ends inside a block, which is
  // written again as the next one fills it.
  std::vector<std::pair<int, int>> dsa(7);
  auto write = [&](int ev) {
    int32_t l = 0, none = 0;
    MZBOOK(ixdiv, l, none, 2, "EVNT", 0, 0, 700, 2, 0);
    IQ(l - 5) = ev;
    for (int i = 1; i <= 700; ++i) IQ(l + i) = ev * 1000 + i;
    FZOUT(lun, ixdiv, l, 1, " ", 0, 0, nullptr);
    ASSERT_EQ(IQUEST(1), 0);
    dsa[ev] = {IQUEST(5), IQUEST(6)};
    MZDROP(ixstor, l, " ");
  };
  for (int ev = 1; ev <= 3; ++ev) write(ev);
  FZENDO(lun, newfile ? "NQ" : "TQ");
  ASSERT_TRUE(c.stream ? zebra::cf::valid(h) : fortran::uopened(lun));
  const auto first = slurp(path);
  ASSERT_EQ(first.size(), 5u * 900 * 4);  // three events, end of run, end of file
  if (!newfile) declare(c.lrec2);
  for (int ev = 4; ev <= 6; ++ev) write(ev);
  FZENDO(lun, "TXQ");
  const auto both = slurp(path);
  ASSERT_GT(both.size(), first.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), both.begin()))
      << "the first file was written over";

  // what a reader sees: an event number, or the status of a run record
  auto next = [&](bool whole = false) {
    int32_t lsup = 0;
    int s = read(lsup);
    if (s != 0) return -s;
    const int ev = IQ(lsup - 5);
    EXPECT_EQ(IQ(lsup + 700), ev * 1000 + 700);
    // one reader through both files counts the blocks of both
    if (!whole || ev <= 3) {
      EXPECT_EQ(IQUEST(5), dsa[ev].first) << "event " << ev;
      EXPECT_EQ(IQUEST(6), dsa[ev].second) << "event " << ev;
    }
    MZDROP(ixstor, lsup, " ");
    return ev;
  };
  const std::vector<int> file1 = {1, 2, 3, -2, -3}, file2 = {4, 5, 6, -2, -3, -4};
  std::vector<int> got;
  if (c.lrec2 == 900) {
    open_in();
    for (int k = 0; k < 11; ++k) got.push_back(next(true));
    std::vector<int> want = file1;
    want.insert(want.end(), file2.begin(), file2.end());
    EXPECT_EQ(got, want);
    got.clear();
    FZENDI(22, "TXQ");
  }
  open_in();
  for (std::size_t k = 0; k < file1.size(); ++k) got.push_back(next());
  EXPECT_EQ(got, file1);
  FZENDI(22, newfile ? "NQ" : "TQ");
  ASSERT_TRUE(fortran::uopened(22));
  if (!newfile) {
    FZFILE(22, c.lrec2, "XI");
    ASSERT_EQ(IQUEST(1), 0);
  }
  got.clear();
  for (std::size_t k = 0; k < file2.size(); ++k) got.push_back(next());
  EXPECT_EQ(got, file2);
  // the second file's addresses lead its reader back into it
  FZINXT(22, dsa[5].first, dsa[5].second);
  ASSERT_EQ(IQUEST(1), 0);
  EXPECT_EQ(next(), 5);
  FZENDI(22, "TXQ");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, FzTwoFiles,
    ::testing::Values(TwoFiles{"UnitNewFile", false, "N", 900}, TwoFiles{"UnitTerminated", false, "T", 900},
                      TwoFiles{"UnitOtherBlockLength", false, "T", 1800},
                      TwoFiles{"StreamNewFile", true, "N", 900}, TwoFiles{"StreamTerminated", true, "T", 900}),
    [](const auto& info) { return std::string(info.param.name); });
