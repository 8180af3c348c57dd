// ReFS node and row decoders over bytes from the input: the first byte
// chooses the format generation and the header length (0, 48 or 80), the
// rest is a page. The node is parsed, every row is taken and validated and
// run through the directory, file, link, name-record, attribute, extent and
// container decoders; every row's value is parsed as an embedded node (two
// levels at most) and its key compared under each search-key kind.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fs/refs/refs_page.h"
#include "fs/refs/refs_rows.h"
#include "fs/refs/refs_tree.h"

namespace {

using namespace zova;

void Rows(const RefsPage& page, int depth) {
  const bool v3 = page.version3;
  for (int32_t i = 0; i < page.desc.rowCount; ++i) {
    const RefsRowRef raw = RefsNodeRowAt(page.desc, page.bytes.data(), i);
    if (raw) {
      RefsExtent e;
      RefsCompactExtent(raw.row, raw.space, e);
    }
    const RefsRowRef r = RefsPageRow(page, i);
    if (!r) continue;
    char16_t name[300];
    RefsDirRow info;
    RefsParseDirRow(v3, r.row, name, 255, true, info);
    RefsRowIsSelfLink(r.row);
    const uint8_t* fixed = nullptr;
    uint32_t length = 0;
    RefsRowDirectoryTable(r.row, fixed, length);
    bool compact = false;
    if (const uint8_t* rec = RefsRowNameRecord(v3, r.row, length, compact)) {
      uint64_t id = 0;
      RefsNameRecordName(v3, compact, name, id, length, rec);
    }
    int32_t rows = 0;
    if (const uint8_t* area = RefsAttrRowExtentTable(v3, r.row, rows, length))
      RefsAttrDataSize(kRefsSchemaFile1C0, length, area);
    RefsDataAttr attr;
    RefsFindDataAttribute(v3, RefsRowValue(r.row), RefsRowValueLength(r.row), attr);
    RefsExtent e;
    RefsRegularExtent(v3, r.row, e);
    RefsRowChildLcn(r.row);
    RefsObjectRowRootLcn(r.row);
    uint8_t shift = 0;
    int64_t start = 0;
    uint64_t index = 0;
    RefsContainerRowInfo(page, i, shift, start, index);
    for (RefsKeyKind kind : {RefsKeyKind::Value64, RefsKeyKind::ObjectId, RefsKeyKind::Link})
      RefsKeyCompare(r.row, {7, kind});
    int32_t at = -1;
    RefsPageRowAtOffset(page, uint32_t(r.row - page.bytes.data()) + 1, at);
    FsStatus s = kFsOk;
    if (depth < 3)
      if (RefsPagePtr inner = RefsPageEmbeddedNode(page, i, s)) Rows(*inner, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool v3 = data[0] & 1;
  static constexpr uint32_t kHeaders[] = {0, 48, 80, 0};
  const uint32_t header = kHeaders[(data[0] >> 1) & 3];
  RefsPage page;
  page.bytes.assign(data + 1, data + size);
  page.version3 = v3;
  page.headerLength = uint16_t(header);
  uint16_t fixed = 0;
  if (!RefsParseNode(page.bytes.data(), header, uint32_t(page.bytes.size()), fixed, page.desc, v3)) {
    // The same bytes as a page read from disk.
    int32_t gap = 0;
    RefsPageInit(-1, 16384, 4096, gap, page, 0, 1);
    return 0;
  }
  Rows(page, 0);
  uint32_t length = 0;
  bool compact = false;
  uint64_t child = 0;
  uint32_t schema = 0;
  RefsNodeFindNameRecord(v3, page.bytes.data(), header, length, compact, child, schema, uint32_t(page.bytes.size()));
  uint64_t first = 0;
  RefsExtentTableFirst(v3, page.bytes.data(), uint32_t(page.bytes.size()), first, child);
  return 0;
}
