// The simulation's settings as data cards, read through the framework's
// card reader; the "*" cards of the file (more output streams) are kept for
// the stream set-up.
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "ffread/ffread.hpp"
#include "fortran/units.hpp"
#include "kernlib/kernlib.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/rawsim/si.hpp"

namespace rawsim {

namespace {

constexpr int32_t kUnset = INT_MIN;
constexpr int kTextWords = 20;  // 80 characters
constexpr int kUnit = 93;

void ignore_star(int32_t *) {}

std::string text_of(const int32_t *w) {
  if (w[0] == kUnset) return {};
  std::string s(4 * kTextWords, ' ');
  UHTOC(w, 4, s, 4 * kTextWords);
  for (char &ch : s)
    if (ch == '\0') ch = ' ';
  size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A range card of two values: one value alone is a fixed point.
bool range_of(const float *v, double &lo, double &hi) {
  if (std::isnan(v[0])) return false;
  lo = v[0];
  hi = std::isnan(v[1]) ? v[0] : v[1];
  return true;
}

bool read_gun_cards(const std::string &name, const float *gune, const float *gunp, const float *guntheta,
                    const float *gunphi, int32_t mult, int32_t pair, float prex0, RunConfig &c, std::string &msg) {
  GunConfig &g = c.gun;
  if (!name.empty()) {
    if (!gun_particle(name, g.pid)) {
      msg = "GUN: unknown particle " + name + " (E-, E+, GAMMA, MU-, MU+, PI-, PI+)";
      return false;
    }
    g.on = true;
  }
  if (!std::isnan(gune[0]) && !std::isnan(gunp[0])) {
    msg = "GUNE and GUNP: give the energy or the momentum, not both";
    return false;
  }
  if (range_of(gune, g.lo, g.hi)) g.momentum = false;
  if (range_of(gunp, g.lo, g.hi)) g.momentum = true;
  range_of(guntheta, g.theta_lo, g.theta_hi);
  range_of(gunphi, g.phi_lo, g.phi_hi);
  if (mult != kUnset) g.multiplicity = mult;
  if (pair != kUnset) g.pair = pair != 0;
  if (!std::isnan(prex0)) {
    if (!(prex0 >= 0 && prex0 <= 20)) {
      msg = "PREX0: the material before the presampler must lie in 0 to 20 radiation lengths";
      return false;
    }
    c.pre.x0 = prex0;
  }
  if (g.on) msg = gun_check(g);
  return msg.empty();
}

}  // namespace

namespace {

// The muon chambers' read-out modes: each sets the experiment of every
// record, so they must agree with each other and with the silicon's.
bool muon_modes(int32_t mbdata, const float* sample, int32_t medata, int32_t version, const float* meshift,
                RunConfig& c, std::string& msg) {
  if (mbdata != kUnset) {
    if (mbdata < 0 || mbdata > 2) {
      msg = "MBDATA: the experiment must be 1 or 2 (TPD samples), or 0 (simulated hits)";
      return false;
    }
    c.mb.data_format = mbdata != 0;
    if (mbdata != 0) c.mb.experiment = mbdata;
  }
  if (!std::isnan(sample[0])) {
    double* to[3] = {&c.mb.sample_noise, &c.mb.pedestal_spread, &c.mb.charge_spread};
    for (int k = 0; k < 3; ++k)
      if (!std::isnan(sample[k])) *to[k] = sample[k];
    if (c.mb.sample_noise < 0 || c.mb.sample_noise > 20 || c.mb.pedestal_spread < 0 || c.mb.pedestal_spread > 6 ||
        c.mb.charge_spread < 0 || c.mb.charge_spread > 2) {
      msg = "MBSAMPLE: the noise must lie in 0 to 20 counts, the pedestal spread in 0 to 6, the charge spread in 0 to 2";
      return false;
    }
  }
  if (medata != kUnset) c.me.real_data = medata != 0;
  for (int k = 0; k < 16 && !std::isnan(meshift[k]); k += 4) {
    const float ch = meshift[k];
    bool ok = ch >= 1 && ch <= 4 && ch == std::floor(ch);
    for (int j = 1; j <= 3 && ok; ++j) ok = !std::isnan(meshift[k + j]) && std::fabs(meshift[k + j]) <= 5;
    if (!ok) {
      msg = "MESHIFT: give chamber (1 to 4), dx, dy, dz (cm, at most 5 each) for every moved chamber";
      return false;
    }
    for (int j = 0; j < 3; ++j) c.me.shift[static_cast<int>(ch) - 1][j] = meshift[k + 1 + j];
  }
  if (version != kUnset) {
    if (version < 1 || version > 999) {
      msg = "SIMVERSION: the version must lie in 1 to 999";
      return false;
    }
    c.sim_version = version;
  }
  if (c.si.data_format && (c.mb.data_format || c.me.real_data)) {
    msg = std::string(c.mb.data_format ? "MBDATA" : "MEDATA") + ": the silicon's data-format records are of experiment 7";
    return false;
  }
  if (c.me.real_data && c.mb.data_format && c.mb.experiment != 2) {
    msg = "MEDATA: the end caps' real-data records are of experiment 2, not 1";
    return false;
  }
  return true;
}

}  // namespace

bool read_run_cards(const std::string &path, RunConfig &c, std::string &msg) {
  std::ifstream probe(path);
  if (!probe) {
    msg = "cannot read the card file " + path;
    return false;
  }
  // The "*" cards go to the stream set-up as they are; the reader sees the
  // others, from a copy.
  std::string line, rest;
  while (std::getline(probe, line)) {
    size_t b = line.find_first_not_of(' ');
    if (b != std::string::npos && line[b] == '*' && b + 1 < line.size() &&
        std::isalpha(static_cast<unsigned char>(line[b + 1])))
      c.extra_cards += line + "\n";
    else
      rest += line + "\n";
  }
  std::error_code ec;
  std::filesystem::path copy =
      std::filesystem::temp_directory_path(ec) / ("rawsim-cards-" + std::to_string(::getpid()) + ".txt");
  {
    std::ofstream f(copy);
    if (!f) {
      msg = "cannot copy the card file " + path;
      return false;
    }
    f << rest << "STOP\n";
  }
  static int32_t events[1], seed[1], smear[1], scatter[1], fieldmap[1], jcfadc[1], jcdedx[1];
  // Silicon: experiment, noise 0/1, data-format records 0/1, pedestal run
  // 0/1, dead strips as (ladder code, channel) pairs, the z sides' residual
  // misalignment 0/1.
  constexpr int kDeadPairs = 50;
  static int32_t siexp[1], sinoise[1], sidata[1], sipeds[1], sidead[2 * kDeadPairs], sizalign[1];
  static float sibarrel[12];
  // Barrel lead glass: noise 0/1, dead blocks.
  static int32_t ebnoise[1], ebdead[100], eedata[1], eedead[100];
  static float eenoise[1];
  static float eff[1], noise[1], field[1], ecm[1];
  // The particle gun: particle, energy or momentum range, angles (degrees),
  // multiplicity, back-to-back pairs 0/1; the material before the presampler.
  static int32_t gun[kTextWords], gunmult[1], gunpair[1];
  static float gune[2], gunp[2], guntheta[2], gunphi[2], prex0[1], mbeff[1], mbnoise[1];
  // The muon chambers' read-out modes, the TPD samples' noise, pedestal
  // spread and charge spread, the simulation's version.
  static int32_t mbdata[1], medata[1], simversion[1];
  // Hadron events with heavy flavour 0/1.
  static int32_t heavyfl[1];
  static float mbsample[3], meshift[16];
  static int32_t kind[kTextWords], chambers[kTextWords], cvcal[kTextWords];
  for (int32_t *w : {kind, chambers, cvcal, gun})
    for (int k = 0; k < kTextWords; ++k) w[k] = 0;
  for (int32_t *w :
       {events, seed, smear, scatter, fieldmap, jcfadc, jcdedx, kind, chambers, cvcal, siexp, sinoise, sidata, sipeds, gun,
        gunmult, gunpair, sizalign})
    w[0] = kUnset;
  for (float *v : {gune, gunp, guntheta, gunphi}) v[0] = v[1] = std::nanf("");
  mbdata[0] = medata[0] = simversion[0] = heavyfl[0] = kUnset;
  for (float &v : mbsample) v = std::nanf("");
  for (float &v : meshift) v = std::nanf("");
  prex0[0] = mbeff[0] = mbnoise[0] = std::nanf("");
  for (int32_t &w : sidead) w = 0;
  for (int32_t &w : ebdead) w = 0;
  ebnoise[0] = kUnset;
  eedata[0] = kUnset;
  eenoise[0] = std::nanf("");
  for (int32_t &w : eedead) w = 0;
  eff[0] = noise[0] = field[0] = ecm[0] = std::nanf("");
  for (float &v : sibarrel) v = std::nanf("");
  FFINIT(15000);
  FFSET("SIZE", 12);
  FFUSET(ignore_star);
  FFKEY("EVENTS", events, 1, "INTEGER");
  FFKEY("SEED", seed, 1, "INTEGER");
  FFKEY("CLASS", kind, kTextWords, "MIXED");
  FFKEY("CHAMBERS", chambers, kTextWords, "MIXED");
  FFKEY("CVCAL", cvcal, kTextWords, "MIXED");
  FFKEY("CVEFF", eff, 1, "REAL");
  FFKEY("CVNOISE", noise, 1, "REAL");
  FFKEY("SMEAR", smear, 1, "INTEGER");
  FFKEY("SCATTER", scatter, 1, "INTEGER");
  FFKEY("FIELD", field, 1, "REAL");
  FFKEY("ECM", ecm, 1, "REAL");
  FFKEY("FIELDMAP", fieldmap, 1, "INTEGER");
  FFKEY("JCFADC", jcfadc, 1, "INTEGER");
  FFKEY("JCDEDX", jcdedx, 1, "INTEGER");
  FFKEY("SIEXP", siexp, 1, "INTEGER");
  FFKEY("SINOISE", sinoise, 1, "INTEGER");
  FFKEY("SIDATA", sidata, 1, "INTEGER");
  FFKEY("SIPEDRUN", sipeds, 1, "INTEGER");
  FFKEY("SIDEADCH", sidead, 2 * kDeadPairs, "INTEGER");
  FFKEY("SIBARREL", sibarrel, 12, "REAL");
  FFKEY("SIZALIGN", sizalign, 1, "INTEGER");
  FFKEY("EBNOISE", ebnoise, 1, "INTEGER");
  FFKEY("EBDEAD", ebdead, 100, "INTEGER");
  FFKEY("EEDATA", eedata, 1, "INTEGER");
  FFKEY("EENOISE", eenoise, 1, "REAL");
  FFKEY("EEDEAD", eedead, 100, "INTEGER");
  FFKEY("GUN", gun, kTextWords, "MIXED");
  FFKEY("GUNE", gune, 2, "REAL");
  FFKEY("GUNP", gunp, 2, "REAL");
  FFKEY("GUNTHETA", guntheta, 2, "REAL");
  FFKEY("GUNPHI", gunphi, 2, "REAL");
  FFKEY("GUNMULT", gunmult, 1, "INTEGER");
  FFKEY("GUNPAIR", gunpair, 1, "INTEGER");
  FFKEY("PREX0", prex0, 1, "REAL");
  FFKEY("MBEFF", mbeff, 1, "REAL");
  FFKEY("MBNOISE", mbnoise, 1, "REAL");
  FFKEY("MBDATA", mbdata, 1, "INTEGER");
  FFKEY("MBSAMPLE", mbsample, 3, "REAL");
  FFKEY("MEDATA", medata, 1, "INTEGER");
  FFKEY("SIMVERSION", simversion, 1, "INTEGER");
  FFKEY("MESHIFT", meshift, 16, "REAL");
  FFKEY("HEAVYFL", heavyfl, 1, "INTEGER");
  int rc = fortran::uopen(
      kUnit, {.file = copy.string(), .status = fortran::FileStatus::Old, .action = fortran::FileAction::Read});
  if (rc != 0) {
    std::filesystem::remove(copy, ec);
    msg = "cannot read the card file " + path;
    return false;
  }
  FFSET("LINP", kUnit);
  FFGO();
  fortran::uclose(kUnit);
  std::filesystem::remove(copy, ec);
  if (FFCOMM.FFFLAG > 0) {
    msg = "bad cards in " + path;
    return false;
  }
  if (events[0] != kUnset) c.events = events[0];
  if (seed[0] != kUnset) c.seed = seed[0];
  if (c.events < 0) {
    msg = "EVENTS: the number of events is negative";
    return false;
  }
  if (seed[0] != kUnset && (c.seed < 1 || c.seed > 900000000)) {
    msg = "SEED: the seed must lie in 1 to 900000000";
    return false;
  }
  if (std::string k = text_of(kind); !k.empty() && !samples::parse_kind(lower(k), c.kind)) {
    msg = "CLASS: unknown class " + k;
    return false;
  }
  if (std::string ch = text_of(chambers); !ch.empty()) {
    for (char &x : ch) x = static_cast<char>(std::toupper(static_cast<unsigned char>(x)));
    c.chambers.clear();
    if (ch != "NONE") {
      size_t b = 0;
      while (b <= ch.size()) {
        size_t e = ch.find_first_of(", ", b);
        if (e == std::string::npos) e = ch.size();
        if (e > b) c.chambers.push_back(ch.substr(b, e - b));
        b = e + 1;
      }
    }
    for (const std::string &name : c.chambers)
      if (!known_chamber(name)) {
        msg = "CHAMBERS: unknown chamber " + name;
        return false;
      }
  }
  if (std::string f = text_of(cvcal); !f.empty()) c.cv_cards = f;
  // A card's value, when given, into a setting that must lie in 0 to 1.
  auto fraction = [&msg](float card, double &setting, const char *key, const char *what) {
    if (!std::isnan(card)) setting = card;
    if (setting >= 0 && setting <= 1) return true;
    msg = std::string(key) + ": the " + what + " must lie in 0 to 1";
    return false;
  };
  if (!fraction(eff[0], c.cv.efficiency, "CVEFF", "efficiency") || !fraction(noise[0], c.cv.noise, "CVNOISE", "noise") ||
      !fraction(mbeff[0], c.mb.efficiency, "MBEFF", "efficiency") ||
      !fraction(mbnoise[0], c.mb.noise, "MBNOISE", "noise"))
    return false;
  if (smear[0] != kUnset) c.cv.smear = c.jc.smear = c.cz.smear = smear[0] != 0;
  if (scatter[0] != kUnset) c.swim.scatter = scatter[0] != 0;
  if (!std::isnan(field[0])) c.swim.bz = field[0];
  if (!std::isnan(ecm[0])) {
    if (!(ecm[0] >= 10 && ecm[0] <= 1000)) {
      msg = "ECM: the centre-of-mass energy must lie in 10 to 1000 GeV";
      return false;
    }
    c.gen.ecm = ecm[0];
  }
  if (heavyfl[0] != kUnset) c.gen.heavy_flavour = heavyfl[0] != 0;
  if (fieldmap[0] != kUnset) c.swim.field = fieldmap[0] != 0 ? FieldKind::Map : FieldKind::Uniform;
  if (jcfadc[0] != kUnset) c.jc.fadc.on = jcfadc[0] != 0;
  if (jcdedx[0] != kUnset) c.jc.physical_charge = jcdedx[0] != 0;
  if (siexp[0] != kUnset) {
    if (siexp[0] != 1002 && siexp[0] != 1004 && siexp[0] != 1007 && siexp[0] != 1008) {
      msg = "SIEXP: the experiment must be 1002, 1004, 1007 or 1008";
      return false;
    }
    c.si.experiment = siexp[0];
  }
  if (sinoise[0] != kUnset) c.si.noise = sinoise[0] != 0;
  if (sidata[0] != kUnset) c.si.data_format = sidata[0] != 0;
  if (sipeds[0] != kUnset) c.si.pedestal_run = sipeds[0] != 0;
  if (sizalign[0] != kUnset) c.si.residual_z = sizalign[0] != 0;
  if (!std::isnan(sibarrel[0])) {
    c.si.barrels.clear();
    for (float v : sibarrel) c.si.barrels.push_back(std::isnan(v) ? 0.0 : v);
  }
  for (int k = 0; k < kDeadPairs; ++k) {
    int code = sidead[2 * k], ch = sidead[2 * k + 1];
    if (code == 0) break;
    if (code < 1 || code > 154 || ch < 1 || ch > si::kChannels) {
      msg = "SIDEADCH: a dead strip needs a ladder code 1-154 and a channel 1-640";
      return false;
    }
    c.si.dead.emplace_back(code, ch);
  }
  if (ebnoise[0] != kUnset) c.eb.noise = ebnoise[0] != 0;
  for (int32_t b : ebdead) {
    if (b == 0) break;
    if (b < 1 || b > 9440) {
      msg = "EBDEAD: a dead block needs an address 1-9440";
      return false;
    }
    c.eb.dead.push_back(b);
  }
  if (eedata[0] != kUnset) {
    if (eedata[0] < 0 || eedata[0] > 999) {
      msg = "EEDATA: the experiment must lie in 1 to 999 (0: simulated events)";
      return false;
    }
    c.ee.readout.on = eedata[0] != 0;
    if (eedata[0] != 0) c.ee.readout.experiment = eedata[0];
  }
  if (!std::isnan(eenoise[0])) {
    if (!(eenoise[0] >= 0 && eenoise[0] <= 50)) {
      msg = "EENOISE: the pedestal noise must lie in 0 to 50 ADC counts";
      return false;
    }
    c.ee.readout.noise = eenoise[0];
  }
  for (int32_t b : eedead) {
    if (b == 0) break;
    const int r = b % 10000 / 100, col = b % 100, d = (r - 20) * (r - 20) + (col - 20) * (col - 20);
    if ((b / 10000 != 1 && b / 10000 != 2) || r < 1 || r > 39 || col < 1 || col > 39 || d < 32 || d > 392) {
      msg = "EEDEAD: a dead block needs a block code of end cap 1 or 2";
      return false;
    }
    c.ee.readout.dead.push_back(b);
  }
  if (!muon_modes(mbdata[0], mbsample, medata[0], simversion[0], meshift, c, msg)) return false;
  if (c.ee.readout.on) {
    const int other = c.si.data_format ? 7 : c.mb.data_format ? c.mb.experiment : c.me.real_data ? 2 : 0;
    if (other != 0 && other != c.ee.readout.experiment) {
      msg = "EEDATA: the other chambers' real-data records are of experiment " + std::to_string(other);
      return false;
    }
  }
  return read_gun_cards(text_of(gun), gune, gunp, guntheta, gunphi, gunmult[0], gunpair[0], prex0[0], c, msg);
}

}  // namespace rawsim
