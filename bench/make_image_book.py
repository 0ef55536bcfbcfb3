#!/usr/bin/env python3
"""A book of N A4 pages, each showing its own image (200 x 170 RGB samples,
100 KB, not compressed) and "Page k" in Helvetica: the heavy input of the
memory benchmark. Written as it is made, so that a book of any size takes
little memory to make.

Usage: bench/make_image_book.py PAGES OUT.pdf
"""
import random
import sys

WIDTH, HEIGHT = 200, 170  # 102,000 bytes of samples a page


def main():
    pages, path = int(sys.argv[1]), sys.argv[2]
    rnd = random.Random(pages)
    # Objects: 1 catalog, 2 pages, 3 font, then per page: page, content, image.
    offsets = {}
    with open(path, "wb") as out:
        pos = 0

        def put(data):
            nonlocal pos
            out.write(data)
            pos += len(data)

        def obj(number, body):
            offsets[number] = pos
            put(f"{number} 0 obj\n".encode() + body + b"\nendobj\n")

        put(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
        obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
        kids = " ".join(f"{4 + 3 * i} 0 R" for i in range(pages))
        obj(2, f"<< /Type /Pages /Count {pages} /Kids [{kids}] >>".encode())
        obj(3, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        for i in range(pages):
            page, content, image = 4 + 3 * i, 5 + 3 * i, 6 + 3 * i
            obj(page, (f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
                       f"/Resources << /Font << /F1 3 0 R >> /XObject << /Im0 {image} 0 R >> >> "
                       f"/Contents {content} 0 R >>").encode())
            text = (f"q 400 0 0 340 97 400 cm /Im0 Do Q "
                    f"BT /F1 48 Tf 200 200 Td (Page {i + 1}) Tj ET").encode()
            obj(content, f"<< /Length {len(text)} >>\nstream\n".encode() + text + b"\nendstream")
            samples = rnd.randbytes(WIDTH * HEIGHT * 3)
            obj(image, (f"<< /Type /XObject /Subtype /Image /Width {WIDTH} /Height {HEIGHT} "
                        f"/ColorSpace /DeviceRGB /BitsPerComponent 8 /Length {len(samples)} >>\n"
                        f"stream\n").encode() + samples + b"\nendstream")
        size = 4 + 3 * pages
        xref = pos
        put(f"xref\n0 {size}\n0000000000 65535 f\r\n".encode())
        for n in range(1, size):
            put(f"{offsets[n]:010d} 00000 n\r\n".encode())
        put(f"trailer\n<< /Size {size} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode())


if __name__ == "__main__":
    main()
