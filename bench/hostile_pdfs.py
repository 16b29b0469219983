#!/usr/bin/env python3
"""PDF documents made to stress `watermark stamp`, written by hand (no
library): many page sizes in a small file, a large file, many pages.

Usage: bench/hostile_pdfs.py KIND COUNT OUT.pdf
  sizes COUNT   COUNT pages, each of its own size, sharing one content
                stream (about 200 bytes a page)
  large MB      about MB megabytes: A4 pages of 256 KiB of text each
  pages COUNT   COUNT A4 pages sharing one content stream, their page
                objects packed into compressed object streams
"""

import sys
import zlib


class Writer:
    """Objects numbered from 1, written with a cross-reference table (or a
    cross-reference stream when objects are packed)."""

    def __init__(self, out):
        self.out = out
        self.offset = 0
        self.offsets = {}  # number -> byte offset (or (stream, index))
        self.count = 0
        self.write(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")

    def write(self, data):
        self.out.write(data)
        self.offset += len(data)

    def reserve(self):
        self.count += 1
        return self.count

    def put(self, number, body, stream=None):
        self.offsets[number] = self.offset
        head = b"%d 0 obj\n" % number
        if stream is None:
            self.write(head + body + b"\nendobj\n")
        else:
            self.write(head + body + b"\nstream\n")
            self.write(stream)
            self.write(b"\nendstream\nendobj\n")

    def page_tree(self, count):
        """Writes a catalog and one page tree node of `count` pages; returns
        (catalog, node, the numbers reserved for the pages)."""
        catalog, node = self.reserve(), self.reserve()
        kids = [self.reserve() for _ in range(count)]
        self.put(catalog, b"<< /Type /Catalog /Pages %d 0 R >>" % node)
        self.put(node, b"<< /Type /Pages /Count %d /Kids [%s] >>" % (
            count, b" ".join(b"%d 0 R" % k for k in kids)))
        return catalog, node, kids

    def square(self):
        """Writes a content stream that draws a small square; its number."""
        number = self.reserve()
        body = b"0 0 1 rg 10 10 20 20 re f"
        self.put(number, b"<< /Length %d >>" % len(body), body)
        return number

    def finish_table(self, root):
        xref = self.offset
        size = self.count + 1
        self.write(b"xref\n0 %d\n0000000000 65535 f \n" % size)
        for n in range(1, size):
            self.write(b"%010d 00000 n \n" % self.offsets[n])
        self.write(b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n"
                   b"%%%%EOF\n" % (size, root, xref))


def sizes(path, count):
    with open(path, "wb") as f:
        w = Writer(f)
        catalog, pages, kids = w.page_tree(count)
        content = w.square()
        for n, kid in enumerate(kids):
            # Every page its own size: 200 to 1199 points wide, and a tenth
            # of a point taller for each thousand before it.
            width = 200 + n % 1000
            height = 300 + (n // 1000) * 0.1 + n % 7
            w.put(kid, b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %.1f]"
                  b" /Contents %d 0 R /Resources << >> >>" % (
                      pages, width, height, content))
        w.finish_table(catalog)


def large(path, megabytes):
    line = (b"(A line of text that fills the page of a large document, "
            b"written plainly.) '\n")
    per_page = 256 << 10
    body = b"BT /F1 9 Tf 40 800 Td 10 TL\n" + line * (
        per_page // len(line)) + b"ET"
    count = max(1, (megabytes << 20) // len(body))
    with open(path, "wb") as f:
        w = Writer(f)
        catalog, pages, kids = w.page_tree(count)
        font = w.reserve()
        w.put(font, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        for kid in kids:
            content = w.reserve()
            w.put(kid, b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842]"
                  b" /Contents %d 0 R /Resources << /Font << /F1 %d 0 R >> >>"
                  b" >>" % (pages, content, font))
            w.put(content, b"<< /Length %d >>" % len(body), body)
        w.finish_table(catalog)


def many_pages(path, count):
    """Page objects packed 1000 to a compressed object stream, with a
    cross-reference stream: a few bytes a page."""
    with open(path, "wb") as f:
        w = Writer(f)
        catalog, pages, kids = w.page_tree(count)
        content = w.square()
        packed = {}  # object -> (stream, index)
        for start in range(0, count, 1000):
            group = kids[start:start + 1000]
            bodies = [b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842]"
                      b" /Contents %d 0 R >>" % (pages, content)
                      for _ in group]
            head, at = [], 0
            for k, b in zip(group, bodies):
                head.append(b"%d %d" % (k, at))
                at += len(b) + 1
            head = b" ".join(head) + b"\n"
            data = zlib.compress(head + b"\n".join(bodies))
            number = w.reserve()
            w.put(number, b"<< /Type /ObjStm /N %d /First %d /Filter "
                  b"/FlateDecode /Length %d >>" % (len(group), len(head),
                                                   len(data)), data)
            for i, k in enumerate(group):
                packed[k] = (number, i)
        xref = w.reserve()
        size = w.count + 1
        # Offsets in 4 bytes, generations and indexes in 2.
        rows = [b"\x00\x00\x00\x00\xff\xff\xff"]
        for n in range(1, size):
            if n in packed:
                s, i = packed[n]
                rows.append(b"\x02" + s.to_bytes(4, "big") + i.to_bytes(2, "big"))
            elif n == xref:
                rows.append(b"\x01" + w.offset.to_bytes(4, "big") + b"\x00\x00")
            else:
                rows.append(b"\x01" + w.offsets[n].to_bytes(4, "big") +
                            b"\x00\x00")
        data = zlib.compress(b"".join(rows))
        at = w.offset
        w.put(xref, b"<< /Type /XRef /Size %d /W [1 4 2] /Root %d 0 R "
              b"/Filter /FlateDecode /Length %d >>" % (size, catalog,
                                                       len(data)), data)
        w.write(b"startxref\n%d\n%%%%EOF\n" % at)


KINDS = {"sizes": sizes, "large": large, "pages": many_pages}

if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in KINDS:
        sys.exit(__doc__)
    KINDS[sys.argv[1]](sys.argv[3], int(sys.argv[2]))
