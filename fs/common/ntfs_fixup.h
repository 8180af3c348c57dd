#pragma once
// Update sequences of multi-sector records: the last two bytes of every
// 512-byte stride hold the sequence number, and the array after the header
// holds what they replaced. These functions check and restore them in place
// and repair FILE headers of damaged records. Every function is given the
// record's buffer and never touches a byte outside it.
#include <cstdint>
#include <span>

namespace zova {

// What NtfsNormalizeRecordHeader found (and repaired where it could).
constexpr uint32_t kNtfsHeaderBadSignature = 0x01;  // not rewritten
constexpr uint32_t kNtfsHeaderUsaOffsetFixed = 0x02;
constexpr uint32_t kNtfsHeaderSizeFixed = 0x04;
constexpr uint32_t kNtfsHeaderUsaCountFixed = 0x08;
constexpr uint32_t kNtfsHeaderStrideMismatch = 0x10;  // strides left as they were
constexpr uint32_t kNtfsHeaderFirstAttrFixed = 0x20;
// The buffer is shorter than the record size settled on: the strides past
// its end stay unchecked.
constexpr uint32_t kNtfsHeaderShortBuffer = 0x40;

// The byte size that the record's update sequence covers, or 0. A signature
// of 0 takes the record's own.
uint32_t NtfsRecordUsaSize(std::span<const uint8_t> record, uint32_t signature);

// Repairs a FILE record header in place and applies the fixups that match;
// returns the bits above (0 when the record was sound). A signature of 0
// takes the record's own, a record size of 0 lets the header choose.
uint32_t NtfsNormalizeRecordHeader(std::span<uint8_t> record, uint32_t signature, uint32_t recordSize);

// True when the record carries the signature and its update sequence is
// consistent with size, the record size (which must fit the buffer); the
// fixups are then applied. A torn stride past the used part of the record
// is tolerated. Applying twice is harmless.
bool NtfsApplyFixups(std::span<uint8_t> record, uint32_t signature, uint32_t size);

// True when every protected stride ends with the sequence number (so a
// record whose fixups were applied fails); nothing is changed. size holds
// the bytes available on entry and the covered size on return.
bool NtfsCheckFixups(std::span<const uint8_t> record, uint32_t signature, uint32_t& size);

}  // namespace zova
