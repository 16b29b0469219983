#!/usr/bin/env python3
"""Builds the Debian packages and tries them as a Debian user would.

    package_test.py build --source SOURCE --out OUT
        scripts/build-package into OUT (kept between runs: a second build
        only rebuilds what changed), then the packages' control fields and
        file lists: which package holds what, the run-time dependencies
        each declares, nothing but tracked files of examples/.
    package_test.py lintian --out OUT
        lintian on every package: no error, no warning (overrides, each with
        its reason, are in debian/*.lintian-overrides).
    package_test.py install --out OUT
        installs the packages into a fresh root (dpkg --root), runs the
        command from another folder (render, stamp through the PDF module,
        --version naming the installed plug-in), reads the installed manual
        pages, and removes the packages again: no file may be left behind.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_pixels import read_png  # noqa: E402

RUNTIME, DEV, COMMAND = "libwatermark0.1", "libwatermark-dev", "watermark"

# What each package must declare it needs (read off the binaries by
# dpkg-shlibdeps, the fonts named in debian/control).
DEPENDS = {
    RUNTIME: ["libcairo2", "libpango-1.0-0", "libpangocairo-1.0-0",
              "libpng16-16", "libjpeg62-turbo", "libcurl4", "fontconfig",
              "fonts-dejavu-core"],
    DEV: [RUNTIME],
    COMMAND: [RUNTIME, "libqpdf29", "libmicrohttpd12"],
}
# (package, part of a path it must hold, part of a path it must not hold)
CONTENTS = [
    (RUNTIME, "/libwatermark.so.0.1", "/include/"),
    (RUNTIME, "/libkestk.so.0.1", "/pkgconfig/"),
    (RUNTIME, "/libwatermark/0.1/libkestk_http.so", "/bin/"),
    (DEV, "./usr/include/libwatermark/kestk/world.h", "/libkestk.so.0.1"),
    (DEV, "./usr/include/libwatermark/watermark/host/view.h", "/bin/"),
    (DEV, "/libwatermark/libkestk.so", "key_table.h"),
    (DEV, "/cmake/libwatermark/libwatermarkConfig.cmake", "byte_search.h"),
    (DEV, "/pkgconfig/libwatermark.pc", "/share/man/"),
    (DEV, "./usr/share/doc/libwatermark-dev/examples/host/main.cc",
     "watermark-host"),
    (COMMAND, "./usr/bin/watermark", "/include/"),
    (COMMAND, "/libwatermark/0.1/libwatermark_pdf.so", "/libwatermark.so"),
    (COMMAND, "./usr/share/man/man1/watermark-stamp.1.gz", "LICENSE"),
    (COMMAND, "./usr/share/bash-completion/completions/watermark", "/host/"),
    (COMMAND, "./usr/share/zsh/vendor-completions/_watermark", "/include/"),
    (COMMAND, "./usr/share/watermark/examples/confidential.ini", ".so.0.1"),
]


def run(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        sys.exit(f"FAILED ({r.returncode}): {' '.join(cmd)}\n{r.stdout}\n{r.stderr}")
    return r.stdout


def debs(out):
    found = {}
    for deb in glob.glob(os.path.join(out, "*.deb")):
        found[os.path.basename(deb).split("_")[0]] = deb
    if set(found) != {RUNTIME, DEV, COMMAND}:
        sys.exit(f"{out} holds {sorted(found)}, not the three packages")
    return found


def listing(deb):
    lines = run(["dpkg-deb", "-c", deb]).splitlines()
    # "perms owner size date time PATH[ -> TARGET]"
    return [line.split(None, 5)[5].split(" -> ")[0] for line in lines]


def build(args):
    script = os.path.join(args.source, "scripts", "build-package")
    run([script, args.out])
    packages = debs(args.out)
    for package, needed in DEPENDS.items():
        depends = run(["dpkg-deb", "-f", packages[package], "Depends"])
        names = [d.strip().split(" ")[0]
                 for d in depends.replace("|", ",").split(",")]
        missing = [d for d in needed if d not in names]
        if missing:
            sys.exit(f"{package}: Depends lacks {missing}: {depends}")
    print("ok: each package declares what it needs")
    files = {p: listing(d) for p, d in packages.items()}
    for package, wanted, unwanted in CONTENTS:
        if not any(wanted in f for f in files[package]):
            sys.exit(f"{package} lacks {wanted}")
        if any(unwanted in f for f in files[package]):
            sys.exit(f"{package} holds {unwanted}: "
                     f"{[f for f in files[package] if unwanted in f]}")
    # Every shipped example is a tracked file of examples/.
    tracked = set(run(["git", "-C", args.source, "ls-files", "examples"])
                  .split())
    for package, paths in files.items():
        for path in paths:
            for folder in ("./usr/share/watermark/examples/",
                           "./usr/share/doc/libwatermark-dev/examples/"):
                if path.startswith(folder) and not path.endswith("/"):
                    name = "examples/" + path[len(folder):]
                    if name not in tracked:
                        sys.exit(f"{package} ships {path}, no tracked file")
    print("ok: each package holds its files, and only tracked examples")


def lintian(args):
    if shutil.which("lintian") is None:
        print("lintian is not installed (scripts/install-deps installs it)")
        return
    out = subprocess.run(["lintian", "--fail-on", "error,warning",
                          *sorted(debs(args.out).values())],
                         capture_output=True, text=True)
    print(out.stdout, out.stderr)
    if out.returncode != 0:
        sys.exit("lintian found errors or warnings")
    print("ok: lintian finds no error and no warning")


def installed_files(root):
    """Every file and link under `root` but dpkg's own records."""
    left = []
    for folder, dirs, names in os.walk(root):
        rel = os.path.relpath(folder, root)
        if rel == os.path.join("var", "lib", "dpkg") or rel.startswith(
                os.path.join("var", "lib", "dpkg") + os.sep):
            continue
        left.extend(os.path.join(rel, n) for n in names)
        left.extend(os.path.join(rel, d) for d in dirs
                    if os.path.islink(os.path.join(folder, d)))
    return left


def install(args):
    packages = debs(args.out)
    tmp = tempfile.mkdtemp(prefix="wm-package-")
    try:
        root = os.path.join(tmp, "root")
        for folder in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(root, "var", "lib", "dpkg", folder))
        open(os.path.join(root, "var", "lib", "dpkg", "status"), "w").close()
        # The packages' dependencies are the machine's, not the fresh
        # root's: the command runs with the machine's libraries.
        dpkg = ["dpkg", f"--root={root}", "--log=/dev/null", "--force-depends"]
        if os.geteuid() != 0:
            dpkg.append("--force-not-root")
        run(dpkg + ["-i", packages[RUNTIME], packages[DEV], packages[COMMAND]])
        usr = os.path.join(root, "usr")
        command = os.path.join(usr, "bin", "watermark")

        elsewhere = os.path.join(tmp, "cwd")
        os.mkdir(elsewhere)
        env = dict(os.environ)
        env.pop("LD_LIBRARY_PATH", None)
        version = run([command, "--version"], cwd=elsewhere, env=env)
        if root not in version:
            sys.exit(f"the installed command uses another plug-in: {version}")
        out = os.path.join(elsewhere, "out.png")
        run([command, "render", "--size", "320x180", "--time",
             "2024-03-01T10:30:00", "--user", "ada", "-o", out],
            cwd=elsewhere, env=env)
        width, height, _, rows = read_png(out)
        if (width, height) != (320, 180) or len(set(rows)) < 10:
            sys.exit(f"the installed command drew {width}x{height}, nothing on it")
        print("ok: the installed command renders the bundled example from "
              "another folder")

        document = os.path.join(elsewhere, "in.pdf")
        stamped = os.path.join(elsewhere, "stamped.pdf")
        run([command, "render", "--size", "320x180", "-o", document],
            cwd=elsewhere, env=env)
        run([command, "stamp", os.path.join(usr, "share", "watermark",
                                            "examples", "confidential.ini"),
             document, "-o", stamped], cwd=elsewhere, env=env)
        with open(stamped, "rb") as f:
            if f.read(5) != b"%PDF-":
                sys.exit("the installed command's stamped PDF is no PDF")
        print("ok: the installed command stamps a PDF through its module")

        mandir = os.path.join(usr, "share", "man")
        pages = sorted(glob.glob(os.path.join(mandir, "man1", "*.1.gz")))
        names = [os.path.basename(p)[:-len(".1.gz")] for p in pages]
        if "watermark" not in names or "watermark-stamp" not in names:
            sys.exit(f"manual pages installed: {names}")
        man_env = dict(env, MANWIDTH="80", LC_ALL="C.UTF-8")
        for page, name in zip(pages, names):
            # --warnings: groff's complaints about the page's markup.
            r = subprocess.run(["man", "--warnings", "-l", page], env=man_env,
                               capture_output=True, text=True)
            if (r.returncode != 0 or r.stderr or name.upper() not in r.stdout
                    or "EXIT STATUS" not in r.stdout):
                sys.exit(f"man -l {page} shows:\n{r.stdout}\n{r.stderr}")
        text = run(["man", "-M", mandir, "watermark-stamp"], env=man_env)
        if "--out-dir" not in text:
            sys.exit(f"man watermark-stamp shows:\n{text}")
        print(f"ok: {len(pages)} manual pages read, man watermark-stamp works")

        run(dpkg + ["--purge", COMMAND, DEV, RUNTIME])
        left = installed_files(root)
        if left:
            sys.exit(f"removing the packages left {sorted(left)}")
        print("ok: removing the packages leaves no file behind")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("step", choices=["build", "lintian", "install"])
    ap.add_argument("--source")
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    args.out = os.path.abspath(args.out)
    {"build": build, "lintian": lintian, "install": install}[args.step](args)


if __name__ == "__main__":
    main()
