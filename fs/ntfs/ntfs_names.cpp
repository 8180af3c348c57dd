/*
 * Builds the text shown for NTFS records and attributes. NtfsRecordName takes the $FILE_NAME at
 * the offset the request gives, else the one picked from the attribute table, else makes up a name
 * from the record's number and sequence. If asked, it adds the suffix of the attribute shown,
 * which NtfsAttrSuffix builds from the stream's name and the type's name.
 */
#include "fs/ntfs/ntfs_names.h"

#include <array>
#include <cstdio>

#include "base/endian.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_list.h"

namespace zova {
namespace {

struct TypeName {
  uint32_t type;
  const char16_t* name;
};

constexpr std::array<TypeName, 15> kTypeNames = {{
    {0x10, u"$STANDARD_INFORMATION"},
    {0x20, u"$ATTRIBUTE_LIST"},
    {0x30, u"$FILE_NAME"},
    {0x40, u"$OBJECT_ID"},
    {0x50, u"$SECURITY_DESCRIPTOR"},
    {0x60, u"$VOLUME_NAME"},
    {0x70, u"$VOLUME_INFORMATION"},
    {0x90, u"$INDEX_ROOT"},
    {0xA0, u"$INDEX_ALLOCATION"},
    {0xB0, u"$BITMAP"},
    {0xC0, u"$REPARSE_POINT"},
    {0xD0, u"$EA_INFORMATION"},
    {0xE0, u"$EA"},
    {0xF0, u"$PROPERTY_SET"},
    {0x100, u"$LOGGED_UTILITY_STREAM"},
}};

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// "$f<record>-<sequence>", with "-vcn<n>" when the data shown starts later.
std::u16string MadeUpName(const NtfsAttrTable& table, const NtfsAttrEntry* data) {
  const std::span<const uint8_t> r(table.record);
  int64_t number = table.baseRecord.number == kNtfsNoRecord ? -1 : int64_t(table.baseRecord.number);
  uint32_t sequence = table.baseSequence;
  // An extension record is named after its base record: the low 48 bits of the reference are the
  // number, so 0x0003000000000041 with sequence 3 gives $f65-3. A base record keeps the table's
  // number and uses its own only if that is unknown. Without a whole header the table's values
  // stand.
  if (r.size() >= kNtfsFileHeaderBytes) {
    if (!NtfsRecordIsBase(r)) {
      number = int64_t(NtfsRecordBaseRef(r) & 0xFFFFFFFFFFFFull);
      sequence = LoadLe16(r.data() + kNtfsFileBaseSequence);
    } else {
      if (number < 0) number = NtfsRecordOwnNumber(r);
      sequence = NtfsReferenceSequence(r);
    }
  }
  char text[64];
  std::snprintf(text, sizeof text, "$f%lld-%u", static_cast<long long>(number), sequence);
  std::string s = text;
  if (data && data->startVcn > 0) s += "-vcn" + std::to_string(data->startVcn);
  return Ascii(s);
}

// The $DATA the made-up name describes: the one shown, the unnamed one, a
// $DATA of the table, else the first non-resident attribute.
const NtfsAttrEntry* NamingData(const NtfsAttrTable& table, const NtfsAttrEntry* data) {
  // The order is one of preference. The caller uses only startVcn of the entry, so a table that
  // holds just a later part of the data still gives a name with -vcn. The pointer leads into the
  // table and holds while its entries stay in place.
  if (data) return data;
  const int32_t unnamed = NtfsAttrFind(&table, kNtfsAttrData, {});
  if (unnamed >= 0) return &table.entries[size_t(unnamed)];
  for (const NtfsAttrEntry& e : table.entries)
    if (e.type == kNtfsAttrData) return &e;
  for (const NtfsAttrEntry& e : table.entries)
    if (e.NonResident()) return &e;
  return nullptr;
}

// The $FILE_NAME value at an offset of the base record, or empty.
std::span<const uint8_t> FileNameAt(const NtfsAttrTable& table, int32_t offset) {
  const std::span<const uint8_t> r(table.record);
  if (offset <= 0 || size_t(offset) >= r.size()) return {};
  const std::span<const uint8_t> rest = r.subspan(size_t(offset));
  // Eight bytes are needed to read the length. The header check sees no more than what is left of
  // the record, and it has to refuse a length beyond that for the cut below to be valid.
  if (rest.size() < 8 || !NtfsAttrHeaderValid(rest.first(std::min<size_t>(rest.size(), NtfsAttrLength(rest)))))
    return {};
  const std::span<const uint8_t> attr = rest.first(NtfsAttrLength(rest));
  if (!NtfsIsFileNameAttr(attr)) return {};
  return NtfsAttrValue(attr);
}

}  // namespace

std::u16string NtfsAttrTypeName(uint32_t type) {
  for (const TypeName& t : kTypeNames)
    if (t.type == type) return t.name;
  char text[32];
  std::snprintf(text, sizeof text, "UNKNOWN(0x%02x)", type);
  return Ascii(text);
}

std::u16string NtfsAttrSuffix(const NtfsAttrEntry* entry, int32_t capacity) {
  constexpr int32_t kMinCapacity = 2;
  if (!entry || capacity < kMinCapacity || (entry->type == kNtfsAttrData && entry->name.empty())) return {};
  // The capacity counts a terminating zero. An unnamed $INDEX_ROOT gives ::$INDEX_ROOT and one
  // named $I30 gives :$I30:$INDEX_ROOT. A long stream name is cut, but the type is added whole or
  // not at all.
  const size_t room = size_t(capacity - 1);
  std::u16string out = u":" + entry->name;
  if (out.size() > room) out.resize(room);
  if (entry->type == kNtfsAttrData) return out;
  const std::u16string type = NtfsAttrTypeName(entry->type);
  if (out.size() + 1 + type.size() < room) out += u":" + type;
  return out;
}

std::u16string NtfsFileNameText(std::span<const uint8_t> value) {
  if (value.size() < kNtfsFileNameTextAt) return {};
  const size_t fits = (value.size() - kNtfsFileNameTextAt) / 2;
  // The stated length is limited to the units present: 200 with 10 bytes of text gives 5.
  const size_t length = std::min<size_t>(value[kNtfsFileNameLengthAt], fits);
  std::u16string out(length, u'\0');
  for (size_t i = 0; i < length; ++i) out[i] = char16_t(LoadLe16(value.data() + kNtfsFileNameTextAt + 2 * i));
  return out;
}

NtfsRecordNameResult NtfsRecordName(NtfsAttrTable& table, const NtfsRecordNameRequest& request, int64_t parentHint) {
  NtfsRecordNameResult out;
  if (!request.skipFileName) {
    std::span<const uint8_t> value = FileNameAt(table, request.fileNameOffset);
    std::array<uint8_t, kNtfsFileNameValueBytes> picked{};
    if (value.empty()) {
      int32_t index = -1;
      // The pick leaves the last value it read in the buffer, which need not
      // be the one chosen.
      const NtfsAttrEntry* e = NtfsPickFileName(table, picked, index, request.flags, parentHint)
                                   ? NtfsReadFileName(table, index, picked, request.flags)
                                   : nullptr;
      if (e) value = std::span<const uint8_t>(picked).first(size_t(std::min<int64_t>(e->DataSize(), picked.size())));
    }
    // A shorter value counts as no $FILE_NAME and leads to the made-up name.
    if (value.size() >= kNtfsFileNameMinValue) {
      out.name = NtfsFileNameText(value);
      out.nameSpace = value[kNtfsFileNameSpaceAt];
      out.parent = int64_t(LoadLe64(value.data() + kNtfsFileNameParentAt) & 0xFFFFFFFFFFFFull);
      out.fromFileName = true;
    }
  }
  const NtfsAttrEntry* data = request.data;
  if (!out.fromFileName) out.name = MadeUpName(table, NamingData(table, data));
  // Taken before the suffix is added, so it tells where the name itself ends.
  out.length = int32_t(out.name.size());
  if (request.withSuffix && data) {
    // Zero units in the name are replaced first, so a reader that stops at a zero still reaches
    // the suffix.
    for (char16_t& c : out.name)
      if (c == 0) c = u'_';
    out.name += NtfsAttrSuffix(data, kNtfsMaxDisplayName - int32_t(out.name.size()));
  }
  return out;
}

}  // namespace zova
