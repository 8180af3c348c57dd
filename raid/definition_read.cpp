/*
 * Turns the text of a definition into a checked RaidSet, and opens a set or a single descriptor
 * line as a device. Run takes the lines one after another: keys change the set at once, members
 * are described and added as they come, and rotation numbers are only collected. When the last
 * line is read it fits the members to their devices, fills the map, detects the type, checks the
 * set and computes its size. That order matters, because the map's shape depends on the member
 * count and the total on the fitted sizes. A failure on the way releases the members already
 * opened.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/parse.h"
#include "base/strings.h"
#include "base/text_reader.h"
#include "base/utf.h"
#include "device/desc_release.h"
#include "device/descriptor_line.h"
#include "device/enumerate.h"
#include "device/notice.h"
#include "raid/construct.h"
#include "raid/definition.h"
#include "raid/layout.h"

namespace zova {
namespace {

constexpr const char* kTextErrorReading = "Error reading file";
constexpr const char* kTextInvalid = "The RAID definition is not valid:";
constexpr const char* kTextAbsent = "The file holds no RAID definition.";
constexpr const char* kTextSizeCut = "A member's size reaches past its end and is cut to it:";
constexpr const char* kTextSetCut = "A member is shorter than the others; the set is cut to its size:";
// The keys include their equals sign, so a prefix match covers the whole key and its length is the
// offset of the value.
constexpr const char* kKeyType = "raidtype=";
constexpr const char* kKeyStripe = "stripe=";
constexpr const char* kKeyBps = "raidbps=";
constexpr const char* kKeyDelay = "raiddelay=";
constexpr const char* kKeyFlags = "raidflags=";
constexpr const char* kKeyRotation = "raidrotation=";
constexpr const char* kKeyMember = "dev=";
constexpr const char* kMemberForm = "dev=%I:%I::";
constexpr const char* kOldNullForm = "dev=0,\"\",{0,0,0,0},%I,%I";
// The flags a definition may carry; the loader's own bits never come from
// a file.
constexpr uint32_t kStoredFlags = kRaidImageFlags | kRaidReadAhead | kRaidCalculated | kRaidEmptyGaps;
// Eighteen digits stay below 10^18 and so fit an int64_t without overflow.
constexpr int kMaxDigits = 18;

bool Starts(const char* line, const char* key) { return std::strncmp(line, key, std::strlen(key)) == 0; }

// Absent lets Keys try the next key, while Bad makes it refuse the definition.
enum class Value { Absent, Bad, Ok };

// Text after the number makes it Bad, as in "stripe=12abc".
Value KeyNumber(const char* line, const char* key, int64_t& v) {
  if (!Starts(line, key)) return Value::Absent;
  return ParseFormatted(line + std::strlen(key), "%I", &v, sizeof v, false) == 0 ? Value::Ok : Value::Bad;
}

// Stored types: 0 to 13, and -1, -2, -3 for 11, 12, 13.
bool TypeFromStored(int64_t v, RaidType& type) {
  if (v >= 0 && v < kRaidTypeCount) {
    type = RaidType(v);
    return true;
  }
  if (v >= -3 && v <= -1) {
    // With Custom as 11, -1 gives 11 - 1 + 1 = 11, -2 gives 12 and -3 gives 13.
    type = RaidType(int32_t(RaidType::Custom) - 1 - int32_t(v));
    return true;
  }
  return false;
}

// Serves one definition: the collected numbers and the flags below are never reset. The reader,
// line buffer, options and set are held by reference or pointer and must outlive it.
class DefinitionReader {
 public:
  DefinitionReader(TextReader& reader, char* line, const RaidReadOptions& options, RaidSet& set)
      : reader_(reader), line_(line), options_(options), set_(set) {}

  bool Run();

 private:
  bool Line();
  bool Keys();
  bool Rotation(const char* text);
  bool Member();
  bool DescribedMember(int64_t start, int64_t size, const char* text);
  bool FinishMap();
  bool FitMembers();
  void TellShortMember() const;
  bool Absent();
  bool Fail(const char* what);

  TextReader& reader_;
  char* line_;
  const RaidReadOptions& options_;
  RaidSet& set_;
  // Kept aside until all lines are read, because the row length is the member count and the "dev="
  // lines follow the rotation.
  std::vector<int32_t> numbers_;
  bool rotationGiven_ = false;
  // Set when the text ends after a backslash, so that Run does not read again.
  bool ended_ = false;
  // Takes the answer to a notice about an unreadable member; once true, later members fail without
  // a notice.
  bool errorsSilenced_ = false;
};

bool DefinitionReader::Fail(const char* what) {
  if (options_.tellUser) DevNotice(TextPtr(kTextInvalid), what);
  DevListRelease(set_);
  return false;
}

// What the device or image holds: the stored line's geometry may claim more.
int64_t MemberOwnSectors(const DeviceDescriptor& d) {
  const uint32_t bps = d.geometry.bytesPerSector;
  // An image of 32768 bytes with 512-byte sectors holds 64, so a stored line claiming 128 counts
  // as 64.
  if (d.capacity.sizeBytes > 0 && bps > 0) return std::min(d.capacity.sizeBytes / bps, d.geometry.totalSectors);
  return d.geometry.totalSectors;
}

// Leaves the set alone: Run calls it either before the set is initialised or after freeing it.
bool DefinitionReader::Absent() {
  if (options_.tellUser && options_.tellAbsent) DevNotice(TextPtr(kTextAbsent), nullptr);
  return false;
}

// Members described from a device or an image that is open: the range in
// its own sectors must start on it and is cut at its end.
bool DefinitionReader::FitMembers() {
  for (int32_t i = 0; i < set_.MemberCount(); ++i) {
    DeviceListEntry& e = set_.members[size_t(i)];
    const int64_t own = MemberOwnSectors(e.descriptor);
    // Nothing can be compared for a NULL member, one the set opens itself as an image, or one of
    // unknown length.
    if (e.descriptor.isNullMember || (e.flags & kMemberOpenForReads) || own <= 0) continue;
    const std::string name = "member " + std::to_string(i);
    if (e.start >= own) return Fail((name + ": its start lies past its end").c_str());
    // The start counts the member's own sectors, the size set sectors. An image of 128 sectors of
    // 512 bytes has room for 16 sectors in a set of 4096.
    const int64_t room = RaidMemberToSetSectors(set_, e, own - e.start);
    if (e.size <= room) continue;
    e.size = room;
    if (options_.tellUser) DevNotice(TextPtr(kTextSizeCut), name.c_str());
  }
  return true;
}

// Every real member but a JBOD's counts with the smallest one's size.
void DefinitionReader::TellShortMember() const {
  if (!options_.tellUser || set_.type == RaidType::Jbod || set_.type == RaidType::DiffChain) return;
  // With NULL members only, these starting values stay and no notice follows.
  int64_t least = INT64_MAX, most = 0;
  for (const DeviceListEntry& e : set_.members) {
    if (e.descriptor.isNullMember) continue;
    least = std::min(least, e.size);
    most = std::max(most, e.size);
  }
  // Shows the set's total, so RaidSetSize has to run first.
  if (most > least) DevNotice(TextPtr(kTextSetCut), std::to_string(set_.totalSectors).c_str());
}

bool DefinitionReader::Keys() {
  int64_t v = 0;
  Value r = KeyNumber(line_, kKeyType, v);
  if (r != Value::Absent) return r == Value::Ok && TypeFromStored(v, set_.type);
  if ((r = KeyNumber(line_, kKeyStripe, v)) != Value::Absent) {
    // Bounded with the smallest sector size, because a "raidbps=" line may still follow.
    if (r == Value::Bad || v <= 0 || v > kRaidMaxStripeBytes / kMinSectorBytes) return false;
    set_.stripe = int32_t(v);
    return true;
  }
  if ((r = KeyNumber(line_, kKeyBps, v)) != Value::Absent) {
    // A power of two shares no bit with its predecessor: 4096 & 4095 is 0, but 1000 & 999 is 992.
    if (r == Value::Bad || v < kMinSectorBytes || v > kMaxSectorBytes || (v & (v - 1)) != 0) return false;
    set_.bytesPerSector = uint32_t(v);
    return true;
  }
  if ((r = KeyNumber(line_, kKeyDelay, v)) != Value::Absent) {
    // Only a first bound; whether the delay suits the number of members is left to RaidSetCheck.
    if (r == Value::Bad || v < 0 || v > kRaidMaxCells) return false;
    set_.delay = int32_t(v);
    return true;
  }
  if ((r = KeyNumber(line_, kKeyFlags, v)) != Value::Absent) {
    if (r == Value::Bad || v < 0 || v > int64_t(UINT32_MAX)) return false;
    // Other bits are dropped without refusing the definition. DescribedMember looks at these
    // flags, so they affect only the members listed after this line.
    set_.flags = uint32_t(v) & kStoredFlags;
    return true;
  }
  // Unknown keys, blank lines and ";LBA:" comments are passed over.
  return true;
}

// Numbers and commas, a backslash going on at the next line.
bool DefinitionReader::Rotation(const char* text) {
  rotationGiven_ = true;
  const char* p = text;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\\') {
      // Overwrites the buffer that p points into, so p starts again at its beginning.
      if (!TextReaderReadLine(&reader_, line_)) {
        ended_ = true;
        return true;
      }
      if (std::strlen(line_) >= reader_.lineLimit) return false;
      p = line_;
      continue;
    }
    const char* digits = p + (*p == '-' || *p == '+');
    // Anything but a number ends the map without an error, so a comma after the last number does
    // no harm.
    if (*digits < '0' || *digits > '9') return true;
    int64_t v = 0;
    int count = 0;
    // Further digits are counted but not added, which keeps v from overflowing before the count is
    // checked.
    for (; *digits >= '0' && *digits <= '9'; ++digits)
      if (++count <= kMaxDigits) v = v * 10 + (*digits - '0');
    if (count > kMaxDigits) return false;
    if (numbers_.size() >= size_t(kRaidMaxCells)) return false;
    // Clamping only makes the value fit the vector; FinishMap then refuses it as out of range.
    numbers_.push_back(int32_t(std::clamp<int64_t>(*p == '-' ? -v : v, INT32_MIN, INT32_MAX)));
    p = digits;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == ',')
      ++p;
    else if (*p != '\\')
      return true;
  }
}

bool DefinitionReader::DescribedMember(int64_t start, int64_t size, const char* text) {
  DescLineFields f;
  // A set that opens its images itself gets only the path here, and the member's flags make
  // FitMembers skip it.
  if ((set_.flags & (kRaidOpenForReads | kRaidOpenForWrites)) && DescLineParse(options_.baseFile, text, true, f) &&
      f.kind == DescKind::Image) {
    const int32_t i = RaidAddImageMember(set_, f.path, options_.writable, start, size);
    if (i < 0) return false;
    set_.members[size_t(i)].flags |= kMemberOpenForReads | kMemberOpenForWrites | kMemberImage;
    return true;
  }
  DeviceProber prober;
  DeviceDescriptor d;
  if (DevDescriptorFromTextEx(&prober, d, options_.baseFile, text, options_.writable)) {
    if (d.isNullMember) return RaidAddNullMember(set_, size) >= 0;
    // Once inserted, the descriptor belongs to the set; if that fails it is still held here and
    // must be released.
    if (RaidInsertMember(set_, set_.MemberCount(), d, start, size, true, false) >= 0) return true;
    DescRelease(d);
    return false;
  }
  if (options_.tellUser && !errorsSilenced_) {
    char16_t path[kDevPathUnits];
    // One UTF-16 unit needs at most three bytes in UTF-8.
    char shown[kDevPathUnits * 3];
    DescLinePathText(options_.baseFile, text, path, kDevPathUnits - 1);
    WideToUtf8(path, shown, -1, int(sizeof shown) - 1);
    errorsSilenced_ = DevNoticeOffered(TextPtr(kTextErrorReading), shown);
  }
  // The member stays in its place: the definition opens without it.
  return RaidAddMemberEntry(set_, text, start, size) >= 0;
}

bool DefinitionReader::Member() {
  // Members beyond the limit are ignored, not refused, and their lines are not even parsed.
  if (set_.MemberCount() + 1 >= kRaidMemberLimit) return true;
  int64_t range[2] = {};
  const int at = ParseFormatted(line_, kMemberForm, range, sizeof range, true);
  bool old = false;
  if (at < 0) {
    if (ParseFormatted(line_, kOldNullForm, range, sizeof range, false) != 0) return false;
    old = true;
  }
  const int64_t limit = kRaidByteLimit / kMinSectorBytes;
  // Refuses sector counts that would pass the byte limit even with the smallest sectors.
  if (range[0] < 0 || range[1] < 0 || range[0] > limit || range[1] > limit) return false;
  if (!options_.readMembers || old) return RaidAddMemberEntry(set_, nullptr, range[0], range[1]) >= 0;
  return DescribedMember(range[0], range[1], line_ + at);
}

bool DefinitionReader::Line() {
  if (Starts(line_, kKeyMember)) return Member();
  if (Starts(line_, kKeyRotation)) return Rotation(line_ + std::strlen(kKeyRotation));
  return Keys();
}

// The numbers read fill the map row by row, the rest of the last row empty.
bool DefinitionReader::FinishMap() {
  const int32_t n = set_.MemberCount();
  RotationMap& map = *set_.map;
  // Rounds up to whole rows: five numbers for three members give (5 + 2) / 3 = 2 rows. Run has
  // already turned away a set without members, so n is not 0.
  const int64_t period = (int64_t(numbers_.size()) + n - 1) / n;
  // Padding can pass the limit when the numbers alone do not: 16384 numbers for three members need
  // 5462 rows, or 16386 cells.
  if (period * n > kRaidMaxCells) return false;
  for (size_t i = 0; i < size_t(period * n); ++i) {
    const int32_t v = i < numbers_.size() ? numbers_[i] : kCellEmpty;
    if (v < kCellParityQ || v >= kRaidMaxCells) return false;
    map.cells[i] = int16_t(v);
  }
  map.rows = uint32_t(period);
  return true;
}

bool DefinitionReader::Run() {
  if (options_.section && !TextReaderFindSection(&reader_, options_.section, line_)) return Absent();
  if (!RaidSetInit(set_)) return false;
  while (!ended_ && TextReaderReadLine(&reader_, line_)) {
    // A line the reader had to cut is no line of a definition.
    if (std::strlen(line_) >= reader_.lineLimit || !Line()) return Fail(line_);
  }
  if (options_.baseFile) WStrLCopy(set_.path, options_.baseFile, kDevPathUnits - 1);
  if (set_.members.empty()) {
    DevListFree(set_);
    return Absent();
  }
  // For a caller that wants only the keys, the set stays without range checks, map from the text
  // or computed size.
  if (!options_.readMembers) return true;
  // FitMembers has already reported the problem and released the set.
  if (!FitMembers()) return false;
  if (rotationGiven_) {
    if (!FinishMap()) return Fail(RaidProblemText(RaidProblem::MapTooLarge));
    // A written-out standard layout gets its type and delay back; others become custom.
    set_.type = RaidDetectRotation(set_.type, set_.MemberCount(), false, set_.delay, *set_.map);
  }
  const RaidProblem problem = RaidSetCheck(set_);
  if (problem != RaidProblem::None) return Fail(RaidProblemText(problem));
  // False when the map came from the text, so that the cells just filled in are kept.
  RaidSetSize(set_, !rotationGiven_);
  TellShortMember();
  return true;
}

}  // namespace

bool RaidInfoRead(TextReader& reader, char* line, const RaidReadOptions& options, RaidSet& set) {
  return DefinitionReader(reader, line, options, set).Run();
}

DeviceObject* DevOpenRaidFile(TextReader& reader, char* line, const RaidReadOptions& options) {
  RaidSet set;
  RaidReadOptions o = options;
  // A device needs described members, whatever the caller asked for.
  o.readMembers = true;
  if (!RaidInfoRead(reader, line, o, set)) return nullptr;
  DeviceObject* device = nullptr;
  if (set.MemberCount() > 1) {
    device = DevOpen(set);
  } else {
    device = DevOpen(set.members[0].descriptor);
    // The device now holds the descriptor, so the entry is dropped without releasing it.
    if (device) set.members.clear();
  }
  // When opening fails the members still belong to the set.
  if (!device) DevListRelease(set);
  return device;
}

DeviceObject* DevOpenTextDescriptor(const char16_t* baseFile, const char* line, bool writable) {
  DeviceProber prober;
  DeviceDescriptor d;
  if (!DevDescriptorFromTextEx(&prober, d, baseFile, line, writable)) return nullptr;
  DeviceObject* device = DevOpen(d);
  // The descriptor passes to the device only on success.
  if (!device) DescRelease(d);
  return device;
}

}  // namespace zova
