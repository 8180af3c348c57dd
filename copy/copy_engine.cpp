/*
 * Runs one copy of a range from a file, an object or a device to a file or a device. CopyRun::Run
 * sets the transfer size, swaps the I/O parameters, starts the log, then hands over to Loop and
 * always closes with Finish. Loop picks a segment, cuts a block from it, reads it, and passes it
 * through RecordRead and RecordBlock, which write it, count it and log it in that order. Positions
 * are offsets within the range; srcofs and dstofs are added just at the read and the write. A
 * CopyRunEnd other than kDone travels up through the return values and ends the run.
 */
#include "copy/copy_engine.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/dos_call.h"
#include "base/dos_file.h"
#include "copy/copy_hooks.h"
#include "copy/copy_log_write.h"
#include "copy/copy_resolve.h"
#include "copy/copy_segment.h"
#include "device/change_levels.h"
#include "device/change_questions.h"
#include "device/device_settings.h"
#include "device/error_policy.h"
#include "device/run_guarded.h"
#include "device/transfer.h"
#include "device/transfer_size.h"
#include "device/write_paths.h"

namespace zova {
namespace {

constexpr uint32_t kFileSectorBytes = 512;
// Marks a file block that a reverse read filled up past the end of the data. It differs from kFsOk
// and kFsSkipped, so RecordBlock counts the block as bad.
constexpr FsStatus kShortReverseRead = FsStatus(-1);
constexpr char kProgressFormat[] =
    "Current LBA Offset: %~I (%IV) %l%% / %l%%\\nGood: %~I~ Bad: %~I~ Skipped: %~I~ Write errors: %~I";
constexpr char kAllocatingText[] = "Allocating space for file...";
constexpr char kCouldNotWriteTo[] = "Could not write to";
constexpr char kAbortQuestion[] = "Do you wish to abort?";
constexpr char kWriteNotSupported[] = "Write is not supported";
constexpr char kCantWriteMore[] = "Can't write more.\nMay be not enough space.";
constexpr char kSourceEnded[] = "Error reading file";

// What one read gave. The first good bytes of got are real data; with an error status the rest up
// to got is the failed part, which RecordRead logs separately.
struct BlockRead {
  FsStatus status = kFsOk;
  uint32_t got = 0;
  uint32_t good = 0;  // of got, the real data before an error
  // The run must end at once, without recording this block.
  bool abort = false;
  const uint8_t* data = nullptr;  // where the bytes are: the buffer read into, or the device's own
};

// kFailed lets the run go on with the next block; kEndRun ends it, with the reason left in the
// caller's CopyRunEnd.
enum class Written : uint8_t { kOk, kFailed, kEndRun };

// An empty whole counts as finished, which also avoids a division by zero. The product is formed
// in 128 bits, as part * 100 can exceed 64 bits for very large offsets. The division cuts off: 2
// of 3 gives 66.
int32_t PercentOf(int64_t part, int64_t whole) {
  if (whole <= 0) return 100;
  return int32_t(std::clamp<__int128>(__int128(part) * 100 / whole, 0, 100));
}

// Repeats the pattern with its low byte first: 0x11223344 is laid down as 44 33 22 11. The
// sequence starts afresh at the given address, whatever its alignment.
void FillPattern(uint8_t* at, uint32_t bytes, uint32_t pattern) {
  for (uint32_t i = 0; i < bytes; ++i) at[i] = uint8_t(pattern >> (8 * (i % 4)));
}

// The destination reaches the disk beside the copy: a file through its
// handle, an image that is the destination device through the image's (its
// result not counting, as a device may have nothing to commit).
class DestinationSync final : public CopyDestinationSync {
 public:
  DestinationSync(int32_t handle, bool required) : handle_(handle), required_(required) {}
  // A negative handle means there is nothing to commit and succeeds. A commit that can't be
  // started is a failure only when it is required.
  bool Start() override {
    return handle_ < 0 || DosStartCommitHandle(uint16_t(handle_), commit_) || !required_;
  }
  // While the commit is still going this returns false and leaves ok untouched, so ok may be read
  // only after true.
  bool Ended(bool wait, bool& ok) override {
    if (!commit_.Ended(wait)) return false;
    ok = commit_.Finish() == 0 || !required_;
    return true;
  }

 private:
  const int32_t handle_;
  const bool required_;
  BackgroundCommit commit_;
};

// Holds the state of a single run. Going forward, pos_ is the start of the next block. In reverse
// it is the end of what remains until BlockLength moves it down to the block's start, where it
// stays while the block is read and written.
class CopyRun {
 public:
  explicit CopyRun(CopyParams& p) : p_(p), reverse_(p.copyback) {}
  CopyRunEnd Run();

 private:
  bool SetUpTransfer();
  void SwapIoParams();
  void RestoreIoParams();
  bool StartLog();
  std::unique_ptr<DestinationSync> MakeDestinationSync() const;
  CopyRunEnd Loop();
  bool NextSegment();
  bool NextLoggedSegment();
  uint32_t BlockLength();
  void ShowProgress();
  BlockRead ReadBlock(int64_t pos, uint32_t length, uint8_t* into);
  BlockRead ReadFile(int64_t pos, uint32_t length, uint8_t* into);
  BlockRead ReadDevice(int64_t pos, uint32_t length, uint8_t* into);
  bool ViewDevice(int64_t pos, uint32_t length) const;
  void FillUnread(uint8_t* at, uint32_t bytes);
  CopyRunEnd ReverseShortBlock(uint32_t length, const BlockRead& first);
  CopyRunEnd RecordBlock(int64_t pos, const uint8_t* data, uint32_t length, FsStatus status, bool reverse,
                         bool flush);
  CopyRunEnd RecordRead(int64_t pos, const uint8_t* data, const BlockRead& r, bool reverse, bool flush);
  Written WriteBlock(int64_t pos, const uint8_t* data, uint32_t length, CopyRunEnd& end);
  Written WriteDevice(int64_t pos, const uint8_t* data, uint32_t length, CopyRunEnd& end);
  Written WriteFile(int64_t pos, const uint8_t* data, uint32_t length, CopyRunEnd& end);
  bool LogFailed();
  bool Poll();
  void Finish(bool logFailed);

  // A reference to the caller's record, so the statistics are up to date there while the run goes
  // on.
  CopyParams& p_;
  const bool reverse_;
  uint32_t sectorSize_ = 0;
  uint32_t transfer_ = 0;
  // The block size of a reverse run. It may shrink when the user changes the buffer size, but
  // stays within transfer_, the size of buffer_.
  uint32_t reverseChunk_ = 0;
  int32_t bufferParam_ = 0;
  std::vector<uint8_t> buffer_;
  // The source device, or the destination device when the source is none; null when neither end is
  // a device.
  DeviceObject* poll_ = nullptr;
  std::unique_ptr<DestinationSync> sync_;  // outlives the log's use of it
  CopyLogState log_;
  bool useLog_ = false;
  bool logErrorShown_ = false;
  IoParams saved_;
  bool swapped_ = false;
  int64_t pos_ = 0;
  CopySegment segment_;
  CopySegmentRules rules_;
  std::vector<CopySegment> deferred_;  // what the margins kept back, for the final pass
  size_t deferredNext_ = 0;
  bool finalPass_ = false;
  int64_t startPos_ = 0;   // where the run started
  bool wrapped_ = false;   // the part before the start is being copied
  // Says that the file handles do not stand at pos_. ReadFile and WriteFile share it, so it may be
  // cleared only when source and destination have advanced by the same bytes.
  bool needSeek_ = true;
  // Tells the log not to join the next range to the one before. Set where continuity breaks, and
  // cleared once a block has been handed to the log.
  bool noMerge_ = true;
  bool lastReadIoError_ = false;
  bool firstBlock_ = true;
};

// Fails when there is neither a device nor a source file to take a sector size from. The source
// device decides if there is one, otherwise the destination device.
bool CopyRun::SetUpTransfer() {
  DeviceObject* device = p_.srcdev ? p_.srcdev : p_.dstdev;
  if (device) {
    sectorSize_ = std::max<uint32_t>(device->blockSize, 1);
    transfer_ = DevTransferChunkBytes(*device, sectorSize_);
  } else if (p_.srcfileptr) {
    sectorSize_ = kFileSectorBytes;
    // Rounds up to whole sectors: 1000 bytes become 1024.
    transfer_ = (DevSettings().readAheadBytes + kFileSectorBytes - 1) / kFileSectorBytes * kFileSectorBytes;
  } else {
    return false;
  }
  // Cuts to whole sectors but keeps at least one: with 512-byte sectors 1300 bytes become 1024,
  // and 100 become 512. A length of zero here would leave the loop without progress.
  transfer_ = sectorSize_ * std::max<uint32_t>(transfer_ / sectorSize_, 1);
  reverseChunk_ = transfer_;
  buffer_.resize(transfer_);
  poll_ = device;
  return true;
}

// The record's parameters serve the source for the run; the device's come
// back afterwards, and what the user changed during the run stays with the
// record.
void CopyRun::SwapIoParams() {
  if (!p_.srcdev) return;
  IoParams& device = p_.srcdev->descriptor.ioParams;
  // Must come before the copy below, which overwrites the device's own values.
  saved_ = device;
  IoParamsCopy(p_.srcioparams, device, true);
  // Remembered so that BlockLength notices when the user changes the buffer size during the run.
  bufferParam_ = device.bufferBytes;
  swapped_ = true;
}

// The order matters: the values in use go to the record first, and only then does the device get
// its saved ones back.
void CopyRun::RestoreIoParams() {
  if (!swapped_) return;
  IoParams& device = p_.srcdev->descriptor.ioParams;
  IoParamsCopy(device, p_.srcioparams, true);
  device = saved_;
}

// A file's commit must succeed. An open image's is attempted but not required, and for other
// destinations the handle of -1 makes Start a plain success.
std::unique_ptr<DestinationSync> CopyRun::MakeDestinationSync() const {
  if (p_.dstfileptr) return std::make_unique<DestinationSync>(p_.dsthandle, true);
  const DeviceDescriptor* d = p_.dstdev ? &p_.dstdev->descriptor : nullptr;
  return std::make_unique<DestinationSync>(d && DescIsOpenImage(*d) ? int32_t(d->imageHandle) : -1, false);
}

bool CopyRun::StartLog() {
  // Without an open log the handle is -1, and the rest of the run still makes the same log calls.
  log_.handle = p_.logopen ? p_.loghandle : -1;
  log_.base = p_.srcofs;
  log_.sectorUnit = poll_ ? sectorSize_ : 0;
  log_.logUnit = p_.logunit;
  log_.block = p_.copylogblock;
  log_.logSkipped = p_.logskipped;
  log_.merge = p_.logmerge;
  sync_ = MakeDestinationSync();
  // The log keeps a bare pointer, so sync_ has to live as long as log_ is used.
  log_.sync = sync_.get();
  if (!CopyLogBegin(log_)) return false;
  CopyLogRecord start;
  start.kind = CopyLogKind::kStart;
  return CopyLogAddRange(log_, start, false, false);
}

// Tells the user once per run. It returns false so that callers can write "logged || LogFailed()"
// and get the log's result with the message as a side effect.
bool CopyRun::LogFailed() {
  if (!logErrorShown_) CopyAsk(p_.owner, TextPtr(kCouldNotWriteTo), p_.copylog, kCopyAskErrorLine);
  logErrorShown_ = true;
  return false;
}

// Without a progress window there is nothing to poll, and the run goes on.
bool CopyRun::Poll() { return p_.progress && p_.progress->PollAbort(poll_); }

bool CopyRun::NextSegment() {
  // Puts the position at the far end of the finished segment, so that the next search begins
  // beyond it.
  if (!segment_.empty()) pos_ = reverse_ ? segment_.start : segment_.end;
  needSeek_ = noMerge_ = true;
  // Without a log there is one segment, the whole range. This returns true even after it has been
  // copied; it is the range check in Loop that then ends the run.
  if (!useLog_) {
    segment_ = {0, p_.srcsize};
    return true;
  }
  if (!finalPass_) {
    if (NextLoggedSegment()) return true;
    finalPass_ = true;
  }
  // The final pass takes what the margins next to read errors kept back.
  if (deferredNext_ >= deferred_.size()) return false;
  segment_ = deferred_[deferredNext_++];
  pos_ = reverse_ ? segment_.end : segment_.start;
  return true;
}

// A run that continues from an offset copies what the log lacks past it
// first, then comes round for what it lacks before it (above it in
// reverse): one run covers every unclaimed range, as the range list stays
// as it was read while the run goes on.
bool CopyRun::NextLoggedSegment() {
  if (!wrapped_) {
    if (CopyLogNextSegment(rules_, p_.logranges, p_.srcsize, reverse_, pos_, segment_, &deferred_)) return true;
    wrapped_ = true;
    // The second round starts from the end of the range where a fresh run would begin. A run that
    // started there has already covered everything, so there is no second round.
    const int64_t origin = reverse_ ? p_.srcsize : 0;
    if (startPos_ == origin) return false;
    pos_ = origin;
  }
  // Stops the second round where the first one began.
  if (reverse_ ? pos_ <= startPos_ : pos_ >= startPos_) return false;
  // The kept-back pieces go to a list of their own first, because they must be cut at the start
  // offset before they join deferred_. What lies past it was met in the first round and would
  // otherwise be copied twice. With a start at 100, a forward piece [80, 120) is kept as [80,
  // 100).
  std::vector<CopySegment> keptBack;
  if (!CopyLogNextSegment(rules_, p_.logranges, p_.srcsize, reverse_, pos_, segment_, &keptBack)) return false;
  const auto beforeStart = [this](CopySegment& s) {
    if (reverse_) s.start = std::max(s.start, startPos_);
    else s.end = std::min(s.end, startPos_);
    return !s.empty();
  };
  for (CopySegment& s : keptBack)
    if (beforeStart(s)) deferred_.push_back(s);
  return beforeStart(segment_);
}

// Going forward this only measures. In reverse it also moves pos_ down to the start of the block,
// so it must be called exactly once for a block and before anything that uses pos_ as the block's
// offset.
uint32_t CopyRun::BlockLength() {
  if (!reverse_) return uint32_t(std::min<int64_t>(transfer_, segment_.end - pos_));
  if (p_.srcdev && p_.srcdev->descriptor.ioParams.bufferBytes != bufferParam_) {
    bufferParam_ = p_.srcdev->descriptor.ioParams.bufferBytes;
    // Capped at transfer_, because buffer_ was allocated for that size and is not enlarged.
    reverseChunk_ = std::min<uint32_t>(sectorSize_ * DevIoChunkSectors(*p_.srcdev), transfer_);
  }
  const int32_t jump = p_.srcdev ? p_.srcdev->descriptor.ioParams.jumpSectors : 0;
  int64_t length = reverseChunk_;
  // After a read error the next reverse block is just the jump long, instead of a whole chunk.
  if (lastReadIoError_ && jump > 0) {
    length = std::min<int64_t>(int64_t(jump) * sectorSize_, transfer_);
  } else if (pos_ == segment_.end && segment_.end - segment_.start > reverseChunk_) {
    // Later blocks start on chunk multiples of the range.
    length = pos_ % reverseChunk_;
    if (length == 0) length = reverseChunk_;
  }
  // Keeps the block from reaching below the segment into what is already claimed.
  length = std::min(length, pos_ - segment_.start);
  pos_ -= length;
  needSeek_ = true;
  return uint32_t(length);
}

// In reverse pos_ is already the start of the coming block here. The arguments must follow the
// order of the fields in kProgressFormat.
void CopyRun::ShowProgress() {
  if (!p_.progress) return;
  int64_t done = p_.statgood + p_.statbad;
  if (useLog_) {
    // What the log already holds counts as done. Its read errors are left out when they are being
    // retried, since they enter statgood or statbad again.
    done += p_.logranges.copiedTotal;
    if (!p_.copylogbads) done += p_.logranges.errorTotal;
  }
  const int64_t passed = reverse_ ? p_.srcsize - pos_ : pos_;
  const int64_t ss = sectorSize_;
  ArgRecord args;
  args.u64(uint64_t(FloorDiv(pos_, ss))).u64(uint64_t(pos_));
  args.i32(PercentOf(passed, p_.srcsize)).i32(PercentOf(done, p_.srcsize));
  args.u64(uint64_t(p_.statgood / ss)).u64(uint64_t(p_.statbad / ss));
  args.u64(uint64_t(p_.statskipped / ss)).u64(uint64_t(p_.statwriteerr / ss));
  p_.progress->SetText(TextPtr(kProgressFormat), args, PercentOf(pos_, p_.srcsize));
}

// Gives unread bytes a defined content: the default pattern without a source device, the device's
// own filler when that is switched on, zeros when it is off.
void CopyRun::FillUnread(uint8_t* at, uint32_t bytes) {
  if (!p_.srcdev) return FillPattern(at, bytes, kBadFillerDefault);
  if (p_.srcdev->descriptor.ioParams.badFillerOn) return DevFillBadPattern(*p_.srcdev, at, bytes);
  std::memset(at, 0, bytes);
}

BlockRead CopyRun::ReadFile(int64_t pos, uint32_t length, uint8_t* into) {
  BlockRead r;
  const uint16_t handle = uint16_t(p_.srchandle);
  const int64_t at = p_.srcofs + pos;
  // The seek must land exactly on the wanted offset; any other result counts as a failed read.
  bool ok = !needSeek_ || DosSeekIfOpen(handle, kDosSeekStart, at) == at;
  if (ok) ok = DosReadHandleDirect(handle, into, length, &r.got);
  if (!ok) {
    // A failure must not end up as kFsOk, so a missing DOS error code is replaced by a general
    // one.
    r.status = DosLastError ? FsStatus(DosLastError) : kFsIoError;
    r.got = 0;
  }
  // In reverse the block's place is fixed, so a short one is filled up to its full length. If
  // 40000 of 65536 bytes came, the last 25536 become filler and the whole block counts as bad. A
  // forward run keeps the short count and goes on from there.
  if (reverse_ && r.got < length) {
    // Nothing may stay behind from an earlier block.
    FillUnread(into + r.got, length - r.got);
    if (r.status == kFsOk) r.status = kShortReverseRead;
    r.got = length;
  }
  return r;
}

// A forward copy into a file writes the sectors from where the device read
// them: no copy into the transfer buffer. Not into a device, whose write
// may reuse that place; not for a part of a sector.
bool CopyRun::ViewDevice(int64_t pos, uint32_t length) const {
  const DeviceObject& device = *p_.srcdev;
  const int64_t at = p_.srcofs + pos;
  // The two remainder tests make the divisions exact, and the last condition keeps the view within
  // the device.
  return !reverse_ && p_.dstfileptr && !device.ioLog.active && at % sectorSize_ == 0 && length % sectorSize_ == 0 &&
         at / sectorSize_ + length / sectorSize_ <= device.geometry.totalSectors;
}

BlockRead CopyRun::ReadDevice(int64_t pos, uint32_t length, uint8_t* into) {
  BlockRead r;
  DeviceObject& device = *p_.srcdev;
  uint32_t done = 0;
  DevStatus s;
  if (ViewDevice(pos, length)) {
    const DevSectorView v =
        DevViewSectors(device, (p_.srcofs + pos) / sectorSize_, length / sectorSize_, kCopyReadFlags, 0);
    s = v.status;
    done = v.sectors * sectorSize_;
    r.data = v.data;
  } else {
    s = DevReadWrite(device, into, length, p_.srcofs + pos, &done, kCopyReadFlags, 0);
  }
  r.status = FsStatusFromIo(s, kCopyReadFlags);
  r.got = std::min(done, length);
  // A read error stops the read after the sector that failed (which holds
  // the filler): the ones before it are real data.
  if (r.status == kFsIoError && r.got > sectorSize_) r.good = (r.got - 1) / sectorSize_ * sectorSize_;
  return r;
}

// A source file goes first, then an object, and the device is read directly when neither is set.
// Afterwards data is never null, and a clean read has good equal to got.
BlockRead CopyRun::ReadBlock(int64_t pos, uint32_t length, uint8_t* into) {
  BlockRead r;
  if (p_.srcfileptr) {
    r = ReadFile(pos, length, into);
  } else if (p_.srcobj) {
    const FsRead f = FileRefReadData(*p_.srcobj, int32_t(length), into, p_.srcofs + pos,
                                     p_.srcisfile ? kCopyFileObjectReadFlags : kCopyObjectReadFlags, 0);
    r.status = f.status;
    r.got = uint32_t(std::clamp<int64_t>(f.done, 0, length));
  } else {
    r = ReadDevice(pos, length, into);
  }
  if (!r.data) r.data = into;
  if (r.status == kFsOk) r.good = r.got;
  if (r.status == kFsAborted && p_.srcdev) {
    // An abort asked inside the device layer: what was read still counts,
    // and the run stops at its next poll.
    if (p_.srcdev->progress.abortRequested) {
      // Loop returns kAborted on this flag, so the block is neither written nor logged.
      Poll();
      r.abort = true;
      return r;
    }
    // When the request itself failed, the last sector is not counted: of 8 sectors got, 7 remain,
    // and of a single one nothing. The rest is then recorded as a good read.
    if (p_.srcdev->request.status != kDevOk) r.got = r.got > sectorSize_ ? r.got - sectorSize_ : 0;
    r.status = kFsOk;
    r.good = r.got;
    // Passes the stop on to the window, which Loop polls once the block has been recorded.
    if (p_.progress) p_.progress->RequestAbort();
  }
  return r;
}

// Retries for as long as the user declines to abort. Other failures count the whole block as write
// errors, even if a part of it was written.
Written CopyRun::WriteDevice(int64_t pos, const uint8_t* data, uint32_t length, CopyRunEnd& end) {
  DeviceObject& device = *p_.dstdev;
  // Nothing is written outside the device, whatever the range says.
  const int64_t at = p_.dstofs + pos;
  const int64_t room = device.geometry.totalSectors * int64_t(device.blockSize) - at;
  // Room is negative when the block starts beyond the end, and is then taken as 0, which skips the
  // write. With room for 1024 of 4096 bytes, 1024 are written and the block still ends as kFailed,
  // as fits differs from length.
  const uint32_t fits = uint32_t(std::clamp<int64_t>(room, 0, length));
  for (;;) {
    DevStatus s = fits == 0 ? kDevErrInvalidSector : DevWriteDirect(device, data, fits, kCopyWriteFlags, at);
    // The write call can succeed while the device holds a failed status for it, so both are looked
    // at.
    if (s == kDevOk) s = device.lastWriteStatus;
    const FsStatus status = FsStatusFromIo(s, kCopyWriteFlags);
    if (status == kFsAborted) {
      if (CopyAsk(p_.owner, TextPtr(kAbortQuestion), nullptr, kCopyAskYesNo) != kAnswerYes) continue;
      end = CopyRunEnd::kAborted;
      return Written::kEndRun;
    }
    if (status == kFsOk && fits == length) return Written::kOk;
    p_.statwriteerr += length;
    if (status == kFsNotSupported) {
      CopyAsk(p_.owner, TextPtr(kWriteNotSupported), nullptr, kCopyAskNotice);
      end = CopyRunEnd::kWriteFailed;
      return Written::kEndRun;
    }
    return Written::kFailed;
  }
}

// Unlike a device write, a failed or short file write ends the run at once. With needSeek_ cleared
// the data goes where the previous write stopped, so blocks must then follow each other without a
// gap.
Written CopyRun::WriteFile(int64_t pos, const uint8_t* data, uint32_t length, CopyRunEnd& end) {
  const uint16_t handle = uint16_t(p_.dsthandle);
  const int64_t at = p_.dstofs + pos;
  uint32_t put = 0;
  bool ok = !needSeek_ || DosSeekIfOpen(handle, kDosSeekStart, at) == at;
  if (ok) ok = DosWriteHandleDirect(handle, data, length, &put) && put == length;
  if (ok) return Written::kOk;
  p_.statwriteerr += length;
  CopyAsk(p_.owner, TextPtr(kCantWriteMore), nullptr, kCopyAskNotice);
  end = CopyRunEnd::kWriteFailed;
  return Written::kEndRun;
}

Written CopyRun::WriteBlock(int64_t pos, const uint8_t* data, uint32_t length, CopyRunEnd& end) {
  return p_.dstfileptr ? WriteFile(pos, data, length, end) : WriteDevice(pos, data, length, end);
}

// The read counters are raised before the write, so a block that can't be written is in both its
// read counter and statwriteerr, but not in statcopied. Blocks with read errors are written too,
// with whatever the buffer holds for them.
CopyRunEnd CopyRun::RecordBlock(int64_t pos, const uint8_t* data, uint32_t length, FsStatus status, bool reverse,
                                bool flush) {
  if (status == kFsOk)
    p_.statgood += length;
  else if (status == kFsSkipped)
    p_.statskipped += length;
  else
    p_.statbad += length;
  CopyRunEnd end = CopyRunEnd::kDone;
  const Written written = WriteBlock(pos, data, length, end);
  if (written == Written::kEndRun) return end;
  if (written == Written::kFailed) {
    // Not on the destination: logged as not copied, so that a resume writes it again.
    CopyLogRecord none;
    noMerge_ = true;
    // If this record is accepted the run goes on past the failed block; only a failure of the log
    // itself ends it.
    return CopyLogAddRange(log_, none, false, false) || LogFailed() ? CopyRunEnd::kDone : CopyRunEnd::kLogFailed;
  }
  if (status == kFsOk) p_.statcopied += length;
  CopyLogRecord block;
  block.kind = CopyLogKind::kRange;
  block.status = status;
  block.start = pos;
  block.end = pos + length;
  block.reverse = reverse;
  block.segmentStart = segment_.start;
  block.segmentEnd = segment_.end;
  block.runReverse = reverse_;
  const bool logged = CopyLogAddRange(log_, block, noMerge_, flush);
  noMerge_ = false;
  return logged || LogFailed() ? CopyRunEnd::kDone : CopyRunEnd::kLogFailed;
}

// A read that met an error still delivered the sectors before it: they are
// copied, and only the rest counts as a read error.
CopyRunEnd CopyRun::RecordRead(int64_t pos, const uint8_t* data, const BlockRead& r, bool reverse, bool flush) {
  // Nothing to split: the read was clean, or no real data came before the error.
  if (r.status == kFsOk || r.good == 0 || r.good >= r.got) return RecordBlock(pos, data, r.got, r.status, reverse, flush);
  const uint32_t bad = r.got - r.good;
  // The log takes a run's blocks in the order it reads them.
  if (!reverse) {
    const CopyRunEnd e = RecordBlock(pos, data, r.good, kFsOk, false, false);
    return e != CopyRunEnd::kDone ? e : RecordBlock(pos + r.good, data + r.good, bad, r.status, false, flush);
  }
  const CopyRunEnd e = RecordBlock(pos + r.good, data + r.good, bad, r.status, true, false);
  return e != CopyRunEnd::kDone ? e : RecordBlock(pos, data, r.good, kFsOk, true, flush);
}

// What a reverse block read short: what came as one block, then the rest a
// sector at a time.
CopyRunEnd CopyRun::ReverseShortBlock(uint32_t length, const BlockRead& first) {
  uint8_t* block = buffer_.data();
  if (first.got > 0) {
    const CopyRunEnd e = RecordRead(pos_, block, first, false, false);
    if (e != CopyRunEnd::kDone) return e;
  }
  for (uint32_t at = first.got; at < length; at += sectorSize_) {
    const uint32_t n = std::min(sectorSize_, length - at);
    needSeek_ = true;
    const BlockRead r = ReadBlock(pos_ + at, n, block + at);
    if (r.abort) return CopyRunEnd::kAborted;
    // Without this, bytes of an earlier block would be written as if they belonged to this sector.
    if (r.got < n) FillUnread(block + at + r.got, n - r.got);
    // A sector that came short with a good status is recorded as a read error, since part of it is
    // filler.
    const CopyRunEnd e = RecordBlock(pos_ + at, block + at, n, r.got < n && r.status == kFsOk ? kFsIoError : r.status,
                                     false, at + n >= length);
    if (e != CopyRunEnd::kDone) return e;
    if (Poll()) return CopyRunEnd::kAborted;
  }
  // The next block lies below this one, so it must not be joined to the upward ranges just logged.
  noMerge_ = true;
  return CopyRunEnd::kDone;
}

// Each pass handles one block. A contofs of 0 means the normal starting end, which in reverse is
// the top of the range.
CopyRunEnd CopyRun::Loop() {
  pos_ = p_.contofs ? p_.contofs : reverse_ ? p_.srcsize : 0;
  startPos_ = pos_;
  segment_ = useLog_ ? CopySegment{} : CopySegment{0, p_.srcsize};
  for (;;) {
    const bool passed = reverse_ ? pos_ <= segment_.start : pos_ >= segment_.end;
    if ((passed || segment_.empty()) && !NextSegment()) return CopyRunEnd::kDone;
    // Ends a run without a log, and covers an empty range as well.
    if ((reverse_ ? p_.srcsize - pos_ : pos_) >= p_.srcsize) return CopyRunEnd::kDone;
    const uint32_t length = BlockLength();
    ShowProgress();
    if (length == 0) {
      if (Poll()) return CopyRunEnd::kAborted;
      continue;
    }
    const BlockRead r = ReadBlock(pos_, length, buffer_.data());
    if (r.abort) return CopyRunEnd::kAborted;
    if (reverse_ && p_.srcdev) lastReadIoError_ = r.status == kFsIoError;
    // Only the first block can trigger this, when it would be written beyond the known size of the
    // destination. The pump shows the text before the write begins.
    if (firstBlock_ && p_.dstfileptr && p_.dstofs + pos_ > p_.dsttotal && p_.progress) {
      // DOS extends the file up to the first write.
      p_.progress->SetText(TextPtr(kAllocatingText), ArgRecord(), -1);
      p_.progress->Pump(true);
    }
    firstBlock_ = false;
    if (r.got == 0 && !reverse_) {
      // A source that delivers nothing more would be asked again forever.
      CopyAsk(p_.owner, TextPtr(kSourceEnded), p_.srctext, kCopyAskErrorLine);
      return CopyRunEnd::kSourceEnded;
    }
    // Just a device read in reverse is retried by sectors. A short forward read asks for a flush
    // and is continued by the next pass.
    const CopyRunEnd e = reverse_ && p_.srcdev && r.got < length
                             ? ReverseShortBlock(length, r)
                             : RecordRead(pos_, r.data, r, reverse_, r.status == kFsOk && r.got < length);
    if (e != CopyRunEnd::kDone) return e;
    if (Poll()) return CopyRunEnd::kAborted;
    if (!reverse_) {
      // Advances by what came, not by what was asked: after 5 of 8 sectors the next block starts
      // at the sixth. In reverse BlockLength has already moved the position.
      pos_ += r.got;
      needSeek_ = false;
    }
  }
}

// What the log still holds goes out before the device operation ends, and is left out if the log
// has already failed. The stop record is tried in either case, and the parameters are restored
// whatever the log does.
void CopyRun::Finish(bool logFailed) {
  CopyLogRecord flush;
  if (!logFailed && !CopyLogAddRange(log_, flush, false, false)) LogFailed();
  buffer_ = {};
  if (p_.dstdev) DevOpEnd(*p_.dstdev);
  CopyLogRecord stop;
  stop.kind = CopyLogKind::kStop;
  if (!CopyLogAddRange(log_, stop, false, false)) LogFailed();
  RestoreIoParams();
  // Hands back the unit the log worked with, so that the record can be used to read that log.
  p_.logunit = log_.logUnit;
}

CopyRunEnd CopyRun::Run() {
  if (p_.dstdev) DevDiscardAllChanges(*p_.dstdev);
  // Leaves before DevOpBegin and the parameter swap, so there is nothing for Finish to undo.
  if (!SetUpTransfer()) return CopyRunEnd::kNothing;
  if (p_.dstdev) DevOpBegin(*p_.dstdev);
  SwapIoParams();
  useLog_ = CopyLogInUse(p_);
  rules_ = CopySegmentRulesFor(poll_, sectorSize_, p_.copylogbads);
  CopyRunEnd end;
  // A log that can't be started still goes through Finish, which ends the device operation and
  // gives the source its parameters back.
  if (!StartLog()) {
    LogFailed();
    end = CopyRunEnd::kLogFailed;
  } else {
    end = Loop();
  }
  Finish(end == CopyRunEnd::kLogFailed);
  return end;
}

}  // namespace

CopyRunEnd CopySectorsRun(CopyParams& params) { return CopyRun(params).Run(); }

}  // namespace zova
