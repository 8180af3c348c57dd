#pragma once
// The reflected CRCs: CRC-16 with the CRC-16/USB parameters, CRC-32 as zip and
// Ethernet use it, CRC-32C as iSCSI uses it. Each Update is inverted in and
// out, so passing one call's result to the next continues the same CRC, and a
// previous result of 0 starts a new one.
#include <cstddef>
#include <cstdint>

namespace zova {

uint16_t Crc16Update(uint16_t previous, const void* data, size_t length);
uint16_t Crc16(const void* data, size_t length);
uint32_t Crc32Update(uint32_t previous, const void* data, size_t length);
uint32_t Crc32(const void* data, size_t length);
uint32_t Crc32cUpdate(uint32_t previous, const void* data, size_t length);
uint32_t Crc32c(const void* data, size_t length);

// CRC-32 over the raw register: Begin, any number of Steps, End give Crc32 of
// everything the Steps were fed.
void Crc32Begin(uint32_t& state);
void Crc32Step(uint32_t& state, const void* data, size_t length);
uint32_t Crc32End(uint32_t state);

}  // namespace zova
