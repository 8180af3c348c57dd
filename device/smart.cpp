/*
 * Sends the SMART read commands to an ATA drive and turns the returned 512-byte sectors into text
 * cells for an attribute list. SmartViewLoad comes first: it fills the view with attribute data
 * and remembers the descriptor, which SmartViewLoadThresholds uses later for the second read.
 * SmartCellText then formats single cells from the view alone, without touching the drive. The
 * capability query works from stored IDENTIFY data and issues no command.
 */
#include "device/smart.h"

#include <cstring>

#include "base/endian.h"
#include "base/format.h"
#include "device/ata_commands.h"

namespace zova {
namespace {

constexpr uint8_t kAtaSmart = 0xB0;
constexpr uint8_t kReadData = 0xD0, kReadThresholds = 0xD1;
constexpr uint8_t kSmartLbaMid = 0x4F, kSmartLbaHigh = 0xC2;
constexpr int kWordCommandSets = 82, kWordEnabledSets = 85;
// Bytes 5 to 11, which reach the end of the 12-byte entry.
constexpr int kRawOffset = 5, kRawBytes = 7;

// Device/head 00h: the raw command entry adds device 1's bit itself.
SmartCommandRecord SmartRead(uint8_t features, uint8_t lbaLow) {
  SmartCommandRecord r;
  r.features = features;
  r.sectorCount = 1;
  r.lbaLow = lbaLow;
  // ATA requires 4Fh and C2h in these two registers; a drive aborts a SMART command without them.
  r.lbaMid = kSmartLbaMid;
  r.lbaHigh = kSmartLbaHigh;
  r.command = kAtaSmart;
  return r;
}

uint64_t RawValue(const uint8_t* entry) {
  uint64_t v = 0;
  // Little-endian: going from the last byte down leaves the byte at offset 5 lowest, so A5 00 00
  // 00 00 00 00 gives 0xA5.
  for (int i = kRawBytes - 1; i >= 0; --i) v = v << 8 | entry[kRawOffset + i];
  return v;
}

const uint8_t* Entry(const SmartView& view, int row) { return view.data + view.offsets[row]; }

// The first threshold entry with the identifier, or null.
const uint8_t* ThresholdOf(const SmartView& view, uint8_t id) {
  for (int i = 0; i < kSmartEntries; ++i) {
    // Matched by identifier, not by row, so the two sectors may list attributes in different
    // orders.
    const uint8_t* t = view.thresholds + kSmartFirstEntry + kSmartEntryBytes * i;
    if (t[0] == id) return t;
  }
  return nullptr;
}

void RawText(uint64_t raw, char* out, int capacity) {
  ArgRecord args;
  args.u64(raw);
  // The format widens with the value: 0xA5 gets four digits, 0x12345 eight, anything above 32 bits
  // the twelve-digit form.
  const char* format = raw == 0 ? "%IX" : raw <= 0xFFFF ? "%~04IX" : raw <= 0xFFFFFFFF ? "%~08IX" : "%~012IX";
  FormatNarrow(out, format, args, capacity);
}

}  // namespace

bool SmartCommand(const DeviceDescriptor& d, const SmartCommandRecord& rec, uint8_t* buffer, uint32_t byteCount) {
  AtaCommand c;
  c.isRead = rec.read != 0;
  c.lba48 = rec.lba48 != 0;
  c.byteCount = byteCount;
  c.buffer = buffer;
  // A 28-bit address keeps bits 24-27 in the low nibble of device/head; a 48-bit one carries them
  // in lbaLow instead.
  c.deviceHead = rec.lba48 ? rec.deviceHead : uint8_t(rec.deviceHead | (rec.lbaBits24 & 0x0F));
  c.features = rec.features;
  c.command = rec.command;
  c.sectorCount = rec.lba48 ? uint32_t(rec.countHigh) << 8 | rec.sectorCount : rec.sectorCount;
  // The command holds only a pointer to this local, so it must live until AtaRawCommand returns.
  const uint32_t high = rec.lbaBits32;
  c.lbaHigh = rec.lba48 ? &high : nullptr;
  // The threshold read, for example, packs 01h, 4Fh and C2h into 0xC24F01.
  c.lbaLow = uint32_t(rec.lbaLow) | uint32_t(rec.lbaMid) << 8 | uint32_t(rec.lbaHigh) << 16 |
             (rec.lba48 ? uint32_t(rec.lbaBits24) << 24 : 0);
  c.timeout = uint32_t(d.ioParams.ataTimeout);
  // The SMART subcommand (D0h or D1h) travels in the features register.
  c.writeFeatures = true;
  // The call works on a copy of the channel; only the last status and error go back to the
  // descriptor, after a failure too.
  AtaChannelDesc ch = d.identification.channel;
  uint16_t statusAndError = 0;
  const int32_t r = AtaRawCommand(c, rec.dma != 0, statusAndError, ch);
  d.identification.channel.lastStatus = ch.lastStatus;
  d.identification.channel.lastError = ch.lastError;
  return r == kAtaOk;
}

bool SmartReadData(const DeviceDescriptor& d, uint8_t* buffer) {
  return SmartCommand(d, SmartRead(kReadData, 0), buffer, kSmartSectorBytes);
}

bool SmartReadThresholds(const DeviceDescriptor& d, uint8_t* buffer) {
  return SmartCommand(d, SmartRead(kReadThresholds, 1), buffer, kSmartSectorBytes);
}

bool SmartCapability(const DeviceDescriptor& d, uint32_t& flags) {
  flags = 0;
  const DeviceIdentity& id = d.identification;
  if (!id.identifyPresent) return false;
  // IDENTIFY words are two bytes each, so word 82 lies at byte 164 and word 85 at byte 170.
  if (LoadLe16(id.identifyData + 2 * kWordCommandSets) & 1) flags |= kSmartSupported;
  if (LoadLe16(id.identifyData + 2 * kWordEnabledSets) & 1) flags |= kSmartEnabled;
  return true;
}

bool SmartQueryCapability(DeviceDescriptor&) { return false; }

void SmartViewSetData(SmartView& view, const uint8_t* data) {
  std::memcpy(view.data, data, kSmartSectorBytes);
  view.shown = 0;
  for (int i = 0; i < kSmartEntries; ++i) {
    view.offsets[i] = uint16_t(kSmartFirstEntry + kSmartEntryBytes * i);
    // Ends as the last used index plus one, so gaps keep their rows: a lone 12th entry gives 12
    // rows.
    if (view.data[view.offsets[i]] != 0) view.shown = i + 1;
  }
}

bool SmartViewLoad(SmartView& view, const DeviceDescriptor& d) {
  view = SmartView();
  // Only the address is kept, so d must outlive any later threshold load.
  view.descriptor = &d;
  uint8_t data[kSmartSectorBytes] = {};
  if (!SmartReadData(d, data)) return false;
  SmartViewSetData(view, data);
  return true;
}

bool SmartViewLoadThresholds(SmartView& view) {
  // A failed read leaves the flag false, so the next call tries again.
  if (!view.thresholdsLoaded && view.descriptor)
    view.thresholdsLoaded = SmartReadThresholds(*view.descriptor, view.thresholds);
  return view.thresholdsLoaded;
}

void SmartCellText(const SmartView& view, int row, SmartColumn column, char* out, int capacity) {
  if (capacity <= 0) return;
  out[0] = 0;
  if (row < 0 || row >= view.shown) return;
  const uint8_t* e = Entry(view, row);
  ArgRecord args;
  switch (column) {
    case SmartColumn::Id:
      args.u32(e[0]);
      FormatNarrow(out, "%02X", args, capacity);
      return;
    case SmartColumn::Name:
      args.ptr(SmartAttributeName(e[0]));
      FormatNarrow(out, "%s", args, capacity);
      return;
    case SmartColumn::Current:
    case SmartColumn::Worst:
      args.u32(e[column == SmartColumn::Current ? 3 : 4]);
      FormatNarrow(out, "%l", args, capacity);
      return;
    case SmartColumn::Threshold: {
      // The cell stays blank until thresholds are loaded, or if the attribute has no threshold
      // entry; a threshold of 0 prints as 0.
      const uint8_t* t = view.thresholdsLoaded ? ThresholdOf(view, e[0]) : nullptr;
      if (!t) return;
      args.u32(t[1]);
      FormatNarrow(out, "%l", args, capacity);
      return;
    }
    case SmartColumn::Raw:
      RawText(RawValue(e), out, capacity);
      return;
  }
}

const char* SmartColumnTitle(SmartColumn column) {
  // In the order of SmartColumn, whose value is the index; a new column needs an entry here and in
  // kWidths.
  static constexpr const char* kTitles[kSmartColumns] = {"ID", "Name", "Curr", "Worst", "Thresh", "Raw (hex)"};
  return kTitles[int(column)];
}

int SmartColumnWidth(SmartColumn column) {
  static constexpr int kWidths[kSmartColumns] = {4, 28, 6, 6, 6, 20};
  return kWidths[int(column)];
}

}  // namespace zova
