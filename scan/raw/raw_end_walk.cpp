/*
 * Follows the structure of a JPEG, PNG or GIF file to find where it ends. All state lives in the
 * RawWalk, so the bytes may come in pieces of any size as long as no gap lies between them.
 * RawWalkBegin picks the format by type number; RawWalkFeed passes over skips and entropy-coded
 * data in bulk and hands other bytes to the format's step function. A walk stops for good either
 * as done, with end set just past the last byte, or as broken.
 */
#include "scan/raw/raw_end_walk.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"

namespace zova {
namespace {

constexpr int32_t kJpegType = 18, kJpegBType = 102, kPngType = 13, kGifType = 20;

// Steps of the walks.
enum : uint8_t {
  kJpegWantFF, kJpegWantCode, kJpegLength, kJpegSkip, kJpegEntropy, kJpegEntropyFF,
  kPngSignature, kPngHeader, kPngSkip,
  kGifHeader, kGifSkip, kGifBlock, kGifLabel, kGifDescriptor, kGifCodeSize, kGifSubBlock,
};

// JPEG: entropy-coded data follow the segment; PNG: the chunk passed over is
// IEND; GIF: the flags hold the step after the skip.
constexpr uint32_t kFlagScan = 1;
constexpr uint32_t kFlagEnd = 2;
constexpr uint32_t kPngChunkMax = 0x7FFFFFFF;
constexpr uint8_t kPngSignatureBytes[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

void Stop(RawWalk& w) { w.broken = true; }

void Finish(RawWalk& w, int64_t end) {
  w.done = true;
  w.end = end;
}

// A JPEG marker code after FF.
void JpegCode(RawWalk& w, uint8_t code, int64_t at) {
  // FF may be repeated as fill before a code, so the step stays as it is.
  if (code == 0xFF) return;
  if (code == 0xD9) return Finish(w, at + 1);
  if (code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
    w.step = (w.flags & kFlagScan) && code != 0xD8 ? kJpegEntropy : kJpegWantFF;
    return;
  }
  if (code == 0x00) return Stop(w);
  w.flags = code == 0xDA ? kFlagScan : 0;
  w.held = 0;
  w.step = kJpegLength;
}

// One byte of the JPEG walk; the bulk steps are handled by the caller.
void JpegByte(RawWalk& w, uint8_t b, int64_t at) {
  switch (w.step) {
    case kJpegWantFF:
      if (b != 0xFF) return Stop(w);
      w.step = kJpegWantCode;
      return;
    case kJpegWantCode: return JpegCode(w, b, at);
    case kJpegLength:
      w.header[w.held++] = b;
      if (w.held < 2) return;
      if (LoadBe16(w.header.data()) < 2) return Stop(w);
      // The length counts its own two bytes: 00 10 is 16 and leaves 14 to skip.
      w.skip = LoadBe16(w.header.data()) - 2u;
      w.step = kJpegSkip;
      if (w.skip == 0) w.step = (w.flags & kFlagScan) ? kJpegEntropy : kJpegWantFF;
      return;
    case kJpegEntropyFF:
      // In entropy-coded data FF 00 stands for a data byte FF, and D0 to D7 are restart markers,
      // so the scan goes on after them.
      if (b == 0x00 || (b >= 0xD0 && b <= 0xD7)) {
        w.step = kJpegEntropy;
        return;
      }
      if (b == 0xFF) return;
      w.flags = 0;
      return JpegCode(w, b, at);
    default: return Stop(w);
  }
}

void PngByte(RawWalk& w, uint8_t b) {
  switch (w.step) {
    case kPngSignature:
      if (b != kPngSignatureBytes[w.held]) return Stop(w);
      if (++w.held == sizeof kPngSignatureBytes) {
        w.held = 0;
        w.step = kPngHeader;
      }
      return;
    case kPngHeader: {
      w.header[w.held++] = b;
      if (w.held < 8) return;
      w.held = 0;
      const uint32_t length = LoadBe32(w.header.data());
      for (int32_t i = 4; i < 8; ++i) {
        // Setting 0x20 folds capitals to small letters, so one range test covers both.
        const uint8_t c = uint8_t(w.header[size_t(i)] | 0x20);
        if (c < 'a' || c > 'z') return Stop(w);
      }
      if (length > kPngChunkMax) return Stop(w);
      const bool end = std::memcmp(w.header.data() + 4, "IEND", 4) == 0;
      if (end && length != 0) return Stop(w);
      w.flags = end ? kFlagEnd : 0;
      // The four bytes of the CRC follow the data: 13 bytes of IHDR data make 17. The limit tested
      // above keeps the sum within 32 bits.
      w.skip = length + 4;
      w.step = kPngSkip;
      return;
    }
    default: return Stop(w);
  }
}

void GifByte(RawWalk& w, uint8_t b, int64_t at) {
  switch (w.step) {
    case kGifHeader:
      w.header[w.held++] = b;
      if (w.held < 13) return;
      w.held = 0;
      w.flags = kGifBlock;
      // Bit 0x80 says a colour table follows, three bytes an entry: low bits of 7 give 3 << 8, or
      // 768 bytes.
      w.skip = (w.header[10] & 0x80) ? 3u << ((w.header[10] & 7) + 1) : 0;
      w.step = kGifSkip;
      if (w.skip == 0) w.step = kGifBlock;
      return;
    case kGifBlock:
      if (b == 0x3B) return Finish(w, at + 1);
      if (b == 0x21) {
        w.step = kGifLabel;
        return;
      }
      if (b == 0x2C) {
        w.held = 0;
        w.step = kGifDescriptor;
        return;
      }
      return Stop(w);
    case kGifLabel: w.step = kGifSubBlock; return;
    case kGifDescriptor:
      w.header[w.held++] = b;
      if (w.held < 9) return;
      w.held = 0;
      w.skip = (w.header[8] & 0x80) ? 3u << ((w.header[8] & 7) + 1) : 0;
      w.flags = kGifCodeSize;
      w.step = w.skip ? kGifSkip : kGifCodeSize;
      return;
    case kGifCodeSize:
      if (b < 1 || b > 12) return Stop(w);
      w.step = kGifSubBlock;
      return;
    case kGifSubBlock:
      // A zero length closes the chain of sub-blocks; any other is the count of bytes to pass
      // over.
      if (b == 0) {
        w.step = kGifBlock;
        return;
      }
      w.skip = b;
      w.flags = kGifSubBlock;
      w.step = kGifSkip;
      return;
    default: return Stop(w);
  }
}

// The step after a skip is done.
void AfterSkip(RawWalk& w) {
  switch (w.kind) {
    case RawWalkKind::kJpeg: w.step = (w.flags & kFlagScan) ? kJpegEntropy : kJpegWantFF; return;
    case RawWalkKind::kPng:
      // The skip has already moved position past the CRC, so position is the file's end.
      if (w.flags & kFlagEnd) return Finish(w, w.position);
      w.step = kPngHeader;
      return;
    case RawWalkKind::kGif: w.step = uint8_t(w.flags); return;
    default: return;
  }
}

bool Skipping(const RawWalk& w) {
  return (w.kind == RawWalkKind::kJpeg && w.step == kJpegSkip) || (w.kind == RawWalkKind::kPng && w.step == kPngSkip) ||
         (w.kind == RawWalkKind::kGif && w.step == kGifSkip);
}

}  // namespace

RawWalk RawWalkBegin(int32_t type, int64_t start) {
  RawWalk w;
  w.start = w.position = start;
  if (type == kJpegType || type == kJpegBType) {
    w.kind = RawWalkKind::kJpeg;
    w.step = kJpegWantFF;
  } else if (type == kPngType) {
    w.kind = RawWalkKind::kPng;
    w.step = kPngSignature;
  } else if (type == kGifType) {
    w.kind = RawWalkKind::kGif;
    w.step = kGifHeader;
  }
  return w;
}

// Takes the bytes at offset at and returns true while the walk still wants more. Bytes already
// walked are passed over: with position 1000 and at 900, reading starts at index 100. A block
// wholly behind the position changes nothing.
bool RawWalkFeed(RawWalk& w, const uint8_t* bytes, int64_t length, int64_t at) {
  if (w.kind == RawWalkKind::kNone || w.broken || w.done) return false;
  if (at > w.position) {
    // A gap: the walk cannot follow the file any further.
    Stop(w);
    return false;
  }
  int64_t i = w.position - at;
  while (i < length && !w.broken && !w.done) {
    if (Skipping(w)) {
      const int64_t n = std::min<int64_t>(w.skip, length - i);
      w.skip -= uint32_t(n);
      i += n;
      w.position += n;
      if (w.skip == 0) AfterSkip(w);
      continue;
    }
    if (w.kind == RawWalkKind::kJpeg && w.step == kJpegEntropy) {
      const void* ff = std::memchr(bytes + i, 0xFF, size_t(length - i));
      const int64_t to = ff ? static_cast<const uint8_t*>(ff) - bytes : length;
      w.position += to - i;
      i = to;
      // No FF is left: everything is used up, and the step stays for the next call.
      if (!ff) break;
      w.step = kJpegEntropyFF;
      ++i;
      ++w.position;
      continue;
    }
    const uint8_t b = bytes[i];
    // The offset of b itself, kept because position has moved on by the time a step function
    // computes an end.
    const int64_t here = w.position;
    ++i;
    ++w.position;
    switch (w.kind) {
      case RawWalkKind::kJpeg: JpegByte(w, b, here); break;
      case RawWalkKind::kPng: PngByte(w, b); break;
      case RawWalkKind::kGif: GifByte(w, b, here); break;
      default: break;
    }
  }
  return !w.broken && !w.done;
}

// True for a position in the part of a segment, chunk or block still to be skipped: with position
// 1000 and skip 50, that is 1000 to 1049. JPEG entropy-coded data do not count.
bool RawWalkInside(const RawWalk& w, int64_t position) {
  return !w.broken && !w.done && Skipping(w) && position >= w.position && position < w.position + int64_t(w.skip);
}

}  // namespace zova
