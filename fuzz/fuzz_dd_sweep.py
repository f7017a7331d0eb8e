#!/usr/bin/env python3
"""Byte mutations of the dense-data seeds through the replay driver.

Every seed of fuzz/corpus/dd (or the files named) is changed at a number of
byte positions, one or two bytes at a time, and each mutant is run alone
through the fuzz_dd replay program of a normal build; a mutant that makes it
fail (a repack disagreement traps) is kept in the output directory with the
first lines of its report.

  fuzz_dd_sweep.py BUILD_DIR [--seeds DIR_OR_FILES...] [--per-seed N]
                   [--pairs N] [--out DIR] [--jobs N] [--rng SEED]
"""
import argparse
import concurrent.futures
import os
import random
import subprocess
import sys
import tempfile


def mutants(data, per_seed, pairs, rng):
    """(name, bytes) of single-byte and byte-pair changes."""
    n = len(data)
    if n == 0:
        return
    values = [0, 1, 0x7F, 0x80, 0xFF]
    for _ in range(per_seed):
        at = rng.randrange(n)
        b = bytearray(data)
        b[at] = rng.choice(values + [rng.randrange(256), b[at] ^ (1 << rng.randrange(8))])
        if b[at] != data[at]:
            yield f"b{at + 1}_{data[at]:o}_{b[at]:o}", bytes(b)
    for _ in range(pairs):
        b = bytearray(data)
        name = []
        for at in sorted(rng.sample(range(n), min(2, n))):
            b[at] = rng.randrange(256)
            name.append(f"b{at + 1}_{data[at]:o}_{b[at]:o}")
        if b != data:
            yield "_".join(name), bytes(b)


def run(program, path):
    try:
        p = subprocess.run([program, path], capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        return path, "timeout"
    if p.returncode == 0:
        return path, None
    lines = [l for l in p.stderr.splitlines() if l.strip()][:6]
    return path, f"status {p.returncode}: " + " | ".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--seeds", nargs="*", default=None)
    ap.add_argument("--per-seed", type=int, default=12)
    ap.add_argument("--pairs", type=int, default=4)
    ap.add_argument("--out", default=None)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--rng", type=int, default=1)
    a = ap.parse_args()
    program = os.path.join(a.build, "fuzz", "fuzz_dd")
    top = os.path.dirname(os.path.abspath(__file__))
    seeds = a.seeds or [os.path.join(top, "corpus", "dd")]
    files = []
    for s in seeds:
        if os.path.isdir(s):
            files += sorted(os.path.join(s, f) for f in os.listdir(s))
        else:
            files.append(s)
    rng = random.Random(a.rng)
    out = a.out or tempfile.mkdtemp(prefix="dd_sweep_")
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="dd_mut_")
    jobs = []
    for f in files:
        with open(f, "rb") as fh:
            data = fh.read()
        for i, (name, b) in enumerate(mutants(data, a.per_seed, a.pairs, rng)):
            path = os.path.join(work, f"{os.path.basename(f)}.{i}.{name}")
            with open(path, "wb") as fh:
                fh.write(b)
            jobs.append(path)
    bad = 0
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as ex:
        for path, why in ex.map(lambda p: run(program, p), jobs):
            if why is None:
                os.remove(path)
                continue
            bad += 1
            os.replace(path, os.path.join(out, os.path.basename(path)))
            print(f"{os.path.basename(path)}: {why}")
    os.rmdir(work) if not os.listdir(work) else None
    print(f"{len(jobs)} mutants, {bad} failing, kept in {out}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
