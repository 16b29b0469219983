#!/usr/bin/env python3
"""Times `watermark stamp` against the route a user of the peers takes:
render the watermark once as a transparent overlay (`watermark render
--transparent`), then lay it on the input with a general tool; and against
itself, for what page numbers and kept signatures cost.

  PDF   a 200-page A4 document with text on every page:
          ours  watermark stamp DEF doc.pdf -o out.pdf
          peer  qpdf doc.pdf --overlay stamp.pdf --repeat=1 -- out.pdf
        Both write through qpdf's library with its default settings, and
        both put one form XObject over every page.
  JPEG  a 6000x4000 (24-megapixel) photo-like picture written at quality
        60, 4:2:0, with a colour profile and an EXIF block:
          ours  watermark stamp DEF photo.jpg -o out.jpg   (its own quality)
          peer  convert photo.jpg stamp.png -composite -quality 60
                  -define jpeg:optimize-coding=true -sampling-factor 2x2
                  out.jpg
        Both decode the JPEG, lay the same watermark (the image page drawn
        at the picture's size) over it and write a baseline JPEG at quality
        60 with 4:2:0 chroma and Huffman tables made for the picture, the
        profile and the EXIF block kept (ImageMagick keeps them unless told
        to strip them). Besides the times, the sizes of the two outputs are
        compared (goal: ours at most 5 % larger).
  PAGES the same 200-page document, stamped with the same definition whose
        corner text also says "page {page} of {pages}", against the
        definition as it is (goal: at most 1.5): the part every page shares
        is drawn once, only the numbers are drawn per page.
  SIGNED a signed 50 MB document (A4 pages of text, signed by pdfsig with
        a throw-away certificate), stamped with --keep-signatures (an
        update after its bytes) against --break-signatures (the whole
        document rewritten), same definition, same pages (goal: at most
        0.2: the update costs what the pages stamped cost, not what the
        file's size does).

The peers' stamps are made once, before timing, and are not counted: the
comparison is the stamping of a file. Each side runs once to warm up, then
the two run in turn (ours, peer, ours, peer, ...); each ratio printed is the
median over the rounds of our time / the peer's time in the same round.
Wall time is what a user waits for; processor time (user + system, all
threads) is shown beside it. A ratio at or below the goal is "ok".

Usage: bench/stamp_bench.py [--build DIR] [--rounds N]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFINITION = os.path.join(ROOT, "bench", "data", "stamp.ini")
PAGES = 200
A4 = (595, 842)  # points
PHOTO = (6000, 4000)
QUALITY = "60"
FIXED = ["--user", "ada", "--time", "2024-03-01T10:30:00"]


def fail(message):
    sys.exit(f"stamp_bench: {message}")


def timed(command, cwd):
    """Runs `command` to completion in `cwd`; returns (wall s, processor s
    of it and its threads and children). Fails on a non-zero exit."""
    before = os.times()
    start = time.perf_counter()
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    after = os.times()
    if result.returncode != 0:
        fail(f"failed ({result.returncode}): {' '.join(command)}: "
             f"{result.stderr.decode(errors='replace').strip()}")
    cpu = (after.children_user - before.children_user +
           after.children_system - before.children_system)
    return wall, cpu


def write_document(path):
    """A PDF of PAGES A4 pages of text in Helvetica, written by hand."""
    objects = []  # bodies, numbered from 1

    def add(body):
        objects.append(body)
        return len(objects)

    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
               b"/Encoding /WinAnsiEncoding >>")
    pages_id = len(objects) + 1 + 2 * PAGES  # after every page and content
    kids = []
    for n in range(1, PAGES + 1):
        lines = [b"BT /F1 11 Tf 56 780 Td 14 TL"]
        for k in range(48):
            text = (f"Page {n}, line {k + 1}: the quick brown fox jumps over "
                    f"the lazy dog; paragraph {n}.{k}.").encode()
            lines.append(b"(" + text + b") '")
        lines.append(b"ET")
        content = b"\n".join(lines)
        stream = (b"<< /Length " + str(len(content)).encode() + b" >>\n"
                  b"stream\n" + content + b"\nendstream")
        content_id = add(stream)
        kids.append(add(
            b"<< /Type /Page /Parent " + str(pages_id).encode() +
            b" 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 " +
            str(font).encode() + b" 0 R >> >> /Contents " +
            str(content_id).encode() + b" 0 R >>"))
    assert add(b"<< /Type /Pages /Count " + str(PAGES).encode() + b" /Kids [" +
               b" ".join(str(k).encode() + b" 0 R" for k in kids) +
               b"] >>") == pages_id
    catalog = add(b"<< /Type /Catalog /Pages " + str(pages_id).encode() +
                  b" 0 R >>")
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += str(number).encode() + b" 0 obj\n" + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 " + str(len(objects) + 1).encode() + b"\n"
    out += b"0000000000 65535 f \n"
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += (b"trailer\n<< /Size " + str(len(objects) + 1).encode() +
            b" /Root " + str(catalog).encode() + b" 0 R >>\nstartxref\n" +
            str(xref).encode() + b"\n%%EOF\n")
    with open(path, "wb") as f:
        f.write(out)


def find_im(name):
    """ImageMagick's `name` (convert, identify), by its versioned name
    first; None when it is not installed."""
    for candidate in (f"{name}-im6.q16", name):
        path = shutil.which(candidate)
        if path:
            out = subprocess.run([path, "-version"], capture_output=True,
                                 text=True).stdout
            if "ImageMagick" in out:
                return path
    return None


def segment(marker, data):
    return bytes([0xFF, marker]) + (len(data) + 2).to_bytes(2, "big") + data


def icc_profile(size):
    """A display profile for RGB pixels of `size` bytes: its header, one
    tag (its description), zeros up to its size."""
    text = b"stamp_bench RGB\0"
    desc = (b"desc" + bytes(4) + len(text).to_bytes(4, "big") + text +
            bytes(4 + 4 + 2 + 1 + 67))
    header = (size.to_bytes(4, "big") + bytes(4) +
              (0x02100000).to_bytes(4, "big") + b"mntr" + b"RGB " + b"XYZ " +
              bytes(12) + b"acsp" + bytes(28) +
              bytes.fromhex("0000F6D6 00010000 0000D32D"))
    tags = ((1).to_bytes(4, "big") + b"desc" + (144).to_bytes(4, "big") +
            len(desc).to_bytes(4, "big"))
    profile = header + bytes(128 - len(header)) + tags + desc
    return profile + bytes(size - len(profile))


def with_metadata(src, dst):
    """Copies the JPEG `src` to `dst` with an EXIF block (orientation 1,
    a camera's make) and a colour profile after its JFIF header."""
    data = open(src, "rb").read()
    at = 2
    if data[2:4] == b"\xff\xe0":  # JFIF first, as it must be
        at = 4 + int.from_bytes(data[4:6], "big")
    tiff = (b"MM\0*" + (8).to_bytes(4, "big") + (2).to_bytes(2, "big") +
            bytes.fromhex("010F 0002 00000004") + b"Cam\0" +
            bytes.fromhex("0112 0003 00000001 0001 0000") + bytes(4))
    profile = icc_profile(3144)
    extra = (segment(0xE1, b"Exif\0\0" + tiff) +
             segment(0xE2, b"ICC_PROFILE\0\x01\x01" + profile))
    with open(dst, "wb") as f:
        f.write(data[:at] + extra + data[at:])


def compare(title, ours, peer, cwd, rounds, check, goal=1.0):
    print(f"{title}")
    for name, command in (("ours", ours), ("peer", peer)):
        shown = [os.path.basename(command[0])] + command[1:]
        print(f"  {name}: {' '.join(shown)}")
    timed(ours, cwd)  # warm
    timed(peer, cwd)
    check()
    walls, cpus, ours_w, peer_w = [], [], [], []
    for _ in range(rounds):
        a = timed(ours, cwd)
        b = timed(peer, cwd)
        ours_w.append(a[0])
        peer_w.append(b[0])
        walls.append(a[0] / b[0])
        cpus.append(a[1] / b[1] if b[1] > 0 else float("nan"))
    print(f"  wall: ours {statistics.median(ours_w):.3f} s, peer "
          f"{statistics.median(peer_w):.3f} s (medians of {rounds})")
    ratio = statistics.median(walls)
    print(f"  ratio ours/peer: wall {ratio:.2f}, processor "
          f"{statistics.median(cpus):.2f}   "
          f"{'ok' if ratio <= goal else f'ABOVE {goal}'}")
    return ratio


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    wm = os.path.abspath(os.path.join(args.build, "tools", "watermark",
                                      "watermark"))
    qpdf = shutil.which("qpdf")
    convert = find_im("convert")
    if not os.access(wm, os.X_OK):
        fail(f"{wm} not found (build it first)")
    if not qpdf or not convert:
        fail("qpdf and ImageMagick's convert are needed "
             "(WM_DEPS_BENCH=1 scripts/install-deps)")

    with tempfile.TemporaryDirectory(prefix="stamp_bench") as d:
        write_document(os.path.join(d, "doc.pdf"))
        # The peer's stamp: the document page as it prints on an A4 page
        # (72 dpi makes a pixel a point), transparent, made once.
        subprocess.run([wm, "render", DEFINITION, "--scene", "document",
                        "--print", "--transparent", "--size",
                        f"{A4[0]}x{A4[1]}", "--dpi", "72", "--file",
                        "doc.pdf", "-o", "stamp.pdf"] + FIXED, cwd=d,
                       check=True, stdout=subprocess.DEVNULL)

        def check_pdf():
            for out in ("ours.pdf", "peer.pdf"):
                text = subprocess.run(
                    ["pdftotext", "-f", str(PAGES), "-l", str(PAGES),
                     os.path.join(d, out), "-"], capture_output=True,
                    text=True).stdout
                # (The hollow CONFIDENTIAL is outlines, not text.)
                if "doc.pdf" not in text or f"Page {PAGES}," not in text:
                    fail(f"{out}: the last page lacks its text or the mark")

        pdf_ratio = compare(
            f"PDF: {PAGES} A4 pages of text, stamped",
            [wm, "stamp", DEFINITION, "doc.pdf", "-o", "ours.pdf", "--dpi",
             "72"] + FIXED,
            [qpdf, "doc.pdf", "--overlay", "stamp.pdf", "--repeat=1", "--",
             "peer.pdf"],
            d, args.rounds, check_pdf)

        # A photo-like picture (ImageMagick's plasma, fixed seed) with a
        # colour profile and an EXIF block, and the peer's stamp: the image
        # page at its size, transparent, made once.
        subprocess.run([convert, "-size", f"{PHOTO[0]}x{PHOTO[1]}", "-seed",
                        "7", "plasma:", "-sampling-factor", "2x2",
                        "-quality", QUALITY, "plain.jpg"], cwd=d, check=True)
        with_metadata(os.path.join(d, "plain.jpg"), os.path.join(d, "photo.jpg"))
        subprocess.run([wm, "render", DEFINITION, "--scene", "image",
                        "--print", "--transparent", "--size",
                        f"{PHOTO[0]}x{PHOTO[1]}", "--file", "photo.jpg",
                        "-o", "stamp.png"] + FIXED, cwd=d, check=True,
                       stdout=subprocess.DEVNULL)
        identify = find_im("identify")

        def check_jpeg():
            for out in ("ours.jpg", "peer.jpg"):
                path = os.path.join(d, out)
                info = subprocess.run(
                    [identify, "-format",
                     "%wx%h %[jpeg:sampling-factor] %Q", path],
                    capture_output=True, text=True).stdout.strip()
                want = f"{PHOTO[0]}x{PHOTO[1]} 2x2,1x1,1x1 {QUALITY}"
                if info != want:
                    fail(f"{out}: {info}, not {want}")
                verbose = subprocess.run([identify, "-verbose", path],
                                         capture_output=True,
                                         text=True).stdout
                for profile in ("Profile-icc:", "Profile-exif:"):
                    if profile not in verbose:
                        fail(f"{out}: no {profile} in identify -verbose")

        jpeg_ratio = compare(
            f"JPEG: a {PHOTO[0]}x{PHOTO[1]} photo at quality {QUALITY}, "
            "stamped at its quality, optimised Huffman tables",
            [wm, "stamp", DEFINITION, "photo.jpg", "-o", "ours.jpg"] + FIXED,
            [convert, "photo.jpg", "stamp.png", "-composite",
             "-sampling-factor", "2x2", "-define",
             "jpeg:optimize-coding=true", "-quality", QUALITY, "peer.jpg"],
            d, args.rounds, check_jpeg)
        ours_size = os.path.getsize(os.path.join(d, "ours.jpg"))
        peer_size = os.path.getsize(os.path.join(d, "peer.jpg"))
        size_ratio = ours_size / peer_size
        print(f"  size: input {os.path.getsize(os.path.join(d, 'photo.jpg'))}"
              f" bytes, ours {ours_size}, peer {peer_size}; ratio "
              f"{size_ratio:.3f}   "
              f"{'ok' if size_ratio <= 1.05 else 'ABOVE 1.05'}")

        pages_ratio = compare_page_numbers(wm, d, args.rounds)
        signed_ratio = compare_signed(wm, d, args.rounds)

    print(f"stamp ratios (goal <= 1.0): PDF {pdf_ratio:.2f}, "
          f"JPEG {jpeg_ratio:.2f}; JPEG size ratio (goal <= 1.05) "
          f"{size_ratio:.3f}; page numbers (goal <= 1.5) "
          f"{pages_ratio:.2f}; kept signatures (goal <= 0.2) "
          f"{signed_ratio:.2f}")


def compare_page_numbers(wm, d, rounds):
    """200 pages stamped with "page {page} of {pages}" in the corner text,
    against the same definition without it."""
    with open(DEFINITION) as f:
        text = f.read()
    numbered = os.path.join(d, "numbered.ini")
    document = text[text.index("[document]"):text.index("[image]")]
    # The copy names the definition's picture by its full path.
    with open(numbered, "w") as f:
        f.write(text.replace(document, document.replace(
            "text2={filename}",
            "text2={filename} \u00b7 page {page} of {pages}")).replace(
                "../../examples/logo.png",
                os.path.join(ROOT, "examples", "logo.png")))
    base = ["--dpi", "72"] + FIXED

    def check():
        for page in (1, PAGES):
            got = subprocess.run(
                ["pdftotext", "-f", str(page), "-l", str(page),
                 os.path.join(d, "numbered.pdf"), "-"], capture_output=True,
                text=True).stdout
            if f"page {page} of {PAGES}" not in got:
                fail(f"numbered.pdf: page {page} lacks its number")

    return compare(
        f"PAGES: {PAGES} pages, \"page {{page}} of {{pages}}\" against "
        f"no page variables",
        [wm, "stamp", numbered, "doc.pdf", "-o", "numbered.pdf"] + base,
        [wm, "stamp", DEFINITION, "doc.pdf", "-o", "plain.pdf"] + base,
        d, rounds, check, goal=1.5)


def compare_signed(wm, d, rounds):
    """A signed 50 MB document: the stamp as an update against the whole
    document rewritten."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import hostile_pdfs
    hostile_pdfs.large(os.path.join(d, "big.pdf"), 50)
    nss = os.path.join(d, "nss")
    os.mkdir(nss)
    with open(os.path.join(d, "noise"), "wb") as f:
        f.write(os.urandom(64))
    for command in (
            ["certutil", "-N", "-d", "sql:" + nss, "--empty-password"],
            ["certutil", "-S", "-d", "sql:" + nss, "-n", "signer", "-s",
             "CN=Throw-away Signer", "-x", "-t", "CT,C,C", "-k", "rsa", "-g",
             "2048", "-v", "1", "-Z", "SHA256", "-z",
             os.path.join(d, "noise"), "--keyUsage", "digitalSignature"],
            ["pdfsig", "-nssdir", "sql:" + nss, "-add-signature", "-nick",
             "signer", "-new-signature-field-name", "Approval",
             os.path.join(d, "big.pdf"), os.path.join(d, "signed.pdf")]):
        if subprocess.run(command, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode != 0:
            fail(f"cannot make the signed document: {' '.join(command)}")

    def check():
        out = subprocess.run(["pdfsig", "-nssdir", "sql:" + nss,
                              os.path.join(d, "kept.pdf")],
                             capture_output=True, text=True).stdout
        if "Signature is Valid" not in out:
            fail("kept.pdf: the signature is no longer valid")

    size = os.path.getsize(os.path.join(d, "signed.pdf")) / 1e6
    return compare(
        f"SIGNED: a {size:.0f} MB signed PDF, --keep-signatures against "
        f"--break-signatures",
        [wm, "stamp", DEFINITION, "signed.pdf", "-o", "kept.pdf",
         "--keep-signatures"] + FIXED,
        [wm, "stamp", DEFINITION, "signed.pdf", "-o", "rewritten.pdf",
         "--break-signatures"] + FIXED,
        d, rounds, check, goal=0.2)


if __name__ == "__main__":
    main()
