// The end-cap read-out constants of a simulated run and the calibration
// database that carries them (see ee.hpp): the master list of the blocks
// by dee, the cabling of the blocks to the twelve modules, ADC gains and
// pedestals of both scales, the block coefficients, the temperature
// coefficient and the dead blocks.
#include <cmath>
#include <filesystem>
#include <random>
#include <utility>

#include "calib/qo/qo.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tools/rawsim/ee.hpp"
#include "zebra/rz.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace rawsim {

namespace {

constexpr int kDeeBlocks = 566;

bool in_grid(int r, int c) {
  const int d = (r - 20) * (r - 20) + (c - 20) * (c - 20);
  return d >= 32 && d <= 392;
}

// Three pairs of blocks whose cables were swapped.
int swapped(int code) {
  static constexpr int kPairs[3][2] = {{22425, 22326}, {12326, 12226}, {12622, 12524}};
  for (const auto &p : kPairs) {
    if (code == p[0]) return p[1];
    if (code == p[1]) return p[0];
  }
  return code;
}

// The record being written and the top bank of the one being booked.
fortran::Common<2> EESIMD;

int32_t book(int32_t &sup, int jb, const char *name, int nl, int nd, int iod) {
  int32_t l = 0;
  MZBOOK(ixcons(), l, sup, jb, name, nl, nl, nd, iod, 0);
  return l;
}
int32_t book_4i_f(int32_t &sup, int jb, const char *name, int nl, int nd) {
  static int32_t io[4] = {};
  static const bool made = (MZIOCH(io, 4, "4I -F"), true);
  (void)made;
  int32_t l = 0;
  MZBOOK(ixcons(), l, sup, jb, name, nl, nl, nd, io, 0);
  return l;
}
void ints(int32_t sup, int j, const char *name, const std::vector<int> &v) {
  int32_t s = sup;
  const int32_t l = book(s, -j, name, 0, static_cast<int>(v.size()), 2);
  for (size_t k = 0; k < v.size(); ++k) IQ(l + 1 + static_cast<int>(k)) = v[k];
}
void reals(int32_t sup, int j, const char *name, const std::vector<float> &v) {
  int32_t s = sup;
  const int32_t l = book(s, -j, name, 0, static_cast<int>(v.size()), 3);
  for (size_t k = 0; k < v.size(); ++k) Q(l + 1 + static_cast<int>(k)) = v[k];
}

// The records of an end cap, with the first end cap's link below EECT
// (the second's is 9 further on, 1 for the online set).
struct Record {
  std::string name;
  int link;
  bool online;
};
const Record kRecords[] = {{"MASTER", 5, false},        {"CONFIGURATION", 6, false}, {"ADCCAL", 10, false},
                           {"PEDS", 11, false},         {"CALIBRATION", 8, false},   {"CALONL", 23, true},
                           {"MISCELLANEOUS", 9, false}, {"RUN", 7, false}};

// Books the bank tree of record `name` of end cap e at link jb of the
// bank in sup (jb = 1: stand-alone, its address into sup).
void record_tree(const EeConstants &c, const std::string &name, int e, int32_t &sup, int jb) {
  const EeEndCap &cap = c.cap[static_cast<size_t>(e - 1)];
  int32_t &l = EESIMD.I(2);
  if (name == "MASTER") {
    l = book(sup, jb, "EEMA", 4, 13, 2);
    const int ma[13] = {e, 2, kDeeBlocks, 30, 6, e, e + 2, 1, kDeeBlocks + 1, 1, 31, 1, 7};
    for (int k = 0; k < 13; ++k) IQ(l + 1 + k) = ma[k];
    ints(l, 1, "EEBI", cap.code);
  } else if (name == "CONFIGURATION") {
    l = book(sup, jb, "EECF", 14, 1, 2);
    IQ(l + 1) = e;
    ints(l, 6, "EEAD", cap.address);
  } else if (name == "ADCCAL") {
    l = book(sup, jb, "EEAH", 2, 4, 2);
    IQ(l + 1) = e, IQ(l + 2) = c.adc_set, IQ(l + 3) = IQ(l + 4) = -1;
    reals(l, 1, "SLPC", cap.slpc);
    reals(l, 2, "SLPF", cap.slpf);
  } else if (name == "PEDS") {
    l = book(sup, jb, "EEPH", 4, 4, 2);
    IQ(l + 1) = e, IQ(l + 2) = c.ped_set, IQ(l + 3) = IQ(l + 4) = -1;
    reals(l, 1, "PEDC", cap.pedc);
    reals(l, 3, "PEDF", cap.pedf);
  } else if (name == "CALIBRATION" || name == "CALONL") {
    const bool online = name == "CALONL";
    l = book_4i_f(sup, jb, "EECC", 5, 10);
    IQ(l + 1) = e, IQ(l + 2) = online ? c.online_set : c.cal_set;
    Q(l + 5) = online ? 1.0f : cap.dee[0], Q(l + 6) = online ? 1.0f : cap.dee[1];
    reals(l, 1, "EECO", online ? cap.coef_online : cap.coef);
    if (!online) reals(l, 2, "EECE", cap.coef_err);
  } else if (name == "MISCELLANEOUS") {
    l = book(sup, jb, "EEMI", 1, 1, 2);
    IQ(l + 1) = e;
    reals(l, 1, "EETC", {c.temp_coef});
  } else if (name == "RUN") {
    // Block status (odd: dead), every temperature probe good.
    l = book(sup, jb, "EERN", 5, 1, 2);
    IQ(l + 1) = e;
    ints(l, 1, "EEST", cap.status);
    ints(l, 3, "EEPS", std::vector<int>(12, 0));
  }
  l = 0;
}

}  // namespace

namespace {
bool g_eesimd_declared = false;  // /EESIMD/ a link area of the store
void forget_eesimd() { g_eesimd_declared = false; }
void declare_eesimd() {
  if (g_eesimd_declared) return;
  EESIMD.clear();  // links of an earlier job's store
  MZLINK(ixstor(), "/EESIMD/", EESIMD.I(1), EESIMD.I(1), EESIMD.I(2));
  g_eesimd_declared = true;
}
}  // namespace
XTAVO_JOB_RESET(forget_eesimd, kProcessor)

void ee_book_constants(const EeConstants &c) {
  declare_eesimd();
  int32_t &dac = RCLINK.I(lk::kDAC);
  if (dac <= 0 || IQ(dac - 2) < 8) return;
  int32_t &ct = EESIMD.I(1);
  ct = LQ(dac - 8);
  if (ct <= 0) ct = book(dac, -8, "EECT", 26, 26, 2);
  for (int e = 1; e <= 2; ++e)
    for (const Record &r : kRecords) {
      if (r.online && c.experiment <= 1) continue;
      const int link = r.link + (r.online ? 1 : 9) * (e - 1);
      if (LQ(ct - link) > 0) continue;
      record_tree(c, r.name, e, ct, -link);
    }
  ct = 0;
}

void ee_book_simulation_factors() {
  declare_eesimd();
  int32_t &dac = RCLINK.I(lk::kDAC);
  if (dac <= 0 || IQ(dac - 2) < 8) return;
  int32_t &ct = EESIMD.I(1);
  ct = LQ(dac - 8);
  if (ct <= 0) ct = book(dac, -8, "EECT", 26, 26, 2);
  if (LQ(ct - 2) <= 0) {
    // Word 32 + 1600 (e - 1) + 40 (a - 1) + (b - 1): the factor of the block
    // at (a, b) of end cap e, 1 on the grid's ring.
    const int32_t x = book(ct, -2, "EECX", 0, 3231, 3);
    for (int e = 1; e <= 2; ++e)
      for (int a = 1; a <= 40; ++a)
        for (int b = 1; b <= 40; ++b)
          if (in_grid(a, b)) Q(x + 32 + 1600 * (e - 1) + 40 * (a - 1) + (b - 1)) = 1.0f;
  }
  ct = 0;
}

int EeEndCap::channel_index(int block) const {
  const int c = swapped(block);
  for (size_t k = 0; k < code.size(); ++k)
    if (code[k] == c) return static_cast<int>(k) + 1;
  return 0;
}

EeConstants ee_constants(const EeReadout &r) {
  EeConstants c;
  c.experiment = r.experiment;
  std::mt19937_64 rng(static_cast<uint64_t>(r.seed) * 7919u + 17u);
  std::normal_distribution<double> g(0.0, 1.0);
  // The dee's blocks (u, v) by v, then u, descending; the other dee and
  // the other end cap are the same list turned.
  std::vector<std::pair<int, int>> dee;
  for (int v = 39; v >= 1; --v)
    for (int u = 39; u >= 1; --u)
      if (in_grid(u, v) && (u < 20 || (u == 20 && v < 20))) dee.emplace_back(u, v);
  for (int e = 1; e <= 2; ++e) {
    EeEndCap &cap = c.cap[e - 1];
    cap.code.assign(kEeBlocks, 0);
    for (int q : {e, e + 2})
      for (int k = 0; k < kDeeBlocks; ++k) {
        const auto [u, v] = dee[static_cast<size_t>(k)];
        const int row = q <= 2 ? v : 40 - v;
        const int col = q == 1 || q == 4 ? u : 40 - u;
        cap.code[static_cast<size_t>(q == e ? k : kDeeBlocks + k)] = 10000 * e + 100 * row + col;
      }
    // The cabling: blocks spread over the modules, channels 1, 2 and
    // 98-104 of each module unused.
    cap.address.assign(kEeBlocks, 0);
    cap.index.assign(kEeChannels, 0);
    for (int k = 0; k < kEeBlocks; ++k) {
      const int j = (97 * k + 13 * (e - 1)) % kEeBlocks, module = j / 95 + 1, channel = j % 95 + 3;
      cap.address[static_cast<size_t>(k)] = 1000 * module + channel;
      cap.index[static_cast<size_t>(104 * (module - 1) + channel - 1)] = k + 1;
    }
    cap.slpc.assign(kEeRawWords, 1.0f), cap.slpf.assign(kEeRawWords, 1.0f);
    cap.pedc.assign(kEeRawWords, 50.0f), cap.pedf.assign(kEeRawWords, 50.0f);
    for (int i = 0; i < kEeChannels; ++i) {
      const double s = 10.0 * (1.0 + 0.05 * g(rng));
      cap.slpc[static_cast<size_t>(i)] = static_cast<float>(s);
      cap.slpf[static_cast<size_t>(i)] = static_cast<float>(8.0 * s * (1.0 + 0.02 * g(rng)));
      cap.pedc[static_cast<size_t>(i)] = static_cast<float>(200.0 + 15.0 * g(rng));
      cap.pedf[static_cast<size_t>(i)] = static_cast<float>(300.0 + 20.0 * g(rng));
    }
    cap.coef.resize(kEeBlocks), cap.coef_err.resize(kEeBlocks);
    for (int k = 0; k < kEeBlocks; ++k) {
      cap.coef[static_cast<size_t>(k)] = static_cast<float>(10.0 * (1.0 + 0.08 * g(rng)));
      cap.coef_err[static_cast<size_t>(k)] = 0.02f * cap.coef[static_cast<size_t>(k)];
    }
    cap.coef_online.resize(kEeBlocks);
    for (int k = 0; k < kEeBlocks; ++k)
      cap.coef_online[static_cast<size_t>(k)] = static_cast<float>(cap.coef[static_cast<size_t>(k)] * (1.0 + 0.03 * g(rng)));
    cap.dee = e == 1 ? std::array<float, 2>{1.01f, 0.99f} : std::array<float, 2>{0.995f, 1.005f};
    cap.status.assign(kEeBlocks, 0);
    for (int d : r.dead)
      for (int k = 0; k < kEeBlocks; ++k)
        if (cap.code[static_cast<size_t>(k)] == d) cap.status[static_cast<size_t>(k)] = 1;
  }
  return c;
}

bool write_ee_database(const std::string &path, int lun, const EeConstants &c, int run, std::string &msg) {
  declare_eesimd();
  const std::string top = kEeDbTop;
  auto fail = [&](const std::string &what) {
    msg = "cannot write the end-cap calibration database " + path + ": " + what;
    return false;
  };
  QOFLAG.I(qoflag::kError) = 0;
  // The record length the program opens calibration files with.
  int unit = lun, lrec = 4096, st = -1;
  std::string dir;
  RZOPEN(unit, dir, path, "N", lrec, st);
  if (st != 0) return fail("the file cannot be made");
  QOMAK(unit, top, 5000, " ");
  if (QOFLAG.I(qoflag::kError) == 0) QOINI(unit, top, "RAWSIM", "EE", "U");
  // Nothing half-written is left behind.
  auto drop_file = [&] {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  };
  if (QOFLAG.I(qoflag::kError) != 0) {
    const int err = QOFLAG.I(qoflag::kError);
    fortran::uclose(unit);
    drop_file();
    return fail("the database package reports error " + std::to_string(err));
  }
  const int32_t keys[9] = {c.experiment % 1000, run, 1, 0, 0, 0, 0, 0, 0};
  int32_t &l = EESIMD.I(1);
  auto put = [&](const std::string &name) {
    const std::string p = "//" + top + "/EEOF/" + name;
    QOADR(p, " ");
    if (QOFLAG.I(qoflag::kError) == 0) QOPUT(ixcons(), l, p, keys, "N");
    const int err = QOFLAG.I(qoflag::kError);
    MZDROP(ixstor(), l, " ");
    l = 0;
    if (err != 0) msg = "record " + name + ": error " + std::to_string(err);
    return err == 0;
  };
  bool ok = true;
  for (int e = 1; e <= 2 && ok; ++e)
    for (const Record &r : kRecords) {
      if (r.online && c.experiment <= 1) continue;
      record_tree(c, r.name, e, l, 1);
      ok = put(r.name + std::to_string(e)) && ok;
    }
  QOEND(top, " ");
  fortran::uclose(unit);
  if (!ok) {
    drop_file();
    return fail(msg);
  }
  return true;
}

}  // namespace rawsim
