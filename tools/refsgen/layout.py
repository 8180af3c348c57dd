"""On-disk structures of ReFS as refsgen writes them: rows, nodes, pages,
B+ trees, records, checkpoints, superblocks and the boot record; the
version 3 container mapping of the volume being written."""
import random
import struct

SECTOR = 512
V1_CLUSTER = 16384           # version 1 metadata is addressed in 16 KiB units
MIN_PAGE = 16384
SUPERBLOCK_CLUSTER = 30
V3_HEADER = 80
V1_HEADER = 48
ROOT_AREA = 40               # root area before any fixed area
V3_INDEX_HEADER = 40
V1_INDEX_HEADER = 32
ROW_HEADER = 16

# Table ids.
OBJECT_TABLE, OBJECT_TABLE_DUP = 2, 4
CONTAINER_TABLE, CONTAINER_TABLE_DUP = 0x0B, 0x0C
SMALL_ALLOCATOR = 0x22
VOLUME_INFO = 0x500
ROOT_DIR = 0x600

# Schema codes written.
SCHEMA_PLAIN = 0x130          # v3 tables without directory rows
SCHEMA_DIR_TABLE = 0x170      # v3 directory tables
SCHEMA_SELF_V3 = 0x190        # v3 directory self record table
SCHEMA_FILE_V3 = 0x1C0
SCHEMA_EXTENT_V3 = 0x1A0
SCHEMA_FILE_V1 = 0x110
SCHEMA_EXTENT_V1 = 0x120

# Directory row key words.
KEY_SELF = 0x00000010
KEY_SELF_LINK = 0x80000020
KEY_FILE = 0x00010030
KEY_SUBDIR = 0x00020030
KEY_LINK = 0x80000040
KEY_LABEL = 0x510

# Attribute types of file-table rows.
ATTR_TYPE_FIRST = 0x10        # the attribute a version 3 file table starts with
ATTR_TYPE_NAME = 0x38         # full-form name record
ATTR_TYPE_NAME_COMPACT = 0x39
ATTR_TYPE_DATA = 0x80
FIRST_ATTR_VALUE = 40
FILE_RECORD_V3 = 96           # fixed-area sizes of file and folder records
FILE_RECORD_V1 = 72
SUBDIR_VALUE = 72
V1_EXTENT_MARK = 0x08000000   # closes a version 1 extent value

ATTR_DIRECTORY = 0x10000000
ATTR_ARCHIVE = 0x20
ROW_COMPACT = 0x40
ROW_LAST = 0x02               # keyless last row of an inner node
NODE_ROOT = 0x02

# Checksum descriptors: CRC-64 (8 bytes) and CRC-32C (4 bytes). The sums
# themselves are written as zero: what they cover is not known here.
DESC_CRC64 = (0x08020000, 8)
DESC_CRC32C = (0x08010000, 4)

# Kinds a metadata page classifier reports.
KIND_SUPERBLOCK, KIND_CHECKPOINT, KIND_TABLE, KIND_DIRECTORY = 0, 1, 3, 4
KIND_NAME_RECORD, KIND_COMPACT_EXTENTS, KIND_OTHER = 5, 6, 7

V3_FORMAT = (3, 1)            # major and minor format version
V1_FORMAT = (1, 2)
V3_REFS = 13
V3_REF_SLOT = 0x68            # spacing of the checkpoint's reference slots
V1_REFS = 6
V1_REF_SLOT = 0x18


class GenError(Exception):
    pass


def align(n, a):
    return (n + a - 1) // a * a


def u16(b, at):
    return struct.unpack_from("<H", b, at)[0]


def u32(b, at):
    return struct.unpack_from("<I", b, at)[0]


def u64(b, at):
    return struct.unpack_from("<Q", b, at)[0]


def s64(b, at):
    return struct.unpack_from("<q", b, at)[0]


def utf16(name):
    return name.encode("utf-16-le")


def boot_checksum(boot, length):
    """16-bit sum of bytes 3..length-1 but the sum itself, rotated right by
    one bit before each byte is added."""
    c = 0
    for i in range(3, length):
        if i in (0x16, 0x17):
            continue
        c = (((c >> 1) | ((c & 1) << 15)) + boot[i]) & 0xFFFF
    return c


def make_row(key, value, flags=0, key_in_value=False):
    """A row: 16-byte header, key, value; size rounded to 8. With
    key_in_value the key is the start of the value (container rows)."""
    if key_in_value:
        key_off = value_off = ROW_HEADER
        assert value[:len(key)] == key
    else:
        key_off = ROW_HEADER
        value_off = align(ROW_HEADER + len(key), 8)
    size = align(value_off + len(value), 8)
    row = bytearray(size)
    struct.pack_into("<IHHHHI", row, 0, size, key_off, len(key), flags, value_off, len(value))
    row[key_off:key_off + len(key)] = key
    row[value_off:value_off + len(value)] = value
    return bytes(row)


def compact_extent_row(device_cluster, file_cluster, count):
    """24 bytes without the usual header: device cluster at 0, flags at 8,
    value offset at 10, file cluster at 12, count at 20."""
    row = bytearray(24)
    struct.pack_into("<Q", row, 0, device_cluster)
    struct.pack_into("<HH", row, 8, ROW_COMPACT, 24)
    struct.pack_into("<QI", row, 12, file_cluster, count)
    return bytes(row)


def root_area(schema, fixed=b"", total=0):
    """Root area: size, fixed-area offset, schema twice, row total at 0x20."""
    size = ROOT_AREA + align(len(fixed), 8)
    area = bytearray(size)
    struct.pack_into("<I", area, 0, size)
    if schema:
        struct.pack_into("<H", area, 4, ROOT_AREA)
        struct.pack_into("<I", area, 0x0C, schema)
        struct.pack_into("<I", area, 0x10, schema)
    struct.pack_into("<Q", area, 0x20, total)
    area[ROOT_AREA:ROOT_AREA + len(fixed)] = fixed
    return bytes(area)


def node_bytes(v3, root, rows, level, flags, length=None):
    """Root area, index header, rows, key index. With length the key index
    ends at that length (a page), else right after the rows (a row value)."""
    ih_len = V3_INDEX_HEADER if v3 else V1_INDEX_HEADER
    offsets = []
    at = ih_len
    for r in rows:
        offsets.append(at)
        at += len(r)
    used_end = at
    n = len(rows)
    if length is None:
        key_index = used_end
        # An empty node keeps a little free space: a node is no bigger
        # than its root area and a bare index header.
        total = len(root) + key_index + (4 * n if n else 8)
    else:
        key_index = length - len(root) - 4 * n
        total = length
        if key_index < used_end:
            raise GenError("rows overflow their page")
    out = bytearray(total)
    out[:len(root)] = root
    ih = len(root)
    struct.pack_into("<III", out, ih, ih_len, used_end, key_index - used_end)
    out[ih + 0x0C] = level
    out[ih + 0x0D] = flags
    struct.pack_into("<II", out, ih + 0x10, key_index, n)
    struct.pack_into("<I", out, ih + (0x20 if v3 else 0x18), key_index + 4 * n)
    at = ih + ih_len
    for r in rows:
        out[at:at + len(r)] = r
        at += len(r)
    for i, off in enumerate(offsets):
        struct.pack_into("<I", out, ih + key_index + 4 * i, off)
    return bytes(out)


class Volume:
    """The image being built: real-cluster allocation, the version 3
    container (band) mapping, page writing and the page list."""

    def __init__(self, args):
        self.v3 = args.version == 3
        self.cluster = args.cluster if self.v3 else V1_CLUSTER
        self.page_size = max(self.cluster, MIN_PAGE) if self.v3 else MIN_PAGE
        self.page_clusters = self.page_size // self.cluster
        self.shift = args.container_shift if self.v3 else 0
        self.data_unit = self.cluster if self.v3 else args.v1_extent_unit
        self.unit_clusters = self.data_unit // self.cluster
        # Version 1 roots carry the CRC-64 form only.
        self.crc32c_refs = self.v3 and args.ref_checksum == "crc32c"
        self.rng = random.Random(args.seed)
        self.signature = self.rng.getrandbits(32) | 1
        self.serial = self.rng.getrandbits(64)
        self.guid = bytes(self.rng.getrandbits(8) for _ in range(16))
        self.img = bytearray()
        self.next_cluster = align(SUPERBLOCK_CLUSTER + 1, self.page_clusters)
        self.pages = []        # (position, header cluster, table id, kind, level, role)
        self.sequence = 30

    # Allocation and addresses.
    def alloc(self, clusters, aligned=1):
        c = align(self.next_cluster, aligned)
        self.next_cluster = c + clusters
        return c

    def alloc_page(self):
        return self.alloc(self.page_clusters, self.page_clusters)

    def virtual(self, real):
        """Version 3 metadata and data name clusters by container: real band
        b is container 2 + (b xor 1), so no band keeps its own number."""
        if not self.v3:
            return real
        band, offset = real >> self.shift, real & ((1 << self.shift) - 1)
        return ((2 + (band ^ 1)) << (self.shift + 1)) | offset

    def band_split(self, unit, count):
        """Run lengths of a run of data units cut at container bounds: a
        version 3 run names one container."""
        if not self.v3:
            return [count]
        band = 1 << self.shift
        out = []
        while count:
            n = min(count, band - unit % band)
            out.append(n)
            unit += n
            count -= n
        return out

    def virtual_data(self, unit):
        return self.virtual(unit)   # version 3 data units are clusters

    def write(self, position, data):
        end = position + len(data)
        if end > len(self.img):
            self.img.extend(bytes(end - len(self.img)))
        self.img[position:end] = data

    # Pages.
    def cluster_list(self, real, translated):
        n = self.page_clusters
        first = [self.virtual(real + i) if translated else real + i for i in range(n)]
        return first + [0] * (4 - n)

    def page_header(self, clusters, table_id, sequence, signature=b"MSB+"):
        if self.v3:
            h = bytearray(V3_HEADER)
            h[0:4] = signature
            struct.pack_into("<I", h, 4, 2)
            struct.pack_into("<I", h, 0x0C, self.signature)
            struct.pack_into("<Q", h, 0x10, sequence)
            struct.pack_into("<4Q", h, 0x20, *clusters)
            struct.pack_into("<QQ", h, 0x40, 0, table_id)
        else:
            h = bytearray(V1_HEADER)
            struct.pack_into("<QQQQ", h, 0, clusters[0], sequence, 0, table_id)
        return bytes(h)

    def header_len(self):
        return V3_HEADER if self.v3 else V1_HEADER

    def write_page(self, real, table_id, node, kind, role, translated=True, sequence=None, level=0):
        seq = self.sequence if sequence is None else sequence
        clusters = self.cluster_list(real, translated)
        page = self.page_header(clusters, table_id, seq) + node
        assert len(page) == self.page_size
        self.write(real * self.cluster, page)
        if kind is not None:
            self.pages.append((real * self.cluster, clusters[0], table_id, kind, level, role))
        return clusters

    def child_ref(self, clusters):
        """Value of an inner row, and the object-table form of a root."""
        desc = DESC_CRC32C if self.crc32c_refs else DESC_CRC64
        if self.v3:
            return struct.pack("<4QII", *clusters, *desc) + bytes(8)
        return struct.pack("<QII", clusters[0], *desc) + bytes(8)


def pack_rows(rows, room):
    """Sorted (key, row) pairs cut into groups that fit `room` bytes of a
    page with their key-index entries; at least one group."""
    groups, cur, used = [], [], 0
    for key, row in rows:
        if cur and used + len(row) + 4 > room:
            groups.append(cur)
            cur, used = [], 0
        cur.append((key, row))
        used += len(row) + 4
    groups.append(cur)
    return groups


def node_room(vol, schema):
    ih_len = V3_INDEX_HEADER if vol.v3 else V1_INDEX_HEADER
    return vol.page_size - vol.header_len() - len(root_area(schema)) - ih_len


def inner_rows(vol, children):
    """Rows of an inner node over (highest key, cluster list) children: the
    last child keyless, so that it takes every key above the others."""
    rows = []
    for i, (key, clusters) in enumerate(children):
        last = i == len(children) - 1
        rows.append((key, make_row(b"" if last else key, vol.child_ref(clusters), ROW_LAST if last else 0)))
    return rows


def build_tree(vol, table_id, leaf_rows, schema, kinds, role, translated=True, sequence=None):
    """Packs sorted (key, row) pairs into leaf pages, adds inner levels
    until one root page remains; returns the root's cluster list. kinds
    gives the classifier kind of a page from its level and rows."""
    total = len(leaf_rows)
    room = node_room(vol, schema)
    level, rows = 0, leaf_rows
    while True:
        groups = pack_rows(rows, room)
        is_root = len(groups) == 1
        flags = NODE_ROOT if is_root else 0
        children = []
        for g in groups:
            real = vol.alloc_page()
            root = root_area(schema, total=total if is_root else 0)
            node = node_bytes(vol.v3, root, [r for _, r in g], level, flags, vol.page_size - vol.header_len())
            clusters = vol.write_page(real, table_id, node, kinds(level, g), role, translated, sequence, level)
            children.append((g[-1][0] if g else b"", clusters))
        if is_root:
            return children[0][1]
        rows = inner_rows(vol, children)
        level += 1


def ext_key(file_cluster):
    return struct.pack("<QQ", 0, file_cluster)


def extent_value(vol, fc, count, dc):
    if vol.v3:
        return struct.pack("<QQQ", fc, count, vol.virtual_data(dc))
    return struct.pack("<QQQII", fc, count, dc, V1_EXTENT_MARK, 0)


def attr_key(vol, kind, value_len):
    """Key of an attribute row of a file table: {value length, 0, 2, 0x8000,
    type, 0}, in version 1 {value length, 0, type (32 bits), 0}."""
    if vol.v3:
        return struct.pack("<IIHHHH", value_len, 0, 2, 0x8000, kind, 0)
    return struct.pack("<IIIH", value_len, 0, kind, 0)


def time_block(times):
    return struct.pack("<4Q", *times)


def file_record(vol, f, times):
    size = len(f.data)
    allocated = align(size, vol.data_unit)
    if vol.v3:
        rec = bytearray(FILE_RECORD_V3)
        rec[0:32] = time_block(times)
        struct.pack_into("<I", rec, 0x20, ATTR_ARCHIVE)
        struct.pack_into("<Q", rec, 0x30, allocated)
        struct.pack_into("<Q", rec, 0x58, size)
    else:
        rec = bytearray(FILE_RECORD_V1)
        rec[0:32] = time_block(times)
        struct.pack_into("<I", rec, 0x20, ATTR_ARCHIVE)
        struct.pack_into("<Q", rec, 0x30, size)
        struct.pack_into("<Q", rec, 0x40, allocated)
    return bytes(rec)


def name_record_full(vol, parent_id, name, times):
    """Full-form name record row: {0, length, offset 16} then the record."""
    units = utf16(name)
    rec = bytearray(max(84, 0x52 + len(units)))
    struct.pack_into("<Q", rec, 0x08 if vol.v3 else 0x00, parent_id)
    rec[0x10:0x30] = time_block(times)
    rec[0x48] = len(units) // 2
    rec[0x52:0x52 + len(units)] = units
    value = struct.pack("<IIH", 0, len(rec), 16) + bytes(6) + bytes(rec)
    if vol.v3:
        key = struct.pack("<IIHHHH", len(value), 0, 1, 0x8000, ATTR_TYPE_NAME, 0)
    else:
        key = struct.pack("<IIIH", len(value), 0, ATTR_TYPE_NAME, 0)
    return make_row(key, value)


def name_record_compact(parent_id, name):
    value = bytes(8) + struct.pack("<Q", parent_id) + bytes(8) + utf16(name)
    key = struct.pack("<IIHHHH", len(value), 0, 2, 0x8000, ATTR_TYPE_NAME_COMPACT, 0)
    return make_row(key, value)


def entry_key(kind, name):
    return struct.pack("<I", kind) + utf16(name)


def subdir_value(vol, oid, second_id, times, attributes, size=0):
    v = bytearray(SUBDIR_VALUE)
    if vol.v3:
        struct.pack_into("<QQ", v, 0, second_id, oid)
    else:
        struct.pack_into("<QQ", v, 0, oid, second_id)
    v[0x10:0x30] = time_block(times)
    struct.pack_into("<Q", v, 0x38, size)
    struct.pack_into("<I", v, 0x40, attributes)
    return bytes(v)


def container_rows(vol, bands):
    rows = []
    length = 1 << vol.shift
    wide = vol.cluster == 65536     # second range filled too
    for c in range(2, 2 + bands):
        band = (c - 2) ^ 1
        value = bytearray(224 if wide else 160)
        struct.pack_into("<QII", value, 0, c, 0, 1)
        struct.pack_into("<II", value, 0x10, 1, 0x201)
        struct.pack_into("<Q", value, 0x18, length)
        struct.pack_into("<QQ", value, 0x90, band << vol.shift, length)
        if wide:
            struct.pack_into("<QQ", value, 0xD0, band << vol.shift, length)
        key = bytes(value[:16])
        rows.append((key, make_row(key, bytes(value), key_in_value=True)))
    return rows


def checkpoint_v3(vol, real, sequence, refs):
    """A version 3 checkpoint page; refs: {reference index: cluster list}.
    Thirteen reference slots from 0x138, 0x68 bytes apart."""
    page = bytearray(vol.page_size)
    struct.pack_into("<IHH", page, 0x50, 0, *V3_FORMAT)
    struct.pack_into("<II", page, 0x58, 0xD0, V3_REF_SLOT)
    struct.pack_into("<Q", page, 0x60, sequence)
    first = 0xD0 + V3_REF_SLOT
    struct.pack_into("<I", page, 0x90, V3_REFS)
    for i in range(V3_REFS):
        struct.pack_into("<I", page, 0x94 + 4 * i, first + i * V3_REF_SLOT)
    clusters = [real, 0, 0, 0]
    struct.pack_into("<4QII", page, 0xD0, *clusters, *DESC_CRC32C)
    for i, cl in refs.items():
        struct.pack_into("<4QII", page, first + i * V3_REF_SLOT, *cl, *DESC_CRC64)
    page[:V3_HEADER] = vol.page_header(clusters, 0, sequence, b"CHKP")
    return bytes(page)


def checkpoint_v1(vol, real, sequence, object_table):
    """A version 1 checkpoint page: six reference slots from 0x98, 0x18
    bytes apart, the object table in the first."""
    page = bytearray(vol.page_size)
    struct.pack_into("<Q", page, 0x20, 1)
    struct.pack_into("<IHH", page, 0x30, 0, *V1_FORMAT)
    struct.pack_into("<II", page, 0x38, 0x80, V1_REF_SLOT)
    struct.pack_into("<Q", page, 0x40, sequence)
    struct.pack_into("<I", page, 0x58, V1_REFS)
    first = 0x98
    for i in range(V1_REFS):
        struct.pack_into("<I", page, 0x5C + 4 * i, first + i * V1_REF_SLOT)
    struct.pack_into("<QII", page, 0x80, real, *DESC_CRC64)
    struct.pack_into("<QII", page, first, object_table[0], *DESC_CRC64)
    page[:0x20] = vol.page_header([real, 0, 0, 0], 0, sequence)[:0x20]
    return bytes(page)


def superblock(vol, real, checkpoints):
    """The superblock, one cluster: the two checkpoint clusters and its own
    reference."""
    block = bytearray(vol.cluster)
    if vol.v3:
        block[0x50:0x60] = vol.guid
        struct.pack_into("<QQ", block, 0x60, 0, 1)
        struct.pack_into("<IIII", block, 0x70, 0xC0, 2, 0xD0, V3_REF_SLOT)
        struct.pack_into("<QQ", block, 0xC0, *checkpoints)
        struct.pack_into("<4QII", block, 0xD0, real, 0, 0, 0, *DESC_CRC32C)
        block[:V3_HEADER] = vol.page_header([real, 0, 0, 0], 0, 0, b"SUPB")
    else:
        struct.pack_into("<Q", block, 0x20, 1)
        block[0x30:0x40] = vol.guid
        struct.pack_into("<QQ", block, 0x40, 0, 1)
        struct.pack_into("<IIII", block, 0x50, 0xA0, 2, 0xB0, V1_REF_SLOT)
        struct.pack_into("<QQ", block, 0xA0, *checkpoints)
        struct.pack_into("<QII", block, 0xB0, real, *DESC_CRC64)
        block[:0x20] = vol.page_header([real, 0, 0, 0], 0, 0)[:0x20]
    return bytes(block)


def boot_record(vol, total_sectors):
    b = bytearray(SECTOR)
    b[3:11] = b"ReFS\0\0\0\0"
    b[0x10:0x14] = b"FSRS"
    struct.pack_into("<H", b, 0x14, SECTOR)
    struct.pack_into("<Q", b, 0x18, total_sectors)
    spc = (vol.cluster if vol.v3 else vol.data_unit) // SECTOR
    struct.pack_into("<II", b, 0x20, SECTOR, spc)
    b[0x28], b[0x29] = V3_FORMAT if vol.v3 else V1_FORMAT
    struct.pack_into("<Q", b, 0x38, vol.serial)
    struct.pack_into("<H", b, 0x16, boot_checksum(b, SECTOR))
    return bytes(b)
