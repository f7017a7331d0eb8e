// The particle gun.
#include "tools/rawsim/gun.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "fortran/intrinsics.hpp"

namespace rawsim {

namespace {

struct Kind {
  const char *name;
  int pid;
  double mass, charge;
};
constexpr Kind kKinds[] = {{"E-", 11, 0.000510999, -1},  {"E+", -11, 0.000510999, 1}, {"GAMMA", 22, 0, 0},
                           {"MU-", 13, 0.10565839, -1},  {"MU+", -13, 0.10565839, 1}, {"PI+", 211, 0.13957, 1},
                           {"PI-", -211, 0.13957, -1}};

const Kind *kind_of(int pid) {
  for (const Kind &k : kKinds)
    if (k.pid == pid) return &k;
  return nullptr;
}

constexpr double kDeg = fortran::pi<double> / 180;

}  // namespace

bool gun_particle(const std::string &name, int &pid) {
  std::string u = name;
  for (char &c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const Kind &k : kKinds)
    if (u == k.name) {
      pid = k.pid;
      return true;
    }
  return false;
}

const char *gun_particle_name(int pid) { return kind_of(pid) ? kind_of(pid)->name : "?"; }
double gun_mass(int pid) { return kind_of(pid) ? kind_of(pid)->mass : 0; }
double gun_charge(int pid) { return kind_of(pid) ? kind_of(pid)->charge : 0; }

std::string gun_check(const GunConfig &g) {
  if (!kind_of(g.pid)) return "GUN: unknown particle";
  if (!(g.lo > 0 && g.hi >= g.lo && g.hi <= 1000))
    return g.momentum ? "GUNP: the momenta must rise within 0 to 1000 GeV"
                      : "GUNE: the energies must rise within 0 to 1000 GeV";
  if (!g.momentum && g.lo < gun_mass(g.pid)) return "GUNE: the energy is below the particle's mass";
  if (!(g.theta_lo >= 0 && g.theta_hi >= g.theta_lo && g.theta_hi <= 180))
    return "GUNTHETA: the polar angles must rise within 0 to 180 degrees";
  if (!(g.phi_hi >= g.phi_lo && g.phi_hi - g.phi_lo <= 360)) return "GUNPHI: the azimuths must rise over at most 360 degrees";
  if (g.multiplicity < 1 || g.multiplicity > 100) return "GUNMULT: the multiplicity must lie in 1 to 100";
  return {};
}

samples::Event gun_event(const GunConfig &g, const samples::Config &c, int event) {
  samples::Event ev;
  ev.run = c.run;
  ev.event = event;
  ev.ebeam = c.ecm / 2;
  ev.vertex = {samples::kBeamSpot[0] + samples::kBeamWidth[0] * samples::gauss(),
               samples::kBeamSpot[1] + samples::kBeamWidth[1] * samples::gauss(),
               samples::kBeamSpot[2] + samples::kBeamWidth[2] * samples::gauss()};
  const double m = gun_mass(g.pid);
  const double c1 = std::cos(g.theta_lo * kDeg), c2 = std::cos(g.theta_hi * kDeg);
  for (int k = 0; k < g.multiplicity; ++k) {
    double x = g.lo + (g.hi - g.lo) * samples::uniform();
    double p = g.momentum ? x : std::sqrt(std::max(0.0, x * x - m * m));
    double ct = c1 + (c2 - c1) * samples::uniform();
    double st = std::sqrt(std::max(0.0, 1 - ct * ct));
    double phi = (g.phi_lo + (g.phi_hi - g.phi_lo) * samples::uniform()) * kDeg;
    samples::Particle q;
    q.pid = g.pid;
    q.q = gun_charge(g.pid);
    q.mass = m;
    q.p = {p * st * std::cos(phi), p * st * std::sin(phi), p * ct, std::sqrt(p * p + m * m)};
    q.x0 = q.xend = ev.vertex;
    ev.tree.push_back(q);
    if (g.pair) {
      if (q.q != 0) q.pid = -q.pid, q.q = -q.q;
      q.p = {-q.p.px, -q.p.py, -q.p.pz, q.p.e};
      ev.tree.push_back(q);
    }
  }
  ev.primary_tree = g.multiplicity * (g.pair ? 2 : 1);
  return ev;
}

}  // namespace rawsim
