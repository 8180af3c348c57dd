/*
 * Answers the commands that only a CD/DVD drive has, from the size of the disc image. The base
 * class's begin checks the CDB length, serves the shared commands and hands the rest to decode.
 * Each branch there either fills the request, through Reply or acceptBlocks, and returns true, or
 * records sense through checkCondition and returns false. Replies are built afresh for each
 * command, so nothing is cached here between commands.
 */
#include "host/scsi_cdrom.h"

#include <algorithm>

#include "host/byte_order.h"
#include "host/iso_image.h"

namespace zova {

namespace {

constexpr size_t kCapacityBytes = 8;
constexpr uint8_t kAdrPositionDataTrack = 0x14;  // ADR 1 (position), control 4 (data track)
constexpr uint8_t kTocMsf = 0x02;
constexpr uint8_t kTocFormatTracks = 0, kTocFormatSessions = 1;
constexpr uint8_t kFirstSession = 1;

// Feature codes and descriptor details of GET CONFIGURATION.
constexpr uint16_t kFeatureProfileList = 0x0000, kFeatureCore = 0x0001, kFeatureRemovable = 0x0003,
                   kFeatureRandomReadable = 0x0010, kFeatureCdRead = 0x001E, kFeatureDvdRead = 0x001F;
constexpr uint8_t kPersistent = 0x02, kCurrent = 0x01;
constexpr uint32_t kInterfaceAtapi = 2;
constexpr uint8_t kTrayEjectLock = 0x29;
constexpr uint16_t kCdBlocking = 1, kDvdBlocking = 16;
constexpr uint8_t kRequestAll = 0, kRequestCurrent = 1, kRequestOne = 2;

// Appends one 8-byte track descriptor. An MSF address uses bytes 5 to 7 and leaves byte 4 zero,
// while a block address fills bytes 4 to 7 big-endian and stops at FFFFFFFFh when it does not fit.
void AppendTrack(std::vector<uint8_t>& d, uint8_t track, uint64_t lba, bool msf) {
  uint8_t t[8] = {0, kAdrPositionDataTrack, track, 0, 0, 0, 0, 0};
  if (msf) {
    const RedBookAddress a = RedBookOf(lba);
    t[5] = a.minute;
    t[6] = a.second;
    t[7] = a.frame;
  } else {
    WriteBe32(&t[4], uint32_t(std::min<uint64_t>(lba, UINT32_MAX)));
  }
  d.insert(d.end(), t, t + 8);
}

struct Feature {
  uint16_t code;
  uint8_t flags;
  std::vector<uint8_t> body;
};

// Both read features are listed for either disc, but only the one matching the profile carries the
// current flag, so a request for current features on a CD leaves out the DVD one. The third byte
// of each profile entry marks the current profile in the same way.
std::vector<Feature> FeaturesOf(uint16_t profile) {
  const bool dvd = profile == kProfileDvdRom;
  std::vector<uint8_t> profiles = {0x00, uint8_t(kProfileDvdRom), uint8_t(dvd),  0,
                                   0x00, uint8_t(kProfileCdRom),  uint8_t(!dvd), 0};
  std::vector<uint8_t> core(8, 0);
  WriteBe32(core.data(), kInterfaceAtapi);
  std::vector<uint8_t> random(8, 0);
  WriteBe32(random.data(), kCdBlockBytes);
  WriteBe16(&random[4], dvd ? kDvdBlocking : kCdBlocking);
  return {
      {kFeatureProfileList, kPersistent | kCurrent, std::move(profiles)},
      {kFeatureCore, kPersistent | kCurrent, std::move(core)},
      {kFeatureRemovable, kPersistent | kCurrent, {kTrayEjectLock, 0, 0, 0}},
      {kFeatureRandomReadable, kCurrent, std::move(random)},
      {kFeatureCdRead, uint8_t(dvd ? 0 : kCurrent), {0, 0, 0, 0}},
      {kFeatureDvdRead, uint8_t(dvd ? kCurrent : 0), {}},
  };
}

}  // namespace

ScsiCdrom::ScsiCdrom(EmulatedDisk& disc) : ScsiTarget(disc, EmulatedDriveTexts("ZOVA EMULATED CD-ROM", disc.path())) {}

bool ScsiCdrom::decode(std::span<const uint8_t> cdb, ScsiRequest& out) {
  switch (cdb[0]) {
    case kScsiReadCapacity10: {
      std::vector<uint8_t> d(kCapacityBytes, 0);
      // The reply gives the last block's address, not the count: a disc of 1000 blocks reports
      // 999.
      WriteBe32(&d[0], uint32_t(std::min<uint64_t>(medium().totalSectors() - 1, UINT32_MAX)));
      WriteBe32(&d[4], blockSize());
      Reply(std::move(d), kCapacityBytes, out);
      return true;
    }
    // The fixed offsets below are in range because begin has refused a CDB shorter than its opcode
    // group. READ (10) has a 16-bit count at byte 7, READ (12) a 32-bit one at byte 6.
    case kScsiRead10:
      return acceptBlocks(ReadBe32(&cdb[2]), ReadBe16(&cdb[7]), false, out);
    case kScsiRead12:
      return acceptBlocks(ReadBe32(&cdb[2]), ReadBe32(&cdb[6]), false, out);
    case kScsiReadToc:
      return readToc(cdb, out);
    case kScsiGetConfiguration:
      return getConfiguration(cdb, out);
    default:
      return checkCondition(kSenseIllegalRequest, kAscInvalidOpcode);
  }
}

// One data track from block 0 and the lead-out at the end of the image.
bool ScsiCdrom::readToc(std::span<const uint8_t> cdb, ScsiRequest& out) {
  const bool msf = cdb[1] & kTocMsf;
  uint8_t format = cdb[2] & 0x0F;
  // The top two bits of the last byte count only when byte 2 gives format 0: 40h there selects
  // format 1.
  if (format == 0) format = cdb[9] >> 6;  // the older place of the format
  const uint8_t startTrack = cdb[6];
  std::vector<uint8_t> d = {0, 0, kCdFirstTrack, kCdFirstTrack};
  if (format == kTocFormatTracks) {
    // A start track up to the first gets both descriptors, the lead-out number gets the lead-out
    // alone, and other numbers are refused.
    if (startTrack > kCdFirstTrack && startTrack != kCdLeadOutTrack)
      return checkCondition(kSenseIllegalRequest, kAscInvalidField);
    if (startTrack <= kCdFirstTrack) AppendTrack(d, kCdFirstTrack, 0, msf);
    AppendTrack(d, kCdLeadOutTrack, medium().totalSectors(), msf);
  } else if (format == kTocFormatSessions) {
    // In this format the two header bytes hold session numbers instead of track numbers.
    d[2] = d[3] = kFirstSession;
    AppendTrack(d, kCdFirstTrack, 0, msf);
  } else {
    return checkCondition(kSenseIllegalRequest, kAscInvalidField);
  }
  // The length leaves out its own two bytes: two descriptors make 4 + 16 = 20 bytes and give 18.
  // It is written before Reply cuts the data, so a short allocation still shows the full length.
  WriteBe16(d.data(), uint16_t(d.size() - 2));
  Reply(std::move(d), ReadBe16(&cdb[7]), out);
  return true;
}

bool ScsiCdrom::getConfiguration(std::span<const uint8_t> cdb, ScsiRequest& out) {
  const uint8_t request = cdb[1] & 0x03;
  const uint16_t startFeature = ReadBe16(&cdb[2]);
  if (request > kRequestOne) return checkCondition(kSenseIllegalRequest, kAscInvalidField);
  const uint16_t profile = DiscProfileOf(medium().totalSectors());
  std::vector<uint8_t> d(8, 0);
  WriteBe16(&d[6], profile);
  for (const Feature& f : FeaturesOf(profile)) {
    // A request for one feature needs an exact code match; the other two kinds take codes from the
    // start feature upwards.
    const bool wanted = request == kRequestOne
                            ? f.code == startFeature
                            : f.code >= startFeature &&
                                  (request == kRequestAll || (request == kRequestCurrent && (f.flags & kCurrent)));
    if (!wanted) continue;
    d.push_back(uint8_t(f.code >> 8));
    d.push_back(uint8_t(f.code));
    d.push_back(f.flags);
    // The length field is one byte, so a feature body must stay below 256 bytes.
    d.push_back(uint8_t(f.body.size()));
    d.insert(d.end(), f.body.begin(), f.body.end());
  }
  // Leaves out its own four bytes, so a reply in which no feature matched is the 8-byte header
  // with length 4.
  WriteBe32(d.data(), uint32_t(d.size() - 4));
  Reply(std::move(d), ReadBe16(&cdb[7]), out);
  return true;
}

}  // namespace zova
