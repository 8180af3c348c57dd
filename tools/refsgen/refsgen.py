#!/usr/bin/env python3
"""refsgen: ReFS test volumes of the project's own, with a manifest.

Writes a ReFS volume image (version 1, or version 3 with 4 KiB or 64 KiB
clusters) holding a fixed, seeded tree of folders and files, and a manifest
of one line per item: PATH<TAB>SIZE<TAB>MD5, folders with "-" for both.
--check walks an image back from its bytes (boot record, superblock,
checkpoints, container table, object table, directory tables, file tables,
extents) and prints or compares the same manifest.

usage:
  refsgen.py --version 1|3 --cluster 4096|65536 --out IMG --manifest FILE
             [--case NAME] [--pages FILE] [--seed N] [--container-shift S]
             [--v1-extent-unit 16384|65536] [--ref-checksum crc64|crc32c]
  refsgen.py --check IMG [--manifest FILE] [--v1-extent-unit ...]
"""
import argparse
import hashlib
import os
import random
import stat
import struct
import sys
import tempfile

sys.dont_write_bytecode = True   # the modules beside it stay uncompiled in the tree
from layout import (
    ATTR_ARCHIVE, ATTR_DIRECTORY, ATTR_TYPE_DATA, ATTR_TYPE_FIRST, CONTAINER_TABLE, CONTAINER_TABLE_DUP,
    FILE_RECORD_V1, FILE_RECORD_V3, FIRST_ATTR_VALUE, KEY_FILE, KEY_LABEL, KEY_LINK, KEY_SELF,
    KEY_SELF_LINK, KEY_SUBDIR, KIND_CHECKPOINT, KIND_COMPACT_EXTENTS, KIND_DIRECTORY, KIND_NAME_RECORD,
    KIND_OTHER, KIND_SUPERBLOCK, KIND_TABLE, MIN_PAGE, NODE_ROOT, OBJECT_TABLE, OBJECT_TABLE_DUP,
    ROOT_DIR, SCHEMA_DIR_TABLE, SCHEMA_EXTENT_V1, SCHEMA_EXTENT_V3, SCHEMA_FILE_V1, SCHEMA_FILE_V3,
    SCHEMA_PLAIN, SCHEMA_SELF_V3, SECTOR, SMALL_ALLOCATOR, SUPERBLOCK_CLUSTER, VOLUME_INFO, GenError,
    Volume, align, attr_key, boot_record, build_tree, checkpoint_v1, checkpoint_v3, compact_extent_row,
    container_rows, entry_key, ext_key, extent_value, file_record, inner_rows, make_row,
    name_record_compact, name_record_full, node_bytes, node_room, pack_rows, root_area, s64,
    subdir_value, superblock, time_block, u16, utf16)
from check import check

CASES = ("basic", "deep", "bigdir", "extents", "links", "oldpage", "checkpoints", "damaged-ct", "deleted-dir",
         "zeroed-ct")
V3_ONLY = ("links", "damaged-ct", "zeroed-ct")
BIGDIR_ROWS = 100_000
FILETIME_BASE = 133_500_000_000_000_000   # early 2024
FIRST_DIR_ID = 0x701


class Folder:
    def __init__(self, name, oid):
        self.name, self.oid = name, oid
        self.folders, self.files = [], []
        self.link_rows = []   # (link key, file) kept in this table
        self.old_files = []   # entries of an older page only
        self.times = None


class File:
    def __init__(self, name, data, extents=None, layout="rows"):
        self.name, self.data = name, data
        self.layout = layout  # rows, compact, child-compact, child-rows, link
        self.extents = extents  # (file cluster, count, real device cluster)
        self.link = None      # (holder folder, link key) of a hard link
        self.link_names = []  # (folder id, name) of every name of a linked file
        self.times = None     # of its row; the same in every page that lists it


class Tree:
    def __init__(self, vol):
        self.vol = vol
        self.next_oid = FIRST_DIR_ID
        self.root = Folder("", ROOT_DIR)
        self.folders = {ROOT_DIR: self.root}
        self.parent = {ROOT_DIR: ROOT_DIR}
        self.tick = 0
        self.root.times = self.times()

    def folder(self, parent, name):
        f = Folder(name, self.next_oid)
        f.times = self.times()
        self.next_oid += 1
        parent.folders.append(f)
        self.folders[f.oid] = f
        self.parent[f.oid] = parent.oid
        return f

    def times(self):
        self.tick += 1
        t = FILETIME_BASE + self.tick * 10_000_000
        return (t, t + 3_600 * 10_000_000, t + 7_200 * 10_000_000, t + 10_800 * 10_000_000)

    def data(self, size):
        return self.vol.rng.randbytes(size)

    def store(self, data, nruns=1, gap=1):
        """Writes data in `nruns` runs of whole units with `gap` free units
        between them; returns extents in units (device cluster real)."""
        vol = self.vol
        units = max(1, -(-len(data) // vol.data_unit)) if data else 0
        extents = []
        if not units:
            return extents
        sizes = [units // nruns + (1 if i < units % nruns else 0) for i in range(nruns)]
        file_unit = 0
        for n in sizes:
            if n == 0:
                continue
            real = vol.alloc(n * vol.unit_clusters, vol.unit_clusters)
            start = file_unit * vol.data_unit
            vol.write(real * vol.cluster, data[start:start + n * vol.data_unit])
            unit = real // vol.unit_clusters
            for count in vol.band_split(unit, n):
                extents.append((file_unit, count, unit))
                file_unit += count
                unit += count
            vol.alloc(gap * vol.unit_clusters, vol.unit_clusters)
        return extents

    def file(self, folder, name, size, nruns=1, layout="rows", gap=1):
        data = self.data(size)
        f = File(name, data, self.store(data, nruns, gap), layout)
        folder.files.append(f)
        return f


def populate(tree, case):
    vol = tree.vol
    root = tree.root
    cl = vol.data_unit
    docs = tree.folder(root, "docs")
    tree.file(root, "readme.txt", 68)
    tree.file(docs, "empty.bin", 0)
    tree.file(docs, "one-byte.bin", 1)
    tree.file(docs, "cluster-less-one.bin", cl - 1)
    tree.file(docs, "exact-cluster.bin", cl)
    tree.file(docs, "three-clusters-and-a-bit.bin", 3 * cl + 100)
    tree.file(root, "Ünïcode – 名前.txt", 300)
    tree.file(docs, "n" * 251 + ".txt", 5)       # a name of 255 units
    if case == "deep":
        f = root
        for depth in range(1, 41):
            f = tree.folder(f, "level%02d-%s" % (depth, "x" * (depth % 7)))
            if depth % 10 == 0:
                tree.file(f, "at-depth-%d.dat" % depth, 2000 + depth)
        wide = tree.folder(root, "wide")
        for i in range(180):
            tree.folder(wide, "sub%03d" % i)
        tree.file(tree.folders[wide.oid + 180], "last.txt", 10)
    elif case == "bigdir":
        big = tree.folder(root, "big")
        for i in range(BIGDIR_ROWS):
            size = 100 + i % 1000 if i % 997 == 0 else 0
            tree.file(big, "f%06d.dat" % i, size)
    elif case == "extents":
        frag = tree.folder(root, "frag")
        # Enough runs for two child pages of 16 KiB; fewer with 64 KiB units.
        many = 600 if cl <= MIN_PAGE else 150
        tree.file(frag, "five-runs.bin", 9 * cl + 1234, nruns=5)
        tree.file(frag, "two-runs.bin", 2 * cl, nruns=2, gap=3)
        if vol.v3:
            tree.file(frag, "compact.bin", 6 * cl + 7, nruns=3, layout="compact")
            tree.file(frag, "many-compact.bin", many * cl, nruns=many, layout="child-compact")
        tree.file(frag, "many-rows.bin", many * cl - 5, nruns=many, layout="child-rows")
    elif case == "links":
        a = tree.folder(root, "links")
        b = tree.folder(root, "elsewhere")
        target = tree.file(a, "target.bin", 3 * cl + 17, nruns=2)
        target.layout = "link"
        target.link = (a, 0x4000_0001)
        a.link_rows.append((target.link[1], target))
        alias = File("alias-of-target.bin", target.data, target.extents, "link")
        alias.link = target.link
        b.files.append(alias)
        target.link_names = [(a.oid, target.name), (b.oid, alias.name)]
        second = tree.file(a, "second.bin", 500)
        second.layout = "link"
        second.link = (a, 0x4000_0002)
        a.link_rows.append((second.link[1], second))
        second.link_names = [(a.oid, second.name)]
    elif case == "oldpage":
        docs.old_files.append(tree.file(docs, "removed-later.txt", 77))
        docs.files.remove(docs.old_files[0])
    elif case == "deleted-dir":
        gone = tree.folder(root, "removed-dir")
        first = tree.file(gone, "twin-a.bin", 900)
        second = tree.file(gone, "twin-b.bin", 900)
        first.times = second.times = tree.times()   # distinct files, one time and size
        tree.file(gone, "other.txt", 123)
    # checkpoints and damaged-ct use the basic tree; their difference is
    # in the checkpoints and the container table.


def extent_table(vol, f, dir_id, fixed):
    """The data attribute's value: an embedded extent table, its extents as
    rows, compact rows, or child pages of table dir_id."""
    schema = SCHEMA_EXTENT_V3 if vol.v3 else SCHEMA_EXTENT_V1
    root = root_area(schema, fixed)
    if f.layout == "compact":
        rows = [compact_extent_row(vol.virtual_data(dc), fc, n) for fc, n, dc in f.extents]
        return node_bytes(vol.v3, root, rows, 0, NODE_ROOT)
    if f.layout in ("child-compact", "child-rows"):
        compact = f.layout == "child-compact"
        leaf = []
        for fc, n, dc in f.extents:
            if compact:
                leaf.append((ext_key(fc), compact_extent_row(vol.virtual_data(dc), fc, n)))
            else:
                leaf.append((ext_key(fc), make_row(ext_key(fc), extent_value(vol, fc, n, dc))))
        kind = KIND_COMPACT_EXTENTS if compact else KIND_OTHER
        children = extent_child_pages(vol, dir_id, leaf, kind)
        return node_bytes(vol.v3, root, [r for _, r in inner_rows(vol, children)], 1, NODE_ROOT)
    rows = [make_row(ext_key(fc), extent_value(vol, fc, n, dc)) for fc, n, dc in f.extents]
    return node_bytes(vol.v3, root, rows, 0, NODE_ROOT)


def extent_child_pages(vol, table_id, leaf, kind):
    """Leaf pages of extent rows one level under an embedded extent table;
    they belong to the folder's table. Returns (highest key, clusters)."""
    schema = SCHEMA_EXTENT_V3 if vol.v3 else 0
    out = []
    for g in pack_rows(leaf, node_room(vol, schema)):
        real = vol.alloc_page()
        node = node_bytes(vol.v3, root_area(schema), [r for _, r in g], 0, 0, vol.page_size - vol.header_len())
        out.append((g[-1][0], vol.write_page(real, table_id, node, kind, "extents")))
    return out


def file_table(vol, f, dir_id, names, times):
    """The embedded file table: file record in the fixed area, attribute
    rows (a first attribute, name records, the data attribute)."""
    size = len(f.data)
    allocated = align(size, vol.data_unit)
    if vol.v3:
        fixed = struct.pack("<QQQQ", allocated, 0, size, 0)
    else:
        # The size at 20; the area never starts with the words 0 and 40.
        fixed = struct.pack("<IIQIQI", 1, 0, allocated, 0, size, 0)
    ext = extent_table(vol, f, dir_id, fixed)
    rows = []
    if vol.v3:
        rows.append(make_row(attr_key(vol, ATTR_TYPE_FIRST, FIRST_ATTR_VALUE), bytes(FIRST_ATTR_VALUE)))
    for parent_id, name in names:
        rows.append(name_record_full(vol, parent_id, name, times))
    rows.append(make_row(attr_key(vol, ATTR_TYPE_DATA, len(ext)), ext))
    schema = SCHEMA_FILE_V3 if vol.v3 else SCHEMA_FILE_V1
    return node_bytes(vol.v3, root_area(schema, file_record(vol, f, times)), rows, 0, NODE_ROOT)


def self_record(vol, folder, parent_id, times, with_name):
    fixed = bytearray(FILE_RECORD_V3 if vol.v3 else FILE_RECORD_V1)
    fixed[0:32] = time_block(times)
    struct.pack_into("<I", fixed, 0x20, ATTR_DIRECTORY)
    rows = []
    if with_name and vol.v3:
        rows.append(name_record_compact(parent_id, folder.name))
    schema = SCHEMA_SELF_V3 if vol.v3 else SCHEMA_FILE_V1
    value = node_bytes(vol.v3, root_area(schema, bytes(fixed)), rows, 0, NODE_ROOT)
    key = struct.pack("<II", KEY_SELF, 0) if vol.v3 else struct.pack("<I", KEY_SELF)
    return key, make_row(key, value)


def sort_key(key):
    """Rows of a directory table in key order: self record, self link,
    names (case-insensitively), link rows by id; v1 keeps its own order."""
    group = key[0]
    if group == 0x30:
        return (group, key[4:].decode("utf-16-le").upper(), key)
    if group == 0x40:
        return (group, s64(key, 8), key)
    return (group, b"", key)


def directory_rows(tree, folder, dir_id, files, with_names=True):
    vol = tree.vol
    parent_id = tree.parent[folder.oid]
    is_root = folder.oid == ROOT_DIR
    times = folder.times
    head = [self_record(vol, folder, parent_id, times, not is_root)]
    if not vol.v3 and not is_root:
        row = name_record_full(vol, parent_id, folder.name, times)
        head.append((row[16:16 + u16(row, 6)], row))
    entries = []
    if vol.v3:
        head.append((struct.pack("<IIQ", KEY_SELF_LINK, 0, dir_id),
                     make_row(struct.pack("<IIQ", KEY_SELF_LINK, 0, dir_id), bytes(8))))
    for sub in folder.folders:
        key = entry_key(KEY_SUBDIR, sub.name)
        entries.append((key, make_row(key, subdir_value(vol, sub.oid, 0, sub.times, ATTR_DIRECTORY))))
    for f in files:
        if f.times is None:
            f.times = tree.times()
        t = f.times
        if f.layout == "link":
            holder, link_key = f.link
            key = entry_key(KEY_SUBDIR, f.name)
            entries.append((key, make_row(key, subdir_value(vol, holder.oid, link_key, t, ATTR_ARCHIVE,
                                                            len(f.data)))))
            continue
        names = [(dir_id, f.name)] if with_names else []
        key = entry_key(KEY_FILE, f.name)
        entries.append((key, make_row(key, file_table(vol, f, dir_id, names, t))))
    for link_key, f in folder.link_rows:
        key = struct.pack("<IIQQ", KEY_LINK, 0, link_key, dir_id)
        entries.append((key, make_row(key, file_table(vol, f, dir_id, f.link_names, tree.times()))))
    entries.sort(key=lambda e: sort_key(e[0]))
    if vol.v3:
        head.sort(key=lambda e: sort_key(e[0]))
    return head + entries


def directory_kinds(vol, folder):
    def kinds(level, group):
        if vol.v3 or level or folder.oid == ROOT_DIR:
            return KIND_DIRECTORY
        # A v1 leaf that starts with the self record and its name record.
        first = group[0][0] if group else b""
        return KIND_NAME_RECORD if first[:4] == struct.pack("<I", KEY_SELF) and len(group) > 1 else KIND_DIRECTORY
    return kinds


def write_directories(tree, sequence=None, role="live", only=None):
    """Every folder's table; returns {object id: root cluster list}."""
    vol = tree.vol
    roots = {}
    for oid, folder in tree.folders.items():
        if only is not None and oid not in only:
            continue
        rows = directory_rows(tree, folder, oid, folder.files, with_names=len(folder.files) < 1000)
        schema = SCHEMA_DIR_TABLE if vol.v3 else 0
        roots[oid] = build_tree(vol, oid, rows, schema, directory_kinds(vol, folder), role, sequence=sequence)
    return roots


def write_old_page(tree, folder):
    """An older copy of a folder's leaf that still lists removed files, at a
    free place, with a lower sequence number; nothing refers to it."""
    vol = tree.vol
    rows = directory_rows(tree, folder, folder.oid, folder.files + folder.old_files)
    schema = SCHEMA_DIR_TABLE if vol.v3 else 0
    build_tree(vol, folder.oid, rows, schema, directory_kinds(vol, folder), "old", sequence=vol.sequence - 5)


def write_volume_info(vol, label):
    key = struct.pack("<II", KEY_LABEL, 0)
    rows = [(key, make_row(key, utf16(label)))]
    schema = SCHEMA_PLAIN if vol.v3 else 0
    return build_tree(vol, VOLUME_INFO, rows, schema, lambda level, g: None, "volume-info")


def write_object_table(vol, table_id, roots, role="live", sequence=None):
    rows = []
    for oid in sorted(roots):
        key = struct.pack("<QQ", 0, oid)
        if vol.v3:
            value = bytes(0x20) + vol.child_ref(roots[oid])
        else:
            value = vol.child_ref(roots[oid])
        rows.append((key, make_row(key, value)))
    schema = SCHEMA_PLAIN if vol.v3 else 0
    return build_tree(vol, table_id, rows, schema, lambda level, g: KIND_TABLE, role, sequence=sequence)


def container_pages_needed(vol, rows):
    room = node_room(vol, SCHEMA_PLAIN)
    per_page = max(1, room // (len(rows[0][1]) + 4)) if rows else 1
    leaves = -(-len(rows) // per_page) if rows else 1
    return leaves + (1 if leaves > 1 else 0)


def write_container_tables(vol, older_copy=False):
    """Container tables (two copies) and the small allocator, addressed by
    real cluster, covering every band of the finished volume; with
    older_copy an earlier copy of the table first, left where it was."""
    pc = vol.page_clusters
    band = 1 << vol.shift
    reserve = 0
    copies = 3 if older_copy else 2
    for _ in range(4):
        end = align(vol.next_cluster + reserve + 2, 2 * band)
        rows = container_rows(vol, end >> vol.shift)
        reserve = (copies * container_pages_needed(vol, rows) + 1) * pc + pc
    kinds = lambda level, g: KIND_TABLE
    if older_copy:
        build_tree(vol, CONTAINER_TABLE, rows, SCHEMA_PLAIN, kinds, "old", translated=False,
                   sequence=vol.sequence - 5)
    ct = build_tree(vol, CONTAINER_TABLE, rows, SCHEMA_PLAIN, kinds, "live", translated=False)
    dup = build_tree(vol, CONTAINER_TABLE_DUP, rows, SCHEMA_PLAIN, kinds, "live", translated=False)
    key = struct.pack("<Q", 0)
    alloc = build_tree(vol, SMALL_ALLOCATOR, [(key, make_row(key, bytes(16)))], SCHEMA_PLAIN, kinds, "live",
                       translated=False)
    if vol.next_cluster + 2 > end:
        raise GenError("container table reserve too small")
    return ct, dup, alloc, end


def damage_page(vol, real, zero=False):
    """Overwrites a page with seeded noise (or zeros); it leaves the page
    list."""
    pos = real * vol.cluster
    vol.write(pos, bytes(vol.page_size) if zero else random.Random(pos).randbytes(vol.page_size))
    vol.pages = [p for p in vol.pages if p[0] != pos]


def manifest_lines(tree):
    lines = []

    def walk(folder, path):
        for sub in folder.folders:
            p = path + "/" + sub.name
            lines.append("%s\t-\t-" % p)
            walk(sub, p)
        for f in folder.files:
            lines.append("%s\t%d\t%s" % (path + "/" + f.name, len(f.data), hashlib.md5(f.data).hexdigest()))
    walk(tree.root, "")
    return sorted(lines)


def generate(args):
    vol = Volume(args)
    case = args.case
    if case in V3_ONLY and not vol.v3:
        raise GenError("case %s needs version 3" % case)
    tree = Tree(vol)
    checkpoint_clusters = [vol.alloc_page(), vol.alloc_page()]
    populate(tree, case)
    label = "REFSGEN " + case.upper()
    notes = []
    fresh = gone = None
    # Pages the newer checkpoint alone sees are newer than the shared ones.
    new_seq = vol.sequence + 3 if case == "checkpoints" else None
    if case == "checkpoints":
        fresh = tree.file(tree.root, "newer-checkpoint.txt", 500)
        gone = tree.file(tree.root, "older-checkpoint.txt", 600)
        tree.root.files.remove(gone)
    removed_dir = None
    if case == "deleted-dir":
        # Its table stays on the disk; neither its parent nor the object
        # table names it.
        removed_dir = tree.root.folders.pop()
    roots = write_directories(tree, sequence=new_seq)
    if removed_dir:
        del roots[removed_dir.oid]
        notes.append("# found\t/%s\t-\t-" % removed_dir.name)
        for f in removed_dir.files:
            notes.append("# found\t/%s/%s\t%d\t%s" % (removed_dir.name, f.name, len(f.data),
                                                        hashlib.md5(f.data).hexdigest()))
    if case == "oldpage":
        docs = tree.root.folders[0]
        write_old_page(tree, docs)
        for f in docs.old_files:
            notes.append("# older\t/docs/%s\t%d\t%s" % (f.name, len(f.data), hashlib.md5(f.data).hexdigest()))
    roots[VOLUME_INFO] = write_volume_info(vol, label)

    def object_tables(roots, role="live", sequence=None):
        first = write_object_table(vol, OBJECT_TABLE, roots, role, sequence)
        second = write_object_table(vol, OBJECT_TABLE_DUP if vol.v3 else OBJECT_TABLE, roots, role, sequence)
        return first, second

    live = object_tables(roots, sequence=new_seq)
    if case == "checkpoints":
        # The older checkpoint, copy 0, still sees the older root folder.
        tree.root.files = [f for f in tree.root.files if f is not fresh] + [gone]
        old_roots = dict(roots)
        old_roots.update(write_directories(tree, role="old", only={ROOT_DIR}))
        tree.root.files = [f for f in tree.root.files if f is not gone] + [fresh]
        old = object_tables(old_roots, role="old")
        notes.append("# older\t/%s\t%d\t%s" % (gone.name, len(gone.data), hashlib.md5(gone.data).hexdigest()))
        states = [(old, vol.sequence + 1), (live, vol.sequence + 4)]
    else:
        states = [(live, vol.sequence + 2), (live, vol.sequence + 1)]

    if vol.v3:
        ct, ct_dup, alloc, end = write_container_tables(vol, older_copy=case == "zeroed-ct")
        if case == "damaged-ct":
            damage_page(vol, ct[0])
        if case == "zeroed-ct":
            damage_page(vol, ct[0], zero=True)
            damage_page(vol, ct_dup[0], zero=True)
        n = end
        for j, ((obj, obj_dup), seq) in enumerate(states):
            refs = {0: obj, 5: obj_dup, 7: ct, 8: ct_dup, 12: alloc}
            real = checkpoint_clusters[j]
            vol.write(real * vol.cluster, checkpoint_v3(vol, real, seq, refs))
            vol.pages.append((real * vol.cluster, real, 0, KIND_CHECKPOINT, 0, "checkpoint"))
    else:
        n = vol.next_cluster + 2
        for j, ((obj, obj_copy), seq) in enumerate(states):
            # Version 1: each checkpoint has an object table of its own.
            real = checkpoint_clusters[j]
            vol.write(real * vol.cluster, checkpoint_v1(vol, real, seq, obj if j == 0 else obj_copy))
    size = n * vol.cluster
    vol.write(size - SECTOR, bytes(SECTOR))
    for real in (SUPERBLOCK_CLUSTER, n - 2, n - 1):
        block = superblock(vol, real, checkpoint_clusters)
        if real == n - 1:
            block = block[:vol.cluster - SECTOR]    # the last sector is the backup boot record
        vol.write(real * vol.cluster, block)
        if vol.v3:
            vol.pages.append((real * vol.cluster, real, 0, KIND_SUPERBLOCK, 0, "superblock"))
    boot = boot_record(vol, size // SECTOR)
    vol.write(0, boot)
    vol.write(size - SECTOR, boot)
    assert len(vol.img) == size
    header = "# refsgen version=%d cluster=%d case=%s seed=%d label=%s" % (
        3 if vol.v3 else 1, vol.cluster, case, args.seed, label)
    if not vol.v3:
        header += " extent-unit=%d" % vol.data_unit
    elif case == "damaged-ct":
        header += " damaged=container-table-copy-0"
    elif case == "zeroed-ct":
        header += " damaged=container-table-zeroed"
    return vol, [header] + notes + manifest_lines(tree)


def output_kind(path):
    """How an output is written: "replace" for a regular file or a new name,
    "in place" for a character device or a pipe (renaming over /dev/null
    would put a regular file in its place), None for anything else."""
    try:
        mode = os.stat(path).st_mode
    except FileNotFoundError:
        return "replace"
    if stat.S_ISREG(mode):
        return "replace"
    if stat.S_ISCHR(mode) or stat.S_ISFIFO(mode):
        return "in place"
    return None


def write_file(path, data):
    """A regular file whole through a fresh temporary file beside it, synced,
    then renamed over the path; a device or pipe written as it stands."""
    if output_kind(path) == "in place":
        with open(path, "wb", buffering=0) as f:
            f.write(data)
        return
    fd, tmp = tempfile.mkstemp(prefix=".refsgen-", dir=os.path.dirname(os.path.abspath(path)))
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def main(argv):
    ap = argparse.ArgumentParser(description="ReFS test volumes and their manifests")
    ap.add_argument("--version", type=int, choices=(1, 3), default=3)
    ap.add_argument("--cluster", type=int, choices=(4096, 65536), default=4096,
                    help="version 3 cluster size (version 1 always uses 16 KiB metadata units)")
    ap.add_argument("--case", choices=CASES, default="basic")
    ap.add_argument("--out")
    ap.add_argument("--manifest")
    ap.add_argument("--pages", help="also list the metadata pages: position, cluster, table, kind, level, role")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--container-shift", type=int,
                    help="log2 of the clusters per container (default: 1 MiB containers)")
    ap.add_argument("--v1-extent-unit", type=int, choices=(16384, 65536), default=16384,
                    help="bytes per unit of version 1 file extents")
    ap.add_argument("--ref-checksum", choices=("crc64", "crc32c"), default="crc64",
                    help="checksum form of version 3 child and object-table references")
    ap.add_argument("--check", metavar="IMG", help="walk IMG back and compare with --manifest")
    args = ap.parse_args(argv)
    if args.check:
        return check(args)
    if not args.out or not args.manifest:
        ap.error("--out and --manifest are needed")
    outputs = [os.path.realpath(p) for p in (args.out, args.manifest, args.pages) if p]
    if len(set(outputs)) != len(outputs):
        ap.error("--out, --manifest and --pages must name different files")
    for p in (args.out, args.manifest, args.pages):
        if p and output_kind(p) is None:
            ap.error("%s is neither a regular file nor a character device or pipe" % p)
    if args.container_shift is None:
        args.container_shift = (1 << 20).bit_length() - 1 - (args.cluster.bit_length() - 1)
    if not 2 <= args.container_shift <= 24:
        ap.error("--container-shift must be 2..24")
    try:
        vol, lines = generate(args)
    except GenError as e:
        print("refsgen: %s" % e, file=sys.stderr)
        return 2
    write_file(args.out, bytes(vol.img))
    write_file(args.manifest, ("\n".join(lines) + "\n").encode("utf-8"))
    if args.pages:
        rows = ["%d\t%d\t%#x\t%d\t%d\t%s" % p for p in sorted(vol.pages)]
        write_file(args.pages, ("\n".join(rows) + "\n").encode())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
