#pragma once
// SMART of disks behind the ATA ports: the two SMART reads through the raw
// command entry, the drive's SMART capability from its IDENTIFY data, the
// attribute names, and the rows of the attribute list.
#include <cstdint>

#include "device/descriptor.h"

namespace zova {

constexpr int kSmartSectorBytes = 512;
constexpr int kSmartEntries = 30;
constexpr int kSmartEntryBytes = 12;
constexpr int kSmartFirstEntry = 2;
constexpr uint32_t kSmartEnabled = 0x01, kSmartSupported = 0x02;

struct SmartCommandRecord {
  uint8_t lba48 = 0;
  uint8_t read = 1;
  uint8_t dma = 0;
  uint8_t features = 0;
  uint8_t sectorCount = 0;
  uint8_t lbaLow = 0, lbaMid = 0, lbaHigh = 0;
  uint8_t deviceHead = 0;
  uint8_t command = 0;
  uint8_t countHigh = 0;     // 48-bit only
  uint8_t lbaBits24 = 0;     // 48-bit: LBA bits 24-31; 28-bit: bits 24-27 in the low nibble
  uint16_t lbaBits32 = 0;    // 48-bit only
};

bool SmartCommand(const DeviceDescriptor& d, const SmartCommandRecord& record, uint8_t* buffer, uint32_t byteCount);
bool SmartReadData(const DeviceDescriptor& d, uint8_t* buffer512);
bool SmartReadThresholds(const DeviceDescriptor& d, uint8_t* buffer512);
// False (flags 0) without IDENTIFY data.
bool SmartCapability(const DeviceDescriptor& d, uint32_t& flags);
// No way to pass IDENTIFY through SCSI exists here: always false.
bool SmartQueryCapability(DeviceDescriptor& d);
// The attribute's name, or an empty text.
const char* SmartAttributeName(uint8_t id);

enum class SmartColumn { Id, Name, Current, Worst, Threshold, Raw };
constexpr int kSmartColumns = 6;

struct SmartView {
  const DeviceDescriptor* descriptor = nullptr;
  char16_t title[128] = {};
  int shown = 0;
  uint16_t offsets[kSmartEntries] = {};
  uint8_t data[kSmartSectorBytes] = {};
  uint8_t thresholds[kSmartSectorBytes] = {};
  bool thresholdsLoaded = false;
};

// The rows from SMART data: up to the last entry with an identifier.
void SmartViewSetData(SmartView& view, const uint8_t* data);
// Reads the SMART data into a cleared view; false when the read fails.
bool SmartViewLoad(SmartView& view, const DeviceDescriptor& d);
// Reads the thresholds once; the flag tells whether they are loaded.
bool SmartViewLoadThresholds(SmartView& view);
// One cell of a row (UTF-8).
void SmartCellText(const SmartView& view, int row, SmartColumn column, char* out, int capacity);
// Column heads and widths of the list.
const char* SmartColumnTitle(SmartColumn column);
int SmartColumnWidth(SmartColumn column);

}  // namespace zova
