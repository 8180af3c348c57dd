// RAID definitions as the "[RAID]" section of a file: every value, rotation
// and member line is read; a set that reads is written again and must read
// back to the same type, size and members, and is opened and read at its
// first and last sectors (its members are NULL members or missing files).
// The text is also read as a scan log's current-volume byte list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text_reader.h"
#include "device/conv_buffers.h"
#include "device/device.h"
#include "device/run_guarded.h"
#include "device/transfer.h"
#include "fuzz/fuzz_machine.h"
#include "raid/byte_list.h"
#include "raid/definition.h"
#include "raid/layer.h"
#include "raid/set.h"

namespace {

constexpr uint32_t kLineLimit = 1024;
constexpr uint32_t kProbeBytes = 4096;

bool Read(std::string text, zova::RaidSet& set) {
  text.push_back(0);
  std::vector<char> line(kLineLimit + 1, 0);
  zova::TextReader reader;
  if (!zova::TextReaderInit(&reader, false, 0, 0, '[', kLineLimit, int64_t(text.size() - 1), text.data()))
    return false;
  zova::RaidReadOptions o;
  o.baseFile = u"T:\\raid.ini";
  o.section = zova::kRaidSection;
  const bool ok = zova::RaidInfoRead(reader, line.data(), o, set);
  zova::TextReaderClose(&reader);
  return ok;
}

void Probe(zova::RaidSet& set) {
  zova::DeviceObject* device = zova::DevOpen(set);
  if (!device) return;
  std::vector<uint8_t> buffer(kProbeBytes);
  const int64_t size = zova::DevSizeBytes(*device);
  zova::DevOpBegin(*device);
  for (int64_t at : {int64_t(0), size - int64_t(kProbeBytes)}) {
    if (at < 0) continue;
    uint32_t done = 0;
    zova::DevReadWrite(*device, buffer.data(), kProbeBytes, at, &done, zova::kIoNone, 0);
  }
  zova::DevOpEnd(*device);
  zova::DevClose(device);
}

// The same text as the current-volume bytes of a scan log: its first line
// is the value, further lines its continuations.
void ReadByteList(std::string text) {
  text.push_back(0);
  std::vector<char> line(kLineLimit + 1, 0);
  zova::TextReader reader;
  if (!zova::TextReaderInit(&reader, false, 0, 0, '[', kLineLimit, int64_t(text.size() - 1), text.data())) return;
  zova::CurrentVolumeList list;
  if (zova::TextReaderReadLine(&reader, line.data())) zova::RaidByteListRead(&reader, line.data(), line.data(), list);
  zova::TextReaderClose(&reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zova::fuzz::DriveMachine machine("zova-raid-fuzz");
  static const bool started = [] {
    zova::ConvBuffersCreate();
    zova::RaidLayerInit();
    return true;
  }();
  (void)started;
  ReadByteList(std::string(reinterpret_cast<const char*>(data), size));
  zova::RaidSet set;
  if (!Read("[RAID]\r\n" + std::string(reinterpret_cast<const char*>(data), size), set)) return 0;
  if (set.totalSectors > 0) {
    const std::string text = zova::RaidInfoToText(set, false);
    zova::RaidSet again;
    if (text.empty() || !Read("[RAID]\r\n" + text, again)) std::abort();
    if (again.type != set.type || again.totalSectors != set.totalSectors ||
        again.MemberCount() != set.MemberCount() || again.delay != set.delay)
      std::abort();
    zova::DevListRelease(again);
  }
  Probe(set);
  zova::DevListRelease(set);
  return 0;
}
