#!/usr/bin/env python3
"""Runs the shell blocks of README.md's "Integrate" section as written.

The blocks run one after another in one bash (-e: the first failing
command fails the test) from a scratch copy of the tree's examples/, beside
a link `build` to the build under test, with PREFIX replaced by a fresh
folder: the commands a reader copies must work as they stand. The two
pictures the blocks' hosts draw must be PNGs.

    readme_blocks_test.py --build BUILD --source SOURCE
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile


def integrate_blocks(readme):
    """The ```sh blocks of the "## Integrate" section, in order."""
    with open(readme) as f:
        text = f.read()
    start = text.index("\n## Integrate\n")
    end = text.find("\n## ", start + 1)
    section = text[start:end if end != -1 else len(text)]
    return re.findall(r"^```sh\n(.*?)^```", section, re.S | re.M)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--source", required=True)
    args = ap.parse_args()
    blocks = integrate_blocks(os.path.join(args.source, "README.md"))
    if len(blocks) < 2:
        sys.exit(f"README's Integrate section has {len(blocks)} sh blocks")

    tmp = tempfile.mkdtemp(prefix="wm-readme-")
    try:
        prefix = os.path.join(tmp, "prefix")
        tree = os.path.join(tmp, "tree")
        os.mkdir(tree)
        shutil.copytree(os.path.join(args.source, "examples"),
                        os.path.join(tree, "examples"))
        os.symlink(os.path.abspath(args.build), os.path.join(tree, "build"))
        # PREFIX as a word of its own (not CMAKE_PREFIX_PATH's).
        script = "\n".join(
            re.sub(r"(?<![A-Za-z_])PREFIX(?![A-Za-z_])", prefix, b)
            for b in blocks)
        env = {k: v for k, v in os.environ.items()
               if k not in ("LD_LIBRARY_PATH", "PKG_CONFIG_PATH")}
        r = subprocess.run(["bash", "-euo", "pipefail", "-x", "-c", script],
                           cwd=tree, env=env, capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit(f"README's blocks failed ({r.returncode}):\n{r.stdout}\n"
                     f"{r.stderr}")
        for picture in ("cmake.png", "pkg-config.png"):
            path = os.path.join(tree, picture)
            with open(path, "rb") as f:
                if f.read(8) != b"\x89PNG\r\n\x1a\n":
                    sys.exit(f"{picture} is no PNG")
        print(f"ok: README's {len(blocks)} Integrate blocks run as written")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
