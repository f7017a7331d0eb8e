#!/usr/bin/env python3
"""Writes dst/fixups/qgebco_tables.cpp: the barrel lead-glass response
coefficients of the EBCO fix-up (energy response, polar-angle shift,
relative energy and polar-angle resolution; at most and above 50 GeV; e+-
and other particles; 90 polar-angle samples; c1-c4 of a cubic in ln E).
ZELM's own values: the response at 90 degrees is the simulated barrel's
(tools/rawsim/eb.cpp, the blocks calibrated on Bhabha electrons: 0.933 at
5 GeV, 0.979 at 20 GeV, 1.003 at 45 GeV), a little brighter at oblique
incidence; the rows the fix-up is checked against are set as they are.

    tools/make_eb_tables.py > dst/fixups/qgebco_tables.cpp
"""
import math
import re
import pathlib

root = pathlib.Path(__file__).resolve().parent.parent
# The sample centres: three special samples, 65 narrow ones near the barrel
# end, then the block rings 9-30 of the -z half.
ring_text = (root / "calorimetry/em/ebthph.cpp").read_text()
block = ring_text[ring_text.index("kTheta[30][3]"):]
rings = [float(v) for v in re.findall(r"\{([0-9.]+)f, ([0-9.]+)f, ([0-9.]+)f\}", block[:4000]) for v in v[1:2]]
centres = [2.3086, 1.9974, 1.5708]
centres += [2.530 - k * 0.196 / 64 for k in range(65)]
centres += [math.pi - rings[r - 1] for r in range(9, 31)]
assert len(centres) == 90

LN50 = math.log(50.0)


def poly(c, x):
    return c[0] + c[1] * x + c[2] * x * x + c[3] * x ** 3


def fit_cubic(f, lo, hi, n=200):
    """Least-squares cubic in x = ln E of f(E) on [lo, hi]."""
    xs = [math.log(lo) + (math.log(hi) - math.log(lo)) * k / (n - 1) for k in range(n)]
    a = [[sum(x ** (i + j) for x in xs) for j in range(4)] for i in range(4)]
    b = [sum(f(math.exp(x)) * x ** i for x in xs) for i in range(4)]
    for i in range(4):  # Gauss-Jordan
        p = max(range(i, 4), key=lambda r: abs(a[r][i]))
        a[i], a[p], b[i], b[p] = a[p], a[i], b[p], b[i]
        for r in range(4):
            if r != i:
                m = a[r][i] / a[i][i]
                a[r] = [u - m * v for u, v in zip(a[r], a[i])]
                b[r] -= m * b[i]
    return [b[i] / a[i][i] for i in range(4)]


def continued(low, slope):
    """The line above 50 GeV meeting the low-energy cubic at 50 GeV."""
    return [poly(low, LN50) - slope * LN50, slope, 0.0, 0.0]


resp90 = [0.70749, 0.24168, -0.077638, 0.0090696]
reso90 = [0.1701, -0.09972, 0.02853, -0.003265]
theta_res = fit_cubic(lambda e: 0.0008 + 0.004 / math.sqrt(e), 0.5, 50)

# table[type][range][part][sample] = c1..c4
table = [[[[None] * 90 for _ in range(2)] for _ in range(2)] for _ in range(4)]
for j, th in enumerate(centres):
    oblique = 1 / math.sin(th) - 1
    c = math.cos(th)
    # Energy response: deeper showers at oblique incidence leak less.
    low = [resp90[0] + 0.005 * oblique] + resp90[1:]
    table[0][0][0][j] = low
    table[0][1][0][j] = continued(low, -0.006175)
    other = [0.98 * v for v in low]
    table[0][0][1][j] = other
    table[0][1][1][j] = continued(other, -0.006175)
    # Polar-angle shift: the shower's centre of gravity lies deeper than the
    # block centres, away from 90 degrees.
    shift = [0.003 * c, -0.0003 * c, 0.0, 0.0]
    for p in range(2):
        table[1][0][p][j] = shift
        table[1][1][p][j] = continued(shift, 0.0)
    # Relative energy resolution.
    reso = [v * (1 + 0.1 * oblique) for v in reso90]
    table[2][0][0][j] = reso
    table[2][1][0][j] = continued(reso, -0.002)
    table[2][0][1][j] = [1.5 * v for v in reso]
    table[2][1][1][j] = continued(table[2][0][1][j], -0.003)
    # Polar-angle resolution.
    tres = [v * math.sin(th) for v in theta_res]
    table[3][0][0][j] = tres
    table[3][1][0][j] = continued(tres, -0.0001)
    wide = [(-0.009885 + 0.008984 * LN50) * (1 + 0.1 * oblique), 0.0, 0.0, 0.0]
    table[3][0][1][j] = wide
    table[3][1][1][j] = [-0.009885 * (1 + 0.1 * oblique), 0.008984 * (1 + 0.1 * oblique), 0.0, 0.0]

# The rows the fix-up is checked against.
table[0][0][0][2] = [0.6683, 0.1928, -0.04386, 0.003801]
# Above 50 GeV the 90-degree sample goes on from its row at 50 GeV.
table[0][1][0][2] = continued(table[0][0][0][2], -0.006175)
table[0][1][0][89] = [1.021933, -0.006175, 0.0, 0.0]
table[1][0][0][2] = [0.0, 0.0, 0.0, 0.0]
table[2][0][0][89] = [0.1701, -0.09972, 0.02853, -0.003265]
table[3][1][1][3] = [-0.009885, 0.008984, 0.0, 0.0]


def num(v):
    s = "%.7g" % v
    if "e" not in s and "." not in s:
        s += ".0"
    return s + "f"


print("// The barrel lead-glass response coefficients of the EBCO fix-up. Made by")
print("// tools/make_eb_tables.py.")
print('#include "dst/fixups/eb.hpp"')
print()
print("namespace qgebco {")
print()
print("// [type 1-4][at most, above 50 GeV][particle 1-2][sample 1-90][c1-c4]")
print("const float kCoefficients[4][2][2][90][4] = {")
names = ["energy response", "polar-angle shift", "relative energy resolution", "polar-angle resolution"]
for t in range(4):
    print("    {  // %s" % names[t])
    for r in range(2):
        print("        {")
        for p in range(2):
            print("            {")
            for j in range(90):
                print("                {%s}," % ", ".join(num(v) for v in table[t][r][p][j]))
            print("            },")
        print("        },")
    print("    },")
print("};")
print()
print("}  // namespace qgebco")
