#!/usr/bin/env python3
"""Writes the hostile inputs of the reader-bounds benchmark into a folder.

Each is a small file that asks a reader for far more than it gives: PDFs
whose content inflates a thousandfold or repeats one stream, a PDF of
50,000 pages, office packages whose parts inflate to hundreds of MiB or
whose slides add up to gigabytes, an EPUB with a broken chapter, and a
plain-text file larger than the default size limit. Beside them, good.txt
and good.docx hold the word "goodword", which every run must still find.

    python3 bench/gen_hostile.py OUT_DIR
"""
import io
import os
import sys
import zipfile
import zlib

MIB = 1 << 20


def pdf(objects):
    """A PDF of the given object bodies (object 1 is the catalog)."""
    out = io.BytesIO()
    out.write(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, start=1):
        offsets.append(out.tell())
        out.write(b"%d 0 obj\n" % i + body + b"\nendobj\n")
    xref = out.tell()
    out.write(b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1))
    for off in offsets:
        out.write(b"%010d 00000 n \n" % off)
    out.write(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref))
    return out.getvalue()


def stream(data, compress):
    if compress:
        packed = zlib.compress(data, 9)
        return b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(packed) + packed + b"\nendstream"
    return b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"


def pdf_one_page(contents_ref, extra):
    # 1 catalog, 2 pages, 3 page, 4 font, then extra objects from 5.
    return pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
                b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                b"/Resources << /Font << /F1 4 0 R >> >> /Contents " + contents_ref + b" >>",
                FONT] + extra)


def pdf_flate_bomb(inflated):
    line = b"BT /F1 10 Tf 20 700 Td (bomb text that repeats) Tj ET\n"
    data = line * (inflated // len(line))
    return pdf_one_page(b"5 0 R", [stream(data, True)])


def pdf_repeated_stream(times):
    data = b"BT /F1 10 Tf 20 700 Td (the same stream again) Tj ET\n"
    refs = b"[" + b"5 0 R " * times + b"]"
    return pdf_one_page(refs, [stream(data, True)])


def pdf_many_pages(pages):
    # 1 catalog, 2 pages, 3 font, 4 the one content stream, pages from 5.
    data = b"BT /F1 10 Tf 20 700 Td (page text lorem ipsum dolor sit amet 0123456789) Tj ET\n"
    kids = b" ".join(b"%d 0 R" % (5 + i) for i in range(pages))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % pages,
               FONT, stream(data, True)]
    page = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
            b"/Resources << /Font << /F1 3 0 R >> >> /Contents 4 0 R >>")
    objects += [page] * pages
    return pdf(objects)


def write_zip(path, members):
    """members: (name, bytes or a generator of byte chunks, compress)."""
    with zipfile.ZipFile(path, "w") as z:
        for name, content, compress in members:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED if compress else zipfile.ZIP_STORED
            if isinstance(content, bytes):
                z.writestr(info, content)
                continue
            with z.open(info, "w", force_zip64=True) as w:
                for chunk in content:
                    w.write(chunk)


def repeated(prefix, unit, total, suffix):
    yield prefix
    block = unit * max(1, MIB // len(unit))
    written = 0
    while written < total:
        yield block
        written += len(block)
    yield suffix


W_NS = b'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'


def docx(path, body_chunks):
    write_zip(path, [
        ("[Content_Types].xml", b'<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/'
         b'package/2006/content-types"><Override PartName="/word/document.xml" ContentType="application/'
         b'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>', True),
        ("word/document.xml", body_chunks, True),
    ])


def docx_high_ratio(path, inflated):
    para = b"<w:p><w:r><w:t>lorem ipsum dolor sit amet consectetur</w:t></w:r></w:p>"
    docx(path, repeated(b"<w:document " + W_NS + b"><w:body>", para, inflated, b"</w:body></w:document>"))


def odt_high_ratio(path, inflated):
    head = (b'<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            b'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:text>')
    para = b"<text:p>lorem ipsum dolor sit amet consectetur</text:p>"
    write_zip(path, [
        ("mimetype", b"application/vnd.oasis.opendocument.text", False),
        ("content.xml", repeated(head, para, inflated, b"</office:text></office:body></office:document-content>"), True),
    ])


def pptx_many_slides(path, slides, text_per_slide):
    head = (b'<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
            b'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree>'
            b'<p:sp><p:txBody><a:p><a:r><a:t>')
    tail = b"</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>"
    words = b"slide words repeated here "
    body = head + words * (text_per_slide // len(words)) + tail
    members = [("[Content_Types].xml", b"<Types/>", True)]
    members += [("ppt/slides/slide%d.xml" % (i + 1), body, True) for i in range(slides)]
    write_zip(path, members)


def epub_broken_chapter(path):
    good = b"<html><body><p>chapter one readable epubword</p></body></html>"
    broken = b"<html><body><p>" + b"BROKENCHAPTER " * 200 + b"</p></body></html>"
    buf = io.BytesIO()
    write_zip(buf, [
        ("mimetype", b"application/epub+zip", False),
        ("META-INF/container.xml", b'<?xml version="1.0"?><container/>', True),
        ("OEBPS/ch1.xhtml", good, True),
        ("OEBPS/ch2.xhtml", broken, False),
    ])
    data = bytearray(buf.getvalue())
    at = data.find(b"BROKENCHAPTER")
    data[at:at + 13] = b"\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c"  # its CRC no longer holds
    with open(path, "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)
    with open(p("pdf_flate_bomb.pdf"), "wb") as f:
        f.write(pdf_flate_bomb(64 * MIB))
    with open(p("pdf_repeated_stream.pdf"), "wb") as f:
        f.write(pdf_repeated_stream(100_000))
    with open(p("pdf_50000_pages.pdf"), "wb") as f:
        f.write(pdf_many_pages(50_000))
    pptx_many_slides(p("pptx_500_slides.pptx"), 500, MIB)
    docx_high_ratio(p("docx_256mib.docx"), 256 * MIB)
    odt_high_ratio(p("odt_256mib.odt"), 256 * MIB)
    epub_broken_chapter(p("epub_broken_chapter.epub"))
    with open(p("txt_100mib.txt"), "wb") as f:
        line = b"plain text line of a large log file 0123456789\n"
        for _ in range(100 * MIB // (len(line) * 1024)):
            f.write(line * 1024)
    with open(p("good.txt"), "w") as f:
        f.write("a good file with goodword in it\n")
    docx(p("good.docx"), b"<w:document " + W_NS + b"><w:body><w:p><w:r><w:t>goodword in a document"
         b"</w:t></w:r></w:p></w:body></w:document>")


if __name__ == "__main__":
    main()
