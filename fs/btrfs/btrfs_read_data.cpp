// Reading a Btrfs file's bytes: inline data from its leaf, plain extents
// from the device at their disk address plus the item's offset, compressed
// extents decoded whole and sliced, holes and preallocated extents as
// zeros.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fs/btrfs/btrfs_decompress.h"
#include "fs/btrfs/btrfs_reader.h"

namespace zova {
namespace {

// The first failure wins and later ones are dropped, except that an abort replaces whatever was
// noted: kBtrfsBad followed by kFsNotSupported stays kBtrfsBad, followed by kFsAborted it becomes
// kFsAborted.
void Note(FsStatus& status, FsStatus s) {
  if (s != kFsOk && (status == kFsOk || s == kFsAborted)) status = s;
}

void Zero(uint8_t* out, int64_t n) {
  if (out && n > 0) std::memset(out, 0, size_t(n));
}

// Copies n bytes from data at from (avail bytes there), zeros past it.
void Slice(const uint8_t* data, int64_t avail, int64_t from, int64_t n, uint8_t* out) {
  if (!out) return;
  // Starting at or past the end of the data gives 0 here, so all of out becomes zeros. With 50
  // bytes available, from 0 and n 100, 50 are copied and 50 zeroed.
  const int64_t have = from < avail ? std::min(n, avail - from) : 0;
  if (have > 0) std::memcpy(out, data + from, size_t(have));
  Zero(out + std::max<int64_t>(have, 0), n - std::max<int64_t>(have, 0));
}

// The bytes of the file a request covers: cut at the size.
int64_t Clip(const BtrfsHandle& h, int32_t count, int64_t offset, ReadOptions flags) {
  // With negativeRuns the size is not consulted at all. Otherwise a read at or past the size
  // yields 0, and a size of 8192 with offset 7500 and count 1500 yields 692.
  if (flags.negativeRuns) return count;
  return offset >= h.size ? 0 : std::min<int64_t>(count, h.size - offset);
}

// The first extent that ends after the position.
int32_t ExtentAt(const BtrfsHandle& h, int64_t pos) {
  // The search relies on the extents being in ascending order of their ends. A position equal to
  // an end belongs to the next extent, and the result is extents.size() when none ends later. The
  // extent found may still start after the position, which the caller has to test for.
  const auto it = std::upper_bound(h.extents.begin(), h.extents.end(), pos,
                                   [](int64_t p, const BtrfsDataExtent& e) { return p < e.End(); });
  return int32_t(it - h.extents.begin());
}

}  // namespace

FsRead BtrfsReader::FsReaderReadData(FsHandle* handle, int32_t count, int64_t offset, uint8_t* buffer, ReadOptions flags,
                                     int32_t setId) {
  BtrfsHandle* h = AsBtrfsHandle(handle);
  if (!h || count < 0 || offset < 0) return FsRead{kFsNotMapped, 0, 0};
  FsRead r =
      h->IsInline() ? ReadInline(*h, count, offset, buffer) : ReadExtents(*h, count, offset, buffer, flags, setId);
  // Noted last, so a damaged size shows up only when the read itself reported nothing.
  Note(r.status, GetHandleStatus(handle));
  return r;
}

// Serves the whole clipped range in one go, so done is n even when the status is a failure; bytes
// that can't be had are zeros. The caller's flags are not passed in, and the size limit therefore
// applies here in every case.
FsRead BtrfsReader::ReadInline(BtrfsHandle& h, int32_t count, int64_t offset, uint8_t* buffer) {
  const int64_t n = Clip(h, count, offset, ReadOptions{});
  FsRead r{BtrfsNodeDataStatus(*h.inlineLeaf), int32_t(n), 0};
  if (h.inlineEncoded) {
    Zero(buffer, n);
    r.status = kFsNotSupported;
    return r;
  }
  const uint8_t* data = h.inlineLeaf->raw.data() + h.inlineOffset;
  int64_t avail = h.inlineBytes;
  // Compressed data is served from h.decoded, so data and avail must be set after DecodeInline has
  // filled that buffer.
  if (h.inlineCompression != kBtrfsCompressNone) {
    Note(r.status, DecodeInline(h));
    data = h.decoded.data();
    avail = int64_t(h.decoded.size());
  } else if (h.inlineBytes < h.inlineRamBytes && offset + n > h.inlineBytes && offset < h.inlineRamBytes) {
    // Only a read that reaches past the stored bytes is marked. With 50 bytes stored of 100,
    // reading 0 to 50 is fine, while reading 0 to 100 gives 50 bytes, 50 zeros and this status.
    Note(r.status, kBtrfsBad);  // the item is cut short of its data
  }
  Slice(data, avail, offset, n, buffer);
  return r;
}

FsRead BtrfsReader::ReadExtents(BtrfsHandle& h, int32_t count, int64_t offset, uint8_t* buffer, ReadOptions flags,
                                int32_t setId) {
  const int64_t n = Clip(h, count, offset, flags);
  // Ranges no item covers are holes once every item of the inode was seen.
  const FsStatus gapStatus = h.extentsComplete && h.loadStatus == kFsOk ? kFsOk : kFsNotMapped;
  FsStatus status = kFsOk;
  int64_t done = 0;
  // Each turn serves one extent or one gap, up to its end or the end of the request. Take items
  // covering 0 to 12288 in three extents and 16384 to 20480 in a fourth: 8000 bytes from 10000
  // come as 2288 from the third extent, 4096 of gap and 1616 from the fourth. The piece is never
  // empty, since the extent found ends after pos and a gap ends at a later start.
  while (done < n) {
    const int64_t pos = offset + done;
    uint8_t* out = buffer ? buffer + done : nullptr;
    const int32_t i = ExtentAt(h, pos);
    const bool gap = size_t(i) == h.extents.size() || h.extents[size_t(i)].fileOffset > pos;
    const int64_t end = gap ? (size_t(i) == h.extents.size() ? offset + n : h.extents[size_t(i)].fileOffset)
                            : h.extents[size_t(i)].End();
    const int64_t piece = std::min(n - done, end - pos);
    int64_t served = piece;
    if (gap) {
      Zero(out, piece);
      Note(status, gapStatus);
    } else {
      Note(status, ReadPiece(h, i, pos, served, out, flags, setId));
    }
    done += served;
    // Other failures don't end the loop: the range counts as done, later extents are still read
    // and the first status is kept. A short piece must end it, or the next turn would go on past a
    // stop the transfer made.
    if (status == kFsAborted || served < piece || flags.stopAfterPiece) break;
    if (flags.stopAtError && status != kFsOk) break;
  }
  return FsRead{status, int32_t(done), 0};
}

// Reads within a single extent; the caller has cut n so that it doesn't pass the extent's end.
// Only the plain case can lower n, the others fill all n bytes whatever status they return.
FsStatus BtrfsReader::ReadPiece(BtrfsHandle& h, int32_t index, int64_t pos, int64_t& n, uint8_t* out, ReadOptions flags,
                                int32_t setId) {
  const BtrfsDataExtent& e = h.extents[size_t(index)];
  const int64_t into = pos - e.fileOffset;
  switch (e.kind) {
    case BtrfsExtentKind::kPlain: {
      TransferCursor cursor{out, int32_t(n), flags, setId, TransferMode::Read};
      const FsStatus s = ExtentReadRun(runSource, cursor, e.physical + into);
      n = cursor.count;  // short only when the caller asked to stop at an error
      // A failure of the device read takes precedence over the status the extent was loaded with.
      return s != kFsOk ? s : e.status;
    }
    case BtrfsExtentKind::kCompressed: {
      const FsStatus s = Decode(h, index, flags, setId);
      // The item may use just a part of the decoded extent. With an extentOffset of 4096, byte
      // 1500 of the item is byte 5596 of the decoded data.
      Slice(h.decoded.data(), int64_t(h.decoded.size()), e.extentOffset + into, n, out);
      return s;
    }
    case BtrfsExtentKind::kZero: Zero(out, n); return kFsOk;
    default: Zero(out, n); return e.status;
  }
}

// The handle keeps one decoded extent, so small consecutive reads decode it once. The slot is
// shared with DecodeInline, and decodedFor tells whose bytes it holds; the status is kept with
// them, so each slice of a damaged extent reports the damage again.
FsStatus BtrfsReader::Decode(BtrfsHandle& h, int32_t index, ReadOptions flags, int32_t setId) {
  if (h.decodedFor == index) return h.decodedStatus;
  const BtrfsDataExtent& e = h.extents[size_t(index)];
  std::vector<uint8_t> stored(e.diskBytes);
  // The decoder is given all diskBytes, so the caller's stop options must not cut this transfer
  // short.
  TransferCursor cursor{stored.data(), int32_t(e.diskBytes), flags.WithoutStops(), setId, TransferMode::Read};
  const FsStatus read = ExtentReadRun(runSource, cursor, e.physical);
  h.decoded.resize(e.ramBytes);
  const FsStatus decoded =
      BtrfsDecompress(e.compression, stored.data(), e.diskBytes, h.decoded.data(), e.ramBytes, runSource.unitSize);
  h.decodedStatus = read != kFsOk ? read : decoded != kFsOk ? decoded : e.status;
  // An aborted read leaves a useless buffer, so -1, which matches no index, makes the next call
  // read again. Other failures are remembered and not retried.
  h.decodedFor = read == kFsAborted ? -1 : index;
  return h.decodedStatus;
}

FsStatus BtrfsReader::DecodeInline(BtrfsHandle& h) {
  // kDecodedInline marks the shared slot as holding the inline item rather than an extent index.
  if (h.decodedFor == BtrfsHandle::kDecodedInline) return h.decodedStatus;
  h.decoded.resize(h.inlineRamBytes);
  h.decodedStatus = BtrfsDecompress(h.inlineCompression, h.inlineLeaf->raw.data() + h.inlineOffset, h.inlineBytes,
                                    h.decoded.data(), h.inlineRamBytes, runSource.unitSize);
  h.decodedFor = BtrfsHandle::kDecodedInline;
  return h.decodedStatus;
}

}  // namespace zova
