#include <algorithm>
#include <array>
#include <cstring>

#include "base/endian.h"
#include "scan/raw/raw_byte_search.h"
#include "scan/raw/raw_scan_internal.h"
#include "scan/raw/raw_scan_module.h"

namespace zova {

using namespace raw_scan;

namespace {

constexpr std::array<uint8_t, 4> kEocd = {'P', 'K', 5, 6};
constexpr int64_t kZipEndLookAhead = 16 * kSector;

// The bytes before the data's end that MayEndInMarker reads.
constexpr int32_t kMarkerTrail = 4;
static_assert(kMarkerTrail == sizeof(uint32_t));

// Whether the data may end in one of the markers that EndMarkers takes at
// the data's end: its last byte ends the MPEG, PNG, RAR, GIF or JPEG end
// marker, or one of its last four bytes is the "F" of "%%EOF".
constexpr std::array<bool, 256> kMarkerLastBytes = [] {
  std::array<bool, 256> last{};
  for (const uint8_t b : {0xB7, 0xB9, 0x82, 0x07, 0x3B, 0xD9}) last[b] = true;
  return last;
}();

bool MayEndInMarker(const uint8_t* w, int32_t length) {
  if (length <= 0) return false;
  if (kMarkerLastBytes[w[length - 1]]) return true;
  if (length >= kMarkerTrail) {
    // An "F" among the last four bytes: a zero byte in the word they make
    // with every byte turned by "F".
    constexpr uint32_t kEachF = 0x01010101u * uint8_t('F');
    const uint32_t v = LoadLe32(w + length - kMarkerTrail) ^ kEachF;
    return ((v - 0x01010101u) & ~v & 0x80808080u) != 0;
  }
  for (int32_t k = 0; k < length; ++k)
    if (w[length - 1 - k] == 'F') return true;
  return false;
}

// Whether a record's signature that began before the data may end in it:
// its last byte among the data's first three.
bool MayEndSignature(const uint8_t* data, int32_t length) {
  constexpr int32_t kLeadBytes = int32_t(kEocd.size()) - 1;
  bool ends = false;
  for (int32_t k = 0; k < kLeadBytes; ++k) ends |= k < length && data[k] == kEocd[3];
  return ends;
}

}  // namespace

void RawScanModule::MarkerFound(int32_t e, bool unreliable, uint64_t zip, int64_t endPos) {
  if (e <= 0 || e >= kRawTypeSlots) return;
  if (int64_t(zip) > endPos) return;
  RawOpenFile& m = open_[size_t(e)];
  int32_t o = m.owner;
  if (o > 0 && (!open_[size_t(o)].active || open_[size_t(o)].start >= endPos)) o = 0;
  if (o > 0) {
    const int64_t d = endPos - open_[size_t(o)].start;
    if (d < int64_t(zip)) o = 0;
    else if (zip != 0 && d > int64_t(zip)) return;
  }
  if (o == 0) {
    if (zip > kRawSizeMask) zip = 0;
    if (zip != 0) {
      Record(e, uint32_t(zip), endPos - int64_t(zip));
    } else if (unreliable) {
      if (endPos != 0 && m.pending == 0) ++pendingCount_;
      if (endPos != 0) m.pending = endPos;
    } else {
      // Recorded where the end search looks for it: just behind the marker.
      Record(e, 0, endPos);
      if (e == kRawZip) {
        m.owner = 0;
      } else if (m.armed) {
        m.armed = false;
        --armedCount_;
      }
    }
    return;
  }
  RawOpenFile& r = open_[size_t(o)];
  const RawFileType& fo = type(o);
  const int64_t d = endPos - r.start;
  if (unreliable) {
    r.endCode = DistanceCode(fo, d);
    // A zip family file whose directory may yet be followed by another keeps
    // this one as a whole-length record: its own size code stays unknown.
    if (zip != 0) Record(e, uint32_t(zip), endPos - int64_t(zip));
    if (fo.pendingMarkers && endPos != 0) {
      if (m.pending == 0) ++pendingCount_;
      m.pending = endPos;
    }
  } else if (fo.exactSizeFlag && !r.weak) {
    Record(e, uint32_t(zip), endPos - int64_t(zip));
  } else {
    r.sizeCode = fo.exactSizeFlag ? DistanceCode(fo, d) : RawSizeEncode(d);
    CloseOpen(o, false);
  }
  resultsChanged_ = true;
}

// ZIP ends: an end-of-central-directory record anywhere in the sector whose
// directory reaches back to a sector-aligned start. Bytes before the sector
// are read only as far as the carried look-back reaches, so that the answer
// is the same whichever block the sector came in.
void RawScanModule::ZipEnds(const uint8_t* buffer, int64_t filled, const uint8_t* data, int32_t length,
                            int64_t pos) {
  if (type(kRawZip).disabled) return;
  // Most sectors hold no record and end none that began before them.
  const int64_t offset = data - buffer;
  const int64_t first = NextZipEnd(buffer, filled, offset, offset + length);
  if (first >= 0 || MayEndSignature(data, length)) ExamineZipEnds(buffer, filled, data, length, pos, first);
}

void RawScanModule::ExamineZipEnds(const uint8_t* buffer, int64_t filled, const uint8_t* data, int32_t length,
                                   int64_t pos, int64_t first) {
  const int64_t offset = data - buffer;
  const int64_t bufferEnd = pos - (data - buffer) + std::max<int64_t>(filled, (data - buffer) + kSector);
  const int32_t lookN = (data - buffer >= kLookBack || carryEnd_ == pos) ? kLookBack : 0;
  const uint8_t* look = data - buffer >= kLookBack ? data - kLookBack : carry_.data();
  auto read = [&](int64_t p, uint8_t* out, int32_t n) {
    for (int32_t k = 0; k < n; ++k) {
      const int64_t q = p + k;
      if (q >= pos) {
        if (q >= bufferEnd) return false;
        out[k] = data[q - pos];
      } else if (q >= pos - lookN) {
        out[k] = look[q - (pos - lookN)];
      } else {
        return false;
      }
    }
    return true;
  };
  auto examine = [&](int32_t i) {
    const int64_t at = pos + i;
    uint8_t r[kEocdBytes];
    if (!read(at, r, kEocdBytes)) return;
    const uint32_t dirSize = LoadLe32(r + 12), dirOffset = LoadLe32(r + 16);
    const uint16_t comment = LoadLe16(r + 20);
    const int64_t endPos = at + kEocdBytes + comment;
    uint64_t size = 0;
    if (dirSize == 0xFFFFFFFFu || dirOffset == 0xFFFFFFFFu) {
      uint8_t locator[kZip64LocatorBytes];
      if (read(at - kZip64LocatorBytes, locator, kZip64LocatorBytes) && std::memcmp(locator, "PK\x06\x07", 4) == 0) {
        const uint64_t record = LoadLe64(locator + 8);
        // The Zip64 end record's offset plus what follows it.
        if (record < uint64_t(INT64_MAX) - kZip64RecordTail) size = record + kZip64RecordTail;
      }
    } else {
      size = uint64_t(dirOffset) + dirSize + kEocdBytes + comment;
    }
    if (size == 0 || size > uint64_t(endPos) || (endPos - int64_t(size)) % kSector != 0) return;
    // The central directory must start where the record says.
    uint8_t dir[4];
    if (dirOffset != 0xFFFFFFFFu && dirSize > 0 && read(endPos - int64_t(size) + dirOffset, dir, 4) &&
        std::memcmp(dir, "PK\x01\x02", 4) != 0)
      return;
    // A local header right behind the record: entries were appended after an
    // earlier directory, and a later record ends the archive.
    uint8_t next[4];
    const bool appended = read(endPos, next, 4) && std::memcmp(next, "PK\x03\x04", 4) == 0;
    MarkerFound(kRawZip, appended, size, endPos);
  };
  // Records that begin in the bytes before the sector and end in it: the
  // signature's last byte lies in the sector and passes most sectors over
  // before the look-back reader runs.
  for (int32_t i = -3; i < 0 && i + 4 <= length; ++i) {
    uint8_t sig[4];
    if (data[i + 3] == kEocd[3] && read(pos + i, sig, 4) && std::memcmp(sig, kEocd.data(), 4) == 0) examine(i);
  }
  // Then those that begin in it, whose bytes are at hand (the record's last
  // signature byte is not zero, so it lies before the zero tail).
  for (int64_t at = first; at >= 0; at = NextZipEnd(buffer, filled, at + 1, offset + length))
    examine(int32_t(at - offset));
}

// The first record in the buffer that starts at from or later and ends by
// to, or -1.
inline int64_t RawScanModule::NextZipEnd(const uint8_t* buffer, int64_t filled, int64_t from, int64_t to) {
  ZipEndCursor& c = zipEnd_;
  const bool known = c.buffer == buffer && c.filled == filled && c.from <= from &&
                     (c.next >= from || (c.next < 0 && c.to >= to));
  if (!known) {
    const int64_t end = std::min(filled, std::max(to, from + kZipEndLookAhead));
    c = {buffer, filled, from, end, RawFindBytes4(buffer, from, end, kEocd)};
  }
  return c.next >= 0 && c.next + int64_t(kEocd.size()) <= to ? c.next : -1;
}

void RawScanModule::EndMarkers(const RawSearch& rs, const uint8_t* buffer, const uint8_t* data, int32_t tail,
                               int64_t pos) {
  if (!AnyArmed()) return;
  // With no file open, most sectors end in no marker; a tail that long
  // answers that without the bytes before the sector.
  if (openCount_ == 0 && rs.end.heads == 0 && tail >= kMarkerTrail && !MayEndInMarker(data, tail)) return;
  ExamineEndMarkers(rs, buffer, data, tail, pos);
}

void RawScanModule::ExamineEndMarkers(const RawSearch& rs, const uint8_t* buffer, const uint8_t* data, int32_t tail,
                                      int64_t pos) {
  // The bytes before this sector: read in place from the buffer, or carried
  // over from the sector before with the sector copied behind them.
  constexpr int32_t kBack = 8;
  uint8_t window[kSector + kBack];
  int32_t lead = 0;
  const uint8_t* w = data;
  if (data - buffer >= kBack) {
    w = data - kBack;
    lead = kBack;
  } else if (carryEnd_ == pos) {
    std::memcpy(window, carry_.data() + carry_.size() - kBack, kBack);
    std::memcpy(window + kBack, data, size_t(kSector));
    w = window;
    lead = kBack;
  }
  const int32_t length = lead + tail;  // up to the last nonzero byte
  // With no file open every marker counts at the data's end only.
  if (openCount_ == 0 && rs.end.heads == 0 && !MayEndInMarker(w, length)) return;
  auto armed = [this](int32_t e) { return open_[size_t(e)].armed; };
  auto openOf = [this](int32_t e) {
    const int32_t o = open_[size_t(e)].owner;
    return o > 0 && open_[size_t(o)].active ? o : 0;
  };
  auto findAll = [&](const char* marker, int32_t n, auto&& found) {
    for (int32_t i = 0; i + n <= lead + int32_t(kSector); ++i) {
      const void* hit = std::memchr(w + i, static_cast<unsigned char>(marker[0]), size_t(lead + kSector - i));
      if (!hit) return;
      i = int32_t(static_cast<const uint8_t*>(hit) - w);
      if (i + n <= lead + int32_t(kSector) && std::memcmp(w + i, marker, size_t(n)) == 0 && i + n > lead)
        found(pos + (i - lead) + n);
    }
  };
  // MPEG sequence and program ends: anywhere inside an open stream.
  if (armed(kRawMpeg)) {
    if (openOf(kRawMpeg) > 0) {
      findAll("\x00\x00\x01\xB7", 4, [&](int64_t end) { MarkerFound(kRawMpeg, false, 0, end); });
      findAll("\x00\x00\x01\xB9", 4, [&](int64_t end) { MarkerFound(kRawMpeg, false, 0, end); });
    } else if (EndsWith(w, length, "\x00\x00\x01\xB7", 4) || EndsWith(w, length, "\x00\x00\x01\xB9", 4)) {
      MarkerFound(kRawMpeg, false, 0, pos + tail);
    }
  }
  // PNG: IEND with its CRC, wherever it lies in an open file whose own walk
  // gave up; at the data's end otherwise.
  if (armed(kRawPng)) {
    const int32_t o = openOf(kRawPng);
    if (o > 0 && open_[size_t(o)].walk.broken)
      findAll("IEND\xAE\x42\x60\x82", 8, [&](int64_t end) { MarkerFound(kRawPng, false, 0, end); });
    else if (o == 0 && EndsWith(w, length, "IEND\xAE\x42\x60\x82", 8))
      MarkerFound(kRawPng, false, 0, pos + tail);
  }
  if (armed(kRawRar)) {
    const int32_t o = openOf(kRawRar);
    if (o > 0)
      findAll("\xC4\x3D\x7B\x00\x40\x07\x00", 7, [&](int64_t end) { MarkerFound(kRawRar, false, 0, end); });
    else if (EndsWith(w, length, "\x7B\x00\x40\x07", 4))
      MarkerFound(kRawRar, false, 0, pos + tail + 1);
  }
  // PDF: every "%%EOF" inside an open file moves its end; later updates may
  // follow, so it stays open.
  if (armed(kRawPdf)) {
    const int32_t o = openOf(kRawPdf);
    auto eof = [&](int64_t end) {
      const int64_t at = end - pos;
      if (at < kSector && data[at] == '\r') ++end;
      if (end - pos < kSector && data[end - pos] == '\n') ++end;
      MarkerFound(kRawPdf, o > 0, 0, end);
    };
    if (o > 0) {
      findAll("%%EOF", 5, eof);
    } else {
      for (int32_t back2 = 0; back2 <= 3; ++back2)
        if (length - back2 >= 5 && std::memcmp(w + length - back2 - 5, "%%EOF", 5) == 0) {
          MarkerFound(kRawPdf, false, 0, pos + tail);
          break;
        }
    }
  }
  if (armed(kRawGif) && openOf(kRawGif) == 0 && EndsWith(w, length, "\x00\x3B", 2))
    MarkerFound(kRawGif, tail == kSector, 0, pos + tail);
  if (armed(kRawGif) && openOf(kRawGif) > 0 && open_[size_t(openOf(kRawGif))].walk.broken &&
      EndsWith(w, length, "\x00\x3B", 2))
    MarkerFound(kRawGif, tail == kSector, 0, pos + tail);
  // JPEG: FF D9 at the data's end counts only where no segment walk follows
  // the file.
  if (armed(kRawJpg) && EndsWith(w, length, "\xFF\xD9", 2)) {
    const int32_t o = openOf(kRawJpg);
    if (o == 0 || open_[size_t(o)].walk.broken || open_[size_t(o)].walk.kind == RawWalkKind::kNone)
      MarkerFound(kRawJpg, true, 0, pos + tail);
  }
  for (int32_t i = 0; i < rs.end.heads; ++i) {
    const int32_t e = rs.end.pieces[size_t(i)].type;
    if (!armed(e)) continue;
    if (RawEndSigMatches(rs.end, w, length, i, false)) {
      MarkerFound(e, type(e).notReliable, 0, pos + tail);
      break;
    }
  }
}

}  // namespace zova
