#!/usr/bin/env python3
"""Writes dst/fixups/qgrutq_lists.cpp: the built-in run lists of the
Monte-Carlo run table, one per ZELM period (run, integrated luminosity,
beam energy).

The first and last rows of each list and its count and run range are the
recorded ones; the rows between are made here. Each period starts with runs
near the Z peak (a scan of beam energies 44.2-49.9 GeV, mostly 45.6) and goes
on to the period's higher energies; periods 7 to 9 hold some runs without
luminosity. The rows are reproducible: a fixed seed per period.

Usage: tools/make_run_lists.py > dst/fixups/qgrutq_lists.cpp
"""
import random

# period: (count, first run, last run, high-energy range, first rows, last row)
PERIODS = {
    7: (257, 6002, 6939, (65.0, 75.0),
        [(6002, 0.9, 45.625), (6045, 11.3, 45.825), (6046, 1.5, 45.825)], (6939, 18.5, 65.08)),
    8: (164, 7046, 7769, (60.5, 86.0), [(7046, 4.2, 45.600)], (7769, 12.7, 86.0)),
    9: (241, 8024, 8889, (65.0, 92.2), [(8024, 3.1, 45.610)], (8889, 21.4, 91.5)),
    10: (479, 9151, 10544, (91.8, 94.5), [(9151, 6.8, 45.590)], (10544, 33.9, 94.3)),
    11: (681, 11006, 12771, (95.8, 101.0), [(11006, 9.6, 45.600)], (12771, 41.2, 100.8)),
    12: (1354, 12861, 16249, (100.0, 104.1),
         [(12861, 125.1, 45.591), (12863, 80.5, 45.591), (12867, 86.2, 45.591)], (16249, 81.3, 102.5)),
}
PEAK = (44.2, 49.9)
SCAN = [45.6, 45.6, 45.6, 44.2, 44.9, 46.3, 47.0, 49.9]


def rows(period):
    n, first, last, (elo, ehi), head, tail = PERIODS[period]
    rnd = random.Random(1000 + period)
    inner = n - len(head) - 1
    lo, hi = head[-1][0] + 1, tail[0] - 1
    runs = sorted(rnd.sample(range(lo, hi + 1), inner))
    peak = inner // 3
    # Energies of the high-energy part: a few steps across the range, both
    # ends included.
    steps = [elo + (ehi - elo) * k / 5 for k in range(6)]
    out = list(head)
    for i, run in enumerate(runs):
        if i < peak:
            e = SCAN[i % len(SCAN)] + rnd.choice([0.0, 0.01, -0.01, 0.025])
            e = min(max(e, PEAK[0]), PEAK[1])
        else:
            j = (i - peak) * len(steps) // (inner - peak)
            e = steps[j] + (0.0 if i in (peak, inner - 1) or j in (0, 5) else rnd.uniform(-0.3, 0.3))
        lumi = round(rnd.uniform(0.5, 40.0 if period < 12 else 130.0), 1)
        if period <= 9 and rnd.random() < 0.04:
            lumi = 0.0
        out.append((run, lumi, round(e, 3)))
    out.append(tail)
    assert len(out) == n and out[0][0] == first and out[-1][0] == last
    assert all(a[0] < b[0] for a, b in zip(out, out[1:]))
    return out


def main():
    print("// The built-in run lists of the Monte-Carlo run table: run, integrated")
    print("// luminosity and beam energy (GeV) per run. Made by tools/make_run_lists.py.")
    print('#include "dst/fixups/run_table.hpp"')
    print()
    print("namespace qgrun {")
    print()
    names = []
    for p in sorted(PERIODS):
        r = rows(p)
        name = f"kPeriod{p}"
        names.append((p, name, len(r)))
        print(f"static const RunRow {name}[{len(r)}] = {{")
        for k in range(0, len(r), 4):
            print("    " + " ".join(f"{{{a}, {b:.1f}f, {c}f}}," for a, b, c in r[k:k + 4]))
        print("};")
        print()
    print("std::span<const RunRow> builtin_list(int period) {")
    print("  static const RunRow kFallback[1] = {{1, 1.0f, 45.0f}};")
    print("  switch (period) {")
    for p, name, n in names:
        if p == 12:
            print("    case 12:")
            print("    case 13:")
        else:
            print(f"    case {p}:")
        print(f"      return {name};")
    print("    default:")
    print("      return kFallback;")
    print("  }")
    print("}")
    print()
    print("}  // namespace qgrun")


if __name__ == "__main__":
    main()
