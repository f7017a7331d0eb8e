#!/usr/bin/env python3
"""Fails when a header does not compile on its own: each header of the
tree's libraries is compiled alone (-fsyntax-only) with the flags of a
source file of its folder, taken from the build's compile_commands.json.

  check_headers.py TOP BUILD [--only DIR]
"""
import argparse
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys
import tempfile

SKIP = ("build", ".git", "run")


def headers(top, only):
    base = os.path.join(top, only) if only else top
    for dp, dn, fn in os.walk(base):
        rel = os.path.relpath(dp, top)
        dn[:] = [d for d in dn if not (rel == "." and (d.startswith(SKIP)))]
        for f in sorted(fn):
            if f.endswith((".hpp", ".h")):
                yield os.path.join(dp, f)


def flags_by_dir(build):
    """Folder of a source -> its compile command (the first one seen)."""
    with open(os.path.join(build, "compile_commands.json")) as fh:
        cmds = json.load(fh)
    out = {}
    for c in cmds:
        args = c.get("arguments") or shlex.split(c["command"])
        src = os.path.realpath(c["file"])
        if not src.endswith(".cpp"):
            continue
        keep, skip = [], False
        for a in args[1:]:
            if skip:
                skip = False
                continue
            if a in ("-o", "-c", "-MF", "-MT", "-MQ"):
                skip = a != "-c"
                continue
            if a == src or a.endswith(".cpp") or a in ("-MD", "-MMD"):
                continue
            keep.append(a)
        # the compiler itself, past a launcher such as ccache
        cc = args[0]
        if os.path.basename(cc).startswith("ccache") and keep:
            cc, keep = keep[0], keep[1:]
        out.setdefault(os.path.dirname(src), (c["directory"], [cc] + keep))
    return out


def command_for(header, table):
    d = os.path.dirname(os.path.realpath(header))
    while d and d != os.path.dirname(d):
        for cand in (d, os.path.join(d, "tests")):
            if cand in table:
                return table[cand]
        d = os.path.dirname(d)
    # a folder with no sources of its own (or none built in this tree):
    # the widest flags seen, so headers using Qt or the display compile too
    def width(v):
        return sum(1 for a in v[1] if a.startswith(("-I", "-isystem")))
    return max(table.values(), key=width, default=None)


def check(header, table, tmp):
    found = command_for(header, table)
    if not found:
        return header, None
    cwd, cmd = found
    src = os.path.join(tmp, os.path.basename(header) + ".cpp")
    with open(src, "w") as fh:
        fh.write(f'#include "{os.path.realpath(header)}"\n#include "{os.path.realpath(header)}"\n')
    r = subprocess.run(cmd + ["-fsyntax-only", src], cwd=cwd, capture_output=True, text=True)
    return header, (r.returncode, r.stderr)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("top")
    ap.add_argument("build")
    ap.add_argument("--only")
    a = ap.parse_args()
    table = flags_by_dir(a.build)
    bad = 0
    with tempfile.TemporaryDirectory() as tmp:
        jobs = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as ex:
            for i, h in enumerate(headers(a.top, a.only)):
                sub = os.path.join(tmp, str(i))
                os.mkdir(sub)
                jobs.append(ex.submit(check, h, table, sub))
            for j in jobs:
                h, res = j.result()
                rel = os.path.relpath(h, a.top)
                if res is None:
                    print(f"no compile flags for {rel}")
                    bad += 1
                elif res[0] != 0:
                    print(f"does not compile alone: {rel}\n{res[1]}")
                    bad += 1
    print("headers: " + ("FAILED" if bad else "OK"))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
