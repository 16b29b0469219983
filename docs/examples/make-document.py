#!/usr/bin/env python3
"""Writes docs/examples/document.pdf: the two-page document that the guide
stamps, a portrait A4 page and a landscape Letter page of plain text, as the
tests make theirs (Helvetica, one content stream a page)."""

import os

PAGES = [
    ((595, 842), "Bracket assembly: inspection report",
     ["Part number 4711-B, revision C.", "Measured at 20 degrees Celsius.",
      "All holes within tolerance; surface finish Ra 1.6."]),
    ((792, 612), "Bracket assembly: drawing list",
     ["Sheet 1: general view.", "Sheet 2: sections A-A and B-B.",
      "Sheet 3: details and tolerances."]),
]


def main():
    objects = [b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
               b"/Encoding /WinAnsiEncoding >>"]
    pages_id = 2 + 2 * len(PAGES)
    kids = []
    for (width, height), title, lines in PAGES:
        content = [b"BT /F1 20 Tf 56 %d Td (%s) Tj ET" % (height - 80,
                                                         title.encode())]
        for k, line in enumerate(lines):
            content.append(b"BT /F1 12 Tf 56 %d Td (%s) Tj ET" %
                           (height - 120 - 18 * k, line.encode()))
        content.append(b"0.6 G 56 %d m %d %d l S" % (height - 90, width - 56,
                                                     height - 90))
        body = b"\n".join(content)
        objects.append(b"<< /Length %d >>\nstream\n%s\nendstream" %
                       (len(body), body))
        objects.append(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] "
                       b"/Resources << /Font << /F1 1 0 R >> >> "
                       b"/Contents %d 0 R >>" %
                       (pages_id, width, height, len(objects)))
        kids.append(len(objects))
    objects.append(b"<< /Type /Pages /Count %d /Kids [%s] >>" %
                   (len(kids), b" ".join(b"%d 0 R" % k for k in kids)))
    objects.append(b"<< /Type /Catalog /Pages %d 0 R >>" % pages_id)
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += (b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n"
            % (len(objects) + 1, len(objects), xref))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                        "document.pdf")
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
