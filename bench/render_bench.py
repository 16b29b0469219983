#!/usr/bin/env python3
"""Times `watermark render` of bench/data/render.ini against two references
drawing the same picture into the same kind of file:

  floor        bench/render_floor.c: the same drawing straight through cairo
               and Pango, written as the platform writes (the least any
               renderer on these libraries must spend);
  ImageMagick  convert drawing the same text and logo and writing a PNG of
               the same bit depth, colour type and zlib level as ours. Its
               rows are not filtered where ours use the Sub filter:
               ImageMagick 6 cannot be asked for one filter (it hands libpng
               the filter's number where libpng takes its bit), and none is
               the nearest, and the cheaper for it.

Cases: 1920x1080 at 96 dpi to PNG (the screen), A4 at 300 dpi to PNG (the
printed page) and to PDF. ImageMagick only writes PDFs by embedding a raster
of the page, which is not the same work as drawing vectors, so the PDF case
has the floor only.

Before timing, the outputs are checked: our PNG, the floor's and
ImageMagick's must have the same format (but for ImageMagick's filter), and
the floor's pixels must match ours, or the comparison stops. Then the
commands run in turn (ours, floor, convert, ours, ...), all warmed up first;
each ratio printed is the median, over the rounds, of our time / the
reference's time in the same round. Wall time is what a user waits for;
processor time (user + system, all threads) is shown beside it, being
steadier on a busy machine. Peak memory (maximum resident set) of the A4 PNG
render is compared with one page buffer.

Usage: bench/render_bench.py [--build DIR] [--rounds N] [--cases LIST]
"""

import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFINITION = os.path.join(ROOT, "bench", "data", "render.ini")
LOGO = os.path.join(ROOT, "examples", "logo.png")
# The picture, as bench/data/render.ini describes it (for ImageMagick).
TEXT, POINTS, GREY, DEGREES, LOGO_SIDE = "CONFIDENTIAL", 120, 128, 30, 256
FONT = "Arial:bold"
# ImageMagick: zlib level 1 and filter 1 (Sub), which ImageMagick 6 writes
# unfiltered (see above).
PNG_QUALITY = "11"

CASES = {
    "1080p": dict(title="1920x1080 PNG, 96 dpi (screen)", size=(1920, 1080),
                  dpi=96, ext="png", args=[], convert=True,
                  goals={"floor": 1.15, "convert": 0.6}),
    "a4png": dict(title="A4 PNG, 300 dpi (printed page)", size=(2480, 3508),
                  dpi=300, ext="png", args=["--print"], convert=True,
                  goals={"floor": 1.15, "convert": 0.6}),
    "a4pdf": dict(title="A4 PDF, 300 dpi", size=(2480, 3508), dpi=300,
                  ext="pdf", args=[], convert=False, goals={"floor": 1.25}),
}
MEMORY_GOAL_MIB = 24  # above one page buffer, for the A4 PNG

# The photo case: a 6000x4000 JPEG generated here (never kept), drawn over
# half the page's width and height (in proportion: 960x640 on the screen),
# against the same definition without it.
PHOTO_SIZE = (6000, 4000)
PHOTO_CASES = {
    "photo1080p": dict(title="6000x4000 JPEG on a 1920x1080 PNG, 96 dpi",
                       size=(1920, 1080), dpi=96, ext="png", args=[],
                       goal_extra_s=0.25),
    "photoa4pdf": dict(title="6000x4000 JPEG in an A4 PDF, 300 dpi",
                       size=(2480, 3508), dpi=300, ext="pdf", args=[],
                       goal_size_ratio=1.1),
}
PHOTO_DEFINITION = """[version]
number=2
[resolution]
dpi=96
[drawing]
numtext=1
numimage={numimage}
text1=CONFIDENTIAL
textunittype1=abspixel
textxbasetype1=center
textybasetype1=center
diagonal1=true
angle1=30
color1=128, 128, 128
font1=Arial
size1=120
bold1=true
image2={photo}
imageunittype2=percent
imagexbasetype2=center
imageybasetype2=center
usedeltax2=true
usedeltay2=true
deltaxy2=50, 50
isotropic2=true
"""


def fail(message):
    sys.exit(f"render_bench: {message}")


def find_imagemagick():
    """The ImageMagick convert command (a list), or None."""
    # The real programs before a `convert` that may stand in front of them.
    for name in ("magick", "convert-im6.q16", "convert"):
        path = shutil.which(name)
        if not path:
            continue
        try:
            out = subprocess.run([path, "-version"], capture_output=True,
                                 text=True, timeout=30).stdout
        except (OSError, subprocess.SubprocessError):
            continue
        if "ImageMagick" in out:
            return [path]
    return None


def run(command, env=None):
    """Runs `command` to completion; returns (wall s, processor s). Fails on
    a non-zero exit."""
    start = time.perf_counter()
    pid = os.posix_spawn(command[0], command, env if env is not None
                         else os.environ, file_actions=[
                             (os.POSIX_SPAWN_OPEN, 1, os.devnull,
                              os.O_WRONLY, 0)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        fail(f"failed ({status}): {' '.join(command)}")
    return wall, usage.ru_utime + usage.ru_stime


def peak_mib(command, env, runs=3):
    """The median peak memory (maximum resident set) of `command`, in MiB.
    Measured through GNU time, a small process: a child's peak counts the
    memory of the process it was started from, and this one's is large."""
    peaks = []
    for _ in range(runs):
        result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command,
                                env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            fail(f"failed: {' '.join(command)}: {result.stderr.strip()}")
        peaks.append(int(result.stderr.split()[-1]) / 1024)
    return statistics.median(peaks)


def png_format(path):
    """The format of a PNG file: what must match for the same work."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{path} is not a PNG")
    pos, idat, header = 8, bytearray(), None
    while pos + 8 <= len(data):
        (n,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    if header is None or len(idat) < 2:
        fail(f"{path} has no IHDR or no pixel data")
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    stride = (width * channels * depth + 7) // 8 + 1
    raw = zlib.decompress(bytes(idat))
    filters = sorted({raw[y * stride] for y in range(height)})
    return {
        "size": f"{width}x{height}",
        "depth": depth,
        "colour": {0: "grey", 2: "RGB", 3: "palette", 4: "grey+alpha",
                   6: "RGBA"}[colour],
        "interlaced": bool(interlace),
        # zlib's header keeps a class of level: 0 for levels 0 and 1.
        "zlib level": {0: "0-1", 1: "2-5", 2: "6", 3: "7-9"}[idat[1] >> 6],
        "filters": "+".join({0: "none", 1: "sub", 2: "up", 3: "average",
                             4: "paeth"}[f] for f in filters),
    }


def describe(fmt):
    return (f"{fmt['depth']}-bit {fmt['colour']}, zlib level "
            f"{fmt['zlib level']}, filter {fmt['filters']}"
            f"{', interlaced' if fmt['interlaced'] else ''}")


def differing_pixels(imagemagick, a, b):
    """How many pixels of two PNGs differ by more than one level in 255."""
    if os.path.basename(imagemagick[0]) == "magick":
        compare = imagemagick[:1] + ["compare"]
    else:
        compare = [shutil.which("compare") or "compare"]
    result = subprocess.run(compare + ["-metric", "AE", "-fuzz", "0.5%", a, b,
                                       "null:"], capture_output=True,
                            text=True)
    try:
        return int(float(result.stderr.split()[0]))
    except (IndexError, ValueError):
        fail(f"cannot compare {a} and {b}: {result.stderr.strip()}")


def commands(case, tools, out, rgb):
    width, height = case["size"]
    size, dpi = f"{width}x{height}", str(case["dpi"])
    ext = case["ext"]
    made = {
        "ours": [tools["watermark"], "render", DEFINITION, "--size", size,
                 "--dpi", dpi] + case["args"] + ["-o", f"{out}/ours.{ext}"],
        "floor": [tools["floor"], "--size", size, "--dpi", dpi, "--logo",
                  LOGO] + (["--rgb"] if rgb else []) +
                 ["-o", f"{out}/floor.{ext}"],
    }
    if case["convert"] and tools["imagemagick"]:
        pixels = POINTS * case["dpi"] / 72
        made["convert"] = tools["imagemagick"] + [
            "-size", size, "xc:white", "-font", tools["font"], "-pointsize",
            f"{pixels:g}", "-fill", f"rgb({GREY},{GREY},{GREY})", "-gravity",
            "center", "-annotate", f"-{DEGREES}x-{DEGREES}+0+0", TEXT, "(",
            LOGO, "-resize", f"{LOGO_SIDE}x{LOGO_SIDE}!", ")", "-gravity",
            "northeast", "-composite", "-depth", "8", "-quality", PNG_QUALITY,
            ("PNG24:" if rgb else "PNG32:") + f"{out}/convert.{ext}"]
    return made


def check_outputs(name, case, tools, out, made):
    """Fails unless the outputs are the same kind of file and the floor draws
    our picture. Prints what was compared."""
    ext = case["ext"]
    if ext == "pdf":
        for who in made:
            with open(f"{out}/{who}.pdf", "rb") as f:
                if not f.read(5) == b"%PDF-":
                    fail(f"{name}: {who} did not write a PDF")
        print("  outputs: PDF; sizes " + ", ".join(
            f"{who} {os.path.getsize(f'{out}/{who}.pdf') / 1e3:.1f} kB"
            for who in made))
        return
    formats = {who: png_format(f"{out}/{who}.png") for who in made}
    ours = formats["ours"]
    for who, fmt in formats.items():
        same = fmt == ours
        if who == "convert" and not same and fmt["filters"] == "none":
            # ImageMagick 6 hands libpng a filter's number where libpng
            # wants its bit, so asking it for Sub gets no filter at all: the
            # nearest it writes, and the cheaper (rows are not filtered).
            same = dict(fmt, filters=ours["filters"]) == ours
        if not same:
            fail(f"{name}: {who}'s PNG ({describe(fmt)}) is not ours "
                 f"({describe(ours)}): not like with like")
    print(f"  outputs: PNG {ours['size']}, " + "; ".join(
        f"{who} {describe(fmt)}, {os.path.getsize(f'{out}/{who}.png') / 1e3:.0f}"
        " kB" for who, fmt in formats.items()))
    if tools["imagemagick"]:
        differ = differing_pixels(tools["imagemagick"], f"{out}/ours.png",
                                  f"{out}/floor.png")
        total = case["size"][0] * case["size"][1]
        print(f"  floor vs ours: {differ} of {total} pixels differ by more "
              "than 0.5%")
        if differ > total // 1000:
            fail(f"{name}: the floor does not draw our picture")


def bench_env():
    env = dict(os.environ)
    env.pop("KEST_WATERMARK_OVERRIDE_TRANSPARENCY", None)
    return env


def time_case(made, warmup, rounds):
    env = bench_env()
    for _ in range(warmup):
        for command in made.values():
            run(command, env)
    results = {who: [] for who in made}
    for _ in range(rounds):
        for who, command in made.items():
            results[who].append(run(command, env))
    return results


def quartiles(values):
    q = statistics.quantiles(values, n=4) if len(values) > 1 else values * 3
    return q[0], q[2]


def report(case, results, peaks):
    ours = results["ours"]
    print(f"  {'':8} {'wall ms':>9} {'cpu ms':>9} {'peak MiB':>9}")
    for who, runs in results.items():
        print(f"  {who:8} {statistics.median(r[0] for r in runs) * 1e3:9.1f} "
              f"{statistics.median(r[1] for r in runs) * 1e3:9.1f} "
              f"{peaks[who]:9.1f}")
    for who, runs in results.items():
        if who == "ours":
            continue
        wall = [a[0] / b[0] for a, b in zip(ours, runs)]
        cpu = [a[1] / b[1] for a, b in zip(ours, runs) if b[1] > 0]
        low, high = quartiles(wall)
        goal = case["goals"].get(who)
        print(f"  ratio watermark render / {who}: {statistics.median(wall):.2f}"
              f" wall (middle half {low:.2f}-{high:.2f}), "
              f"{statistics.median(cpu):.2f} cpu"
              + (f"; goal at most {goal:.2f}" if goal else ""))


def report_memory(case, peaks):
    width, height = case["size"]
    page = width * height * 4 / 2**20
    for who in ("ours", "floor"):
        peak = peaks[who]
        print(f"  peak memory, {who}: {peak:.1f} MiB = one page buffer "
              f"({width}x{height}x4 bytes, {page:.1f} MiB) "
              f"{'+' if peak >= page else '-'} {abs(peak - page):.1f} MiB"
              + (f"; goal: + {MEMORY_GOAL_MIB} MiB at most" if who == "ours"
                 else ""))


def make_photo(imagemagick, out):
    """A 6000x4000 JPEG like a photo (smooth areas and grain), made by
    ImageMagick into `out`; returns its path."""
    path = os.path.join(out, "photo.jpg")
    width, height = PHOTO_SIZE
    subprocess.run(imagemagick + [
        "-size", f"{width // 8}x{height // 8}", "plasma:fractal", "-seed",
        "7", "-resize", f"{width}x{height}!", "-attenuate", "0.4", "+noise",
        "Gaussian", "-quality", "88", "-sampling-factor", "4:2:0", path],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return path


def photo_case(name, case, tools, out, photo, rounds, warmup):
    """Times the definition with the photo against the same without it
    (interleaved; the median of the differences within each round), and
    for a PDF compares its size with the photo's."""
    width, height = case["size"]
    made = {}
    for who, numimage in (("photo", 1), ("none", 0)):
        definition = os.path.join(out, f"{name}-{who}.ini")
        with open(definition, "w") as f:
            f.write(PHOTO_DEFINITION.format(numimage=numimage, photo=photo))
        made[who] = [tools["watermark"], "render", definition, "--size",
                     f"{width}x{height}", "--dpi", str(case["dpi"])] + \
            case["args"] + ["-o", f"{out}/{name}-{who}.{case['ext']}"]
    results = time_case(made, warmup, rounds)
    wall = [a[0] - b[0] for a, b in zip(results["photo"], results["none"])]
    cpu = [a[1] - b[1] for a, b in zip(results["photo"], results["none"])]
    peak = peak_mib(made["photo"], bench_env())
    print(f"  with the photo {statistics.median(r[0] for r in results['photo']) * 1e3:.1f}"
          f" ms wall, without {statistics.median(r[0] for r in results['none']) * 1e3:.1f}"
          f" ms; peak memory with it {peak:.1f} MiB")
    goal = case.get("goal_extra_s")
    print(f"  the photo costs {statistics.median(wall):.3f} s wall, "
          f"{statistics.median(cpu):.3f} s cpu more"
          + (f"; goal at most {goal:.2f} s more" if goal else ""))
    if case["ext"] == "pdf":
        pdf = os.path.getsize(f"{out}/{name}-photo.pdf")
        jpeg = os.path.getsize(photo)
        print(f"  PDF {pdf / 1e6:.2f} MB for a JPEG of {jpeg / 1e6:.2f} MB: "
              f"{pdf / jpeg:.3f} times its size; goal at most "
              f"{case['goal_size_ratio']:.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"),
                        help="the build folder (default: build-bench)")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--warmup", type=int, default=2)
    parser.add_argument("--cases", default=",".join(list(CASES) +
                                                    list(PHOTO_CASES)),
                        help="some of " + ", ".join(list(CASES) +
                                                    list(PHOTO_CASES)))
    options = parser.parse_args()

    tools = {
        "watermark": os.path.join(options.build, "tools", "watermark",
                                  "watermark"),
        "floor": os.path.join(options.build, "bench", "render_floor"),
        "imagemagick": find_imagemagick(),
    }
    for key in ("watermark", "floor"):
        if not os.access(tools[key], os.X_OK):
            fail(f"{tools[key]} is not built")
    if not os.access("/usr/bin/time", os.X_OK):
        fail("GNU time (/usr/bin/time) is missing: install the time package")
    if tools["imagemagick"]:
        # The file of the face our text engine resolves "Arial" bold to.
        tools["font"] = subprocess.run(
            ["fc-match", "-f", "%{file}", FONT], capture_output=True,
            text=True, check=True).stdout
    else:
        print("render_bench: ImageMagick is missing: only the floor is "
              "compared (install with WM_DEPS_BENCH=1 scripts/install-deps)")

    # A memory file system where there is one, so that writing and syncing
    # the outputs costs alike and disks add no noise.
    shm = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    out = tempfile.mkdtemp(prefix="render_bench.", dir=shm)
    try:
        print(f"watermark render of {os.path.relpath(DEFINITION, ROOT)} "
              "against the same picture from the floor (cairo + Pango "
              "straight)\nand from ImageMagick; runs interleaved, "
              f"{options.warmup} warm-up and {options.rounds} timed rounds; "
              "ratios are medians of\nthe ratios of each round. Load "
              f"average at start: {os.getloadavg()[0]:.2f}\n")
        photo = None
        for name in options.cases.split(","):
            if name in PHOTO_CASES:
                case = PHOTO_CASES[name]
                print(case["title"])
                if not tools["imagemagick"]:
                    print("  skipped: ImageMagick makes the photo\n")
                    continue
                photo = photo or make_photo(tools["imagemagick"], out)
                photo_case(name, case, tools, out, photo, options.rounds,
                           options.warmup)
                print()
                continue
            if name not in CASES:
                fail(f"no case {name!r}")
            case = CASES[name]
            print(case["title"])
            made = commands(case, tools, out, rgb=False)
            run(made["ours"])
            if case["ext"] == "png" and png_format(
                    f"{out}/ours.png")["colour"] == "RGB":
                made = commands(case, tools, out, rgb=True)
            for command in made.values():
                run(command)
            check_outputs(name, case, tools, out, made)
            results = time_case(made, options.warmup, options.rounds)
            peaks = {who: peak_mib(command, bench_env())
                     for who, command in made.items()}
            report(case, results, peaks)
            if name == "a4png":
                report_memory(case, peaks)
            print()
        load = os.getloadavg()[0]
        print(f"Load average at end: {load:.2f}" +
              (f" (at or above the {os.cpu_count()} cores: other work "
               "shared the runs)" if load >= os.cpu_count() else ""))
    finally:
        shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    main()
