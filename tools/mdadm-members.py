#!/usr/bin/env python3
"""Lays out the members of a Linux md array as mdadm creates them, from a
flat image of what the array holds (a file system made with mkfs -d onto a
file), without the md driver:

  mdadm-members.py --source IMG --out PREFIX --level {0,5,6} --disks N
                   [--layout NAME] [--chunk KIB] [--data-offset SECTORS]
                   [--data-sectors SECTORS]

writes PREFIX0.img .. PREFIX<N-1>.img, member i holding RAID slot i. Each
member starts with the metadata area: a version-1.2 superblock 4 KiB in
(magic, level, layout, chunk, raid disks, data offset and size, device
number and roles, checksum), zeros elsewhere; the data begins at the data
offset (2048 sectors, what mdadm 4.2 leaves in front of small members).
--data-sectors sets each member's data area (the array then holds more than
the source, as one whose file system was not grown); by default it is the
source's size in whole stripes.

The layouts follow the kernel's md documentation and raid5.c: with
stripe = chunk number // data disks and the data index d in the stripe,
  RAID-5 left-asymmetric:  P on disk n-1-(stripe % n), data in disk order skipping P
  RAID-5 right-asymmetric: P on disk stripe % n, data in disk order skipping P
  RAID-5 left-symmetric:   P as left-asymmetric, data d on disk (P+1+d) % n
  RAID-5 right-symmetric:  P as right-asymmetric, data d on disk (P+1+d) % n
  RAID-6 left-symmetric:   P on disk n-1-(stripe % n), Q on (P+1) % n,
                           data d on (P+2+d) % n; Q = sum of g^d * D_d over
                           GF(2^8) with the polynomial 11Dh and g = 2
  RAID-0:                  chunk k on disk k % n
"""
import argparse
import struct
import sys
import zlib

SECTOR = 512
SUPER_OFFSET = 8  # sectors: version 1.2 sits 4 KiB from the start
MAGIC = 0xA92B4EFC
MAX_DEV = 384  # dev_roles[] entries mdadm writes (the superblock fills 1 KiB)
LAYOUTS = {"left-asymmetric": 0, "right-asymmetric": 1, "left-symmetric": 2, "right-symmetric": 3}


def gf_tables():
    exp, log = [0] * 512, [0] * 256
    x = 1
    for i in range(255):
        exp[i] = x
        log[x] = i
        x <<= 1
        if x & 0x100:
            x ^= 0x11D
    for i in range(255, 512):
        exp[i] = exp[i - 255]
    return exp, log


EXP, LOG = gf_tables()


def gf_scale(data, power):
    """Every byte of data times g^power."""
    if power == 0:
        return data
    table = bytes(0 if b == 0 else EXP[LOG[b] + power] for b in range(256))
    return data.translate(table)


def xor(a, b):
    return (int.from_bytes(a, "little") ^ int.from_bytes(b, "little")).to_bytes(len(a), "little")


def roles(level, layout, n, stripe):
    """The disk of each data chunk of the stripe, and of P and Q (or None)."""
    if level == 0:
        return list(range(n)), None, None
    if level == 6:
        p = n - 1 - stripe % n
        q = (p + 1) % n
        return [(p + 2 + d) % n for d in range(n - 2)], p, q
    p = n - 1 - stripe % n if layout.startswith("left") else stripe % n
    if layout.endswith("symmetric") and not layout.endswith("asymmetric"):
        return [(p + 1 + d) % n for d in range(n - 1)], p, None
    return [m for m in range(n) if m != p], p, None


def superblock(a, slot, data_sectors, array_uuid):
    sb = bytearray(256 + 2 * MAX_DEV)
    layout = 0 if a.level == 0 else LAYOUTS[a.layout]
    struct.pack_into("<IIII", sb, 0, MAGIC, 1, 0, 0)
    sb[16:32] = array_uuid
    sb[32:64] = b"zova-test:0".ljust(32, b"\0")
    struct.pack_into("<QiiQII", sb, 64, 1700000000, a.level, layout, data_sectors, a.chunk * 2, a.disks)
    struct.pack_into("<QQQ", sb, 128, a.data_offset, data_sectors, SUPER_OFFSET)
    struct.pack_into("<I", sb, 160, slot)
    sb[168:184] = zlib.crc32(bytes([slot]) + array_uuid).to_bytes(4, "little") * 4
    struct.pack_into("<QQQ", sb, 192, 1700000000, 1, 0xFFFFFFFFFFFFFFFF)
    struct.pack_into("<I", sb, 220, MAX_DEV)
    for d in range(MAX_DEV):
        struct.pack_into("<H", sb, 256 + 2 * d, d if d < a.disks else 0xFFFF)
    total = sum(struct.unpack_from("<%dI" % (len(sb) // 4), sb))
    struct.pack_into("<I", sb, 216, ((total & 0xFFFFFFFF) + (total >> 32)) & 0xFFFFFFFF)
    return bytes(sb)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--source", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--level", type=int, choices=(0, 5, 6), required=True)
    ap.add_argument("--disks", type=int, required=True)
    ap.add_argument("--layout", default="left-symmetric", choices=sorted(LAYOUTS))
    ap.add_argument("--chunk", type=int, default=64, help="KiB")
    ap.add_argument("--data-offset", type=int, default=2048, help="sectors")
    ap.add_argument("--data-sectors", type=int, default=0)
    a = ap.parse_args()
    n = a.disks
    parity = {0: 0, 5: 1, 6: 2}[a.level]
    if n < parity + 2 or (a.level == 6 and a.layout != "left-symmetric"):
        sys.exit("mdadm-members: no such array")
    chunk = a.chunk * 1024
    data_disks = n - parity
    with open(a.source, "rb") as f:
        source = f.read()
    stripes = -(-len(source) // (chunk * data_disks))
    data_sectors = a.data_sectors or stripes * chunk // SECTOR
    if data_sectors * SECTOR < stripes * chunk or data_sectors * SECTOR % chunk:
        sys.exit("mdadm-members: the data area must hold the source in whole chunks")
    array_uuid = zlib.crc32(source[:65536]).to_bytes(4, "little") * 4
    members = []
    for slot in range(n):
        m = open(f"{a.out}{slot}.img", "wb")
        m.write(bytes(SUPER_OFFSET * SECTOR) + superblock(a, slot, data_sectors, array_uuid))
        m.truncate((a.data_offset + data_sectors) * SECTOR)
        members.append(m)
    zero = bytes(chunk)
    for stripe in range(data_sectors * SECTOR // chunk):
        disks, p, q = roles(a.level, a.layout, n, stripe)
        at = stripe * chunk * data_disks
        chunks = [source[at + d * chunk:at + (d + 1) * chunk].ljust(chunk, b"\0") for d in range(data_disks)]
        if at >= len(source):
            continue  # the members read as zeros there, parity included
        cells = dict(zip(disks, chunks))
        if p is not None:
            pv = zero
            for c in chunks:
                pv = xor(pv, c)
            cells[p] = pv
        if q is not None:
            qv = zero
            for d, c in enumerate(chunks):
                qv = xor(qv, gf_scale(c, d))
            cells[q] = qv
        for disk, cell in cells.items():
            members[disk].seek((a.data_offset + stripe * chunk // SECTOR) * SECTOR)
            members[disk].write(cell)
    for m in members:
        m.close()


if __name__ == "__main__":
    main()
