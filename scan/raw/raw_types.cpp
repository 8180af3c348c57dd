/*
 * Keeps the numbered table of file types together with its display order, its signatures and the
 * files found for each type. Other parts refer to a type by its number, so RawTypeListPrepare has
 * to translate end types, order rows and signatures whenever it copies types between lists or
 * closes a gap. RawSortInsert places rows in the order and keeps mainCount at the border between
 * main categories and tail. Found files stay sorted because FoundFileLookup inserts at the
 * position its binary search returns.
 */
#include "scan/raw/raw_types.h"

#include <algorithm>

#include "scan/raw/raw_scan_settings.h"
#include "scan/raw/raw_search.h"
#include "scan/raw_ext_index.h"
#include "scan/scan_state.h"

namespace zova {
namespace {

constexpr int64_t kSizeBytesMax = 0x3FFFFFFF;
// This equals 0x3FFFFFFF units of 4096 bytes.
constexpr int64_t kSizeUnitsMax = 0x3FFFFFFF000LL;
constexpr int64_t kSizeUnit = 4096;
constexpr size_t kFoundStep = 4096;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Case-insensitive ASCII order.
bool NameBefore(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char x = LowerAscii(a[i]), y = LowerAscii(b[i]);
    // The unsigned comparison sorts bytes of 0x80 and above after ASCII, whether or not char is
    // signed.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

int32_t Count(const RawTypeList& list) { return std::min(list.table->typeCount, kRawTypeSlots); }

RawFileType& Entry(RawTypeList& list, int32_t n) { return list.table->types[size_t(n)]; }

bool InOrder(const RawTypeList& list, int32_t type) {
  return std::find(list.order.begin(), list.order.end(), uint16_t(type)) != list.order.end();
}

bool IsExtSeparator(char c) { return c == ',' || c == '.' || c == ';' || static_cast<unsigned char>(c) <= 0x20; }

// The fields of a type that copying carries: everything but its found list.
void CopyTypeFields(RawFileType& to, RawFileType& from) {
  // Both found lists are taken out first, so the assignment copies neither. Each entry then gets
  // its own list back, and the target keeps its own change flag.
  std::vector<RawFoundFile> theirs = std::move(from.found);
  std::vector<RawFoundFile> mine = std::move(to.found);
  const bool changed = to.foundChanged;
  to = from;
  to.found = std::move(mine);
  to.foundChanged = changed;
  from.found = std::move(theirs);
}

}  // namespace

bool RawNameWritable(std::string_view name) {
  if (name.empty() || name.size() > size_t(kRawNameMax)) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == '[' || c == ']' || c == ',' || c == '"') return false;
  return true;
}

bool RawSigBoundsValid(int32_t offMin, int32_t offMax, int32_t length) {
  // The sum is formed in 64 bits, so a very large offMax cannot overflow and slip under the limit.
  return length >= 1 && length <= kRawSigMaxBytes && offMin >= 0 && offMin <= offMax &&
         int64_t(offMax) + length <= kRawSigReach;
}

uint32_t RawSizeEncode(int64_t size) {
  // A size the code cannot hold is unknown, not the largest size it can.
  if (size < 0 || size > kSizeUnitsMax) return 0;
  if (size <= kSizeBytesMax) return uint32_t(size);
  // Rounding up means a decoded size is never smaller than the real one. 0x40000000 bytes become
  // exactly 262144 units, and one byte more becomes 262145 units, which decodes 4095 bytes too
  // large.
  return kRawSizeUnits | uint32_t((size + kSizeUnit - 1) / kSizeUnit);
}

int64_t RawSizeDecode(uint32_t code) {
  // The code is widened before the multiplication because the product does not fit in 32 bits.
  if (code & kRawSizeUnits) return int64_t(code & kRawSizeMask) * kSizeUnit;
  return int64_t(code & kRawSizeMask);
}

bool RawNameEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

int32_t RawTypeFind(const RawTypeList& list, std::string_view name) {
  const int32_t count = Count(list);
  for (int32_t n = kRawFirstType; n < count; ++n) {
    const RawFileType& t = list.table->types[size_t(n)];
    // Cleared entries have an empty name and are passed over. The lowest number wins, so a
    // built-in type comes before a user type of the same name.
    if (!t.name.empty() && RawNameEquals(t.name, name)) return n;
  }
  return -1;
}

int32_t RawTypeFindOrAdd(RawTypeList& list, std::string_view name, bool create, bool* found) {
  if (found) *found = false;
  if (name.empty()) return 0;
  const int32_t n = RawTypeFind(list, name);
  if (n >= 0) {
    if (found) *found = true;
    return n;
  }
  // Failure is 0 here, unlike the -1 of RawTypeFind; a full table or a name that cannot be written
  // gives it.
  if (!create || list.table->typeCount >= kRawTypeSlots || !RawNameWritable(name)) return 0;
  // User types start at kRawFirstUserType even when fewer built-in entries are in use, so the two
  // number ranges stay apart.
  const int32_t made = std::max(list.table->typeCount, kRawFirstUserType);
  RawFileType& t = Entry(list, made);
  t = RawFileType();
  // A new entry is a category until its creator clears the flag or copies other fields over it.
  t.isGroup = true;
  t.name = std::string(name.substr(0, kRawNameMax));
  list.table->typeCount = made + 1;
  return made;
}

bool RawTypeIsSpecial(const RawFileType& t) { return t.auxiliaryType || (t.endMarkerType && t.altExt.empty()); }

bool RawMasterMode() { return RawScanSettingsInForce().expertMode; }

int32_t RawSortInsert(RawTypeList& list, int32_t group, int32_t type) {
  auto at = std::find(list.order.begin(), list.order.end(), uint16_t(type));
  // A type that is already displayed is not moved, even when another group is asked for.
  if (type != 0 && at != list.order.end()) return int32_t(at - list.order.begin());
  // One call can add two rows, a missing group and the type, so room for both is checked before
  // anything changes.
  if (int32_t(list.order.size()) + 2 > kRawMaxDisplay) return -1;
  if (group < 0) group = kRawGroupOther;
  const bool tail = group == kRawGroupRemoved || group == kRawGroupSpec;
  auto g = std::find(list.order.begin(), list.order.end(), uint16_t(group));
  if (g == list.order.end()) {
    // A new main group goes in at mainCount, just before the tail; "Removed" and "Spec." go to the
    // very end.
    const size_t place = tail ? list.order.size() : size_t(std::clamp<int32_t>(list.mainCount, 0,
                                                                              int32_t(list.order.size())));
    g = list.order.insert(list.order.begin() + ptrdiff_t(place), uint16_t(group));
    if (!tail) ++list.mainCount;
  }
  const int32_t gi = int32_t(g - list.order.begin());
  if (type == group || type == 0) return gi;
  const RawFileType& t = Entry(list, type);
  size_t i = size_t(gi) + 1;
  while (i < list.order.size()) {
    const RawFileType& e = Entry(list, list.order[i]);
    if (e.isGroup) break;
    // A type goes before the first larger name: gif among bmp, jpeg and png lands before jpeg. A
    // category has no place by name and goes to the end of the block.
    if (!t.isGroup && NameBefore(t.name, e.name)) break;
    ++i;
  }
  list.order.insert(list.order.begin() + ptrdiff_t(i), uint16_t(type));
  if (!tail) ++list.mainCount;
  return int32_t(i);
}

void RawSortAddLeftovers(RawTypeList& list) {
  const int32_t count = Count(list);
  const bool master = RawMasterMode();
  for (int32_t n = kRawFirstType; n < count; ++n) {
    RawFileType& t = Entry(list, n);
    if (t.name.empty()) continue;
    if (t.isGroup) {
      t.disabled = true;
      continue;
    }
    if (RawTypeIsSpecial(t)) {
      // RawSortInsert leaves displayed types where they are, so running it over the whole table
      // adds only missing ones. In expert mode special types get no row here.
      if (!master && RawSortInsert(list, kRawGroupSpec, n) < 0) return;
    } else if (RawSortInsert(list, kRawGroupRemoved, n) < 0) {
      return;
    }
  }
}

bool RawTypeExcludedState(const DeviceScanState* state, int32_t type) {
  if (!state || type <= 0 || type >= kRawTypeSlots) return false;
  const RawFileType& t = state->rawTypes.types[size_t(type)];
  if (!t.isGroup) return t.disabled;
  // A category has no state of its own here: it counts as excluded unless an enabled type stands
  // under it in the display order. A category that is not displayed is excluded too.
  const RawTypeList* list = RawSearchListOf(*state);
  if (!list) return true;
  auto g = std::find(list->order.begin(), list->order.end(), uint16_t(type));
  if (g == list->order.end()) return true;
  for (++g; g != list->order.end(); ++g) {
    const RawFileType& m = state->rawTypes.types[*g];
    if (m.isGroup) break;
    if (!m.disabled) return false;
  }
  return true;
}

void RawSigDeleteType(RawTypeList& list, int32_t type) {
  std::erase_if(list.signatures, [type](const RawSignature& s) { return s.type == type; });
}

bool RawTypeListNeedsRescan(const RawTypeList& current, const RawTypeList& edited) {
  const int32_t count = Count(edited);
  for (int32_t n = kRawFirstType; n < count; ++n) {
    const RawFileType& e = edited.table->types[size_t(n)];
    if (e.name.empty() || e.disabled) continue;
    // Built-in types share their number across lists, but a user type may have another number in
    // each, so it is matched by name.
    const int32_t c = n < kRawFirstUserType ? n : RawTypeFind(current, e.name);
    if (c < 0 || c >= Count(current)) return true;
    const RawFileType& ct = current.table->types[size_t(c)];
    if (ct.disabled) return true;
    if (!e.noFsCalc && ct.noFsCalc) return true;
    if (n >= kRawFirstUserType && edited.edited[size_t(n)]) return true;
  }
  return false;
}

// Carries the types, order and signatures of source into target, with map translating source
// numbers to target numbers and 0 meaning not carried. With move set, source gives up its user
// types and the signatures that are carried. With replaceSignatures unset, target keeps its
// signatures, except those of user types that source brings again, and user types left without a
// row go under "Removed" instead of being deleted.
void RawTypeListPrepare(RawTypeList& target, RawTypeList& source, bool move,
                        bool replaceSignatures) {
  if (replaceSignatures) target.signatures.clear();
  const int32_t targetCount = Count(target);
  for (int32_t n = kRawFirstType; n < targetCount; ++n) Entry(target, n).disabled = true;
  std::array<int32_t, kRawTypeSlots> map = {};
  std::array<bool, kRawTypeSlots> placed = {};
  const int32_t sourceCount = Count(source);
  for (int32_t n = kRawFirstType; n < sourceCount; ++n) {
    RawFileType& s = Entry(source, n);
    if (s.name.empty()) continue;
    if (n < kRawFirstUserType) {
      CopyTypeFields(Entry(target, n), s);
      target.table->typeCount = std::max(target.table->typeCount, n + 1);
      map[size_t(n)] = n;
      continue;
    }
    bool named = false;
    // An end-marker type may have no row of its own. It is still carried when a lower-numbered
    // type that was carried names it as its end type.
    for (int32_t m = kRawFirstType; m < n && !named; ++m)
      named = map[size_t(m)] != 0 && Entry(source, m).endType == n;
    if (!InOrder(source, n) && !(s.endMarkerType && named)) {
      if (move) {
        s.name.clear();
        s.extList.clear();
      }
      continue;
    }
    bool existed = false;
    const int32_t t = RawTypeFindOrAdd(target, s.name, true, &existed);
    if (t == 0) continue;
    // The signatures of source are added later, so the old ones must go or the type would have
    // both sets.
    if (existed && t >= kRawFirstUserType) RawSigDeleteType(target, t);
    CopyTypeFields(Entry(target, t), s);
    if (move) {
      s.name.clear();
      s.extList.clear();
    }
    map[size_t(n)] = t;
  }
  const int32_t count = Count(target);
  // End types still hold source numbers and are translated only now, because a marker can have a
  // higher number than the type that names it.
  for (int32_t n = kRawFirstType; n < count; ++n) {
    RawFileType& t = Entry(target, n);
    if (t.endType > 0 && t.endType < kRawTypeSlots) t.endType = map[size_t(t.endType)];
  }
  target.order.clear();
  target.mainCount = 0;
  bool tail = false;
  for (uint16_t row : source.order) {
    const int32_t t = row < kRawTypeSlots ? map[row] : 0;
    if (t == 0) continue;
    if (t == kRawGroupRemoved || t == kRawGroupSpec) tail = true;
    target.order.push_back(uint16_t(t));
    if (!tail) ++target.mainCount;
    placed[size_t(t)] = true;
    // The end marker of a displayed type counts as placed, so the cleanup below does not remove
    // it.
    const int32_t e = Entry(target, t).endType;
    if (e > 0 && e < kRawTypeSlots) placed[size_t(e)] = true;
  }
  for (RawSignature& s : source.signatures) {
    if (int32_t(target.signatures.size()) >= kRawMaxSignatures) break;
    const int32_t t = s.type < kRawTypeSlots ? map[s.type] : 0;
    if (t == 0) continue;
    RawSignature copy = move ? std::move(s) : s;
    copy.type = uint16_t(t);
    target.signatures.push_back(std::move(copy));
  }
  if (move) std::erase_if(source.signatures, [](const RawSignature& s) { return s.bytes.empty(); });
  // Going from the highest number down means that closing a gap shifts only entries already dealt
  // with.
  for (int32_t n = Count(target) - 1; n >= kRawFirstUserType; --n) {
    if (placed[size_t(n)]) continue;
    RawFileType& t = Entry(target, n);
    if (t.name.empty()) continue;
    if (!replaceSignatures) {
      if (!t.isGroup && !RawTypeIsSpecial(t) && RawSortInsert(target, kRawGroupRemoved, n) < 0) break;
      continue;
    }
    // The entry goes; every higher number moves down by one.
    for (int32_t m = n; m + 1 < target.table->typeCount; ++m) Entry(target, m) = std::move(Entry(target, m + 1));
    Entry(target, target.table->typeCount - 1) = RawFileType();
    --target.table->typeCount;
    // Every stored number must follow the shift. After entry n goes, an end type of n becomes 0
    // and one of n + 2 becomes n + 1; signatures, rows and the placed flags move down likewise.
    for (int32_t m = kRawFirstType; m < target.table->typeCount; ++m) {
      int32_t& e = Entry(target, m).endType;
      if (e == n) e = 0;
      else if (e > n) --e;
    }
    for (RawSignature& s : target.signatures)
      if (s.type > n) --s.type;
    for (uint16_t& row : target.order)
      if (row > n) --row;
    for (int32_t m = n; m + 1 < kRawTypeSlots; ++m) placed[size_t(m)] = placed[size_t(m + 1)];
  }
}

void RawTypeListFinishLoad(RawTypeList& list) {
  const int32_t count = Count(list);
  // Links of user types are rebuilt from names alone, so whatever end type was loaded for them is
  // dropped first.
  for (int32_t n = kRawFirstUserType; n < count; ++n)
    if (!Entry(list, n).isGroup) Entry(list, n).endType = 0;
  for (int32_t n = kRawFirstUserType; n < count; ++n) {
    RawFileType& m = Entry(list, n);
    if (m.isGroup || m.name.size() < 2 || m.name.back() != '.') continue;
    m.endMarkerType = true;
    const std::string base = m.name.substr(0, std::min<size_t>(m.name.size() - 1, kRawNameMax));
    // "rec." becomes the end marker of "rec", which may also be a built-in type. A marker without
    // such a type is disabled.
    const int32_t f = RawTypeFind(list, base);
    if (f > 0 && f != n)
      Entry(list, f).endType = n;
    else
      m.disabled = true;
  }
  // This has to come last, because the choice between "Spec." and "Removed" depends on the marker
  // flags set above.
  RawSortAddLeftovers(list);
}

// Runs of separators collapse into one comma, with none at either end: ".jpg; .jpeg" gives
// "jpg,jpeg". A dot also separates, so "tar.gz" gives "tar,gz".
std::string RawExtListNormalize(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsExtSeparator(text[i])) ++i;
    const size_t from = i;
    while (i < text.size() && !IsExtSeparator(text[i])) ++i;
    if (i > from) {
      if (!out.empty()) out += ',';
      out.append(text.substr(from, i - from));
    }
  }
  return out;
}

void RawExtListRegister(DeviceScanState& state, int32_t type, std::string_view text, bool weak) {
  const std::string list = RawExtListNormalize(text);
  size_t from = 0;
  while (from < list.size()) {
    size_t end = list.find(',', from);
    if (end == std::string::npos) end = list.size();
    // The length is passed along because the extension ends at a comma, not at a terminating zero.
    RawExtRegister(state, type, list.c_str() + from, weak ? 1 : 0, int32_t(end - from));
    from = end + 1;
  }
}

bool RawSharedTypeEnabled(const RawTypeTable& table, int32_t type) {
  auto on = [&table](int32_t n) { return !table.types[size_t(n)].disabled && !table.types[size_t(n)].name.empty(); };
  auto any = [&on](std::initializer_list<int32_t> types) {
    return std::any_of(types.begin(), types.end(), on);
  };
  // A listed number is on when at least one type of its set is enabled and named. The set for 93
  // leaves out 93 itself, so its own flag has no effect.
  switch (type) {
    case 15: return any({15, 16, 73, 74});
    case 18: return any({18, 102});
    case 32: return any({32, 87, 88, 89, 90, 91, 92});
    case 93: return any({87, 88, 89, 90, 91, 92});
    case 46: return any({46, 84, 85, 86});
    default: return type > 0 && type < kRawTypeSlots && on(type);
  }
}

bool RawTypeMayContain(const RawTypeTable& table, int32_t outer, int32_t inner) {
  constexpr int32_t kJpeg = 18, kJpegB = 102, kTiff = 30, kPng = 13, kXml = 11;
  switch (outer) {
    case 69: return inner == 97;
    case kJpeg: return inner == kJpegB;
    case 104: return inner == kTiff || inner == kJpeg || inner == kJpegB;
    case 28: case 29: case kTiff: case 98: case 99: case 100: case 101: return inner == kJpeg || inner == kJpegB;
    case 26: return inner == 103;
    default: break;
  }
  // Only outer types without a case above get here, since each case returns. The range check comes
  // first because the number is used as an index.
  if (outer > 0 && outer < kRawTypeSlots && table.types[size_t(outer)].endType == kRawZip)
    return inner == kPng || inner == kXml;
  return false;
}

bool RawEndStaysArmedFor(int32_t endType, int32_t fileType) { return endType == kRawJpg && fileType == 102; }

// The list must be sorted by position. The result is an index and equals the list size when each
// remaining entry lies before the position.
int32_t RawFoundLowerBound(const std::vector<RawFoundFile>& list, int64_t position, int32_t from) {
  from = std::clamp<int32_t>(from, 0, int32_t(list.size()));
  auto it = std::lower_bound(list.begin() + from, list.end(), position,
                             [](const RawFoundFile& f, int64_t p) { return f.position < p; });
  return int32_t(it - list.begin());
}

// Orders by position and then by size code, as needed for end-marker types, which can hold several
// entries at one position.
int32_t RawFoundSearch(const std::vector<RawFoundFile>& list, int64_t position, uint32_t code) {
  auto it = std::lower_bound(list.begin(), list.end(), std::pair<int64_t, uint32_t>(position, code),
                             [](const RawFoundFile& f, const std::pair<int64_t, uint32_t>& k) {
                               return f.position < k.first || (f.position == k.first && f.sizeCode < k.second);
                             });
  return int32_t(it - list.begin());
}

int32_t FoundFileLookup(RawTypeTable& table, int32_t type, uint32_t sizeCode, int64_t position) {
  if (type < kRawFirstType || type >= kRawTypeSlots) return -1;
  RawFileType& t = table.types[size_t(type)];
  std::vector<RawFoundFile>& list = t.found;
  const bool marker = t.endMarkerType;
  // For an end marker the size code is part of the key; for other types the position alone
  // decides, and an entry already there keeps its old size code.
  const int32_t at = marker ? RawFoundSearch(list, position, sizeCode) : RawFoundLowerBound(list, position);
  if (at < int32_t(list.size()) && list[size_t(at)].position == position &&
      (!marker || list[size_t(at)].sizeCode == sizeCode))
    return at;
  // Capacity grows to the next multiple of 4096 above the size: 0 gives 4096 and 4096 gives 8192.
  // Because at is an index, it stays valid when the storage moves.
  if (list.size() == list.capacity()) list.reserve((list.size() + kFoundStep) / kFoundStep * kFoundStep);
  list.insert(list.begin() + at, RawFoundFile{position, sizeCode, 0});
  t.foundChanged = true;
  if (RawTypeIsSpecial(t))
    ++table.auxiliaryCount;
  else
    ++table.foundFiles;
  return at;
}

}  // namespace zova
