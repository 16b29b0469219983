#!/usr/bin/env python3
"""Checks the run paths of the command and the libraries.

An empty entry in a run path (a leading, doubled or trailing ':') makes the
loader search the current folder for every library the file needs, the
system's too: the program run in a folder of someone else's files could load
their libraries. Every entry must be an absolute folder or start with
$ORIGIN.

    run_paths.py FILE...   (exits 1 naming each file with a bad entry)
"""

import subprocess
import sys


def run_path_entries(path):
    """The entries of `path`'s RUNPATH and RPATH, as readelf shows them."""
    out = subprocess.run(["readelf", "-dW", path], capture_output=True,
                         text=True, check=True).stdout
    entries = []
    for line in out.splitlines():
        if "(RUNPATH)" in line or "(RPATH)" in line:
            value = line[line.index("[") + 1:line.rindex("]")]
            entries.extend(value.split(":"))
    return entries


def bad_entries(path):
    return [e for e in run_path_entries(path)
            if not (e.startswith("/") or e.startswith("$ORIGIN"))]


def check(paths):
    """Messages for the files among `paths` with a bad run-path entry."""
    problems = []
    for path in paths:
        bad = bad_entries(path)
        if bad:
            problems.append(f"{path}: run path entries {bad!r} search the "
                            "current folder")
    return problems


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    problems = check(sys.argv[1:])
    for p in problems:
        print(p)
    if problems:
        sys.exit(1)
    print(f"ok: {len(sys.argv) - 1} files, no run path searches the current "
          "folder")


if __name__ == "__main__":
    main()
