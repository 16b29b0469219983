#!/usr/bin/env python3
"""Fails when a file includes a header of a layer that is not below its own.

The tree is a stack of layers, each with a rank, lowest first:

  platform/kestkutils          utilities (kcore, kplat)
  platform/dom                 the object model
  platform/kestg               geometry, markup models, images, fonts, drawing
  platform/kestk               the viewer kernel and the loader (and the
                               http module beside it)
  watermark/inifile            the INI store (and watermark/export.h)
  watermark/data               the model
  watermark/display            the markup
  watermark/host               entry points and the view actor
  tools/watermark/json, session   the JSON writer; what every command
                               stands on
  tools/watermark/cli, http    the command line: options, tables, parsing;
                               the HTTP layer of the command's servers
  tools/watermark/lint, models, fill, migrate, stamp   commands (lint also
                               holds the analysis that check uses)
  tools/watermark/check        check, on lint's analysis
  tools/watermark/render, explain   render, whose guides lay marks out as
                               check; explain, on check's layout
  tools/watermark/serve        the live preview, on render, explain, http
  tools/watermark/serve_stamp  the stamping service, on stamp and http
  tools/watermark              main.cc, and any folder not ranked above
  tests/                       the suites
  bench/ fuzz/ examples/       users of everything, tests' helpers too

A file may include headers of its own layer and of layers of a lower rank.
An include of a layer of a higher rank goes up; one of another layer of
the same rank (two commands) goes sideways: both fail. Each quoted or
angled include is resolved as the build resolves it: beside the including
file, then from the source root, from tests/ and from each platform
library's include/ folder; one that resolves nowhere (a system header) is
left alone unless its path names a layer of the tree.

Usage: check_layers.py [ROOT]   (ROOT defaults to the tree this script is in)
Prints one line per such include, "file:line: includes <name> (layer A
above layer B)" or "(layer A beside layer B)", and exits 1 when there is
any, 0 otherwise.
"""

import os
import re
import sys

# (path prefix, rank, layer name); the longest matching prefix wins.
LAYERS = [
    ("platform/kestkutils/", 0, "platform/kestkutils"),
    ("platform/dom/", 1, "platform/dom"),
    ("platform/kestg/", 2, "platform/kestg"),
    ("platform/kestk/", 3, "platform/kestk"),
    # A platform library not named above ranks with the highest.
    ("platform/", 3, "platform"),
    ("watermark/export.h", 4, "watermark/inifile"),
    ("watermark/inifile/", 4, "watermark/inifile"),
    ("watermark/data/", 5, "watermark/data"),
    ("watermark/display/", 6, "watermark/display"),
    ("watermark/host/", 7, "watermark/host"),
    ("tools/watermark/json/", 8, "tools/watermark/json"),
    ("tools/watermark/session/", 8, "tools/watermark/session"),
    ("tools/watermark/cli/", 9, "tools/watermark/cli"),
    ("tools/watermark/http/", 9, "tools/watermark/http"),
    ("tools/watermark/lint/", 10, "tools/watermark/lint"),
    ("tools/watermark/models/", 10, "tools/watermark/models"),
    ("tools/watermark/fill/", 10, "tools/watermark/fill"),
    ("tools/watermark/migrate/", 10, "tools/watermark/migrate"),
    ("tools/watermark/stamp/", 10, "tools/watermark/stamp"),
    ("tools/watermark/check/", 11, "tools/watermark/check"),
    ("tools/watermark/render/", 12, "tools/watermark/render"),
    ("tools/watermark/explain/", 12, "tools/watermark/explain"),
    ("tools/watermark/serve/", 13, "tools/watermark/serve"),
    ("tools/watermark/serve_stamp/", 13, "tools/watermark/serve_stamp"),
    ("tools/", 14, "tools/watermark"),
    ("tests/", 15, "tests"),
    ("bench/", 16, "bench"),
    ("fuzz/", 16, "fuzz"),
    ("examples/", 16, "examples"),
]

SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".inc")
SKIPPED_DIRS = {".git", "out"}
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


def layer_of(rel_path):
    """The (rank, name) of a path relative to the root, or None."""
    best = None
    for prefix, rank, name in LAYERS:
        if rel_path == prefix or rel_path.startswith(prefix):
            if best is None or len(prefix) > len(best[0]):
                best = (prefix, rank, name)
    return None if best is None else (best[1], best[2])


def include_roots(root):
    roots = [root, os.path.join(root, "tests")]
    platform = os.path.join(root, "platform")
    if os.path.isdir(platform):
        for lib in sorted(os.listdir(platform)):
            inc = os.path.join(platform, lib, "include")
            if os.path.isdir(inc):
                roots.append(inc)
    return roots


def resolve(root, roots, including_dir, name, quoted):
    """The root-relative path `name` resolves to, or None."""
    candidates = ([including_dir] if quoted else []) + roots
    for base in candidates:
        path = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(path):
            rel = os.path.relpath(path, root)
            if not rel.startswith(".."):
                return rel.replace(os.sep, "/")
    # Not found: judge it by the layer its path names, if any (an include
    # that does not resolve in this tree may still resolve in a build).
    if layer_of(name) is not None:
        return name
    return None


def source_files(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        # Build trees (anything holding a CMakeCache.txt) are not sources.
        dirnames[:] = sorted(
            d for d in dirnames
            if d not in SKIPPED_DIRS and not d.startswith("build") and
            not os.path.isfile(os.path.join(dirpath, d, "CMakeCache.txt")))
        for f in sorted(filenames):
            if f.endswith(SOURCE_SUFFIXES):
                rel = os.path.normpath(os.path.join(rel_dir, f))
                yield rel.replace(os.sep, "/")


def check(root):
    """Returns the list of messages, one per include that is not downward."""
    root = os.path.abspath(root)
    roots = include_roots(root)
    problems = []
    for rel in source_files(root):
        own = layer_of(rel)
        if own is None:
            continue
        path = os.path.join(root, rel)
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                name = m.group(1) or m.group(2)
                target = resolve(root, roots, os.path.dirname(path), name,
                                 m.group(1) is not None)
                if target is None:
                    continue
                theirs = layer_of(target)
                if theirs is None or theirs[1] == own[1]:
                    continue
                if theirs[0] > own[0]:
                    how = "above"
                elif theirs[0] == own[0]:
                    how = "beside"
                else:
                    continue
                problems.append("%s:%d: includes %s (layer %s %s layer %s)" %
                                (rel, number, name, theirs[1], how, own[1]))
    return problems


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    root = argv[1] if len(argv) > 1 else os.path.dirname(here)
    if not os.path.isdir(root):
        print("check_layers: no such folder: %s" % root, file=sys.stderr)
        return 2
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print("check_layers: %d include(s) of a layer not below their own" %
              len(problems))
        return 1
    print("check_layers: every include is of the file's own layer or below")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
