#pragma once
// Walking a ReFS B+ tree: a cursor over metadata pages (first row, next
// row, descend, next leaf, keyed seek), the object-table look-up of a
// table's root cluster, and the translation of version 3 virtual cluster
// numbers through the container table or a container map.
#include <cstdint>
#include <functional>
#include <vector>

#include "fs/refs/refs_page.h"
#include "fs/refs/refs_params.h"
#include "fs/refs/refs_source.h"

namespace zova {

struct RefsContainerCtx;

// What a reader holds for look-ups: its source and record, the two root
// pages (null when unreadable) and the container map the volume installed
// (empty: none). Owned by the reader.
struct RefsTables {
  RefsByteSource* source = nullptr;
  RefsParams params;
  RefsPagePtr containerRoot;
  RefsPagePtr objectRoot;
  std::vector<uint32_t> containerMap;
};

constexpr uint32_t kRefsUnknownContainer = 0xFFFFFFFF;
constexpr uint64_t kRefsNoCluster = ~uint64_t(0);

enum class RefsKeyKind : uint32_t { Value64 = 0, ObjectId = 1, Link = 2 };
struct RefsSearchKey {
  uint64_t value = 0;
  RefsKeyKind kind = RefsKeyKind::Value64;
};

struct RefsPathEntry {
  const RefsPage* page = nullptr;
  RefsPagePtr owned;  // set when the cursor frees the page
  int32_t row = 0;
};

class RefsCursor {
 public:
  RefsCursor() = default;
  RefsCursor(const RefsCursor&) = delete;
  RefsCursor& operator=(const RefsCursor&) = delete;
  ~RefsCursor() { Close(); }

  // True when the cursor stands on the first valid row of the page.
  bool Open(RefsByteSource& source, const RefsParams& params, FsStatus& status, RefsPagePtr page,
            RefsContainerCtx* ctx);
  bool Open(RefsByteSource& source, const RefsParams& params, FsStatus& status, const RefsPage* page,
            RefsContainerCtx* ctx);
  void Close();
  bool Rewind();
  bool FirstLeaf(bool skipBadChildren);
  bool NextRow(bool popAtEnd);
  bool Descend(bool skipBadChildren);
  bool NextLeaf();
  bool Seek(const RefsSearchKey& key, bool fromRoot);
  // The current row's value when the row is valid and the value has at
  // least 160 bytes.
  const uint8_t* RowValue(uint32_t& length) const;

  // Reads child pages in place of the cursor's own reads (the volume's
  // page loader); an empty loader: the cursor reads them.
  using PageLoader = std::function<RefsPagePtr(int32_t level, uint64_t cluster, uint64_t tableId, FsStatus& status)>;
  void SetPageLoader(PageLoader loader) { loader_ = std::move(loader); }

  bool open() const { return depth_ >= 0; }
  const uint8_t* row() const { return row_; }
  uint32_t rowSpace() const { return space_; }
  uint64_t child() const { return child_; }
  FsStatus status() const { return status_; }
  void SetStatus(FsStatus s) { status_ = s; }
  bool atStart() const { return atStart_; }
  int32_t depth() const { return depth_; }
  const RefsPage* page() const { return depth_ >= 0 ? path_[size_t(depth_)].page : nullptr; }
  int32_t rowIndex() const { return depth_ >= 0 ? path_[size_t(depth_)].row : -1; }
  uint64_t tableId() const { return tableId_; }

 private:
  bool OpenPage(RefsByteSource& source, const RefsParams& params, FsStatus& status, const RefsPage* page,
                RefsPagePtr owned, RefsContainerCtx* ctx);
  bool EnterPage(const RefsPage* page, RefsPagePtr owned);
  void Note(FsStatus s) {
    if (status_ == kFsOk) status_ = s;
  }
  void SetRow(const RefsRowRef& r);

  RefsByteSource* source_ = nullptr;
  const RefsParams* params_ = nullptr;
  RefsContainerCtx* ctx_ = nullptr;
  bool version3_ = false;
  uint64_t tableId_ = 0;
  std::vector<RefsPathEntry> path_;
  int32_t depth_ = -1;
  const uint8_t* row_ = nullptr;
  uint32_t space_ = 0;
  uint64_t child_ = 0;
  FsStatus status_ = kFsOk;
  bool atStart_ = false;
  PageLoader loader_;
};

struct RefsContainerCtx {
  const RefsTables* tables = nullptr;  // may be null
  const RefsPage* root = nullptr;      // the container table's root; not owned
  RefsPagePtr ownedRoot;               // a root read for this context alone
  RefsByteSource* source = nullptr;
  const RefsParams* params = nullptr;
  bool loaded = false;
  bool failed = false;
  bool cursorOpen = false;
  RefsCursor cursor;
};

// A context on the reader's container-table root (tables may be null: no
// reader, then root is used).
void RefsContainerCtxInit(RefsContainerCtx& ctx, const RefsTables* tables, const RefsPage* root,
                          RefsByteSource& source, const RefsParams& params);
void RefsContainerCtxDone(RefsContainerCtx& ctx);

// 1 when the row's key is below the search key, 0 equal, -1 above.
int RefsKeyCompare(const uint8_t* row, const RefsSearchKey& key);
uint64_t RefsObjectRowRootLcn(const uint8_t* row);
uint64_t RefsTableLookupObject(RefsCursor& cursor, FsStatus& status, uint64_t id);

uint64_t RefsTranslateCluster(const RefsParams& p, RefsContainerCtx* ctx, FsStatus& status, uint64_t cluster);
// -1 when the cluster cannot be translated.
int64_t RefsClusterToPosition(const RefsParams& p, RefsContainerCtx* ctx, FsStatus& status, uint64_t cluster);
// First cluster of a container row's value and log2 of its length; -1
// (shift 0) when neither range is usable.
int64_t RefsContainerRowStart(const uint8_t* value, uint32_t length, uint8_t& shift);
bool RefsContainerRowInfo(const RefsPage& page, int32_t index, uint8_t& shift, int64_t& start,
                          uint64_t& containerIndex);

// Reads through the reader's tables.
uint64_t RefsReaderLookupObject(const RefsTables& t, FsStatus& status, uint64_t id);
// Whether pages of table id are addressed by real clusters.
bool RefsReaderReadsReal(const RefsParams& p, uint64_t cluster, uint64_t id);
// The real cluster of a page of table id; kRefsNoCluster when unknown.
uint64_t RefsReaderTranslateCluster(const RefsTables& t, uint64_t cluster, uint64_t id);
RefsPagePtr RefsReaderReadPage(const RefsTables& t, RefsContainerCtx* ctx, int32_t level, FsStatus& status,
                               int64_t position, uint64_t cluster, uint64_t id);

}  // namespace zova
