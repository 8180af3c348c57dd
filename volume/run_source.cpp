/*
 * Turns a byte range of a file into device transfers. ExtentRead checks the request and hands it
 * to a RunWalk, which looks up the run at the start position and then steps on by run index,
 * zero-filling holes and passing mapped pieces to ExtentReadRun. That routine places a piece
 * within the region and moves it through WriteOrRead. The cursor is the state they share: its
 * buffer pointer moves on past the bytes served, and its count is the request on entry, one piece
 * during the walk and the total served on return.
 */
#include "volume/run_source.h"

#include <algorithm>
#include <cstring>

#include "device/device.h"
#include "device/transfer.h"
#include "device/write_paths.h"

namespace zova {
namespace {

// The device flags of a direct write of file data: poll for abort, refresh
// the cache, keep nothing in it.
constexpr DevIoFlags kDirectWriteFlags = kIoPollAbort | kIoRefresh | kIoNoKeep;

// Positions are summed in 128 bits and clamped here, so an overflow becomes a far-off position
// instead of wrapping round to a wrong one.
int64_t Saturate(__int128 v) {
  if (v > INT64_MAX) return INT64_MAX;
  if (v < INT64_MIN) return INT64_MIN;
  return int64_t(v);
}

// Rounds down, not toward zero, so a position before the file still gives an offset inside its
// unit: -10 with 512-byte units is unit -1, offset 502.
int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Zero fill (Read mode) or advance over n bytes; nothing without a buffer.
void SkipBytes(TransferCursor& cursor, int64_t n) {
  if (cursor.buffer) TransferCursorZeroSkip(cursor, int32_t(n));
}

// Calling an empty std::function throws, so this and the two helpers below fall back to the
// defaults.
int64_t SizeOf(const RunSource& s, RunMapHandle h) { return s.size ? s.size(h) : RunMapDefaultSize(h); }

int32_t LookupOf(const RunSource& s, RunMapHandle h, int64_t unit, ExtentRun& run) {
  return s.lookup ? s.lookup(h, unit, run) : RunMapDefaultLookup(h, unit, run);
}

bool RunOf(const RunSource& s, RunMapHandle h, int32_t index, ExtentRun& run) {
  return s.run ? s.run(h, index, run) : RunMapDefaultRun(h, index, run);
}

// clean: of the n bytes moved, those from the first on that met no error.
FsStatus WriteOrRead(const RunSource& s, TransferCursor& c, int64_t& n, int64_t absolute, int64_t& clean) {
  DeviceObject& device = *s.device;
  clean = 0;
  if (c.mode == TransferMode::DirectWrite) {
    if (!c.buffer) return kFsOk;  // count only
    DevStatus st = DevWriteDirect(device, c.buffer, uint32_t(n), kDirectWriteFlags, absolute);
    // A write the call itself accepted may still have a failure recorded on the device.
    if (st == kDevOk) st = device.lastWriteStatus;
    return FsStatusFromIo(st, c.DeviceFlags());
  }
  // Only a request that stops at errors has n cut to what the device completed; otherwise all n
  // bytes count as moved, even after a failed read.
  const bool partial = c.flags.stopAtError;
  uint32_t done = 0, good = 0;
  const DevStatus st = DevReadWriteClean(device, c.buffer, uint32_t(n), absolute, partial ? &done : nullptr, good,
                                         c.DeviceFlags(), c.setId);
  if (partial) n = std::min<int64_t>(n, done);
  const FsStatus status = FsStatusFromIo(st, c.DeviceFlags());
  clean = status == kFsOk ? n : std::min<int64_t>(n, good);
  return status;
}

// The request's walk over the runs of one file.
class RunWalk {
 public:
  RunWalk(const RunSource& source, RunMapHandle handle, TransferCursor& cursor)
      : s_(source), h_(handle), c_(cursor), read_(cursor.mode == TransferMode::Read) {}

  FsStatus Run(int64_t pos) {
    const int64_t unitSize = s_.unitSize;
    int64_t len = c_.count;
    const int64_t size = ExtentSourceByteSize(s_, h_);
    if (pos >= size) return PastEnd(len);
    int64_t tail = 0;
    // 128 bits because pos may be as low as INT64_MIN, where the difference overflows 64 bits.
    const int64_t room = Saturate(__int128(size) - pos);
    if (len > room) {
      tail = len - room;
      // Must come before the walk, which moves c_.buffer. With a 2048-byte file, 100 bytes from
      // 2038 give room 10 and a tail of 90.
      if (read_ && c_.buffer) std::memset(c_.buffer + room, 0, size_t(tail));
      len = room;
    }
    const int64_t unit = FloorDiv(pos, unitSize);
    offset_ = pos - unit * unitSize;
    index_ = LookupOf(s_, h_, unit, run_);
    if (index_ < 0 || (run_.gap <= 0 && run_.length <= 0))
      HoleRest(len);
    else
      Walk(len);
    const ReadOptions& f = c_.flags;
    const bool stopped = cutShort_ || (f.stopAfterPiece && done_ > 0) || (f.stopAtError && result_ != kFsOk);
    // The tail counts only once everything before it was served; otherwise count would cover bytes
    // that were never reached.
    if (tail > 0 && len == 0 && !stopped) {
      NoteServed(tail, !(read_ && f.pastEndOk), 0);
      if (result_ == kFsOk && !(read_ && f.pastEndOk)) result_ = kFsNotMapped;
    }
    c_.count = int32_t(done_);
    c_.clean = int32_t(clean_);
    return result_;
  }

 private:
  FsStatus PastEnd(int64_t len) {
    if (read_ && c_.buffer) std::memset(c_.buffer, 0, size_t(len));
    // Here count keeps the full request, so the zeros pass as served; without the flag it drops to
    // 0.
    if (read_ && c_.flags.pastEndOk) return kFsOk;
    c_.count = 0;
    return kFsNotMapped;
  }

  void HoleRest(int64_t& len) {
    SkipBytes(c_, len);
    NoteServed(len, true, 0);
    len = 0;
    result_ = kFsNotMapped;
  }

  // Served bytes extend the clean prefix until the first faulty ones; of
  // those, the first `clean` still count.
  void NoteServed(int64_t served, bool faulty, int64_t clean) {
    // Pieces of 512 good bytes, 512 faulty ones with 100 clean, and 512 good ones again give done_
    // 1536 and clean_ 612.
    done_ += served;
    if (faulted_) return;
    clean_ += faulty ? std::clamp<int64_t>(clean, 0, served) : served;
    faulted_ = faulty;
  }

  void Walk(int64_t& len) {
    const ReadOptions& f = c_.flags;
    while (len > 0) {
      const int64_t span = run_.gap > 0 ? run_.gap : run_.length;
      // The span counts from the unit looked up, so only the offset within that unit comes off:
      // two units of 512 entered at byte 300 leave 724.
      const __int128 avail = __int128(span) * s_.unitSize - offset_;
      const int64_t chunk = avail >= len ? len : std::max<int64_t>(0, int64_t(avail));
      if (chunk > 0) {
        const int64_t served = Piece(chunk);
        len -= served;
        if (served < chunk) {
          cutShort_ = true;  // what follows would land at the wrong place
          return;
        }
      }
      if (len == 0 || (f.stopAfterPiece && done_ > 0) || (f.stopAtError && result_))
        return;
      // Only the first piece can begin inside a unit.
      offset_ = 0;
      if (run_.gap > 0) {
        run_.gap = 0;  // the gap is used up; the same run follows
        continue;
      }
      if (!NextRun()) {
        HoleRest(len);
        return;
      }
    }
  }

  // The next run that covers anything; false at the end of the runs.
  bool NextRun() {
    // The bound keeps the increment from overflowing; runs that cover nothing are passed over.
    while (index_ < INT32_MAX) {
      ++index_;
      if (!RunOf(s_, h_, index_, run_) || run_.length < 0) return false;
      if (run_.length > 0 || run_.gap > 0) return true;
    }
    return false;
  }

  // One chunk of a gap, a hole or a mapped run; the bytes served.
  int64_t Piece(int64_t chunk) {
    int64_t dev = run_.devPos;
    bool hole = run_.gap > 0 || dev == kRunHole || dev == kRunUnallocated;
    if (!hole && dev < 0) {
      // INT64_MIN is excluded because it has no positive counterpart.
      if (read_ && c_.flags.negativeRuns && s_.lenient && dev != INT64_MIN) {
        dev = -dev;
      } else {
        dev = read_ && s_.lenient ? kRunUnallocated : kRunHole;
        hole = true;
      }
    }
    if (hole) return HolePiece(chunk, dev);
    FsStatus status = kFsOk;
    int64_t served = chunk;
    if (c_.mode == TransferMode::DirectWrite && !s_.writeAllowed) {
      status = kFsNotSupported;
      // Zero bytes served makes Walk stop here, so later runs are not written from the wrong part
      // of the buffer.
      served = 0;
    } else {
      c_.count = int32_t(chunk);
      status = ExtentReadRun(s_, c_, Saturate(__int128(RunSourceUnitPosition(s_, dev)) + offset_));
      served = c_.count;
    }
    // A run with a status of its own still delivers its device bytes, but none of them count as
    // clean, and its status replaces the device's.
    const int64_t clean = run_.status != kFsOk ? 0 : c_.clean;
    if (run_.status != kFsOk) status = run_.status;
    if (status != kFsOk) result_ = status;
    NoteServed(served, status != kFsOk, clean);
    return served;
  }

  int64_t HolePiece(int64_t chunk, int64_t dev) {
    // Writing to a hole is an error, yet the bytes are skipped and counted, which keeps the buffer
    // in step with the file. A read reports a gap unless the source is lenient, and zeros an
    // unallocated run silently.
    const bool faulty = c_.mode == TransferMode::DirectWrite || (run_.gap > 0 ? !s_.lenient : dev == kRunHole);
    if (faulty) result_ = kFsNotMapped;
    SkipBytes(c_, chunk);
    NoteServed(chunk, faulty, 0);
    return chunk;
  }

  const RunSource& s_;
  RunMapHandle h_;
  TransferCursor& c_;
  const bool read_;
  ExtentRun run_;
  int32_t index_ = -1;
  int64_t offset_ = 0;
  // Totals are kept apart from the cursor because c_.count is reused for each piece; Run stores
  // them at the end.
  int64_t done_ = 0;
  int64_t clean_ = 0;
  bool faulted_ = false;
  FsStatus result_ = kFsOk;
  bool cutShort_ = false;
};

}  // namespace

int64_t RunMapDefaultSize(RunMapHandle) { return 1; }

int32_t RunMapDefaultLookup(RunMapHandle, int64_t, ExtentRun& run) {
  run = ExtentRun{kRunHole, 0, 1, kFsOk};
  return 0;
}

// Succeeds for every index, so a walk over the defaults ends with the request, not with the runs.
bool RunMapDefaultRun(RunMapHandle, int32_t, ExtentRun& run) {
  run = ExtentRun{kRunHole, 0, 1, kFsOk};
  return true;
}

void RunSourceSetDefaults(RunSource& source) {
  source.size = RunMapDefaultSize;
  source.lookup = RunMapDefaultLookup;
  source.run = RunMapDefaultRun;
}

// A null handle acts as an empty file: size 0, no run found, no run by index.
void RunSourceUseExtentLists(RunSource& source) {
  source.size = [](RunMapHandle h) { return h ? ExtentListEnd(*static_cast<const ExtentList*>(h)) : 0; };
  source.lookup = [](RunMapHandle h, int64_t unit, ExtentRun& run) {
    if (!h) {
      run = ExtentRun{};
      return -1;
    }
    return ExtentListFind(*static_cast<const ExtentList*>(h), unit, run);
  };
  source.run = [](RunMapHandle h, int32_t index, ExtentRun& run) {
    if (!h) {
      run = ExtentRun{};
      return false;
    }
    return ExtentListGetRun(*static_cast<const ExtentList*>(h), index, run);
  };
}

FsStatus ExtentReadRun(const RunSource& source, TransferCursor& cursor, int64_t pos) {
  if (cursor.count < 0) {
    cursor.count = 0;
    return kFsNotMapped;
  }
  if (pos < 0 || !source.device) {
    SkipBytes(cursor, cursor.count);
    return kFsNotMapped;
  }
  int64_t n = cursor.count;
  cursor.count = 0;
  cursor.clean = 0;
  FsStatus status = kFsOk;
  const __int128 absolute128 = __int128(source.regionStart) + pos;
  // With regionStart -100, 300 bytes from 0 become 100 zeros and 200 bytes from device position 0,
  // with count 300 and kFsIoError. A write or a request that stops at errors ends after the first
  // 100.
  if (absolute128 < 0) {
    // A region that starts before the device: those bytes are a hole.
    const int64_t skip = int64_t(std::min<__int128>(-absolute128, n));
    SkipBytes(cursor, skip);
    cursor.count = int32_t(skip);
    n -= skip;
    status = kFsIoError;
    if (n == 0 || cursor.mode == TransferMode::DirectWrite || cursor.flags.stopAtError) return status;
  }
  const int64_t absolute = Saturate(std::max<__int128>(absolute128, 0));
  if (source.regionSize != 0) {
    const __int128 regionEnd = __int128(source.regionStart) + source.regionSize;
    if (__int128(absolute) + n > regionEnd) {
      // A write crossing the region's end is refused whole, before any byte moves.
      if (cursor.mode == TransferMode::DirectWrite) return kFsPastRegion;
      // Region 4096 to 12288, 1000 bytes from pos 8000: absolute is 12096, so n becomes 192 and
      // the status stays kFsOk. Without the flag all 1000 are read and kFsPastRegion is returned.
      if (cursor.flags.stopAtError && absolute < regionEnd)
        n = int64_t(regionEnd - absolute);
      else if (status == kFsOk)
        status = kFsPastRegion;
    }
  }
  int64_t clean = 0;
  const FsStatus device = WriteOrRead(source, cursor, n, absolute, clean);
  // Bytes before the device's (a region cut short) are no data.
  if (status == kFsOk) cursor.clean = int32_t(clean);
  // An earlier region status wins over the device's.
  if (status == kFsOk) status = device;
  // Moves on even after a failed read, so the next piece lands at its own place.
  if (cursor.buffer) cursor.buffer += n;
  cursor.count += int32_t(n);
  return status;
}

int64_t RunSourceUnitPosition(const RunSource& source, int64_t unit) {
  if (source.unitToPosition) return source.unitToPosition(unit);
  return Saturate(__int128(unit) * source.unitSize);
}

int64_t ExtentSourceByteSize(const RunSource& source, RunMapHandle handle) {
  return Saturate(__int128(SizeOf(source, handle)) * source.unitSize);
}

FsStatus ExtentRead(const RunSource& source, RunMapHandle handle, TransferCursor& cursor, int64_t pos) {
  if (cursor.count < 0) {
    cursor.count = 0;
    return kFsNotMapped;
  }
  if (cursor.count == 0) return kFsOk;
  // Run divides by unitSize, so zero has to be turned away here.
  if (source.unitSize == 0) {
    if (cursor.mode == TransferMode::Read && cursor.buffer) std::memset(cursor.buffer, 0, size_t(cursor.count));
    return kFsNotMapped;
  }
  return RunWalk(source, handle, cursor).Run(pos);
}

}  // namespace zova
