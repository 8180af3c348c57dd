#pragma once
// The walk over one directory's $I30 index. Tree mode follows the B+ tree
// from the root through the sub-node references and yields the entries in
// index order (a node's entries before the entry that points to it), or
// searches for one name. Linear mode ignores the tree and reads the INDX
// blocks of the allocation one after another, in large reads, so that
// entries of blocks no longer referenced are found too; a bad block is
// skipped there.
//
// The walk reads through an NtfsIndexSource: the directory's attributes as
// the reader serves them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "volume/fs_status.h"
#include "volume/transfer.h"

namespace zova {

class NtfsIndexSource {
 public:
  virtual ~NtfsIndexSource() = default;
  // The value of the $INDEX_ROOT named $I30 from its first byte into dst;
  // done is the bytes read. kFsNoAttribute when there is none.
  virtual FsStatus ReadRoot(std::span<uint8_t> dst, size_t& done) = 0;
  // Bytes of the allocation stream at byte position pos; bytes not read are
  // zeros. flags are the device read flags.
  virtual FsStatus ReadAllocation(int64_t pos, std::span<uint8_t> dst, ReadOptions flags, size_t& done) = 0;
  // Allocated clusters x cluster size of the allocation stream; 0 without.
  virtual int64_t AllocationSize() = 0;
  virtual uint32_t RecordSize() const = 0;          // the volume's MFT record size
  virtual uint32_t IndexBlockSize() const = 0;      // the volume's index record size
  virtual uint32_t VcnsPerIndexBlock() const = 0;   // its VCN step from block to block
  virtual uint32_t TransferChunkBytes() const = 0;  // the device's sequential transfer size
  virtual std::span<const char16_t> Upcase() const = 0;
};

// One parent level of the tree walk.
struct NtfsIndexLevel {
  int64_t vcn = -1;
  size_t offset = 0;
  size_t end = 0;
  int32_t entryIndex = 0;
  std::vector<uint8_t> node;  // empty for the root
};

struct NtfsIndexCursor {
  std::u16string searchName;  // empty enumerates
  NtfsIndexSource* source = nullptr;
  ReadOptions readFlags;
  int64_t vcn = -1;   // the node held; -1 the root
  size_t offset = 0;  // of the current entry in the node
  size_t end = 0;     // of the used entries in the node
  int32_t entryIndex = 0;
  std::span<uint8_t> node;
  std::span<uint8_t> entry;  // the current entry
  bool notLast = false;
  int comparison = 1;  // of the search name with the current entry
  uint32_t vcnsPerBlock = 0;
  uint32_t blockSize = 0;
  uint32_t rootShare = 0;  // positions below it lie in the root
  size_t rootFirst = 0;
  size_t rootEnd = 0;
  int64_t position = 0;  // of the current entry in the directory's index space
  int64_t allocationSize = 0;
  int64_t bytesWalked = 0;
  std::vector<NtfsIndexLevel> levels;
  bool linear = false;
  std::vector<uint8_t> readBuffer;  // the root; in linear mode the blocks read
  std::vector<uint8_t> block;       // the block held in tree mode
  int64_t bufferFirstBlock = 0;     // linear mode: the blocks in readBuffer
  int64_t bufferBlocks = 0;
};

// Opens the walk (linear: over the blocks of the allocation); true when an
// entry is current. A search stops at the entry that is not below the name
// (comparison 0 when found) or, with comparison -1, where the name would be.
bool NtfsIndexOpen(NtfsIndexCursor& c, NtfsIndexSource& source, ReadOptions flags, FsStatus& status,
                   std::u16string_view searchName, bool linear);
bool NtfsIndexOpenDir(NtfsIndexCursor& c, NtfsIndexSource& source, ReadOptions flags, FsStatus& status,
                      std::u16string_view searchName = {});
// The next entry; false at the end (status 0) or on an error.
bool NtfsIndexNext(NtfsIndexCursor& c, FsStatus& status);
// Back to the first entry of the root (tree mode).
void NtfsIndexRewind(NtfsIndexCursor& c);
bool NtfsIndexClose(NtfsIndexCursor& c);

}  // namespace zova
