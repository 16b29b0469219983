#!/usr/bin/env python3
"""Installs the build into a temporary prefix and builds against it.

`cmake --install` into a fresh folder; every installed header of the
component compiles on its own; examples/host builds once through
find_package(libwatermark) and once through pkg-config, and each build draws
a definition into a PNG that holds the watermark's pixels, the same pixels
as the installed `watermark render` draws. No installed run path makes the
loader search the current folder.

    install_test.py --build BUILD --source SOURCE [--cxxflags FLAGS]
"""

import argparse
import concurrent.futures
import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_pixels import count_coloured, read_png  # noqa: E402
import run_paths  # noqa: E402

DEFINITION = """[version]
number=2
[drawing]
numtext=1
text1=INSTALLED
size1=60
color1=200,30,30
bold1=true
textbasexy1=0,0
textxbasetype1=center
textybasetype1=center
"""
RED = (200, 30, 30)


def run(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        sys.exit(f"FAILED ({r.returncode}): {' '.join(cmd)}\n{r.stdout}\n{r.stderr}")
    return r.stdout


def check_png(path, reference, what):
    if count_coloured(path, RED) < 500:
        sys.exit(f"{what}: {path} holds no watermark")
    if read_png(path)[3] != read_png(reference)[3]:
        sys.exit(f"{what}: {path} differs from watermark render's picture")
    print(f"ok: {what}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--cxxflags", default="")
    args = ap.parse_args()

    tmp = tempfile.mkdtemp(prefix="wm-install-")
    try:
        prefix = os.path.join(tmp, "prefix")
        run(["cmake", "--install", args.build, "--prefix", prefix])
        pcdir = glob.glob(os.path.join(prefix, "lib*", "**", "pkgconfig"),
                          recursive=True)
        plugin = glob.glob(os.path.join(prefix, "lib*", "**", "libwatermark.so.*"),
                           recursive=True)
        if not pcdir or not plugin:
            sys.exit(f"no pkg-config folder or plug-in under {prefix}")
        include = os.path.join(prefix, "include", "libwatermark")

        # What the loader reads: no run path searches the current folder.
        installed = [os.path.join(prefix, "bin", "watermark")] + sorted(
            p for p in glob.glob(os.path.join(prefix, "lib*", "**", "*.so*"),
                                 recursive=True) if not os.path.islink(p))
        problems = run_paths.check(installed)
        if problems:
            sys.exit("\n".join(problems))
        print(f"ok: run paths of {len(installed)} installed files")

        # Each installed header compiles alone, with nothing but the
        # installed folder: none includes a header left out of the public
        # set (key_table.h, byte_search.h) or needs another included first.
        cxx = os.environ.get("CXX", "c++")
        headers = sorted(glob.glob(os.path.join(include, "**", "*.h"),
                                   recursive=True))
        private = [h for h in headers if os.path.basename(h) in
                   ("key_table.h", "byte_search.h", "sections.h")]
        if private or not headers:
            sys.exit(f"installed headers: {len(headers)}, private among them: "
                     f"{private}")
        def compile_alone(header):
            # `-x c++ -` reads the one line from standard input.
            name = os.path.relpath(header, include)
            r = subprocess.run([cxx, "-std=c++17", "-fsyntax-only", "-Wall",
                                "-Wextra", "-Werror", "-I", include, "-x",
                                "c++", "-"], input=f'#include "{name}"\n',
                               capture_output=True, text=True)
            return None if r.returncode == 0 else f"{name}:\n{r.stderr}"
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
            failed = [f for f in pool.map(compile_alone, headers) if f]
        if failed:
            sys.exit("installed headers that do not compile alone:\n" +
                     "\n".join(failed))
        print(f"ok: each of the {len(headers)} installed headers compiles alone")

        definition = os.path.join(tmp, "installed.ini")
        with open(definition, "w") as f:
            f.write(DEFINITION)
        reference = os.path.join(tmp, "reference.png")
        elsewhere = os.path.join(tmp, "cwd")
        os.mkdir(elsewhere)
        run([os.path.join(prefix, "bin", "watermark"), "render", definition,
             "--size", "1280x720", "-o", reference], cwd=elsewhere)

        env = dict(os.environ)
        env.pop("LD_LIBRARY_PATH", None)

        # find_package
        host_build = os.path.join(tmp, "host-cmake")
        run(["cmake", "-S", os.path.join(args.source, "examples", "host"),
             "-B", host_build, f"-DCMAKE_PREFIX_PATH={prefix}",
             f"-DCMAKE_CXX_FLAGS={args.cxxflags}"], env=env)
        run(["cmake", "--build", host_build], env=env)
        with open(os.path.join(host_build, "plugin-path")) as f:
            cmake_plugin = f.read().strip()
        out = os.path.join(tmp, "cmake.png")
        run([os.path.join(host_build, "watermark-host"), cmake_plugin, definition, out],
            cwd=elsewhere, env=env)
        check_png(out, reference, "examples/host through find_package")

        # pkg-config
        host_make = os.path.join(tmp, "host-make")
        shutil.copytree(os.path.join(args.source, "examples", "host"), host_make)
        env_pc = dict(env, PKG_CONFIG_PATH=pcdir[0])
        for module in ("libwatermark", "libwatermark-kestk"):
            flags = run(["pkg-config", "--cflags", "--libs", module], env=env_pc)
            flags += run(["pkg-config", "--variable=plugin", module], env=env_pc)
            for flag in flags.split():
                path = flag[2:] if flag[:2] in ("-I", "-L") else flag
                if path.startswith("/") and os.path.normpath(path) != path:
                    sys.exit(f"pkg-config {module} prints {path}, not a "
                             f"plain path")
        print("ok: pkg-config prints plain paths")
        pc_plugin = run(["pkg-config", "--variable=plugin", "libwatermark"],
                        env=env_pc).strip()
        run(["make", "-C", host_make, f"CXXFLAGS=-O1 {args.cxxflags}"], env=env_pc)
        out = os.path.join(tmp, "pkgconfig.png")
        run([os.path.join(host_make, "watermark-host"), pc_plugin, definition, out],
            cwd=elsewhere, env=env)
        check_png(out, reference, "examples/host through pkg-config")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
