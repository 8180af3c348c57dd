#!/usr/bin/env python3
"""Patches the dfvfs APFS container so that its root directory holds many
files: the volume's file-system tree of transaction 3 is rebuilt from its
own records plus a directory record and an inode (an empty file "fNNNNN")
for each new file, as a multi-level tree in blocks added past the end; a new
object-map tree maps the tree's nodes, the volume's object-map object names
it, and the container superblocks take the larger block count. Every block
written is re-summed with Fletcher-64.

usage: apfs_bigroot.py IN_IMAGE OUT_IMAGE [COUNT]   (COUNT default 10000)
"""
import struct
import sys

BS = 4096
HEADER = 0x38
INFO = 40
FS_LEAF = 101         # the tree of transaction 3: its root, id 1028
OMAP_OBJECT = 102     # the volume's object-map object of transactions 3 and 4
OMAP_ROOT = 103       # its tree
ROOT_OID = 1028
XID = 3
FIRST_NEW_FILE = 0x10000
FIRST_NODE_OID = 0x20000
OID_MASK = (1 << 60) - 1


def fletcher64(block):
    lo = hi = 0
    for (w,) in struct.iter_unpack('<I', block[8:]):
        lo = (lo + w) % 0xFFFFFFFF
        hi = (hi + lo) % 0xFFFFFFFF
    c1 = 0xFFFFFFFF - ((lo + hi) % 0xFFFFFFFF)
    c2 = 0xFFFFFFFF - ((lo + c1) % 0xFFFFFFFF)
    return struct.pack('<II', c1, c2)


def seal(block):
    block[0:8] = fletcher64(bytes(block))
    return block


def records_of(node):
    """The (key, value) pairs of a variable-size node."""
    count = struct.unpack_from('<I', node, 0x24)[0]
    toc_off, toc_len = struct.unpack_from('<HH', node, 0x28)
    flags = struct.unpack_from('<H', node, 0x20)[0]
    keys = HEADER + toc_off + toc_len
    end = BS - (INFO if flags & 1 else 0)
    out = []
    for i in range(count):
        ko, kl, vo, vl = struct.unpack_from('<HHHH', node, HEADER + toc_off + 8 * i)
        out.append((bytes(node[keys + ko:keys + ko + kl]), bytes(node[end - vo:end - vo + vl])))
    return out


def file_records(i):
    fid = FIRST_NEW_FILE + i
    name = ('f%05d' % i).encode() + b'\0'
    drec_key = struct.pack('<QI', 2 | (9 << 60), len(name) | ((i & 0x3FFFFF) << 10)) + name
    drec_value = struct.pack('<QQH', fid, 0, 8)
    t = 1_600_000_000_000_000_000 + i
    inode = struct.pack('<QQQQQQQIIIIIIHHQ', 2, fid, t, t, t, t, 0, 1, 0, 0, 0, 99, 99, 0o100644, 0, 0)
    assert len(inode) == 92
    xname = struct.pack('<HH', 1, (len(name) + 7) // 8 * 8) + struct.pack('<BBH', 4, 2, len(name))
    xname += name + b'\0' * ((8 - len(name) % 8) % 8)
    return [(drec_key, drec_value), (struct.pack('<Q', fid | (3 << 60)), inode + xname)]


def key_order(kv):
    word = struct.unpack_from('<Q', kv[0])[0]
    return (word & OID_MASK, word >> 60, kv[0][8:])


class Blocks:
    def __init__(self, first):
        self.next = first
        self.out = {}

    def take(self):
        self.next += 1
        return self.next - 1


def variable_node(entries, oid, level, leaf, root, info):
    node = bytearray(BS)
    end = BS - (INFO if root else 0)
    toc_len = 8 * len(entries)
    keys = HEADER + toc_len
    ko = vo = 0
    for i, (k, v) in enumerate(entries):
        node[keys + ko:keys + ko + len(k)] = k
        vo += len(v)
        node[end - vo:end - vo + len(v)] = v
        struct.pack_into('<HHHH', node, HEADER + 8 * i, ko, len(k), vo, len(v))
        ko += len(k)
    assert keys + ko <= end - vo
    obj_type = 2 if root else 3
    struct.pack_into('<QQII', node, 8, oid, XID, obj_type, 0x0E)
    struct.pack_into('<HHI', node, 0x20, (1 if root else 0) | (2 if leaf else 0), level, len(entries))
    struct.pack_into('<HHHH', node, 0x28, 0, toc_len, ko, end - vo - keys - ko)
    struct.pack_into('<HHHH', node, 0x30, 0xFFFF, 0, 0xFFFF, 0)
    if root:
        node[BS - INFO:] = info
    return node


def fits(entries, root):
    room = BS - HEADER - (INFO if root else 0)
    return sum(8 + len(k) + len(v) for k, v in entries) <= room


def build_fs_tree(records, info):
    """Leaves and index levels; returns {oid: node bytes} and the node count."""
    nodes = {}
    next_oid = [FIRST_NODE_OID]
    level_entries, level = records, 0
    while True:
        if fits(level_entries, True):
            nodes[ROOT_OID] = (level, level_entries)
            break
        groups, cur = [], []
        for e in level_entries:
            if cur and not fits(cur + [e], False):
                groups.append(cur)
                cur = []
            cur.append(e)
        groups.append(cur)
        parents = []
        for g in groups:
            oid = next_oid[0]
            next_oid[0] += 1
            nodes[oid] = (level, g)
            parents.append((g[0][0], struct.pack('<Q', oid)))
        level_entries, level = parents, level + 1
    info = bytearray(info)
    struct.pack_into('<QQ', info, 24, len(records), len(nodes))
    return {oid: variable_node(e, oid, lv, lv == 0, oid == ROOT_OID, info) for oid, (lv, e) in nodes.items()}


def fixed_node(entries, block, level, leaf, root, info):
    node = bytearray(BS)
    end = BS - (INFO if root else 0)
    toc_len = 4 * len(entries)
    keys = HEADER + toc_len
    for i, (k, v) in enumerate(entries):
        node[keys + 16 * i:keys + 16 * i + 16] = k
        node[end - 16 * (i + 1):end - 16 * (i + 1) + len(v)] = v
        struct.pack_into('<HH', node, HEADER + 4 * i, 16 * i, 16 * (i + 1))
    used = 16 * len(entries)
    struct.pack_into('<QQII', node, 8, block, XID, 0x40000000 | (2 if root else 3), 0x0B)
    struct.pack_into('<HHI', node, 0x20, 4 | (1 if root else 0) | (2 if leaf else 0), level, len(entries))
    struct.pack_into('<HHHH', node, 0x28, 0, toc_len, used, end - keys - 2 * used)
    struct.pack_into('<HHHH', node, 0x30, 0xFFFF, 0, 0xFFFF, 0)
    if root:
        node[BS - INFO:] = info
    return node


def build_omap(mappings, blocks, info):
    """A physical tree of the mappings; returns the root's block."""
    per_leaf = (BS - HEADER - INFO) // 36
    level_entries, level = mappings, 0
    while True:
        if len(level_entries) <= per_leaf:
            root = blocks.take()
            blocks.out[root] = fixed_node(level_entries, root, level, level == 0, True, info)
            return root
        parents = []
        for at in range(0, len(level_entries), per_leaf):
            chunk = level_entries[at:at + per_leaf]
            b = blocks.take()
            blocks.out[b] = fixed_node(chunk, b, level, level == 0, False, info)
            parents.append((chunk[0][0], struct.pack('<Q', b)))
        level_entries, level = parents, level + 1


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
    image = bytearray(open(sys.argv[1], 'rb').read())
    block = lambda b: image[b * BS:(b + 1) * BS]
    leaf = block(FS_LEAF)
    records = records_of(leaf)
    for i in range(count):
        records += file_records(i)
    records.sort(key=key_order)
    fs_nodes = build_fs_tree(records, leaf[BS - INFO:])
    blocks = Blocks(len(image) // BS)
    mappings = []
    for oid in sorted(fs_nodes):
        b = blocks.take()
        blocks.out[b] = fs_nodes[oid]
        mappings.append((struct.pack('<QQ', oid, XID), struct.pack('<IIQ', 0, BS, b)))
    omap_info = bytearray(block(OMAP_ROOT)[BS - INFO:])
    struct.pack_into('<QQ', omap_info, 24, len(mappings), 0)
    root = build_omap(mappings, blocks, omap_info)
    image += bytearray(BS * (blocks.next - len(image) // BS))
    for b, data in blocks.out.items():
        image[b * BS:(b + 1) * BS] = seal(data)
    omap = block(OMAP_OBJECT)
    struct.pack_into('<Q', omap, 0x30, root)
    image[OMAP_OBJECT * BS:(OMAP_OBJECT + 1) * BS] = seal(omap)
    # Every container superblock copy names the larger size.
    for b in range(len(image) // BS):
        sb = block(b)
        if sb[0x20:0x24] == b'NXSB' and struct.unpack_from('<I', sb, 0x18)[0] & 0xFFFF == 1:
            struct.pack_into('<Q', sb, 0x28, blocks.next)
            image[b * BS:(b + 1) * BS] = seal(sb)
    open(sys.argv[2], 'wb').write(image)
    print('%d files, %d tree nodes, %d blocks' % (count, len(fs_nodes), blocks.next))


if __name__ == '__main__':
    main()
