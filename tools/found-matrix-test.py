#!/usr/bin/env python3
"""Damaged disks of every file system the scan rebuilds, as a pairwise matrix.

Each cell is one volume made with the file system's own tools (mkfs.fat and
mtools, mkfs.exfat and exfat-fuse, mkntfs and ntfs-3g, mke2fs -d, mkfs.btrfs
--rootdir) at sector 2048 of an MBR disk, with:
  file system  FAT12, FAT16, FAT32, exFAT, NTFS, ext2, ext3, ext4, Btrfs
  unit size    the smallest cluster / block / node size, the tool's default,
               a large one (32 or 64 KiB where the volume stays small)
  files        a few tiny ones; a few hundred mixed in folders; a few large
  slack        0, 1, 10 or 100 MiB of the disk after the volume (sparse)
  damage       the table lost; the boot sector or first superblock lost;
               both boot copies lost; the volume's first MiB random
The cells form a pairwise cover (every pair of values meets in some cell),
made greedily in a fixed order so the table is the same on every run.

A cell passes when `fsdump DISK scan` (the default scanner set) lists a main
result of the file system at sector 2048 that ends inside the volume, and
`scan --open N list` lists every file The Sleuth Kit lists in the undamaged
volume (fls, icat), with its size and md5. TSK reads no Btrfs: there the
files are the tree mkfs.btrfs was given. Cells whose evidence the damage
destroys are named in GONE with the reason, cells whose evidence stays but
that the scan does not rebuild yet in NOT_YET; both are made and scanned,
and a scan that fails or reports a sanitizer error fails the run.

usage: found-matrix-test.py FSDUMP [--sanitized] [--jobs N] [--cells A,B,...] [--list] [--keep]
"""
import hashlib
import itertools
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

SECTOR = 512
MIB = 1 << 20
START = 2048  # the volume's first sector on every disk
SEED = 84
TIMEOUT = {False: 120, True: 400}

FILE_SYSTEMS = ("fat12", "fat16", "fat32", "exfat", "ntfs", "ext2", "ext3", "ext4", "btrfs")
UNITS = ("smallest", "default", "large")
FILE_SETS = ("tiny", "mixed", "large")
SLACKS = (0, 1, 10, 100)  # MiB
DAMAGES = ("table", "boot", "both", "firstmib")

# Per file system and unit size: the volume's size in MiB and the format's
# option (None: the tool's default). FAT sizes keep the cluster count in
# the type's range; FAT32 needs 65525 clusters, so its large cluster is 8 KiB.
LAYOUTS = {
    "fat12": {"smallest": (1.5, 1), "default": (4, None), "large": (16, 64)},
    "fat16": {"smallest": (8, 1), "default": (32, None), "large": (140, 64)},
    "fat32": {"smallest": (40, 1), "default": (300, None), "large": (520, 16)},
    "exfat": {"smallest": (48, "512"), "default": (64, None), "large": (96, "64K")},
    "ntfs": {"smallest": (24, 512), "default": (32, None), "large": (64, 65536)},
    "ext2": {"smallest": (32, 1024), "default": (160, "default"), "large": (96, 65536)},
    "ext3": {"smallest": (32, 1024), "default": (160, "default"), "large": (96, 65536)},
    "ext4": {"smallest": (32, 1024), "default": (160, "default"), "large": (96, 65536)},
    "btrfs": {"smallest": (128, 4096), "default": (128, None), "large": (128, 65536)},
}
PARTITION_TYPE = {"fat12": "1", "fat16": "6", "fat32": "c", "exfat": "7", "ntfs": "7"}
TSK_TYPE = {"fat12": "fat12", "fat16": "fat16", "fat32": "fat32", "exfat": "exfat", "ntfs": "ntfs",
            "ext2": "ext2", "ext3": "ext3", "ext4": "ext4"}
RESULT_KINDS = {"fat12": ("fat12", "fat"), "fat16": ("fat16", "fat"), "fat32": ("fat32", "fat"),
                "exfat": ("exfat",), "ntfs": ("ntfs",), "ext2": ("ext2", "ext"), "ext3": ("ext3", "ext"),
                "ext4": ("ext4", "ext"), "btrfs": ("btrfs",)}
TOOLS = ("mkfs.fat", "mcopy", "mkfs.exfat", "mount.exfat-fuse", "losetup", "mkntfs", "ntfs-3g", "mke2fs",
         "mkfs.btrfs", "sfdisk", "fls", "icat", "umount")

# Cells that cannot pass: what the damage took, by cell number.
GONE = {
    3: "the first MiB held the boot sector, both FATs (64 sectors each), the root folder (32 sectors) and the first "
       "880 KiB of clusters, where the twelve folders' own clusters lay",
    6: "the first MiB held the reserved area, both FATs (520 sectors each) and the root folder's cluster (sector 1072)",
    12: "a volume of one group (64 KiB blocks) has one superblock only; it is found at its start and size on the "
        "folded page",
    14: "the first MiB held $MFT's records (from 128 KiB on); $MFTMirr keeps records 0-3 only",
    18: "both superblock copies the volume holds (groups 0 and 1); it is found at its start on the folded page",
    20: "a volume of one group (64 KiB blocks) has one superblock only",
    23: "a volume of one group (64 KiB blocks) has one superblock only",
    27: "the first MiB is two thirds of the 1.5 MiB volume: boot sector, FATs, root folder and most clusters",
    32: "the first MiB held group 0's superblock, descriptors, bitmaps and inode table (the root folder's inode); it "
        "is found at its start and size on the folded page",
    33: "the first MiB held group 0's superblock, descriptors, bitmaps and inode table (the root folder's inode); it "
        "is found at its start and size on the folded page",
    34: "the first MiB held group 0's superblock, descriptors, bitmaps and inode table (the root folder's inode); it "
        "is found at its start and size on the folded page",
}
# Cells whose evidence is on the disk but that the scan does not rebuild yet:
# reported on every run, and required once mended (a pass says so).
NOT_YET = {}


def pairwise_cover():
    """Rows over the five dimensions until every pair of values meets."""
    dims = (FILE_SYSTEMS, UNITS, FILE_SETS, SLACKS, DAMAGES)
    uncovered = set()
    for (i, a), (j, b) in itertools.combinations(enumerate(dims), 2):
        for x in a:
            for y in b:
                uncovered.add((i, x, j, y))
    rows = []
    product = list(itertools.product(*dims))
    while uncovered:
        def gain(row):
            return sum((i, row[i], j, row[j]) in uncovered for i, j in itertools.combinations(range(5), 2))
        best = max(product, key=gain)
        rows.append(best)
        for i, j in itertools.combinations(range(5), 2):
            uncovered.discard((i, best[i], j, best[j]))
    return rows


def run(cmd, **kw):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)
    if p.returncode != 0:
        raise RuntimeError("%s: %s" % (" ".join(cmd), p.stderr.decode(errors="replace").strip()[-400:]))
    return p.stdout


def make_files(root, kind, volume_bytes, rng):
    """The file set: (relative path) files under root."""
    os.makedirs(root)
    if kind == "tiny":
        os.makedirs(os.path.join(root, "Sub"))
        for i, size in enumerate((1, 17, 100, 0)):
            with open(os.path.join(root, "tiny%d.txt" % i), "wb") as f:
                f.write(rng.randbytes(size))
        with open(os.path.join(root, "Sub", "inner.txt"), "wb") as f:
            f.write(b"a file in a folder\n")
        return
    if kind == "mixed":
        count, top = 240, max(512, min(48 * 1024, volume_bytes // 1200))
        for i in range(count):
            folder = os.path.join(root, "Folder %02d" % (i % 12), *(["deeper"] if i % 5 == 0 else []))
            os.makedirs(folder, exist_ok=True)
            name = "file number %03d with a long name.bin" % i if i % 3 else "F%03d.DAT" % i
            with open(os.path.join(folder, name), "wb") as f:
                f.write(rng.randbytes(rng.randrange(0, top)))
        return
    each = min(4 * MIB, volume_bytes // 6)
    for i in range(3):
        with open(os.path.join(root, "large%d.bin" % i), "wb") as f:
            f.write(rng.randbytes(each - i * 4099))


def fuse_copy(mount_cmd, device, src, work):
    mnt = os.path.join(work, "mnt")
    os.makedirs(mnt, exist_ok=True)
    run(mount_cmd + [device, mnt])
    try:
        for name in sorted(os.listdir(src)):
            s = os.path.join(src, name)
            if os.path.isdir(s):
                shutil.copytree(s, os.path.join(mnt, name))
            else:
                shutil.copyfile(s, os.path.join(mnt, name))
        os.sync()
    finally:
        run(["umount", mnt])


def make_volume(fs, unit, src, vol, work):
    size_mib, option = LAYOUTS[fs][unit]
    with open(vol, "wb") as f:
        f.truncate(int(size_mib * MIB))
    if fs.startswith("fat"):
        cmd = ["mkfs.fat", "-F", fs[3:], "-S", "512", "-i", "12345678", "-n", "MATRIX"]
        run(cmd + (["-s", str(option)] if option else []) + [vol])
        names = [os.path.join(src, n) for n in sorted(os.listdir(src))]
        run(["mcopy", "-s", "-Q", "-i", vol] + names + ["::/"])
    elif fs == "exfat":
        run(["mkfs.exfat", "-L", "MATRIX"] + (["-c", option] if option else []) + [vol])
        loop = run(["losetup", "-f", "--show", vol]).decode().strip()
        try:
            fuse_copy(["mount.exfat-fuse"], loop, src, work)
        finally:
            run(["losetup", "-d", loop])
    elif fs == "ntfs":
        cmd = ["mkntfs", "-F", "-q", "-f", "-s", "512", "-p", str(START), "-H", "255", "-S", "63"]
        run(cmd + (["-c", str(option)] if option else []) + [vol])
        fuse_copy(["ntfs-3g"], vol, src, work)
    elif fs.startswith("ext"):
        blocks = ["-T", "default"] if option == "default" else ["-b", str(option)]
        run(["mke2fs", "-q", "-F", "-t", fs, "-E", "nodiscard,root_owner=0:0"] + blocks + ["-d", src, vol])
    else:
        cmd = ["mkfs.btrfs", "-q", "-f", "-m", "single", "-d", "single", "-s", "4096"]
        run(cmd + (["-n", str(option)] if option else []) + ["-r", src, vol])


def tsk_files(fs, vol, src):
    """{path: (size, md5)} of the undamaged volume's files."""
    out = {}
    if fs == "btrfs":
        for top, _, names in os.walk(src):
            for n in names:
                p = os.path.join(top, n)
                with open(p, "rb") as f:
                    data = f.read()
                out["/" + os.path.relpath(p, src)] = (len(data), hashlib.md5(data).hexdigest())
        return out
    listing = run(["fls", "-f", TSK_TYPE[fs], "-r", "-p", "-F", "-u", vol]).decode(errors="surrogateescape")
    for line in listing.splitlines():
        head, _, path = line.partition("\t")
        if not head.startswith("r/r") or path.startswith("$") or "/$" in path or path.startswith("lost+found"):
            continue
        if path in (".journal",) or path.startswith("$OrphanFiles") or path.endswith("(Volume Label Entry)"):
            continue
        inode = head.split()[-1].rstrip(":")
        data = run(["icat", "-f", TSK_TYPE[fs], vol, inode])
        out["/" + path] = (len(data), hashlib.md5(data).hexdigest())
    return out


def u16(b, at): return struct.unpack_from("<H", b, at)[0]
def u32(b, at): return struct.unpack_from("<I", b, at)[0]


def damage_ranges(fs, damage, vol):
    """(byte offset in the volume, length, random) of the damage."""
    with open(vol, "rb") as f:
        head = f.read(4096)
        size = os.fstat(f.fileno()).st_size
    if damage == "firstmib":
        return [(0, MIB, True)]
    both = damage == "both"
    if fs in ("fat12", "fat16"):
        return [(0, SECTOR * (u16(head, 14) if both else 1), False)]
    if fs == "fat32":
        return [(0, SECTOR * (12 if both else 1), False)]
    if fs == "exfat":
        return [(0, SECTOR * (24 if both else 1), False)]
    if fs == "ntfs":
        return [(0, SECTOR, False)] + ([(size - SECTOR, SECTOR, False)] if both else [])
    if fs.startswith("ext"):
        with open(vol, "rb") as f:
            f.seek(1024)
            sb = f.read(1024)
        block = 1024 << u32(sb, 24)
        backup = (u32(sb, 32) + u32(sb, 20)) * block  # group 1, when the volume has one
        return [(1024, 1024, False)] + ([(backup, 1024, False)] if both and backup < size else [])
    return [(64 * 1024, 4096, False)] + ([(64 * MIB, 4096, False)] if both else [])


def make_disk(fs, vol, slack_mib, damage, disk, rng):
    vol_bytes = os.path.getsize(vol)
    with open(disk, "wb") as f:
        f.truncate(START * SECTOR + vol_bytes + slack_mib * MIB)
    layout = "label: dos\nstart=%d, size=%d, type=%s\n" % (START, vol_bytes // SECTOR, PARTITION_TYPE.get(fs, "83"))
    run(["sfdisk", "-q", disk], input=layout.encode())
    run(["dd", "if=" + vol, "of=" + disk, "bs=1M", "seek=%d" % (START * SECTOR), "oflag=seek_bytes",
         "conv=notrunc,sparse", "status=none"])
    with open(disk, "r+b") as f:
        if damage == "table":
            f.write(bytes(SECTOR))
            return
        for at, length, noise in damage_ranges(fs, damage, vol):
            f.seek(START * SECTOR + at)
            f.write(rng.randbytes(length) if noise else bytes(length))


SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "SUMMARY: UndefinedBehavior")
HARD = "crashed: "  # a verdict no table excuses


def fsdump(args, sanitized):
    """Exit code, output and errors; a signal, a timeout or a sanitizer report raise."""
    try:
        p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT[sanitized])
    except subprocess.TimeoutExpired:
        raise RuntimeError(HARD + "%s timed out" % " ".join(args[1:]))
    err = p.stderr.decode(errors="replace")
    if p.returncode < 0 or any(m in err for m in SANITIZER_MARKS):
        raise RuntimeError(HARD + "%s (%d): %s" % (" ".join(args[1:]), p.returncode, err.strip()[-800:]))
    return p.returncode, p.stdout.decode(errors="surrogateescape"), err


def listed_files(text):
    out = {}
    for line in text.splitlines():
        f = line.split("\t")
        if len(f) >= 5 and f[0] == "r":
            out[f[4]] = (int(f[2]), f[3])
    return out


def check_cell(n, cell, exe, sanitized, top):
    fs, unit, files, slack, damage = cell
    work = os.path.join(top, "cell%02d" % n)
    os.makedirs(work)
    rng = random.Random(SEED * 1000 + n)
    src, vol, disk = os.path.join(work, "src"), os.path.join(work, "vol.img"), os.path.join(work, "disk.img")
    try:
        make_files(src, files, int(LAYOUTS[fs][unit][0] * MIB), rng)
        make_volume(fs, unit, src, vol, work)
        want = tsk_files(fs, vol, src)
        make_disk(fs, vol, slack, damage, disk, rng)
    except RuntimeError as e:
        return HARD + "cannot be made: %s" % e
    try:
        return scan_cell(exe, sanitized, disk, fs, START + os.path.getsize(vol) // SECTOR, want)
    except RuntimeError as e:
        return str(e)


def scan_cell(exe, sanitized, disk, fs, end, want):
    code, found, err = fsdump([exe, disk, "scan"], sanitized)
    if code != 0:
        return HARD + "scan failed (%d): %s" % (code, err.strip()[-600:])
    rows = [line.split("\t") for line in found.splitlines()]
    hit = [i for i, r in enumerate(rows) if len(r) >= 3 and r[0] in RESULT_KINDS[fs] and r[1] == str(START)]
    if not hit:
        _, folded, _ = fsdump([exe, disk, "scan", "--folded"], sanitized)
        return "no main %s result at %d of %d sectors; the scan lists:\n%s" % (fs, START, end - START, folded[:800])
    i = hit[0]
    if START + int(rows[i][2]) > end or int(rows[i][2]) == 0:
        return "result %d has %s sectors, the volume %d:\n%s" % (i + 1, rows[i][2], end - START, found)
    code, listing, err = fsdump([exe, disk, "scan", "--open", str(i + 1), "list"], sanitized)
    if code != 0:
        return "scan --open %d list failed (%d): %s" % (i + 1, code, err.strip()[-600:])
    got = listed_files(listing)
    bad = sorted(p for p, v in want.items() if got.get(p) != v)
    if bad:
        return "%d of %d files missing or different, as %s" % (
            len(bad), len(want), "; ".join("%s %s got %s" % (p, want[p], got.get(p)) for p in bad[:4]))
    return None


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    exe, sanitized, jobs, only = os.path.abspath(args[0]), "--sanitized" in args, 4, None
    if "--jobs" in args:
        jobs = int(args[args.index("--jobs") + 1])
    if "--cells" in args:
        only = {int(c) for c in args[args.index("--cells") + 1].split(",")}
    cells = pairwise_cover()
    if "--list" in args:
        for n, c in enumerate(cells):
            print(n, *c, GONE.get(n, ""), sep="\t")
        return 0
    os.environ["PATH"] = os.environ.get("PATH", "") + ":/usr/sbin:/sbin"
    missing = [t for t in TOOLS if not shutil.which(t)]
    if missing:
        print("needed: %s (tools/deps.sh installs them)" % ", ".join(missing), file=sys.stderr)
        return 1
    top = tempfile.mkdtemp(prefix="found-matrix-")
    failed = 0
    try:
        todo = [(n, c) for n, c in enumerate(cells) if only is None or n in only]
        with ThreadPoolExecutor(max_workers=jobs) as pool:
            verdicts = list(pool.map(lambda nc: check_cell(nc[0], nc[1], exe, sanitized, top), todo))
        for (n, cell), verdict in zip(todo, verdicts):
            name = "cell %d (%s, %s unit, %s files, %d MiB slack, %s lost)" % (n, *cell)
            if verdict and verdict.startswith(HARD):
                print("%s: FAIL %s" % (name, verdict))
                failed += 1
            elif n in GONE:
                print("%s: not required, evidence gone: %s%s" % (name, GONE[n], "" if verdict else " (passes)"))
            elif n in NOT_YET:
                print("%s: %s: %s" % (name, "PASSES NOW, require it" if not verdict else "not yet rebuilt", NOT_YET[n]))
            elif verdict:
                print("%s: FAIL %s" % (name, verdict))
                failed += 1
            else:
                print("%s: ok" % name)
    finally:
        if "--keep" not in args:
            shutil.rmtree(top, ignore_errors=True)
        else:
            print("kept in %s" % top)
    print("%d of %d cells failed" % (failed, len(todo)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
