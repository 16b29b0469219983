#!/usr/bin/env python3
"""Builds the Debian package and tries it in a fresh root.

cpack makes the package from the build; its control fields must declare the
run-time dependencies (cairo, Pango, libpng, libjpeg, libcurl, qpdf, fonts),
its files the command, the plug-in, the modules, the headers and the CMake
and pkg-config files; unpacked into an empty root, its command renders the
bundled example from any folder and stamps a PDF (through the PDF module).

    package_test.py --build BUILD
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

DEPENDS = ["libcairo2", "libpango-1.0-0", "libpangocairo-1.0-0", "libpng16-16",
           "libjpeg62-turbo", "libcurl4", "libqpdf29", "fontconfig",
           "fonts-dejavu-core"]
FILES = ["./usr/bin/watermark", "/libwatermark.so.", "/libkestk.so.",
         "/libkestk_http.so", "/libwatermark_pdf.so",
         "./usr/include/libwatermark/kestk/world.h",
         "./usr/include/libwatermark/watermark/host/view.h",
         "/cmake/libwatermark/libwatermarkConfig.cmake",
         "/pkgconfig/libwatermark.pc",
         "./usr/share/watermark/examples/confidential.ini",
         "./usr/share/doc/libwatermark/LICENSE"]


def run(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        sys.exit(f"FAILED ({r.returncode}): {' '.join(cmd)}\n{r.stdout}\n{r.stderr}")
    return r.stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    args = ap.parse_args()
    tmp = tempfile.mkdtemp(prefix="wm-package-")
    try:
        run(["cpack", "-G", "DEB", "--config",
             os.path.join(os.path.abspath(args.build), "CPackConfig.cmake"),
             "-B", tmp])
        debs = glob.glob(os.path.join(tmp, "libwatermark_*.deb"))
        if len(debs) != 1:
            sys.exit(f"cpack made {debs}")
        deb = debs[0]

        depends = run(["dpkg-deb", "-f", deb, "Depends"])
        names = [d.strip().split(" ")[0] for d in depends.replace("|", ",").split(",")]
        missing = [d for d in DEPENDS if d not in names]
        if missing:
            sys.exit(f"Depends lacks {missing}: {depends}")
        print(f"ok: Depends: {depends.strip()}")

        listing = run(["dpkg-deb", "-c", deb])
        missing = [f for f in FILES if f not in listing]
        if missing:
            sys.exit(f"package lacks {missing}")
        print("ok: the package holds the command, libraries, headers and packages")

        root = os.path.join(tmp, "root")
        run(["dpkg", "-x", deb, root])
        elsewhere = os.path.join(tmp, "cwd")
        os.mkdir(elsewhere)
        env = dict(os.environ)
        env.pop("LD_LIBRARY_PATH", None)
        out = os.path.join(elsewhere, "out.png")
        run([os.path.join(root, "usr", "bin", "watermark"), "render",
             "--size", "320x180", "--time", "2024-03-01T10:30:00",
             "--user", "ada", "-o", out], cwd=elsewhere, env=env)
        width, height, _, rows = read_png(out)
        if (width, height) != (320, 180) or len(set(rows)) < 10:
            sys.exit(f"unpacked command drew {width}x{height}, nothing on it")
        version = run([os.path.join(root, "usr", "bin", "watermark"), "--version"],
                      cwd=elsewhere, env=env)
        if root not in version:
            sys.exit(f"the unpacked command uses another plug-in: {version}")
        print("ok: the unpacked command renders the bundled example from any folder")

        document = os.path.join(elsewhere, "in.pdf")
        stamped = os.path.join(elsewhere, "stamped.pdf")
        run([os.path.join(root, "usr", "bin", "watermark"), "render",
             "--size", "320x180", "-o", document], cwd=elsewhere, env=env)
        run([os.path.join(root, "usr", "bin", "watermark"), "stamp",
             os.path.join(root, "usr", "share", "watermark", "examples",
                          "confidential.ini"), document, "-o", stamped],
            cwd=elsewhere, env=env)
        with open(stamped, "rb") as f:
            if not f.read(5) == b"%PDF-":
                sys.exit("the unpacked command's stamped PDF is no PDF")
        print("ok: the unpacked command stamps a PDF")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
