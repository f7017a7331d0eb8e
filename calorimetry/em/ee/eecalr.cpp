// The EE calibration structure EECT: its records read from the database
// at each new run, built-in replacements for missing ones (master index,
// dummy coefficients), the Bhabha calibration with the radial correction,
// the look-up tables EEDB and EEIB and the dead-block list.
#include <cmath>
#include <string>

#include "calib/qo/qo.hpp"
#include "calorimetry/em/ee/detail/eeutil.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/job_state.hpp"

namespace {

using namespace ee::detail;
using fortran::I;

struct State {
  bool link_area = false;
  bool dead_reported = false;
} g;

int ns_of(int l) { return zebra::bank::ns(l); }
int nl_of(int l) { return zebra::bank::nl(l); }

// Books the bank at link -jb of EECT (kept in /EECLNK/ word 1).
int book_below(int32_t& sup, int jb, const char* name, int nl, int nd, int io) {
  return ee::detail::book(ixcons(), sup, jb, name, nl, nl, nd, io);
}

// The dead blocks of end cap e from its run bank; false without one.
bool dead_from_run(int e) {
  const int run = ee::detail::record(eect::kRun, e);
  const int status = alive(down(run, 1));
  if (status == 0) return false;
  const int bi = alive(ee::detail::eebi(e));
  for (int k = 1; k <= nd(status); ++k) {
    if ((iword(status, k) & 1) == 0) continue;
    if (EECDED.I(1) >= kMaxDeadBlocks) continue;   // the list is full: the rest are not marked
    EECDED.I(1) += 1;
    EECDED.I(1 + EECDED.I(1)) = iword(bi, k);
  }
  return true;
}

// The dead blocks of both end caps from the smeared calibration copy EECX.
void dead_from_eecx() {
  const int x = ee::detail::eect_link(eect::kEECX);
  if (x == 0) return;
  for (int e = 1; e <= 2; ++e)
    for (int r = 1; r <= 40; ++r)
      for (int c = 1; c <= 40; ++c) {
        const int d = (r - 20) * (r - 20) + (c - 20) * (c - 20);
        if (d < 32 || d > 392) continue;
        if (zebra::bank::rword(x, 31 + 1600 * (e - 1) + 40 * (r - 1) + c) > 0.001f) continue;
        const int code = e * 10000 + 100 * r + c;
        bool known = false;
        for (int i = 1; i <= EECDED.I(1) && !known; ++i) known = EECDED.I(1 + i) == code;
        if (known || EECDED.I(1) >= kMaxDeadBlocks) continue;
        EECDED.I(1) += 1;
        EECDED.I(1 + EECDED.I(1)) = code;
      }
}

// The dummy EECC of end cap e (set identifier 0, dee normalisations 1.0).
int dummy_eecc(int e) {
  const int l = ee::detail::book(ixcons(), EECLNK.I(eecl::kEECT), eect::link(eect::kCalib, e), "EECC", 5, 5, 10,
                                 ee::detail::ioch_4i_f());
  IQ(l + 1) = e;
  Q(l + 5) = Q(l + 6) = 1.0f;
  return l;
}

}  // namespace

void ee::reset_state() { g.dead_reported = false; }   // the link area stays declared
XTAVO_JOB_RESET(ee::reset_state, kProcessor)

namespace {
// A new job's store: /EECLNK/ is declared again.
void forget_link_area() { g.link_area = false; }
}  // namespace
XTAVO_JOB_RESET(forget_link_area, kProcessor)

bool ee::block_status(int code, int& status) {
  status = 0;
  const int e = code / 10000, a = code % 10000 / 100, b = code % 100;
  if ((e != 1 && e != 2) || a < 1 || a > 39 || b < 1 || b > 39) return false;
  const int list = alive(down(ee::detail::record(eect::kRun, e), 1));
  const int k = iword(ee::detail::eeib(e), 39 * (a - 1) + b);
  if (list == 0 || k < 1 || k > nd(list)) return false;
  status = iword(list, k);
  return true;
}

bool LEEMCF(int) {
  const int rev = alive(RCLINK.I(lk::kREV));
  if (rev != 0) return iword(rev, 2) > 999;
  return CRO.I(cro::header(hword::kExpt)) > 999;
}

void EESLNK() {
  if (g.link_area) return;
  MZLINK(ixstor(), "/EECLNK/", EECLNK.I(1), EECLNK.I(1), EECLNK.I(68));
  g.link_area = true;
}

float EERINT(float x, const float* t, int m) {
  if (m <= 0) return 0.0f;
  if (x < t[0]) return t[1];
  if (x >= t[2 * (m - 1)]) return t[2 * (m - 1) + 1];
  for (int i = 1; i < m; ++i)
    if (x < t[2 * i]) {
      const float x0 = t[2 * (i - 1)], y0 = t[2 * (i - 1) + 1], x1 = t[2 * i], y1 = t[2 * i + 1];
      return x1 != x0 ? y0 + (x - x0) * (y1 - y0) / (x1 - x0) : y1;
    }
  return t[2 * (m - 1) + 1];
}

void EEOCGT(const char* name, int iend, int32_t& lsup, int jbias) {
  if (jbias < 0 && alive(lsup) == 0) return REPORT("EEOCGT", 72, Severity::error, "Link LEEOC is invalid");
  int32_t keys[9] = {};
  keys[0] = CRO.I(cro::kExperiment) % 1000;
  keys[1] = CRO.I(cro::kRun);
  keys[2] = CRO.I(cro::kEvent);
  keys[6] = 0;
  const int over[4] = {eei(eef::kOcRead, 1), eei(eef::kOcRead, 2), eei(eef::kOcRead, 3), eei(eef::kOcRead, 7)};
  const int slot[4] = {0, 1, 2, 6};
  bool forced = false;
  for (int k = 0; k < 4; ++k) {
    if (over[k] > 0) keys[slot[k]] = over[k];
    forced = forced || over[k] != 0;
  }
  auto key_fields = [&] {
    return fortran::format(I(6, keys[0]), I(6, keys[1]), I(6, keys[2]), I(6, keys[6]));
  };
  if (forced) REPORT("EEOCGT", 70, Severity::warning, "Force QOGET expt/run/subrun/type=" + key_fields());
  const std::string rec = name;
  if (eei(eef::kPa, 3) > 0 && rec == "PARAMETER") {
    keys[1] = eei(eef::kPa, 3);
    REPORT("EEOCGT", 73, Severity::warning,
           fortran::format("Force QOGET of parameterisation version", I(7, eei(eef::kPa, 3))));
  }
  std::string opt = jbias < 0 && alive(down(lsup, -jbias)) != 0 ? "DE" : "DNE";
  if (const std::string o = fortran::hollerith_text(eei(eef::kOcRead, 8)); o != "AAAA") {
    opt = o;
    REPORT("EEOCGT", 71, Severity::warning, fortran::format("QOGET options changed to ", fortran::A(4, o)));
  }
  std::string path = "//" + RCHTOP[8].substr(0, 4) + "/EEOF/" + rec + (iend == 0 ? std::string(" ") : fortran::format(I(1, iend)));
  if (path.size() > 80) path.resize(80);
  if (ee::detail::debug_level() > 2 || eei(eef::kPr, 1) > 1)
    print_line(" Call QOGET for " + path + " for expt/run/subrun/type" + key_fields());
  QOGET(ixcons(), lsup, jbias, path, keys, opt);
  if (const int err = QOFLAG.I(qoflag::kError); err != 0)
    REPORT("EEOCGT", jbias < 0 ? -jbias : jbias + 50, Severity::warning,
           fortran::format("Error", I(4, err), " retrieving data from ", path));
  if (QOFLAG.I(qoflag::kReadLast) == 1 && (ee::detail::debug_level() > 1 || eei(eef::kPr, 1) > 0))
    print_line(" New record from QOGET for " + path + ", expt/run/subrun/type" + key_fields());
}

void EEMIND() {
  // The pairs of dee 1: ordered by v descending, then u descending.
  int pu[kEEDeeBlocks], pv[kEEDeeBlocks], n = 0;
  for (int v = 39; v >= 1; --v)
    for (int u = 39; u >= 1; --u) {
      const int d = (u - 20) * (u - 20) + (v - 20) * (v - 20);
      if (d < 32 || d > 392 || !(u < 20 || (u == 20 && v < 20))) continue;
      if (n < kEEDeeBlocks) pu[n] = u, pv[n] = v;
      ++n;
    }
  for (int e = 1; e <= 2; ++e) {
    int32_t& ma = EECLNK.I(eecl::kEEMA);
    ma = book_below(EECLNK.I(eecl::kEECT), eect::link(eect::kMaster, e), "EEMA", 4, 13, 2);
    const int words[13] = {e, 2, kEEDeeBlocks, 30, 6, e, e + 2, 1, kEEDeeBlocks + 1, 1, 31, 1, 7};
    for (int k = 0; k < 13; ++k) IQ(ma + 1 + k) = words[k];
    EECLNK.I(eecl::kEEBI) = book_below(EECLNK.I(eecl::kEEMA), 1, "EEBI", 0, kEEBlocks, 2);
    EECLNK.I(eecl::kEEIB) = book_below(EECLNK.I(eecl::kEEMA), 4, "EEIB", 0, 39 * 39, 2);
    for (int q : {e, e + 2})
      for (int k = 0; k < kEEDeeBlocks; ++k) {
        const int u = pu[k], v = pv[k];
        int row = 0, col = 0;
        switch (q) {
          case 1: row = v, col = u; break;
          case 2: row = v, col = 40 - u; break;
          case 3: row = 40 - v, col = 40 - u; break;
          default: row = 40 - v, col = u; break;
        }
        const int index = q == e ? k + 1 : kEEDeeBlocks + k + 1;
        IQ(EECLNK.I(eecl::kEEBI) + index) = e * 10000 + 100 * row + col;
        IQ(EECLNK.I(eecl::kEEIB) + 39 * (row - 1) + col) = index;
      }
  }
}

void EECALD() {
  const bool mc = LEEMCF();
  for (int e = 1; e <= 2; ++e) {
    int32_t& cc = EECLNK.I(eecl::kEECC);
    cc = ee::detail::record(eect::kCalib, e);
    if (cc == 0) cc = dummy_eecc(e);
    if (alive(down(cc, 1)) == 0) {
      EECLNK.I(eecl::kEECO) = ee::detail::book(ixcons(), cc, 1, "EECO", 0, 0, kEEBlocks, 3);
      for (int k = 1; k <= kEEBlocks; ++k) Q(EECLNK.I(eecl::kEECO) + k) = mc ? 1.0f : 10.0f;
      REPORT("EECALD", 1, Severity::info, fortran::format("Dummy EECO bank lifted for endcap", I(2, e)));
    }
    if (mc) continue;
    const struct {
      int first, nl, code;
      const char* name;
      const char* text;
    } heads[2] = {{eect::kAdc, 2, 2, "EEAH", "Dummy EEAH bank lifted for endcap"},
                  {eect::kPeds, 4, 3, "EEPH", "Dummy EEPH bank lifted for endcap"}};
    for (const auto& h : heads) {
      if (ee::detail::record(h.first, e) != 0) continue;
      const int l = book_below(EECLNK.I(eecl::kEECT), eect::link(h.first, e), h.name, h.nl, 4, 2);
      IQ(l + 1) = e, IQ(l + 2) = 999999, IQ(l + 3) = -1, IQ(l + 4) = -1;
      REPORT("EECALD", h.code, Severity::info, fortran::format(h.text, I(2, e)));
    }
  }
}

void EECALH() {
  int32_t& bh = EECLNK.I(eecl::kBhabha);
  bh = ee::detail::eect_link(eect::kBhabha);
  if (bh == 0) return;
  for (int e = 1; e <= 2; ++e) {
    int32_t& cc = EECLNK.I(eecl::kEECC);
    cc = ee::detail::record(eect::kCalib, e);
    if (cc == 0 || iword(cc, 2) > 100000) continue;
    int32_t& h = EECLNK.I(eecl::kEEHZ);
    h = alive(down(bh, e));
    if (h == 0) continue;
    if (iword(h, 1) != e) {
      REPORT("EECALH", 1, Severity::warning,
             fortran::format("EEHZ bank on link", I(3, e), " is for endcap", I(3, iword(h, 1))));
      continue;
    }
    if (iword(h, 2) == 0) continue;
    const int co = alive(down(cc, 1)), ce = alive(down(cc, 2));
    const int h1 = alive(down(h, 1)), h2 = alive(down(h, 2));
    const int n = nd(co);
    for (int k = 1; k <= n; ++k) {
      const float d = zebra::bank::rword(h1, k);
      if (d != 0.0f) Q(co + k) /= d;
      if (ce != 0 && k <= nd(ce) && zebra::bank::rword(h2, k) > 0.0f) Q(ce + k) = Q(h2 + k) * Q(co + k);
    }
    IQ(cc + 2) += 100000 * iword(h, 2);
    REPORT("EECALH", 2, Severity::info,
           fortran::format("Bhabha calibrations ID", I(3, iword(h, 2)), " used for endcap", I(3, e)));
    const int t = nl_of(h) > 2 ? alive(down(h, 3)) : 0;
    if (t == 0) continue;
    const int nt = nd(t);
    const int second = zebra::bank::int_part(2 * zebra::bank::rword(t, 2) + 3);
    const int bi = alive(ee::detail::eebi(e));
    for (int k = 1; k <= n; ++k) {
      const int s = k <= n / 2 ? 1 : second;
      const int m = zebra::bank::int_part(zebra::bank::rword(t, s + 1));
      if (s < 1 || s > nt || m < 0 || s + 1 + 2 * m > nt) continue;   // a segment beyond the bank
      const float scale = Q(t + s);
      const int code = iword(bi, k);
      const int dr = code % 10000 / 100 - 20, dc = code % 100 - 20;
      const float r = 9.4f * std::sqrt(static_cast<float>(dr * dr + dc * dc));
      const float f = scale * EERINT(r, &Q(t + s + 2), m);
      Q(co + k) *= f;
      if (ce != 0 && k <= nd(ce)) Q(ce + k) *= f;
    }
    IQ(cc + 2) += 10000000 * iword(h, 3);
    REPORT("EECALH", 3, Severity::info,
           fortran::format("Correction factors ID", I(3, iword(h, 3)), " used for endcap", I(3, e)));
  }
}

void EECALR() {
  const int debug = ee::detail::debug_level();
  if (debug > 3) DZSNAP("Start of EECALR", ixcons(), "M");
  EESLNK();
  if (alive(RCLINK.I(lk::kDAC)) == 0) {
    RCLINK.I(lk::kDAC) = ee::detail::book(ixcons(), RCLINK.I(lk::kRCO), 3, "DAC ", 23, 23, 23, 2);
    REPORT("EECALR", 1, Severity::warning, "DAC bank lifted by EECALR");
  }
  int32_t& ct = EECLNK.I(eecl::kEECT);
  ct = ee::detail::eect();
  if (ct == 0) {
    ct = ee::detail::book(ixcons(), RCLINK.I(lk::kDAC), 8, eebank::kEECT);
    REPORT("EECALR", 31, Severity::info, "EECT bank lifted by EECALR");
  }
  if (nd(ct) < 26) {
    MZPUSH(ixstor(), ct, 0, 26 - nd(ct), " ");
    REPORT("EECALR", 33, Severity::info, "EECT bank data words pushed");
  }
  const bool mc = LEEMCF();
  const int exp = CRO.I(cro::kExperiment);
  if (RCHTOP[8].find_first_not_of(' ') != std::string::npos && !RCHTOP[8].empty()) {
    if (nl_of(ct) < 26) {
      MZPUSH(ixstor(), ct, 26 - nl_of(ct), 0, " ");
      REPORT("EECALR", 36, Severity::info, "EECT bank links pushed");
    }
    if (QOFLAG.I(qoflag::kRefresh) != 0) {
      for (int j = 1; j <= ns_of(ct); ++j)
        if (int32_t l = alive(down(ct, j)); l != 0) MZDROP(ixstor(), l, "L");
      REPORT("EECALR", 35, Severity::warning, "IOCRRV non-zero; drop existing calibration banks");
    }
    struct Rec {
      const char* name;
      int iend, link;
    };
    auto read = [&](std::initializer_list<Rec> recs) {
      for (const Rec& r : recs) EEOCGT(r.name, r.iend, EECLNK.I(eecl::kEECT), -r.link);
    };
    read({{"GEOMETRY", 0, 1}, {"PARAMETER", 0, 3}, {"MASTER", 1, 5}, {"MASTER", 2, 14}, {"CALIBRATION", 1, 8},
          {"CALIBRATION", 2, 17}});
    if (exp == 1 || eei(eef::kCal, 9) == 1) read({{"CONFIGURATION", 1, 6}, {"CONFIGURATION", 2, 15}});
    if (!mc) {
      read({{"BHABHA", 0, 4}, {"RUN", 1, 7}, {"RUN", 2, 16}, {"MISCELLANEOUS", 1, 9}, {"MISCELLANEOUS", 2, 18},
            {"ADCCAL", 1, 10}, {"ADCCAL", 2, 19}, {"PEDS", 1, 11}, {"PEDS", 2, 20}});
      if (exp > 1) read({{"CALONL", 1, 23}, {"CALONL", 2, 24}});
      if (exp > 6) read({{"BUNCH", 1, 25}, {"BUNCH", 2, 26}});
    }
  }
  ct = ee::detail::eect();
  if (ns_of(ct) == 6) {
    MZPUSH(ixstor(), ct, 26 - nl_of(ct), 26 - nd(ct), " ");
    if (const int l2 = alive(down(ct, 2)); l2 != 0) ZSHUNT(ixstor(), l2, ct, -1, 1);
    if (int32_t b = alive(down(ct, 4)); b != 0) {
      if (const int inner = alive(down(b, 4)); inner != 0) ZSHUNT(ixstor(), inner, ct, -2, 0);
      b = alive(down(ct, 4));
      if (b != 0) MZDROP(ixstor(), b, " ");
    }
    REPORT("EECALR", 32, Severity::info, "EECT structure converted to new format");
  }
  if (ee::detail::eect_link(eect::kParameter) == 0) EEPARL();
  if (ee::detail::eect_link(eect::kMaster) == 0) {
    EEMIND();
    REPORT("EECALR", 18, Severity::info, "Master index set by EEMIND");
  }
  const int geo = ee::detail::eect_link(eect::kGeometry);
  EECLNK.I(eecl::kGeometry) = geo;
  for (int j = 1; j <= 6; ++j) EECLNK.I(eecl::kGeoLinks + j - 1) = geo != 0 ? alive(down(geo, j)) : 0;

  EECDED.I(1) = 0;
  for (int e = 1; e <= 2; ++e)
    if (!dead_from_run(e)) {
      dead_from_eecx();
      break;
    }
  if (!g.dead_reported && EECDED.I(1) > 0) {
    g.dead_reported = true;
    REPORT("EECALR", 20, Severity::info, fortran::format("Number of dead blocks =", I(5, EECDED.I(1))));
    for (int i = 1; i <= EECDED.I(1); i += 6) {
      std::string line = "Dead blocks:";
      for (int j = i; j < i + 6 && j <= EECDED.I(1); ++j) line += fortran::format(I(8, EECDED.I(1 + j)));
      REPORT("EECALR", 21, Severity::info, line);
    }
  }

  for (int e = 1; e <= 2; ++e)
    for (int d = 1; d <= 2; ++d) {
      const float v = eer(eef::kCal, 2 * (e - 1) + d);
      if (v == 0.0f) continue;
      int cc = ee::detail::record(eect::kCalib, e);
      if (cc == 0) cc = dummy_eecc(e);   // the override goes to the dummy set
      Q(cc + 4 + d) = v;
      REPORT("EECALR", 2, Severity::warning,
             fortran::format("Normalisation for endcap", I(2, e), " dee", I(2, d), " changed to", fortran::F(9, 3, v)));
    }

  for (int e = 1; e <= 2; ++e) {
    int32_t& cf = EECLNK.I(eecl::kEECF);
    cf = ee::detail::record(eect::kConfig, e);
    if (cf == 0) continue;
    if (nl_of(cf) < 14) {
      MZPUSH(ixstor(), cf, 14 - nl_of(cf), 0, " ");
      REPORT("EECALR", 41, Severity::warning, fortran::format("EECF bank pushed for endcap", I(2, e)));
    }
    const int addr = alive(down(cf, 6));
    if (alive(down(cf, 14)) != 0 || addr == 0) continue;
    const int db = ee::detail::book(ixcons(), EECLNK.I(eecl::kEECF), 14, "EEDB", 0, 0, kEEChannels, 2);
    const int na = nd(alive(down(EECLNK.I(eecl::kEECF), 6)));
    for (int i = 1; i <= kEEChannels; ++i) {
      const int module = (i - 1) / 104 + 1, channel = i - 104 * (module - 1);
      const int want = 1000 * module + channel, a = down(EECLNK.I(eecl::kEECF), 6);
      int pos = 0;
      for (int k = 1; k <= na && pos == 0; ++k)
        if (IQ(a + k) == want) pos = k;
      IQ(db + i) = pos;
    }
    REPORT("EECALR", 42, Severity::info, fortran::format("EEDB bank lifted for endcap", I(2, e)));
  }

  for (int e = 1; e <= 2; ++e) {
    int32_t& ma = EECLNK.I(eecl::kEEMA);
    ma = ee::detail::record(eect::kMaster, e);
    if (ma == 0) continue;
    if (nl_of(ma) < 4) {
      MZPUSH(ixstor(), ma, 4 - nl_of(ma), 0, " ");
      REPORT("EECALR", 43, Severity::warning, fortran::format("EEMA bank pushed for endcap", I(2, e)));
    }
    const int bi = alive(down(ma, 1));
    if (alive(down(ma, 4)) != 0 || bi == 0) continue;
    const int ib = ee::detail::book(ixcons(), EECLNK.I(eecl::kEEMA), 4, "EEIB", 0, 0, 39 * 39, 2);
    const int b = down(EECLNK.I(eecl::kEEMA), 1), nb = nd(b);
    for (int k = 1; k <= nb; ++k) {
      const int code = IQ(b + k), r = code % 10000 / 100, c = code % 100;
      if (code / 10000 == e && r >= 1 && r <= 39 && c >= 1 && c <= 39 && IQ(ib + 39 * (r - 1) + c) == 0)
        IQ(ib + 39 * (r - 1) + c) = k;
    }
    REPORT("EECALR", 44, Severity::info, fortran::format("EEIB bank lifted for endcap", I(2, e)));
  }

  EECALD();
  EECALH();

  const int pr = eei(eef::kPr, 1);
  if (debug == 3 || pr == 3) DZSHOW("EECT structure", ixstor(), ee::detail::eect(), "V", 1, 0, 1, 4);
  if (debug > 3 || pr > 3) DZSHOW("EECT structure", ixstor(), ee::detail::eect(), "V", 0, 0, 0, 0);
  if (debug > 2 || pr > 2) EETABP();
}
