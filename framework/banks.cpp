// The framework's bank trees: the temporary tree under HEAD, the statistics
// tree under RST, the run-constants tree under RCO and the event tree under
// REV, with the link words every processor reads them through.
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/zebra.hpp"

namespace {

constexpr int kInt = 2, kReal = 3;

int nlinks(int l) { return IQ(l - 3); }
int ndata(int l) { return IQ(l - 1); }

// Book bank id at link jb of the bank whose address is in lsup.
int book(int ixdiv, int32_t& lsup, int jb, const char* id, int nl, int nd, int iod = kInt) {
  int32_t l = 0;
  MZBOOK(ixdiv, l, lsup, -jb, id, nl, nl, nd, iod, 0);
  return l;
}

// Copy links from..to of bank l into consecutive /RCLINK/ words from word.
void copy_links(int l, int from, int to, int word) {
  for (int j = from; j <= to; ++j) RCLINK.I(word + j - from) = j <= nlinks(l) ? LQ(l - j) : 0;
}

// Enlarge bank *lref to at least nl links and nd data words.
void enlarge(int32_t& lref, int nl, int nd) {
  int dl = nl - nlinks(lref);
  int dd = nd - ndata(lref);
  MZPUSH(ixstor(), lref, dl > 0 ? dl : 0, dd > 0 ? dd : 0, "I");
}

// Give bank *lref at least n structural links. Reference links among its
// first n (a record of another layout) go: no bank can be booked there.
bool make_structural(int32_t& lref, int n) {
  int ns = IQ(lref - 2);
  if (ns >= n) return false;
  if (nlinks(lref) > ns) MZPUSH(ixstor(), lref, ns - nlinks(lref), 0, "I");
  MZPUSH(ixstor(), lref, n - ns, 0, "I");
  return true;
}

// Move the linear structure hanging at link from of bank l to its link to.
// Both must be structural links: a bank read with the event may carry
// reference links there.
void move_link(int32_t& lbank, int from, int to) {
  if (from > IQ(lbank - 2) || to > IQ(lbank - 2)) return;
  int lsh = LQ(lbank - from);
  if (lsh == 0) return;
  ZSHUNT(ixstor(), lsh, lbank, -to, 1);
}

}  // namespace

void RBKTMP() {
  MZBOOK(ixcons(), RCLINK.I(lk::kHEAD), RCLINK.I(lk::kHEAD), 1, "HEAD", 1, 1, 0, kInt, 0);
  RCLINK.I(lk::kUTC) = book(ixcons(), RCLINK.I(lk::kHEAD), 1, "UTC", 5, 0);
  book(ixcons(), RCLINK.I(lk::kUTC), 3, "IOHD", 19, 0);
  book(ixcons(), RCLINK.I(lk::kUTC), 4, "SLCT", 3, 0);
}

void RBKSTA() {
  MZBOOK(ixstat(), RCLINK.I(lk::kRST), RCLINK.I(lk::kRST), 1, "RST", 10, 10, 10, kInt, 0);
  struct Sub {
    int link;
    const char* id;
    int nl, nd, word;
  };
  static const Sub subs[] = {{1, "EXS", 3, 3, lk::kEXS},   {2, "UTS", 1, 0, lk::kUTS},
                             {3, "DAS", 4, 4, lk::kDAS},   {4, "CDS", 11, 11, lk::kCDS},
                             {5, "ECS", 7, 7, lk::kECS},   {6, "HCS", 4, 4, lk::kHCS},
                             {7, "MUS", 3, 3, lk::kMUS},   {8, "FOS", 3, 3, lk::kFOS},
                             {10, "QGS", 1, 1, lk::kQGS}};
  for (const Sub& s : subs) RCLINK.I(s.word) = book(ixstat(), RCLINK.I(lk::kRST), s.link, s.id, s.nl, s.nd);
  QVSLNK.I(1) = book(ixstat(), RCLINK.I(lk::kUTS), 1, "RSMS", 4, 31);
  const char* ids[4] = {"RTIS", "RSPS", "RTI2", "RSP2"};
  for (int k = 0; k < 4; ++k) QVSLNK.I(2 + k) = book(ixstat(), QVSLNK.I(1), k + 1, ids[k], 0, 31, kReal);
}

void RBKRCO() {
  if (RCLINK.I(lk::kRCO) == 0)
    MZBOOK(ixcons(), RCLINK.I(lk::kRCO), RCLINK.I(lk::kRCO), 1, "RCO", 10, 10, 10, kInt, 0);
  int32_t& lrco = RCLINK.I(lk::kRCO);

  // EXC.
  if (LQ(lrco - 1) == 0) {
    RCLINK.I(lk::kEXC) = book(ixcons(), lrco, 1, "EXC", 3, 3);
  } else {
    RCLINK.I(lk::kEXC) = LQ(lrco - 1);
    RCLINK.I(lk::kEXC3) = LQ(RCLINK.I(lk::kEXC) - 3);
    RCLINK.I(lk::kEXC2) = LQ(RCLINK.I(lk::kEXC) - 2);
  }

  // The temporary UTC part moves under RCO; HEAD goes.
  if (LQ(lrco - 2) != 0) {
    int32_t lold = LQ(lrco - 2);
    MZDROP(ixstor(), lold, " ");
  }
  if (RCLINK.I(lk::kUTC) > 0) ZSHUNT(ixstor(), RCLINK.I(lk::kUTC), lrco, -2, 1);
  if (RCLINK.I(lk::kHEAD) > 0) MZDROP(ixstor(), RCLINK.I(lk::kHEAD), " ");
  RCLINK.I(lk::kHEAD) = 0;

  struct Part {
    int link;
    const char* id;
    int nl, nd, word;
    int code;          // enlargement report code, 0: never enlarged
    const char* text;  // its message
    bool move57;       // banks at link 5 move to link 7
  };
  static const Part parts[] = {
      {3, "DAC", 23, 23, lk::kDAC, 1, "DAC structure must be expanded", false},
      {4, "CDC", 11, 11, lk::kCDC, 2, "CDC structure must be expanded and link redefined", true},
      {5, "ECC", 7, 7, lk::kECC, 2, "ECC structure must be expanded and link redefined", true},
      {6, "HCC", 4, 4, lk::kHCC, 0, nullptr, false},
      {7, "MUC", 3, 3, lk::kMUC, 0, nullptr, false},
      {8, "FOC", 3, 3, lk::kFOC, 3, "FOC structure must be expanded", false},
      {10, "QGC", 1, 13, lk::kQGC, 4, "QGC structure must be expanded", false},
  };
  for (const Part& p : parts) {
    int32_t& lrco2 = RCLINK.I(lk::kRCO);
    if (LQ(lrco2 - p.link) == 0) {
      RCLINK.I(p.word) = book(ixcons(), lrco2, p.link, p.id, p.nl, p.nd);
      continue;
    }
    RCLINK.I(p.word) = LQ(lrco2 - p.link);
    int32_t& lb = RCLINK.I(p.word);
    if (p.code && (nlinks(lb) < p.nl || ndata(lb) < p.nd)) {
      enlarge(lb, p.nl, p.nd);
      set_rcrep(p.text);
      REPORT("RBKRCO", p.code, Severity::warning);
      if (p.move57) move_link(lb, 5, 7);
    }
    switch (p.link) {
      case 4: copy_links(lb, 1, 11, lk::kCDCLinks); break;
      case 5:
        copy_links(lb, 1, 6, lk::kECCLinks);
        RCLINK.I(lk::kECC7) = nlinks(lb) >= 7 ? LQ(lb - 7) : 0;
        break;
      case 6: copy_links(lb, 1, 4, lk::kHCCLinks); break;
      case 7: copy_links(lb, 1, 3, lk::kMUCLinks); break;
      case 8:
        RCLINK.I(lk::kFOC1) = LQ(lb - 1);
        RCLINK.I(lk::kFOC3) = nlinks(lb) >= 3 ? LQ(lb - 3) : 0;
        break;
      default: break;
    }
  }

  if (RCNTRL.I(rc::kZverify) == 1) {
    DZVERI("RBKRCO", ixcons(), "CLSU");
    if (IQUEST(1) != 0) {
      set_rcrep("ZEBRA messed-up after calibration retrieval");
      REPORT("RBKRCO", 5, Severity::fatal);
    }
  }
}

void RBKREV() {
  for (int k = lk::kEX; k <= lk::kEventLast; ++k) RCLINK.I(k) = 0;
  int32_t& lrev = RCLINK.I(lk::kREV);
  if (lrev <= 0) return;
  if (make_structural(lrev, 10)) {
    set_rcrep("REV structure must be expanded");
    REPORT("RBKREV", 4, Severity::warning);
  }

  if (LQ(lrev - 2) == 0) book(ixevent(), lrev, 2, "UT", 1, 0);
  RCLINK.I(lk::kUT) = LQ(lrev - 2);

  RCLINK.I(lk::kEX) = LQ(lrev - 1);
  if (RCLINK.I(lk::kEX) > 0) {
    int lex = RCLINK.I(lk::kEX);
    RCLINK.I(lk::kMC) = nlinks(lex) >= 2 ? LQ(lex - 2) : 0;
    if (RCLINK.I(lk::kMC) > 0 && ndata(RCLINK.I(lk::kMC)) >= 7) CRO.I(cro::kSimVersion) = IQ(RCLINK.I(lk::kMC) + 7);
    RCLINK.I(lk::kEX3) = nlinks(lex) >= 3 ? LQ(lex - 3) : 0;
  }

  RCLINK.I(lk::kDA) = LQ(lrev - 3);

  if (LQ(lrev - 4) == 0) {
    RCLINK.I(lk::kCD) = book(ixevent(), lrev, 4, "CD", 9, 11);
  } else {
    RCLINK.I(lk::kCD) = LQ(lrev - 4);
    int32_t& lcd = RCLINK.I(lk::kCD);
    if (nlinks(lcd) < 9 || ndata(lcd) < 11) {
      enlarge(lcd, 9, 11);
      set_rcrep("CD structure must be expanded and link redefined");
      REPORT("RBKREV", 2, Severity::warning);
      move_link(lcd, 5, 7);
    }
    copy_links(lcd, 1, 9, lk::kCDLinks);
  }

  if (LQ(lrev - 5) == 0) {
    RCLINK.I(lk::kEC) = book(ixevent(), lrev, 5, "EC", 7, 7);
  } else {
    RCLINK.I(lk::kEC) = LQ(lrev - 5);
    int32_t& lec = RCLINK.I(lk::kEC);
    copy_links(lec, 1, 6, lk::kECLinks);
    if (nlinks(lec) <= 6) {
      // Resized to 7 links and 7 data words, without a report.
      int dl = 7 - nlinks(lec);
      int dd = 7 - ndata(lec);
      MZPUSH(ixstor(), lec, dl, dd, "I");
    }
  }

  if (LQ(lrev - 6) == 0) {
    RCLINK.I(lk::kHC) = book(ixevent(), lrev, 6, "HC", 4, 4);
  } else {
    RCLINK.I(lk::kHC) = LQ(lrev - 6);
    copy_links(RCLINK.I(lk::kHC), 1, 4, lk::kHCLinks);
  }

  if (LQ(lrev - 7) == 0) {
    RCLINK.I(lk::kMU) = book(ixevent(), lrev, 7, "MU", 3, 3);
  } else {
    RCLINK.I(lk::kMU) = LQ(lrev - 7);
    copy_links(RCLINK.I(lk::kMU), 1, 3, lk::kMULinks);
  }

  if (LQ(lrev - 8) == 0) {
    RCLINK.I(lk::kFO) = book(ixevent(), lrev, 8, "FO", 3, 3);
  } else {
    RCLINK.I(lk::kFO) = LQ(lrev - 8);
    int32_t& lfo = RCLINK.I(lk::kFO);
    if (nlinks(lfo) < 3 || ndata(lfo) < 3) {
      enlarge(lfo, 3, 3);
      set_rcrep("FO structure must be expanded");
      REPORT("RBKREV", 3, Severity::warning);
    }
    RCLINK.I(lk::kFD) = LQ(lfo - 1);
    RCLINK.I(lk::kSW) = LQ(lfo - 3);
  }

  RCLINK.I(lk::kDD) = nlinks(lrev) >= 9 ? LQ(lrev - 9) : 0;

  if (nlinks(lrev) < 10 || LQ(lrev - 10) == 0) {
    RCLINK.I(lk::kQG) = book(ixevent(), lrev, 10, "QG", 13, 0);
  } else {
    RCLINK.I(lk::kQG) = LQ(lrev - 10);
    int32_t& lqg = RCLINK.I(lk::kQG);
    if (make_structural(lqg, 13)) {
      set_rcrep("QG structure must be expanded");
      REPORT("RBKREV", 3, Severity::warning);
    }
  }
}
