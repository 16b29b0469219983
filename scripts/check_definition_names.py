#!/usr/bin/env python3
"""Finds the names of a watermark definition's sections and keys written as
string literals in the component (watermark/) and the command (tools/),
outside the key table that states them (watermark/data/definition_keys.cc).

Usage: check_definition_names.py ROOT

The names are read from the table's rows: the first string of every
GlobalKey(...), PageKey(...), TextKey(...), ImageKey(...) and
LegacyKey(...) row, and the name of every Section row. A string literal in
a .cc or .h file (comments left out) spells one when
- it is a name and is compared (== or !=), joined with + (a key built from
  its name and an index: "angle" + n, also as a choice: (image ? "image" :
  "text") + n), or handed to a function that looks definitions up
  (Find..., ...Value..., ...Key..., ...Section..., ...Ini...);
- it ends in a name and is joined with + ("... diagonal" + n);
- it holds a primitive's key followed by a digit ("angle1"), a key
  followed by '=' ("top=5"), or a section header ("[margin]").
The same word with another meaning (a JSON member "text", a scene kind
"image", a page edge "left") stands in none of these places.

A finding listed in PENDING is not reported: a spelling that another
change of the tree takes out, named with the reason; the list should stay
empty.

Prints one line per finding, "FILE:LINE: ...", and exits 1 when there is
any; 0 when there is none.
"""

import os
import re
import sys

TABLE = os.path.join("watermark", "data", "definition_keys.cc")
SCANNED = ("watermark", "tools")

ROW = re.compile(r'\b(Global|Page|Text|Image|Legacy)Key\((?:[^"()]*?,\s*)?'
                 r'"([a-z0-9]+)"')
SECTION = re.compile(r'\bSection\s+k\w+\s*=\s*\{\s*"([a-z0-9]+)"')
# (file, literal): why it is not reported yet.
PENDING = {}

LOOKUP = re.compile(r"Find|Value|Key|Section|Ini")


class Names:
    """The table's names: sections, keys, and the keys of primitives (which
    stand in a definition followed by an index)."""

    def __init__(self, root):
        with open(os.path.join(root, TABLE), encoding="utf-8") as f:
            text = strip_comments(f.read())
        rows = ROW.findall(text)
        self.sections = set(SECTION.findall(text))
        self.keys = {name for _, name in rows}
        self.indexed = {name for kind, name in rows
                        if kind in ("Text", "Image", "Legacy")}
        self.all = self.sections | self.keys
        if not self.keys or not self.sections:
            sys.exit("check_definition_names: no rows found in " + TABLE)


def alternatives(names):
    return "|".join(sorted(names, key=len, reverse=True))


def strip_comments(text):
    """`text` with comments blanked (newlines kept), literals kept."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join("\n" if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def literals(code):
    """(line, start, end, text) of each string literal of `code`."""
    i = 0
    n = len(code)
    line = 1
    while i < n:
        c = code[i]
        if c == "\n":
            line += 1
        elif c == "'":
            j = i + 1
            while j < n and code[j] != "'" and code[j] != "\n":
                j += 2 if code[j] == "\\" else 1
            i = j
        elif c == '"':
            j = i + 1
            while j < n and code[j] != '"' and code[j] != "\n":
                j += 2 if code[j] == "\\" else 1
            yield line, i, j + 1, code[i + 1:j]
            i = j
        i += 1


def before(code, start):
    return code[:start].rstrip()


def after(code, end):
    return code[end:].lstrip()


def open_paren(code, start):
    """Where the parenthesis that holds `start` opens, or -1."""
    depth = 0
    i = start - 1
    while i >= 0:
        c = code[i]
        if c in ")]":
            depth += 1
        elif c in "([":
            if depth == 0:
                return i if c == "(" else -1
            depth -= 1
        elif c in ";{}" and depth == 0:
            return -1
        i -= 1
    return -1


def close_paren(code, end):
    """Just after the parenthesis that closes around `end`, or -1."""
    depth = 0
    for i in range(end, len(code)):
        c = code[i]
        if c in "([":
            depth += 1
        elif c in ")]":
            if depth == 0:
                return i + 1 if c == ")" else -1
            depth -= 1
        elif c in ";{}" and depth == 0:
            return -1
    return -1


def enclosing_call(code, start):
    """The name of the function whose arguments hold `start`, or ""."""
    i = open_paren(code, start)
    if i < 0:
        return ""
    m = re.search(r"([A-Za-z_]\w*)\s*$", code[:i])
    return m.group(1) if m else ""


def joined_choice(code, start, end, prev, nxt):
    """Whether the literal is a choice of ?: in parentheses that are joined
    with + ("(image ? "image" : "text") + index")."""
    if not (prev.endswith(("?", ":")) or nxt.startswith(":")):
        return False
    close = close_paren(code, end)
    return close >= 0 and after(code, close).startswith("+")


def findings(path, code, names):
    edge = r"(?:^|[^A-Za-z0-9_])"
    ends_in_name = re.compile(edge + "(%s)$" % alternatives(names.all))
    indexed = re.compile(edge + r"(%s)\d" % alternatives(names.indexed))
    assigned = re.compile(edge + "(%s)=" % alternatives(names.keys))
    header = re.compile(r"\[(%s)\]" % alternatives(names.sections))
    for line, start, end, text in literals(code):
        prev = before(code, start)
        nxt = after(code, end)
        joined = (prev.endswith("+") or nxt.startswith("+") or
                  joined_choice(code, start, end, prev, nxt))
        compared = (prev.endswith(("==", "!=")) or
                    nxt.startswith(("==", "!=")))
        looked_up = bool(LOOKUP.search(enclosing_call(code, start)))
        found = None
        if text in names.all and (joined or compared or looked_up):
            found = text
        elif nxt.startswith("+") and ends_in_name.search(text):
            found = ends_in_name.search(text).group(1)
        else:
            for pattern in (indexed, assigned, header):
                m = pattern.search(text)
                if m:
                    found = m.group(1)
                    break
        if found is not None and (path, text) not in PENDING:
            yield (f'{path}:{line}: "{text}" spells the definition name '
                   f'"{found}"; take it from the key table '
                   f"(watermark/data/definition_keys.h)")


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    root = argv[1]
    names = Names(root)
    problems = []
    for top in SCANNED:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith((".cc", ".h")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root)
                if rel == TABLE:
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    code = strip_comments(f.read())
                problems.extend(findings(rel, code, names))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
