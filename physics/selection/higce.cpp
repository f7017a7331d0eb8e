// The express line's energy flows: the object list of one of the four
// flow variants (global energy flow with ECAL or all detectors, track-
// cluster matching with ECAL or all detectors), the object tables with the
// matching package's quality cuts, and the matching flow converted into
// the energy-flow tables.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <span>
#include <string>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/framework.hpp"
#include "physics/eflow/eflow.hpp"
#include "physics/eflow/mt.hpp"
#include "physics/pid/pid.hpp"
#include "physics/selection/hi.hpp"

namespace {

namespace fn = gcefn1;
using fortran::F;
using fortran::I;

// Provides the numbered energy flows on demand and keeps in HIANAL the number of the flow last
// made, so that a repeated request returns at once. HIGCE sends flows 1 and 2 to GCE, and flows 3
// and 4 through HI2MTE to HI2MTK, after HIMTDF has refilled the object lists if the matching cuts
// are switched on. HI2MTK hands those lists to the kernel, takes its objects from HI2MTC and
// writes them to the GCEFN1 tables. The lists map both ways between DST block and list position,
// and the conversion depends on both directions agreeing.
void line(const std::string& s) { fortran::uwrite_line(CRO.I(cro::kPrintUnit), s); }

// Both directions of the map are zeroed over their full length, because an index of 0 is what
// later marks a block as not listed.
void clear_class(int c) {
  for (int k = 1; k <= fn::kMax; ++k) GCEFN1.I(fn::index(c, k)) = 0, GCEFN1.I(fn::item_block(c, k)) = 0;
  GCEFN1.I(fn::items(c)) = 0;
}

// Appends DST block k to the list of class c; false when the list is full.
bool add(int c, int k) {
  // A reference, so the increment below updates the stored count. If block 7 becomes the third
  // item, item_block(c, 3) is 7 and index(c, 7) is 3. A block number above kMax is listed but gets
  // no index.
  int& n = GCEFN1.I(fn::items(c));
  if (n >= fn::kMax) return false;
  ++n;
  GCEFN1.I(fn::item_block(c, n)) = k;
  if (k >= 1 && k <= fn::kMax) GCEFN1.I(fn::index(c, k)) = n;
  return true;
}

// Starts by emptying class 2, so it replaces an ECAL list that was there before and leaves the
// other classes alone.
void ecal_list() {
  clear_class(2);
  const int n = qg::count(qg::kECAL);
  for (int k = 1; k <= n; ++k) {
    int ok = 0;
    MTECCK(k, ok);
    if (ok == 1 && !add(2, k)) break;
  }
}

void print_tables() {
  auto head = [](const char* name, int n) { line(fortran::format(fortran::X(2), name, ":", I(3, n), " elements")); };
  qg::Blk b;
  const int nct = GCEFN1.I(fn::items(1));
  head("IGCCT", nct);
  for (int i = 1; i <= nct; ++i) {
    const int k = GCEFN1.I(fn::item_block(1, i));
    b.fetch(qg::kCTRK, k);
    line(fortran::format(I(5, i), I(5, k), I(5, GCEFN1.I(fn::id_type(i))), I(5, GCEFN1.I(fn::id_bits(i))),
                         F(7, 2, b.R(QGCRPA.JCPX)), F(7, 2, b.R(QGCRPA.JCPY)), F(7, 2, b.R(QGCRPA.JCPZ)),
                         F(7, 2, b.R(QGCRPA.JCP))));
  }
  const int nec = GCEFN1.I(fn::items(2));
  head("IGCEC", nec);
  for (int i = 1; i <= nec; ++i) {
    const int k = GCEFN1.I(fn::item_block(2, i));
    b.fetch(qg::kECAL, k);
    line(fortran::format(I(4, i), I(4, k), F(7, 2, b.R(QGERPA.JEE))));
  }
  const int nhc = GCEFN1.I(fn::items(3));
  head("IGCHC", nhc);
  for (int i = 1; i <= nhc; ++i) {
    const int k = GCEFN1.I(fn::item_block(3, i));
    b.fetch(qg::kHCAL, k);
    line(fortran::format(I(4, i), I(4, k), F(7, 2, b.R(QGHRPA.JHE))));
  }
  // The object and piece counts are clamped because they are used directly as table bounds.
  const int nsel = std::clamp(GCEFN1.I(fn::kObjects), 0, fn::kMax);
  head("PGSEL", nsel);
  for (int i = 1; i <= nsel; ++i) {
    std::string s;
    for (int w = 1; w <= 6; ++w) s += fortran::format(F(7, 2, GCEFN1.R(fn::object(i, w))));
    line(s);
  }
  const int nel = std::clamp(GCEFN1.I(fn::kPieces), 0, fn::kMax);
  head("PGELEM", nel);
  for (int o = 1; o <= nel; ++o) {
    const int c = GCEFN1.I(fn::piece_class(o)), p = GCEFN1.I(fn::piece_item(o));
    // Goes from class and list position back to the DST block; a pair outside the tables prints 0
    // and is not used as an index.
    const int blk = c >= 1 && c <= 5 && p >= 1 && p <= fn::kMax ? GCEFN1.I(fn::item_block(c, p)) : 0;
    std::string s = fortran::format(I(4, o), I(4, c), I(4, p), I(4, blk));
    for (int w = 1; w <= 6; ++w) s += fortran::format(F(7, 2, GCEFN1.R(fn::piece(o, w))));
    line(s);
  }
}

}  // namespace

void HIGCE(int iflow) {
  const int debug = HIFLAG.I(hif::kDebug);
  if (debug >= 1) HIENTE("HIGCE", iflow);
  // On this return the tables and the summed momentum stay as they are.
  if (iflow == 0 || iflow == HIANAL.I(hian::kFlow)) return;
  float* p = &HIANAL.R(hian::kP);
  if (iflow == 1) {
    GCE(p, "H");
  } else if (iflow == 2) {
    GCE(p, " ");
  } else if (iflow == 3 || iflow == 4) {
    // With mode 0 the lists are not rebuilt here, and the matching runs on those already in
    // GCEFN1.
    if (HIFLAG.I(hif::kMtmt) > 0) {
      MTPMX();
      HIMTDF();
    }
    HI2MTE(p, iflow == 3 ? "H" : " ");
  } else {
    REPORT("HIGCE", 1, Severity::fatal, fortran::format("Invalid parameter:", I(8, iflow)));
    return;
  }
  if (debug >= 2) print_tables();
  // Stored after the calculation, because HI2MTK compares this word with its own flow number and
  // would skip the kernel if it already matched.
  HIANAL.I(hian::kFlow) = iflow;
}

void HIMTDF() {
  const int debug = HIFLAG.I(hif::kDebug), mode = HIFLAG.I(hif::kMtmt);
  if (debug >= 1) HIENTE("HIMTDF", mode);
  // Mode 2 replaces just the ECAL list after GCDEFI, so ecal_list has to come second. Mode 1
  // rebuilds all five classes, and other values change nothing.
  if (mode == 2) {
    GCDEFI();
    ecal_list();
  } else if (mode == 1) {
    for (int i = 1; i <= fn::kMax; ++i) GCEFN1.I(fn::id_bits(i)) = 0, GCEFN1.I(fn::id_type(i)) = 0;
    for (int c = 1; c <= 5; ++c) clear_class(c);
    QGFUNS();
    MTWLC(1);
    if (debug >= 2)
      line(fortran::format(" NGCCT,NGCEC,NGCHC", I(6, GCEFN1.I(fn::items(1))), I(6, GCEFN1.I(fn::items(2))),
                           I(6, GCEFN1.I(fn::items(3)))));
    const int nct = qg::count(qg::kCTRK);
    for (int k = 1; k <= nct; ++k) {
      int ok = 0;
      MTCTCK(k, ok);
      if (ok != 1) continue;
      // A full list ends the loop, and the remaining tracks are left out.
      if (!add(1, k)) break;
      // The identification words are stored by list position, not by track number.
      const int n = GCEFN1.I(fn::items(1));
      int type = 0, flag = 0, pass = 0;
      IDPART(k, "MU", 0, pass);
      if (pass != 0) type = 1;
      // Each muon selection passed adds its own bit: a track passing 1024 and 256 gets 8 + 32 =
      // 40.
      for (const auto& [sel, bit] : {std::pair{1024, 8}, {2048, 16}, {256, 32}}) {
        IDPART(k, "MU", sel, pass);
        if (pass != 0) flag += bit;
      }
      // Zeroed before the call because the word is compared below; a value left from the previous
      // track could otherwise count for this one.
      IDELVR.R(50) = 0.0f;
      IDPART(k, "EL", 0, pass);
      if (pass != 0) flag += 1;
      // This comes after the muon test, so a track satisfying both ends with type 2 but keeps its
      // muon bits.
      if (IDELVR.R(50) >= GCCOM.R(gccom::kElwn)) flag += 2, type = 2;
      GCEFN1.I(fn::id_bits(n)) = flag;
      GCEFN1.I(fn::id_type(n)) = type;
    }
    ecal_list();
    const int nhc = qg::count(qg::kHCAL);
    for (int k = 1; k <= nhc; ++k) {
      int ok = 0;
      MTHCCK(k, ok);
      if (ok == 1 && !add(3, k)) break;
    }
    const int nfd = qg::count(qg::kFDET);
    for (int k = 1; k <= nfd; ++k)
      if (GCUTQF(k) && !add(4, k)) break;
    const int nsw = qg::count(qg::kSIW);
    for (int k = 1; k <= nsw; ++k)
      if (GCUTQS(k) && !add(5, k)) break;
  }
  // Done only in the modes that have rewritten lists.
  if (mode == 1 || mode == 2) GCCOM.I(gccom::kBuilt) = 0;
  if (debug >= 1) HIEXIT("HIMTDF");
}

void HI2MTE(float* p, const std::string& chopt) {
  // With option 0 the axis and the cosine limit are not looked at, and the whole event is summed.
  const float axis[3] = {0, 0, 1};
  HI2MTK(chopt, p, 0, axis, -1.0f);
}

void HI2MTK(const std::string& chopt, float* p, int iopt, const float* axis, float cosop) {
  std::string opt = chopt.substr(0, 10);
  int hadron = 1, flow = 4;
  bool fill = true;
  for (char ch : opt) {
    const char u = char(std::toupper(static_cast<unsigned char>(ch)));
    if (u == ' ') continue;
    if (u == 'H') {
      hadron = 0, flow = 3;
    } else if (u == 'I') {
      fill = false;
    } else {
      REPORT("HI2MTK", 3, Severity::warning, std::string("Ignore unknown option:") + u);
    }
  }
  const int debug = HIFLAG.I(hif::kDebug);
  if (debug >= 2) HIENTE("MTHUSE", hadron);
  int ierr = 0;
  MTHUSE(hadron, ierr);
  // Zeroed ahead of the checks, so the error returns below leave a zero momentum.
  for (int k = 0; k < 4; ++k) p[k] = 0.0f;
  if (iopt != 0 && iopt != 1) {
    REPORT("HI2MTK", 1, Severity::error, "IOPT should be 0,1");
    return;
  }
  if (iopt == 1) {
    // Written as a negation so that a NaN is rejected too.
    if (!(std::fabs(cosop) <= 1.0f)) {
      REPORT("HI2MTK", 2, Severity::error, "ABS(COSOP) should be <= 1");
      return;
    }
    if (axis[0] == 0.0f && axis[1] == 0.0f && axis[2] == 0.0f) {
      REPORT("HI2MTK", 3, Severity::error, "Length of AXIS is 0");
      return;
    }
  }
  // A further call for the flow already recorded, such as a sum in a cone, reuses the objects in
  // HI2MTC without running the kernel.
  if (HIANAL.I(hian::kFlow) != flow) {
    if (debug >= 2) HIENTE("MKTRN", flow);
    auto list = [](int c) { return &GCEFN1.I(fn::item_block(c, 1)); };
    auto count = [](int c) { return std::clamp(GCEFN1.I(fn::items(c)), 0, fn::kMax); };
    int nout = 0, err = 0;
    // The kernel writes no more objects than /HI2MTC/ has room for.
    MTKRN(count(1), list(1), count(2), list(2), count(3), list(3), count(4), list(4), count(5), list(5), nout,
          std::span<float>(&HI2MTC.R(hi2mtc::momentum(1, 1)), 5 * hi2mtc::kMax),
          std::span<int32_t>(&HI2MTC.I(hi2mtc::origin(1, 1)), 2 * hi2mtc::kMax), err);
    HI2MTC.I(hi2mtc::kCount) = std::clamp(nout, 0, hi2mtc::kMax);
    HI2MTC.I(hi2mtc::kError) = err;
    if (err != 0) {
      REPORT("HI2MTK", 4, Severity::error, fortran::format("Routine MTBATX returned", I(4, err)));
      // An empty count keeps a failed result from being read as objects.
      HI2MTC.I(hi2mtc::kCount) = 0;
      return;
    }
  }
  GCEFN1.I(fn::kObjects) = 0;
  GCEFN1.I(fn::kPieces) = 0;
  const int n = std::clamp(HI2MTC.I(hi2mtc::kCount), 0, hi2mtc::kMax);
  for (int i = 1; i <= n; ++i) {
    float q[5];
    for (int w = 0; w < 5; ++w) q[w] = HI2MTC.R(hi2mtc::momentum(i, w + 1));
    if (iopt == 1) {
      float c = 0, a = 0;
      int e = 0;
      HIANG3(q, axis, c, a, e);
      // A limit of 0.9 keeps objects within about 26 degrees of the axis; a NaN cosine is dropped
      // as well.
      if (!(c >= cosop)) continue;
    }
    for (int w = 0; w < 4; ++w) p[w] += q[w];
    if (!fill) continue;
    HIANAL.I(hian::kFlow) = flow;
    // Objects without energy have entered the sum above but get no table entry.
    if (q[3] == 0.0f) continue;
    const int type = HI2MTC.I(hi2mtc::origin(i, 1)), blk = HI2MTC.I(hi2mtc::origin(i, 2));
    // Here an object consists of exactly one piece, so both tables share the number m.
    const int m = GCEFN1.I(fn::kObjects) + 1;
    if (m > fn::kMax) break;
    GCEFN1.I(fn::kObjects) = m;
    GCEFN1.I(fn::kPieces) = m;
    for (int w = 1; w <= 5; ++w) GCEFN1.R(fn::object(m, w)) = q[w - 1], GCEFN1.R(fn::piece(m, w)) = q[w - 1];
    // The matching gives no energy error: the sixth word must not keep the
    // previous flow's value, the jets' energy errors are summed from it.
    GCEFN1.R(fn::object(m, 6)) = GCEFN1.R(fn::piece(m, 6)) = 0.0f;
    int cls = 3, pos = blk, flag = 0;
    // Converts the DST block number into the list position the piece table needs. Type 3 with
    // block 7, listed third, is stored as class 2, item 3. The result is 0 if the block is out of
    // range or not listed.
    auto position = [blk](int c) { return blk >= 1 && blk <= fn::kMax ? GCEFN1.I(fn::index(c, blk)) : 0; };
    if (type == 1 || type == 2) {
      cls = 1;
      pos = position(1);
      // The identification word is stored raised by one: 40 becomes 41, and a track without bits
      // or without a position gets 1.
      flag = pos >= 1 ? GCEFN1.I(fn::id_bits(pos)) + 1 : 1;
    } else if (type == 3 || type == 4) {
      cls = 2;
      pos = position(2);
    } else if (type == 5 || type == 6) {
      cls = 3;
      pos = position(3);
    } else {
      REPORT("HI2MTK", 5, Severity::warning, fortran::format("Invalid MTORIG(1) flag:", I(8, type)));
    }
    // This only reports; the object stays in the table with the position it has.
    if (pos < 1)
      REPORT("HI2MTK", 6, Severity::error,
             fortran::format("HI/GCE internal interface problem MTORIG(2)=", I(6, blk)));
    GCEFN1.I(fn::piece_id(m)) = flag;
    GCEFN1.I(fn::piece_class(m)) = cls;
    GCEFN1.I(fn::piece_item(m)) = pos;
  }
}
