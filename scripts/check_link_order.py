#!/usr/bin/env python3
"""Fails when the built libraries call each other in a circle, or a
processor's library calls one after it in the subsystems' order.

Reads every static library under the given build directory with nm: a
library calls another when one of its undefined symbols is a strong
definition (text, data, bss, read-only data) of the other. The libraries
must form one order, each calling only libraries before it; every circle
(a strongly connected set of two or more libraries) is printed with the
symbols of each call that closes it. Among the processors' libraries
(ORDER) a call to a later one fails too, with its symbols, unless the
--known file ("caller -> callee" lines) lists it as still to be taken
away; a known line that no longer occurs fails.

  check_link_order.py BUILD_DIR [--known FILE] [--symbols N]
"""
import argparse
import os
import subprocess
import sys

STRONG = set("TDBR")
# The processors' libraries in the subsystems' order: calibration and raw
# data, tracking, calorimetry, muons, forward, fix-ups and compressed DST,
# identification, energy flow, selection, lepton pairs, W pairs, add-ons.
ORDER = [
    "tavo_qo", "tavo_tr", "tavo_su", "tavo_raw",
    "tavo_cv", "tavo_jet", "tavo_cz", "tavo_ct", "tavo_dx", "tavo_field", "tavo_ce", "tavo_ca", "tavo_cx",
    "tavo_silicon", "tavo_siassoc", "tavo_siassoc_monitor",
    "tavo_ee", "tavo_em", "tavo_te", "tavo_emm", "tavo_pb", "tavo_eb", "tavo_hadron",
    "tavo_mb", "tavo_me", "tavo_mm", "tavo_sw", "tavo_fd", "tavo_fixups", "tavo_compress",
    "tavo_pid", "tavo_eflow", "tavo_selection", "tavo_leptons", "tavo_pc", "tavo_wpairs",
    "tavo_addon_kobwel", "tavo_addon_zandiv", "tavo_addon_mertu2",
]


def libraries(top):
    for root, dirs, files in os.walk(top):
        dirs[:] = sorted(d for d in dirs if d not in ("install", "CMakeFiles", "_deps"))
        for f in sorted(files):
            if f.startswith("lib") and f.endswith(".a"):
                yield f[3:-2], os.path.join(root, f)


def symbols(lib):
    """(defined, undefined) global symbols of a static library."""
    out = subprocess.run(["nm", "-g", lib], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] == "U":
            undefined.add(parts[1])
        elif len(parts) == 3 and parts[1] in STRONG:
            defined.add(parts[2])
    return defined, undefined - defined


def calls(top):
    """{caller: {callee: symbols}} over the libraries under top."""
    libs = dict(libraries(top))
    table = {name: symbols(path) for name, path in libs.items()}
    home = {}
    for name, (defined, _) in table.items():
        for s in defined:
            home.setdefault(s, name)
    graph = {name: {} for name in table}
    for name, (_, undefined) in table.items():
        for s in undefined:
            callee = home.get(s)
            if callee and callee != name:
                graph[name].setdefault(callee, set()).add(s)
    return graph


def circles(graph):
    """The strongly connected sets of two or more libraries (Tarjan)."""
    index, low, stack, on, out = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        work = [(v, iter(sorted(graph[v])))]
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        while work:
            node, it = work[-1]
            step = next(it, None)
            if step is not None:
                if step not in index:
                    index[step] = low[step] = counter[0]
                    counter[0] += 1
                    stack.append(step)
                    on.add(step)
                    work.append((step, iter(sorted(graph[step]))))
                elif step in on:
                    low[node] = min(low[node], index[step])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    w = stack.pop()
                    on.discard(w)
                    group.append(w)
                    if w == node:
                        break
                if len(group) > 1:
                    out.append(sorted(group))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return out


def upward(graph):
    """(caller, callee) of the processors' calls to a later library."""
    pos = {n: k for k, n in enumerate(ORDER)}
    for a in sorted(graph):
        for b in sorted(graph[a]):
            if a in pos and b in pos and pos[b] > pos[a]:
                yield a, b


def shown(graph, caller, callee, n):
    syms = sorted(graph[caller][callee])
    plain = demangle(syms[:n])
    more = f" (+{len(syms) - n} more)" if len(syms) > n else ""
    return ", ".join(plain[s] for s in syms[:n]) + more


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout.splitlines()
    return dict(zip(names, out))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--known")
    ap.add_argument("--symbols", type=int, default=6, help="symbols shown per call")
    a = ap.parse_args()
    known = set()
    if a.known:
        with open(a.known) as fh:
            known = {" ".join(l.split()) for l in fh if l.strip() and not l.startswith("#")}
    graph = calls(a.build)
    found = circles(graph)
    bad = len(found)
    for group in found:
        print(f"circle of {len(group)} libraries: {' '.join(group)}")
        members = set(group)
        for caller in group:
            for callee in sorted(c for c in graph[caller] if c in members):
                print(f"    {caller} -> {callee}: {shown(graph, caller, callee, a.symbols)}")
    seen = set()
    for caller, callee in upward(graph):
        key = f"{caller} -> {callee}"
        seen.add(key)
        if key in known:
            print(f"known call to a later library: {key}: {shown(graph, caller, callee, a.symbols)}")
        else:
            print(f"call to a later library: {key}: {shown(graph, caller, callee, a.symbols)}")
            bad += 1
    for key in sorted(known - seen):
        print(f"gone, remove from the known list: {key}")
        bad += 1
    print(f"link order: OK ({len(graph)} libraries)" if not bad else f"link order: FAILED ({bad})")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
