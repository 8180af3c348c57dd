// The RAID calculation's outside input from random bytes: a "[raidscan]"
// section read over a calculation view of two to seven members, whose
// parameters then either prepare a table within its limits or are refused,
// and, when prepared, a block of the remaining bytes scored and ranked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/mem.h"
#include "base/text_reader.h"
#include "fuzz/fuzz_input.h"
#include "scan/raid_scan_module.h"

namespace {

constexpr uint32_t kLineLimit = 300;
constexpr int32_t kViewStripe = 16;  // sectors
constexpr uint32_t kBuffer = 1 << 16;
constexpr int64_t kTableLimit = 1 << 14;  // larger tables are valid but slow to fuzz

// Builds a stripe set whose members exist only as descriptors of 65536 sectors each. From four
// members up the last one is a NULL member; sets of two or three have none. The device spans all
// members together, 327680 sectors for five.
std::unique_ptr<zova::DeviceObject> View(int32_t members) {
  auto device = std::make_unique<zova::DeviceObject>();
  zova::RaidSet& set = device->raidSet;
  zova::RaidSetInit(set);
  set.type = zova::RaidType::Stripe;
  set.flags = zova::kRaidCalculated;
  set.stripe = kViewStripe;
  for (int32_t i = 0; i < members; ++i) {
    zova::DeviceListEntry e;
    e.descriptor.isNullMember = i == members - 1 && members > 3;
    e.descriptor.geometry.bytesPerSector = 512;
    e.descriptor.geometry.totalSectors = 1 << 16;
    e.size = 1 << 16;
    set.members.push_back(e);
  }
  // The entry point dereferences calcParams after the section is loaded, so it has to exist
  // beforehand.
  set.calcParams = std::make_unique<zova::RaidCalcParams>();
  device->geometry.bytesPerSector = 512;
  device->geometry.totalSectors = int64_t(members) << 16;
  return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zova::fuzz::Input in(data, size);
  // Gives 2 to 7 members; a byte of 11 gives 7.
  const int32_t members = 2 + in.Byte() % 6;
  const std::string body = "[raidscan]\r\n" + in.Text(1 << 14);
  std::vector<char> text(body.begin(), body.end());
  text.push_back(0);
  std::vector<char> line(kLineLimit + 1, 0);
  std::unique_ptr<zova::DeviceObject> device = View(members);
  zova::DeviceScanState* state = zova::DeviceScanStateCreate(device.get());
  state->run.scanBuffer = static_cast<uint8_t*>(zova::MemAlloc(kBuffer));
  state->run.scanBufferSize = kBuffer;
  auto* module = static_cast<zova::RaidScanModule*>(zova::MakeRaidScanModule(*state));
  zova::TextReader reader{};
  if (!zova::TextReaderInit(&reader, false, 0, 0, '[', kLineLimit, int64_t(body.size()), text.data())) std::abort();
  // LoadSection has no reader argument and takes it from the state. The pointer is cleared before
  // the local reader is closed, so the state does not keep it.
  state->logReader = &reader;
  if (!module->LoadSection(line.data(), 0)) std::abort();
  state->logReader = nullptr;
  zova::TextReaderClose(&reader);
  // What the preparation will search: the record, or the defaults without one.
  zova::RaidCalcParams settled = *device->raidSet.calcParams;
  if (settled.disks < 1) zova::RaidCalcParamsDefaults(settled, members, 512);
  // The axes are computed only for parameters that settled as Ok, and Prepare runs only when their
  // table is within the limit.
  const bool searchable = zova::RaidCalcSettleParams(settled, {members, 512, 0x100000, true}) ==
                              zova::RaidCalcCheck::Ok &&
                          zova::RaidCalcAxesOf(settled, members, 512).t <= kTableLimit;
  if (searchable && module->Prepare()) {
    const zova::RaidCalcSpace& s = module->calc.space;
    // The table must hold one configuration for each step of the t axis plus one for each group.
    if (int64_t(s.configs.size()) != s.axes.t + s.groups || s.n > zova::kRaidCalcMaxDisks) std::abort();
    // A fixed order has only order 0 to look at. Each entry is a member index or -1, so five
    // members allow -1 to 4.
    for (int64_t o = 0; o < (s.fixedOrder ? 1 : s.axes.no); ++o)
      for (int32_t p = 0; p < s.n; ++p) {
        const int32_t member = zova::RaidCalcOrderEntry(s, int32_t(o), p);
        if (member < -1 || member >= members) std::abort();
      }
    // The request is limited to the scan buffer's size because the copy below has no bound of its
    // own.
    const std::string bytes = in.Text(kBuffer);
    std::copy(bytes.begin(), bytes.end(), state->run.scanBuffer);
    state->run.bufferFilled = uint32_t(bytes.size());
    // The block starts on a stripe boundary of the view: a word of 3 gives sector 48.
    module->ProcessBlock(zova::ScanBufferBlock(*state, uint32_t(bytes.size()), 0, int64_t(in.Word()) * kViewStripe, 0));
    module->EnsureCalculated(false, nullptr);
    char16_t cell[64];
    for (int32_t i = 0; i < module->resultCount; ++i) {
      module->FormatColumn(module->resultItems[i], 8, cell, 64);
      module->FormatItemName(i, cell, true, 64);
      zova::RaidSet built;
      // Only a set that was really built has its device list released.
      if (zova::RaidScanBuildConfigDevice(*module, i, built)) zova::DevListRelease(built);
    }
  }
  // The scan state was created on this device, so it goes while the device still exists.
  device->scanState.reset();
  return 0;
}
