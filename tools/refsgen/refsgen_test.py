#!/usr/bin/env python3
"""Tests of refsgen.

  refsgen_test.py volumes VERSION CLUSTER   every case of one geometry is
      generated and walked back by --check; generation is deterministic; a
      changed data byte, a bad boot checksum and a lost superblock are seen.
  refsgen_test.py outputs                   a device node or pipe given as
      an output keeps its kind; a block device is refused.
  refsgen_test.py samples FIXTURES_DIR      the structures refsgen writes
      have the layout of the real ReFS samples in external/libfsrefs.
"""
import hashlib
import os
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "refsgen.py")
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
import check  # noqa: E402
import layout  # noqa: E402
import refsgen  # noqa: E402

failures = []


def expect(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


def run(*args):
    p = subprocess.run([sys.executable, TOOL, *map(str, args)], capture_output=True, text=True)
    return p.returncode, "\n".join(p.stderr.splitlines()[-3:])


def md5_file(path):
    with open(path, "rb") as f:
        return hashlib.md5(f.read()).hexdigest()


def patch(path, position, data):
    with open(path, "r+b") as f:
        f.seek(position)
        f.write(data)


def volumes(version, cluster):
    with tempfile.TemporaryDirectory() as d:
        img, man, pages = (os.path.join(d, n) for n in ("v.img", "v.txt", "v.pages"))
        variants = [(case, ()) for case in refsgen.CASES]
        if version == 1:
            variants.append(("extents", ("--v1-extent-unit", 65536)))
        else:
            variants.append(("deep", ("--ref-checksum", "crc32c")))
        for case, extra in variants:
            what = "v%d/%d %s %s" % (version, cluster, case, " ".join(map(str, extra)))
            rc, err = run("--version", version, "--cluster", cluster, "--case", case, "--out", img,
                          "--manifest", man, "--pages", pages, *extra)
            if case in refsgen.V3_ONLY and version == 1:
                expect(rc == 2 and "needs version 3" in err, what + ": refused, got %d %s" % (rc, err))
                continue
            expect(rc == 0, what + ": generation failed: " + err)
            if rc:
                continue
            walk = ["--check", img, "--manifest", man] + (list(map(str, extra)) if version == 1 else [])
            rc, err = run(*walk)
            if case == "zeroed-ct":
                # Only the older copy the scan finds is left.
                expect(rc == 1 and "no readable container table" in err, what + ": check passed: " + err)
            else:
                expect(rc == 0, what + ": check failed: " + err)
            with open(man, encoding="utf-8") as f:
                rows = [l for l in f.read().splitlines() if not l.startswith("#")]
            with open(pages) as f:
                kinds = {int(l.split("\t")[3]) for l in f}
            expect(len(rows) > 5 and kinds, what + ": empty manifest or page list")
            if case == "bigdir":
                expect(sum(l.startswith("/big/") for l in rows) == refsgen.BIGDIR_ROWS, what + ": row count")
            if case == "extents" and version == 3:
                expect(layout.KIND_COMPACT_EXTENTS in kinds, what + ": no page of compact extents")
        # Determinism, and faults the check must see.
        base = ["--version", version, "--cluster", cluster, "--case", "basic", "--manifest", man]
        run(*base, "--out", img)
        first = md5_file(img)
        run(*base, "--out", img)
        expect(md5_file(img) == first, "v%d/%d: two runs differ" % (version, cluster))
        checks = ["--check", img, "--manifest", man]
        with open(img, "rb") as f:
            data = f.read()
        with open(man, encoding="utf-8") as f:
            manifest = f.read()
        # A changed byte inside the data of /readme.txt.
        image = check.Image(img, 16384)
        size, digest = next((int(l.split("\t")[1]), l.split("\t")[2]) for l in manifest.splitlines()
                            if l.startswith("/readme.txt\t"))
        at = find_data(data, size, digest)
        expect(at is not None, "v%d/%d: readme.txt data not found" % (version, cluster))
        if at is not None:
            patch(img, at, bytes([data[at] ^ 0xFF]))
            rc, err = run(*checks)
            expect(rc == 1 and "readme.txt" in err, "v%d/%d: changed data not seen: %s" % (version, cluster, err))
            patch(img, at, data[at:at + 1])
        # Superblock at cluster 30 lost: the copies at the end serve.
        patch(img, layout.SUPERBLOCK_CLUSTER * image.cluster, bytes(layout.SECTOR))
        rc, err = run(*checks)
        expect(rc == 0, "v%d/%d: backup superblock not used: %s" % (version, cluster, err))
        # Boot checksum.
        patch(img, 0x16, bytes([data[0x16] ^ 1]))
        rc, err = run(*checks)
        expect(rc == 1 and "boot checksum" in err, "v%d/%d: bad boot checksum passed" % (version, cluster))


def outputs():
    """Outputs that are not regular files: a character device and a pipe are
    written in place and keep their kind; a block device is refused before
    anything is written."""
    with tempfile.TemporaryDirectory() as d:
        img, man, node, pipe, blk = (os.path.join(d, n) for n in ("v.img", "v.txt", "null", "pipe", "blk"))
        base = ["--version", 3, "--cluster", 4096, "--case", "basic"]
        try:
            os.mknod(node, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
            os.mknod(blk, 0o600 | stat.S_IFBLK, os.makedev(7, 255))
        except PermissionError:
            print("outputs: no device nodes without CAP_MKNOD; the pipe case only", file=sys.stderr)
            node = blk = None
        if node:
            rc, err = run(*base, "--out", img, "--manifest", node)
            expect(rc == 0, "manifest to a device node: " + err)
            expect(stat.S_ISCHR(os.stat(node).st_mode), "the device node became a regular file")
            rc, err = run(*base, "--out", os.path.join(d, "b.img"), "--manifest", man, "--pages", blk)
            expect(rc == 2 and "blk" in err, "a block device as output: %d %s" % (rc, err))
            expect(stat.S_ISBLK(os.stat(blk).st_mode), "the block device node was replaced")
            expect(not os.path.exists(os.path.join(d, "b.img")), "an output was written before the refusal")
        os.mkfifo(pipe)
        # Held open for reading and writing, the pipe never blocks the
        # writer's open, and a pipe replaced by a file does not hang the test.
        fd = os.open(pipe, os.O_RDWR | os.O_NONBLOCK)
        got, done = [], threading.Event()

        def drain():
            while True:
                try:
                    got.append(os.read(fd, 65536))
                except BlockingIOError:
                    if done.is_set():
                        return
                    time.sleep(0.01)
        reader = threading.Thread(target=drain)
        reader.start()
        rc, err = run(*base, "--out", img, "--manifest", pipe)
        done.set()
        reader.join()
        os.close(fd)
        expect(rc == 0 and stat.S_ISFIFO(os.stat(pipe).st_mode), "manifest to a pipe: %d %s" % (rc, err))
        expect(b"".join(got).startswith(b"# refsgen version=3"), "the pipe got no manifest")


def find_data(data, size, digest):
    """Position of a file's first byte: the start of a data unit whose
    `size` bytes hash to digest."""
    step = 4096
    for at in range(0, len(data) - size, step):
        if hashlib.md5(data[at:at + size]).hexdigest() == digest:
            return at
    return None


def samples(fixtures):
    d = os.path.join(fixtures, "external", "libfsrefs")

    def read(name):
        with open(os.path.join(d, name), "rb") as f:
            return f.read()

    u32, u64 = layout.u32, layout.u64
    boot = read("volume_header.1")
    expect(layout.boot_checksum(boot, layout.u16(boot, 0x14)) == 0x3407 == layout.u16(boot, 0x16),
           "boot checksum of volume_header.1")

    class Args:
        version, cluster, seed, container_shift = 3, 4096, 1, 8
        v1_extent_unit, ref_checksum = 16384, "crc64"
    vol = layout.Volume(Args)
    # Superblock (v3): checkpoint list at 0xC0 (two), self reference at 0xD0
    # in the CRC-32C form, as in superblock.2.
    real = read("superblock.2")
    ours = layout.superblock(vol, 30, (0x13F8, 0xEE34))
    for at in (0x00, 0x04, 0x20, 0x70, 0x74, 0x78, 0x7C, 0xC0, 0xC8, 0xD0, 0xF0, 0xF4):
        expect(u32(ours, at) == u32(real, at), "superblock.2 word at %#x" % at)
    # Superblock (v1): checkpoints at 0xA0, self reference at 0xB0.
    real = read("superblock.1")
    Args.version = 1
    vol1 = layout.Volume(Args)
    ours = layout.superblock(vol1, 30, (0x286, 0x1CEC))
    for at in (0x00, 0x50, 0x54, 0x58, 0x5C, 0xA0, 0xA8, 0xB0, 0xB8, 0xBC):
        expect(u32(ours, at) == u32(real, at), "superblock.1 word at %#x" % at)
    expect(read("block_descriptor.1")[:16] == ours[0xB0:0xC0], "block_descriptor.1")
    expect(read("block_descriptor.2")[:40] == layout.superblock(vol, 30, (0, 0))[0xD0:0xF8],
           "block_descriptor.2")
    # Checkpoint (v3): 13 references from 0x138 in slots of 0x68, the object
    # table first, sequence at 0x10.
    real = read("checkpoint.2")
    ours = layout.checkpoint_v3(vol, 0x13F8, 33, {0: [0x133B2, 0x133B3, 0x133B4, 0x133B5]})
    for at in (0x00, 0x04, 0x10, 0x20, 0x54, 0x58, 0x5C, 0x90, 0x94, 0x98, 0xC4, 0xD0, 0xF0, 0xF4,
               0x138, 0x140, 0x158, 0x15C):
        expect(u32(ours, at) == u32(real, at), "checkpoint.2 word at %#x" % at)
    # Checkpoint (v1): 6 references from 0x98 in slots of 0x18.
    real = read("checkpoint.1")
    ours = layout.checkpoint_v1(vol1, 0x286, 10, [0x77, 0, 0, 0])
    for at in (0x00, 0x08, 0x34, 0x38, 0x3C, 0x58, 0x5C, 0x70, 0x80, 0x88, 0x8C, 0x98, 0xA0, 0xA4):
        expect(u32(ours, at) == u32(real, at), "checkpoint.1 word at %#x" % at)
    # Extent row value (v1), as data_run.1.
    expect(layout.extent_value(vol1, 0, 4, 0xE0) == read("data_run.1"), "data_run.1")
    # Container row: header and ranges as node_record.1 (container 2 at
    # cluster 0, 0x4000 clusters).
    real = read("node_record.1")
    Args.version, Args.container_shift = 3, 14
    vol14 = layout.Volume(Args)
    key, row = layout.container_rows(vol14, 2)[1]   # container 3 is band 0
    expect(row[:16] == struct.pack("<IHHHHI", 0xB0, 0x10, 0x10, 0, 0x10, 0xA0) == real[:16], "node_record.1 header")
    expect(u64(real, 0x10) == 2 and u64(real, 0x10 + 0x90) == 0 and u64(real, 0x10 + 0x98) == 0x4000,
           "node_record.1 fields")
    expect(u64(row, 0x10 + 0x90) == 0 and u64(row, 0x10 + 0x98) == 0x4000, "container row ranges")
    # Index header (v1), as node_header.1: key index end at 0x18 = offset +
    # 4 x rows, free space = key index - used end.
    real = read("node_header.1")
    expect(u32(real, 0x18) == u32(real, 0x10) + 4 * u32(real, 0x14) and
           u32(real, 0x08) == u32(real, 0x10) - u32(real, 0x04) and u32(real, 0x14) == 8, "node_header.1")
    rows = [layout.make_row(b"k%d" % i, b"v" * 8) for i in range(8)]
    node = layout.node_bytes(False, layout.root_area(0), rows, 0, layout.NODE_ROOT, 0x4000)
    ih = layout.ROOT_AREA
    expect(u32(node, ih + 0x18) == u32(node, ih + 0x10) + 32 and
           u32(node, ih + 0x08) == u32(node, ih + 0x10) - u32(node, ih + 0x04) and node[ih + 0x0D] == 2,
           "generated v1 index header")


def main(argv):
    if len(argv) == 3 and argv[0] == "volumes":
        volumes(int(argv[1]), int(argv[2]))
    elif argv == ["outputs"]:
        outputs()
    elif len(argv) == 2 and argv[0] == "samples":
        samples(argv[1])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
