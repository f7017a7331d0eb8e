#!/usr/bin/env python3
"""Writes field_table.cpp: the Chebyshev coefficients of the series regions
of the field map, fitted to a model of the magnet.

Model (in tesla, axisymmetric, z >= 0):
  * the coil: a thick solenoid winding, uniform current density over
    r = 203.75 .. 235 cm and |z| <= 306.75 cm (the extent of region 4) (16 current sheets in radius,
    each a finite solenoid sheet in closed form with Bulirsch's cel);
  * the pole faces of the end-cap iron as infinitely permeable planes at
    |z| = 306.75 cm: one image of the winding beyond each face, centred at
    z = +-613.5 cm (it stands for the magnetisation of the iron);
  * scaled so that Bz at the centre is 0.43292 T.
div B = 0 everywhere; the azimuthal curl is 0 outside the winding
(r 203.75-235, |z| <= 306.75) and its images (the same radii, |z| 306.75-920.25). The series are the model's Chebyshev projections at
16 x 16 Gauss-Chebyshev nodes over each region's fit range, truncated to the
region's degrees; terms below 1e-6 T are dropped.

Run: python3 make_field_table.py > ../field_table.cpp
"""
import math

ZM = 306.75
R1, R2, HALF = 203.75, 235.0, 306.75
NSHEET = 16


def cel(kc, p, c, s):
    if kc == 0:
        return float("inf")
    errtol = 1e-12
    k = abs(kc)
    pp, cc, ss, em = p, c, s, 1.0
    if p > 0:
        pp = math.sqrt(p)
        ss = s / pp
    else:
        f = kc * kc
        q = 1.0 - f
        g = 1.0 - pp
        f = f - pp
        q = q * (ss - c * pp)
        pp = math.sqrt(f / g)
        cc = (c - ss) / g
        ss = -q / (g * g * pp) + cc * pp
    f = cc
    cc = cc + ss / pp
    g = k / pp
    ss = 2 * (ss + f * g)
    pp = g + pp
    g = em
    em = k + em
    kk = k
    while abs(g - k) > g * errtol:
        k = 2 * math.sqrt(kk)
        kk = k * em
        f = cc
        cc = cc + ss / pp
        g = kk / pp
        ss = 2 * (ss + f * g)
        pp = g + pp
        g = em
        em = k + em
    return (math.pi / 2) * (ss + cc * em) / (em * (em + pp))


def sheet(a, b, zc, rho, z):
    """Field (Bz, Br) of a solenoid sheet of radius a, half-length b centred
    at zc, per unit of mu0 n I / pi."""
    z = z - zc
    zp, zm = z + b, z - b
    rho = max(rho, 1e-9)
    gam = (a - rho) / (a + rho)
    out = []
    for zz in (zp, zm):
        d = math.sqrt(zz * zz + (rho + a) ** 2)
        alpha = a / d
        beta = zz / d
        kc = math.sqrt(zz * zz + (a - rho) ** 2) / d
        out.append((alpha, beta, kc))
    (ap, bp, kp), (am, bm, km) = out
    br = ap * cel(kp, 1, 1, -1) - am * cel(km, 1, 1, -1)
    bz = a / (a + rho) * (bp * cel(kp, gam * gam, 1, gam) - bm * cel(km, gam * gam, 1, gam))
    return bz, br


# Gauss-Legendre nodes over the winding's radius.
def gauss_legendre(n):
    xs, ws = [], []
    for i in range(1, n + 1):
        x = math.cos(math.pi * (i - 0.25) / (n + 0.5))
        for _ in range(100):
            p0, p1 = 1.0, x
            for k in range(2, n + 1):
                p0, p1 = p1, ((2 * k - 1) * x * p1 - (k - 1) * p0) / k
            dp = n * (x * p1 - p0) / (x * x - 1)
            dx = p1 / dp
            x -= dx
            if abs(dx) < 1e-15:
                break
        xs.append(x)
        ws.append(2 / ((1 - x * x) * dp * dp))
    return xs, ws


GX, GW = gauss_legendre(NSHEET)
RADII = [0.5 * (R1 + R2) + 0.5 * (R2 - R1) * x for x in GX]


def raw(z, r):
    bz = br = 0.0
    for n in (-1, 0, 1):
        zc = 2 * n * ZM
        for a, w in zip(RADII, GW):
            dz, dr = sheet(a, HALF, zc, r, z)
            bz += w * dz
            br += w * dr
    return bz, br


SCALE = 0.43292 / raw(0.0, 0.0)[0]


def model(z, r):
    bz, br = raw(z, r)
    return bz * SCALE, br * SCALE


# Region, Z0, SZ, R0, SR, Bz degrees (z, r), Br degrees (z, r); None: Br = 0.
SERIES = [
    (2, 240, 0.0333333, 6.25, 0.0533333, (3, 2), (3, 2)),
    (3, 240, 0.0333333, 50, 0.0133333, (2, 4), (3, 4)),
    (4, 12, 0.0069444, 206.25, 0.08, (4, 4), (4, 4)),
    (5, 312, 0.0182648, 6.25, 0.0457143, (5, 5), (5, 3)),
    (6, 312, 0.0567376, 56.25, 0.0168421, (5, 5), (5, 5)),
    (7, 347.25, 0.026936, 56.25, 0.0168421, (5, 5), (5, 5)),
    (8, 312, 0.0289855, 181.25, 0.04, (5, 5), (5, 5)),
    (9, 381, 0.0493827, 181.25, 0.04, (5, 5), (5, 5)),
    (10, 12, 0.0092593, 237.5, 0.0235294, (2, 3), None),
    (11, 240, 0.0141844, 237.5, 0.0457143, (3, 3), (3, 3)),
    (12, 240, 0.0141844, 287.5, 0.0571429, (3, 3), (3, 3)),
    (13, 381, 0.0493827, 237.5, 0.0235294, (5, 5), (5, 5)),
    (14, 421.5, 0.042328, 6.25, 0.0457143, (3, 3), (3, 3)),
    (15, 421.5, 0.0592593, 56.25, 0.0152381, (5, 5), (5, 5)),
    (16, 455.25, 0.148148, 56.25, 0.0152381, (2, 5), (2, 5)),
    (19, 468.75, 0.148148, 75, 0.0177778, (2, 5), (2, 5)),
    (20, 482.25, 0.148148, 87.5, 0.02, (2, 5), (2, 5)),
    (22, 495.75, 0.0987654, 100, 0.0228571, (3, 5), (3, 5)),
    (23, 516, 0.0592593, 118.75, 0.009816, (3, 3), (3, 3)),
    (29, 482.25, 0.0296296, 322.5, 0.0457143, (5, 5), (5, 5)),
    (30, 482.25, 0.0296296, 366.25, 0.0266667, (4, 5), (5, 3)),
]

N = 16
NODES = [math.cos(math.pi * (k + 0.5) / N) for k in range(N)]


def cheb(n, x):
    t0, t1 = 1.0, x
    if n == 0:
        return t0
    for _ in range(n - 1):
        t0, t1 = t1, 2 * x * t1 - t0
    return t1


def fit(region):
    num, z0, sz, r0, sr, dz, dr = region
    grid = {}
    for i, u in enumerate(NODES):
        for j, v in enumerate(NODES):
            z = z0 + (u + 1) / sz
            r = r0 + (v + 1) / sr
            grid[i, j] = model(z, max(r, 0.0))
    result = []
    for comp, deg in ((0, dz), (1, dr)):
        terms = []
        if deg is not None:
            for a in range(deg[0] + 1):
                for b in range(deg[1] + 1):
                    s = 0.0
                    for i, u in enumerate(NODES):
                        for j, v in enumerate(NODES):
                            s += grid[i, j][comp] * cheb(a, u) * cheb(b, v)
                    s *= (1 if a == 0 else 2) * (1 if b == 0 else 2) / (N * N)
                    if abs(s) >= 1e-6:
                        terms.append((a, b, s))
        result.append(terms)
    return result


def main():
    out = []
    out.append("// Generated by tools/make_field_table.py from the magnet model described")
    out.append("// there; do not edit. Series terms (degree in |z|, degree in r, tesla).")
    out.append('#include "tracking/vertex/field/detail/table.hpp"')
    out.append("")
    out.append("namespace field::detail {")
    names = []
    total = 0
    for reg in SERIES:
        bz, br = fit(reg)
        num = reg[0]
        for tag, terms in (("z", bz), ("r", br)):
            total += len(terms)
            if not terms:
                continue
            out.append(f"const Term kR{num:02d}{tag}[] = {{")
            for a, b, s in terms:
                out.append(f"    {{{a}, {b}, {s:.6e}f}},")
            out.append("};")
        names.append((reg, bool(bz), bool(br), len(bz), len(br)))
    out.append("")
    out.append("const Series kSeries[] = {")
    for reg, hz, hr, nz, nr in names:
        num, z0, sz, r0, sr, _, _ = reg
        zs = f"kR{num:02d}z, {nz}" if hz else "nullptr, 0"
        rs = f"kR{num:02d}r, {nr}" if hr else "nullptr, 0"
        out.append(f"    {{{num}, {float(z0)!r}f, {float(sz)!r}f, {float(r0)!r}f, {float(sr)!r}f, {zs}, {rs}}},")
    out.append("};")
    out.append(f"const int kSeriesCount = {len(SERIES)};")
    out.append("}  // namespace field::detail")
    print("\n".join(out))
    import sys
    print(f"// {total} terms", file=sys.stderr)


if __name__ == "__main__":
    main()
