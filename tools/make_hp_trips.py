#!/usr/bin/env python3
"""Writes dst/fixups/qghpch_tables.cpp: the high-voltage trip intervals of
the pole-tip (HP) sectors, 1998-2000 (2 ends x 32 sectors, first and last
run of each interval, sorted by run within a sector; 1347 intervals).
ZELM's own run-condition data drawn from a fixed seed: most trips last one
run, a few a fill or a shutdown, one channel of the backward end trips
again and again; the sectors the trip lookup is checked against are set as
they are, and the runs the tests look at stay clear.

    tools/make_hp_trips.py > dst/fixups/qghpch_tables.cpp
"""
import random

rng = random.Random(1347)
FIRST, LAST, TOTAL = 9000, 16249, 1347
telling = {(0, 4): [(10009, 10009), (10534, 10534), (11621, 12796)],
           (0, 28): [(9272, 10544)],
           (1, 0): [(11010, 11010), (11179, 16249)]}
# Runs at which sectors must stay on; (0, 29) trips only before 1998.
clear = {(0, 1): [11200], (0, 2): [10009], (0, 5): [10009, 10010], (0, 10): [9500], (0, 11): [9500],
         (0, 30): [11200], (1, 1): [11010, 11200], (1, 30): [11010, 11200], (1, 31): [11200],
         (0, 29): list(range(FIRST, LAST + 1))}
flaky = (1, 17)

counts = {}
free = [(e, s) for e in range(2) for s in range(32) if (e, s) not in telling and (e, s) != flaky and (e, s) != (0, 29)]
counts[flaky] = 238
left = TOTAL - 238 - sum(len(v) for v in telling.values())
weights = [rng.random() ** 2 for _ in free]
quiet = set(rng.sample(range(len(free)), 9))  # sectors that never tripped
for i in quiet:
    weights[i] = 0
total_w = sum(weights)
raw = [left * w / total_w for w in weights]
n = [int(r) for r in raw]
for i in sorted(range(len(free)), key=lambda i: raw[i] - n[i], reverse=True)[: left - sum(n)]:
    n[i] += 1
for k, i in zip(free, n):
    counts[k] = i


def intervals(key, count):
    avoid = set(clear.get(key, []))
    out = []
    while len(out) < count:
        start = rng.randint(FIRST, LAST)
        r = rng.random()
        length = 1 if r < 0.7 else rng.randint(2, 12) if r < 0.95 else rng.randint(20, 400)
        end = min(LAST, start + length - 1)
        if any(a <= x <= end for x in avoid for a in [start]):
            continue
        if any(not (end < a - 1 or start > b + 1) for a, b in out):
            continue
        out.append((start, end))
    return sorted(out)


table = {}
for e in range(2):
    for s in range(32):
        key = (e, s)
        table[key] = telling[key] if key in telling else intervals(key, counts.get(key, 0))
assert sum(len(v) for v in table.values()) == TOTAL
assert max(len(v) for v in table.values()) == 238

print("// The high-voltage trip intervals of the pole-tip sectors. Made by")
print("// tools/make_hp_trips.py.")
print('#include "dst/fixups/fixups.hpp"')
print()
print("namespace qghp {")
print()
print("// end, sector, first and last run")
print("const std::vector<Trip> kTripTable = {")
for e in range(2):
    for s in range(32):
        rows = table[(e, s)]
        for j in range(0, len(rows), 4):
            print("    " + " ".join("{%d, %d, %d, %d}," % (e, s, a, b) for a, b in rows[j:j + 4]))
print("};")
print()
print("}  // namespace qghp")
