/*
 * Reads one disk image and one CD image through several access paths of an emulated machine and
 * expects the same bytes from each path to an image. Both tests walk a table: a row becomes a
 * device descriptor, its options are adjusted, and the device opened from it is read to the end in
 * pieces. The second test puts faulty sectors behind the disk paths and checks the raw status
 * codes as well as the sectors the engine fills.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/endian.h"
#include "device/aspi_backend.h"
#include "device/ata_commands.h"
#include "device/bios_backend.h"
#include "device/device.h"
#include "device/dispatch.h"
#include "device/dma_prd.h"
#include "device/enumerate.h"
#include "device/hardware_test_machine.h"
#include "device/run_guarded.h"
#include "device/test_open_device.h"
#include "device/transfer.h"
#include "device/transfer_size.h"
#include "host/storage_hardware.h"
#include "host/test_temp_folder.h"

namespace zova {
namespace {

using test::HardwareMachine;
using test::TempFolder;

constexpr int kDriveD = 3;
// 300000 is 585 sectors and 480 bytes, so most piece boundaries fall inside a sector and the
// engine has to join partial sectors.
constexpr uint32_t kPiece = 300000;  // not a sector multiple

using test::DevicePtr;
using test::ReadWholeDevice;

// The last piece is cut to what is left of the device. A failed piece is reported with its byte
// offset and the loop goes on, so one run shows every bad piece.
std::vector<uint8_t> ReadAll(DeviceObject& device) {
  const int64_t size = DevSizeBytes(device);
  std::vector<uint8_t> out(size_t(size), 0xEE);
  for (int64_t at = 0; at < size; at += kPiece) {
    const uint32_t n = uint32_t(std::min<int64_t>(kPiece, size - at));
    uint32_t done = 0;
    EXPECT_EQ(DevReadWrite(device, out.data() + at, n, at, &done, kIoNone, 0), kDevOk) << at;
    EXPECT_EQ(done, n) << at;
  }
  return out;
}

bool Listed(DevInterface interface, int32_t unit) {
  std::vector<int32_t> units(kDevMaxUnits);
  int32_t defaultUnit = -1;
  const int n = DevEnumUnits(interface, units.data(), &defaultUnit);
  // Only the first n entries were filled in; the rest of the vector is still zero and would make
  // unit 0 look listed.
  return std::find(units.begin(), units.begin() + n, unit) != units.begin() + n;
}

class Backends : public ::testing::Test {
 protected:
  void SetUp() override {
    disk = folder.Unpack("local/fat16.img.xz", "disk.img");
    iso = folder.Unpack("local/hfsplus-hybrid-apm2048.iso.xz", "cd.iso");
    ASSERT_FALSE(disk.empty());
    ASSERT_FALSE(iso.empty());
    diskBytes = test::ReadBytes(disk);
    isoBytes = test::ReadBytes(iso);
  }
  // The same image serves as the fixed disk and the SCSI disk, and drive D covers it from sector 0
  // to its end, so a sector number means the same place on every path. A fault map goes behind
  // both disks but not the CD.
  std::vector<std::string> Options(const std::string& faults = "") {
    std::string spec = disk.string();
    if (!faults.empty()) {
      folder.Write("faults.txt", faults);
      spec += ",faults=" + (folder / "faults.txt").string();
    }
    const std::string sectors = std::to_string(diskBytes.size() / 512);
    const std::string scsi = faults.empty() ? disk.string() : disk.string() + ",faults=" + (folder / "faults.txt").string();
    return {"--disk", spec, "--cdrom", iso.string(), "--scsi", scsi, "--drive", "D=0@0+" + sectors};
  }

  TempFolder folder;
  std::filesystem::path disk, iso;
  std::vector<uint8_t> diskBytes, isoBytes;
};

struct Way {
  const char* name;
  DevInterface interface;
  // Picks the method within the interface: for DOS, 0 gives int 25h and 1 gives function 7305h.
  int32_t choice;
  int32_t unit;  // -1: the first CD drive letter
  DevAccessMethod method;
  bool dma;
  bool cd;
};

// One fixture image through every back end the machine has: the bytes of
// the whole device must be the image's.
TEST_F(Backends, EveryBackEndReadsTheSameBytes) {
  HardwareMachine m(Options());
  ASSERT_TRUE(m.ok());
  // The CD's drive number is asked of the machine, since the table cannot know it beforehand.
  const int cdDrive = CdromDriveNumbers(m.options()).at(0);
  const Way ways[] = {
      {"BIOS", DevInterface::Bios, 1, 0x80, DevAccessMethod::BiosExtended, false, false},
      {"ATA PIO", DevInterface::Ata, 0, 0, DevAccessMethod::AtaDirect, false, false},
      {"ATA DMA", DevInterface::Ata, 0, 0, DevAccessMethod::AtaDirect, true, false},
      {"int 25h", DevInterface::Dos, 0, kDriveD, DevAccessMethod::DosAbsolute, false, false},
      {"7305h", DevInterface::Dos, 1, kDriveD, DevAccessMethod::DosFat32, false, false},
      {"ASPI", DevInterface::Aspi, kAccessChoiceAuto, 0, DevAccessMethod::Aspi, false, false},
      {"ATAPI", DevInterface::Ata, kAccessChoiceAuto, 1, DevAccessMethod::AtapiDirect, false, true},
      {"MSCDEX", DevInterface::Dos, kAccessChoiceAuto, -1, DevAccessMethod::Mscdex, false, true},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    const int32_t unit = w.unit < 0 ? cdDrive : w.unit;
    EXPECT_TRUE(Listed(w.interface, unit));
    DeviceDescriptor d;
    ASSERT_TRUE(DevDescribeUnit(d, w.interface, w.choice, unit, kDevFlagDefaults));
    EXPECT_EQ(d.accessMethod, w.method);
    if (w.dma) {
      // DMA must already be on in the default description; the test does not switch it on itself.
      EXPECT_TRUE(d.options & kDevOptionDma);
      // A DMA request never asks for more than the tables cover.
      EXPECT_EQ(DescTransferLimitSectors(d, 100000), DmaState().totalBytes / 512);
    } else {
      // Without this the PIO row could run over DMA and test the same path twice. It has to happen
      // before the device is opened from the descriptor.
      d.options &= uint16_t(~kDevOptionDma);
    }
    const std::vector<uint8_t>& expected = w.cd ? isoBytes : diskBytes;
    EXPECT_EQ(d.geometry.bytesPerSector, w.cd ? 2048u : 512u);
    DevicePtr dev(DevOpen(d));
    ASSERT_TRUE(dev);
    ASSERT_EQ(DevSizeBytes(*dev), int64_t(expected.size()));
    EXPECT_TRUE(ReadAll(*dev) == expected);
  }
}

// Compares the sector as 128 little-endian words, so the pattern must repeat from the sector's
// first byte.
bool Filled(const uint8_t* p, uint32_t pattern) {
  for (uint32_t i = 0; i < 512; i += 4)
    if (LoadLe32(p + i) != pattern) return false;
  return true;
}

// The sectors that differ from the image, as "first+count" runs, and whether
// each holds the bad-sector filler.
std::string BadRuns(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  std::string t;
  int64_t runStart = -1;
  // Runs one step past the last sector, where differs is false before memcmp is reached, so a run
  // that touches the end of the image is closed too.
  for (size_t s = 0; s <= want.size() / 512; ++s) {
    const bool differs = s < want.size() / 512 && std::memcmp(got.data() + s * 512, want.data() + s * 512, 512) != 0;
    if (differs && runStart < 0) runStart = int64_t(s);
    // Each differing sector without the filler adds a mark ahead of its run's text, so a sector
    // with wrong data can never match an expected string of plain runs.
    if (differs && !Filled(got.data() + s * 512, kBadFillerDefault)) t += "?";
    if (!differs && runStart >= 0) {
      t += std::to_string(runStart) + "+" + std::to_string(int64_t(s) - runStart) + " ";
      runStart = -1;
    }
  }
  return t;
}

struct FaultWay {
  const char* name;
  DevInterface interface;
  int32_t choice;
  int32_t unit;
  bool dma;
  DevStatus unc;   // what this interface reports for an uncorrectable sector
  DevStatus idnf;  // and for a sector it cannot find
};

// One fault map behind every interface: each reports its own codes, and the
// engine's error policy fills exactly the faulted sectors whatever they are.
TEST_F(Backends, FaultsGiveEachInterfaceItsCodesAndTheSameFilledSectors) {
  HardwareMachine m(Options("3000 1 unc\n5000 2 idnf\n"));
  ASSERT_TRUE(m.ok());
  // The int 25h codes carry the BIOS status in their high byte: 0x1004 holds 0x10 and 0x0408 holds
  // 0x04. ASPI gives one code for both faults.
  const FaultWay ways[] = {
      {"BIOS", DevInterface::Bios, 1, 0x80, false, 0x10, 0x04},
      {"ATA PIO", DevInterface::Ata, 0, 0, false, kAtaUncorrectable, kAtaNotFound},
      {"ATA DMA", DevInterface::Ata, 0, 0, true, kAtaUncorrectable, kAtaNotFound},
      {"int 25h", DevInterface::Dos, 0, kDriveD, false, 0x1004, 0x0408},
      {"7305h", DevInterface::Dos, 1, kDriveD, false, 23, 27},
      {"ASPI", DevInterface::Aspi, kAccessChoiceAuto, 0, false, kAspiScsiError, kAspiScsiError},
  };
  for (const FaultWay& w : ways) {
    SCOPED_TRACE(w.name);
    DeviceDescriptor d;
    ASSERT_TRUE(DevDescribeUnit(d, w.interface, w.choice, w.unit, kDevFlagDefaults));
    if (!w.dma) {
      d.options &= uint16_t(~kDevOptionDma);
    }
    d.ioParams.retries = 1;
    d.ioParams.seekRetries = 1;
    // The check of the runs looks for this filler in the failed sectors, so it is set before the
    // device is opened.
    d.ioParams.badFillerOn = 1;
    std::vector<uint8_t> sector(512);
    DevErrorClass errorClass = DevErrorClass::IoError;
    // These calls go to the back end directly, so the codes arrive before the engine's error
    // policy acts. 5001 is the second sector of its fault, and 4999, just before it, must still
    // read well after two failures.
    EXPECT_EQ(DevBackendIo(kDevOpRead, d, 0, 3000, 1, 512, sector.data(), errorClass), w.unc);
    EXPECT_EQ(DevBackendIo(kDevOpRead, d, 0, 5001, 1, 512, sector.data(), errorClass), w.idnf);
    EXPECT_EQ(DevBackendIo(kDevOpRead, d, 0, 4999, 1, 512, sector.data(), errorClass), kDevOk);

    DevicePtr dev(DevOpen(d));
    ASSERT_TRUE(dev);
    DevStatus first = kDevOk;
    const std::vector<uint8_t> got = ReadWholeDevice(*dev, diskBytes.size(), kPiece, first);
    // Sector 3000 comes before 5000, so the first error met is the uncorrectable one.
    EXPECT_EQ(first, w.unc);
    EXPECT_EQ(BadRuns(got, diskBytes), "3000+1 5000+2 ");
  }
}

}  // namespace
}  // namespace zova
