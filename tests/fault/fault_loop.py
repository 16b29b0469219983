#!/usr/bin/env python3
"""Runs the `watermark` command's main paths again and again with one system
call made to fail in each run (tests/fault/fault_shim.cc, preloaded), and
checks what every run must do whatever fails:

- end by itself (within a time bound), with status 0, 1 or 2, never by a
  signal or a sanitizer's report;
- on 1 or 2, say why on standard error, and leave no output file and
  nothing in the temporary folder;
- on 0 (the failure was one the command could do without), leave a whole
  output.

Each path is run once to count its calls of each kind; then every call
number up to --full is failed in turn, and beyond that a sample of them
(--samples per kind, spread over the whole run, the same each time for one
--seed). Prints one line per failing run and a closing count; exits 1 when
any run failed.
"""

import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

KINDS = ["alloc", "open", "write", "write-eio", "read", "thread"]
# The counter each kind is counted by.
COUNTER = {"write-eio": "write"}
TIME_BOUND = 90  # seconds: every wait of the command ends well before

SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                   "runtime error:", "ThreadSanitizer", "Sanitizer CHECK")


def minimal_pdf(pages=2):
    """A small valid PDF of `pages` A4 pages of text, with its xref."""
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None,
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for i in range(pages):
        content = "BT /F1 24 Tf 72 720 Td (Page %d) Tj ET" % (i + 1)
        objects.append("<< /Length %d >>\nstream\n%s\nendstream" %
                       (len(content), content))
        content_ref = len(objects)
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
                       "/Resources << /Font << /F1 3 0 R >> >> "
                       "/Contents %d 0 R >>" % content_ref)
        kids.append("%d 0 R" % len(objects))
    objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids),
                                                             pages)
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body.encode())
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    return out


def whole_png(data):
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        return "not a PNG"
    at, idat = 8, b""
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if at + 12 + length > len(data):
            return "a chunk is cut"
        if kind == b"IDAT":
            idat += data[at + 8:at + 8 + length]
        if kind == b"IEND":
            try:
                zlib.decompress(idat)
            except zlib.error as e:
                return "its pixels do not inflate: %s" % e
            return None
        at += 12 + length
    return "no IEND"


def whole_pdf(data):
    if not data.startswith(b"%PDF-"):
        return "not a PDF"
    if b"%%EOF" not in data[-64:]:
        return "no %%EOF at the end"
    if shutil.which("qpdf"):
        with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
            f.write(data)
            f.flush()
            check = subprocess.run(["qpdf", "--check", f.name],
                                   capture_output=True, text=True)
            if check.returncode not in (0, 3):  # 3: warnings only
                return "qpdf --check: " + check.stdout[-200:] + check.stderr[-200:]
    return None


def whole_jpeg(data):
    if not data.startswith(b"\xff\xd8"):
        return "not a JPEG"
    if not data.rstrip(b"\0").endswith(b"\xff\xd9"):
        return "no end of image"
    return None


CHECKERS = {".png": whole_png, ".pdf": whole_pdf, ".jpg": whole_jpeg}


class Path:
    """One main path: the arguments, in a folder of its own, and the file
    it writes (None: it writes only to standard output)."""

    def __init__(self, name, args, output, findings_out=False):
        self.name = name
        self.args = args
        self.output = output
        self.findings_out = findings_out


def paths(source):
    examples = os.path.join(source, "examples")
    stamp_ini = os.path.join(source, "tests/tools/stamp/data/stamp.ini")
    fixed = ["--user", "ada", "--time", "2024-03-01T10:30:00"]
    return [
        # A live component, the definition fetched by the loader and an
        # image loaded and drawn: the viewer's own path.
        Path("render", ["render", os.path.join(examples, "confidential.ini"),
                        "--size", "480x270", "--dpi", "24", "-o", "out.png"]
             + fixed, "out.png"),
        Path("render-pdf", ["render", os.path.join(examples, "logo.ini"),
                            "--print", "--size", "595x842", "--dpi", "72",
                            "-o", "out.pdf"] + fixed, "out.pdf"),
        Path("lint", ["lint", os.path.join(examples, "confidential.ini")],
             None, findings_out=True),
        Path("stamp-pdf", ["stamp", stamp_ini, "in.pdf"] + fixed,
             "in-stamped.pdf"),
        Path("stamp-picture", ["stamp", stamp_ini, "in.jpg"] + fixed,
             "in-stamped.jpg"),
    ]


class Runner:
    def __init__(self, command, shim, source, work, sanitized):
        self.command = command
        self.shim = shim
        self.source = source
        self.work = work
        self.sanitized = sanitized
        # In a sanitized build the sanitizer's runtime is preloaded first:
        # a library loaded before it starts it before the C++ library is
        # there, and its interceptors of C++ then have nothing to call.
        # Its allocator then serves every allocation, so allocations
        # cannot be failed there (the plain build fails them).
        self.runtime = sanitizer_runtime(command) if sanitized else None
        self.runs = 0
        self.fired = 0
        self.failures = []

    def environment(self, fault, counts, log, temp):
        env = dict(os.environ)
        for name in ("WM_FAULT", "WM_FAULT_READ_PATH", "WM_FAULT_READ_AFTER"):
            env.pop(name, None)
        preload = self.shim
        if self.runtime:
            preload = self.runtime + ":" + preload
        if env.get("LD_PRELOAD"):
            preload += ":" + env["LD_PRELOAD"]
        env["LD_PRELOAD"] = preload
        env["TMPDIR"] = temp
        env["WM_FAULT_COUNTS"] = counts
        env["WM_FAULT_LOG"] = log
        if fault:
            env["WM_FAULT"] = fault
        env["ASAN_OPTIONS"] = ":".join(
            filter(None, [env.get("ASAN_OPTIONS"), "verify_asan_link_order=0",
                          "exitcode=86"]))
        env["UBSAN_OPTIONS"] = ":".join(
            filter(None, [env.get("UBSAN_OPTIONS"), "print_stacktrace=1",
                          "exitcode=87"]))
        supp = os.path.join(self.source, "tests/lsan.supp")
        env["LSAN_OPTIONS"] = "suppressions=" + supp
        return env

    def prepare(self, path):
        folder = tempfile.mkdtemp(prefix=path.name + "-", dir=self.work)
        temp = os.path.join(folder, "tmp")
        os.mkdir(temp)
        with open(os.path.join(folder, "in.pdf"), "wb") as f:
            f.write(minimal_pdf())
        shutil.copy(os.path.join(self.source, "tests/data/images/baseline.jpg"),
                    os.path.join(folder, "in.jpg"))
        return folder, temp

    def run(self, path, fault):
        folder, temp = self.prepare(path)
        counts = os.path.join(folder, "counts")
        log = os.path.join(folder, "fault.log")
        env = self.environment(fault, counts, log, temp)
        start = time.monotonic()
        try:
            done = subprocess.run([self.command] + path.args, cwd=folder,
                                  env=env, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=TIME_BOUND)
            status, err = done.returncode, done.stderr.decode(errors="replace")
            out = done.stdout.decode(errors="replace")
        except subprocess.TimeoutExpired as e:
            status = None
            err = (e.stderr or b"").decode(errors="replace")
            out = ""
        seconds = time.monotonic() - start
        tallies = {}
        fired = False
        if os.path.exists(counts):
            with open(counts) as f:
                for line in f:
                    fields = dict(item.split("=") for item in line.split()[1:])
                    fired = fired or fields.get("fired") == "1"
                    for key, value in fields.items():
                        tallies[key] = max(tallies.get(key, 0), int(value))
        problem = self.judge(path, folder, temp, status, err, out)
        where = ""
        if problem and os.path.exists(log):
            with open(log) as f:
                where = f.read()[-3000:]
        if problem:
            with open(os.path.join(folder, "stderr.txt"), "w") as f:
                f.write(err)
        else:
            shutil.rmtree(folder, ignore_errors=True)
        return problem, tallies, fired, seconds, err, where, folder

    def judge(self, path, folder, temp, status, err, out):
        if status is None:
            return "did not end within %d s" % TIME_BOUND
        if status < 0:
            return "ended by signal %d" % -status
        for mark in SANITIZER_MARKS:
            if mark in err:
                return "a sanitizer reported: " + mark
        if status not in (0, 1, 2):
            return "exit status %d" % status
        left = os.listdir(temp)
        if left:
            return "left in the temporary folder: %s" % left
        output = os.path.join(folder, path.output) if path.output else None
        if status == 0:
            if output:
                if not os.path.exists(output):
                    return "succeeded without writing " + path.output
                with open(output, "rb") as f:
                    data = f.read()
                problem = CHECKERS[os.path.splitext(output)[1]](data)
                if problem:
                    return "succeeded with a broken output: " + problem
            return None
        # lint reports what it cannot check as findings, on standard output
        if not err.strip() and not (path.findings_out and out.strip()):
            return "exit status %d without a message" % status
        if output and os.path.exists(output):
            return "failed (%d) and left %s" % (status, path.output)
        stray = [n for n in os.listdir(folder)
                 if n not in ("in.pdf", "in.jpg", "tmp", "counts", "fault.log",
                              "stderr.txt")]
        if stray:
            return "failed (%d) and left %s" % (status, stray)
        return None


def cut_reads(runner):
    """Every command on a definition whose reading fails part way (at its
    start, after a line, one byte before its end): each must fail with exit
    2 and say it cannot read, and write nothing. Returns the failures."""
    source = os.path.join(runner.source, "examples", "confidential.ini")
    with open(source, "rb") as f:
        size = len(f.read())
    commands = [
        ["render", "def.ini", "-o", "out.png"],
        ["render", "def.ini", "--print", "-o", "out.pdf"],
        ["models", "def.ini"],
        ["fill", "def.ini", "-o", "out.ini"],
        ["migrate", "def.ini", "-o", "out.ini"],
        ["lint", "def.ini"],
        ["check", "def.ini"],
        ["stamp", "def.ini", "in.jpg"],
    ]
    failures = []
    runs = 0
    for args in commands:
        for after in (0, 100, size - 1):
            folder, temp = runner.prepare(Path("cut", [], None))
            shutil.copy(source, os.path.join(folder, "def.ini"))
            shutil.copy(os.path.join(runner.source, "examples", "logo.png"),
                        os.path.join(folder, "logo.png"))
            env = runner.environment(None, os.path.join(folder, "counts"),
                                     os.path.join(folder, "fault.log"), temp)
            env["WM_FAULT_READ_PATH"] = "/def.ini"
            env["WM_FAULT_READ_AFTER"] = str(after)
            done = subprocess.run([runner.command] + args, cwd=folder, env=env,
                                  stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=TIME_BOUND)
            runs += 1
            err = done.stderr.decode(errors="replace")
            left = sorted(set(os.listdir(folder)) -
                          {"def.ini", "logo.png", "in.pdf", "in.jpg", "tmp",
                           "counts", "fault.log"}) + os.listdir(temp)
            what = "%s cut after %d bytes" % (" ".join(args), after)
            if done.returncode != 2 or "cannot read" not in err or left:
                failures.append("%s: exit %d, left %s\n%s" % (
                    what, done.returncode, left, err[-500:]))
            else:
                shutil.rmtree(folder, ignore_errors=True)
    return runs, failures


def choose(count, full, samples, rng):
    """Call numbers to fail: all up to `full`, else the first few and a
    sample of the rest."""
    if count <= full:
        return list(range(1, count + 1))
    head = list(range(1, min(full, 8) + 1))
    rest = rng.sample(range(len(head) + 1, count + 1),
                      min(samples, count - len(head)))
    return head + sorted(rest)


def sanitizer_runtime(command):
    """The path of the AddressSanitizer runtime that `command` loads, or
    None."""
    listed = subprocess.run(["ldd", command], capture_output=True,
                            text=True).stdout
    for line in listed.splitlines():
        parts = line.split()
        if parts and parts[0].startswith("libasan") and len(parts) >= 3:
            return parts[2]
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--command", required=True)
    parser.add_argument("--shim", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--path", action="append",
                        help="run only this path (repeatable)")
    parser.add_argument("--kind", action="append", choices=KINDS,
                        help="fail only this kind of call (repeatable)")
    parser.add_argument("--full", type=int, default=40,
                        help="fail every call when a run makes at most this "
                        "many of a kind")
    parser.add_argument("--samples", type=int, default=30,
                        help="calls failed of a kind beyond --full")
    parser.add_argument("--seed", type=int,
                        default=int(os.environ.get("WM_FAULT_SEED", "22")))
    parser.add_argument("--sanitized", action="store_true")
    parser.add_argument("--cut-reads", action="store_true",
                        help="instead: every command on a definition whose "
                        "reading fails part way")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="wm-fault-")
    runner = Runner(os.path.abspath(args.command), os.path.abspath(args.shim),
                    os.path.abspath(args.source), work, args.sanitized)
    if args.cut_reads:
        runs, failures = cut_reads(runner)
        for failure in failures:
            print("FAIL " + failure)
        if not failures:
            shutil.rmtree(work, ignore_errors=True)
        print("%d passed, %d failed" % (runs - len(failures), len(failures)))
        return 1 if failures else 0
    rng = random.Random(args.seed)
    chosen = [p for p in paths(runner.source)
              if not args.path or p.name in args.path]
    if not chosen:
        print("no such path: %s" % args.path)
        return 1
    print("fault injection, seed %d: paths %s" %
          (args.seed, ", ".join(p.name for p in chosen)))
    failed = 0
    runs = 0
    for path in chosen:
        problem, tallies, _, seconds, err, _, _ = runner.run(path, None)
        runs += 1
        if problem:
            print("FAIL %s without a fault: %s\n%s" % (path.name, problem,
                                                     err[-2000:]))
            failed += 1
            continue
        print("%s: %.2f s a run; calls %s" % (
            path.name, seconds,
            " ".join("%s=%d" % kv for kv in sorted(tallies.items())
                     if kv[0] != "fired")))
        for kind in args.kind or KINDS:
            if kind == "alloc" and runner.runtime:
                print("  %-9s not failed: the sanitizer's allocator serves "
                      "them" % kind)
                continue
            count = tallies.get(COUNTER.get(kind, kind), 0)
            fired = 0
            for n in choose(count, args.full, args.samples, rng):
                fault = "%s:%d" % (kind, n)
                problem, _, did_fire, _, err, where, folder = runner.run(
                    path, fault)
                runs += 1
                fired += did_fire
                if problem:
                    failed += 1
                    print("FAIL %s %s: %s (kept in %s)\n%s\n%s" % (
                        path.name, fault, problem, folder, err[-3000:], where))
                    sys.stdout.flush()
            print("  %-9s %5d calls, %3d failed in turn" % (kind, count, fired))
            sys.stdout.flush()
    if failed == 0:
        shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (runs - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
