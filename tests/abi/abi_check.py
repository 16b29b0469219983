#!/usr/bin/env python3
"""Compares the ABI of the built libraries with the committed baseline.

For the plug-in and each platform library, abidw (abigail-tools) writes the
ABI that the installed, public headers reach (--headers-dir,
--drop-private-types, --exported-interfaces-only), and abidiff compares it
with baseline/libNAME.abi.gz. A change that breaks the ABI (a function
removed, a type's layout changed...) fails, unless the soname changed with
it: a new soname is how an incompatible release says so, and then the
baseline is refreshed. Functions and variables added pass (abidiff
--no-added-syms); any other change reported fails, as abidiff's own
"incompatible" covers only removed symbols, not a type whose size or
members changed under a function that stays.

    abi_check.py --build BUILD            check (make test runs this)
    abi_check.py --build BUILD --update   write the baseline anew from BUILD

Refreshing the baseline on purpose: after a release that adds to the
interface, or with a new soname (CMakeLists.txt's project() version, minor
part while the major is 0), build the plain RelWithDebInfo build (`make
test` does) and run `tests/abi/abi_check.py --build build --update`, then
commit tests/abi/baseline/ with the change that made it necessary. The
build must carry debug information: the check reads the types from it.
"""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

LIBRARIES = ["watermark", "kestk", "kestg", "dom", "kestkutils"]
BASELINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "baseline")
# abidiff's exit status bits.
ABI_CHANGE, ABI_INCOMPATIBLE = 4, 8


def run(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        sys.exit(f"FAILED ({r.returncode}): {' '.join(cmd)}\n{r.stdout}\n{r.stderr}")
    return r.stdout


def soname(path):
    for line in run(["readelf", "-dW", path]).splitlines():
        if "(SONAME)" in line:
            return line[line.index("[") + 1:line.rindex("]")]
    return ""


def abi_of(library, headers):
    """The ABI XML of `library` as the public headers under `headers` see it."""
    return run(["abidw", "--headers-dir", headers, "--drop-private-types",
                "--exported-interfaces-only", "--drop-undefined-syms",
                "--no-corpus-path", "--no-comp-dir-path", "--no-show-locs",
                "--type-id-style", "hash", library])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--update", action="store_true")
    args = ap.parse_args()
    tmp = tempfile.mkdtemp(prefix="wm-abi-")
    try:
        # The public headers are the installed ones.
        prefix = os.path.join(tmp, "prefix")
        run(["cmake", "--install", args.build, "--prefix", prefix])
        headers = os.path.join(prefix, "include", "libwatermark")
        broken = []
        for name in LIBRARIES:
            library = os.path.realpath(
                os.path.join(args.build, "lib", f"lib{name}.so"))
            current = abi_of(library, headers)
            stored = os.path.join(BASELINE, f"lib{name}.abi.gz")
            if args.update:
                os.makedirs(BASELINE, exist_ok=True)
                # No time stamp or name in the archive: the same ABI gives
                # the same file.
                with open(stored, "wb") as raw:
                    with gzip.GzipFile(fileobj=raw, mode="wb", mtime=0,
                                       filename="") as f:
                        f.write(current.encode())
                print(f"wrote {stored}")
                continue
            if not os.path.exists(stored):
                sys.exit(f"no baseline {stored}: run {sys.argv[0]} --update")
            old = os.path.join(tmp, f"lib{name}.old.abi")
            new = os.path.join(tmp, f"lib{name}.new.abi")
            with gzip.open(stored, "rt") as f, open(old, "w") as out:
                out.write(f.read())
            with open(new, "w") as out:
                out.write(current)
            r = subprocess.run(["abidiff", "--no-show-locs", "--no-added-syms",
                                old, new], capture_output=True, text=True)
            if r.returncode & ~(ABI_CHANGE | ABI_INCOMPATIBLE):
                sys.exit(f"abidiff failed ({r.returncode}) on lib{name}:\n"
                         f"{r.stdout}{r.stderr}")
            if r.returncode == 0:
                print(f"ok: lib{name} keeps its ABI")
                continue
            with open(old) as f:
                old_soname = re.search(r"soname='([^']*)'", f.read())
            if old_soname and old_soname.group(1) == soname(library):
                broken.append(f"lib{name} ({soname(library)}):\n{r.stdout}")
            else:
                print(f"lib{name}: changed with a new soname "
                      f"{soname(library)}: refresh the baseline")
        if broken:
            sys.exit("ABI broken without a new soname (tests/abi/abi_check.py "
                     "says how to refresh the baseline on purpose):\n\n" +
                     "\n".join(broken))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
