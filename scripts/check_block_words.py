#!/usr/bin/env python3
"""Fails on a word of a global block addressed by a literal number where
that word has a name: BLOCK.I(n) or BLOCK.R(n) with n the number of a named
word of BLOCK.

A block's words are named next to it, in one of three ways:
  - a namespace opened right after the block's declaration (only comment
    lines between): its constants name the block's words;
  - constants on the lines right after the declaration;
  - constants right under a comment line "// /BLOCK/ words ..." anywhere.
A card that sets several words from a named one (FFKEY("CARD",
BLOCK.at(ns::kName), n, ...)) names the words after it kName + 1 ...
kName + n - 1. Words are addressed by BLOCK.I(n), .R(n), .at(n) or .rat(n).
Names declared in the file that declares the block hold wherever the block
is used. Names declared in another file hold in that file itself, and, for
a header, in the files of its folder (with its tests/ and detail/) and in
the files that include it. Tests, tools, benchmarks and fuzz targets are
checked too.

  check_block_words.py SOURCE_DIR
"""
import os
import re
import sys

SKIP = ("build", ".git", "install")
DECL = re.compile(r"^\s*(?:inline\s+)?(?:static\s+)?fortran::Common<[^;]*>\s+(\w+)\s*;")
NAMESPACE = re.compile(r"^\s*namespace\s+[\w:]+\s*\{")
HEADING = re.compile(r"^\s*//\s*/(\w+)/\s+words\b")
CONSTEXPR = re.compile(r"^\s*(?:inline\s+)?constexpr\s+int\s+(.*)$")
PAIR = re.compile(r"\b(\w+)\s*=\s*(\d+)\s*(?=[,;])")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
USE = re.compile(r"\b(\w+)\.(?:I|R|at|rat)\(\s*(\d+)\s*\)")
CARD = re.compile(r'\bFFKEY\(\s*"\w+"\s*,\s*(\w+)\.(?:at|rat)\(\s*(?:\w+::)?([A-Za-z_]\w*)\s*\)\s*,\s*(\d+)\s*,')
HEADER_BY_NUMBER = re.compile(r"\bcro::header\(\s*\d+\s*\)")
CRO_HEADER = range(16, 80)  # /CRO/ words of header words 1-64


def sources(top):
    for dp, dn, fn in os.walk(top):
        rel = os.path.relpath(dp, top)
        dn[:] = sorted(d for d in dn if not (d.startswith(SKIP) or (rel == "." and d == "run")))
        for f in sorted(fn):
            if f.endswith((".cpp", ".hpp", ".h")):
                yield os.path.relpath(os.path.join(dp, f), top)


def folder(path):
    """The folder a file belongs to: tests/, detail/ and src/ are their parent's."""
    d = os.path.dirname(path)
    while os.path.basename(d) in ("tests", "detail", "src"):
        d = os.path.dirname(d)
    return d


def constants(lines, i):
    """name -> word of the constexpr declarations from line i on."""
    out = {}
    while i < len(lines) and CONSTEXPR.match(lines[i]):
        text = CONSTEXPR.match(lines[i]).group(1).split("//")[0]
        while ";" not in text and i + 1 < len(lines):
            i += 1
            text += " " + lines[i].split("//")[0]
        out.update((n, int(v)) for n, v in PAIR.findall(text))
        i += 1
    return out


def namespace_constants(lines, i):
    """The constants at the top level of the namespace opened on line i."""
    out, depth = {}, 0
    for j in range(i, len(lines)):
        if depth == 1 and CONSTEXPR.match(lines[j]):
            out.update(constants(lines, j))
        code = lines[j].split("//")[0]
        depth += code.count("{") - code.count("}")
        if depth <= 0 and j > i:
            break
    return out


def groups_in(lines):
    """(block, {name: word}) for every group of word names in a file."""
    out = []
    for i, line in enumerate(lines):
        m = DECL.match(line)
        if m:
            j = i + 1
            while j < len(lines) and lines[j].strip().startswith("//"):
                j += 1
            if j < len(lines) and NAMESPACE.match(lines[j]):
                out.append((m.group(1), namespace_constants(lines, j)))
            elif j < len(lines) and CONSTEXPR.match(lines[j]):
                out.append((m.group(1), constants(lines, j)))
        h = HEADING.match(line)
        if h:
            out.append((h.group(1), constants(lines, i + 1)))
    return [(b, names) for b, names in out if names]


def main():
    top = sys.argv[1]
    files = list(sources(top))
    text = {f: open(os.path.join(top, f), errors="replace").read().split("\n") for f in files}
    home = {}
    for f in files:
        for line in text[f]:
            m = DECL.match(line)
            if m:
                home.setdefault(m.group(1), f)
    includes = {f: {m.group(1) for m in map(INCLUDE.match, text[f]) if m} for f in files}
    named = {}  # block -> [(declaring file, {word: [names]})]
    for f in files:
        for block, names in groups_in(text[f]):
            words = {}
            for name, w in names.items():
                words.setdefault(w, []).append(name)
            named.setdefault(block, []).append((f, words))

    # the words after a named first word of a card of several words
    for f in files:
        for line in text[f]:
            for m in CARD.finditer(line.split("//")[0]):
                block, name, count = m.group(1), m.group(2), int(m.group(3))
                for _, words in named.get(block, []):
                    first = [w for w, names in words.items() if name in names]
                    if first:
                        for k in range(1, count):
                            words.setdefault(first[0] + k, [f"{name} + {k}"])
                        break

    def holds(user, decl, block):
        if decl == user or home.get(block) == decl:
            return True
        if decl.endswith(".cpp"):
            return False
        as_included = decl[len("support/"):] if decl.startswith("support/") else decl
        return folder(user) == folder(decl) or as_included in includes[user]

    bad = 0
    for f in files:
        for k, line in enumerate(text[f], 1):
            code = line.split("//")[0]
            for m in HEADER_BY_NUMBER.finditer(code):
                print(f"{f}:{k}: {m.group(0)}: header words are named in hword::")
                bad += 1
            for m in USE.finditer(code):
                block, word = m.group(1), int(m.group(2))
                if block == "CRO" and word in CRO_HEADER:
                    print(f"{f}:{k}: {m.group(0)}: header word {word - 15} is cro::header(hword::...)")
                    bad += 1
                    continue
                for decl, words in named.get(block, []):
                    if word in words and holds(f, decl, block):
                        print(f"{f}:{k}: {m.group(0)}: word {word} of /{block}/ is named "
                              f"{' or '.join(words[word])} in {decl}")
                        bad += 1
                        break
    print("block words: " + (f"FAILED, {bad} named words addressed by number" if bad else "OK"))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
