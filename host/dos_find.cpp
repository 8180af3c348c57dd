// Directory searches: the classic find-first/next through the DTA, and the
// long-name searches with their handles.
#include <fcntl.h>

#include <algorithm>
#include <array>

#include "host/dos_codepage.h"
#include "host/dos_names.h"
#include "host/dos_state.h"
#include "host/dos_time.h"

namespace zova {

namespace {

// DTA of a classic search: the search's own state in bytes 0-20, then the
// entry found.
constexpr uint32_t kDtaDrive = 0, kDtaTemplate = 1, kDtaSearchAttributes = 12, kDtaNext = 13;
// The slot indexes s.searchFolders, and the generation tells whether that slot still names the
// folder this search began in.
constexpr uint32_t kDtaSlot = 17, kDtaGeneration = 19;
constexpr uint32_t kDtaAttribute = 21, kDtaTime = 22, kDtaDate = 24, kDtaSize = 26, kDtaName = 30;
// 13 bytes hold eight characters, a dot, three more and the terminating zero; 30 + 13 gives the 43
// bytes of the whole DTA.
constexpr uint32_t kDtaSize83Name = 13, kDtaBytes = 43;

// 318-byte record of a long-name search.
constexpr uint32_t kFindAttributes = 0, kFindCreated = 4, kFindAccessed = 12, kFindWritten = 20;
constexpr uint32_t kFindSizeHigh = 28, kFindSizeLow = 32, kFindLongName = 44, kFindShortName = 304;
constexpr uint32_t kFindLongNameBytes = 260, kFindShortNameBytes = 14, kFindBytes = 318;
constexpr uint16_t kLongNameLossy = 0x0001;  // CX bit: the long name lost characters to "_"

// Only these attributes can hide an entry from a search that did not ask for them; read-only and
// archive never do.
constexpr uint8_t kFilteredAttributes = kAttrHidden | kAttrSystem | kAttrDirectory;
// Must stay within 16 bits, because the DTA keeps the slot number in a word.
constexpr size_t kMaxSearchFolders = 4096;
constexpr size_t kMaxLongSearches = 1024;
constexpr uint32_t kDotEntries = 2;
constexpr uint64_t kMaxClassicSize = 0xFFFFFFFFull;
// Larger than any position a listing reaches, so the loops that continue a search end at once.
constexpr uint32_t kSearchDone = 0xFFFFFFFF;  // next position of a search that has ended

struct Found {
  std::string longName, shortName;
  bool lossy = false;
  uint8_t attributes = 0;
  HostStat st;
};

// Where a search runs: the folder, open, with its listing.
struct SearchPlace {
  UniqueFd dir;
  DirListing* listing = nullptr;
  bool dotEntries = false;
  uint32_t count() const { return uint32_t(listing->size()) + (dotEntries ? kDotEntries : 0); }
};

bool OpenPlace(DosState& s, int drive, const std::string& rel, SearchPlace& place) {
  if (!s.names.mapped(drive)) return false;
  place.dir = OpenBeneath(s.names.root(drive), rel, O_PATH | O_DIRECTORY);
  if (!place.dir) return false;
  place.listing = s.names.listing(drive, rel, place.dir.get());
  // An empty relative path is the drive's root, which shows no "." or "..".
  place.dotEntries = !rel.empty();
  return place.listing != nullptr;
}

// The names of entry `index` of a place: "." and ".." first outside a root.
// False for an entry that cannot be shown (its aliases ran out).
bool NamesAt(SearchPlace& place, uint32_t index, Found& f, std::string& host) {
  if (place.dotEntries && index < kDotEntries) {
    f.longName = f.shortName = index == 0 ? "." : "..";
    f.lossy = false;
    host.clear();
    return true;
  }
  // Positions count the dot entries, listing indexes do not: outside a root, position 2 is listing
  // entry 0.
  const size_t i = index - (place.dotEntries ? kDotEntries : 0);
  f.shortName = place.listing->alias(i);
  const DirEntry& e = place.listing->entry(i);
  f.longName = e.longName;
  f.lossy = !e.lossless;
  host = e.host;
  return !f.shortName.empty();
}

// Attributes, times and size of a named entry (of the folder itself for
// the dot entries). False when it has gone.
bool StatFound(DosState& s, int drive, const std::string& rel, SearchPlace& place, const std::string& host, Found& f) {
  // NamesAt leaves the host name empty for "." and ".."; both then report the times of the
  // searched folder itself.
  if (host.empty()) {
    f.attributes = kAttrDirectory;
    return StatAt(place.dir.get(), {}, f.st);
  }
  HostEntry he;
  if (!StatEntry(s.names.root(drive), place.dir.get(), rel, host, he)) return false;
  f.attributes = AttributesOf(he, host);
  f.st = he.st;
  return true;
}

// The one entry a mask without wildcards names, found as a path is.
bool FoundByName(DosState& s, const std::string& path, NameForm form, Found& f) {
  // Every failure to resolve becomes a plain "not found", and the callers choose the error code.
  // Without a listing there is no alias, which also counts as not found.
  ResolvedPath p;
  if (s.names.resolve(path, form, p) != kDosOk || !p.found) return false;
  DirListing* listing = s.names.listing(p.drive, p.dirRel, p.dirFd.get());
  f.shortName = listing ? listing->aliasOf(p.host) : std::string();
  const OemName name = HostNameToOem(p.host);
  f.longName = name.bytes;
  f.lossy = !name.lossless;
  f.attributes = AttributesOf(p.entry, p.host);
  f.st = p.entry.st;
  return !f.shortName.empty();
}

bool AttributesAllowed(uint8_t attributes, uint8_t allowed, uint8_t required) {
  // The first test refuses an entry with a filtered attribute that was not allowed: a hidden
  // folder fails when only folders are allowed. The second wants all required bits present;
  // classic searches pass 0, which demands nothing.
  return (attributes & kFilteredAttributes & ~allowed) == 0 && (attributes & required) == required;
}

uint64_t SizeOf(const Found& f) { return (f.attributes & kAttrDirectory) ? 0 : f.st.size; }

// The slot naming a folder for classic searches, reusing the least used one
// when the table is full (its old searches then end).
uint16_t SearchSlot(DosState& s, int drive, const std::string& rel) {
  auto& slots = s.searchFolders;
  auto it =
      std::find_if(slots.begin(), slots.end(), [&](const SearchFolder& f) { return f.drive == drive && f.rel == rel; });
  if (it == slots.end()) {
    if (slots.size() < kMaxSearchFolders) {
      it = slots.insert(slots.end(), SearchFolder{});
    } else {
      it = std::min_element(slots.begin(), slots.end(),
                            [](const SearchFolder& a, const SearchFolder& b) { return a.lastUse < b.lastUse; });
      // DTAs that still hold the old generation no longer match, so their searches end instead of
      // carrying on in another folder.
      ++it->generation;
    }
    it->drive = drive;
    it->rel = rel;
  }
  // A rising counter serves as the time of use; the slot with the smallest value is the one given
  // up when the table is full.
  it->lastUse = ++s.searchUses;
  return uint16_t(it - slots.begin());
}

// Writes the next position and the entry found, but leaves the drive, template, search attributes,
// slot and generation alone, since find-next reads its state from there.
void FillDta(DosState& s, uint32_t dta, const Found& f, uint32_t next) {
  const DosDateTime dt = DosDateTimeOf(f.st.mtime);
  s.mem.write32(dta + kDtaNext, next);
  s.mem.write8(dta + kDtaAttribute, f.attributes);
  s.mem.write16(dta + kDtaTime, dt.time);
  s.mem.write16(dta + kDtaDate, dt.date);
  s.mem.write32(dta + kDtaSize, uint32_t(std::min(SizeOf(f), kMaxClassicSize)));
  // The zeroed array supplies the terminating zero and clears what a longer earlier name left
  // behind. The copy has no limit of its own, so short names must fit in 12 characters.
  std::array<uint8_t, kDtaSize83Name> name{};
  std::copy(f.shortName.begin(), f.shortName.end(), name.begin());
  s.mem.write(dta + kDtaName, name.data(), kDtaSize83Name);
}

// Continues a classic search from the state in the DTA.
void ClassicContinue(DosState& s, RealModeRegs& r, uint32_t dta) {
  const uint16_t slot = s.mem.read16(dta + kDtaSlot);
  // The DTA lies in program memory and may hold anything, so the slot is checked against the table
  // before it is used as an index.
  if (slot >= s.searchFolders.size() || s.searchFolders[slot].generation != s.mem.read16(dta + kDtaGeneration))
    return DosFail(r, kDosErrNoMoreFiles);
  const SearchFolder folder = s.searchFolders[slot];
  SearchPlace place;
  if (!OpenPlace(s, folder.drive, folder.rel, place)) return DosFail(r, kDosErrNoMoreFiles);
  FcbName pattern;
  s.mem.read(dta + kDtaTemplate, pattern.data(), uint32_t(pattern.size()));
  const uint8_t allowed = s.mem.read8(dta + kDtaSearchAttributes);
  for (uint32_t index = s.mem.read32(dta + kDtaNext); index < place.count(); ++index) {
    Found f;
    std::string host;
    // The name is tested first, so that entries that do not match cost no stat call. An entry that
    // has gone since it was listed is skipped.
    if (!NamesAt(place, index, f, host) || !FcbMatches(pattern, FcbFormOf(f.shortName)) ||
        !StatFound(s, folder.drive, folder.rel, place, host, f) || !AttributesAllowed(f.attributes, allowed, 0))
      continue;
    // Stores the position after this entry, from which the next call resumes.
    FillDta(s, dta, f, index + 1);
    return DosSucceed(r);
  }
  // Later calls then stop at once, even if the folder has gained entries.
  s.mem.write32(dta + kDtaNext, kSearchDone);
  DosFail(r, kDosErrNoMoreFiles);
}

uint64_t FindTime(const timespec& t, bool dosFormat, bool dateOnly) {
  if (!dosFormat) return FileTimeOf(t);
  const DosDateTime dt = DosDateTimeOf(t);
  // DOS format has the date in the high word and the time in the low one: date 0x5A21 and time
  // 0x6000 give 0x5A216000. dateOnly clears the time and has no effect on the 64-bit file time.
  return (uint32_t(dt.date) << 16) | (dateOnly ? 0 : dt.time);
}

void FillFindRecord(DosState& s, uint32_t at, const Found& f, bool dosFormat) {
  // Zeroed, so unused fields read as 0 and both names end in a zero; the copies below stop one
  // byte short of their fields to keep it.
  std::array<uint8_t, kFindBytes> rec{};
  auto put32 = [&](uint32_t off, uint32_t v) {
    for (int k = 0; k < 4; ++k) rec[off + k] = uint8_t(v >> (8 * k));
  };
  auto put64 = [&](uint32_t off, uint64_t v) {
    put32(off, uint32_t(v));
    put32(off + 4, uint32_t(v >> 32));
  };
  put32(kFindAttributes, f.attributes);
  put64(kFindCreated, FindTime(f.st.btime, dosFormat, false));
  put64(kFindAccessed, FindTime(f.st.atime, dosFormat, true));
  put64(kFindWritten, FindTime(f.st.mtime, dosFormat, false));
  // The high half comes first in this record. A 5 GB file (0x140000000) gives 1 and 0x40000000,
  // where a classic search would report 0xFFFFFFFF.
  put32(kFindSizeHigh, uint32_t(SizeOf(f) >> 32));
  put32(kFindSizeLow, uint32_t(SizeOf(f)));
  std::copy_n(f.longName.begin(), std::min<size_t>(f.longName.size(), kFindLongNameBytes - 1),
              rec.begin() + kFindLongName);
  std::copy_n(f.shortName.begin(), std::min<size_t>(f.shortName.size(), kFindShortNameBytes - 1),
              rec.begin() + kFindShortName);
  s.mem.write(at, rec.data(), kFindBytes);
}

void FillLongResult(DosState& s, RealModeRegs& r, const Found& f) {
  // Bit 0 of SI selects DOS dates over 64-bit file times. CX is overwritten afterwards, so the
  // attribute masks the caller passed in CL and CH must be read before this call.
  FillFindRecord(s, LinearOf(r.es, r.di()), f, r.si() & 1);
  r.setCx(f.lossy ? kLongNameLossy : 0);
}

// The next entry of a long-name search into the record at ES:DI.
bool LongContinue(DosState& s, RealModeRegs& r, LongSearch& search) {
  SearchPlace place;
  if (!OpenPlace(s, search.drive, search.rel, place)) return false;
  // Advances the stored search itself, so skipped entries are not looked at again by the next
  // call.
  for (; search.next < place.count(); ++search.next) {
    Found f;
    std::string host;
    if (!NamesAt(place, search.next, f, host)) continue;
    // The mask was folded when the search began, so the long name is folded to compare without
    // regard to case. A match on either name is enough.
    const bool nameMatches =
        LongMaskMatches(search.mask, OemFold(f.longName)) || LongMaskMatches(search.mask, f.shortName);
    if (!nameMatches || !StatFound(s, search.drive, search.rel, place, host, f) ||
        !AttributesAllowed(f.attributes, search.allowed, search.required))
      continue;
    FillLongResult(s, r, f);
    // The return bypasses the loop's own increment; without this step the next call would find the
    // same entry again.
    ++search.next;
    return true;
  }
  return false;
}

bool IsLongMask(std::string_view mask) {
  return !mask.empty() && std::all_of(mask.begin(), mask.end(),
                                      [](char c) { return c == '*' || c == '?' || IsLongNameByte(uint8_t(c)); });
}

}  // namespace

void DosSetDta(DosState& s, RealModeRegs& r) {
  // Segment in the high word, offset in the low one. The address is not checked here but by each
  // search that uses it.
  s.dta = RealAddress(r.ds, r.dx());
  DosSucceed(r);
}

void DosFindFirst(DosState& s, RealModeRegs& r) {
  const uint32_t dta = LinearOf(uint16_t(s.dta >> 16), uint16_t(s.dta));
  // Checked before anything is written, for the whole 43 bytes.
  if (!s.mem.contains(dta, kDtaBytes)) return DosFail(r, kDosErrBadAddress);
  const std::optional<std::string> path = ReadDosString(s.mem, r.ds, r.dx(), kMaxDosPath);
  if (!path) return DosFail(r, kDosErrPathNotFound);
  ResolvedPath p;
  std::string mask;
  if (const uint16_t err = s.names.resolveMask(*path, NameForm::kShort, p, mask)) return DosFail(r, err);
  // There are no volume labels to find.
  if (mask.empty() || r.cl() == kAttrVolumeLabel) return DosFail(r, kDosErrNoMoreFiles);
  std::array<uint8_t, 12> fcb{};
  ParseFcbName(mask, 0, 0, fcb);
  // Drives count from 1 here, so C:, index 2, is stored as 3.
  s.mem.write8(dta + kDtaDrive, uint8_t(p.drive + 1));
  // Skips the drive byte at the front of the parsed name; the 11 bytes after it are the name and
  // extension that ClassicContinue matches against.
  s.mem.write(dta + kDtaTemplate, fcb.data() + 1, uint32_t(fcb.size() - 1));
  s.mem.write8(dta + kDtaSearchAttributes, r.cl());
  s.mem.write32(dta + kDtaNext, 0);
  const uint16_t slot = SearchSlot(s, p.drive, p.dirRel);
  s.mem.write16(dta + kDtaSlot, slot);
  s.mem.write16(dta + kDtaGeneration, s.searchFolders[slot].generation);
  // A plain 8.3 name is looked up, not searched for through the folder.
  if (const std::string upper = OemUpper(mask); !HasWildcards(mask) && IsValidShortName(upper)) {
    Found f;
    if (!FoundByName(s, *path, NameForm::kShort, f) || !AttributesAllowed(f.attributes, r.cl(), 0))
      return DosFail(r, kDosErrNoMoreFiles);
    // A plain name has one match at most, so the following find-next must report the end.
    FillDta(s, dta, f, kSearchDone);
    return DosSucceed(r);
  }
  ClassicContinue(s, r, dta);
}

// All of the search's state but the folder table comes from the DTA, so a program can interleave
// searches by switching DTAs.
void DosFindNext(DosState& s, RealModeRegs& r) {
  const uint32_t dta = LinearOf(uint16_t(s.dta >> 16), uint16_t(s.dta));
  if (!s.mem.contains(dta, kDtaBytes)) return DosFail(r, kDosErrBadAddress);
  ClassicContinue(s, r, dta);
}

void DosLongFindFirst(DosState& s, RealModeRegs& r) {
  if (!s.mem.contains(LinearOf(r.es, r.di()), kFindBytes)) return DosFail(r, kDosErrBadAddress);
  const std::optional<std::string> path = ReadDosString(s.mem, r.ds, r.dx(), kMaxDosPath);
  if (!path) return DosFail(r, kDosErrPathNotFound);
  ResolvedPath p;
  std::string mask;
  if (const uint16_t err = s.names.resolveMask(*path, NameForm::kLong, p, mask)) return DosFail(r, err);
  // An empty mask and one with a byte not allowed in long names fail with different codes.
  if (!IsLongMask(mask)) return mask.empty() ? DosFail(r, kDosErrFileNotFound) : DosFail(r, kDosErrPathNotFound);
  if (s.longSearches.size() >= kMaxLongSearches) return DosFail(r, kDosErrTooManyOpenFiles);
  // Takes CL and CH now, before FillLongResult replaces CX. The search starts at position 0.
  LongSearch search{p.drive, p.dirRel, OemFold(mask), r.cl(), r.ch(), 0};
  if (!HasWildcards(mask)) {
    // A name without wildcards is looked up, not searched for.
    Found f;
    if (!FoundByName(s, *path, NameForm::kLong, f) || !AttributesAllowed(f.attributes, r.cl(), r.ch()))
      return DosFail(r, kDosErrFileNotFound);
    FillLongResult(s, r, f);
    search.next = kSearchDone;
  } else if (!LongContinue(s, r, search)) {
    return DosFail(r, kDosErrFileNotFound);
  }
  // Takes the lowest free handle: with 1, 2 and 4 in use it is 3. The limit checked above
  // guarantees that one is free. A search that found nothing has already returned, so it leaves no
  // handle to close.
  uint16_t handle = 1;
  while (s.longSearches.count(handle)) ++handle;
  s.longSearches.emplace(handle, std::move(search));
  r.setAx(handle);
  DosSucceed(r);
}

void DosLongFindNext(DosState& s, RealModeRegs& r) {
  const auto it = s.longSearches.find(r.bx());
  if (it == s.longSearches.end()) return DosFail(r, kDosErrInvalidHandle);
  if (!s.mem.contains(LinearOf(r.es, r.di()), kFindBytes)) return DosFail(r, kDosErrBadAddress);
  // The search is passed by reference so that its position carries over. Reaching the end does not
  // free the handle; the program still has to close it.
  DosFinish(r, LongContinue(s, r, it->second) ? kDosOk : kDosErrNoMoreFiles);
}

void DosLongFindClose(DosState& s, RealModeRegs& r) {
  // erase returns how many entries it removed, so closing an unknown or already closed handle
  // gives 0 and fails.
  DosFinish(r, s.longSearches.erase(r.bx()) ? kDosOk : kDosErrInvalidHandle);
}

}  // namespace zova
