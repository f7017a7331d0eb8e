#!/usr/bin/env python3
"""Fails when a library source includes a header of a higher layer.

Layers, lowest first: support (support/, platform/) <- framework <- io,
dst, libs <- processors (every subsystem folder of the detector and physics
code) <- graphics bridges (bridges/) <- event drawing (display/) <- command
shell (display_app/) <- app. A folder's library sources
(its top, src/ and detail/) may include headers of their own layer or below.
Tests, tools, benchmarks and fuzz targets are not checked.

  check_layers.py SOURCE_DIR [--known FILE]

Includes listed in the --known file ("file: header" lines) are reported but
tolerated: they are the ones still to be taken away; the check fails on any
other upward include, and on a known line that no longer occurs.
"""
import argparse
import os
import re
import sys

LAYERS = [
    (0, ["support/*", "platform"]),
    (1, ["framework"]),
    (2, ["io", "dst", "libs"]),
    (3, ["calib", "raw", "tracking/*", "calorimetry/*", "muon", "forward/*", "physics/*", "addons",
         "dst/fixups", "dst/compress"]),
    (4, ["bridges"]),
    (5, ["display"]),
    (6, ["display_app"]),
    (7, ["app"]),
]
NAMES = {0: "support", 1: "framework", 2: "io/dst", 3: "processors", 4: "bridges", 5: "display", 6: "display_app",
         7: "app"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def folders(top):
    """Folder (relative) -> layer, for every library folder of the tree."""
    out = {}
    for layer, pats in LAYERS:
        for p in pats:
            if p.endswith("/*"):
                base = os.path.join(top, p[:-2])
                if os.path.isdir(base):
                    for d in sorted(os.listdir(base)):
                        if os.path.isdir(os.path.join(base, d)):
                            out[f"{p[:-2]}/{d}"] = layer
            elif os.path.isdir(os.path.join(top, p)):
                out[p] = layer
    # explicit entries win over a wildcard of a lower layer (dst/fixups)
    for layer, pats in LAYERS:
        for p in pats:
            if not p.endswith("/*") and os.path.isdir(os.path.join(top, p)):
                out[p] = layer
    return out


def library_files(top, folder):
    d = os.path.join(top, folder)
    for sub in ("", "src", "detail"):
        dd = os.path.join(d, sub)
        if not os.path.isdir(dd):
            continue
        for f in sorted(os.listdir(dd)):
            if f.endswith((".cpp", ".hpp", ".h")):
                yield os.path.join(dd, f)


def owner(top, inc, layer_of):
    """The library folder holding the header an include names, or None."""
    for base in ("", "support"):
        p = os.path.normpath(os.path.join(base, inc))
        if os.path.isfile(os.path.join(top, p)):
            parts = os.path.dirname(p).split("/")
            while parts and parts[-1] in ("detail", "src"):
                parts.pop()
            d = "/".join(parts)
            best = None
            for f in layer_of:
                if (d == f or d.startswith(f + "/")) and (best is None or len(f) > len(best)):
                    best = f
            return best
    return None


def violations(top):
    layer_of = folders(top)
    found = []
    for folder, layer in sorted(layer_of.items()):
        for path in library_files(top, folder):
            with open(path, errors="replace") as fh:
                for line in fh:
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    inc = m.group(1)
                    rel = os.path.relpath(path, top)
                    if "/" not in inc and os.path.exists(os.path.join(os.path.dirname(path), inc)):
                        found.append((rel, inc, NAMES[layer], None))  # names no folder
                        continue
                    f = owner(top, inc, layer_of)
                    if f is not None and layer_of[f] > layer:
                        found.append((rel, inc, NAMES[layer], NAMES[layer_of[f]]))
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("top")
    ap.add_argument("--known")
    a = ap.parse_args()
    known = set()
    if a.known:
        with open(a.known) as fh:
            known = {l.strip() for l in fh if l.strip() and not l.startswith("#")}
    bad, seen = 0, set()
    for rel, inc, mine, theirs in violations(a.top):
        key = f"{rel}: {inc}"
        seen.add(key)
        if theirs is None:
            print(f"include names no folder: {key}")
            bad += 1
        elif key in known:
            print(f"known upward include: {key} ({mine} -> {theirs})")
        else:
            print(f"upward include: {key} ({mine} -> {theirs})")
            bad += 1
    for key in sorted(known - seen):
        print(f"gone, remove from the known list: {key}")
        bad += 1
    print("layers: OK" if not bad else f"layers: FAILED ({bad})")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
