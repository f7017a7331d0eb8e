// PCLI likelihood selections: the start of the layer and the definition of
// a selection from the first row (block LICCRF) of a reference ntuple and
// its reference and correlation histograms.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "physics/wpairs/pc/detail/freeform.hpp"
#include "physics/wpairs/pc/pc.hpp"

using fortran::I;
using pc::detail::Free;

namespace {

// Cleared for all selections by PCLII and for one slot when PCLID starts on it, and set only by
// PCLID's last statement, so a definition that returns early leaves its slot not ready.
bool gReady[pcli::kNsel] = {};

void error(int code, const std::string& text) { REPORT("PCLID", code, Severity::error, text); }

std::string with_int(const std::string& text, int w, int64_t v) { return text + fortran::field(I(w, v)); }

// Expects the full 32 characters as pcli::text gives them: the word is padded with blanks to that
// length and compared exactly.
bool undefined(const std::string& name32) {
  std::string u = "undefined";
  u.resize(pcli::kNameLen, ' ');
  return name32 == u;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Position (1-based) of NAME among the caller's names, 0 when absent.
int find_name(const std::string& name, int nvar, const std::string* names) {
  // Trailing blanks are ignored on both sides, so a padded 32-character text matches a caller's
  // string of any length. Leading blanks and case count, and the first of duplicate names wins.
  const std::string n = rtrim(name);
  for (int j = 1; j <= nvar; ++j)
    if (rtrim(names[j - 1]) == n) return j;
  return 0;
}

// Identifier of a histogram, 0 when it is none (out of range).
int hist_id(int64_t v) {
  // Identifiers are computed in 64 bits from row values. One that does not fit 32 bits becomes 0,
  // which read_hist and held both treat as no histogram.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return 0;
  return int(v);
}

// Reads histogram ID from the current directory; its channels, or 0 when it
// is not there as a one-dimensional histogram.
int read_hist(int id) {
  if (id == 0) return 0;
  // A copy already in memory is dropped first; otherwise it could pass for the one in the
  // directory when HRIN finds nothing.
  if (HEXIST(id)) HDELET(id);
  HRIN(id, 9999, 0);
  const hbook::Hist* h = HEXIST(id) ? hbook::find(id) : nullptr;
  return h && h->kind == hbook::Kind::H1 ? h->nx : 0;
}

// The one-dimensional histogram ID as it stands in memory.
const hbook::Hist* held(int id) {
  // Unlike read_hist this never touches the directory; the second pass uses it on what the first
  // pass has read in.
  const hbook::Hist* h = id != 0 && HEXIST(id) ? hbook::find(id) : nullptr;
  return h && h->kind == hbook::Kind::H1 ? h : nullptr;
}

// Bytes of the numeric and of the character columns of block LICCRF, -1
// when the ntuple or the block is not there.
void block_size(int idcwn, int64_t& numeric, int64_t& chars) {
  numeric = chars = -1;
  const hbook::Hist* h = HEXIST(idcwn) ? hbook::find(idcwn) : nullptr;
  if (!h || h->kind != hbook::Kind::CWN) return;
  if (std::find(h->blocks.begin(), h->blocks.end(), "LICCRF") == h->blocks.end()) return;
  // From here the block exists, so a column type that is absent gives 0 bytes, distinct from -1.
  // The two sums stay apart because HBNAME and HBNAMC fill separate buffers.
  numeric = chars = 0;
  for (const hbook::Column& c : h->cols) {
    if (c.block != "LICCRF") continue;
    (c.type == 'C' ? chars : numeric) += int64_t(c.elems) * c.size;
  }
}

}  // namespace

bool pcli::ready(int n) { return n >= 1 && n <= kNsel && gReady[n - 1]; }

void PCLII(int isize) {
  int ierr = 0;
  PCINIT(isize, ierr);
  if (ierr == 0)
    REPORT("PCLII", 2, Severity::info, (Free(" PC initialized with ") << isize << " words").str());
  else
    REPORT("PCLII", 1, Severity::error, Free(" Error initializing PC routines").str());
  // The count and the ready flags are reset even when PCINIT failed, so no earlier selection stays
  // usable.
  PCLICM.NPCLI = 0;
  std::fill(std::begin(gReady), std::end(gReady), false);
}

// Works in stages that each depend on the one before: read the row, check its dimensions, copy it,
// match names, then three passes over the histograms. ID stays -1 until the PC object is created;
// a later failure returns a valid ID with IERR non-zero, so callers must test IERR.
void PCLID(int idcwn, int nvar, const std::string* names, int& id, int& ierr) {
  using namespace pcli;
  id = -1;
  // NPCLI moves on only once the PC object exists, so a definition that fails earlier leaves its
  // slot to be overwritten by the next call.
  const int n = PCLICM.NPCLI + 1;
  if (n > kNsel) {
    error(20, Free("Too many PC objects requested").str());
    ierr = 1;
    return;
  }
  const int s = n - 1;   // the selection's index in the blocks
  ierr = 0;
  gReady[s] = false;
  // The range starts inverted so that the first histogram replaces both ends through min and max.
  // NBLIK stays -1 for a variable that gets no distribution.
  for (int k = 0; k < kNlikmx; ++k) {
    PCLICM.XLIKHI[s][k] = -9.0e20f;
    PCLICM.XLIKLO[s][k] = 9.0e20f;
    PCLICM.NBLIK[s][k] = -1;
  }

  // The definition row.
  if (HEXIST(idcwn)) HDELET(idcwn);
  HRIN(idcwn, 9999, 0);
  std::memset(&ROW, 0, sizeof ROW);
  int64_t numeric = 0, chars = 0;
  block_size(idcwn, numeric, chars);
  int herr = 0;
  // The row is read whole into scratch space; the blocks take what fits and
  // the checks below refuse a row that does not fit them.
  constexpr int64_t kMostBytes = 1 << 20;
  std::vector<int32_t> wbuf;
  std::vector<char> cbuf;
  if (numeric < 0) {
    herr = HEXIST(idcwn) ? 2 : 1;   // no such ntuple, or no block LICCRF
  } else if (numeric > kMostBytes || chars > kMostBytes) {
    herr = 2;
  } else {
    // At least the size of the ROW array, whatever the ntuple holds, because the copies below take
    // the full fixed length. Words the ntuple does not supply read as 0, characters as blanks.
    wbuf.assign(size_t(std::max<int64_t>(numeric / 4 + 2, kRowWords)), 0);
    cbuf.assign(size_t(std::max<int64_t>(chars + 8, sizeof ROW.names)), ' ');
    HBNAME(idcwn, " ", nullptr, "$CLEAR");
    HBNAME(idcwn, "LICCRF", wbuf.data(), "$SET");
    HBNAMC(idcwn, "LICCRF", cbuf.data(), "$SET");
    HGNT(idcwn, 1, herr);
    HBNAME(idcwn, " ", nullptr, "$CLEAR");   // the scratch space goes
  }
  if (herr != 0) {
    error(1, with_int(" Error reading CWN ", 8, idcwn));
    // 1 or 2 from the tests above, otherwise the status of HGNT.
    ierr = herr;
    return;
  }
  std::memcpy(ROW.words, wbuf.data(), sizeof ROW.words);
  std::memcpy(ROW.names, cbuf.data(), sizeof ROW.names);

  // Header: the current layout (version 2500 on) or the older one.
  auto w = [](int64_t k) { return ROW.words[k - 1]; };
  // Integers and reals share one word array, so each field must be read with the accessor of its
  // type.
  auto r = [](int64_t k) { return fortran::as_real(ROW.words[k - 1]); };
  const int version = w(1);
  const bool current = version >= 2500;
  const int nfilmx = current ? w(2) : 10, ncutmx = current ? w(3) : 50, nlikmx = current ? w(4) : 50;
  const int nsplmx = current ? w(5) : 5, ndivmx = current ? w(6) : 5;
  // With version 2500 the five sizes fill words 2-6, so IDHOFF is word 7 and the arrays start at
  // word 17; in the older layout these are words 2 and 12.
  const int h = current ? 5 : 0;   // header words ahead of the older positions
  PCLIRF.IVERS[s] = version;
  PCLIRF.IDHOFF[s] = w(h + 2);
  PCLIRF.IDHSTP[s] = w(h + 3);
  PCLIRF.IPMODE[s] = w(h + 4);
  // The counts reach the block before they are checked, so a refused row can leave values here
  // that exceed the arrays; pcli::ready tells whether they may be used.
  const int nfil = PCLIRF.NFIL[s] = w(h + 5);
  const int ncut = PCLIRF.NCUT[s] = w(h + 6);
  const int nlik = PCLIRF.NLIK[s] = w(h + 8);
  const int nspl = PCLIRF.NSPL[s] = w(h + 9);
  const int nreg = PCLIRF.NREG[s] = w(h + 11);
  const int64_t first = h + 12;

  // Dimensions.
  bool bad = false;
  // Does not stop at the first excess, so one run reports them all; IERR keeps the code of the
  // last.
  auto increase = [&](bool over, const char* name, int v, int code) {
    if (!over) return;
    error(1, with_int(std::string(" You must increase ") + name + " >", 6, v));
    ierr = code;
    bad = true;
  };
  increase(nfil > kNfilmx, "NFILMX", nfil, 100);
  increase(ncut > kNcutmx, "NCUTMX", ncut, 101);
  increase(nlik > kNlikmx, "NLIKMX", nlik, 102);
  increase(nsplmx > kNsplmx, "NSPLMX", nsplmx, 103);
  increase(ndivmx > kNdivmx, "NDIVMX", ndivmx, 104);
  // Beyond the layer's other limits, or a count that does not fit its slots.
  const int64_t slots = int64_t(nsplmx) * ndivmx;
  // Word positions, 1-based, of arrays laid end to end with the row's own slot sizes, not the
  // filled counts. With the current layout and sizes 20, 50, 50, 5, 5 they are 17, 37, 87, 137,
  // 142, 167, 192, 217 and NW at 242; 500 weights then end exactly at word 742.
  const int64_t o_ifcls = first, o_cutlo = o_ifcls + nfilmx, o_cuthi = o_cutlo + ncutmx;
  const int64_t o_ndivs = o_cuthi + ncutmx, o_divbnd = o_ndivs + nsplmx, o_regcut = o_divbnd + slots;
  const int64_t o_irefil = o_regcut + slots, o_regscl = o_irefil + slots, o_nw = o_regscl + slots;
  auto beyond = [&](bool over, const char* what, int64_t v) {
    if (!over) return;
    error(1, with_int(std::string(" Row beyond the limits of PCLID: ") + what, 8, v));
    // A code from 100 to 104 is more specific and is kept.
    if (ierr == 0) ierr = 105;
    bad = true;
  };
  beyond(std::min({nfilmx, ncutmx, nlikmx, nsplmx, ndivmx}) < 0, "slots", std::min({nfilmx, ncutmx, nlikmx, nsplmx, ndivmx}));
  beyond(std::min({nfil, ncut, nlik, nspl, nreg}) < 0, "count", std::min({nfil, ncut, nlik, nspl, nreg}));
  // A count above its slots would read on into the next array of the row.
  beyond(nfil > nfilmx || ncut > ncutmx || nlik > nlikmx, "slots", std::max({nfil - nfilmx, ncut - ncutmx, nlik - nlikmx}));
  beyond(nspl > std::min(kNsplmx, nsplmx), "NSPL", nspl);
  beyond(nreg > kNregmx || nreg > slots, "NREG", nreg);
  const int64_t nnames = int64_t(ncutmx) + nlikmx + nsplmx;
  beyond(nnames > kRowNames, "names", nnames);
  int nw = 0;
  // NW is itself read from the row, so its position must be inside the row first. Negative sizes
  // have already set bad and keep it from being read.
  if (o_nw > kRowWords) {
    beyond(true, "words", o_nw);
  } else if (!bad) {
    nw = w(o_nw);
    beyond(nw < 0 || nw > kNpdfmx, "NW", nw);
    beyond(o_nw + nw > kRowWords, "words", o_nw + nw);
  }
  // NDIVS can be read only when its position and NSPL have passed the checks.
  if (!bad) {
    for (int k = 1; k <= nspl; ++k) {
      const int d = w(o_ndivs + k - 1);
      beyond(d < 0 || d > ndivmx, "NDIVS", d);
    }
  }
  if (bad) {
    error(1, " SERIOUS error: check that PCLCCM and LIKSEL named constants are the same!");
    error(1, " Also check that HBNAME,C calls are correct");
    return;
  }

  // The arrays and names of the row.
  for (int f = 1; f <= nfil; ++f) PCLIRF.IFCLS[s][f - 1] = w(o_ifcls + f - 1);
  for (int c = 1; c <= ncut; ++c) {
    PCLIRF.CUTLO[s][c - 1] = r(o_cutlo + c - 1);
    PCLIRF.CUTHI[s][c - 1] = r(o_cuthi + c - 1);
  }
  for (int k = 1; k <= nspl; ++k) {
    PCLIRF.NDIVS[s][k - 1] = w(o_ndivs + k - 1);
    // The split index runs fastest in the row, with stride nsplmx, while the block has stride
    // kNsplmx, hence the copy by element. With nsplmx 5, split 2 and boundary 3 come from offset 1
    // + 10 = 11.
    for (int b = 1; b <= ndivmx; ++b) PCLIRF.DIVBND[s][b - 1][k - 1] = r(o_divbnd + k - 1 + int64_t(nsplmx) * (b - 1));
  }
  for (int g = 1; g <= nreg; ++g) {
    PCLIRF.REGCUT[s][g - 1] = r(o_regcut + g - 1);
    PCLIRF.IREFIL[s][g - 1] = w(o_irefil + g - 1);
    PCLIRF.REGSCL[s][g - 1] = r(o_regscl + g - 1);
  }
  // Weights beyond NW read as 0 and not as those of an earlier definition in this slot.
  std::fill(std::begin(PCLIRF.PDFWGT[s]), std::end(PCLIRF.PDFWGT[s]), 0.0f);
  for (int k = 1; k <= nw; ++k) PCLIRF.PDFWGT[s][k - 1] = r(o_nw + k);
  auto set = [](PcliName& to, int k) { std::memcpy(to, ROW.names + size_t(k) * kNameLen, kNameLen); };
  for (int c = 1; c <= ncut; ++c) set(PCLIRC.CUTNAM[s][c - 1], c - 1);
  // The texts lie in the order cuts, likelihood variables, splits, each group starting after all
  // slots of the one before, used or not.
  for (int i = 1; i <= nlik; ++i) set(PCLIRC.LIKNAM[s][i - 1], ncutmx + i - 1);
  for (int k = 1; k <= nspl; ++k) set(PCLIRC.SPLNAM[s][k - 1], ncutmx + nlikmx + k - 1);
  std::string title(80, ' ');
  int nx = 0, ny = 0, nwt = 0, loc = 0;
  float xmi = 0, xma = 0, ymi = 0, yma = 0;
  HGIVE(idcwn, title, nx, xmi, xma, ny, ymi, yma, nwt, loc);
  title.resize(80, ' ');
  std::memcpy(PCLCCM.CWNTIT[s], title.data(), 80);
  PCLICM.IDCWN[s] = idcwn;

  // Active lists.
  int& nfila = PCLICM.NFILA[s];
  // The active lists hold 1-based positions in the row, not a new numbering, because PDF numbers
  // and histogram identifiers are built from those positions.
  nfila = 0;
  for (int f = 1; f <= nfil; ++f)
    if (PCLIRF.IFCLS[s][f - 1] == 1 || PCLIRF.IFCLS[s][f - 1] == 2) PCLICM.IFILA[s][nfila++] = f;
  int& ncuta = PCLICM.NCUTA[s];
  ncuta = 0;
  for (int c = 1; c <= ncut; ++c)
    if (!undefined(pcli::text(PCLIRC.CUTNAM[s][c - 1]))) PCLICM.ICUTA[s][ncuta++] = c;
  // The set handed to PCVPUT: 1 for a variable in the correlation, 0 for a fixed or undefined one.
  // A fixed variable still gets its distributions in the second pass.
  int32_t flags[kNlikmx] = {};
  int& nlika = PCLICM.NLIKA[s];
  nlika = 0;
  for (int i = 1; i <= kNlikmx; ++i) PCLICM.IFIXLK[s][i - 1] = 0;
  for (int i = 1; i <= nlik; ++i) {
    const std::string nm = pcli::text(PCLIRC.LIKNAM[s][i - 1]);
    if (undefined(nm)) continue;
    PCLICM.ILIKA[s][nlika++] = i;
    const bool fixed = current && nm[kNameLen - 1] == 'F';
    flags[i - 1] = fixed ? 0 : 1;
    PCLICM.IFIXLK[s][i - 1] = fixed ? 1 : 0;
  }
  int& nspla = PCLICM.NSPLA[s];
  nspla = 0;
  for (int k = 1; k <= nspl; ++k)
    if (!undefined(pcli::text(PCLIRC.SPLNAM[s][k - 1]))) PCLICM.ISPLA[s][nspla++] = k;

  // The variables among the caller's names.
  auto not_found = [&](const std::string& name, int code, int e) {
    std::string a20 = name.substr(0, 20);
    a20.resize(20, ' ');
    error(code, " Variable " + a20 + " not found in supplied data array");
    ierr = e;
  };
  for (int k = 0; k < nlika; ++k) {
    // The 32nd character can carry the F mark and is not part of the name, so it is cut off before
    // the search.
    const std::string nm = pcli::text(PCLIRC.LIKNAM[s][PCLICM.ILIKA[s][k] - 1]).substr(0, kNameLen - 1);
    if (!(PCLICM.ILIKV[s][k] = find_name(nm, nvar, names))) not_found(nm, 2, 1);
  }
  for (int k = 0; k < ncuta; ++k) {
    const std::string nm = pcli::text(PCLIRC.CUTNAM[s][PCLICM.ICUTA[s][k] - 1]);
    if (!(PCLICM.ICUTV[s][k] = find_name(nm, nvar, names))) not_found(nm, 3, 2);
  }
  for (int k = 0; k < nspla; ++k) {
    const std::string nm = pcli::text(PCLIRC.SPLNAM[s][PCLICM.ISPLA[s][k] - 1]);
    if (!(PCLICM.ISPLV[s][k] = find_name(nm, nvar, names))) not_found(nm, 4, 3);
  }
  // Tested only after all three lists, so every name not found has been reported; IERR tells the
  // last kind that failed.
  if (ierr != 0) return;

  const int idhoff = PCLIRF.IDHOFF[s], idhstp = PCLIRF.IDHSTP[s];
  // With offset 1000 and step 100, PDF 2 and variable 3 give 1203. The correlation histogram of
  // PDF 2 is 1002, the offset plus the PDF number alone.
  auto ref_id = [&](int p, int i) { return hist_id(int64_t(idhoff) + int64_t(idhstp) * p + i); };
  auto missing = [&](int code, int hid, int e) {
    error(code, with_int(" Missing histogram ", 10, hid));
    ierr = e;
  };

  // First pass: read every reference histogram, find the largest binning.
  int maxch = 0;
  // Nothing is created yet: the object needs the largest binning beforehand, and all absent
  // histograms are reported before giving up.
  for (int a = 0; a < nfila; ++a)
    for (int g = 1; g <= nreg; ++g)
      for (int k = 0; k < nlika; ++k) {
        // PDFs are numbered by file within region, over all files: with 3 files, region 2 and file
        // 2 give 5. Inactive files leave their numbers unused.
        const int p = (g - 1) * nfil + PCLICM.IFILA[s][a];
        const int hid = ref_id(p, PCLICM.ILIKA[s][k]);
        const int ch = read_hist(hid);
        if (ch == 0) {
          missing(5, hid, 4);
        } else if (ch > kMaxChannels) {
          error(5, with_int(" Too many channels in histogram ", 10, hid));
          ierr = 4;
        } else {
          maxch = std::max(maxch, ch);
        }
      }
  if (ierr != 0) return;

  int nwused = 0, e = 0;
  // Sized by NLIK and all files, not by the active lists, since variables and PDFs keep their row
  // positions as indices. The new object becomes current, which PCDIST and PCVPUT below rely on,
  // as they take no object number.
  PCCOBJ(nlik, maxch, nreg * nfil, id, nwused, e);
  if (e != 0) {
    error(6, Free("Error creating PC object").str());
    ierr = e;
    return;
  }
  REPORT("PCLID", 7, Severity::info,
         (Free("PC object ") << id << " created." << nwused << " words of" << " PCCOMM memory now in use").str());
  // From here the slot counts as taken even if a later pass fails; only its ready flag stays
  // false.
  PCLICM.NPCLI = id;

  // Second pass: the distributions.
  float cont[kMaxChannels];
  for (int a = 0; a < nfila; ++a)
    for (int g = 1; g <= nreg; ++g)
      for (int k = 0; k < nlika; ++k) {
        const int p = (g - 1) * nfil + PCLICM.IFILA[s][a];
        const int i = PCLICM.ILIKA[s][k];
        const int hid = ref_id(p, i);
        const hbook::Hist* hh = held(hid);
        // HUNPAK writes one value per channel into the fixed array, so the limit is tested again
        // on the histogram actually held.
        if (!hh || hh->nx > kMaxChannels) {
          missing(8, hid, 4);
          return;
        }
        HUNPAK(hid, cont, "HIST", 0);
        PCDIST(i, p, hh->nx, hh->xmin, hh->xmax, cont, e);
        // The range is the union over all active files and regions, whereas NBLIK keeps the
        // binning of the last histogram.
        PCLICM.XLIKLO[s][i - 1] = std::min(PCLICM.XLIKLO[s][i - 1], hh->xmin);
        PCLICM.XLIKHI[s][i - 1] = std::max(PCLICM.XLIKHI[s][i - 1], hh->xmax);
        PCLICM.NBLIK[s][i - 1] = hh->nx;
        if (e != 0) {
          ierr = 5;
          return;
        }
      }

  // Third pass: the correlations, upper triangle by rows over all slots.
  const int need = nlik * (nlik + 1) / 2;
  std::vector<float> tri;
  std::vector<float> cov(size_t(kNlikmx) * kNlikmx);
  for (int a = 0; a < nfila; ++a)
    for (int g = 1; g <= nreg; ++g) {
      const int p = (g - 1) * nfil + PCLICM.IFILA[s][a];
      const int hid = hist_id(int64_t(idhoff) + p);
      const int ch = read_hist(hid);
      if (ch == 0) {
        missing(9, hid, 6);
        return;
      }
      if (ch < need) {
        error(9, with_int(" Correlation histogram too small ", 10, hid));
        ierr = 6;
        return;
      }
      // Sized by the channels, not by the need, because HUNPAK delivers them all; those beyond the
      // triangle are ignored.
      tri.assign(size_t(ch), 0.0f);
      HUNPAK(hid, tri.data(), "HIST", 0);
      std::fill(cov.begin(), cov.end(), 0.0f);
      size_t t = 0;
      for (int i = 1; i <= nlik; ++i)
        for (int j = i; j <= nlik; ++j) {
          // Each element goes to both halves. For 3 variables the channels are (1,1), (1,2),
          // (1,3), (2,2), (2,3), (3,3). The stride kNlikmx must match the dimension passed to
          // PCVPUT.
          cov[size_t(i - 1) + size_t(j - 1) * kNlikmx] = tri[t];
          cov[size_t(j - 1) + size_t(i - 1) * kNlikmx] = tri[t];
          ++t;
        }
      PCVPUT(p, flags, kNlikmx, cov.data(), e);
      if (e != 0) {
        ierr = e;
        return;
      }
    }
  gReady[s] = true;
}
