#!/usr/bin/env python3
"""Fails when the built libraries call each other in a circle.

Reads every static library under the given build directory with nm: a
library calls another when one of its undefined symbols is a strong
definition (text, data, bss, read-only data) of the other. The libraries
must form one order, each calling only libraries before it; every circle
(a strongly connected set of two or more libraries) is printed with the
symbols of each call that closes it.

  check_link_order.py BUILD_DIR [--symbols N]
"""
import argparse
import os
import subprocess
import sys

STRONG = set("TDBR")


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


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout.splitlines()
    return dict(zip(names, out))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--symbols", type=int, default=6, help="symbols shown per call")
    a = ap.parse_args()
    graph = calls(a.build)
    found = circles(graph)
    for group in found:
        print(f"circle of {len(group)} libraries: {' '.join(group)}")
        members = set(group)
        for caller in group:
            for callee in sorted(c for c in graph[caller] if c in members):
                syms = sorted(graph[caller][callee])
                plain = demangle(syms[: a.symbols])
                shown = ", ".join(plain[s] for s in syms[: a.symbols])
                more = f" (+{len(syms) - a.symbols} more)" if len(syms) > a.symbols else ""
                print(f"    {caller} -> {callee}: {shown}{more}")
    print(f"link order: OK ({len(graph)} libraries)" if not found else f"link order: FAILED ({len(found)} circles)")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
