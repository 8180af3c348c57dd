#!/usr/bin/env python3
"""Makes a carving test image out of a real file system: real JPEG, PNG, PDF
and ZIP files of the machine (chosen as raw-carve-image.py chooses them)
written by the file system's own tools into a volume first filled with
random bytes, then every sector those tools wrote besides the files' data
(boot sectors, FATs, MFT, inode tables, directories) zeroed, and the volume
placed --at bytes into a sparse image of --size bytes.

  raw-fs-carve-image.py --fs fat32|exfat|ext4|ntfs --out IMG --manifest LIST
                        --count N [--seed S] [--max-file BYTES] [--volume BYTES]
                        [--at BYTES] [--size BYTES] [--fragment]

With --fragment (fat32 only) one file of each kind is written fragmented:
its first part in a hole before another planted file, the rest behind it.

The manifest has "offset size md5 kind fragments reach source" lines;
offset is where the file's first byte lies in IMG, reach the end of the
sector that holds its last byte. Exit status 2: a tool is missing
or cannot run here (exFAT needs a loop device and exfat-fuse)."""
import argparse
import hashlib
import importlib.util
import os
import random
import shutil
import sys
import tempfile

from image_tools import exfat_mounted, run, unavailable

SECTOR = 512
HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = {
    "fat32": ["mkfs.fat", "mcopy", "mdel", "mdir"],
    "exfat": ["mkfs.exfat", "losetup", "mount.exfat-fuse", "umount"],
    "ext4": ["mke2fs"],
    "ntfs": ["mkntfs", "ntfscp"],
}


def planted_source():
    found = importlib.util.spec_from_file_location("raw_carve_image", os.path.join(HERE, "raw-carve-image.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module



def choose(source, work, count, max_file, rng):
    pools = source.found_files(max_file)
    per_kind = (count + len(source.KINDS) - 1) // len(source.KINDS)
    made = source.made_files(pools, work, per_kind, max_file, rng)
    chosen = []
    for kind in source.KINDS:
        pool = pools[kind] + made.get(kind, [])
        rng.shuffle(pool)
        chosen += [(kind, p) for p in pool[:per_kind]]
    rng.shuffle(chosen)
    return chosen[:count]


def fat_free_bytes(vol):
    for line in run(["mdir", "-i", vol, "::"]).splitlines():
        if "bytes free" in line:
            return int("".join(c for c in line if c.isdigit()))
    raise RuntimeError("mdir gives no free space")


def random_file(path, size, rng):
    with open(path, "wb") as f:
        f.write(rng.randbytes(size))


def write_fat32(vol, files, fragmented, between, work, rng):
    run(["mkfs.fat", "-F", "32", "-s", "1", "-n", "CARVE", vol])
    for i, (_, path) in enumerate(files):
        run(["mcopy", "-i", vol, path, "::F%d.BIN" % i])
    if not fragmented:
        return
    # mtools allocates from behind the last cluster it gave out: with the
    # volume filled, the holes are found from the start, in order, each
    # pair of them around another planted file.
    holes = []
    for i, ((_, path), (_, other)) in enumerate(zip(fragmented, between)):
        clusters = (os.path.getsize(path) + SECTOR - 1) // SECTOR
        first = clusters // 2
        for n, size in (("A", first), ("B", clusters - first)):
            name = "::H%d%s.BIN" % (i, n)
            random_file(os.path.join(work, "hole"), size * SECTOR, rng)
            run(["mcopy", "-i", vol, os.path.join(work, "hole"), name])
            holes.append(name)
            if n == "A":
                run(["mcopy", "-i", vol, other, "::P%d.BIN" % i])
    random_file(os.path.join(work, "fill"), fat_free_bytes(vol), rng)
    run(["mcopy", "-i", vol, os.path.join(work, "fill"), "::FILL.BIN"])
    run(["mdel", "-i", vol] + holes)
    for i, (_, path) in enumerate(fragmented):
        run(["mcopy", "-i", vol, path, "::C%d.BIN" % i])


def write_exfat(vol, files, work):
    run(["mkfs.exfat", "-L", "CARVE", vol])
    with exfat_mounted(vol, work) as mount:
        for i, (_, path) in enumerate(files):
            shutil.copyfile(path, os.path.join(mount, "f%d.bin" % i))
        os.sync()


def write_ext4(vol, files, work):
    tree = os.path.join(work, "tree")
    os.makedirs(tree, exist_ok=True)
    for i, (_, path) in enumerate(files):
        shutil.copyfile(path, os.path.join(tree, "f%d.bin" % i))
    size_k = os.path.getsize(vol) // 1024
    run(["mke2fs", "-q", "-F", "-t", "ext4", "-E", "nodiscard", "-d", tree, vol, "%dk" % size_k])


def write_ntfs(vol, files):
    run(["mkntfs", "-q", "-F", "-f", "-L", "CARVE", vol])
    for i, (_, path) in enumerate(files):
        run(["ntfscp", "-q", vol, path, "f%d.bin" % i])


def sectors_of(image, data):
    """The image sectors that hold the data, in file order; a fragment is
    followed sector by sector and the next one found by its content."""
    out = []
    count = (len(data) + SECTOR - 1) // SECTOR
    at = -1
    for k in range(count):
        piece = data[k * SECTOR:(k + 1) * SECTOR]
        if at >= 0 and image[at + SECTOR:at + SECTOR + len(piece)] == piece:
            at += SECTOR
        else:
            at = image.find(piece, 0)
            while at >= 0 and at % SECTOR:
                at = image.find(piece, at + 1)
            if at < 0:
                raise RuntimeError("a written file's sector %d is not in the volume" % k)
        out.append(at)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--fs", required=True, choices=sorted(TOOLS))
    ap.add_argument("--out", required=True)
    ap.add_argument("--manifest", required=True)
    ap.add_argument("--count", type=int, required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--max-file", type=int, default=300000)
    ap.add_argument("--volume", type=int, default=48 << 20)
    ap.add_argument("--at", type=int, default=0)
    ap.add_argument("--size", type=int, default=0)
    ap.add_argument("--fragment", action="store_true")
    a = ap.parse_args()
    missing = [t for t in TOOLS[a.fs] if not shutil.which(t)]
    if missing:
        unavailable("missing: " + " ".join(missing))
    if a.fragment and a.fs != "fat32":
        sys.exit("--fragment is made with mtools on fat32 only")
    rng = random.Random(a.seed)
    work = tempfile.mkdtemp()
    try:
        source = planted_source()
        extra = 2 * len(source.KINDS) if a.fragment else 0
        chosen = choose(source, work, a.count + extra, a.max_file, rng)
        fragmented = []
        if a.fragment:
            # One file of each kind, at least four sectors long.
            for kind in source.KINDS:
                for item in chosen:
                    if item[0] == kind and os.path.getsize(item[1]) >= 4 * SECTOR and item not in fragmented:
                        fragmented.append(item)
                        break
        rest = [c for c in chosen if c not in fragmented]
        between = rest[: len(fragmented)]
        files = rest[len(fragmented):][: a.count]
        vol = os.path.join(work, "volume.img")
        filler = random.Random(a.seed + 1).randbytes(a.volume)
        with open(vol, "wb") as f:
            f.write(filler)
        if a.fs == "fat32":
            write_fat32(vol, files, fragmented, between, work, rng)
        elif a.fs == "exfat":
            write_exfat(vol, files, work)
        elif a.fs == "ext4":
            write_ext4(vol, files, work)
        else:
            write_ntfs(vol, files)
        image = bytearray(open(vol, "rb").read())
        kept = set()
        placed = []
        for kind, path in files + between + fragmented:
            data = open(path, "rb").read()
            sectors = sectors_of(image, data)
            kept.update(sectors)
            runs = 1 + sum(1 for x, y in zip(sectors, sectors[1:]) if y != x + SECTOR)
            placed.append((sectors[0], len(data), hashlib.md5(data).hexdigest(), kind, runs, sectors[-1] + SECTOR, path))
        # The file system's own structures go: only the files' data and the
        # untouched filler stay.
        zero = bytes(SECTOR)
        for at in range(0, len(image), SECTOR):
            if at not in kept and image[at:at + SECTOR] != filler[at:at + SECTOR]:
                image[at:at + SECTOR] = zero
        size = max(a.size, a.at + len(image))
        with open(a.out, "wb") as out:
            out.truncate(size)
            out.seek(a.at)
            out.write(image)
        with open(a.manifest, "w") as m:
            for start, length, md5, kind, runs, reach, path in sorted(placed):
                m.write("%d %d %s %s %d %d %s\n" % (a.at + start, length, md5, kind, runs, a.at + reach, path))
    except RuntimeError as e:
        sys.exit(str(e))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
