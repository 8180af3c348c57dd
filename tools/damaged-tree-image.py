#!/usr/bin/env python3
"""Makes a FAT32, FAT16 or exFAT image whose tree spreads folders and files
over fragmented space, for recoveries with one unreadable sector: six
300,000-byte fillers copied and the second and fourth deleted, then a tree
of sizes, a deep chain of folders, two large folders, long and accented
names, and a few files and one folder deleted. FAT is written with mtools,
exFAT through exfat-fuse on a loop device.

  damaged-tree-image.py --fs fat32|fat16|exfat --out IMG --manifest LIST

The manifest has one line a file: "state md5 size sectors path", state
live or deleted, sectors the image sectors that hold the file's bytes as
written ("a-b,c-d", "-" for none) and path below the root with '/'. A
last piece too short to be told apart by its bytes is placed by The Sleuth
Kit (istat) for a live file, and behind the file's other sectors for a
deleted one, as a recovery of it reads them. Each live folder has a line
"dir - - sectors path" (the root's path "."), its sectors from istat. Exit status 2: a tool is missing or cannot run here."""
import argparse
import hashlib
import os
import random
import shutil
import tempfile

from image_tools import exfat_mounted, run, unavailable

SECTOR = 512
HEAD = 32  # bytes of a sector that tell the random files apart
TOOLS = {
    "fat32": ["mkfs.fat", "mcopy", "mmd", "mdel", "mdeltree", "fls", "istat"],
    "fat16": ["mkfs.fat", "mcopy", "mmd", "mdel", "mdeltree", "fls", "istat"],
    "exfat": ["mkfs.exfat", "losetup", "mount.exfat-fuse", "umount", "fls", "istat"],
}
FILLER = 300000
LEAF = 33333
SIZES = [0, 1, 100, 511, 512, 513, 1023, 1024, 1025, 2047, 2048, 2049, 4095, 4096, 4097, 8191, 8192, 8193,
         16384, 32767, 65536, 65537, 100000, 131072]
NAMES = ["Umlaut_Ärger/Grüße_ñandú.txt", "Umlaut_Ärger/Ça va, très bien.doc",
         "Long names/A file whose name runs on well past eight dot three.text",
         "Long names/MixedCase Name With Spaces.Data", "Long names/ÉÈÊË àâä ôö ûü.txt",
         "Long names/short.txt"]
DELETED = ["sizes/size_4097.bin", "bulk/dir01/file_050.txt", "Long names/short.txt", "filler_6.bin"]
DELETED_TREE = "trash"
TRASH = ["trash/old_1.txt", "trash/old_2.bin", "trash/Old document.txt"]



def layout(rng):
    """The files in the order they are written: (path, bytes)."""
    files = [("filler_%d.bin" % i, rng.randbytes(FILLER)) for i in range(1, 7)]
    tree = [("sizes/size_%d.bin" % n, rng.randbytes(n)) for n in SIZES]
    tree.append(("deep/a/b/c/d/e/f/leaf.bin", rng.randbytes(LEAF)))
    for d, count in (("dir00", 200), ("dir01", 100)):
        for i in range(count):
            tree.append(("bulk/%s/file_%03d.txt" % (d, i), rng.randbytes(rng.randrange(1, 3000))))
    tree += [(p, rng.randbytes(rng.randrange(10, 20000))) for p in NAMES]
    tree += [(p, rng.randbytes(rng.randrange(10, 5000))) for p in TRASH]
    return files, tree


def write_fat(vol, kind, first, tree, work):
    size_kib = 131072 if kind == "fat32" else 32000
    args = ["mkfs.fat", "-C", vol, str(size_kib), "-s", "1", "-n", kind.upper()]
    args[1:1] = ["-F", "32"] if kind == "fat32" else ["-F", "16"]
    if os.path.exists(vol):
        os.remove(vol)
    run(args)
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")

    def put(path, data):
        local = os.path.join(work, "f")
        with open(local, "wb") as f:
            f.write(data)
        run(["mcopy", "-i", vol, local, "::/" + path], env=env)

    for path, data in first:
        put(path, data)
    run(["mdel", "-i", vol, "::/filler_2.bin", "::/filler_4.bin"], env=env)
    made = set()
    for path, data in tree:
        parts = path.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            f = "/".join(parts[:i])
            if f not in made:
                run(["mmd", "-i", vol, "::/" + f], env=env)
                made.add(f)
        put(path, data)
    run(["mdel", "-i", vol] + ["::/" + p for p in DELETED], env=env)
    run(["mdeltree", "-i", vol, "::/" + DELETED_TREE], env=env)


def write_exfat(vol, first, tree, work):
    with open(vol, "wb") as f:
        f.truncate(128 << 20)
    run(["mkfs.exfat", "-L", "EXFAT", vol])
    with exfat_mounted(vol, work) as mount:
        def put(path, data):
            full = os.path.join(mount, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)
        for path, data in first:
            put(path, data)
        os.sync()
        for name in ("filler_2.bin", "filler_4.bin"):
            os.remove(os.path.join(mount, name))
        os.sync()
        for path, data in tree:
            put(path, data)
        for path in DELETED:
            os.remove(os.path.join(mount, path))
        shutil.rmtree(os.path.join(mount, DELETED_TREE))
        os.sync()


def ranges(sectors):
    if not sectors:
        return "-"
    out, start, prev = [], sectors[0], sectors[0]
    for s in sectors[1:] + [None]:
        if s is not None and s == prev + 1:
            prev = s
            continue
        out.append("%d-%d" % (start, prev))
        if s is not None:
            start = prev = s
    return ",".join(out)


def locate(image, files):
    """The sectors that still hold each file's bytes: a sector whose bytes
    (the written part of a last, partial one) match the file's own there.
    The files are random, so a 32-byte head finds its sector."""
    heads = {}
    for path, data in files:
        for at in range(0, len(data), SECTOR):
            piece = data[at:at + SECTOR]
            if len(piece) >= HEAD:
                heads.setdefault(piece[:HEAD], []).append((path, piece))
    found = {path: [] for path, _ in files}
    for lba in range(len(image) // SECTOR):
        sector = image[lba * SECTOR:(lba + 1) * SECTOR]
        for path, piece in heads.get(sector[:32], []):
            if sector[:len(piece)] == piece:
                found[path].append(lba)
    return found


def short_tail(data):
    return 0 < len(data) % SECTOR < HEAD


def istat_sectors(image, inode):
    listing = run(["istat", image, inode]).split("Sectors:", 1)
    if len(listing) != 2:
        return []
    return sorted({int(w) for w in listing[1].split() if w.isdigit() and int(w) > 0})


def tsk_sectors(image, wanted):
    """The sectors istat gives for the live files and folders named."""
    out = {}
    for line in run(["fls", "-r", "-p", image]).splitlines():
        head, _, path = line.partition("\t")
        if path in wanted and "*" not in head:
            out[path] = istat_sectors(image, head.split()[-1].rstrip(":"))
    return out


def place_tails(image, files, where, gone):
    live = {p for p, d in files if p not in gone and short_tail(d)}
    tsk = tsk_sectors(image, live)
    for path, data in files:
        if not short_tail(data):
            continue
        if path in live:
            where[path] = tsk.get(path, where[path])
        elif where[path]:
            where[path] = sorted(set(where[path]) | {where[path][-1] + 1})


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--fs", choices=sorted(TOOLS), required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--manifest", required=True)
    p.add_argument("--seed", type=int, default=83)
    a = p.parse_args()
    for tool in TOOLS[a.fs]:
        if not shutil.which(tool):
            unavailable("%s is not installed" % tool)
    first, tree = layout(random.Random(a.seed))
    work = tempfile.mkdtemp(prefix="damaged-tree-")
    try:
        if a.fs == "exfat":
            write_exfat(a.out, first, tree, work)
        else:
            write_fat(a.out, a.fs, first, tree, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    with open(a.out, "rb") as f:
        image = f.read()
    files = first + tree
    where = locate(image, files)
    gone = set(DELETED) | {"filler_2.bin", "filler_4.bin"} | set(TRASH)
    place_tails(a.out, files, where, gone)
    with open(a.manifest, "w", encoding="utf-8") as m:
        for path, data in files:
            state = "deleted" if path in gone else "live"
            m.write("%s %s %d %s %s\n" % (state, hashlib.md5(data).hexdigest(), len(data), ranges(where[path]),
                                          path))
        folders = set()
        for path, _ in files:
            if path not in gone:
                parts = path.split("/")[:-1]
                folders |= {"/".join(parts[:i]) for i in range(1, len(parts) + 1)}
        for path, sectors in sorted(tsk_sectors(a.out, folders).items()):
            m.write("dir - - %s %s\n" % (ranges(sectors), path))
        m.write("dir - - %s .\n" % ranges(istat_sectors(a.out, "2")))


if __name__ == "__main__":
    main()
