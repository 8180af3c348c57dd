#!/usr/bin/env python3
"""Damaged copies of every fixture image through the fsdump walk.

For each volume of each image (the partitions its mmls listing names, or the
image itself) the metadata regions are found (boot sector, FATs, MFT records,
superblock and group descriptors, inode table, tree nodes), and in each
region 1, 10 and 100 bytes are flipped (fixed seeds), a sector is zeroed, and
the image is cut inside the region. `fsdump --all list` runs on every copy
with a time and memory bound and must end by itself: with a listing or a
clean error, no sanitizer report, no signal, no timeout, and a peak memory
below a bound that grows with the image.

ReFS volumes of both versions made by refsgen join the fixtures. Names of
each volume get a line feed, a tab or an escape in place of one
character (in every copy the volume holds), and a few known damages (absurd
counts and positions in boot sectors and directory entries) are listed,
scanned and opened from the scan under the same bounds, as every sound
image is scanned and opened from its first result. Every listing, the
sound ones too, must keep one item a line with no control character in it
and no two items of one path; scan results must end inside the image.

usage: damage-test.py FSDUMP FIXTURES_DIR [--sanitized] [--jobs N]
"""
import lzma
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

SECTOR = 512
REGION_CAP = 64 * 1024           # bytes of a region that are mutated
FLIPS = (1, 10, 100)
SEED = 7919                      # every mutation's seed derives from it
TIMEOUT = {False: 30, True: 90}  # seconds per run, plain and sanitized
# Peak resident memory allowed: a base for the program (and the sanitizer's
# shadow memory) plus a multiple of the image.
MEMORY_BASE = {False: 96 << 20, True: 384 << 20}
MEMORY_PER_IMAGE_BYTE = {False: 2, True: 4}
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "SUMMARY: UndefinedBehavior")


def u16(b, at): return struct.unpack_from("<H", b, at)[0]
def u32(b, at): return struct.unpack_from("<I", b, at)[0]
def u64(b, at): return struct.unpack_from("<Q", b, at)[0]


def crc32c(data):
    table = crc32c.table
    crc = 0xFFFFFFFF
    for byte in data:
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8)
    return crc ^ 0xFFFFFFFF


def _crc32c_table():
    out = []
    for i in range(256):
        c = i
        for _ in range(8):
            c = (c >> 1) ^ 0x82F63B78 if c & 1 else c >> 1
        out.append(c)
    return out


crc32c.table = _crc32c_table()


class Region:
    def __init__(self, name, start, length, seal=None):
        self.name, self.start, self.length = name, start, max(0, min(length, REGION_CAP))
        self.seal = seal  # (positions of the copies, block size): Btrfs blocks whose checksums are made good again


def fat_regions(v):
    bps, spc, reserved, fats = u16(v, 11), v[13], u16(v, 14), v[16]
    if bps not in (512, 1024, 2048, 4096) or spc == 0 or fats == 0:
        return []
    fat_sectors = u16(v, 22) or u32(v, 36)
    out = [Region("boot sector", 0, bps), Region("FAT", reserved * bps, fat_sectors * bps)]
    root_entries = u16(v, 17)
    if root_entries:
        out.append(Region("root folder", (reserved + fats * fat_sectors) * bps, root_entries * 32))
    else:
        first_data = reserved + fats * fat_sectors
        out.append(Region("root folder", (first_data + (u32(v, 44) - 2) * spc) * bps, spc * bps))
    return out


def exfat_regions(v):
    shift = v[108]
    if not 9 <= shift <= 12:
        return []
    bps, spc = 1 << shift, 1 << v[109]
    heap = u32(v, 88) * bps
    return [Region("boot region", 0, 12 * bps), Region("FAT", u32(v, 80) * bps, u32(v, 84) * bps),
            Region("root folder", heap + (u32(v, 96) - 2) * spc * bps, spc * bps)]


def ntfs_regions(v):
    bps, spc = u16(v, 11), v[13]
    if bps == 0 or spc == 0:
        return []
    cluster = bps * (spc if spc < 128 else 1)
    mft = u64(v, 48) * cluster
    return [Region("boot sector", 0, bps), Region("MFT records 0-15", mft, 16 * 1024),
            Region("MFT records 16-63", mft + 16 * 1024, 48 * 1024)]


def ext_regions(v):
    sb = v[1024:2048]
    block = 1024 << u32(sb, 24)
    gdt = block * (u32(sb, 20) + 1)
    out = [Region("superblock", 1024, 1024), Region("group descriptors", gdt, block)]
    if len(v) >= gdt + 12:
        out.append(Region("inode table", u32(v, gdt + 8) * block, 32 * 1024))
    return out


def btrfs_regions(v):
    sb = 65536
    fsid, node = v[sb + 32:sb + 48], u32(v, sb + 148)
    if node not in (4096, 8192, 16384, 32768, 65536):
        return [Region("superblock", sb, 4096)]
    # Live tree blocks: the fsid, a checksum that holds; copies share bytenr and generation.
    blocks = {}
    for at in range(0, len(v) - node + 1, 4096):
        if v[at + 32:at + 48] != fsid or v[at + 100] > 7:
            continue
        if u32(v, at) != crc32c(v[at + 32:at + node]):
            continue
        key = (u64(v, at + 48), u64(v, at + 80))
        blocks.setdefault(key, []).append(at)
    newest = {}
    for (bytenr, gen), places in blocks.items():
        owner, level = u64(v, places[0] + 88), v[places[0] + 100]
        if (owner, level) not in newest or newest[(owner, level)][0] < gen:
            newest[(owner, level)] = (gen, places)
    out = [Region("superblock", sb, 4096)]
    for (owner, level), (gen, places) in sorted(newest.items()):
        if owner in (1, 3, 5) or level > 0:
            out.append(Region("tree %d level %d" % (owner, level), places[0], node, (places, node)))
    return out[:6]


def hfs_regions(v):
    return [Region("volume header", 1024, 512), Region("first blocks", 2048, 62 * 1024)]


def refs_regions(v):
    cluster = u32(v, 0x20) * u32(v, 0x24)
    unit = 16384 if v[0x28] == 1 else cluster   # version 1 keeps its metadata in 16 KiB units
    if unit not in (4096, 16384, 65536):
        return [Region("boot sector", 0, SECTOR)]
    return [Region("boot sector", 0, SECTOR), Region("superblock", 30 * unit, unit),
            Region("first metadata", 31 * unit, 8 * unit)]


def generic_regions(v):
    return [Region("first sectors", 0, 64 * 1024)]


def regions_of(v):
    if len(v) >= 1024 + 58 and u16(v, 1024 + 56) == 0xEF53:
        return ext_regions(v)
    if len(v) >= 65536 + 72 and v[65536 + 64:65536 + 72] == b"_BHRfS_M":
        return btrfs_regions(v)
    if v[3:11] == b"ReFS\0\0\0\0":
        return refs_regions(v)
    if v[3:11] == b"NTFS    ":
        return ntfs_regions(v)
    if v[3:11] == b"EXFAT   ":
        return exfat_regions(v)
    if len(v) >= 512 and v[510:512] == b"\x55\xaa" and (b"FAT" in v[54:62] or b"FAT" in v[82:90]):
        return fat_regions(v)
    if len(v) >= 1026 and v[1024:1026] in (b"H+", b"HX"):
        return hfs_regions(v)
    return generic_regions(v)


def volume_starts(listing):
    """Sector starts to try: the image itself, then each partition of its mmls listing."""
    starts = [0]
    if os.path.exists(listing):
        for line in open(listing, encoding="utf-8", errors="replace"):
            m = re.match(r"^\d+:\s+\d+(?::\d+)?\s+(\d+)\s", line)
            if m and int(m.group(1)) not in starts:
                starts.append(int(m.group(1)))
    return starts


# Runs fsdump as its child, bound by the address-space limit (0: none), its
# output to the file named (or dropped for "-"), and reports its peak
# resident memory and how it ended. A process of its own, so that the peak
# counts fsdump alone, not the memory of a forked caller.
MEASURE = r"""
import os, resource, sys
limit = int(sys.argv[1])
pid = os.fork()
if pid == 0:
    if limit:
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    sink = os.open(os.devnull if sys.argv[2] == "-" else sys.argv[2], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.dup2(sink, 1)
    os.execv(sys.argv[3], sys.argv[3:])
_, status, usage = os.wait4(pid, 0)
print(os.waitstatus_to_exitcode(status), usage.ru_maxrss * 1024)
"""


def run_fsdump(fsdump, image, start, sanitized, command=("--all", "list"), output="-"):
    """(verdict, detail, peak bytes, seconds)."""
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    limit = MEMORY_BASE[sanitized] + MEMORY_PER_IMAGE_BYTE[sanitized] * os.path.getsize(image)
    # The sanitizer reserves far more address space than it uses: its runs
    # are bound by their peak only.
    address_space = 0 if sanitized else 4 * limit
    began = time.monotonic()
    with tempfile.TemporaryFile() as err:
        p = subprocess.Popen([sys.executable, "-c", MEASURE, str(address_space), output, fsdump, image, "-o",
                              str(start)] + list(command), stdout=subprocess.PIPE, stderr=err,
                             stdin=subprocess.DEVNULL, env=env, start_new_session=True)
        try:
            out, _ = p.communicate(timeout=TIMEOUT[sanitized])
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.communicate()
            return "timeout", "no end after %d s" % TIMEOUT[sanitized], 0, time.monotonic() - began
        err.seek(0)
        text = err.read().decode("utf-8", "replace")
    seconds = time.monotonic() - began
    try:
        code, peak = (int(w) for w in out.split())
    except ValueError:
        return "exit", "no report: %s" % text[:500], 0, seconds
    if any(mark in text for mark in SANITIZER_MARKS):
        return "sanitizer", text[:2000], peak, seconds
    if code < 0:
        return "signal", "signal %d: %s" % (-code, text[:500]), peak, seconds
    if peak > limit:
        return "memory", "peak %d MiB over %d MiB" % (peak >> 20, limit >> 20), peak, seconds
    if code == 0:
        return "listing", "", peak, seconds
    # A clean error, maybe after the headless answers to the program's questions.
    errors = [line for line in text.splitlines() if line.startswith("fsdump: ") and "question:" not in line]
    if code in (1, 2) and errors:
        return "error", errors[0], peak, seconds
    return "exit", "exit %d: %s" % (code, text[:500]), peak, seconds


def mutations(region, volume_bytes, seed):
    """(label, kind, argument) of the mutations of one region."""
    rng = random.Random(seed)
    out = []
    for n in FLIPS:
        where = [rng.randrange(region.length) for _ in range(n)] if region.length else []
        out.append(("flip %d" % n, "flip", [(w, rng.randrange(1, 256)) for w in where]))
    sectors = max(1, region.length // SECTOR)
    out.append(("zero a sector", "zero", rng.randrange(sectors) * SECTOR))
    out.append(("truncate", "cut", region.start + region.length // 2))
    return [m for m in out if region.start + region.length <= volume_bytes]


def reseal(data, base, region):
    """Makes the checksums of the region's Btrfs block copies good again."""
    if not region.seal:
        return
    places, node = region.seal
    first = base + places[0]
    block = bytes(data[first:first + node])
    for at in places:
        data[base + at:base + at + node] = block
        struct.pack_into("<I", data, base + at, crc32c(data[base + at + 32:base + at + node]))


def damage_region(fsdump, name, sound, start, region, r_index, sanitized):
    """The results of the mutations of one region of one volume."""
    with open(sound, "rb") as f:
        original = f.read()
    base = start * SECTOR
    path = "%s-%d-%d.img" % (sound, start, r_index)
    results = []
    for label, kind, arg in mutations(region, len(original) - base, SEED * 1000003 + r_index * 101 + hash_name(name)):
        data = bytearray(original)
        if kind == "flip":
            for where, xor in arg:
                data[base + region.start + where] ^= xor
            reseal(data, base, region)
        elif kind == "zero":
            at = base + region.start + arg
            data[at:at + SECTOR] = bytes(min(SECTOR, len(data) - at))
        else:
            del data[base + arg:]
        with open(path, "wb") as f:
            f.write(data)
        results.append((name, start, region.name, label) + checked_run(fsdump, path, start, sanitized))
    os.unlink(path)
    return results


def checked_run(fsdump, path, start, sanitized, command=("--all", "list")):
    """(verdict, detail, peak, seconds) of one run, its output checked too."""
    out = path + ".out"
    verdict, detail, peak, seconds = run_fsdump(fsdump, path, start, sanitized, command, out)
    with open(out, encoding="utf-8", errors="replace") as f:
        fault = output_fault(command, f.read(), os.path.getsize(path) // SECTOR)
    os.unlink(out)
    if fault and verdict in ("listing", "error"):
        verdict, detail = "output", fault
    return verdict, detail, peak, seconds


# Names given a control character: one character of an existing name
# replaced in every copy of it the volume holds (UTF-16 little- and
# big-endian, UTF-8; the first five characters only for a FAT long name's
# first piece), Btrfs blocks resealed. A listing must keep one item a line.
NAME_CONTROLS = (b"\n", b"\t", b"\x1b")
NAMES_PER_VOLUME = 3


def listed_names(listing):
    """Leaf names of a listing that are plain enough to find on the disk."""
    names = set()
    for line in listing.split("\n"):
        fields = line.split("\t")
        leaf = fields[-1].rsplit("/", 1)[-1] if len(fields) == 5 else ""
        if len(leaf) >= 4 and leaf.isascii() and leaf.isprintable() and leaf[0] not in "$." and "^" not in leaf:
            names.add(leaf)
    return sorted(names)


def name_copies(data, base, leaf):
    """(position, encoding) of the name's second character in every copy."""
    forms = [(leaf.encode("utf-16-le"), "utf-16-le"), (leaf.encode("utf-16-be"), "utf-16-be"),
             (leaf.encode(), "utf-8"), (leaf[:5].encode("utf-16-le"), "utf-16-le")]
    places = set()
    for form, encoding in forms:
        at = data.find(form, base)
        while at >= 0:
            places.add((at + len(leaf[:1].encode(encoding)), encoding))
            at = data.find(form, at + 1)
    return sorted(places)


def reseal_btrfs(original, data, base, positions):
    """Btrfs tree blocks around the positions that were sound get their checksum again."""
    sb = base + 65536
    if data[sb + 64:sb + 72] != b"_BHRfS_M":
        return
    fsid, node = bytes(original[sb + 32:sb + 48]), u32(original, sb + 148)
    if node not in (4096, 8192, 16384, 32768, 65536):
        return
    done = set()
    for at in positions:
        for first in range((at - base) // 4096 * 4096 + base, max(base, at - node) - 1, -4096):
            if first in done or original[first + 32:first + 48] != fsid or first + node > len(data):
                continue
            if u32(original, first) == crc32c(original[first + 32:first + node]):
                struct.pack_into("<I", data, first, crc32c(data[first + 32:first + node]))
                done.add(first)
                break


def damage_names(fsdump, name, sound, start, sanitized):
    """The sound listing checked, then names given control characters."""
    with open(sound, "rb") as f:
        original = f.read()
    base = start * SECTOR
    path = "%s-%d-names.img" % (sound, start)
    listing = path + ".sound"
    run_fsdump(fsdump, sound, start, sanitized, ("--all", "list"), listing)
    with open(listing, encoding="utf-8", errors="replace") as f:
        text = f.read()
    os.unlink(listing)
    results = []
    fault = output_fault(("--all", "list"), text, len(original) // SECTOR)
    results.append((name, start, "names", "sound", "output" if fault else "listing", fault, 0, 0))
    rng = random.Random(SEED + hash_name(name) + start)
    names = listed_names(text)
    for i, leaf in enumerate(rng.sample(names, min(NAMES_PER_VOLUME, len(names)))):
        control = NAME_CONTROLS[i % len(NAME_CONTROLS)]
        data = bytearray(original)
        places = name_copies(original, base, leaf)
        for at, encoding in places:
            unit = control.decode().encode(encoding)
            data[at:at + len(unit)] = unit
        reseal_btrfs(original, data, base, [at for at, _ in places])
        with open(path, "wb") as f:
            f.write(data)
        label = "%r in %s (%d copies)" % (control.decode(), leaf, len(places))
        results.append((name, start, "names", label) + checked_run(fsdump, path, start, sanitized))
    if os.path.exists(path):
        os.unlink(path)
    return results


def sound_scan(fsdump, name, sound, sanitized):
    """The sound image scanned and its first result opened and listed."""
    command = ("scan", "--open", "1", "list", "--all")
    return [(name, 0, "scan", "sound") + checked_run(fsdump, sound, 0, sanitized, command)]


def find_volumes(fsdump, work, fixtures, xz, sanitized):
    """The image unpacked into the work folder, and its volumes that list when sound."""
    name = os.path.relpath(xz, fixtures)[:-3]
    original = lzma.open(xz).read()
    sound = os.path.join(work, name.replace("/", "_"))
    with open(sound, "wb") as f:
        f.write(original)
    listing = re.sub(r"\.(img|iso|dd|raw)$", ".mmls.txt", xz[:-3])
    return [(name, sound, start, regions_of(original[start * SECTOR:]))
            for start in volume_starts(listing)
            if run_fsdump(fsdump, sound, start, sanitized)[0] == "listing"]


# ReFS has no fixture: refsgen's volumes of both versions stand in.
REFSGEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "refsgen", "refsgen.py")


def refsgen_volumes(fsdump, work, sanitized):
    out = []
    for version, cluster in ((1, 4096), (3, 4096)):
        name = "refsgen/v%d.img" % version
        sound = os.path.join(work, "refsgen-v%d.img" % version)
        made = subprocess.run([sys.executable, REFSGEN, "--version", str(version), "--cluster", str(cluster),
                               "--out", sound, "--manifest", sound + ".txt"], capture_output=True)
        if made.returncode != 0 or run_fsdump(fsdump, sound, 0, sanitized)[0] != "listing":
            continue
        with open(sound, "rb") as f:
            out.append((name, sound, 0, regions_of(f.read())))
    return out


def dir_item_names_top_folder(data):
    """The DIR_ITEMs of random-big.bin point at objectid 256, the tree's top folder, leaves resealed."""
    sb = 65536
    fsid, node = bytes(data[sb + 32:sb + 48]), u32(data, sb + 148)
    for at in range(0, len(data) - node + 1, 4096):
        if data[at + 32:at + 48] != fsid or data[at + 100] != 0 or u32(data, at) != crc32c(data[at + 32:at + node]):
            continue
        for i in range(u32(data, at + 96)):
            item = at + 101 + 25 * i
            if item + 25 > at + node or data[item + 8] != 84:
                continue
            entry = at + 101 + u32(data, item + 17)
            if data[entry + 30:entry + 30 + u16(data, entry + 27)] == b"random-big.bin":
                struct.pack_into("<Q", data, entry, 256)
                struct.pack_into("<I", data, at, crc32c(data[at + 32:at + node]))


# Known damages: (fixture, sectors of zeros put before it, [(volume byte,
# bytes written there)] or a function that changes the image). Counts and positions at 2^63 - 1 in an NTFS boot
# sector on a disk without a partition table, a folder's "." entry naming
# inode 32767 of 4,096, 32-bit sector counts of 0xFFFFFFFF in FAT boot
# sectors of smaller images, and 2^63 - 1 in sums with a position.
ABSURD = b"\xff\xff\xff\xff\xff\xff\xff\x7f"
KNOWN_DAMAGE = [
    ("local/ntfs.img", 2048, [(40, ABSURD)]),
    ("local/ntfs.img", 2048, [(48, ABSURD)]),
    ("local/ntfs.img", 2048, [(56, ABSURD)]),
    ("local/ext4.img", 0, [(5292032, b"\xff\x7f\x00\x00")]),
    ("local/fat12.img", 0, [(19, b"\x00\x00"), (32, b"\xff\xff\xff\xff")]),
    ("local/fat32.img", 0, [(32, b"\xff\xff\xff\xff")]),
    # The exFAT boot sector's partition offset, and the highest VCN of the
    # deleted frag1.dat's $DATA in DFTT #7.
    ("local/exfat.img", 0, [(64, ABSURD)]),
    ("external/dftt/7-ntfs-undel.dd", 0, [(4362528, ABSURD)]),
    # A file's exFAT entry with the directory attribute.
    ("local/exfat.img", 0, [(0x206004, b"\x10\x00")]),
    ("local/btrfs.img", 0, dir_item_names_top_folder),
]
KNOWN_COMMANDS = (("--all", "list"), ("scan",), ("scan", "--open", "1", "list", "--all"))


def output_fault(command, text, image_sectors):
    """What is wrong with a run's output: a listing line split by a name or
    holding a control character, two items of one path (of a volume opened
    directly or from a scan result), a scan result past the image."""
    paths = set()
    for line in filter(None, text.split("\n")):
        fields = line.split("\t")
        if command[-1] in ("list", "--all") and not line.startswith("question:"):
            if len(fields) != 5 or fields[0] not in ("d", "r", "x"):
                return "listing line split: %r" % line[:120]
            if any(ord(c) < 0x20 or ord(c) == 0x7F for c in fields[4]):
                return "control character in a listing line: %r" % line[:120]
            if fields[4] in paths:
                return "two items of one path: %r" % fields[4][:120]
            paths.add(fields[4])
        elif command == ("scan",) and len(fields) >= 3 and fields[1].isdigit() and fields[2].isdigit():
            if int(fields[1]) + int(fields[2]) > image_sectors:
                return "result past the image's %d sectors: %r" % (image_sectors, line)
    return ""


def known_damage(fsdump, work, fixtures, sanitized, index, case):
    """The results of the commands over one known damage."""
    name, before, patches = case
    xz = os.path.join(fixtures, name + ".xz")
    if not os.path.exists(xz):
        return []
    data = bytearray(before * SECTOR) + bytearray(lzma.open(xz).read())
    if callable(patches):
        patches(data)
    else:
        for at, value in patches:
            data[before * SECTOR + at:before * SECTOR + at + len(value)] = value
    path = os.path.join(work, "known-%d.img" % index)
    with open(path, "wb") as f:
        f.write(data)
    label = "known damage " + (patches.__doc__ if callable(patches) else
                               ", ".join("%d=%s" % (at, value.hex()) for at, value in patches))
    results = []
    for command in KNOWN_COMMANDS:
        start = before if command[0] != "scan" else 0
        results.append((name, before, label, " ".join(command)) + checked_run(fsdump, path, start, sanitized, command))
    os.unlink(path)
    return results


def hash_name(name):
    return sum(ord(c) * (i + 1) for i, c in enumerate(name))


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    fsdump, fixtures = argv[1], argv[2]
    sanitized = "--sanitized" in argv
    jobs = int(argv[argv.index("--jobs") + 1]) if "--jobs" in argv else max(1, min(8, os.cpu_count() or 1))
    images = []
    for folder, _, files in os.walk(fixtures):
        for f in sorted(files):
            if re.search(r"\.(img|iso|dd|raw)\.xz$", f):
                images.append(os.path.join(folder, f))
    images.sort()
    work = tempfile.mkdtemp(prefix="zova-damage-")
    results, volumes, unrecognised = [], [], []
    try:
        with ThreadPoolExecutor(max_workers=jobs) as pool:
            found = [pool.submit(find_volumes, fsdump, work, fixtures, xz, sanitized) for xz in images]
            generated = pool.submit(refsgen_volumes, fsdump, work, sanitized)
            for xz, future in zip(images, found):
                listed = future.result()
                volumes += listed
                if not listed:
                    unrecognised.append(os.path.relpath(xz, fixtures)[:-3])
            volumes += generated.result()
            runs = [pool.submit(damage_region, fsdump, name, sound, start, region, r_index, sanitized)
                    for name, sound, start, regions in volumes for r_index, region in enumerate(regions)]
            runs += [pool.submit(damage_names, fsdump, name, sound, start, sanitized)
                     for name, sound, start, _ in volumes]
            runs += [pool.submit(sound_scan, fsdump, name, sound, sanitized)
                     for name, sound in sorted({(name, sound) for name, sound, _, _ in volumes})]
            runs += [pool.submit(known_damage, fsdump, work, fixtures, sanitized, i, case)
                     for i, case in enumerate(KNOWN_DAMAGE)]
            for future in runs:
                results += future.result()
    finally:
        shutil.rmtree(work, ignore_errors=True)

    counts = {}
    for r in results:
        counts[r[4]] = counts.get(r[4], 0) + 1
    failures = [r for r in results if r[4] not in ("listing", "error")]
    slowest = max(results, key=lambda r: r[7]) if results else None
    print("damage test: %d images, %d volumes, %d mutations: %d listings, %d clean errors, %d failures"
          % (len(images), len(volumes), len(results), counts.get("listing", 0), counts.get("error", 0), len(failures)))
    if unrecognised:
        print("no volume listed in: " + ", ".join(unrecognised))
    if slowest:
        print("slowest: %.1f s, %s at %d, %s, %s" % (slowest[7], slowest[0], slowest[1], slowest[2], slowest[3]))
    for name, start, region, label, verdict, detail, _, _ in failures:
        print("FAIL %s at sector %d, %s, %s: %s %s" % (name, start, region, label, verdict, detail))
    return 1 if failures or not results else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
