#!/usr/bin/env python3
"""Runs the `watermark` command on hostile inputs and prints what each cost.

Usage: bench/hostile_inputs.py [WATERMARK]   (default: build-bench/tools/watermark/watermark)

Each row runs the command once, as a person would, on an input meant to
exhaust memory, disk or time: bodies of gigabytes or without end, a 3 GB
sparse file named as a picture, a picture whose header claims too many
pixels, one large picture referenced many times, definitions of 64 MB,
a definition of 100,000 texts, /proc/self/mem (whose reading fails),
ten picture servers that never answer, a run interrupted while it
downloads; and documents to stamp of many page sizes, many pages or many
megabytes, and 256 inputs on 256 workers (hostile_stamping.py, each row
with a limit of its own). The servers are loopback HTTP servers that this script starts
and stops itself. For each row it prints the exit status, the seconds the
command took, its peak resident memory (getrusage of the child) and the
files it left in its temporary folder. Every row must stay under 512 MiB.
One draw of the 100,000 texts alone is timed by draw_bound_bench.
"""

import http.server
import os
import shutil
import signal
import socket
import socketserver
import struct
import sys
import tempfile
import threading
import time
import zlib

import hostile_stamping

GIB = 1 << 30
BOUND = 512 << 20  # the most memory any row may take
STOP = threading.Event()


def png_8192(height=8192):
    """An 8192-pixel-wide black PNG, 1 bit a pixel: a few kilobytes."""

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    raw = (b"\x00" * 1025) * height
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", 8192, height, 1, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


PICTURE = png_8192()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def stream(self, total, announce):
        self.send_response(200)
        if announce:
            self.send_header("Content-Length", str(total))
        self.send_header("Connection", "close")
        self.end_headers()
        block = b"x" * (1 << 16)
        sent = 0
        try:
            while sent < total and not STOP.is_set():
                self.wfile.write(block)
                sent += len(block)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def do_GET(self):
        path = self.path.split("?")[0]
        if path.startswith("/silent"):
            STOP.wait()
            return
        if path.startswith("/big"):  # 2 GB, announced
            self.stream(2 * GIB, True)
        elif path.startswith("/endless"):  # no length, no end
            self.stream(1 << 62, False)
        elif path.startswith("/slow"):  # a trickle without end
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                while not STOP.is_set():
                    self.wfile.write(b"x" * 4096)
                    time.sleep(0.01)
            except (BrokenPipeError, ConnectionResetError):
                pass
        elif path.startswith("/picture"):
            self.send_response(200)
            self.send_header("Content-Length", str(len(PICTURE)))
            self.end_headers()
            self.wfile.write(PICTURE)
        else:
            self.send_error(404)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def start_server():
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def run(command, args, cwd, interrupt_after=None):
    """Runs the command; returns (status, seconds, peak bytes, stderr)."""
    env = dict(os.environ, TMPDIR=cwd)
    for name in ("http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"):
        env.pop(name, None)
    # posix_spawn, not fork: a forked child would count this script's own
    # memory in its peak until it executes the command.
    err_read, err_write = os.pipe()
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
        (os.POSIX_SPAWN_DUP2, err_write, 2),
        (os.POSIX_SPAWN_CLOSE, err_read),
    ]
    start = time.monotonic()
    pid = os.posix_spawn("/bin/sh", ["sh", "-c", 'cd "$0" && exec "$@"', cwd,
                                     command] + args, env,
                         file_actions=actions)
    os.close(err_write)
    if interrupt_after is not None:
        time.sleep(interrupt_after)
        os.kill(pid, signal.SIGINT)
    with os.fdopen(err_read, "rb") as stream:
        err = stream.read()
    _, status, usage = os.wait4(pid, 0)
    seconds = time.monotonic() - start
    code = os.waitstatus_to_exitcode(status)
    if code < 0:
        code = 128 - code
    return code, seconds, usage.ru_maxrss * 1024, err.decode(errors="replace")


def definition(folder, name, images):
    lines = ["[version]", "number=2", "[drawing]",
             "numimage=%d" % len(images)]
    for n, image in enumerate(images, 1):
        lines += ["image%d=%s" % (n, image), "imageunittype%d=percent" % n,
                  "usedeltax%d=true" % n, "usedeltay%d=true" % n,
                  "deltaxy%d=10, 10" % n,
                  "imagebasexy%d=%d, %d" % (n, (n * 10) % 90, (n * 10) // 90 * 12)]
    path = os.path.join(folder, name)
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")
    return path


def main():
    command = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                              "build-bench/tools/watermark/watermark")
    if not os.access(command, os.X_OK):
        sys.exit("no command at %s (build it first)" % command)
    server = start_server()
    base = "http://127.0.0.1:%d" % server.server_address[1]
    silent = [start_server() for _ in range(10)]
    inputs = tempfile.mkdtemp(prefix="wm-hostile-")
    try:
        with open(os.path.join(inputs, "picture.png"), "wb") as out:
            out.write(PICTURE)
        with open(os.path.join(inputs, "other.png"), "wb") as out:
            out.write(png_8192(8191))
        with open(os.path.join(inputs, "over.png"), "wb") as out:
            out.write(png_8192(8193))
        sparse = os.path.join(inputs, "sparse.png")
        with open(sparse, "wb") as out:
            out.truncate(3 * GIB)
        remarks = os.path.join(inputs, "remarks.ini")
        line = "; a remark that the component skips, line\n"
        with open(remarks, "w") as out:
            for _ in range(64):
                out.write(line * ((1 << 20) // len(line)))
        near = os.path.join(inputs, "near-limit.ini")
        with open(near, "w") as out:
            line = "; a remark that the component skips, line\n"
            out.write("[drawing]\n" + line * ((4 << 20) // len(line) - 1))
        texts = os.path.join(inputs, "texts.ini")
        with open(texts, "w") as out:
            out.write("[drawing]\nnumtext=100000\n")
            for n in range(1, 100001):
                out.write("text%d=T%d\n" % (n, n))
        copies = [os.path.join(inputs, "picture.png")]
        different = [os.path.join(inputs, "copy%d.png" % n) for n in range(8)]
        for n, path in enumerate(different):
            with open(path, "wb") as out:
                out.write(png_8192(8192 - n))
        silent_images = ["http://127.0.0.1:%d/silent%d.png" %
                         (s.server_address[1], n) for n, s in enumerate(silent)]
        d = lambda name, images: definition(inputs, name, images)
        rows = [
            ("lint: 2 GB definition over http, length announced",
             ["lint", base + "/big.ini"]),
            ("lint: endless definition over http",
             ["lint", base + "/endless.ini"]),
            ("migrate: 2 GB definition over http",
             ["migrate", base + "/big.ini"]),
            ("render: 2 GB definition over http",
             ["render", base + "/big.ini", "-o", "out.png"]),
            ("render: endless definition over http",
             ["render", base + "/endless.ini", "-o", "out.png"]),
            ("lint: 64 MB local file of remarks", ["lint", remarks]),
            ("lint: 4 MiB of remarks (at the limit)", ["lint", near]),
            ("render: 100,000 texts (1.6 MB definition)",
             ["render", texts, "-o", "out.png", "--size", "800x600"]),
            ("models: 100,000 texts (1.6 MB definition)",
             ["models", texts, "--size", "1920x1080"]),
            ("render: /proc/self/mem as the definition",
             ["render", "/proc/self/mem", "-o", "out.png"]),
            ("lint: /proc/self/mem as the definition",
             ["lint", "/proc/self/mem"]),
            ("render: a 3 GB sparse file as a picture",
             ["render", d("sparse.ini", [sparse]), "-o", "out.png"]),
            ("render: picture header over the pixel limit",
             ["render", d("over.ini", [os.path.join(inputs, "over.png")]),
              "-o", "out.png"]),
            ("render: 2 GB picture over http",
             ["render", d("big-picture.ini", [base + "/big.png"]), "-o",
              "out.png"]),
            ("render: endless picture over http",
             ["render", d("endless-picture.ini", [base + "/endless.png"]),
              "-o", "out.png"]),
            ("render: one 8192x8192 PNG, 1 reference",
             ["render", d("one.ini", copies), "-o", "out.png",
              "--size", "800x600"]),
            ("render: one 8192x8192 PNG, 4 references",
             ["render", d("four.ini", copies * 4), "-o", "out.png",
              "--size", "800x600"]),
            ("render: one 8192x8192 PNG, 8 references",
             ["render", d("eight.ini", copies * 8), "-o", "out.png",
              "--size", "800x600"]),
            ("render: one 8192x8192 PNG over http, 8 references",
             ["render", d("eight-http.ini", [base + "/picture.png"] * 8),
              "-o", "out.png", "--size", "800x600"]),
            ("render: eight different 8192-wide PNGs",
             ["render", d("different.ini", different), "-o", "out.png",
              "--size", "800x600"]),
            ("lint: ten silent picture servers",
             ["lint", d("silent.ini", silent_images)]),
            ("render: ten silent picture servers",
             ["render", d("silent.ini", silent_images), "-o", "out.png"]),
            ("render: SIGINT while the definition downloads",
             ["render", base + "/slow.ini", "-o", "out.png"], 1.0),
            ("render: SIGINT while a picture downloads",
             ["render", d("slow-picture.ini", [base + "/slow.png"]),
              "-o", "out.png"], 1.0),
        ]
        print("Hostile inputs for %s" % command)
        print("%-52s %6s %8s %10s %5s" %
              ("input", "status", "seconds", "peak MiB", "left"))
        worst = 0
        for row in rows:
            name, args = row[0], row[1]
            interrupt = row[2] if len(row) > 2 else None
            work = tempfile.mkdtemp(prefix="wm-run-")
            status, seconds, peak, err = run(command, args, work, interrupt)
            left = [f for f in os.listdir(work) if f != "out.png"]
            shutil.rmtree(work, ignore_errors=True)
            worst = max(worst, peak)
            print("%-52s %6d %8.2f %10.1f %5d" %
                  (name, status, seconds, peak / (1 << 20), len(left)))
            reason = err.strip().splitlines()
            if reason:
                print("    " + reason[-1][:150])
        print("largest peak: %.1f MiB (%s 512 MiB)" %
              (worst / (1 << 20), "under" if worst < BOUND else "OVER"))
        stamping_ok = hostile_stamping.run_rows(command, inputs)
        return 0 if worst < BOUND and stamping_ok else 1
    finally:
        STOP.set()
        server.shutdown()
        for s in silent:
            s.shutdown()
        shutil.rmtree(inputs, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
