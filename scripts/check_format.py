#!/usr/bin/env python3
"""Fails when a C++ file of the tree is not formatted as clang-format formats it.

Checks, without changing anything, every .cc and .h file under ROOT that
git tracks or would track (not ignored), or every such file below ROOT
outside build trees when ROOT is not a git checkout, with the tree's
.clang-format: `clang-format --dry-run -Werror`, which names each file,
line and change it would make.

Usage: check_format.py [ROOT]   (ROOT defaults to the tree this script is in)
Exits 0 when every file is formatted, 1 when one is not, 2 when
clang-format cannot be run.
"""

import os
import shutil
import subprocess
import sys

SUFFIXES = (".cc", ".h")
# Files per clang-format run: few enough that a command line stays short.
BATCH = 64


def tracked_files(root):
    """The root-relative C++ files git knows of, or None outside a checkout."""
    try:
        out = subprocess.run(
            ["git", "-C", root, "ls-files", "-z", "--cached", "--others",
             "--exclude-standard", "--", "*.cc", "*.h"],
            capture_output=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    return sorted(p for p in out.decode("utf-8", "replace").split("\0")
                  if p.endswith(SUFFIXES))


def walked_files(root):
    found = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(
            d for d in dirnames
            if not d.startswith((".", "build")) and
            not os.path.isfile(os.path.join(dirpath, d, "CMakeCache.txt")))
        for f in filenames:
            if f.endswith(SUFFIXES):
                found.append(os.path.relpath(os.path.join(dirpath, f), root))
    return sorted(found)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.dirname(here))
    clang_format = shutil.which("clang-format")
    if clang_format is None:
        print("check_format: clang-format is not installed "
              "(scripts/install-deps installs it)", file=sys.stderr)
        return 2
    files = tracked_files(root)
    if files is None:
        files = walked_files(root)
    # A file git still lists but that is gone from the working tree (being
    # deleted) has nothing to check.
    files = [f for f in files if os.path.isfile(os.path.join(root, f))]
    failed = False
    for start in range(0, len(files), BATCH):
        batch = files[start:start + BATCH]
        result = subprocess.run(
            [clang_format, "--dry-run", "-Werror", "--style=file"] + batch,
            cwd=root)
        failed = failed or result.returncode != 0
    if failed:
        print("check_format: files above are not formatted; run "
              "clang-format -i on them")
        return 1
    print("check_format: %d files formatted" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
