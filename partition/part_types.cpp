#include "partition/part_types.h"

#include <algorithm>
#include <cstring>

#include "partition/fs_facts.h"
#include "partition/guid.h"

namespace zova {
namespace {

struct TypeName {
  uint8_t type;
  const char* name;
};

constexpr TypeName kTypeNames[] = {
    {0x01, "FAT12"},      {0x11, "FAT12"},  {0xC1, "FAT12"},      {0xE1, "FAT12"},      {0x04, "FAT16"},
    {0x06, "FAT16"},      {0x14, "FAT16"},  {0x16, "FAT16"},      {0x86, "FAT16"},      {0xC4, "FAT16"},
    {0xE4, "FAT16"},      {0x05, "DOSEXT"}, {0x07, "NTFS/exFAT"}, {0x17, "NTFS/exFAT"}, {0x87, "NTFS/exFAT"},
    {0xC7, "NTFS/exFAT"}, {0x0B, "FAT32"},  {0x1B, "FAT32"},      {0x0C, "FAT32x"},     {0x1C, "FAT32x"},
    {0x0E, "FAT16x"},     {0x0F, "EXTx"},   {0x83, "ExtFS"},      {0x82, "Lin SWAP"},   {0x42, "LDM"},
    {0xEE, "GPT"},        {0xAF, "HFS"},
};

struct GptType {
  GuidBytes guid;
  FsTypeCode fsClass;
};

constexpr GptType kGptTypes[] = {
    {GuidFromText("C12A7328-F81F-11D2-BA4B-00A0C93EC93B"), kFsClassGptData},  // EFI System
    {GuidFromText("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"), kFsClassGptData},  // basic data
    {GuidFromText("0FC63DAF-8483-4772-8E79-3D69D8477DE4"), kFsClassLinux},
};

// Known, but of class 10.
constexpr GuidBytes kOtherKnownGuids[] = {
    GuidFromText("024DEE41-33E7-11D3-9D69-0008C781F39F"), GuidFromText("21686148-6449-6E6F-744E-656564454649"),
    GuidFromText("E3C9E316-0B5C-4DB8-817D-F92DF00215AE"), GuidFromText("5808C8AA-7E8F-42E0-85D2-E1E90434CFB3"),
    GuidFromText("AF9B60A0-1431-4F62-BC68-3311714A69AD"), GuidFromText("DE94BBA4-06D1-4D40-A16A-BFD50179D6AC"),
    GuidFromText("37AFFC90-EF7D-4E96-91C3-2D7AE055B174"), GuidFromText("75754C1E-3AEB-11D3-B7C1-7B03A0000000"),
    GuidFromText("E2A1E728-32E3-11D6-A682-7B03A0000000"), GuidFromText("A19D880F-05FC-4D3B-A006-743F0F84911E"),
    GuidFromText("0657FD6D-A4AB-43C4-84E5-0933C84B4F4F"), GuidFromText("E6D6D379-F507-44C2-A23C-238F2A3DF928"),
    GuidFromText("8DA63339-0007-60C0-C436-083AC8230908"), GuidFromText("83BD6B9D-7F41-11DC-BE0B-001560B84F0F"),
    GuidFromText("516E7CB4-6ECF-11D6-8FF8-00022D09712B"), GuidFromText("516E7CB5-6ECF-11D6-8FF8-00022D09712B"),
    GuidFromText("516E7CB6-6ECF-11D6-8FF8-00022D09712B"), GuidFromText("516E7CB8-6ECF-11D6-8FF8-00022D09712B"),
    GuidFromText("516E7CBA-6ECF-11D6-8FF8-00022D09712B"), GuidFromText("55465300-0000-11AA-AA11-00306543ECAC"),
    GuidFromText("6A898CC3-1DD2-11B2-99A6-080020736631"), GuidFromText("52414944-0000-11AA-AA11-00306543ECAC"),
    GuidFromText("52414944-5F4F-11AA-AA11-00306543ECAC"), GuidFromText("426F6F74-0000-11AA-AA11-00306543ECAC"),
    GuidFromText("4C616265-6C00-11AA-AA11-00306543ECAC"), GuidFromText("5265636F-7665-11AA-AA11-00306543ECAC"),
    GuidFromText("53746F72-6167-11AA-AA11-00306543ECAC"), GuidFromText("6A82CB45-1DD2-11B2-99A6-080020736631"),
    GuidFromText("6A85CF4D-1DD2-11B2-99A6-080020736631"), GuidFromText("6A87C46F-1DD2-11B2-99A6-080020736631"),
    GuidFromText("6A8B642B-1DD2-11B2-99A6-080020736631"), GuidFromText("6A8EF2E9-1DD2-11B2-99A6-080020736631"),
    GuidFromText("6A90BA39-1DD2-11B2-99A6-080020736631"), GuidFromText("6A9283A5-1DD2-11B2-99A6-080020736631"),
    GuidFromText("6A945A3B-1DD2-11B2-99A6-080020736631"), GuidFromText("6A9630D1-1DD2-11B2-99A6-080020736631"),
    GuidFromText("6A980767-1DD2-11B2-99A6-080020736631"), GuidFromText("6A96237F-1DD2-11B2-99A6-080020736631"),
    GuidFromText("6A8D2AC7-1DD2-11B2-99A6-080020736631"), GuidFromText("49F48D32-B10E-11DC-B99B-0019D1879648"),
    GuidFromText("49F48D5A-B10E-11DC-B99B-0019D1879648"), GuidFromText("49F48D82-B10E-11DC-B99B-0019D1879648"),
    GuidFromText("49F48DAA-B10E-11DC-B99B-0019D1879648"), GuidFromText("2DB519C4-B10F-11DC-B99B-0019D1879648"),
    GuidFromText("2DB519EC-B10F-11DC-B99B-0019D1879648"), GuidFromText("FE3A2A5D-4F32-41A7-B725-ACCC3285A309"),
    GuidFromText("3CB8E202-3B7E-47DD-8A3C-7FF2A13CFCEC"), GuidFromText("2E0A753D-9E48-43B0-8337-B15192CB1B5E"),
    GuidFromText("85D5E45E-237C-11E1-B4B3-E89A8F7FC3A7"), GuidFromText("85D5E45A-237C-11E1-B4B3-E89A8F7FC3A7"),
    GuidFromText("85D5E45B-237C-11E1-B4B3-E89A8F7FC3A7"), GuidFromText("0394EF8B-237E-11E1-B4B3-E89A8F7FC3A7"),
    GuidFromText("85D5E45C-237C-11E1-B4B3-E89A8F7FC3A7"), GuidFromText("85D5E45D-237C-11E1-B4B3-E89A8F7FC3A7"),
};

bool SameGuid(const uint8_t* a, const GuidBytes& b) { return std::memcmp(a, b.data(), b.size()) == 0; }

struct FsName {
  FsTypeCode type;
  const char* name;
};

// The classes' names; a file system's is its facts'.
constexpr FsName kFsNames[] = {
    {kFsClassFat16Mbr, "MSData"},
    {kFsClassNtfsMbr, "MSData"},
    {kFsClassLinux, "Linux"},
    {kFsClassLinuxSwap, "LinSwap"},
    {kFsClassGptData, "Data"},
};

constexpr const char* kStyleNames[] = {nullptr, "", "MBR", "GPT", "GPT+MBR", "Apple"};

}  // namespace

const char* PartTypeName(uint8_t type) {
  for (const TypeName& t : kTypeNames)
    if (t.type == type) return t.name;
  return nullptr;
}

FsTypeCode PartTypeFsClass(uint8_t type) {
  switch (type) {
    case kMbrTypeEmpty:
    case kMbrTypeExtended:
    case kMbrTypeExtendedLba:
    case kMbrTypeLdm:
    case kMbrTypeGptProtective:
      return kFsRaw;
    case 0x06:
    case 0x0E:
      return kFsClassFat16Mbr;
    case kMbrTypeNtfs:
      return kFsClassNtfsMbr;
    case kMbrTypeLinux:
      return kFsClassLinux;
    case 0x82:
      return kFsClassLinuxSwap;
    default:
      return FsTypeWhere([type](const FsFacts& f) { return std::ranges::count(f.mbrTypes, type) > 0; });
  }
}

FsTypeCode PartGptTypeClass(const uint8_t* guid) {
  if (GuidIsZero(guid)) return kFsRaw;
  for (const GptType& t : kGptTypes)
    if (SameGuid(guid, t.guid)) return t.fsClass;
  return FsTypeWhere([guid](const FsFacts& f) {
    return std::ranges::any_of(f.gptTypes, [guid](const GuidBytes& g) { return SameGuid(guid, g); });
  });
}

bool PartGptTypeKnown(const uint8_t* guid) {
  const FsTypeCode fsClass = PartGptTypeClass(guid);
  if (fsClass != kFsRaw && fsClass != kFsClassOther) return true;
  for (const GuidBytes& g : kOtherKnownGuids)
    if (SameGuid(guid, g)) return true;
  return false;
}

const char* PartStyleNameOf(int32_t style) {
  if (style < 0 || style >= int32_t(sizeof kStyleNames / sizeof kStyleNames[0])) return nullptr;
  return kStyleNames[style];
}

bool FsClassAccepts(FsTypeCode fsClass, FsTypeCode type) {
  const FsFacts* f = FsFactsOf(type);
  return f && std::ranges::count(f->fitsClasses, fsClass) > 0;
}

bool FsTypesCompatible(FsTypeCode a, FsTypeCode b) { return a == b || FsClassAccepts(a, b) || FsClassAccepts(b, a); }

const char* FsTypeDisplayName(FsTypeCode type, bool shortSwap) {
  if (type == kFsClassLinuxSwap && shortSwap) return "LinSwp";
  if (const FsFacts* f = FsFactsOf(type)) return f->name;
  for (const FsName& n : kFsNames)
    if (n.type == type) return n.name;
  return nullptr;
}

FsTypeCode FsTypeWhere(const std::function<bool(const FsFacts&)>& holds) {
  for (FsTypeCode t = kFsFirstModule; t <= kFsLastModule; ++t) {
    const FsFacts* f = FsFactsOf(t);
    if (f && holds(*f)) return t;
  }
  return kFsClassOther;
}

int64_t FsHeaderOffsetOf(FsTypeCode type) {
  const FsFacts* f = FsFactsOf(type);
  return f ? f->headerOffset : 0;
}

int64_t FsNextHeaderOffset(FsTypeCode filter, int64_t after) {
  int64_t best = -1;
  for (FsTypeCode t = kFsFirstModule; t <= kFsLastModule; ++t) {
    const FsFacts* f = FsFactsOf(t);
    if (!f || (filter != kFsRaw && !FsTypesCompatible(filter, t))) continue;
    const int64_t offset = f->headerOffset;
    if (after != -1 && offset <= after) continue;
    if (best < 0 || offset < best) best = offset;
  }
  return best;
}

}  // namespace zova
