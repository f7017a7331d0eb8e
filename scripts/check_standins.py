#!/usr/bin/env python3
"""Fails when a stand-in is not in the file its real code will replace.

A stand-in file says so in its opening comment ("standing in until ...");
it must be named after a routine or global block it defines, in lower case
(qgfix.cpp for QGFIX), so that the real routine's file takes its place.
Tests, benchmarks and fuzz targets are not checked.

  check_standins.py SOURCE_DIR
"""
import os
import re
import sys

MARK = re.compile(r"standing\s+in\s+until", re.I)
ROUTINE = re.compile(r"^(?:inline\s+)?[\w:<>]+(?:\s*[*&])?\s+([A-Z][A-Z0-9]+)\s*\(", re.M)
BLOCK = re.compile(r"^(?:inline\s+)?fortran::Common<[^>]+>\s+([A-Z][A-Z0-9]+)\s*;", re.M)
SKIP = {".git", "tests", "bench", "fuzz", "testing"}


def opening_comment(text):
    lines = []
    for line in text.splitlines():
        if not line.startswith("//"):
            break
        lines.append(line[2:])
    return " ".join(lines)


def violations(top):
    found = []
    for d, subs, files in os.walk(top):
        subs[:] = sorted(s for s in subs if s not in SKIP and not s.startswith("build"))
        for f in sorted(files):
            if not f.endswith(".cpp"):
                continue
            path = os.path.join(d, f)
            with open(path, errors="replace") as fh:
                text = fh.read()
            if not MARK.search(opening_comment(text)):
                continue
            names = {n.lower() for n in ROUTINE.findall(text) + BLOCK.findall(text)}
            if f[:-4] not in names:
                found.append((os.path.relpath(path, top), sorted(names)))
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1].strip())
        return 2
    bad = violations(sys.argv[1])
    for rel, names in bad:
        print(f"stand-in not named after what it defines: {rel} (defines {', '.join(names) or 'nothing'})")
    print("stand-ins: OK" if not bad else f"stand-ins: FAILED ({len(bad)})")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
