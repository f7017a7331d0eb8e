// Writing events: the end-of-event output QVWOUT, the record writer QVWDAO
// with the bank selection of each output type and the move of a stream to
// its next file, the write switches, and the luminometer bunch word.
#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "zebra/fz.hpp"
#include "fortran/hollerith.hpp"
#include "io/io.hpp"
#include "io/detail/io_internal.hpp"
#include "kernlib/kernlib.hpp"
#include "framework/processors.hpp"
#include "framework/services.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

using fortran::I;
using namespace io;

// /QVTMP1/: temporary link area holding the file bank being written.
inline fortran::Common<3> QVTMP1;
XTAVO_JOB_BLOCK(QVTMP1);

namespace {

int header(int k) { return CRO.I(cro::kHeader + k - 1); }
int32_t* header_words() { return CRO.at(cro::kHeader); }

// One bank selection: identifiers converted once, then MZMARK on REV.
struct Selection {
  std::vector<int32_t> ids;
  Selection(std::initializer_list<const char*> names) {
    for (const char* n : names) ids.push_back(fortran::hollerith(n));
  }
  void mark(const char* opt) {
    if (RCLINK.I(lk::kREV) <= 0) return;
    MZMARK(ixstor(), RCLINK.I(lk::kREV), opt, static_cast<int>(ids.size()), ids.data());
  }
};

void mark_for(int lfile) {
  if (has_id(lfile, "IODO")) USMARK();
  else if (has_id(lfile, "IODP")) RDPMRK();
  else if (has_id(lfile, "IODS")) RDSMRK();
  else if (has_id(lfile, "IODD")) RDDMRK();
  else if (has_id(lfile, "IODG")) RDGMRK();
}

// The run-constants record at the start of a continued output file.
void write_constants(int lnew, const int32_t* ioch, int nuh, const int32_t* iuhead) {
  // Always the full 64-word header: the record must say it is a constants
  // record even when the caller's header is short (after the end of a file).
  std::array<int32_t, 64> h{};
  for (int k = 0; k < 64; ++k) h[k] = k < nuh ? iuhead[k] : CRO.I(cro::kHeader + k);
  h[0] = 105;
  int unit = IQ(lnew + fb::kUnit);
  FZOUT(unit, ixcons(), RCLINK.I(lk::kRCO), 1, ".", ioch, 64, h.data());
  if (IQUEST(1) == 0) {
    ++IQ(QVTMP1.I(3) + fb::kOpen);
  } else {
    REPORT("QVWDAO", 6, Severity::error,
           fortran::format("Error writing output, unit ", I(3, unit), " IQUEST(1)=", I(8, IQUEST(1))));
  }
}

// A stream whose file ended: go on with its next file. Leaves in the link
// area the bank to look at next.
void move_on(const int32_t* ioch, int nuh, const int32_t* iuhead) {
  int32_t lcur = QVTMP1.I(3);
  int unit = IQ(lcur + fb::kUnit);
  int stream = stream_of(lcur);
  RCLSIO(lcur, 0);
  lcur = QVTMP1.I(3);
  int n = IQ(lcur + fb::kCount);
  bool vars = has_flag(lcur, flag::kVariables);
  auto disabled = [&](int next) {
    REPORT("QVWDAO", 8, Severity::info, fortran::format("Sorry, stream outputted to unit ", I(3, unit), " must be disabled"));
    QVTMP1.I(3) = next;
  };
  if (!vars && n <= 1) {
    disabled(LQ(lcur));
    return;
  }
  int lnext = vars ? lcur : LQ(lcur);
  if (lnext <= 0) {
    REPORT("QVWDAO", 3, Severity::error, "Did not I tell you that you messed up?");
    disabled(0);
    return;
  }
  if (!vars && IQ(lnext + fb::kCount) != 0) {
    REPORT("QVWDAO", 4, Severity::error, "Output stream clobbering, I am lost!");
    disabled(LQ(lnext));
    return;
  }
  QVTMP1.I(3) = lnext;
  QVOFLX(QVTMP1.I(3));
  lnext = QVTMP1.I(3);
  if (IQ(lnext + fb::kOpen) <= 0) {
    disabled(LQ(lnext));
    return;
  }
  IQ(lnext + fb::kWrite) = 1;
  if (!vars) IQ(lnext + fb::kCount) = n - 1;
  int nunit = IQ(lnext + fb::kUnit);
  if (nunit == unit)
    REPORT("QVWDAO", 5, Severity::info, fortran::format("Stream outputted to unit ", I(3, unit), " continued on same unit"));
  else
    REPORT("QVWDAO", 5, Severity::info,
           fortran::format("Stream outputted to unit ", I(3, unit), " now diverted to unit ", I(3, nunit)));
  if (stream != kDst && RCNTRL.I(rc::kConstant) != 0 && !has_flag(lnext, flag::kNoConstants) &&
      RCLINK.I(lk::kRCO) > 0)
    write_constants(lnext, ioch, nuh, iuhead);
  QVTMP1.I(3) = LQ(QVTMP1.I(3));
}

// The first bank of a chain that receives events (switch on, file open).
int first_eligible(int link) {
  for (int l = first(link); l > 0; l = LQ(l))
    if (IQ(l + fb::kWrite) == 1 && IQ(l + fb::kOpen) > 0) return l;
  return 0;
}

void write_chain(int link) {
  int l = first_eligible(link);
  if (l > 0) QVWDAO(l, ixevent(), RCLINK.I(lk::kREV), 1, "M", CRO.at(cro::kHeaderDesc), CRO.I(cro::kHeaderWords),
                    header_words());
}

// DST and raw-data DST records go out with header word 1 = 6.
void write_as_dst(int link) {
  int l = first_eligible(link);
  if (l <= 0) return;
  int saved = CRO.I(cro::kHeader);
  int lrev = RCLINK.I(lk::kREV);
  int saved_rev = lrev > 0 ? IQ(lrev + 1) : 0;
  CRO.I(cro::kHeader) = 6;
  if (lrev > 0) IQ(lrev + 1) = 6;
  write_chain(link);
  CRO.I(cro::kHeader) = saved;
  lrev = RCLINK.I(lk::kREV);
  if (lrev > 0) IQ(lrev + 1) = saved_rev;
}

// Header word k of the event: /CRO/ and REV data word k.
void set_header(int k, int32_t v) {
  CRO.I(cro::kHeader + k - 1) = v;
  const int lrev = RCLINK.I(lk::kREV);
  if (lrev > 0 && IQ(lrev - 1) >= k) IQ(lrev + k) = v;
}

// The display's expansion of the generated tree and jets (EXTR, EXJE and
// the EXT1, EXJ1 banks below and beside them, chained after TREE and JETS)
// serves the survey of the event at hand only: taken out of the banks
// marked for writing.
void unmark_truth_expansion() {
  const int lrev = RCLINK.I(lk::kREV);
  const int lex = lrev > 0 && IQ(lrev - 2) >= 1 ? LQ(lrev - 1) : 0;
  const int lmc = lex > 0 && IQ(lex - 2) >= 2 ? LQ(lex - 2) : 0;
  const int lgene = lmc > 0 && IQ(lmc - 2) >= 1 ? LQ(lmc - 1) : 0;
  if (lgene <= 0) return;
  static const int32_t kIds[4] = {fortran::hollerith("EXTR"), fortran::hollerith("EXT1"), fortran::hollerith("EXJE"),
                                  fortran::hollerith("EXJ1")};
  const auto expansion = [](int l) { return std::find(std::begin(kIds), std::end(kIds), IQ(l - 4)) != std::end(kIds); };
  std::vector<int> todo;
  for (int j = 1; j <= 2 && j <= IQ(lgene - 2); ++j) {
    const int lb = LQ(lgene - j);
    for (int l = lb > 0 ? LQ(lb) : 0; l > 0 && expansion(l); l = LQ(l)) todo.push_back(l);
  }
  while (!todo.empty()) {
    const int l = todo.back();
    todo.pop_back();
    IQ(l) &= ~(int32_t{1} << (IQMARK - 1));
    for (int j = 1; j <= IQ(l - 2); ++j)
      for (int c = LQ(l - j); c > 0; c = LQ(c)) todo.push_back(c);
  }
}

bool refuse_fixed() {
  if (services.fixups_applied() <= 0) return false;
  RCNTRL.I(rc::kOutputRefused) = 1;
  REPORT("QVWOUT", 3, Severity::crash, "QGFIX has been called, CAN NOT WRITE FIXED DATA");
  return true;
}

uint32_t bits(uint32_t w, int from, int to) { return (w >> (from - 1)) & ((1u << (to - from + 1)) - 1u); }

// Records QVWDAO has put on the outputs, whole.
long g_records_out = 0;

// The writes of one QVWOUT: an abandoned event that reached an output is
// remembered as written.
struct AbandonedWrite {
  bool abandoned = framework::writing_abandoned_event();
  long before = g_records_out;
  ~AbandonedWrite() {
    if (abandoned && g_records_out > before) framework::mark_abandoned_event_written();
  }
};

}  // namespace

void io::reset_write_state() { framework::forget_abandoned_event(); }
XTAVO_JOB_RESET(io::reset_write_state, kIo)

void QVWDAO(int32_t lfile, int ixdiv, int32_t lentry, int ievent, const std::string& chopt, const int32_t* ioch,
            int nuh, const int32_t* iuhead) {
  MZLINT(ixstor(), "/QVTMP1/", QVTMP1.I(1), QVTMP1.I(3), QVTMP1.I(1));
  QVTMP1.I(3) = lfile;
  bool constants = nuh > 0 && iuhead[0] == 105;
  while (QVTMP1.I(3) > 0) {
    int l = QVTMP1.I(3);
    bool compressed = has_flag(l, flag::kCompressed) && lentry != 0 && lentry == RCLINK.I(lk::kREV);
    bool closed = QVUNIT.I(qvunit::kFileClosed) != 0;
    bool follows = closed && has_flag(l, flag::kFollowInput);
    bool qualifies = IQ(l + fb::kOpen) > 0 && (!closed || follows) &&
                     ((constants && !has_flag(l, flag::kNoConstants)) || IQ(l + fb::kWrite) == 1 || follows);
    if (!qualifies) {
      QVTMP1.I(3) = LQ(l);
      continue;
    }
    int unit = IQ(l + fb::kUnit);
    if (closed) {
      REPORT("QVWDAO", 2, Severity::info, fortran::format("EOF on input triggered EOF on output unit ", I(3, unit)));
      move_on(ioch, nuh, iuhead);
      continue;
    }
    if (!constants && lentry != 0 && !compressed) {
      mark_for(l);
      if (lentry == RCLINK.I(lk::kREV)) unmark_truth_expansion();
    }
    bool one = has_flag(l, flag::kOnePerFile);
    bool lock = RCNTRL.I(rc::kMemoryOut) != 0;
    if (lock) LOCKO(CRO.I(cro::kRun), CRO.I(cro::kEvent));
    if (compressed) {
      services.DCWRIT(unit);
      if (IQUEST(1) != 0 && IQUEST(1) != 1) {
        IQUEST(1) = 0;
        REPORT("QVWDAO", 1, Severity::warning, "compression failed, save it uncompressed");
        if (services.dc_keeps_dense_data() > 0) RDDMRK();
        else RDSMRK();
        FZOUT(unit, ixdiv, lentry, ievent, chopt, ioch, nuh, iuhead);
      }
    } else {
      FZOUT(unit, ixdiv, lentry, ievent, chopt, ioch, nuh, iuhead);
    }
    int st = IQUEST(1);
    if (lock) ULOCKO(CRO.I(cro::kRun), CRO.I(cro::kEvent));
    l = QVTMP1.I(3);
    if (st == 0 || st == 1) ++g_records_out;
    if (st == 0) {
      ++IQ(l + fb::kOpen);
      if (one) {
        REPORT("QVWDAO", 2, Severity::info, fortran::format("Only one event per file on output unit ", I(3, unit)));
        move_on(ioch, nuh, iuhead);
        continue;
      }
      QVTMP1.I(3) = LQ(l);
    } else if (st == 1) {
      // The record that reached the limit is in the file: count it, so that
      // the file is kept at closing.
      ++IQ(l + fb::kOpen);
      REPORT("QVWDAO", 2, Severity::info, fortran::format("Limit set by FZLIMIt reached on unit ", I(3, unit)));
      move_on(ioch, nuh, iuhead);
    } else {
      REPORT("QVWDAO", 7, Severity::error,
             fortran::format("Error writing output, unit ", I(3, unit), " IQUEST(1)=", I(8, st)));
      QVTMP1.I(3) = LQ(l);
    }
  }
  QVTMP1.I(1) = 0;
  QVTMP1.I(3) = 0;
}

void QVWOUT() {
  bool any = false;
  for (int link : {kOutput, kProd, kScan, kDdst, kDst, kDadout})
    if (first(link) > 0) any = true;
  if (!any) return;
  // A header without banks (an event the reader could not read) is no
  // event: nothing goes out for it. (At the end of an input file the
  // outputs that follow the input still move on to their next file.)
  if (RCLINK.I(lk::kREV) <= 0 && QVUNIT.I(qvunit::kFileClosed) == 0) {
    REPORT("QVWOUT", 4, Severity::warning, "No event banks in memory: nothing written");
    return;
  }
  // An event abandoned after a fatal message went out as it was abandoned.
  if (QVUNIT.I(qvunit::kFileClosed) == 0 && !framework::writing_abandoned_event() &&
      framework::abandoned_event_written()) {
    REPORT("QVWOUT", 5, Severity::warning, "The event was written when it was abandoned: not written again");
    return;
  }
  const AbandonedWrite write;
  QVDSWP();
  if (RCNTRL.I(rc::kUpdate) == 1 && QVUNIT.I(qvunit::kFileClosed) == 0) {
    int oki = 0, okr = 0;
    QGSWRD("GNRL", 1, gnrl_int_pos("PVER"), kProgramVersion, oki, 0, 0.0f, okr);
    if (oki != 1 || okr != 0)
      REPORT("QVWOUT", 1, Severity::error, fortran::format("Error writing to GNRL block: NIMOV=", I(3, oki), " NRMOV=", I(3, okr)));
    set_header(17, kProgramVersion);
    set_header(29, RCNTRL.I(rc::kCalDate));
    set_header(30, RCNTRL.I(rc::kCalTime));
    int lda = RCLINK.I(lk::kDA);
    if (lda <= 0 && RCLINK.I(lk::kREV) > 0) lda = LQ(RCLINK.I(lk::kREV) - 3);
    if (lda > 0 && IQ(lda - 3) >= 15 && LQ(lda - 15) > 0) {
      int t = LQ(lda - 15);
      int nd = IQ(t - 1);
      int n = IQ(t + 1);
      auto word = [&](int k) { return (k >= 1 && k <= nd) ? IQ(t + k) : 0; };
      int32_t h62 = word(n + 1);
      int expt = CRO.I(cro::kExperiment);
      if (expt >= 10 && expt <= 999) {
        uint32_t v = static_cast<uint32_t>(word(n + 1)) & 0xFFFFu;
        if (n > 10 && word(11) > 0) v |= (static_cast<uint32_t>(word(n + word(2) + word(3) + 2)) & 0xFFu) << 16;
        h62 = static_cast<int32_t>(v);
      }
      CRO.I(cro::kHeader + 61) = h62;
    }
    int run = CRO.I(cro::kRun);
    if (run >= 6000 && run <= 6472) {
      int32_t bun = 0;
      FISWBU(bun);
      uint32_t h5 = static_cast<uint32_t>(header(5));
      h5 = (h5 & ~(0xFFu << 8)) | ((static_cast<uint32_t>(bun) & 0xFFu) << 8);
      CRO.I(cro::kHeader + 4) = static_cast<int32_t>(h5);
      int lrev = RCLINK.I(lk::kREV);
      if (lrev > 0 && IQ(lrev - 1) >= 5) IQ(lrev + 5) = header(5);
      QGSWRD("GNRL", 1, gnrl_int_pos("IBUN"), header(5), oki, 0, 0.0f, okr);
    }
  }
  write_chain(kScan);
  if (RCNTRL.I(rc::kEventActive) == 1 && QVUNIT.I(qvunit::kFileClosed) == 0) services.JCPACK("P");
  write_chain(kOutput);
  write_chain(kProd);
  if (first(kDdst) > 0) {
    if (refuse_fixed()) return;
    write_as_dst(kDdst);
  }
  if (header(1) > 10) return;
  if (first(kDst) > 0) {
    if (refuse_fixed()) return;
    int lrev = RCLINK.I(lk::kREV);
    if (first_eligible(kDst) > 0 && (lrev <= 0 || IQ(lrev - 3) < 10 || LQ(lrev - 10) <= 0))
      REPORT("QVWOUT", 2, Severity::warning, "No valid DST found");
    write_as_dst(kDst);
  }
  for (int l = first(kDadout); l > 0; l = LQ(l))
    if (IQ(l + fb::kWrite) == 1 && IQ(l + fb::kOpen) > 0) RDADOU(l);
}

void write_over_stream() {
  int l = first(kOver);
  if (l <= 0 || RCLINK.I(lk::kREV) <= 0) return;
  QVWDAO(l, ixevent(), RCLINK.I(lk::kREV), 1, ".", CRO.at(cro::kHeaderDesc), CRO.I(cro::kHeaderWords),
         header_words());
}

void RIOSEL(int iunit, int iflag) {
  if (iunit == 0) {
    for (int link : kWriteOrder)
      for (int l = first(link); l > 0; l = LQ(l)) IQ(l + fb::kWrite) = iflag;
    return;
  }
  if (iunit >= 1 && iunit <= 99) {
    const std::string& lab = COUNIT[label_index(iunit)];
    if (lab.size() >= 7 && lab.substr(4, 3) == "OUT") {
      for (int link : kWriteOrder)
        for (int l = first(link); l > 0; l = LQ(l))
          if (IQ(l + fb::kUnit) == iunit) IQ(l + fb::kWrite) = iflag;
    } else {
      REPORT("RIOSEL", 1, Severity::warning, fortran::format("Unit", I(3, iunit), " not defined for output"));
    }
    return;
  }
  REPORT("RIOSEL", 3, Severity::warning, fortran::format("Invalid unit/logical stream:", I(7, iunit)));
}

void RDPMRK() {
  static Selection s{"CD  ", "EC  ", "HC  ", "MU  ", "FO  ", "TRIG", "ZOR ", "VERH", "KINH"};
  s.mark("-");
}

void RDSMRK() {
  static Selection s{"UT  ", "DA  ", "CD  ", "EC  ", "HC  ", "MU  ", "FO  ", "DD  ", "DDCD",
                     "DDOU", "DDLU", "TRIG", "ZOR ", "VERH", "KINH", "CHEA", "QGHM"};
  s.mark("-");
}

void RDDMRK() {
  static Selection s{"UT  ", "DA  ", "CD  ", "EC  ", "HC  ", "MU  ", "FO  ",
                     "TRIG", "ZOR ", "VERH", "KINH", "CHEA", "QGHM"};
  s.mark("-");
}

void RDGMRK() {
  static Selection s{
      "REV ", "DA  ", "EX  ", "CD  ", "HC  ", "MU  ", "QG  ", "EC  ", "CV  ", "CVHT", "CVHS", "CVHD", "CVTS",
      "CVTT", "CVTF", "CVTH", "CJDN", "CJRA", "CJDG", "CJDS", "CJDT", "CJDZ", "CJ  ", "CJTM", "CJTK", "CJTP",
      "CJHT", "CJHS", "CJHX", "CJHY", "CJHZ", "CJSM", "CJMM", "CJMI", "CJTX", "CJXZ", "CJXV", "CZSC", "CZSA",
      "SI  ", "SILD", "SIHI", "CZDI", "CZDG", "CZTG", "CZDX", "CZDY", "CZDR", "CZDL", "CZ  ", "CZSE", "CT  ",
      "CTTS", "CTTE", "CTTX", "CTTH", "CTHX", "CTHY", "CTHZ", "CTEX", "CX  ", "CXN ", "CXP ", "TB  ", "TBBA",
      "PBRA", "PB  ", "PBGC", "EB  ", "EBNG", "EE  ", "EENG", "HB  ", "HBHH", "HBTH", "HBSH", "HBMH", "HBMU",
      "HE  ", "HEHH", "HETH", "HESH", "HP  ", "HPCA", "HPCL", "HPMU", "HPSC", "HPPC", "MB  ", "MBMC", "MBTR",
      "ME  ", "METR", "METP", "MEMC", "MEID", "MM  ", "MMTR", "GNRL", "CTRK", "PRES", "ECAL", "HCAL", "MUON",
      "FDET", "VRTX", "ATRK", "EX  ", "MC  ", "GENE", "TREE", "SCRA", "CHEA", "CJCH", "CJCE", "CJSH", "CJC1",
      "CJC2", "CJC3", "MBMC", "MECH"};
  s.mark("L");
}

void FISWBU(int32_t& iword) {
  iword = 0;
  int lrev = RCLINK.I(lk::kREV);
  int lda = RCLINK.I(lk::kDA);
  if (lda <= 0 && lrev > 0 && IQ(lrev - 3) >= 3) lda = LQ(lrev - 3);
  if (lda <= 0 || IQ(lda - 3) < 22) return;
  int lsw = LQ(lda - 22);
  if (lsw <= 0 || IQ(lsw - 3) < 7) return;
  int la = LQ(lsw - 6), lb = LQ(lsw - 7);
  if (la <= 0 || lb <= 0 || IQ(la - 1) < 7 || IQ(lb - 1) < 2) return;
  uint32_t a7 = static_cast<uint32_t>(IQ(la + 7));
  uint32_t b2 = static_cast<uint32_t>(IQ(lb + 2));
  uint32_t x = bits(a7, 17, 18);
  if (bits(a7, 19, 19)) x = 3;
  uint32_t y = bits(a7, 13, 16) + 1;
  uint32_t z = bits(b2, 13, 16) + 1;
  iword = static_cast<int32_t>((y % 8) | ((z % 8) << 3) | (x << 6));
}
