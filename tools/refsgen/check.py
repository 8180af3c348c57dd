"""refsgen --check: a volume walked back from its bytes (boot record,
superblock, checkpoints, container table, object table, directory tables,
file tables, extents) into the manifest form."""
import hashlib
import struct
import sys

from layout import (
    ATTR_DIRECTORY, ATTR_TYPE_DATA, CONTAINER_TABLE, CONTAINER_TABLE_DUP, DESC_CRC32C, DESC_CRC64,
    FILE_RECORD_V1, FILE_RECORD_V3, KEY_FILE, KEY_LABEL, KEY_LINK, KEY_SUBDIR, MIN_PAGE, OBJECT_TABLE,
    ROOT_DIR, ROW_COMPACT, SCHEMA_EXTENT_V1, SCHEMA_EXTENT_V3, SCHEMA_FILE_V1, SCHEMA_FILE_V3, SECTOR,
    SUBDIR_VALUE, SUPERBLOCK_CLUSTER, V1_CLUSTER, V1_EXTENT_MARK, V1_HEADER, V3_HEADER, VOLUME_INFO,
    boot_checksum, s64, superblock, u16, u32, u64)


class CheckError(Exception):
    pass


def need(cond, what):
    if not cond:
        raise CheckError(what)


class Image:
    """Reads a volume back from its bytes, independently of the writer."""

    def __init__(self, path, v1_unit):
        with open(path, "rb") as f:
            self.img = f.read()
        b = self.img[:SECTOR]
        need(len(b) == SECTOR and b[3:11] == b"ReFS\0\0\0\0" and b[0x10:0x14] == b"FSRS", "no ReFS boot record")
        length = u16(b, 0x14)
        need(length <= SECTOR and u16(b, 0x16) == boot_checksum(b, length), "boot checksum")
        self.bps, spc, self.total = u32(b, 0x20), u32(b, 0x24), u64(b, 0x18)
        self.v3 = b[0x28] > 1
        need(self.bps == SECTOR and spc and spc & (spc - 1) == 0 and self.bps * spc <= 65536,
             "sector or cluster size")
        self.cluster = self.bps * spc if self.v3 else V1_CLUSTER
        self.page_size = max(self.cluster, MIN_PAGE) if self.v3 else MIN_PAGE
        self.data_unit = self.cluster if self.v3 else v1_unit
        need(self.total * self.bps <= len(self.img), "image shorter than the volume")
        end = self.total * self.bps
        need(self.img[end - SECTOR:end] == b, "backup boot record differs")
        self.hlen = V3_HEADER if self.v3 else V1_HEADER
        self.map = None
        self.locate()

    def bytes_at(self, position, n):
        need(0 <= position and position + n <= len(self.img), "read past the image")
        return self.img[position:position + n]

    def superblock(self):
        """The checkpoint clusters of the first good superblock: cluster 30,
        else the copies at the end of the volume."""
        n = self.total * self.bps // self.cluster
        for c in (SUPERBLOCK_CLUSTER, n - 2, n - 1):
            sb = self.bytes_at(c * self.cluster, SECTOR)
            if self.v3 and sb[:4] == b"SUPB" and u64(sb, 0x20) == c:
                self.signature = u32(sb, 0x0C)
                return u64(sb, 0xC0), u64(sb, 0xC8)
            if not self.v3 and u64(sb, 0) == c:
                return u64(sb, 0xA0), u64(sb, 0xA8)
        raise CheckError("no superblock")

    def locate(self):
        cps = self.superblock()
        best = None
        for c in cps:
            cp = self.bytes_at(c * self.cluster, self.page_size)
            if self.v3:
                need(cp[:4] == b"CHKP" and u64(cp, 0x20) == c and u32(cp, 0x0C) == self.signature, "checkpoint")
                seq, base = s64(cp, 0x10), 0x90
            else:
                need(u64(cp, 0) == c, "checkpoint")
                seq, base = s64(cp, 0x08), 0x58
            count = u32(cp, base)
            need(count <= (self.page_size - base - 4) // 4, "checkpoint reference count")
            offs = [u32(cp, base + 4 + 4 * i) for i in range(count)]
            for o in offs:
                need(base + 4 + 4 * count <= o <= self.page_size - 32, "checkpoint reference offset")
            if self.v3:
                refs = [list(struct.unpack_from("<4Q", cp, o)) for o in offs]
            else:
                refs = [[u64(cp, o), 0, 0, 0] for o in offs]
            if best is None or seq > best[0]:
                best = (seq, refs)
        self.sequence, refs = best
        self.object_table = refs[0]
        if self.v3:
            need(len(refs) >= 13, "checkpoint references")
            self.map = self.container_map(refs[7], CONTAINER_TABLE)
            if self.map is None:
                self.map = self.container_map(refs[8], CONTAINER_TABLE_DUP)
            need(self.map is not None, "no readable container table")

    def container_map(self, clusters, table_id):
        try:
            rows = list(self.leaf_rows(clusters, table_id, translated=False))
        except CheckError:
            return None
        cmap, shift = {}, None
        for key, value, _ in rows:
            need(len(value) >= 160, "container row")
            start, length = u64(value, 0x90), u64(value, 0x98)
            if len(value) >= 224 and u64(value, 0xD8) == length:
                start = u64(value, 0xD0)
            need(length and length & (length - 1) == 0, "container length")
            shift = length.bit_length() - 1
            cmap[u64(value, 0)] = start
        need(shift is not None, "empty container table")
        self.shift = shift
        return cmap

    def translate(self, cluster):
        if not self.v3:
            return cluster
        s = self.shift
        index = cluster >> (s + 1)
        if (cluster >> s) & 1 or index < 2:
            return cluster
        need(index in self.map, "unknown container %d" % index)
        return self.map[index] + (cluster & ((1 << s) - 1))

    def page(self, clusters, table_id, translated=True):
        """A whole page from its cluster list; header checked."""
        first = clusters[0]
        need(first != 0, "zero cluster")
        if self.v3:
            per = self.page_size // self.cluster
            parts = []
            for i in range(per):
                c = clusters[i] if i < 4 and clusters[i] else first + i
                real = self.translate(c) if translated else c
                parts.append(self.bytes_at(real * self.cluster, self.cluster))
            p = b"".join(parts)
            need(p[:4] == b"MSB+", "page signature at %#x" % first)
            need(u32(p, 0x0C) == self.signature, "page volume signature")
            need(u64(p, 0x20) == first, "page cluster %#x" % first)
            need(u64(p, 0x40) == 0 and u64(p, 0x48) == table_id, "page table id %#x" % table_id)
        else:
            p = self.bytes_at(first * self.cluster, self.page_size)
            need(u64(p, 0) == first, "page cluster %#x" % first)
            need(u64(p, 0x10) == 0 and u64(p, 0x18) == table_id, "page table id %#x" % table_id)
        return p

    def node(self, buf, start, length):
        """(level, flags, schema, fixed area, [row views]) of a node."""
        need(length >= 40, "node too short")
        rsize = u32(buf, start)
        need(8 <= rsize < length - 32, "root area size")
        schema, fixed = 0, b""
        fixed_off = u16(buf, start + 4)
        if rsize >= 40 and fixed_off >= 40 and u32(buf, start + 0x0C) == u32(buf, start + 0x10):
            schema = u32(buf, start + 0x10)
            fixed = buf[start + fixed_off:start + rsize]
        ih = start + rsize
        remain = length - rsize
        level, flags = buf[ih + 0x0C], buf[ih + 0x0D]
        data_start = u32(buf, ih)
        kio, n = u32(buf, ih + 0x10), u32(buf, ih + 0x14)
        end = u32(buf, ih + (0x20 if self.v3 else 0x18))
        rows = []
        if n:
            need(data_start + 16 <= kio <= remain - 4 and kio + 4 * n <= end <= remain, "key index")
            for i in range(n):
                off = u32(buf, ih + kio + 4 * i) & 0xFFFF
                need(data_start <= off <= kio - 16, "row offset")
                rows.append(memoryview(buf)[ih + off:ih + kio])
        return level, flags, schema, fixed, rows

    @staticmethod
    def row_parts(row):
        """(key, value, flags) of a regular row, checked against its space."""
        size, ko, kl, flags, vo, vl = struct.unpack_from("<IHHHHI", row, 0)
        need(16 <= size <= len(row), "row size")
        need(kl == 0 or ko + kl <= size, "row key")
        need(vl == 0 or vo + vl <= size, "row value")
        return bytes(row[ko:ko + kl]), bytes(row[vo:vo + vl]), flags

    def child_clusters(self, value):
        if self.v3:
            need(len(value) >= 40, "child reference")
            return list(struct.unpack_from("<4Q", value, 0))
        need(len(value) >= 16, "child reference")
        return [u64(value, 0), 0, 0, 0]

    def leaf_rows(self, clusters, table_id, translated=True, seen=None):
        """Every leaf row of a table in order: (key, value, compact row)."""
        seen = set() if seen is None else seen
        need(clusters[0] not in seen, "page loop at %#x" % clusters[0])
        seen.add(clusters[0])
        p = self.page(clusters, table_id, translated)
        level, _, _, _, rows = self.node(p, self.hlen, self.page_size - self.hlen)
        for r in rows:
            if level == 0 and u16(r, 8) & ROW_COMPACT and u16(r, 10) >= 24:
                yield b"", b"", bytes(r[:24])
                continue
            key, value, _ = self.row_parts(r)
            if level:
                yield from self.leaf_rows(self.child_clusters(value), table_id, translated, seen)
            else:
                yield key, value, b""

    def objects(self):
        table = {}
        for key, value, _ in self.leaf_rows(self.object_table, OBJECT_TABLE):
            need(len(key) >= 16 and u64(key, 0) == 0, "object key")
            if self.v3:
                need(len(value) >= 80 and (u32(value, 0x40), u32(value, 0x44)) in (DESC_CRC64, DESC_CRC32C),
                     "object row")
                table[u64(key, 8)] = list(struct.unpack_from("<4Q", value, 0x20))
            else:
                need(len(value) >= 16 and (u32(value, 8), u32(value, 12)) == DESC_CRC64, "object row")
                table[u64(key, 8)] = [u64(value, 0), 0, 0, 0]
        return table

    def label(self, objects):
        need(VOLUME_INFO in objects, "no volume information table")
        for key, value, _ in self.leaf_rows(objects[VOLUME_INFO], VOLUME_INFO):
            if len(key) >= 4 and u32(key, 0) == KEY_LABEL:
                return value.decode("utf-16-le")
        return ""

    def file_data(self, value, dir_id):
        """(size, md5) of a file from its embedded file table."""
        _, _, schema, record, rows = self.node(value, 0, len(value))
        need(schema in (SCHEMA_FILE_V3, SCHEMA_FILE_V1, 0x180), "file table schema")
        need(len(record) >= (FILE_RECORD_V3 if self.v3 else FILE_RECORD_V1), "file record")
        size_b = u64(record, 0x58 if self.v3 else 0x30)
        for r in rows:
            key, val, _ = self.row_parts(r)
            data_attr = (len(key) >= 16 and (u16(key, 8), u16(key, 10), u16(key, 12)) == (2, 0x8000, ATTR_TYPE_DATA)) \
                or (len(key) >= 14 and u32(key, 8) == ATTR_TYPE_DATA and u16(key, 12) == 0)
            if data_attr:
                size, digest = self.extents_data(val, schema, dir_id)
                need(size == size_b, "file record size %d, data size %d" % (size_b, size))
                return size, digest
        raise CheckError("no data attribute")

    def extents_data(self, value, file_schema, dir_id):
        level, _, schema, fixed, rows = self.node(value, 0, len(value))
        need(schema in (SCHEMA_EXTENT_V3, SCHEMA_EXTENT_V1), "extent table schema")
        size = u64(fixed, 16 if file_schema == SCHEMA_FILE_V3 else 20)
        runs = []
        if level:
            for r in rows:
                _, v, _ = self.row_parts(r)
                for _, val, raw in self.leaf_rows(self.child_clusters(v), dir_id):
                    runs.append(self.extent(val, raw))
        else:
            for r in rows:
                if u16(r, 8) & ROW_COMPACT and u16(r, 10) >= 24:
                    runs.append(self.extent(b"", bytes(r[:24])))
                else:
                    runs.append(self.extent(self.row_parts(r)[1], b""))
        data = bytearray()
        for fc, count, dc in sorted(runs):
            need(fc * self.data_unit == len(data), "extents leave a hole")
            data += self.bytes_at(dc * self.data_unit, count * self.data_unit)
        need(len(data) >= size, "extents shorter than the data")
        return size, hashlib.md5(bytes(data[:size])).hexdigest()

    def extent(self, value, compact):
        if compact:
            dc, fc, count = u64(compact, 0), u64(compact, 12), u32(compact, 20)
        elif self.v3:
            need(len(value) >= 24, "extent row")
            fc, count, dc = struct.unpack_from("<QQQ", value, 0)
        else:
            need(len(value) == 32 and u32(value, 0x18) == V1_EXTENT_MARK and u32(value, 0x1C) == 0, "v1 extent row")
            fc, count, dc = struct.unpack_from("<QQQ", value, 0)
        if self.v3:
            dc = self.translate(dc)
        return fc, count, dc

    def link_row(self, objects, holder, link_key):
        need(holder in objects, "no table %#x" % holder)
        for key, value, _ in self.leaf_rows(objects[holder], holder):
            if len(key) >= 24 and u32(key, 0) == KEY_LINK and u64(key, 8) == link_key:
                return value
        raise CheckError("no link row %#x in %#x" % (link_key, holder))

    def listing(self):
        objects = self.objects()
        lines = []
        seen = set()

        def walk(oid, path):
            need(oid not in seen, "folder loop at %#x" % oid)
            seen.add(oid)
            need(oid in objects, "no table for folder %#x" % oid)
            for key, value, _ in self.leaf_rows(objects[oid], oid):
                word = u32(key, 0) if len(key) >= 4 else None
                if word in (KEY_SUBDIR, KEY_FILE):
                    name = path + "/" + key[4:].decode("utf-16-le")
                if word == KEY_SUBDIR:
                    need(len(value) >= SUBDIR_VALUE, "subdirectory row")
                    sub = u64(value, 8 if self.v3 else 0)
                    second = u64(value, 0 if self.v3 else 8)
                    if u32(value, 0x40) & ATTR_DIRECTORY:
                        lines.append("%s\t-\t-" % name)
                        walk(sub, name)
                    else:
                        size, digest = self.file_data(self.link_row(objects, sub, second), sub)
                        lines.append("%s\t%d\t%s" % (name, size, digest))
                elif word == KEY_FILE:
                    size, digest = self.file_data(value, oid)
                    lines.append("%s\t%d\t%s" % (name, size, digest))
        walk(ROOT_DIR, "")
        return self.label(objects), sorted(lines)


def check(args):
    try:
        image = Image(args.check, args.v1_extent_unit)
        label, lines = image.listing()
    except OSError as e:
        print("refsgen: %s" % e, file=sys.stderr)
        return 2
    except (CheckError, struct.error, LookupError, ValueError, RecursionError) as e:
        print("refsgen: %s: %s" % (args.check, e), file=sys.stderr)
        return 1
    if not args.manifest:
        print("# label=%s" % label)
        print("\n".join(lines))
        return 0
    try:
        with open(args.manifest, encoding="utf-8") as f:
            text = f.read().splitlines()
    except (OSError, UnicodeDecodeError) as e:
        print("refsgen: %s: %s" % (args.manifest, e), file=sys.stderr)
        return 2
    want = sorted(l for l in text if l and not l.startswith("#"))
    header = next((l for l in text if l.startswith("# refsgen ")), "")
    problems = []
    if "label=%s" % label not in header:
        problems.append("label %r not in the manifest header" % label)
    missing = sorted(set(want) - set(lines))
    extra = sorted(set(lines) - set(want))
    problems += ["missing: " + l for l in missing] + ["extra: " + l for l in extra]
    for p in problems[:20]:
        print("refsgen: %s: %s" % (args.check, p), file=sys.stderr)
    return 1 if problems else 0
