/*
 * Turns ATA command codes into SCSI requests on the target and hands the replies to the host one
 * DRQ block at a time. execute() collects the packet, and packetReceived() passes it to the target
 * and picks a path: sendReply() for bytes already in the request, readStep() with fetch() for
 * blocks from the medium. Both run as continuations given along with a block, so their progress
 * lives in members and must be set up before the first step.
 */
#include "host/atapi_drive.h"

#include <algorithm>

#include "host/ata_registers.h"
#include "host/slow_sectors.h"

namespace zova {

namespace {

constexpr size_t kPacketBytes = 12;
constexpr uint32_t kChunkBytes = 0x10000;

}  // namespace

AtapiDrive::AtapiDrive(const HostClock& clock, ScsiTarget& target)
    : AtaDevice(clock),
      target_(target),
      identify_(IdentifyPacketDeviceData(EmulatedDriveTexts("ZOVA EMULATED CD-ROM", target.medium().path()))) {
  // As the BIOS leaves it after start-up: signature in place, no unit
  // attention left to report.
  tf_.error = kAtaDiagnosticPassed;
  writeSignature();
}

void AtapiDrive::writeSignature() {
  tf_.count.current = 1;
  tf_.lbaLow.current = 1;
  tf_.lbaMid.current = kAtapiSignatureMid;
  tf_.lbaHigh.current = kAtapiSignatureHigh;
}

void AtapiDrive::reset() {
  writeSignature();
  setReady(false);
  target_.resetOccurred();
}

// The order matters: clearing the task file would wipe the signature, and reset() must come after
// complete() so that its setReady(false) has the last word.
void AtapiDrive::deviceReset() {
  const uint8_t dev = tf_.device & kAtaDeviceDev;
  tf_ = AtaTaskFile{};
  tf_.device = dev;
  tf_.error = kAtaDiagnosticPassed;
  complete(false);
  reset();
}

void AtapiDrive::execute(uint8_t code) {
  switch (code) {
    case kAtaCmdIdentifyPacket:
      return offerData(identify_.data(), identify_.size(), [this] { complete(false); });
    case kAtaCmdIdentify:
      writeSignature();
      return fail(kAtaErrorAbrt);
    case kAtaCmdDeviceReset:
      return deviceReset();
    case kAtaCmdPacket:
      if (tf_.features.current & kAtapiFeatureDma) {
        target_.checkCondition(kSenseIllegalRequest, kAscInvalidField);
        return finishPacket(false);
      }
      // Taken now because offerBlock() later overwrites these registers with block sizes. Clearing
      // bit 0 keeps blocks even, so 1001 becomes 1000 and 1 becomes 0.
      limit_ = (size_t(tf_.lbaHigh.current) << 8 | tf_.lbaMid.current) & ~size_t(1);
      tf_.count.current = kAtapiReasonCommand;
      return acceptData(
          kPacketBytes, [this] { packetReceived(); }, false);
    default:
      return fail(kAtaErrorAbrt);
  }
}

void AtapiDrive::packetReceived() {
  const std::vector<uint8_t>& packet = received();
  if (!target_.begin(std::span<const uint8_t>(packet.data(), kPacketBytes), request_)) return finishPacket(false);
  if (request_.writeBlocks) {
    target_.checkCondition(kSenseIllegalRequest, kAscInvalidOpcode);
    return finishPacket(false);
  }
  // Checked before the limit, so a command without data succeeds even with a limit of 0.
  const bool hasData = !request_.dataIn.empty() || (request_.readBlocks && request_.blocks > 0);
  if (!hasData) return finishPacket(true);
  if (limit_ == 0) {
    target_.checkCondition(kSenseIllegalRequest, kAscInvalidField);
    return finishPacket(false);
  }
  if (!request_.readBlocks) {
    sent_ = 0;
    return sendReply();
  }
  // An empty chunk makes the first readStep() fetch instead of sending leftovers of a read that
  // was cut short.
  chunk_.clear();
  handed_ = 0;
  nextLba_ = request_.lba;
  leftBlocks_ = request_.blocks;
  readFailed_ = false;
  readStep();
}

void AtapiDrive::offerBlock(const uint8_t* data, size_t bytes, Step next) {
  tf_.lbaMid.current = uint8_t(bytes);
  tf_.lbaHigh.current = uint8_t(bytes >> 8);
  tf_.count.current = kAtapiReasonDataIn;
  offerData(data, bytes, std::move(next));
}

void AtapiDrive::sendReply() {
  if (sent_ >= request_.dataIn.size()) return finishPacket(true);
  const size_t n = std::min(request_.dataIn.size() - sent_, limit_);
  const uint8_t* at = request_.dataIn.data() + sent_;
  sent_ += n;
  offerBlock(at, n, [this] { sendReply(); });
}

void AtapiDrive::readStep() {
  if (handed_ < chunk_.size()) {
    const size_t blockBytes = target_.blockSize();
    // With 2048-byte blocks a limit of 6244 gives 6144, three whole blocks; a limit of 1000 stays
    // 1000 and splits them.
    const size_t unit = limit_ >= blockBytes ? limit_ / blockBytes * blockBytes : limit_;
    const size_t n = std::min(chunk_.size() - handed_, unit);
    const uint8_t* at = chunk_.data() + handed_;
    handed_ += n;
    return offerBlock(at, n, [this] { readStep(); });
  }
  // Looked at only once the chunk is used up, so good blocks read before the bad one still reach
  // the host.
  if (readFailed_) return finishPacket(false);
  if (leftBlocks_ == 0) return finishPacket(true);
  busyFor(fetch(), [this] { readStep(); });
}

uint32_t AtapiDrive::fetch() {
  const uint32_t n = std::min(leftBlocks_, kChunkBytes / target_.blockSize());
  // offerBlock() was given pointers into chunk_, so it may be resized only after its last byte is
  // handed out.
  chunk_.resize(size_t(n) * target_.blockSize());
  handed_ = 0;
  SlowSectorTimer timer(target_.medium());
  const DiskTransfer t = target_.readBlocks(nextLba_, n, chunk_.data());
  chunk_.resize(size_t(t.done) * target_.blockSize());
  if (t.ok()) {
    leftBlocks_ -= n;
    nextLba_ += n;
  } else {
    readFailed_ = true;
    leftBlocks_ = 0;
  }
  return timer.ms();
}

void AtapiDrive::finishPacket(bool ok) {
  tf_.count.current = kAtapiReasonComplete;
  if (ok) return complete(true);
  const uint8_t key = target_.sense().key;
  // An illegal request, key 5, gives 54h; a medium error, key 3, gives 30h.
  fail(uint8_t(key << 4 | (key == kSenseIllegalRequest ? kAtaErrorAbrt : 0)));
}

}  // namespace zova
