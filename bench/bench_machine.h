#pragma once
// The emulated machine a benchmark reads through: made from the words of a
// command line, with its disks attached, the DPMI unit and the conventional
// buffers ready, as the program has them when it starts.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/device.h"
#include "host/machine.h"

namespace zova {

constexpr uint8_t kBenchFirstDisk = 0x80;

class BenchMachine {
 public:
  explicit BenchMachine(const std::vector<std::string>& words);
  ~BenchMachine();
  BenchMachine(const BenchMachine&) = delete;
  BenchMachine& operator=(const BenchMachine&) = delete;

  bool ok() const { return machine_ != nullptr; }
  // Why the machine could not be made; empty when it was.
  const std::string& error() const { return error_; }

 private:
  std::unique_ptr<Machine> machine_;
  std::string error_;
};

// The command line of a machine with image as its first hard disk.
std::vector<std::string> BenchDiskWords(const std::string& image);

// A BIOS disk through the extensions, opened afresh so that a pass starts
// with an empty sector cache; nullptr when the drive does not answer.
DeviceObject* BenchOpenBiosDisk(uint8_t drive = kBenchFirstDisk);

class DeviceScanState;

// A scan state over the whole device as a run of the Full Scan window sets it
// up: the range, the read block and its overlap, the buffer and the pass
// geometry (linear or jumping), reading on.
DeviceScanState* BenchScanStateOver(DeviceObject* device, uint32_t blockBytes, uint32_t overlapBytes, bool linear);

}  // namespace zova
