#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: small ZIP archives (stored,
deflated, with a comment), a few ROM lists and "neogeo.drv" texts, and the
files of the other targets, each made here. Usage: make_seeds.py OUTDIR"""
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


def write_seeds(target, seeds):
    os.makedirs(f"{out}/{target}", exist_ok=True)
    for name, data in seeds.items():
        with open(f"{out}/{target}/{name.replace(' ', '-')}", "wb") as f:
            f.write(data)


# "velt.cfg": the sections the program reads, a game's own section, values
# out of range or of the wrong kind, other line ends and bytes.
config = (b"[config]\nscanlines = no\nstretch = 800x600\ndepth = 8\ngamma = 2.5\nframeskip = 3\n"
          b"samplerate = 44100\njoystick = sneslpt2\nresolution = 320x224\ncheatfile = A.DAT;B.DAT\n"
          b"[directory]\nrompath = .;ROMS;/nowhere\nhi = HI\ncfg = CFG\ninp = INP\n"
          b"[ridhero]\nframeskip = auto\nvesa = yes\nvesamode = vesa3\n")
write_seeds("config", {
    "sections": config,
    "crlf": config.replace(b"\n", b"\r\n"),
    "comments": b"# a comment\n; another\n[config]\n  scanlines=yes  # kept\n\n[config]\ndepth=16\n",
    "ranges": (b"[config]\ndepth = 99\nskiplines = -99999\ngamma = 1e40\nbeam = nan\nclock = 0\n"
               b"frameskip = -4\nvolume = 200\nresolution = -1x-1\nsamplebits = 12\nsoundcard = 0x10\n"),
    "bytes": b"\xef\xbb\xbf[config]\nscanlines = \xff\xfe\x00yes\n[\xc3\xa9t\xc3\xa9]\nx = \xe2\x82\n",
    "keys only": b"scanlines\n=\n[\n]\n[config\nrompath=" + b"x;" * 200 + b"\n",
    # Lines about the 256 bytes of the window library's line buffer, ending in
    # characters of two to four bytes.
    "long lines": b"[joystick]\n" + b"".join(
        b"k%d = " % length + b"v" * (length - 7 - len(end)) + end + b"\n"
        for length in range(253, 259) for end in (b"\xc3\xa9", b"\xe2\x82\xac", b"\xf0\x9f\x98\x80"))
        + b"[" + b"g" * 254 + b"\xc3\xa9]\ncal = 1\n[config]\ncheatfile = " + b"c" * 246 + b"\xe2\x82\xac\n",
})

# Settings: a control byte (bit 0: the target puts the game file's header
# and template records in front, bit 1: the defaults file's header), the
# defaults file's length, the defaults file, the game file. The records
# follow the target's template: kind and flags, mask, default, key, joystick.
template = [
    (2, 0, 0, 0, 0), (3 | 1 << 19, 1, 1, 0xffff, 0xffff), (4 | 1 << 16, 2, 2, 0xffff, 0xffff),
    (15 | 1 << 21, 4, 4, 0xffff, 0xffff), (16 | 1 << 20 | 3 << 8, 8, 8, 0xffff, 0xffff),
    (31, 0x10, 0x10, 0xffff, 0xffff), (35, 0x20, 0x20, 0x1c, 0xfffd), (43, 0x40, 0, 0xfffe, 0xfffe),
    (40 | 1 << 25, 0x80, 0x80, 0xffff, 0xffff), (41, 0x300, 0x100, 0xfffe, 0xfffe), (42, 0, 0x100, 0xfffe, 0xfffe),
    (42, 0, 0x200, 0xfffe, 0xfffe), (44, 0x8000, 0x8000, 0xfffe, 0xfffe),
    (2, 0, 0, 0, 0), (24, 0xff, 0x80, 0xffff, 0xffff), (45 | 50 << 8 | 4 << 16, 0x10, 0xf0, 0xffff, 0xffff),
    (2, 0, 0, 0, 0), (25 | 1 << 22, 0xff, 0, 0xffff, 0xffff), (45 | 25 << 8 | 8 << 16, 0, 0, 0xffff, 0xffff),
    (2, 0, 0, 0, 0), (26 | 1 << 23, 0xfff, 0x800, 0xffff, 0xffff),
    (45 | 100 << 8 | 16 << 16 | 8 << 24, 0, 0, 0xffff, 0xffff),
    (2, 0, 0, 0, 0), (29 | 1 << 16, 0xff, 0x80, 0xffff, 0xffff), (45 | 70 << 8 | 4 << 16, 0x20, 0xe0, 0xffff, 0xffff),
]


def records(rows):
    return b"".join(struct.pack(">IHHHH", *row) for row in rows)


def settings(control, defaults, own):
    return bytes([control]) + struct.pack(">H", len(defaults)) + defaults + own


changed = list(template)
changed[3] = (15, 4, 0, 0x2c, 3)             # a new key and no toggle
changed[9] = (41, 0x300, 0x200, 0xfffe, 0xfffe)  # five lives
changed[14] = (24 | 1 << 22, 0xff, 0x40, 0x1e, 0x20)
changed[15] = (45 | 10 << 8 | 2 << 16, 0x10, 0xf0, 0x1f, 0xffff)
coins = struct.pack(">IIIII", 3, 0, 0xffffffff, 7, 2)
user_defaults = struct.pack(">IHH", 15, 0x1d, 5) + struct.pack(">IHH", 31, 0x06, 0xfffe) + struct.pack(">IHH", 3, 0, 0)
full = b"VELTCFG\x04" + struct.pack(">I", len(template)) + records(template) + records(changed) + coins
write_seeds("settings", {
    "live": settings(3, user_defaults, records(changed) + coins),
    "whole": settings(0, b"VELTDEF\x02" + user_defaults, full),
    "zero sensitivity": settings(1, b"", records(changed[:15] + [(45, 0, 0, 0, 0)] + changed[16:]) + coins),
    "short": settings(1, b"VELTDEF\x02\x00", records(changed[:4])),
    "other version": settings(0, b"VELTDEF\x01" + user_defaults, b"VELTCFG\x03" + full[8:]),
})

# Input logs: headers naming built-in games, a "neogeo.drv" game, an unknown
# game and none, with bodies of port words.
body = b"".join(struct.pack(">H", (i * 0x1111) & 0xffff) for i in range(16 * 4))
write_seeds("inplog", {
    "builtin": b"ridhero".ljust(32, b"\0") + body,
    "drv game": b"fixtst".ljust(32, b"\0") + body,
    "unknown": b"nosuchgame".ljust(32, b"\0") + body[:6],
    "unterminated": b"K" * 32 + body,
    "no header": b"\0" + body,
    "short": b"kof98\0",
})

# Quick saves: a first byte of 0 gives the file as is; of 1, patches over a
# save of the running machine (3-byte offset, 1-byte length, the bytes).
# Register slots are host-order words: the 68000's 23 (0: active A7, 1: PC,
# 4: SR), then the Z80's 25.


def patch(offset, data):
    return struct.pack(">I", offset)[1:] + bytes([len(data)]) + data


def words(*values):
    return b"".join(struct.pack("<I", v & 0xffffffff) for v in values)


Z80 = 23 * 4
write_seeds("quicksave", {
    "short": b"\0" + b"\x11" * 700,
    "odd pc": b"\1" + patch(4, words(0x00c00001)) + patch(0, words(0x0010f001)),
    "trace": b"\1" + patch(16, words(0xa715)) + patch(4, words(0xfffffffe)),
    "z80": b"\1" + patch(Z80, words(*[0xffffffff] * 25)[:255]),
    "z80 modes": b"\1" + patch(Z80 + 4 * 15, words(7, 1, 1, 1, 1, 1, 0x12345678, 0xffffffff, 3, 2)),
    "video": b"\1" + patch(192 + 0x10000, bytes(range(255))) + patch(192 + 0x10000 + 0x10400, b"\xff" * 255) +
             patch(150720, words(2)),
})

# High scores: the first 8 KB of the backup RAM in the 68000's byte order.
scores = bytes((i * 7) & 0xff for i in range(8192))
write_seeds("hiscore", {
    "whole": scores,
    "odd length": scores[:3],
    "longer": scores + b"\1",
    "cart": b"\x12\x34\x00\x05" + bytes(8188),
})

# Cheat files: lines for the test cartridge ("fixtst") of every type group,
# both processors, and lines that must be skipped.
cheat_lines = [
    b"fixtst:0:10F000:09:000:Infinite Lives:held every frame",
    b"fixtst:0:10F002:01:001:Once", b"fixtst:0:10F004:80:002:Every second",
    b"fixtst:0:10F006:03:005:When changed", b"fixtst:0:10F008:05:008:Less than before",
    b"fixtst:0:10F00A:10:020:Set bit", b"fixtst:0:10F00B:10:040:Clear bit",
    b"fixtst:0:10F00C:63:060:Ask value", b"fixtst:0:10F00D:09:070:Ask once",
    b"fixtst:0:10F00E:FF:100:Linked", b"fixtst:1:F800:AA:000:Z80 RAM",
    b"fixtst:0:0:00:998:Watch", b"fixtst:0:0:00:999:Comment",
    b"fixtst:0:FFFFFFFF:FFFFFFFF:2147483647:Far", b"fixtst:7:0:0:0:No such processor",
    b"fixtst:0:-1:0:0:Negative", b"other:0:10F000:01:000:Another game", b"fixtst:0:1:2", b"fixtst::::::",
    b"fixtst:0:10F010:01:000:2UP Player two", b"fixtst:0:10F012:01:000:" + b"D" * 120,
]
write_seeds("cheat", {
    "types": b"\n".join(cheat_lines) + b"\n",
    "crlf": b"\r\n".join(cheat_lines[:8]),
    "many": b"".join(b"fixtst:0:%X:%02X:%03d:Cheat %d\n" % (0x10f000 + i, i & 0xff, i % 200, i) for i in range(260)),
})

# "history.dat": sections for the cartridge, another game and names the
# list does not know; comments, the end mark, long lines with and without
# spaces, other line ends.
history = (b"[fixtst]\n# a comment\nThe test cartridge.\n\n" + b"word " * 80 + b"\n" + b"x" * 1500 + b"\n.\n"
           b"[ridhero]\nRiding Hero.\n.\n[nosuchgame]\nnothing\n[fixtst\nopen header\n")
write_seeds("history", {
    "sections": history,
    "crlf": history.replace(b"\n", b"\r\n"),
    "long": b"[fixtst]\n" + b"".join(b"line %d of a long history\n" % i for i in range(600)),
    "empty section": b"[fixtst]\n[dummy]\n",
})

# "CHEAT.HLP": text lines, comments, long lines, more lines than are kept.
write_seeds("cheathelp", {
    "help": b"; comment\nCheat help\n\n" + b"A" * 40 + b"\nlast line",
    "crlf": b"first\r\nsecond\r\n;skipped\r\n",
    "many": b"".join(b"help line %d\n" % i for i in range(1100)),
})
