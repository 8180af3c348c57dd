/*
 * Carries out SCSI request blocks in place in low memory. The entry turns the two stack words into
 * a linear address, and execute picks a handler by the command byte and stores the status that
 * handler returns. An I/O request has its ranges checked first; then the target judges the CDB,
 * and the data phase moves bytes between the caller's buffer and the target. A target's refusal
 * and a data overrun travel separately, as the return value and the adapter status, and meet again
 * in the final SRB status.
 */
#include "host/aspi_manager.h"

#include <algorithm>
#include <cstring>

namespace zova {

namespace {

constexpr uint8_t kSrbInquiry = 0, kSrbDeviceType = 1, kSrbExecute = 2;
constexpr uint8_t kStatusDone = 0x01, kStatusError = 0x04, kStatusInvalidRequest = 0x80, kStatusInvalidAdapter = 0x81,
                  kStatusNoDevice = 0x82;
constexpr uint8_t kAdapterOk = 0x00, kAdapterSelectionTimeout = 0x11, kAdapterDataOverrun = 0x12;
constexpr uint8_t kAdapterId = 7;
constexpr uint8_t kAdapterCount = 1;

// SRB offsets.
constexpr uint32_t kSrbCommand = 0, kSrbStatus = 1, kSrbAdapter = 2, kSrbFlags = 3, kSrbTarget = 8, kSrbLun = 9;
constexpr uint32_t kInquiryCount = 8, kInquiryAdapterId = 9, kInquiryManagerName = 10, kInquiryAdapterName = 26,
                   kInquiryBytes = 58;
constexpr uint32_t kDeviceTypeAnswer = 10, kDeviceTypeBytes = 11;
// The far address at 0Fh is the offset word followed by the segment word at 11h.
constexpr uint32_t kIoLength = 0x0A, kIoSenseLength = 0x0E, kIoBuffer = 0x0F, kIoCdbLength = 0x17,
                   kIoAdapterStatus = 0x18, kIoTargetStatus = 0x19, kIoCdb = 0x40;
constexpr uint8_t kMinCdb = 6, kMaxCdb = 16;

// With both bits set the direction equals neither the in nor the out value, so a command that
// moves data ends in an overrun.
constexpr uint8_t kDirectionMask = 0x18, kDirectionOut = 0x08, kDirectionIn = 0x10;
constexpr uint8_t kDirectionByCommand = 0x00;

// Fills exactly 16 bytes with no terminator: a 9-character name gets 7 spaces, a longer one is
// cut.
void PutName(uint8_t* at, const char* name) {
  const size_t n = std::strlen(name);
  for (size_t i = 0; i < 16; ++i) at[i] = i < n ? uint8_t(name[i]) : uint8_t(' ');
}

}  // namespace

AspiManager::AspiManager(LowMemory& mem, std::vector<ScsiTarget*> targets) : mem_(mem), targets_(std::move(targets)) {
  if (targets_.size() > kAspiMaxTargets) targets_.resize(kAspiMaxTargets);
}

ScsiTarget* AspiManager::targetAt(uint8_t adapter, uint8_t id, uint8_t lun) const {
  if (adapter != 0 || lun != 0 || id == kAdapterId) return nullptr;
  // The adapter's own ID leaves a gap that the list does not have: ID 6 is index 6, ID 8 is index
  // 7, ID 15 is index 14. Higher IDs fall outside the list.
  const size_t index = id < kAdapterId ? id : size_t(id) - 1;
  return index < targets_.size() ? targets_[index] : nullptr;
}

void AspiManager::entry(std::span<const uint16_t> stack) {
  if (stack.size() >= 2) execute(LinearOf(stack[1], stack[0]));
}

void AspiManager::execute(uint32_t srb) {
  // An SRB whose first 8 bytes are not in memory gets no answer, as its status byte may not be
  // there.
  if (!mem_.at(srb, kSrbTarget)) return;
  uint8_t status = kStatusInvalidRequest;
  switch (mem_.read8(srb + kSrbCommand)) {
    case kSrbInquiry:
      status = inquiry(srb);
      break;
    case kSrbDeviceType:
      status = deviceType(srb);
      break;
    case kSrbExecute:
      status = executeIo(srb);
      break;
    default:
      break;
  }
  // Stored after the handler returns, so data, sense bytes and the other answers are already in
  // place. An unknown command keeps the initial 80h.
  mem_.write8(srb + kSrbStatus, status);
}

uint8_t AspiManager::inquiry(uint32_t srb) {
  uint8_t* s = mem_.at(srb, kInquiryBytes);
  if (!s) return kStatusInvalidRequest;
  s[kInquiryCount] = kAdapterCount;
  s[kInquiryAdapterId] = kAdapterId;
  PutName(s + kInquiryManagerName, "ASPI for DOS");
  PutName(s + kInquiryAdapterName, "ZOVA SCSI");
  return s[kSrbAdapter] == 0 ? kStatusDone : kStatusInvalidAdapter;
}

uint8_t AspiManager::deviceType(uint32_t srb) {
  uint8_t* s = mem_.at(srb, kDeviceTypeBytes);
  if (!s) return kStatusInvalidRequest;
  // Tested before the lookup, which would turn a wrong adapter into 82h instead of 81h.
  if (s[kSrbAdapter] != 0) return kStatusInvalidAdapter;
  ScsiTarget* t = targetAt(s[kSrbAdapter], s[kSrbTarget], s[kSrbLun]);
  if (!t) return kStatusNoDevice;
  s[kDeviceTypeAnswer] = t->peripheralType();
  return kStatusDone;
}

uint8_t AspiManager::executeIo(uint32_t srb) {
  uint8_t* s = mem_.at(srb, kIoCdb);
  if (!s) return kStatusInvalidRequest;
  if (s[kSrbAdapter] != 0) return kStatusInvalidAdapter;
  ScsiTarget* t = targetAt(s[kSrbAdapter], s[kSrbTarget], s[kSrbLun]);
  if (!t) {
    s[kIoAdapterStatus] = kAdapterSelectionTimeout;
    return kStatusNoDevice;
  }
  // Both lengths are read once into locals. Data landing on the SRB itself can then not change the
  // sizes that were checked here and are used again for the sense copy.
  const uint8_t cdbLength = s[kIoCdbLength], senseLength = s[kIoSenseLength];
  // A 10-byte CDB with 24 sense bytes needs 64 + 10 + 24 = 98 bytes of SRB.
  if (cdbLength < kMinCdb || cdbLength > kMaxCdb || !mem_.at(srb, kIoCdb + cdbLength + senseLength))
    return kStatusInvalidRequest;
  const uint32_t length = mem_.read32(srb + kIoLength);
  const uint32_t bufferAt = LinearOf(mem_.read16(srb + kIoBuffer + 2), mem_.read16(srb + kIoBuffer));
  uint8_t* buffer = mem_.at(bufferAt, length);
  if (!buffer) return kStatusInvalidRequest;

  const std::vector<uint8_t> cdb(s + kIoCdb, s + kIoCdb + cdbLength);
  ScsiRequest request;
  uint8_t adapterStatus = kAdapterOk;
  bool good = t->begin(cdb, request);
  if (good) good = dataPhase(*t, request, s[kSrbFlags], buffer, length, adapterStatus);
  s[kIoAdapterStatus] = adapterStatus;
  s[kIoTargetStatus] = good ? kScsiStatusGood : kScsiStatusCheckCondition;
  // An overrun alone leaves the sense area untouched, since the target reported no failure.
  if (!good) {
    const ScsiSenseData sense = t->senseData();
    std::memcpy(s + kIoCdb + cdbLength, sense.data(), std::min<size_t>(senseLength, sense.size()));
  }
  return good && adapterStatus == kAdapterOk ? kStatusDone : kStatusError;
}

// An overrun returns true: the target did not fail, and adapterStatus alone turns the request into
// an error.
bool AspiManager::dataPhase(ScsiTarget& target, const ScsiRequest& request, uint8_t flags, uint8_t* buffer,
                            uint32_t length, uint8_t& adapterStatus) {
  const uint8_t direction = flags & kDirectionMask;
  const bool inAllowed = direction == kDirectionIn || direction == kDirectionByCommand;
  const bool outAllowed = direction == kDirectionOut || direction == kDirectionByCommand;
  if (!request.dataIn.empty()) {
    if (!inAllowed) {
      adapterStatus = kAdapterDataOverrun;
      return true;
    }
    const size_t n = std::min<size_t>(request.dataIn.size(), length);
    std::memcpy(buffer, request.dataIn.data(), n);
    if (request.dataIn.size() > length) adapterStatus = kAdapterDataOverrun;
    return true;
  }
  if (!request.readBlocks && !request.writeBlocks) return true;
  if (request.readBlocks ? !inAllowed : !outAllowed) {
    adapterStatus = kAdapterDataOverrun;
    return true;
  }
  // Only whole blocks are moved: 1000 bytes hold one block of 512. A read of two blocks then
  // delivers the first and reports the overrun.
  const uint32_t fit = uint32_t(std::min<uint64_t>(request.blocks, length / target.blockSize()));
  if (fit < request.blocks) adapterStatus = kAdapterDataOverrun;
  const DiskTransfer t =
      request.readBlocks ? target.readBlocks(request.lba, fit, buffer) : target.writeBlocks(request.lba, fit, buffer);
  return t.ok();
}

}  // namespace zova
