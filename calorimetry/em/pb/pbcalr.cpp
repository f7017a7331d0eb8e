// The PB calibration structure: PBCT with its six banks under the
// calibration header, their defaults, the run's fill from the calibration
// database and the write-back at the end of the job.
#include <algorithm>
#include <cmath>

#include "calib/qo/qo.hpp"
#include "calorimetry/em/pb/pb.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/rz.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;

const std::array<float, kPbctWords> kPbctDefaults = {
    642.607f,  239.5902f, 241.1233f, 15.0f,      45.0f,     0.45f,      512.0f,    1024.0f,   2048.0f,   32768.0f,
    23.25331f, -45.86794f, 0.9554754f, 1.1f,     1.5f,      1.0f,       1.0f,      0.2f,      0.5f,      0.08f,
    0.8f,      0.2f,      0.56f,     0.3989423f, 10.0f,     40.0f,      80.0f,     325.1168f, 0.8333333f, 32768.0f,
    33280.0f,  33792.0f,  34304.0f,  23.34558f,  0.9593201f, 1.10662f,  -45.57186f, 0.4787f,   -46.50663f, -46.21247f,
    0.6386877f, 0.64061f, 5.4f,      9500.0f,    4.0f,      0.16f,      0.03f,     0.15f};

namespace {

// The banks in /PBCDIR/ order: name, PBCT link, I/O type (1 bit string,
// 2 integer, 3 real), the words the defaults book and a valid bank has.
struct BankKind {
  const char* name;
  int link, io, words;
};
constexpr BankKind kBanks[6] = {{"PBGE", 1, 3, 128}, {"PBGW", 2, 3, 256}, {"PBGA", 4, 3, 160},
                                {"PBOB", 5, 1, 16},  {"PBRC", 6, 2, 144}, {"PBEL", 3, 3, 20}};

const BankKind* kind_of(const std::string& name) {
  for (const BankKind& b : kBanks)
    if (name == b.name) return &b;
  return nullptr;
}

int lpbct() { return link(RCLINK.I(lk::kDAC), 5); }

// Declared when released; an active area keeps its links.
void declare_lcal() {
  if (PBLCAL.I(1) == 0) MZLINT(ixstor(), "/PBLCAL/", PBLCAL.I(1), PBLCAL.I(pblcal::kCt), PBLCAL.I(pblcal::kZtab));
}

// The run-constants bank PBCT with its 48 defaults, at link 5 of DAC.
void book_pbct() {
  int32_t lsup = RCLINK.I(lk::kDAC), l = 0;
  MZBOOK(ixcons(), l, lsup, -5, "PBCT", 6, 6, kPbctWords, 3, 0);
  for (int k = 1; k <= kPbctWords; ++k) Q(l + k) = kPbctDefaults[static_cast<size_t>(k - 1)];
}

// /PBPARM/ from the words of PBCT.
PbParm parm_of(const float* w1) {
  auto w = [&](int k) { return w1[k - 1]; };
  PbParm p{};
  p.KADTYP = w(7), p.KADUVW = w(8), p.KADSEC = w(9), p.KADFLG = w(10);
  p.KMIAVS = 0.2f, p.KMIAVW = 0.2f;
  p.KADCAS = w(4) * w(5) * w(6), p.KADCAW = w(4) * w(5);
  p.KCSIZS = 5.0f, p.KCSIZW = 3.0f;
  p.KEXGWI = w(11), p.KWTOWI = w(13), p.KDTW1I = w(12), p.KRADI = w(2);
  p.KZSCAL = w(3) != 0 ? w(2) / w(3) : 0;
  p.KZMIN = -w(1) / 2, p.KZMAX = w(1) / 2;
  p.KRPHIL = w(2) * 0.19634955f;
  p.KSTWID = w(14), p.KSQ2 = 1.4142135f, p.KDZCLW = 60.0f, p.KZRESO = 5.0f, p.KEXGRA = w(1);
  return p;
}

// The parameters the defaults are made from: /PBPARM/ once validated;
// before, those of the PBCT at hand (its defaults where it is short).
PbParm default_parm() {
  if (PBPARM.KRADI != 0) return PBPARM;
  std::array<float, kPbctWords> w = kPbctDefaults;
  const int lct = lpbct();
  for (int k = 1; k <= std::min(nd(lct), kPbctWords); ++k) w[static_cast<size_t>(k - 1)] = Q(lct + k);
  return parm_of(w.data());
}

// The defaults of one bank, booked afresh at its PBCT link.
void book_default(const BankKind& b) {
  int32_t lct = lpbct();
  if (nl(lct) < b.link) {
    MZPUSH(ixstor(), lct, b.link - nl(lct), 0, "I");
    lct = lpbct();
  }
  int32_t old = link(lct, b.link);
  if (live(old)) MZDROP(ixstor(), old, " ");
  lct = lpbct();
  int32_t l = 0;
  MZBOOK(ixcons(), l, lct, -b.link, b.name, 0, 0, b.words, b.io, 0);
  const PbParm p = default_parm();
  const float pi = GCONST.PI != 0 ? GCONST.PI : fortran::pi<float>;
  const std::string n = b.name;
  if (n == "PBGE") {
    for (int s = 1; s <= 16; ++s) {
      const int o = l + 8 * (s - 1);
      Q(o + 1) = p.KZMAX - p.KZMIN;
      Q(o + 2) = (p.KZMIN + p.KZMAX) / 2;
      Q(o + 3) = 0;
      Q(o + 4) = p.KRADI;
      Q(o + 5) = 0;
      Q(o + 6) = (static_cast<float>(s) - 0.5f) * pi / 8;
      Q(o + 7) = -p.KRPHIL;
      Q(o + 8) = p.KRPHIL;
    }
  } else if (n == "PBGW") {
    for (int s = 0; s < 16; ++s)
      for (int k = 1; k <= 16; ++k) Q(l + 16 * s + k) = k % 2 == 0 ? 0.0f : (k <= 7 ? -0.4833f : -0.4615f);
  } else if (n == "PBEL") {
    Q(l + 1) = 1024.0f;
    Q(l + 2) = 2.0f;
    Q(l + 3) = p.KMIAVW * p.KADCAW;
    Q(l + 4) = p.KMIAVS * p.KADCAS;
    for (int k = 5; k <= 20; ++k) Q(l + k) = 7000.0f;
    // The directory field (bits 14-17) says PBON.
    IQ(l) = static_cast<int32_t>((static_cast<uint32_t>(IQ(l)) & ~(15u << 14)) | (1u << 14));
  } else if (n == "PBGA") {
    for (int s = 0; s < 16; ++s) {
      const int o = l + 10 * s;
      Q(o + 1) = p.KADCAS;
      Q(o + 2) = p.KADCAW;
      for (int k = 3; k <= 8; ++k) Q(o + k) = 1.0f;
      Q(o + 9) = 2.0f;
      Q(o + 10) = 0;
    }
  } else if (n == "PBOB") {
    for (int k = 1; k <= 16; ++k) IQ(l + k) = -1;
    PBCCAL.I(pbccal::kDead) = 0;
  } else if (n == "PBRC") {
    const int kRc[9] = {40, 200, 200, 150, static_cast<int>(10 * p.KDZCLW), 150, -10, 15, 5};
    for (int s = 0; s < 16; ++s)
      for (int k = 0; k < 9; ++k) IQ(l + 9 * s + k + 1) = kRc[k];
  }
  PBLCAL.I(pblcal::bank(b.link)) = l;
  REPORT("PBCADF", 4, Severity::info,
         fortran::format("Defaults used for calibration bank ", fortran::A(std::string(b.name))));
}

std::string top_read() { return RCHTOP[5]; }
std::string top_write() { return RCHTOP[28]; }
bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }
std::string trimmed(const std::string& s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}
std::string path_of(const std::string& top, const std::string& dir, const std::string& name) {
  std::string p = "//" + trimmed(top) + "/" + dir + "/" + name;
  p.resize(std::max<size_t>(p.size(), 18), ' ');
  return p;
}

}  // namespace

void PBCADF(const std::string& chbank) {
  const int ldac = RCLINK.I(lk::kDAC);
  if (!live(ldac)) {
    REPORT("PBCADF", 1, Severity::error, "No calibration header bank");
    return;
  }
  declare_lcal();
  if (!live(lpbct())) {
    book_pbct();
    REPORT("PBCADF", 3, Severity::info, "PB Calibration header does not exist - will now book");
  }
  PBLCAL.I(pblcal::kCt) = lpbct();
  std::string name = chbank.substr(0, std::min<size_t>(4, chbank.size()));
  name.resize(4, ' ');
  if (name == "ALL ") {
    for (const char* n : {"PBGE", "PBGW", "PBEL", "PBGA", "PBOB", "PBRC"}) book_default(*kind_of(n));
    return;
  }
  if (name == "PBCT") {
    int32_t lct = lpbct();
    const int have = nd(lct);
    if (have < kPbctWords) {
      MZPUSH(ixstor(), lct, 0, kPbctWords - have, "I");
      lct = lpbct();
      for (int k = have + 1; k <= kPbctWords; ++k) Q(lct + k) = kPbctDefaults[static_cast<size_t>(k - 1)];
      PBLCAL.I(pblcal::kCt) = lct;
    }
    return;
  }
  if (const BankKind* b = kind_of(name)) {
    book_default(*b);
    return;
  }
  std::string text = "     calibration directory has no default values";
  text.replace(0, 4, name);
  REPORT("PBCADF", 2, Severity::warning, text);
}

namespace {
bool g_pbcalr_first = true;
void forget_pbcalr() { g_pbcalr_first = true; }
}  // namespace
XTAVO_JOB_RESET(forget_pbcalr, kProcessor)

void PBCALR() {
  if (!live(RCLINK.I(lk::kRCO))) {
    REPORT("PBCALR", 1, Severity::error, "No TAVO constants header");
    return;
  }
  RCLINK.I(lk::kDAC) = link(RCLINK.I(lk::kRCO), 3);
  if (!live(RCLINK.I(lk::kDAC))) {
    REPORT("PBCALR", 2, Severity::error, "No TAVO calibration bank header");
    return;
  }
  declare_lcal();
  if (g_pbcalr_first || QOFLAG.I(qoflag::kRefresh) > 0) {
    g_pbcalr_first = false;
    int32_t lct = lpbct();
    if (!live(lct)) {
      PBCADF("PBCT");
    } else {
      if (nl(lct) < 6) MZPUSH(ixstor(), lct, 6 - nl(lct), 0, "I");
      if (nd(lpbct()) < kPbctWords) PBCADF("PBCT");
    }
    lct = lpbct();
    PBPARM = parm_of(&Q(lct + 1));
    if (CRO.I(cro::kExperiment) <= 999) Q(lct + 29) = 0.7414f;
    if (blank(top_read())) {
      for (int i = 0; i < 6; ++i) {
        const BankKind& b = *kind_of(PBCDIR[static_cast<size_t>(i)]);
        const int l = link(lpbct(), b.link);
        if (live(l) && pb_io_type(l) == b.io && nd(l) >= b.words) {
          PBLCAL.I(pblcal::bank(b.link)) = l;
          continue;
        }
        PBCADF(b.name);
      }
      const int lrc = link(lpbct(), 6);
      if (live(lrc))
        for (int s = 0; s < 16 && 9 * s + 4 <= nd(lrc); ++s) {
          IQ(lrc + 9 * s + 1) = 40, IQ(lrc + 9 * s + 2) = 200, IQ(lrc + 9 * s + 3) = 200, IQ(lrc + 9 * s + 4) = 150;
        }
    }
  }
  if (!live(lpbct())) {
    REPORT("PBCALR", 3, Severity::error, "PB calibration header not present");
    return;
  }
  PBLCAL.I(pblcal::kCt) = lpbct();
  if (!blank(top_read())) {
    int32_t keys[7] = {CRO.I(cro::kExperiment), CRO.I(cro::kRun), CRO.I(cro::kEvent), 0, 0, 0, 0};
    auto fetch = [&](const std::string& name, const char* dir) {
      const BankKind* b = kind_of(name);
      if (!b) return;
      int32_t lct = lpbct();
      if (nl(lct) < b->link) MZPUSH(ixstor(), lct, b->link - nl(lct), 0, "I");
      lct = lpbct();
      QOGET(ixcons(), lct, -b->link, path_of(top_read(), dir, name), keys, "DE");
      PBLCAL.I(pblcal::bank(b->link)) = link(lpbct(), b->link);
      if (QOFLAG.I(qoflag::kError) != 0) {
        REPORT("PBCALR", 4, Severity::error, "Error while retrieving banks in directory " + name);
        PBCADF(name);
      } else if (QOFLAG.I(qoflag::kReadLast) > 0) {
        REPORT("PBCALR", 6, Severity::success,
               fortran::format("Banks from calibration directory ", fortran::A(name), " retrieved"));
      }
    };
    for (int k = 0; k < 5; ++k) {
      const std::string name = fortran::hollerith_text(PBCCAL.I(pbccal::kOf + k));
      if (std::find(PBCDIR.begin(), PBCDIR.begin() + 5, name) != PBCDIR.begin() + 5) fetch(name, "PBOF");
    }
    fetch("PBEL", "PBON");
  }
  const int lob = link(lpbct(), 5);
  PBCCAL.I(pbccal::kDead) = live(lob) ? nd(lob) - 16 : 0;
}

namespace {
bool g_pbcaud_first = true;
void forget_pbcaud() { g_pbcaud_first = true; }
}  // namespace
XTAVO_JOB_RESET(forget_pbcaud, kProcessor)

void PBCAUD(int iopt) {
  static int32_t keys[7] = {};
  if (g_pbcaud_first) {
    g_pbcaud_first = false;
    const int exp = CRO.I(cro::kExperiment);
    keys[0] = exp, keys[1] = 1, keys[2] = 1, keys[3] = exp, keys[4] = keys[5] = keys[6] = 0;
  }
  if (iopt != 1) return;
  if (!live(RCLINK.I(lk::kRCO))) {
    REPORT("PBCAUD", 1, Severity::error, "No TAVO constants header");
    return;
  }
  if (!live(link(RCLINK.I(lk::kRCO), 3))) {
    REPORT("PBCAUD", 2, Severity::error, "No TAVO calibration bank header");
    return;
  }
  const std::string top = top_write();
  if (blank(top)) return;
  declare_lcal();
  auto finish = [] { PBLCAL.I(1) = 0; };
  if (!live(lpbct())) {
    REPORT("PBCAUD", 3, Severity::warning, "No PB update calibration bank header");
    return finish();
  }
  const int nupd = PBCCAL.I(pbccal::kUpdates);
  if (nupd <= 0) return finish();
  auto in_list = [](int from, int n, int32_t name) {
    for (int k = 0; k < n; ++k)
      if (PBCCAL.I(from + k) == name) return true;
    return false;
  };
  const bool all = in_list(pbccal::kUpdateNames, nupd, fortran::hollerith("ALL "));
  static const char* kSelectors[4] = {"PBOF", "PBON", "PBSV", "PBGN"};
  for (int j = 1; j <= nl(lpbct()); ++j) {
    const int l = link(lpbct(), j);
    if (!live(l)) continue;
    const int32_t hname = IQ(l - 4);
    const std::string name = fortran::hollerith_text(hname);
    const bool named = in_list(pbccal::kUpdateNames, nupd, hname);
    if (!named && !all) continue;
    const int d = static_cast<int>((static_cast<uint32_t>(IQ(l)) >> 14) & 15);
    if (d != 0 && !named) continue;
    int nknown = PBCCAL.I(pbccal::kKnown);
    bool exists = in_list(pbccal::kKnownNames, nknown, hname);
    std::string path;
    if (d == 0) {
      path = path_of(top, "PBOF", name);
    } else {
      const std::string sel = d < 4 ? kSelectors[d] : "PBOF";
      RZCDIR("//" + trimmed(top), " ");
      if (IQUEST(1) != 0) {
        REPORT("PBCAUD", 4, Severity::error, "Error setting current working directory to //" + trimmed(top));
        continue;
      }
      std::vector<std::string> dirs;
      int ndir = 0;
      RZRDIR(100, dirs, ndir);
      if (IQUEST(1) != 0) {
        REPORT("PBCAUD", 1, Severity::warning, "Too many second-level directories in write database");
        continue;
      }
      bool sel_there = std::find(dirs.begin(), dirs.end(), sel) != dirs.end();
      std::vector<std::string> banks;
      if (sel_there) {
        RZCDIR("//" + trimmed(top) + "/" + sel, " ");
        if (IQUEST(1) != 0) {
          REPORT("PBCAUD", 2, Severity::warning,
                 fortran::format("Error ", fortran::I(3, IQUEST(1)),
                                 " in RZCDIR call for directory",
                                 fortran::A(sel)));
        } else {
          int nb = 0;
          RZRDIR(100, banks, nb);
          if (IQUEST(1) != 0) REPORT("PBCAUD", 5, Severity::error, "Error in RZRDIR call");
        }
      }
      path = path_of(top, sel, name);
      exists = exists && std::find(banks.begin(), banks.end(), name) != banks.end();
    }
    if (!exists) {
      QOADR(path, " ");
      if (QOFLAG.I(qoflag::kError) != 0 && QOFLAG.I(qoflag::kError) != 46) {
        REPORT("PBCAUD", 4, Severity::error, "Error creating directory " + name);
        continue;
      }
      REPORT("PBCAUD", 6, Severity::info, "PB VNCAL directory " + name + " created");
      if (nknown < 20) {
        PBCCAL.I(pbccal::kKnownNames + nknown) = hname;
        PBCCAL.I(pbccal::kKnown) = nknown + 1;
      }
    }
    IQ(l) = static_cast<int32_t>((static_cast<uint32_t>(IQ(l)) & ~0x3FFFu) | (static_cast<uint32_t>(j) & 0x3FFFu));
    QOPUT(ixcons(), l, path, keys, " ");
    if (QOFLAG.I(qoflag::kError) != 0) {
      REPORT("PBCAUD", 5, Severity::error, "Error updating directory " + name + " No further PB update attempts");
      break;
    }
  }
  finish();
}
