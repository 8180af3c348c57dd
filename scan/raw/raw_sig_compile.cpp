#include <algorithm>
#include <cstring>
#include <span>

#include "base/endian.h"
#include "scan/raw/raw_builtin.h"
#include "scan/raw/raw_search.h"
#include "scan/scan_state.h"

namespace zova {
namespace {

constexpr int32_t kKeyBytes = 4;
constexpr int32_t kShortKeyBytes = 3;
constexpr uint32_t kThreeByteMask = 0x00FFFFFF;
constexpr int32_t kTwoByteSlots = 65536;
constexpr uint8_t kExact = 0xFF;
constexpr int32_t kBlockBytes = 512;
constexpr int32_t kGroupSlots = 10;

uint32_t KeyOf(const uint8_t* p, int32_t length) {
  uint32_t k = 0;
  for (int32_t i = 0; i < length; ++i) k |= uint32_t(p[i]) << (8 * i);
  return k;
}

void ApplyRowFlags(RawFileType& t, uint32_t f) {
  auto set = [f](bool& field, uint32_t bit) {
    if (f & bit) field = true;
  };
  set(t.isGroup, kRb_isGroup);
  set(t.disabled, kRb_disabled);
  set(t.noFsCalc, kRb_noFsCalc);
  set(t.textFile, kRb_textFile);
  set(t.denseData, kRb_denseData);
  set(t.container, kRb_container);
  set(t.diskImage, kRb_diskImage);
  set(t.exactSizeFlag, kRb_exactSizeFlag);
  set(t.headerSize, kRb_headerSize);
  set(t.noEndSize, kRb_noEndSize);
  set(t.sizeIsMinimum, kRb_sizeIsMinimum);
  set(t.notReliable, kRb_notReliable);
  set(t.chained, kRb_chained);
  set(t.chainIsFinal, kRb_chainIsFinal);
  set(t.packetStream, kRb_packetStream);
  set(t.pendingMarkers, kRb_pendingMarkers);
  set(t.selfNesting, kRb_selfNesting);
  set(t.endMarkerType, kRb_endMarkerType);
  set(t.auxiliaryType, kRb_auxiliaryType);
  set(t.lastMarkerWins, kRb_lastMarkerWins);
  set(t.endMarkerOptional, kRb_endMarkerOptional);
  set(t.extWeak, kRb_extWeak);
}

void ApplyRow(RawFileType& t, const RawBuiltinType& row) {
  t.name = row.name;
  constexpr int32_t kMpegA = 94, kMpegC = 96;
  if (row.number >= kMpegA && row.number <= kMpegC && t.disabled) return;
  auto text = [](std::string& field, const char* value) {
    if (*value) field = value;
  };
  text(t.extList, row.extList);
  text(t.altExt, row.altExt);
  text(t.extraExt, row.extraExt);
  ApplyRowFlags(t, row.flags);
  auto number = [](int32_t& field, int32_t value) {
    if (value) field = value;
  };
  number(t.sigBase, row.sigBase);
  number(t.scmxofs, row.scmxofs);
  number(t.markerToEnd, row.markerToEnd);
  number(t.sizeAddend, row.sizeAddend);
  number(t.sizeAlignMask, row.sizeAlignMask);
  number(t.endType, row.endType);
}

const uint8_t* Bytes(std::string_view v) { return v.empty() ? nullptr : reinterpret_cast<const uint8_t*>(v.data()); }

bool SharedSignatures(int32_t type) { return type == 15 || type == 18 || type == 32 || type == 46; }

void CompileBuiltins(DeviceScanState& state) {
  const RawTypeTable& table = state.rawTypes;
  for (int16_t type : RawBuiltinCompileOrder()) {
    const RawFileType& t = table.types[size_t(type)];
    const bool on = SharedSignatures(type) ? RawSharedTypeEnabled(table, type) : !t.disabled;
    if (!on) continue;
    for (const RawBuiltinSig& s : RawBuiltinSigs()) {
      if (s.type != type) continue;
      RawSigCompile(state, type, Bytes(s.bytes), int32_t(s.bytes.size()), Bytes(s.mask), s.offMin, s.offMax,
                    Bytes(s.key), s.cond);
    }
  }
}

// Closing steps of the table: groups, extensions, user types, end types and
// user signatures.
void FinishBuiltins(DeviceScanState& state, RawSearch& search) {
  RawTypeTable& table = state.rawTypes;
  for (int32_t g = kRawFirstGroup; g < kRawFirstGroup + kGroupSlots; ++g) {
    RawFileType& t = table.types[size_t(g)];
    t.name = std::string(RawGroupName(g));
    t.isGroup = true;
    t.disabled = true;
  }
  for (int32_t n = kRawFirstFileType; n < kRawFirstUserType; ++n) {
    const RawFileType& t = table.types[size_t(n)];
    if (t.name.empty() || t.isGroup || t.disabled || t.noFsCalc) continue;
    if (!t.extraExt.empty()) RawExtListRegister(state, n, t.extraExt, true);
    if (!t.extList.empty())
      RawExtListRegister(state, n, t.extList, t.extWeak);
    else if (!t.altExt.empty())
      RawExtListRegister(state, n, t.altExt, t.extWeak);
    else if (!t.endMarkerType && !t.auxiliaryType)
      RawExtListRegister(state, n, t.name, t.extWeak);
  }
  const int32_t count = std::min(table.typeCount, kRawTypeSlots);
  for (int32_t n = kRawFirstUserType; n < count; ++n) {
    RawFileType& t = table.types[size_t(n)];
    if (t.name.empty()) continue;
    if (!t.endMarkerType) RawSortInsert(search.list, kRawGroupOther, n);
    if (!t.disabled && !t.noFsCalc && !t.extList.empty()) RawExtListRegister(state, n, t.extList, t.extWeak);
    uint32_t lowest = UINT32_MAX;
    for (const RawSignature& s : search.list.signatures)
      if (s.type == n) lowest = std::min(lowest, uint32_t(s.offMin));
    if (lowest != UINT32_MAX && lowest >= uint32_t(kBlockBytes)) {
      const int32_t base = int32_t(lowest / kBlockBytes * kBlockBytes);
      (t.endMarkerType ? t.markerToEnd : t.sigBase) = base;
    }
  }
  for (int32_t n = kRawFirstType; n < count; ++n) {
    RawFileType& t = table.types[size_t(n)];
    if (t.endMarkerType && n != kRawZeroRuns) {
      t.disabled = true;
      t.noFsCalc = true;
    }
  }
  for (int32_t n = kRawFirstFileType; n < count; ++n) {
    RawFileType& t = table.types[size_t(n)];
    if (t.disabled || t.endType == 0) continue;
    if (t.endType < 0 || t.endType >= kRawTypeSlots || !table.types[size_t(t.endType)].endMarkerType)
      t.endType = 0;
    else
      table.types[size_t(t.endType)].disabled = false;
  }
  for (const RawSignature& s : search.list.signatures) {
    if (s.type < kRawFirstUserType || s.type >= count || s.bytes.empty()) continue;
    if (table.types[s.type].disabled) continue;
    if (!RawSigBoundsValid(s.offMin, s.offMax, s.length())) continue;
    RawSigCompile(state, s.type, s.bytes.data(), s.length(), s.mask.empty() ? nullptr : s.mask.data(), s.offMin,
                  s.offMax, nullptr, s.cond);
  }
}

void BuildKeyIndex(const RawSigKeyTable& keys, int32_t first, int32_t count, std::vector<int32_t>& from,
                   std::vector<int32_t>& entries) {
  from.assign(kTwoByteSlots + 1, 0);
  entries.clear();
  for (int32_t i = first; i < first + count; ++i) ++from[(keys.key[size_t(i)] & 0xFFFF) + 1];
  for (int32_t k = 0; k < kTwoByteSlots; ++k) from[size_t(k + 1)] += from[size_t(k)];
  entries.resize(size_t(count));
  std::vector<int32_t> fill(from.begin(), from.end() - 1);
  for (int32_t i = first; i < first + count; ++i) entries[size_t(fill[keys.key[size_t(i)] & 0xFFFF]++)] = i;
}

void SetBit(std::span<uint64_t> bits, uint32_t n) { bits[n >> 6] |= uint64_t(1) << (n & 63); }

bool BitSet(std::span<const uint64_t> bits, uint32_t n) { return (bits[n >> 6] >> (n & 63)) & 1; }

// The byte of a piece at a fixed offset that MatchAt compares first: the
// exact prefix's first, else the first of the exact run.
RawPieceProbe ProbeOf(const RawSigMatch& p) {
  RawPieceProbe h;
  if (p.offMin < 0 || p.offMax != p.offMin) return h;
  const int32_t j = p.exactPrefix > 0 ? 0 : (p.mask && p.runLength > 0 ? p.runStart : -1);
  if (j < 0) return h;
  h.at = p.offMin + j;
  h.byte = p.bytes[j];
  return h;
}

bool ProbeFails(const RawPieceProbe& h, const uint8_t* block, int64_t available) {
  return h.at >= 0 && (h.at >= available || block[h.at] != h.byte);
}

void BuildIndex(RawSearch& search) {
  RawSigIndex& x = search.index;
  const RawSigKeyTable& k = search.keys;
  BuildKeyIndex(k, 0, k.count4, x.from4, x.entries4);
  BuildKeyIndex(k, k.count4, k.count3, x.from3, x.entries3);
  x.keyFirstWords = {};
  for (int32_t i = 0; i < k.count4 + k.count3; ++i) SetBit(x.keyFirstWords, k.key[size_t(i)] & 0xFFFF);
  x.zeroHeadFirstBytes = {};
  x.allHeads.clear();
  x.otherHeads.clear();
  const RawSigTable& start = search.start;
  x.probes = {};
  for (int32_t i = 0; i < kRawTableSlots; ++i)
    if (i < start.heads || i >= kRawTableSlots - start.chains) x.probes[size_t(i)] = ProbeOf(start.pieces[size_t(i)]);
  for (int32_t i = 0; i < start.heads; ++i) {
    const RawSigMatch& p = start.pieces[size_t(i)];
    const RawHeadProbe h{i, x.probes[size_t(i)]};
    x.allHeads.push_back(h);
    if (p.offMin == 0 && p.offMax == 0 && p.exactPrefix > 0)
      SetBit(x.zeroHeadFirstBytes, p.bytes[0]);
    else
      x.otherHeads.push_back(h);
  }
  x.built = true;
}

constexpr int32_t kWordBits = 64;

int32_t WordsOf(int32_t length) { return (length + kWordBits - 1) / kWordBits; }

uint8_t MaskAt(const RawSigMatch& m, int32_t j) { return j < m.exactPrefix || !m.mask ? kExact : m.mask[j]; }

void BuildAccept(const RawSigMatch& m, std::vector<uint64_t>& accept) {
  const int32_t words = WordsOf(m.length);
  accept.assign(size_t(256 * words), 0);
  for (int32_t b = 0; b < 256; ++b)
    for (int32_t j = 0; j < m.length; ++j)
      if (((b ^ m.bytes[j]) & MaskAt(m, j)) == 0)
        accept[size_t(b * words + j / kWordBits)] |= uint64_t(1) << (j % kWordBits);
}

// A signature on its way into a table: its bytes and offsets as the steps
// of RawSigCompile leave them.
struct SigDraft {
  const uint8_t* bytes = nullptr;
  const uint8_t* mask = nullptr;
  int32_t length = 0;
  int32_t offMin = 0;
  int32_t offMax = 0;
  int32_t exact = 0;  // leading bytes the mask compares whole
  RawSigCond cond = RawSigCond::kOr;
};

// A chained definition continues only a piece of its own type; else it
// begins a signature of its own.
RawSigCond AttachedCond(const RawCompileCursor& cur, bool endTable, int32_t type, RawSigCond cond) {
  if (cond == RawSigCond::kOr) return cond;
  const bool attached = endTable ? cur.endIndex >= 0 && cur.endType == type
                                 : cur.kind != RawCompileCursor::Kind::kNone && cur.type == type;
  return attached ? cond : RawSigCond::kOr;
}

// Offsets from the file's base: an end marker's from its tail, a start
// signature's from the type's base block.
void FromFileBase(const RawFileType& t, bool endTable, SigDraft& d) {
  int32_t base = 0;
  if (endTable && t.markerToEnd > 0 && t.markerToEnd % kBlockBytes == 0)
    base = t.markerToEnd;
  else if (!endTable && t.sigBase > 0 && t.sigBase % kBlockBytes == 0 && t.sigBase <= d.offMin)
    base = t.sigBase;
  d.offMin -= base;
  d.offMax -= base;
}

int32_t ExactPrefixOf(const uint8_t* mask, int32_t length) {
  if (!mask) return length;
  int32_t exact = 0;
  while (exact < length && mask[exact] == kExact) ++exact;
  return exact;
}

struct SigKey {
  int32_t length = 0;  // 0: no key
  uint32_t value = 0;
};

// The explicit key, or one taken off the first bytes of a start signature
// at offset 0 whose first bytes are exact; the rest then follows the key.
SigKey TakeKey(const uint8_t* key, bool endTable, SigDraft& d) {
  SigKey k;
  if (key) {
    k.length = kKeyBytes;
    k.value = KeyOf(key, kKeyBytes);
  } else if (!endTable && d.cond == RawSigCond::kOr && d.offMin == 0 && d.offMax == 0 && d.exact >= kShortKeyBytes) {
    k.length = d.exact == kShortKeyBytes ? kShortKeyBytes : kKeyBytes;
    k.value = KeyOf(d.bytes, k.length);
    d.bytes += k.length;
    if (d.mask) d.mask += k.length;
    d.length -= k.length;
    d.exact -= k.length;
    d.offMin = d.offMax = k.length;
  }
  return k;
}

// Enters the key and points the cursor at it; a full key table clears the
// cursor and refuses.
bool AddKey(RawSearch& search, int32_t type, const SigKey& key) {
  RawCompileCursor& cur = search.cursor;
  const int32_t k = RawSigKeyAdd(search, type, key.length, key.value);
  if (k < 0) {
    cur = RawCompileCursor();
    return false;
  }
  cur.kind = RawCompileCursor::Kind::kKey;
  cur.index = k;
  cur.type = type;
  return true;
}

// The masked part of a piece: the first exact run behind the exact prefix
// is compared whole, the bytes from maskFrom to maskTo under the mask.
void SetMaskRuns(RawSigMatch& m) {
  const uint8_t* mask = m.mask;
  const int32_t length = m.length;
  int32_t from = m.exactPrefix;
  while (from < length && mask[from] == 0) ++from;
  int32_t run = m.exactPrefix;
  while (run < length && mask[run] != kExact) ++run;
  int32_t runLength = 0;
  while (run + runLength < length && mask[run + runLength] == kExact) {
    if (run + runLength <= from) ++from;
    ++runLength;
  }
  m.runStart = runLength ? run : 0;
  m.runLength = runLength;
  m.maskFrom = std::min(from, length);
  m.maskTo = runLength && run + runLength == length ? run : length;
}

RawSigMatch PieceOf(int32_t type, const SigDraft& d) {
  RawSigMatch m;
  m.type = uint16_t(type);
  m.bytes = d.bytes;
  m.offMin = d.offMin;
  m.offMax = d.offMax;
  m.length = d.length;
  m.mask = d.mask;
  m.exactPrefix = d.exact;
  m.cond = d.cond;
  if (d.mask) SetMaskRuns(m);
  return m;
}

// Heads go up from the bottom of the table, chained pieces down from the
// top; a piece searched over a span (and every end piece) gets its accept
// bits. Returns the piece's slot.
int32_t StorePiece(RawSigTable& table, const RawSigMatch& m, bool endTable) {
  const bool head = m.cond == RawSigCond::kOr;
  const int32_t at = head ? table.heads++ : kRawTableSlots - 1 - table.chains++;
  table.pieces[size_t(at)] = m;
  if (endTable || m.offMax > m.offMin)
    BuildAccept(m, table.accept[size_t(at)]);
  else
    table.accept[size_t(at)].clear();
  return at;
}

// A chained piece hangs on the key it was cut from, or on the piece or key
// the cursor points at.
void LinkPiece(RawSearch& search, RawSigTable& table, int32_t at, bool chainedToKey, bool endTable) {
  const RawCompileCursor& cur = search.cursor;
  if (chainedToKey || (!endTable && cur.kind == RawCompileCursor::Kind::kKey))
    search.keys.target[size_t(cur.index)] = -(at + 1);
  else if (endTable)
    table.pieces[size_t(cur.endIndex)].next = at;
  else
    table.pieces[size_t(cur.index)].next = at;
}

void MoveCursor(RawCompileCursor& cur, int32_t at, int32_t type, bool endTable) {
  if (endTable) {
    cur.endIndex = at;
    cur.endType = type;
  } else {
    cur.kind = RawCompileCursor::Kind::kStart;
    cur.index = at;
    cur.type = type;
  }
}

// The first position in [p, p + span] where the piece's bytes match under
// its mask, or -1. The window is walked once with a bit-parallel match over
// all the piece's bytes, so the cost grows with the window, not with the
// window times the signature.
int64_t FindInSpan(const RawSigMatch& m, const std::vector<uint64_t>& accept, const uint8_t* p, int64_t span) {
  const int32_t n = m.length;
  const int32_t words = WordsOf(n);
  if (n <= 0 || n > kRawSigMaxBytes || accept.size() != size_t(256 * words)) return -1;
  uint64_t state[kRawSigMaxBytes / kWordBits] = {};
  const int32_t last = n - 1;
  const uint64_t lastBit = uint64_t(1) << (last % kWordBits);
  for (int64_t i = 0; i < span + n; ++i) {
    const uint64_t* a = &accept[size_t(p[i]) * size_t(words)];
    uint64_t carry = 1;
    for (int32_t w = 0; w < words; ++w) {
      const uint64_t next = state[w] >> (kWordBits - 1);
      state[w] = ((state[w] << 1) | carry) & a[w];
      carry = next;
    }
    if (i >= last && (state[last / kWordBits] & lastBit)) return i - last;
  }
  return -1;
}

// The first byte is compared on its own: most places differ there, and the
// call to memcmp is dearer than the test.
bool SameBytes(const uint8_t* p, const uint8_t* bytes, int32_t n) {
  return p[0] == bytes[0] && std::memcmp(p + 1, bytes + 1, size_t(n - 1)) == 0;
}

bool MatchAt(const RawSigMatch& m, const uint8_t* p) {
  if (m.exactPrefix > 0 && !SameBytes(p, m.bytes, m.exactPrefix)) return false;
  if (!m.mask) return true;
  if (m.runLength > 0 && !SameBytes(p + m.runStart, m.bytes + m.runStart, m.runLength)) return false;
  for (int32_t i = m.maskFrom; i < m.maskTo; ++i)
    if ((p[i] ^ m.bytes[i]) & m.mask[i]) return false;
  return true;
}

bool StartPieceMatches(const RawSigTable& table, const uint8_t* block, int64_t available, int32_t piece) {
  if (piece < 0 || piece >= kRawTableSlots) return false;
  const RawSigMatch& m = table.pieces[size_t(piece)];
  if (m.offMin < 0 || int64_t(m.offMin) + m.length > available) return false;
  int64_t span = int64_t(m.offMax) - m.offMin;
  span = std::min(span, available - m.offMin - m.length);
  const uint8_t* p = block + m.offMin;
  if (span <= 0) return MatchAt(m, p);
  return FindInSpan(m, table.accept[size_t(piece)], p, span) >= 0;
}

// The piece ends between offMin and offMax bytes before the data's end.
bool EndPieceMatches(const RawSigTable& table, const uint8_t* data, int64_t length, int32_t piece) {
  const RawSigMatch& m = table.pieces[size_t(piece)];
  if (m.offMin < 0 || m.offMax < m.offMin) return false;
  const int64_t first = std::max<int64_t>(0, length - (int64_t(m.offMax) + m.length));
  const int64_t last = length - m.length - m.offMin;
  if (last < first) return false;
  if (last == first) return MatchAt(m, data + first);
  return FindInSpan(m, table.accept[size_t(piece)], data + first, last - first) >= 0;
}

// The chain behind a matched piece: every chained piece is tested on its
// own, an AND piece must match and an AND NOT piece must not, so that
// "A, B (AND NOT), C (AND)" means A and not B and C.
bool Chained(const RawSigTable& table, const RawSigMatch& m, const uint8_t* block, int64_t available, bool end) {
  int32_t next = m.next;
  for (int32_t guard = 0; next > 0 && next < kRawTableSlots && guard < kRawTableSlots; ++guard) {
    const RawSigMatch& c = table.pieces[size_t(next)];
    const bool hit = end ? EndPieceMatches(table, block, available, next) : StartPieceMatches(table, block, available, next);
    if (hit == (c.cond == RawSigCond::kAndNot)) return false;
    next = c.next;
  }
  return true;
}

// The type that a key the block starts with leads to, or -1: the key's own
// type, else the first of its chained pieces that matches. A four-byte key
// found hides the three-byte ones.
int32_t KeyMatch(const RawSearch& search, const uint8_t* block, int64_t available) {
  const RawSigKeyTable& k = search.keys;
  const RawSigIndex& x = search.index;
  auto walk = [&](const std::vector<int32_t>& from, const std::vector<int32_t>& entries, uint32_t key,
                  bool& found) -> int32_t {
    const uint32_t two = key & 0xFFFF;
    for (int32_t e = from[two]; e < from[two + 1]; ++e) {
      const int32_t i = entries[size_t(e)];
      if (k.key[size_t(i)] != key) continue;
      found = true;
      for (int32_t j = i; j <= i + k.run[size_t(i)]; ++j) {
        const int32_t target = k.target[size_t(j)];
        if (target >= 0) return target;
        const int32_t piece = -target - 1;
        if (piece >= kRawTableSlots || ProbeFails(x.probes[size_t(piece)], block, available)) continue;
        if (RawSigMatches(search.start, block, available, piece)) return search.start.pieces[size_t(piece)].type;
      }
      return -1;
    }
    return -1;
  };
  bool found = false;
  if (available >= kKeyBytes) {
    const uint32_t key = LoadLe32(block);
    if (k.count4 > 0) {
      const int32_t t = walk(x.from4, x.entries4, key, found);
      if (t >= 0) return t;
    }
    if (!found && k.count3 > 0) return walk(x.from3, x.entries3, key & kThreeByteMask, found);
  } else if (k.count3 > 0) {
    return walk(x.from3, x.entries3, KeyOf(block, kShortKeyBytes), found);
  }
  return -1;
}

}  // namespace

RawSearch& RawSearchOf(DeviceScanState& state) {
  if (!state.rawSearch) {
    state.rawSearch = std::make_shared<RawSearch>();
    state.rawSearch->list.table = &state.rawTypes;
  }
  return *state.rawSearch;
}

const RawTypeList* RawSearchListOf(const DeviceScanState& state) {
  return state.rawSearch ? &state.rawSearch->list : nullptr;
}

int32_t RawSigKeyAdd(RawSearch& search, int32_t type, int32_t keyLength, uint32_t key) {
  RawSigKeyTable& k = search.keys;
  const bool four = keyLength == kKeyBytes;
  const int32_t lo = four ? 0 : k.count4, hi = four ? k.count4 : k.count4 + k.count3;
  int32_t at = hi;
  int32_t first = -1;
  for (int32_t i = lo; i < hi; ++i) {
    if (k.key[size_t(i)] != key) continue;
    if (k.target[size_t(i)] == type) return i;
    first = i;
    at = i + k.run[size_t(i)] + 1;
    break;
  }
  if (k.count4 + k.count3 >= kRawTableSlots) return -1;
  if (first >= 0) ++k.run[size_t(first)];
  const int32_t total = k.count4 + k.count3;
  for (int32_t i = total; i > at; --i) {
    k.key[size_t(i)] = k.key[size_t(i - 1)];
    k.target[size_t(i)] = k.target[size_t(i - 1)];
    k.run[size_t(i)] = k.run[size_t(i - 1)];
  }
  k.key[size_t(at)] = key;
  k.target[size_t(at)] = type;
  k.run[size_t(at)] = 0;
  (four ? k.count4 : k.count3) += 1;
  search.index.built = false;
  return at;
}

int32_t RawSigCompile(DeviceScanState& state, int32_t type, const uint8_t* bytes, int32_t length,
                      const uint8_t* mask, int32_t offMin, int32_t offMax, const uint8_t* key, RawSigCond cond) {
  RawSearch& search = RawSearchOf(state);
  if (type < kRawFirstType || type >= kRawTypeSlots) return -1;
  const RawFileType& t = state.rawTypes.types[size_t(type)];
  const bool endTable = t.endMarkerType;
  RawSigTable& table = endTable ? search.end : search.start;
  SigDraft d{bytes, mask, length, offMin, offMax, 0, AttachedCond(search.cursor, endTable, type, cond)};
  FromFileBase(t, endTable, d);
  if (d.bytes && d.length < 0) d.length = int32_t(std::strlen(reinterpret_cast<const char*>(d.bytes)));
  if (!d.bytes || d.length <= 0) return -1;
  d.exact = ExactPrefixOf(d.mask, d.length);
  const SigKey k = TakeKey(key, endTable, d);
  if (k.length) {
    if (!AddKey(search, type, k)) return -1;
    d.cond = RawSigCond::kAnd;  // the rest of the signature hangs on its key
  }
  if (d.length <= 0) return -1;
  if (d.offMax < d.offMin || table.Full()) return -1;
  const int32_t at = StorePiece(table, PieceOf(type, d), endTable);
  if (d.cond != RawSigCond::kOr) LinkPiece(search, table, at, k.length != 0, endTable);
  MoveCursor(search.cursor, at, type, endTable);
  search.index.built = false;
  return d.cond == RawSigCond::kOr && !endTable ? at : -1;
}

void RawBuiltinTypes(DeviceScanState& state) {
  RawSearch& search = RawSearchOf(state);
  RawTypeTable& table = state.rawTypes;
  for (const RawBuiltinType& row : RawBuiltinRows()) ApplyRow(table.types[size_t(row.number)], row);
  constexpr int32_t kCdocR = 93;
  table.types[kCdocR].disabled = !RawSharedTypeEnabled(table, kCdocR);
  CompileBuiltins(state);
  FinishBuiltins(state, search);
}

void RawTypesReset(DeviceScanState& state) {
  RawSearch& search = RawSearchOf(state);
  search.keys.count4 = search.keys.count3 = 0;
  search.start.heads = search.start.chains = 0;
  search.end.heads = search.end.chains = 0;
  search.cursor = RawCompileCursor();
  search.index.built = false;
  if (!search.resultsPresent) state.extIndex = RawExtIndex();
  for (int32_t& t : state.extIndex.rawTypes) t = 0;
  search.list.table = &state.rawTypes;
  RawBuiltinTypes(state);
}

int32_t RawMatchBlock(RawSearch& search, const uint8_t* block, int64_t available) {
  if (!search.index.built) BuildIndex(search);
  const RawSigIndex& x = search.index;
  // Most blocks begin with no key's first two bytes.
  if (available >= kShortKeyBytes && BitSet(x.keyFirstWords, LoadLe16(block))) {
    const int32_t t = KeyMatch(search, block, available);
    if (t >= 0) return t;
  }
  if (available <= 0) return -1;
  for (const RawHeadProbe& h : BitSet(x.zeroHeadFirstBytes, block[0]) ? x.allHeads : x.otherHeads)
    if (!ProbeFails(h.probe, block, available) && RawSigMatches(search.start, block, available, h.piece))
      return search.start.pieces[size_t(h.piece)].type;
  return -1;
}

bool RawSigMatches(const RawSigTable& table, const uint8_t* block, int64_t available, int32_t piece) {
  if (!StartPieceMatches(table, block, available, piece)) return false;
  return Chained(table, table.pieces[size_t(piece)], block, available, false);
}

bool RawEndSigMatches(const RawSigTable& table, const uint8_t* data, int64_t length, int32_t piece, bool chained) {
  if (piece < 0 || piece >= kRawTableSlots) return false;
  if (!chained) {
    int64_t extent = 0;
    for (int32_t i = piece, guard = 0; guard <= kRawTableSlots; ++guard) {
      const RawSigMatch& c = table.pieces[size_t(i)];
      extent = std::max(extent, int64_t(c.offMax) + c.length);
      i = c.next;
      if (i <= 0 || i >= kRawTableSlots) break;
    }
    if (length < extent) return false;
  }
  if (!EndPieceMatches(table, data, length, piece)) return false;
  return Chained(table, table.pieces[size_t(piece)], data, length, true);
}

}  // namespace zova
