/*
 * Tests the bytes at a signature hit and answers with a type, a size code and a reliability flag,
 * or with a rejection. RawFormatCheck wraps the bytes in a bounded view and passes them to one
 * format's check, which may also narrow a general type to a specific one, such as an OLE2 file to
 * a Word document. RawPostPass works later on the lists of found files and joins what single hits
 * could not settle: OLE2 headers with their directory roots, and zip-based files with their end
 * records. The two share the type table in DeviceScanState, and some size codes written by the
 * checks carry a meaning that RawPostPass relies on.
 */
#include "scan/raw/raw_format_checks.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "scan/raw/raw_types.h"
#include "scan/scan_state.h"

namespace zova {
namespace {

// These values index the type table, and the order matters from kDoc on: an OLE2 kind from 2 to 7
// maps to kDoc + kind - 2, so 87 to 92, just short of kCdocR at 93.
enum : int32_t {
  kXml = 11, kExeDos = 15, kExeWin = 16, kJpeg = 18, kWav = 19, k7z = 23, kMp3 = 26, kAvi = 27, kDocMinus = 32,
  kTar = 40, kIso = 45, kDocxMinus = 46, kVhdMarker = 75, kVhd = 76, kBmp = 80, kMts = 81, kMtsB = 82, kDjvu = 83,
  kDocx = 84, kPptx = 85, kXlsx = 86, kDoc = 87, kCdocR = 93, kMpegA = 94, kMpegB = 95, kMpegC = 96, kDll = 73,
  kWinPe = 74, kJpegB = 102, kMp3B = 103,
};

constexpr int64_t kMpegSearch = 2048;

// A view that does not own its bytes. The readers give 0 outside the range, so a check that must
// tell a stored zero from absent data has to call Has as well.
struct In {
  const uint8_t* p;
  int64_t n;
  bool Has(int64_t offset, int64_t length) const { return offset >= 0 && length >= 0 && offset + length <= n; }
  uint8_t U8(int64_t o) const { return Has(o, 1) ? p[o] : 0; }
  uint16_t Le16(int64_t o) const { return Has(o, 2) ? LoadLe16(p + o) : 0; }
  uint32_t Le32(int64_t o) const { return Has(o, 4) ? LoadLe32(p + o) : 0; }
  uint64_t Le64(int64_t o) const { return Has(o, 8) ? LoadLe64(p + o) : 0; }
  uint16_t Be16(int64_t o) const { return Has(o, 2) ? LoadBe16(p + o) : 0; }
  uint32_t Be32(int64_t o) const { return Has(o, 4) ? LoadBe32(p + o) : 0; }
  uint64_t Be64(int64_t o) const { return Has(o, 8) ? LoadBe64(p + o) : 0; }
  bool Equals(int64_t o, const void* bytes, int64_t length) const {
    return Has(o, length) && std::memcmp(p + o, bytes, size_t(length)) == 0;
  }
};

// The code of a size read from a header: unknown when it is not positive or
// would reach past the device's end.
uint32_t SizeCode(const DeviceScanState& state, int64_t position, __int128 size) {
  // With 3500 device bytes and position 1000, a size of 3000 exceeds the 2500 left and gives 0. A
  // device size of 0 or less skips that test. Callers add in 128 bits, so their sums cannot wrap
  // before they are judged here.
  if (size <= 0) return 0;
  if (state.deviceBytes > 0 && size > __int128(state.deviceBytes) - position) return 0;
  if (size > INT64_MAX) return 0;
  return RawSizeEncode(int64_t(size));
}

RawCheck Reject() { return RawCheck(); }

RawCheck Mts(const In& d, RawCheck r) {
  r.sizeCode = (d.Be32(0) >> 2) & kRawSizeMask;
  return r;
}

RawCheck MpegA(const In& d, RawCheck r) {
  // Either low bit of byte 11 announces a 64-byte table after the 12-byte sequence header, so the
  // scan starts at 76. A second table needs no case of its own, because the scan moves byte by
  // byte to the next start code.
  int64_t from = (d.U8(11) & 3) ? 76 : 12;
  if ((from == 76 && d.n <= 76) || (from == 12 && d.n < 12)) return Reject();
  const int64_t to = std::min(d.n, from + kMpegSearch);
  for (int64_t i = from; i + 4 <= to;) {
    if (d.p[i] == 0 && d.p[i + 1] == 0 && d.p[i + 2] == 1) {
      const uint8_t code = d.p[i + 3];
      // The 23 low bits of the group's time code become the size code, so this is no length. A
      // time code of zero is rejected.
      if (code == 0xB8) {
        if (!d.Has(i + 4, 3)) return Reject();
        r.sizeCode = (uint32_t(d.p[i + 4] & 0x7F) << 16) | (uint32_t(d.p[i + 5]) << 8) | d.p[i + 6];
        return r.sizeCode ? r : Reject();
      }
      // An extension is stepped over by 8 bytes and the byte scan goes on from there, so longer
      // extensions pass too. Other start codes before the group header reject the hit.
      if (code == 0xB5 && i + 8 <= to) {
        i += 8;
        continue;
      }
      return Reject();
    }
    ++i;
  }
  return Reject();
}

RawCheck MpegPack(const In& d, RawCheck r, bool c) {
  // The low three bits of byte 13 count stuffing bytes: 0xFB gives 3, so the next start code is
  // expected at 17. Unlike in MpegA, it must stand exactly there.
  const int64_t from = c ? 14 + (d.U8(13) & 7) : 12;
  const int64_t to = std::min(d.n, from + kMpegSearch);
  for (int64_t i = from; i + 4 <= to;) {
    if (d.p[i] != 0 || d.p[i + 1] != 0 || d.p[i + 2] != 1) return Reject();
    const uint8_t code = d.p[i + 3];
    if (code == 0xBB) {
      if (c)
        r.sizeCode = (d.Be32(4) & kRawSizeMask) | ((d.U8(8) >> 6) & 3);
      else
        r.sizeCode = d.Be32(4) & 0x0FFFFFFF;
      return r.sizeCode ? r : Reject();
    }
    if (code == 0xBE && i + 8 <= to) {
      // The length excludes the 6 bytes before it, so a padding packet of length 10 advances by
      // 16. One that is empty or leaves the search window rejects the hit.
      const uint16_t length = d.Be16(i + 4);
      if (length == 0 || i + 6 + length > to) return Reject();
      i += 6 + length;
      continue;
    }
    return Reject();
  }
  return Reject();
}

RawCheck Id3(const In& d, RawCheck r) {
  if (d.n < 12) return Reject();
  const uint8_t major = d.p[3];
  // Bytes 6 to 9 hold the tag size with seven bits each, so a set top bit is invalid. Requiring
  // byte 6 to be zero limits the tag to less than 2 MiB.
  if (major < 1 || major > 4 || d.p[4] >= 0x80 || d.p[6] != 0 || d.p[7] >= 0x80 || d.p[8] >= 0x80 || d.p[9] >= 0x80)
    return Reject();
  // The first byte after the 10-byte header must be a plausible frame letter, or the start of a
  // Layer III frame. Whichever it is sets the reliability anew, over the table's default.
  const uint8_t b = d.p[10];
  if (b >= 'A' && b <= 'W') {
    r.reliable = b == 'T';
    return r;
  }
  if (b == 0xFF && (d.p[11] & 0xF6) == 0xF2) {
    r.reliable = true;
    return r;
  }
  return Reject();
}

// Layer III bit rates in kbit/s by index; 0 and 15 are no rate.
constexpr int32_t kMpeg1Rates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr int32_t kMpeg2Rates[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
constexpr int32_t kSampleRates[4] = {44100, 48000, 32000, 0};

// A frame's length in bytes, or 0. Version bits (byte 1, bits 4-3): 3 MPEG-1,
// 2 MPEG-2, 0 MPEG-2.5 (half the MPEG-2 sample rates).
int32_t Mp3FrameLength(const uint8_t* f) {
  const int32_t version = (f[1] >> 3) & 3;
  const bool mpeg1 = version == 3;
  const int32_t rate = (mpeg1 ? kMpeg1Rates : kMpeg2Rates)[f[2] >> 4];
  int32_t sample = kSampleRates[(f[2] >> 2) & 3];
  // Must come before the division below. As an example, the bytes FF FB 90 mean 128 kbit/s at
  // 44100 Hz: 144 * 128 * 1000 / 44100 = 417, and a set padding bit makes it 418.
  if (rate == 0 || sample == 0) return 0;
  if (version == 2) sample /= 2;
  if (version == 0) sample /= 4;
  const int32_t perFrame = mpeg1 ? 144 : 72;
  return perFrame * rate * 1000 / sample + ((f[2] >> 1) & 1);
}

// Follows the chain of frames by their computed lengths and adds them up. A chain that ends at its
// first frame by one of the content tests leaves the total at 0 and is rejected.
RawCheck Mp3Frames(const In& d, RawCheck r) {
  int64_t at = 0, total = 0;
  bool first = true;
  r.reliable = false;
  while (d.Has(at, 4)) {
    const uint8_t* f = d.p + at;
    const int32_t length = Mp3FrameLength(f);
    if (length <= 4) break;
    bool last = false;
    if (d.Has(at, 16)) {
      bool zero = false;
      // Looks at the five 16-bit words from offset 6 to 15. A frame with no zero word among them
      // ends the chain and is counted only when frames came before it.
      for (int32_t w = 6; w + 2 <= 16; w += 2) zero = zero || LoadLe16(f + w) == 0;
      if (!zero) {
        if (total > 0) total += length;
        break;
      }
    }
    // The next frame must repeat this one's first two bytes. The hit becomes reliable only from
    // the second frame on, that is, when a third header matches too.
    if (d.Has(at, length + 2)) {
      if (f[length] != f[0] || f[length + 1] != f[1]) last = true;
      else if (!first) r.reliable = true;
    } else if (d.Has(at, length + 1) && f[length] != f[0]) {
      last = true;
    }
    if (last) {
      if (total > 0) total += length;
      break;
    }
    total += length;
    first = false;
    // The sum stops at the first 512-byte boundary: frames of 384 bytes stop after the fourth, at
    // 1536. It also stops when the next header's third byte is not at hand.
    if (total % 512 == 0 || !d.Has(at, length + 3)) break;
    at += length;
  }
  if (total <= 0 || total > kRawSizeMask) return Reject();
  r.sizeCode = uint32_t(total);
  return r;
}

bool JpegIdentified(const In& d) {
  return d.Equals(6, "JFIF\0", 5) || d.Equals(6, "Exif\0", 5) || d.Equals(6, "SPIFF\0", 6);
}

RawCheck Jpeg(const In& d, RawCheck r) {
  if (d.n < 4) return Reject();
  const uint8_t marker = d.p[3];
  // Restart, start-of-image and end-of-image markers cannot open the first segment, nor can codes
  // below 0xC0.
  if (marker < 0xC0 || (marker >= 0xD0 && marker <= 0xD9)) return Reject();
  const bool segmentChecked = ((marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                                marker != 0xCC) ||
                               (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE);
  if (segmentChecked && !JpegIdentified(d)) {
    // The length counts its own two bytes, so a segment of length 16 puts the next marker at 20.
    // Both marker bytes must be at hand, so a segment that runs past the data is rejected unless
    // its identifier was recognised.
    const int64_t length = d.Be16(4);
    if (!d.Has(4, 2) || 4 + length > d.n - 2 || d.p[4 + length] != 0xFF || d.p[4 + length + 1] == 0xFF)
      return Reject();
  }
  if (marker < 0xE0 || marker > 0xEF) r.type = kJpegB;
  return r;
}

// Walks the zip's local headers until an entry name reveals the kind of document. When none does,
// the general type stays and the hit is still accepted.
RawCheck DocxMinus(const In& d, RawCheck r) {
  int64_t at = 0;
  while (d.n - at > 32) {
    const int64_t nameLength = d.Le16(at + 26), extra = d.Le16(at + 28);
    const int64_t name = at + 30;
    // The separator after the prefix is required: "word/document.xml" matches, "words.txt" does
    // not.
    auto starts = [&](const char* prefix, int64_t k) {
      return nameLength > k && d.Has(name, k + 1) && std::memcmp(d.p + name, prefix, size_t(k)) == 0 &&
             (d.p[name + k] == '/' || d.p[name + k] == '\\');
    };
    if (d.n - at > 34 && starts("word", 4)) return r.type = kDocx, r;
    if (starts("ppt", 3)) return r.type = kPptx, r;
    if (starts("xl", 2)) return r.type = kXlsx, r;
    const int64_t compressed = d.Le32(at + 18);
    if (compressed >= d.n - at) break;
    int64_t next = at + 30 + nameLength + extra + compressed;
    if (next >= d.n - 4) break;
    // The search visits multiples of 4 only, so 61 becomes 64. Because it looks for the signature,
    // it also gets past entry data whose compressed size is stored as 0.
    next = (next + 3) / 4 * 4;
    while (next + 4 <= d.n && !d.Equals(next, "PK\x03\x04", 4)) next += 4;
    if (next + 4 > d.n) break;
    at = next;
  }
  return r;
}

// The OLE2 directory walk from a root entry; kind 1 when no stream names one.
int32_t OleWalk(const In& d, int64_t at) {
  struct Name {
    const char* text;
    int32_t bytes;
    int32_t kind;
  };
  // Names are UTF-16 and compared over the given byte count. Counts that include the terminator
  // demand the whole name, while "PowerPoint" and "Workspace" match as prefixes.
  static const Name kNames[] = {
      {"W\0o\0r\0d\0D\0o\0c\0u\0m\0e\0n\0t\0\0\0", 26, 2}, {"W\0o\0r\0k\0b\0o\0o\0k\0\0\0", 18, 3},
      {"B\0o\0o\0k\0\0\0", 10, 3},  {"P\0o\0w\0e\0r\0P\0o\0i\0n\0t\0", 20, 4},
      {"W\0o\0r\0k\0s\0p\0a\0c\0e\0", 18, 6},
  };
  constexpr int32_t kEntry = 128;
  int32_t numbered = 0, invalid = 0;
  for (; d.n - at > 256; at += kEntry) {
    for (const Name& n : kNames)
      if (d.Equals(at, n.text, n.bytes)) return n.kind;
    if (d.Le16(at) == 0x4840) return 5;
    // Entries named "1", "2" and "3" must turn up in this order, though others may lie between
    // them. The third one decides the kind.
    bool digit = d.U8(at) == '1' + numbered && d.U8(at + 1) == 0;
    for (int32_t i = 2; digit && i < 62; ++i) digit = d.U8(at + i) == 0;
    if (digit) {
      if (++numbered == 3) return 7;
      invalid = 0;
      continue;
    }
    const uint16_t nameLength = d.Le16(at + 64);
    const bool valid = nameLength >= 1 && nameLength <= 64 && d.U8(at + 66) <= 5 && d.U8(at + 67) <= 1;
    if (valid) {
      invalid = 0;
    } else if (++invalid == 5) {
      break;
    }
  }
  return 1;
}

// The size code stored here is the distance from the header to the directory's root entry, not the
// file's length. RawPostPass adds it to the position to find the matching root.
RawCheck DocMinus(DeviceScanState& state, const In& d, int64_t position, RawCheck r) {
  const uint16_t shift = d.Le16(30);
  if (!d.Has(30, 2) || shift < 5 || shift > 24) return Reject();
  const uint64_t firstDir = d.Le32(48);
  const uint16_t major = d.Le16(26);
  __int128 size;
  // The header takes 512 bytes in the first form and a whole sector in the second. Shift 9 with
  // directory sector 10 gives 5632; shift 12 with sector 1 gives 8192 in the second form.
  if (shift <= 9 || (major <= 3 && d.Le32(40) == 0))
    size = (__int128(firstDir) << shift) + 512;
  else
    size = (__int128(firstDir) + 1) << shift;
  r.sizeCode = SizeCode(state, position, size);
  if (r.sizeCode == 0) return Reject();
  // The kind is read at once only if the directory is within the bytes at hand and starts with a
  // root entry. Otherwise the general type is kept for RawPostPass to settle.
  if (size <= d.n - 128 && d.U8(int64_t(size) + 66) == 5) {
    const int32_t kind = OleWalk(d, int64_t(size));
    if (kind >= 2 && kind <= 7) r.type = kDoc + kind - 2;
  }
  return r;
}

RawCheck SevenZip(DeviceScanState& state, const In& d, int64_t position, RawCheck r) {
  const uint64_t offset = d.Le64(12), size = d.Le64(20);
  if (offset > 0 && uint32_t(size) != 0 && (size >> 32) == 0) {
    // The offset counts from the end of the 32-byte header: offset 1000 and size 200 make 1232
    // bytes.
    const __int128 length = __int128(offset) + 32 + size;
    r.sizeCode = SizeCode(state, position, length);
  }
  return r;
}

RawCheck Tar(DeviceScanState& state, const In& d, int64_t position, RawCheck r) {
  constexpr int64_t kField = 124, kDigits = 12;
  uint64_t value = 0;
  int64_t i = 0;
  for (; i < kDigits; ++i) {
    const uint8_t c = d.U8(kField + i);
    if (c == 0 || c == ' ') break;  // the size may end with a blank as well
    if (c < '0' || c > '7') {
      value = 0;
      break;
    }
    if (value >> 60) return r;
    value = value * 8 + (c - '0');
  }
  if (i >= kDigits - 1) {
    // Header block plus data, rounded up to whole blocks: 1000 data bytes give 2023 / 512 = 3
    // blocks, or 1536. This covers the first entry only.
    const __int128 length = (__int128(value) + 1023) / 512 * 512;
    r.sizeCode = SizeCode(state, position, length);
  }
  return r;
}

RawCheck Iso(DeviceScanState& state, const In& d, int64_t position, RawCheck r) {
  const uint8_t kind = d.U8(0);
  if (kind != 1 && kind != 2) return r;
  const uint32_t blocks = d.Le32(80);
  uint32_t block = d.Le16(128);
  if (block == 0 || (block & (block - 1))) block = 2048;
  constexpr int64_t kIsoBase = 32768;
  // The descriptor lies 32768 bytes into the image, so the bound is taken from the image's start,
  // while the size counts from there too.
  r.sizeCode = SizeCode(state, position - kIsoBase, __int128(blocks) * block);
  return r;
}

RawCheck Vhd(DeviceScanState& state, const In& d, int64_t position, RawCheck r) {
  const uint64_t dataOffset = d.Be64(16);
  // All ones mark a fixed disk, whose footer follows the data. The disk's start is therefore
  // recorded at position minus current, 6000 for 10000 and 4000, and the footer itself is rejected
  // as a start.
  if (dataOffset == UINT64_MAX) {
    const uint64_t current = d.Be64(48);
    if (current <= uint64_t(position) && current < uint64_t(INT64_MAX) - 8) {
      const uint32_t code = RawSizeEncode(int64_t(current) + 8);
      if (code != 0) FoundFileLookup(state.rawTypes, kVhdMarker, code, position - int64_t(current));
    }
    return Reject();
  }
  if (dataOffset < 512 || dataOffset > 1048576) return Reject();
  // A copy of the footer at the start of a dynamic disk is followed by this header. If the data is
  // at hand and lacks it, a marker is recorded instead; if the data is too short to tell, the hit
  // is accepted.
  if (d.Has(int64_t(dataOffset), 8) && !d.Equals(int64_t(dataOffset), "cxsparse", 8)) {
    FoundFileLookup(state.rawTypes, kVhdMarker, 0, position + 8);
    return Reject();
  }
  return r;
}

RawCheck ExeDos(const In& d, RawCheck r) {
  const uint32_t header = d.Le32(60);
  if (d.Has(60, 4) && header <= uint64_t(std::max<int64_t>(0, d.n - 4)) && d.Equals(header, "PE\0\0", 4)) {
    if (!d.Has(header, 24)) {
      r.type = kWinPe;
      return r;
    }
    const uint16_t characteristics = d.Le16(header + 22);
    // The DLL bit is tested first because a DLL normally carries the executable bit as well.
    r.type = (characteristics & 0x2000) ? kDll : (characteristics & 2) ? kExeWin : kWinPe;
    return r;
  }
  if (d.Le32(2) == 0x00040000 || d.Le16(2) < 512) return r;
  return Reject();
}

bool TypeOff(const DeviceScanState& state, int32_t type) {
  return type < kRawFirstType || type >= kRawTypeSlots || state.rawTypes.types[size_t(type)].disabled;
}

}  // namespace

RawCheck RawFormatCheck(DeviceScanState& state, int32_t type, const uint8_t* data, int64_t available,
                        int64_t position) {
  if (type < kRawFirstType || type >= kRawTypeSlots || !data || available <= 0) return Reject();
  const In d{data, available};
  RawCheck r;
  r.type = type;
  r.reliable = !state.rawTypes.types[size_t(type)].notReliable;
  switch (type) {
    case kMts:
    case kMtsB: return Mts(d, r);
    case kMpegA: return MpegA(d, r);
    case kMpegB: return MpegPack(d, r, false);
    case kMpegC: return MpegPack(d, r, true);
    case kMp3: return Id3(d, r);
    case kMp3B: return Mp3Frames(d, r);
    // Checks that can change the type break out of the switch, so that the new type is tested for
    // being disabled below. The others return directly.
    case kJpeg: r = Jpeg(d, r); break;
    case kDocxMinus: r = DocxMinus(d, r); break;
    case kDocMinus: r = DocMinus(state, d, position, r); break;
    case kCdocR:
      // The size code carries the kind from the directory walk, from 1 to 7, which RawPostPass
      // reads back as a kind.
      r.sizeCode = uint32_t(OleWalk(d, 0));
      return r;
    case k7z: return SevenZip(state, d, position, r);
    case kWav:
    case kAvi: r.sizeCode = SizeCode(state, position, d.Le32(4)); return r;
    case kBmp: r.sizeCode = SizeCode(state, position, d.Le32(2)); return r;
    case kDjvu: r.sizeCode = SizeCode(state, position, __int128(d.Be32(8)) + 12); return r;
    case kTar: return Tar(state, d, position, r);
    case kIso: return Iso(state, d, position, r);
    case kVhd: return Vhd(state, d, position, r);
    case kExeDos: r = ExeDos(d, r); break;
    default: return r;
  }
  if (r.type >= 0 && TypeOff(state, r.type)) return Reject();
  return r;
}

void RawPostPass(DeviceScanState& state) {
  RawTypeTable& table = state.rawTypes;
  const uint64_t entries = table.foundFiles + table.auxiliaryCount;
  // Nothing was added since the last pass. The mark is set again at the end, after this pass has
  // changed the counts itself.
  if (entries == table.postPassMark) return;
  const int32_t count = std::min(table.typeCount, kRawTypeSlots);
  for (int32_t n = kRawFirstFileType; n < count; ++n) {
    RawFileType& t = table.types[size_t(n)];
    if (t.endMarkerType) continue;
    if (n == kDocMinus && !table.types[kCdocR].found.empty()) {
      const std::vector<RawFoundFile>& roots = table.types[kCdocR].found;
      // Runs backwards because erasing an entry shifts only those after it, which are already
      // done. The entry is copied since it is still needed while lists change.
      for (int32_t i = int32_t(t.found.size()) - 1; i >= 0; --i) {
        const RawFoundFile f = t.found[size_t(i)];
        if ((f.sizeCode & kRawSizeProvisional) || f.sizeCode == 0) continue;
        const int64_t root = f.position + RawSizeDecode(f.sizeCode);
        const int32_t at = RawFoundLowerBound(roots, root);
        if (at >= int32_t(roots.size()) || roots[size_t(at)].position != root) continue;
        const uint32_t kind = roots[size_t(at)].sizeCode;
        // This range also keeps the target below kCdocR, so adding a file cannot touch the list
        // that roots refers to.
        if (kind < 2 || kind > 7) continue;
        const int32_t to = kDoc + int32_t(kind) - 2;
        // If the specific type is disabled, the file is dropped from the general list without
        // being added elsewhere.
        if (!table.types[size_t(to)].disabled) FoundFileLookup(table, to, f.sizeCode, f.position);
        t.found.erase(t.found.begin() + i);
        if (table.foundFiles > 0) --table.foundFiles;
        t.foundChanged = true;
      }
    }
    const std::vector<RawFoundFile>& zips = table.types[kRawZip].found;
    if (t.endType == kRawZip && !zips.empty()) {
      int32_t from = 0;
      for (RawFoundFile& f : t.found) {
        if (f.sizeCode & kRawSizeProvisional) continue;
        // Each search resumes at the previous result, which relies on the found files being in
        // ascending order of position.
        from = RawFoundLowerBound(zips, f.position, from);
        if (from >= int32_t(zips.size())) break;
        // Of several directories that end at one start, the last one is the
        // archive's own: the ones before it were followed by more entries.
        int32_t last = from;
        while (last + 1 < int32_t(zips.size()) && zips[size_t(last + 1)].position == f.position) ++last;
        const RawFoundFile& z = zips[size_t(last)];
        if (z.position != f.position || z.sizeCode == 0) continue;
        // The zip list holds plain byte counts, hence the decoding here and the encoding below. A
        // size is filled in or reduced, never raised: 5000 becomes 3200 for a 3200-byte archive,
        // but 2000 stays.
        if (f.sizeCode == 0 || RawSizeDecode(f.sizeCode) > int64_t(z.sizeCode)) {
          f.sizeCode = RawSizeEncode(z.sizeCode);
          t.foundChanged = true;
        }
      }
    }
  }
  table.postPassMark = table.foundFiles + table.auxiliaryCount;
}

}  // namespace zova
