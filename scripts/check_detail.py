#!/usr/bin/env python3
"""Fails when a folder includes another folder's internal header.

A folder's internals sit in its detail/: only the folder's own files (its
library, its detail/ and its tests/) include them. Every source of the tree
is checked, the benchmarks, the fuzz targets, the tools and the test kit
included. A file belongs to the nearest folder above it that has a
CMakeLists.txt; so does a detail/ directory.

  check_detail.py SOURCE_DIR
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SKIP = {".git", "build"}


def owner(top, rel_dir):
    """The folder (relative, '' for the top) holding rel_dir."""
    parts = rel_dir.split("/") if rel_dir else []
    while parts:
        if os.path.isfile(os.path.join(top, *parts, "CMakeLists.txt")):
            return "/".join(parts)
        parts.pop()
    return ""


def sources(top):
    for d, subs, files in os.walk(top):
        subs[:] = sorted(s for s in subs if s not in SKIP and not s.startswith("build"))
        for f in sorted(files):
            if f.endswith((".cpp", ".hpp", ".h", ".cc")):
                yield os.path.relpath(os.path.join(d, f), top)


def header_path(top, rel, inc):
    """The header an include names, relative to the top, or None."""
    for base in (os.path.dirname(rel), "", "support"):
        p = os.path.normpath(os.path.join(base, inc))
        if os.path.isfile(os.path.join(top, p)):
            return p
    return None


def violations(top):
    found = []
    for rel in sources(top):
        mine = owner(top, os.path.dirname(rel))
        with open(os.path.join(top, rel), errors="replace") as fh:
            for line in fh:
                m = INCLUDE.match(line)
                if not m:
                    continue
                h = header_path(top, rel, m.group(1))
                if h is None or "detail" not in h.split("/")[:-1]:
                    continue
                d = h.split("/")
                theirs = owner(top, "/".join(d[: d.index("detail")]))
                if theirs != mine:
                    found.append((rel, m.group(1), mine or ".", theirs or "."))
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1].strip())
        return 2
    bad = violations(sys.argv[1])
    for rel, inc, mine, theirs in bad:
        print(f"internal header of another folder: {rel}: {inc} ({mine} -> {theirs}/detail)")
    print("detail: OK" if not bad else f"detail: FAILED ({len(bad)})")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
