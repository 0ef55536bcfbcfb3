#!/usr/bin/env python3
"""Generates the glyph width and kerning tables of the twelve standard fonts.

Usage: gen_font_metrics.py AFM_DIR OUT_CC

Reads the Core 14 AFM files (glyph widths WX and kerning pairs KPX) and
writes them indexed by PDFDocEncoding code, so that the program measures
text without reading any font file at run time. Run it again only when the
tables' layout changes; its output is committed beside the code.
"""
import sys
from pathlib import Path

NOTICE = (
    "This file and the 14 PostScript(R) AFM files it accompanies may be used, copied, and "
    "distributed for any purpose and without charge, with or without modification, provided "
    "that all copyright notices are retained; that the AFM files are not distributed without "
    "this file; that all modifications to this file or any of the AFM files are prominently "
    "noted in the modified file(s); and that this paragraph is not modified. Adobe Systems has "
    "no responsibility or obligation to support the use of the AFM files."
)

# Glyph names of the PDFDocEncoding codes; codes not listed have no glyph
# (the control codes 0x00 to 0x17 and the undefined 0x7F, 0x9F and 0xAD).
ASCII = (
    "space exclam quotedbl numbersign dollar percent ampersand quotesingle parenleft "
    "parenright asterisk plus comma hyphen period slash zero one two three four five six "
    "seven eight nine colon semicolon less equal greater question at A B C D E F G H I J K "
    "L M N O P Q R S T U V W X Y Z bracketleft backslash bracketright asciicircum underscore "
    "grave a b c d e f g h i j k l m n o p q r s t u v w x y z braceleft bar braceright "
    "asciitilde"
).split()
LOW = "breve caron circumflex dotaccent hungarumlaut ogonek ring tilde".split()
HIGH = (
    "bullet dagger daggerdbl ellipsis emdash endash florin fraction guilsinglleft "
    "guilsinglright minus perthousand quotedblbase quotedblleft quotedblright quoteleft "
    "quoteright quotesinglbase trademark fi fl Lslash OE Scaron Ydieresis Zcaron dotlessi "
    "lslash oe scaron zcaron"
).split()
LATIN1 = (
    "exclamdown cent sterling currency yen brokenbar section dieresis copyright ordfeminine "
    "guillemotleft logicalnot - registered macron degree plusminus twosuperior threesuperior "
    "acute mu paragraph periodcentered cedilla onesuperior ordmasculine guillemotright "
    "onequarter onehalf threequarters questiondown Agrave Aacute Acircumflex Atilde Adieresis "
    "Aring AE Ccedilla Egrave Eacute Ecircumflex Edieresis Igrave Iacute Icircumflex "
    "Idieresis Eth Ntilde Ograve Oacute Ocircumflex Otilde Odieresis multiply Oslash Ugrave "
    "Uacute Ucircumflex Udieresis Yacute Thorn germandbls agrave aacute acircumflex atilde "
    "adieresis aring ae ccedilla egrave eacute ecircumflex edieresis igrave iacute "
    "icircumflex idieresis eth ntilde ograve oacute ocircumflex otilde odieresis divide "
    "oslash ugrave uacute ucircumflex udieresis yacute thorn ydieresis"
).split()


def glyph_names():
    names = [None] * 256
    for i, n in enumerate(LOW):
        names[0x18 + i] = n
    for i, n in enumerate(ASCII):
        names[0x20 + i] = n
    for i, n in enumerate(HIGH):
        names[0x80 + i] = n
    names[0xA0] = "Euro"
    for i, n in enumerate(LATIN1):
        names[0xA1 + i] = None if n == "-" else n
    assert len(HIGH) == 0x1F and len(LATIN1) == 0x5F and len(ASCII) == 0x5F
    return names


# (table name, AFM file, width of a code without a glyph)
METRIC_SETS = [
    ("kCourier", "Courier.afm", 600),
    ("kHelvetica", "Helvetica.afm", 536),
    ("kHelveticaBold", "Helvetica-Bold.afm", 555),
    ("kTimesRoman", "Times-Roman.afm", 511),
    ("kTimesBold", "Times-Bold.afm", 533),
    ("kTimesItalic", "Times-Italic.afm", 509),
    ("kTimesBoldItalic", "Times-BoldItalic.afm", 518),
]


def read_afm(path):
    widths, kerns = {}, []
    for line in path.read_text(encoding="latin-1").splitlines():
        if line.startswith("C "):
            fields = dict(
                part.strip().split(" ", 1) for part in line.split(";") if part.strip()
            )
            widths[fields["N"].strip()] = int(fields["WX"])
        elif line.startswith("KPX "):
            _, left, right, value = line.split()
            kerns.append((left, right, int(value)))
    return widths, kerns


def table(name, path, fallback, names):
    widths, kerns = read_afm(path)
    codes = {}
    for code, glyph in enumerate(names):
        if glyph is not None:
            codes.setdefault(glyph, []).append(code)
    row = []
    for code, glyph in enumerate(names):
        if glyph is None:
            row.append(fallback)
        else:
            if glyph not in widths:
                sys.exit(f"{path.name}: no glyph {glyph} for code {code}")
            row.append(widths[glyph])
    pairs = sorted(
        (l, r, v)
        for left, right, v in kerns
        for l in codes.get(left, [])
        for r in codes.get(right, [])
    )
    start, k = [], 0
    for left in range(257):
        while k < len(pairs) and pairs[k][0] < left:
            k += 1
        start.append(k)
    out = [f"// {path.name}: {len(pairs)} kerning pairs between PDFDocEncoding codes."]
    out.append(f"constexpr std::int16_t {name}Widths[256] = {{")
    for i in range(0, 256, 16):
        out.append("    " + ", ".join(str(w) for w in row[i:i + 16]) + ",")
    out.append("};")
    if pairs:
        out.append(f"constexpr std::uint16_t {name}KernStart[257] = {{")
        for i in range(0, 257, 16):
            out.append("    " + ", ".join(str(s) for s in start[i:i + 16]) + ",")
        out.append("};")
        out.append(f"constexpr KernPair {name}Pairs[{len(pairs)}] = {{")
        for i in range(0, len(pairs), 6):
            out.append("    " + " ".join(f"{{{r}, {v}}}," for _, r, v in pairs[i:i + 6]))
        out.append("};")
        out.append(f"constexpr MetricTables {name}Tables{{{name}Widths, {name}KernStart, "
                   f"{name}Pairs}};")
    else:
        out.append(f"constexpr MetricTables {name}Tables{{{name}Widths, nullptr, nullptr}};")
    return "\n".join(out)


def main():
    afm_dir, out_path = Path(sys.argv[1]), Path(sys.argv[2])
    names = glyph_names()
    wrapped, line = [], "//"
    for word in NOTICE.split():
        if len(line) + 1 + len(word) > 96:
            wrapped.append(line)
            line = "//"
        line += " " + word
    wrapped.append(line)
    parts = [
        "// Generated by scripts/gen_font_metrics.py from the Core 14 AFM files of 1997",
        "// (Helvetica and Times 002.000, Courier 003.000); do not edit. The widths",
        "// (WX) and kerning pairs (KPX) are indexed by PDFDocEncoding code. The AFM",
        "// files were not modified; only their widths and kerning pairs are taken.",
        "//",
        "// The notice that travels with the AFM files:",
        "//",
        *wrapped,
        "",
        '#include "pdf/text/standard_font_tables.h"',
        "",
        "namespace corvel::pdf::font_tables {",
        "namespace {",
        "",
    ]
    for name, afm, fallback in METRIC_SETS:
        parts.append(table(name, afm_dir / afm, fallback, names))
        parts.append("")
    parts.append("}  // namespace")
    parts.append("")
    for name, _, _ in METRIC_SETS:
        short = name[1:]
        parts.append(f"const MetricTables& {short[0].lower()}{''.join('_' + c.lower() if c.isupper() else c for c in short[1:])}() {{ return {name}Tables; }}")
    parts.append("")
    parts.append("const char* glyph_name(unsigned char code) {")
    parts.append("  static constexpr const char* kNames[256] = {")
    for i in range(0, 256, 8):
        parts.append("      " + " ".join(
            (f'"{n}",' if n else "nullptr,") for n in names[i:i + 8]))
    parts.append("  };")
    parts.append("  return kNames[code];")
    parts.append("}")
    parts.append("")
    parts.append("}  // namespace corvel::pdf::font_tables")
    out_path.write_text("\n".join(parts) + "\n")


if __name__ == "__main__":
    main()
