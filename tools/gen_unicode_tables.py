#!/usr/bin/env python3
"""Generate src/base/unicode_tables.cpp from the Unicode Character Database.

The text debug form writes a character as \\u{...} when it is not printable or
is a grapheme extender. "Not printable" means general category Cc, Cf, Cs, Co,
Cn (unassigned), Zl, Zp, or Zs other than U+0020; grapheme extenders are the
code points with the Grapheme_Extend property. This script turns that set into
sorted boundary lists, one per plane, as constant data the executable can
binary-search without any start-up work.

Usage: tools/gen_unicode_tables.py [--data-dir DIR] [--output FILE]
The defaults read Debian's unicode-data package (/usr/share/unicode) and write
the checked-in source. Plain python3, standard library only.
"""

import argparse
import re
import sys
import unicodedata
from pathlib import Path

MAX_CODE_POINT = 0x10FFFF
PLANE_COUNT = 17
NOT_PRINTABLE_CATEGORIES = {"Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp"}


def read_general_categories(path):
    """Return a list mapping every code point to its general category.

    Code points absent from UnicodeData.txt are unassigned (Cn). Large blocks
    are given as a "<..., First>" line followed by a "<..., Last>" line.
    """
    categories = ["Cn"] * (MAX_CODE_POINT + 1)
    range_start = None
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            fields = line.rstrip("\n").split(";")
            if len(fields) < 3:
                continue
            code_point, name, category = int(fields[0], 16), fields[1], fields[2]
            if name.endswith(", First>"):
                range_start = code_point
                continue
            if name.endswith(", Last>"):
                if range_start is None:
                    sys.exit(f"{path}: range end {code_point:04X} without a start")
                for c in range(range_start, code_point + 1):
                    categories[c] = category
                range_start = None
                continue
            categories[code_point] = category
    return categories


def read_property(path, wanted):
    """Return the set of code points that a property file lists for `wanted`."""
    members = set()
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            data = line.split("#", 1)[0].strip()
            if not data:
                continue
            span, prop = (part.strip() for part in data.split(";")[:2])
            if prop != wanted:
                continue
            first, _, last = span.partition("..")
            members.update(range(int(first, 16), int(last or first, 16) + 1))
    return members


def read_version(path):
    """The Unicode version named in a data file's first line, e.g. '15.0.0'."""
    with open(path, encoding="utf-8") as lines:
        first_line = lines.readline()
    match = re.match(r"#\s*\S+-(\d+\.\d+\.\d+)\.txt", first_line)
    if not match:
        sys.exit(f"{path}: no version in first line {first_line!r}")
    return match.group(1)


def check_grapheme_extend(categories, grapheme_extend, other_grapheme_extend):
    """Grapheme_Extend is derived as Me + Mn + Other_Grapheme_Extend; a mismatch
    means one of the files was misread."""
    derived = {c for c, cat in enumerate(categories) if cat in ("Me", "Mn")}
    derived |= other_grapheme_extend
    if derived != grapheme_extend:
        diff = sorted(derived ^ grapheme_extend)[:10]
        sys.exit(f"Grapheme_Extend does not match its derivation, e.g. {diff}")


def check_against_python(categories, version):
    """Compare the categories with Python's own copy of the database when it is
    the same Unicode version (otherwise newly assigned characters would differ)."""
    if unicodedata.unidata_version != version:
        print(f"note: Python's unicodedata is {unicodedata.unidata_version}, the data "
              f"files are {version}; category cross-check skipped", file=sys.stderr)
        return
    for c in range(MAX_CODE_POINT + 1):
        if unicodedata.category(chr(c)) != categories[c]:
            sys.exit(f"U+{c:04X}: {categories[c]} here, "
                     f"{unicodedata.category(chr(c))} in Python's unicodedata")


def escaped_set(categories, grapheme_extend):
    def escaped(c):
        category = categories[c]
        if category in NOT_PRINTABLE_CATEGORIES:
            return True
        if category == "Zs" and c != 0x20:
            return True
        return c in grapheme_extend

    return [escaped(c) for c in range(MAX_CODE_POINT + 1)]


def plane_tables(escaped):
    """Per plane: the state of its first code point and the low 16 bits of each
    code point where the state flips. All boundaries share one flat array."""
    boundaries = []
    planes = []
    for plane in range(PLANE_COUNT):
        base = plane << 16
        begin = len(boundaries)
        for low in range(1, 0x10000):
            if escaped[base + low] != escaped[base + low - 1]:
                boundaries.append(low)
        planes.append((begin, len(boundaries), escaped[base]))
    return boundaries, planes


def render(version, boundaries, planes):
    out = []
    out.append("// Generated by tools/gen_unicode_tables.py from the Unicode "
               f"{version} Character Database")
    out.append("// (UnicodeData.txt, DerivedCoreProperties.txt). Do not edit; "
               "rerun the script instead.")
    out.append("")
    out.append('#include "base/unicode_tables.hpp"')
    out.append("")
    out.append(f'constexpr std::string_view kUnicodeVersion = "{version}";')
    out.append("")
    out.append("namespace {")
    out.append("")
    out.append(f"constexpr std::array<std::uint16_t, {len(boundaries)}> kBoundaryData{{{{")
    per_line = 12
    for start in range(0, len(boundaries), per_line):
        row = ", ".join(f"0x{b:04x}" for b in boundaries[start:start + per_line])
        out.append(f"    {row},")
    out.append("}};")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("constexpr std::span<const std::uint16_t> kEscapeBoundaries{kBoundaryData};")
    out.append("")
    out.append(f"constexpr std::array<EscapePlane, {PLANE_COUNT}> kEscapePlanes{{{{")
    for plane, (begin, end, escaped_at_start) in enumerate(planes):
        flag = "true" if escaped_at_start else "false"
        entry = f"{{{begin}, {end}, {flag}}},"
        out.append(f"    {entry:<20}  // plane {plane}")
    out.append("}};")
    return "\n".join(out) + "\n"


def main():
    repo = Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data-dir", type=Path, default=Path("/usr/share/unicode"))
    parser.add_argument("--output", type=Path, default=repo / "src/base/unicode_tables.cpp")
    args = parser.parse_args()

    core_properties = args.data_dir / "DerivedCoreProperties.txt"
    version = read_version(core_properties)
    for other in ("PropList.txt",):
        if read_version(args.data_dir / other) != version:
            sys.exit(f"{other} is not Unicode {version}")

    categories = read_general_categories(args.data_dir / "UnicodeData.txt")
    grapheme_extend = read_property(core_properties, "Grapheme_Extend")
    other_grapheme_extend = read_property(args.data_dir / "PropList.txt",
                                          "Other_Grapheme_Extend")
    check_grapheme_extend(categories, grapheme_extend, other_grapheme_extend)
    check_against_python(categories, version)

    boundaries, planes = plane_tables(escaped_set(categories, grapheme_extend))
    if len(boundaries) > 0xFFFF:
        sys.exit("too many boundaries for 16-bit plane indexes")
    args.output.write_text(render(version, boundaries, planes), encoding="utf-8")
    print(f"{args.output}: Unicode {version}, {len(boundaries)} boundaries", file=sys.stderr)


if __name__ == "__main__":
    main()
