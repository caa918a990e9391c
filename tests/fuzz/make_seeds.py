#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: small ZIP archives (stored,
deflated, with a comment) and a few ROM lists. Usage: make_seeds.py OUTDIR"""
import io
import os
import struct
import sys
import zipfile
import zlib

out = sys.argv[1]
os.makedirs(f"{out}/zip", exist_ok=True)
os.makedirs(f"{out}/romlist", exist_ok=True)
os.makedirs(f"{out}/drv", exist_ok=True)


def archive(members, comment=b""):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data, method in members:
            z.writestr(zipfile.ZipInfo(name, (2000, 1, 1, 0, 0, 0)), data, compress_type=method)
        z.comment = comment
    return buf.getvalue()


text = b"".join(b"sprite %d palette\n" % i for i in range(200))
seeds = {
    "stored": archive([("a.bin", bytes(range(64)), zipfile.ZIP_STORED)]),
    "deflated": archive([("dir/B.BIN", text, zipfile.ZIP_DEFLATED)]),
    "two": archive([("x", b"x" * 300, zipfile.ZIP_DEFLATED), ("y", b"yz", zipfile.ZIP_STORED)]),
    "comment": archive([("c", b"c", zipfile.ZIP_STORED)], comment=b"#" * 1100),
    "raw": struct.pack(">H", len(text)) + zlib.compress(text, 9)[2:-4],
}
for name, data in seeds.items():
    with open(f"{out}/zip/{name}", "wb") as f:
        f.write(data)


def entry(code, offset, length, crc=0):
    return struct.pack("<BIII", code, offset, length, crc)


REGION, RELOAD, A, B, ODD, MISSING = 0, 1, 2, 3, 4, 5
lists = {
    "plain": [entry(REGION, 0x100, 0), entry(A, 0, 64), entry(B, 64, 1)],
    "even": [entry(REGION, 0x80, 0), entry(A, 1, 0x80000000 | 32), entry(REGION, 0x40000010, 0),
             entry(B, 0, 1)],
    "continue": [entry(REGION, 0x100, 0), entry(A, 0x40, 32), entry(REGION, 0, 32, 0)[:1] +
                 struct.pack("<III", 0, 32, 0), entry(RELOAD, 0x80, 64)],
    "nibble": [entry(REGION, 0x40, 0), entry(A, 0, 0x10000000 | 64), entry(A, 0, 0x90000000 | 64)],
    "wide": [entry(REGION, 0x80000040, 0), entry(ODD, 0, 0x40000000 | 7), entry(MISSING, 0, 4)],
}
for name, entries in lists.items():
    with open(f"{out}/romlist/{name}", "wb") as f:
        f.write(bytes([1]) + b"".join(entries))


cart = (b"[fixtst]\nNOCLONE\nFixture Test\n2026\nVELT\nMVS\n10\n"
        b"ROM_REGION 100000\nROM_LOAD_WIDE_SWAP p1.bin 0 100000 aaaa\nNEO_SFIX_128K s1.bin bbbb\n"
        b"ROM_REGION 100000\nROM_LOAD c1.bin 0 100000 cccc\nROM_REGION 100000\nROM_LOAD c2.bin 0 100000 dddd\n"
        b"NEO_BIOS_SOUND_64K m1.bin eeee\nROM_REGION_OPTIONAL 100000\nROM_LOAD v1.bin 0 100000 ffff\n"
        b"SRAMHACK 100\n")
drv_seeds = {
    "cart": cart,
    "crlf": cart.replace(b"\n", b"\r\n"),
    "clone": b"[fixtst]\nCLONE kof98\nK\n1998\nSNK\nMGD2\n0\np1.rom 1234 -1\nEND\n",
    "parts": cart.replace(b"ROM_LOAD c1.bin 0 100000 cccc", b"ROM_CONTINUE 0 80000").replace(
        b"ROM_LOAD c2.bin 0 100000 dddd", b"ROM_RELOAD 80000 80000"),
}
for name, data in drv_seeds.items():
    with open(f"{out}/drv/{name}", "wb") as f:
        f.write(data)
