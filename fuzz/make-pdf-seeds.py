#!/usr/bin/env python3
"""Writes the hostile PDF seeds of pdf_stamp_fuzz into fuzz/corpus/pdf_stamp:
pages of many sizes and turns, a deep page tree, a page tree that loops, a
cross-reference table that lies, counts far beyond the pages there are, and
page boxes without area or beyond any real page. Each is a few kilobytes."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "pdf_stamp")


def document(objects, root=1, xref_shift=0):
    """The PDF of `objects` (object 1 first) with a cross-reference table
    whose offsets are moved by `xref_shift` (0: right)."""
    out = b"%PDF-1.7\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body.encode())
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % (offset + xref_shift)
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, root, xref)
    return out


def pages(boxes):
    """A catalog, one Pages node and a page per (media box, extra) pair."""
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None,
               "<< /Length 29 >>\nstream\nBT /F1 12 Tf 9 9 Td (x) Tj ET\nendstream"]
    kids = []
    for box, extra in boxes:
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [%s] "
                       "/Contents 3 0 R %s >>" % (box, extra))
        kids.append("%d 0 R" % len(objects))
    objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids),
                                                             len(kids))
    return objects


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {}
    seeds["one-page.pdf"] = document(pages([("0 0 595 842", "")]))
    sizes = []
    for i in range(40):
        sizes.append(("0 0 %d %d" % (100 + 37 * i, 842 - 11 * i),
                      "/Rotate %d /CropBox [5 5 %d 600] /UserUnit %g" %
                      (90 * (i % 4), 90 + 37 * i, 1 + (i % 3) * 0.5)))
    seeds["many-sizes.pdf"] = document(pages(sizes))
    seeds["odd-boxes.pdf"] = document(pages([
        ("0 0 0 0", ""), ("0 0 -595 842", ""), ("0 0 1e30 1e30", ""),
        ("0 0 14400 14400", "/UserUnit 75000"), ("10 10 5 5", "/Rotate 45"),
        ("0 0 595 842", "/CropBox [1000 1000 2000 2000]"),
    ]))
    # A tree of Pages nodes 60 deep, one page at the bottom.
    depth = 60
    objects = ["<< /Type /Catalog /Pages 2 0 R >>"]
    for level in range(depth):
        number = len(objects) + 1
        parent = "/Parent %d 0 R " % (number - 1) if level else ""
        objects.append("<< /Type /Pages %s/Kids [%d 0 R] /Count 1 >>" %
                       (parent, number + 1))
    objects.append("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 200 200] >>"
                   % len(objects))
    seeds["deep-tree.pdf"] = document(objects)
    # A Pages node that lists its own parent among its kids.
    seeds["tree-loop.pdf"] = document([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
    ])
    seeds["huge-count.pdf"] = document([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
    ])
    seeds["broken-xref.pdf"] = document(pages([("0 0 300 300", "")]),
                                        xref_shift=7)
    whole = document(pages([("0 0 300 300", "")]))
    seeds["cut.pdf"] = whole[:len(whole) * 2 // 3]
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print("wrote %d seeds to %s" % (len(seeds), OUT))


if __name__ == "__main__":
    main()
