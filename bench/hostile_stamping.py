"""Rows of bench/hostile_inputs.py for `watermark stamp`: documents of many
page sizes, of many pages and of many megabytes, and a run of 256 inputs on
256 workers. Each row has a limit of its own: peak memory for one process
(getrusage of the child), or for a run of several processes the largest
sum of the resident memory of the command and all its workers (sampled
every 20 ms from /proc). Every row stays under 512 MiB."""

import os
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import zlib

import hostile_pdfs

MIB = 1 << 20
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFINITION = os.path.join(ROOT, "bench", "data", "stamp.ini")
# The loader's max_decoded_bytes_total: the memory that all the workers of
# one run share.
RUN_MEMORY = 640 * MIB
ROW_LIMIT = 512 * MIB


def tree_rss(pid):
    """The resident memory of `pid` and all its descendants, bytes."""
    total, todo = 0, [pid]
    while todo:
        p = todo.pop()
        try:
            with open("/proc/%d/statm" % p) as f:
                total += int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
            for task in os.listdir("/proc/%d/task" % p):
                with open("/proc/%d/task/%s/children" % (p, task)) as f:
                    todo += [int(c) for c in f.read().split()]
        except (OSError, ValueError):
            pass
    return total


def run(command, args, cwd, tree=False):
    """Runs the command; returns (status, seconds, peak bytes, stderr). The
    peak is the child's own (getrusage), or with `tree` the largest sum
    over it and its descendants."""
    err_read, err_write = os.pipe()
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
        (os.POSIX_SPAWN_DUP2, err_write, 2),
        (os.POSIX_SPAWN_CLOSE, err_read),
    ]
    env = dict(os.environ, TMPDIR=cwd)
    start = time.monotonic()
    pid = os.posix_spawn("/bin/sh", ["sh", "-c", 'cd "$0" && exec "$@"', cwd,
                                     command] + args, env,
                         file_actions=actions)
    os.close(err_write)
    sampled = [0]
    done = threading.Event()

    def sample():
        while not done.is_set():
            sampled[0] = max(sampled[0], tree_rss(pid))
            time.sleep(0.02)

    sampler = threading.Thread(target=sample, daemon=True)
    if tree:
        sampler.start()
    with os.fdopen(err_read, "rb") as stream:
        err = stream.read()
    _, status, usage = os.wait4(pid, 0)
    done.set()
    if tree:
        sampler.join()
    seconds = time.monotonic() - start
    code = os.waitstatus_to_exitcode(status)
    peak = sampled[0] if tree else usage.ru_maxrss * 1024
    return code, seconds, peak, err.decode(errors="replace")


def png(width, height):
    """A grey PNG of `width` x `height`, 8-bit grey: small on disk."""

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    raw = (b"\x00" + b"\x80" * width) * height
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0,
                                       0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def rows(command, inputs):
    """The rows: (name, arguments, limit in bytes, expected status, tree)."""
    sizes = os.path.join(inputs, "sizes.pdf")
    hostile_pdfs.sizes(sizes, 10000)
    large = os.path.join(inputs, "large.pdf")
    hostile_pdfs.large(large, 300)
    pages = os.path.join(inputs, "pages.pdf")
    hostile_pdfs.many_pages(pages, 100000)
    over = os.path.join(inputs, "over.pdf")
    hostile_pdfs.many_pages(over, 100001)
    many = os.path.join(inputs, "many")
    os.mkdir(many)
    pictures = os.path.join(inputs, "pictures")
    os.mkdir(pictures)
    picture = png(2000, 1500)
    for n in range(256):
        hostile_pdfs.sizes(os.path.join(many, "doc%03d.pdf" % n), 2)
        with open(os.path.join(pictures, "p%03d.png" % n), "wb") as out:
            out.write(picture)
    # qpdf's own peak for laying a one-page overlay on every page of the
    # large document, against which that row is measured.
    overlay = os.path.join(inputs, "overlay.pdf")
    subprocess.run([command, "render", DEFINITION, "--scene", "document",
                    "--print", "--transparent", "--size", "595x842", "--dpi",
                    "72", "-o", overlay], check=True,
                   stdout=subprocess.DEVNULL)
    work = tempfile.mkdtemp(prefix="wm-run-")
    _, _, qpdf_peak, _ = run("qpdf", [large, "--overlay", overlay,
                                      "--repeat=1", "--", "out.pdf"], work)
    shutil.rmtree(work, ignore_errors=True)
    print("    (qpdf --overlay of the 300 MB document: %.1f MiB)" %
          (qpdf_peak / MIB))
    stamp = ["stamp", DEFINITION]
    return [
        ("stamp: 10,000 page sizes (%.1f MB PDF)" %
         (os.path.getsize(sizes) / 1e6),
         stamp + [sizes, "-o", "out.pdf"], 256 * MIB, 0, False),
        ("stamp: a 300 MB PDF", stamp + [large, "-o", "out.pdf"],
         min(ROW_LIMIT, qpdf_peak + 64 * MIB), 0, False),
        ("stamp: 100,000 pages (%.1f MB PDF), the page limit" %
         (os.path.getsize(pages) / 1e6),
         stamp + [pages, "-o", "out.pdf"], ROW_LIMIT, 0, False),
        ("stamp: 100,001 pages, over the page limit",
         stamp + [over, "-o", "out.pdf"], ROW_LIMIT, 2, False),
        ("stamp --jobs 256: 256 two-page PDFs, all processes",
         stamp + sorted(os.path.join(many, f) for f in os.listdir(many)) +
         ["--out-dir", ".", "--jobs", "256"], RUN_MEMORY, 0, True),
        ("stamp --jobs 256: 256 3-megapixel PNGs, all processes",
         stamp + sorted(os.path.join(pictures, f)
                        for f in os.listdir(pictures)) +
         ["--out-dir", ".", "--jobs", "256"], RUN_MEMORY, 0, True),
    ]


def run_rows(command, inputs):
    """Prints each row as hostile_inputs.py does, with its limit; returns
    whether every row kept its limit and its expected status."""
    print("Stamping (limit: the row's own)")
    ok = True
    for name, args, limit, want, tree in rows(command, inputs):
        work = tempfile.mkdtemp(prefix="wm-run-")
        status, seconds, peak, err = run(command, args, work, tree)
        left = len([f for f in os.listdir(work)
                    if not f.endswith((".pdf", ".png"))])
        shutil.rmtree(work, ignore_errors=True)
        row_ok = peak <= limit and status == want
        ok = ok and row_ok
        print("%-52s %6d %8.2f %10.1f %5d  limit %.0f MiB %s" %
              (name, status, seconds, peak / MIB, left, limit / MIB,
               "ok" if row_ok else "OVER" if peak > limit else "STATUS"))
        reason = err.strip().splitlines()
        if reason:
            print("    " + reason[-1][:150])
    return ok
