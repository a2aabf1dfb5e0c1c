#!/usr/bin/env python3
"""Writes the seed corpus of the version-resource fuzz target: small made-up Windows images."""
import os
import struct
import sys


def wide(s):
    return s.encode("utf-16-le") + b"\0\0"


def pad4(b):
    return b + b"\0" * (-len(b) % 4)


def node(key, value, value_length, typ, children=()):
    b = pad4(b"\0" * 6 + wide(key)) + value
    for c in children:
        b = pad4(b) + c
    return struct.pack("<HHH", len(b), value_length, typ) + b[6:]


def version_block(tables, translations):
    table_nodes = [node(name, b"", 0, 1, [node(k, wide(v), len(v) + 1, 1) for k, v in strings])
                   for name, strings in tables]
    fixed = struct.pack("<I", 0xFEEF04BD) + b"\0" * 48
    trans = b"".join(struct.pack("<HH", l, c) for l, c in translations)
    children = [node("StringFileInfo", b"", 0, 1, table_nodes)]
    if translations:
        children.append(node("VarFileInfo", b"", 0, 1, [node("Translation", trans, len(trans), 0)]))
    return node("VS_VERSION_INFO", fixed, 52, 0, children)


def image(block, pe32=False):
    rsrc = bytearray(0x58)
    for at, ident, off in ((0, 16, 0x80000018), (0x18, 1, 0x80000030), (0x30, 0x409, 0x48)):
        struct.pack_into("<HII", rsrc, at + 14, 1, ident, off)
    struct.pack_into("<II", rsrc, 0x48, 0x1058, len(block))
    rsrc += block
    rsrc += b"\0" * (-len(rsrc) % 0x200)
    img = bytearray(0x200)
    img[0:2] = b"MZ"
    struct.pack_into("<I", img, 0x3C, 0x40)
    img[0x40:0x44] = b"PE\0\0"
    opt_size = 224 if pe32 else 240
    struct.pack_into("<HH", img, 0x44, 0x14C if pe32 else 0x8664, 1)
    struct.pack_into("<HH", img, 0x44 + 16, opt_size, 0x22)
    opt = 0x58
    struct.pack_into("<H", img, opt, 0x10B if pe32 else 0x20B)
    dirs = opt + (96 if pe32 else 112)
    struct.pack_into("<I", img, dirs - 4, 16)
    struct.pack_into("<II", img, dirs + 16, 0x1000, len(rsrc))
    sec = opt + opt_size
    img[sec:sec + 5] = b".rsrc"
    struct.pack_into("<IIII", img, sec + 8, len(rsrc), 0x1000, len(rsrc), 0x200)
    return bytes(img + rsrc)


def main(out):
    os.makedirs(out, exist_ok=True)
    english = [("CompanyName", "Tovak"), ("FileVersion", "4.8.0"), ("ProductName", "Glim")]
    seeds = {
        "pe32plus.exe": image(version_block([("040904b0", english)], [(0x409, 0x4B0)])),
        "pe32.dll": image(version_block([("040704e4", [("Comments", " x ")]), ("040904b0", english)],
                                        [(0x407, 0x4E4)]), pe32=True),
        "no-translation.exe": image(version_block([("000004b0", english)], [])),
        "block-only.bin": version_block([("040904b0", english)], [(0x409, 0x4B0)]),
        "mz-only.exe": b"MZ" + b"\0" * 62,
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus"))
