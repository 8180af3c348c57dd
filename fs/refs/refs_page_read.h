#pragma once
// Reading one ReFS block from the device: the superblock (one sector), a
// checkpoint or a table page (a whole page, fetched piecewise when its
// clusters are not contiguous), checked for signature, own cluster and
// table id.
#include <cstdint>
#include <span>

#include "fs/refs/refs_page.h"
#include "fs/refs/refs_params.h"
#include "fs/refs/refs_source.h"

namespace zova {

struct RefsContainerCtx;

// Table ids a block read expects besides a table's own.
constexpr int64_t kRefsExpectSuperblock = -1;
constexpr int64_t kRefsExpectCheckpoint = 0;
constexpr int64_t kRefsNoPosition = -1;

// True when the block at the position (or, with kRefsNoPosition, at the
// cluster's untranslated place) is the one expected.
bool RefsReadPageRaw(RefsByteSource& source, const RefsParams& p, FsStatus& status, std::span<uint8_t> buffer,
                     int64_t position, int64_t cluster, int64_t tableId);
bool RefsReadPageInto(RefsByteSource& source, const RefsParams& p, RefsContainerCtx* ctx, RefsPage& page,
                      int32_t level, int64_t position, uint64_t cluster, uint64_t tableId);
// A new page, or null with the status set.
RefsPagePtr RefsReadPageAt(RefsByteSource& source, const RefsParams& p, RefsContainerCtx* ctx, FsStatus& status,
                           int32_t level, int64_t position, uint64_t cluster, uint64_t tableId);
RefsPagePtr RefsReadPage(RefsByteSource& source, const RefsParams& p, RefsContainerCtx* ctx, FsStatus& status,
                         int32_t level, uint64_t cluster, uint64_t tableId);

}  // namespace zova
