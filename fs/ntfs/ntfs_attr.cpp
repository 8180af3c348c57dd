#include "fs/ntfs/ntfs_attr.h"

namespace zova {
namespace {

bool NameFits(std::span<const uint8_t> a, uint32_t length) {
  const uint8_t units = NtfsAttrNameLength(a);
  if (!units) return true;
  const uint32_t offset = LoadLe16(a.data() + kNtfsAttrNameOffsetAt);
  return offset < length && 2u * units <= length - offset;
}

// A resident value that is not empty lies behind the header, inside the
// attribute.
bool ResidentValid(std::span<const uint8_t> a, uint32_t length) {
  if (NtfsAttrNameLength(a) && LoadLe16(a.data() + kNtfsAttrNameOffsetAt) < kNtfsResidentHeaderBytes) return false;
  const uint32_t valueLength = NtfsAttrValueLength(a);
  if (!valueLength) return true;
  const uint32_t valueOffset = NtfsAttrValueOffset(a);
  return valueOffset >= kNtfsResidentHeaderBytes && valueOffset < length && valueLength <= length - valueOffset;
}

bool NonResidentValid(std::span<const uint8_t> a, uint32_t length) {
  const bool compressed = NtfsAttrFlags(a) & kNtfsAttrCompressed;
  const uint32_t header = compressed ? kNtfsCompressedHeaderBytes : kNtfsNonResidentHeaderBytes;
  if (length < header) return false;
  if (NtfsAttrNameLength(a) && LoadLe16(a.data() + kNtfsAttrNameOffsetAt) < header) return false;
  const bool noRuns = NtfsAttrHighestVcn(a) == -1 || (LoadLe64(a.data() + kNtfsAttrAllocatedSizeAt) == 0 &&
                                                      LoadLe64(a.data() + kNtfsAttrDataSizeAt) == 0);
  if (noRuns) return true;
  const uint32_t runs = NtfsAttrRunsOffset(a);
  return runs >= header && runs < length;
}

bool NameAt(std::span<const uint8_t> a, std::u16string_view name) {
  if (NtfsAttrNameLength(a) != name.size()) return false;
  const uint8_t* p = a.data() + LoadLe16(a.data() + kNtfsAttrNameOffsetAt);
  for (size_t i = 0; i < name.size(); ++i)
    if (LoadLe16(p + 2 * i) != name[i]) return false;
  return true;
}

}  // namespace

bool NtfsAttrHeaderValid(std::span<const uint8_t> attr) {
  if (attr.size() < kNtfsResidentHeaderBytes || NtfsAttrType(attr) == kNtfsAttrEnd) return false;
  const uint32_t length = NtfsAttrLength(attr);
  if (length < kNtfsResidentHeaderBytes || length > attr.size()) return false;
  if (NtfsAttrIsNonResident(attr) && length < kNtfsNonResidentHeaderBytes) return false;
  if (!NameFits(attr, length)) return false;
  return NtfsAttrIsNonResident(attr) ? NonResidentValid(attr, length) : ResidentValid(attr, length);
}

std::span<const uint8_t> NtfsAttrValue(std::span<const uint8_t> attr) {
  const uint32_t length = NtfsAttrValueLength(attr);
  if (!length) return {};
  return attr.subspan(NtfsAttrValueOffset(attr), length);
}

std::span<const uint8_t> NtfsAttrRuns(std::span<const uint8_t> attr) {
  const uint32_t length = NtfsAttrLength(attr);
  const uint32_t runs = NtfsAttrRunsOffset(attr);
  if (runs >= length) return {};
  return attr.subspan(runs, length - runs);
}

std::u16string NtfsAttrName(std::span<const uint8_t> attr) {
  std::u16string name(NtfsAttrNameLength(attr), u'\0');
  const uint8_t* p = attr.data() + LoadLe16(attr.data() + kNtfsAttrNameOffsetAt);
  for (size_t i = 0; i < name.size(); ++i) name[i] = char16_t(LoadLe16(p + 2 * i));
  return name;
}

bool NtfsAttrNameIs(std::span<const uint8_t> attr, std::u16string_view name) { return NameAt(attr, name); }

bool NtfsAttrIs(std::span<const uint8_t> attr, uint32_t type, std::u16string_view name) {
  return NtfsAttrHeaderValid(attr) && NtfsAttrType(attr) == type && NameAt(attr, name);
}

bool NtfsIsStdInfoAttr(std::span<const uint8_t> attr) {
  return NtfsAttrIs(attr, kNtfsAttrStandardInfo, {}) && !NtfsAttrIsNonResident(attr);
}

bool NtfsIsAttrListAttr(std::span<const uint8_t> attr) { return NtfsAttrIs(attr, kNtfsAttrAttributeList, {}); }

bool NtfsIsFileNameAttr(std::span<const uint8_t> attr) {
  if (!NtfsAttrIs(attr, kNtfsAttrFileName, {}) || NtfsAttrIsNonResident(attr)) return false;
  const std::span<const uint8_t> value = NtfsAttrValue(attr);
  if (value.size() < kNtfsFileNameMinValue) return false;
  const uint8_t units = value[kNtfsFileNameLengthAt];
  return units != 0 && value.size() >= kNtfsFileNameTextAt + 2u * units;
}

bool NtfsIsDataAttr(std::span<const uint8_t> attr) { return NtfsAttrIs(attr, kNtfsAttrData, {}); }

bool NtfsIsI30Root(std::span<const uint8_t> attr) {
  constexpr uint32_t kMinRootValue = 48;  // the root header and one end entry
  return NtfsAttrIs(attr, kNtfsAttrIndexRoot, kNtfsNameI30) && !NtfsAttrIsNonResident(attr) &&
         NtfsAttrValueLength(attr) >= kMinRootValue;
}

bool NtfsIsI30Allocation(std::span<const uint8_t> attr) {
  return NtfsAttrIs(attr, kNtfsAttrIndexAllocation, kNtfsNameI30);
}

bool NtfsIsNamedDataAttr(std::span<const uint8_t> attr) {
  return NtfsAttrHeaderValid(attr) && NtfsAttrType(attr) == kNtfsAttrData && NtfsAttrNameLength(attr) != 0;
}

bool NtfsIsEfsAttr(std::span<const uint8_t> attr) { return NtfsAttrIs(attr, kNtfsAttrLoggedUtility, kNtfsNameEfs); }

int64_t NtfsAttrSizes(std::span<const uint8_t> attr, int64_t& clusters) {
  clusters = 0;
  if (!NtfsAttrIsNonResident(attr)) return NtfsAttrValueLength(attr);
  int64_t span = 0;
  if (!__builtin_sub_overflow(NtfsAttrHighestVcn(attr), NtfsAttrLowestVcn(attr), &span) &&
      !__builtin_add_overflow(span, 1, &span))
    clusters = span;
  const int64_t size = int64_t(LoadLe64(attr.data() + kNtfsAttrDataSizeAt));
  return size < 0 ? 0 : size;
}

bool NtfsAttrIsFirstSegment(std::span<const uint8_t> attr) {
  return !NtfsAttrIsNonResident(attr) || NtfsAttrLowestVcn(attr) == 0;
}

int Utf16NameCompare(std::u16string_view a, std::u16string_view b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

NtfsAttrHeaderFields NtfsParseAttrHeader(std::span<const uint8_t> attr) {
  const uint8_t* a = attr.data();
  NtfsAttrHeaderFields f;
  f.type = NtfsAttrType(attr);
  f.attrId = LoadLe16(a + kNtfsAttrIdAt);
  f.nonResident = NtfsAttrIsNonResident(attr);
  f.flags = NtfsAttrFlags(attr);
  if (!f.nonResident) {
    const uint32_t length = NtfsAttrLength(attr);
    const uint32_t valueLength = NtfsAttrValueLength(attr);
    f.valueOffset = NtfsAttrValueOffset(attr);
    f.indexed = LoadLe16(a + kNtfsAttrIndexedAt);
    f.dataSize = f.initializedSize = valueLength;
    const bool nameBehindValue = LoadLe16(a + kNtfsAttrNameOffsetAt) >= f.valueOffset;
    f.allocatedSize =
        valueLength == 0 || nameBehindValue || f.valueOffset > length ? valueLength : length - f.valueOffset;
    return f;
  }
  f.dataSize = int64_t(LoadLe64(a + kNtfsAttrDataSizeAt));
  f.allocatedSize = int64_t(LoadLe64(a + kNtfsAttrAllocatedSizeAt));
  f.initializedSize = int64_t(LoadLe64(a + kNtfsAttrInitializedSizeAt));
  f.compressionUnit = LoadLe16(a + kNtfsAttrCompressionUnitAt);
  f.lowestVcn = NtfsAttrLowestVcn(attr);
  f.highestVcn = NtfsAttrHighestVcn(attr);
  if (f.highestVcn < f.lowestVcn) {
    if (f.dataSize > 0)
      f.highestVcn = f.lowestVcn;
    else if (f.highestVcn + 1 < f.lowestVcn)
      f.highestVcn = f.lowestVcn - 1;
  }
  return f;
}

}  // namespace zova
