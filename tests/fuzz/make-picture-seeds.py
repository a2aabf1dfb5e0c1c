#!/usr/bin/env python3
"""Writes the small seed files of the picture parsers' fuzz targets (run from tests/fuzz)."""
import struct, subprocess, zlib, os

def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)

def png_rows(w, h, rgba):
    raw = b''.join(b'\0' + bytes(rgba) * w for _ in range(h))
    return zlib.compress(raw)

def apng():
    w, h = 4, 3
    out = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    out += chunk(b'acTL', struct.pack('>II', 3, 0))
    seq = 0
    frames = [((0, 0, w, h), (255, 0, 0, 255), 0, 0), ((1, 1, 2, 2), (0, 0, 255, 128), 1, 1),
              ((0, 0, 1, 1), (0, 255, 0, 255), 2, 0)]
    for i, ((x, y, fw, fh), c, dispose, blend) in enumerate(frames):
        out += chunk(b'fcTL', struct.pack('>IIIIIHHBB', seq, fw, fh, x, y, 1, 10, dispose, blend))
        seq += 1
        data = png_rows(fw, fh, c)
        if i == 0:
            out += chunk(b'IDAT', data)
        else:
            out += chunk(b'fdAT', struct.pack('>I', seq) + data)
            seq += 1
    return out + chunk(b'IEND', b'')

def icns():
    planes = bytes([10]) * 256 + bytes([20]) * 256 + bytes([30]) * 256
    rle = b''.join(b'\x81' + bytes([c]) for c in (1, 2, 3) for _ in range(2))  # 16x16 needs 256: runs of 128
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 2, 2, 8, 6, 0, 0, 0)) + \
        chunk(b'IDAT', png_rows(2, 2, (1, 2, 3, 4))) + chunk(b'IEND', b'')
    els = [(b'is32', planes), (b's8mk', bytes([200]) * 256), (b'il32', rle), (b'ic07', png), (b'ICN#', b'x' * 16)]
    body = b''.join(t + struct.pack('>I', len(d) + 8) + d for t, d in els)
    return b'icns' + struct.pack('>I', len(body) + 8) + body

def small_png(w, h):
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) + \
        chunk(b'IDAT', png_rows(w, h, (9, 8, 7, 255))) + chunk(b'IEND', b'')

def shared_ico(entries=8):
    # Every directory entry points at the same 64x64 PNG: the total bound, not each picture's, must hold.
    png = small_png(64, 64)
    head = struct.pack('<HHH', 0, 1, entries)
    offset = 6 + 16 * entries
    dirs = b''.join(struct.pack('<BBBBHHII', 32, 32, 0, 0, 1, 32, len(png), offset) for _ in range(entries))
    return head + dirs + png

def shared_icns(elements=5):
    png = small_png(64, 64)
    body = b''.join(b'ic12' + struct.pack('>I', len(png) + 8) + png for _ in range(elements))
    return b'icns' + struct.pack('>I', len(body) + 8) + body

def exif():
    # Little-endian TIFF with IFD0: Make, Orientation, XResolution; then IFD1 with XResolution.
    entries = []
    make = b'Glim\0'
    ifd0_off = 8
    n0 = 3
    data_off = ifd0_off + 2 + n0 * 12 + 4
    ifd1_off = data_off + len(make) + 8 + 1
    ifd1_off += ifd1_off % 2
    e = struct.pack('<HHII', 0x010f, 2, len(make), data_off)
    e += struct.pack('<HHIHH', 0x0112, 3, 1, 6, 0)
    e += struct.pack('<HHII', 0x011a, 5, 1, data_off + len(make))
    tiff = b'II*\0' + struct.pack('<I', ifd0_off) + struct.pack('<H', n0) + e + struct.pack('<I', ifd1_off)
    tiff += make + struct.pack('<II', 300, 1)
    tiff += b'\0' * (ifd1_off - len(tiff))
    rat_off = ifd1_off + 2 + 12 + 4
    tiff += struct.pack('<H', 1) + struct.pack('<HHII', 0x011a, 5, 1, rat_off) + struct.pack('<I', 0)
    tiff += struct.pack('<II', 72, 1)
    block = b'Exif\0\0' + tiff
    return block, b'\xff\xd8' + b'\xff\xe1' + struct.pack('>H', len(block) + 2) + block + b'\xff\xd9'

def write(path, data):
    with open(path, 'wb') as f:
        f.write(data)

write('picture_container/seeds/anim.png', apng())
subprocess.run(['convert', '-delay', '5', '-size', '5x4', 'xc:red', 'xc:blue', '-loop', '2',
                'picture_container/seeds/anim.gif'], check=True)
subprocess.run(['convert', '-size', '6x6', 'xc:red', 'xc:none', '-dispose', 'Previous',
                'picture_container/seeds/dispose.gif'], check=True)
write('picture_container/seeds/vp8x.webp', b'RIFF\x22\0\0\0WEBPVP8X\x0a\0\0\0\x02\0\0\0\x03\0\0\x02\0\0' + b'\0' * 6)
subprocess.run(['convert', '-size', '16x16', 'xc:red', '-size', '32x32', 'xc:blue', 'picture_ico/seeds/two.ico'],
               check=True)
write('picture_icns/seeds/mixed.icns', icns())
write('picture_ico/seeds/shared.ico', shared_ico())
write('picture_icns/seeds/shared.icns', shared_icns())
block, jpeg = exif()
write('picture_exif/seeds/block.exif', block)
write('picture_exif/seeds/small.jpg', jpeg)
subprocess.run(['convert', '-delay', '5', '-size', '6x5', 'xc:red', 'xc:blue', '-loop', '0',
                'picture_container/seeds/anim.webp'], check=True)
