/*
 * Builds the file-system text of a partition row, or the partition style for the device row. The
 * name comes from the first source that has one: the volume entry's own text, its module's
 * identification, the type's display name, the MBR type byte, then the unknown message. An MBR
 * entry's type byte may follow in hex, if the buffer has room for it.
 */
#include "partition/fs_type_name.h"

#include "base/format.h"
#include "base/msgtext.h"
#include "base/utf.h"
#include "partition/fs_module.h"
#include "partition/part_types.h"

namespace zova {
namespace {

constexpr int kIdTextBytes = 31;
constexpr int kTypeSuffixUnits = 4;

int Utf8Into(const char* text, char16_t* out) { return Utf8ToWideN(text, out, -1, kFsNameUnits); }

const char* TypeName(const PartitionModel& m, const PartitionRecord& r) {
  const FsTypeCode type = PartFsType(m, r);
  if (const char* name = FsTypeDisplayName(type, false)) return name;
  if (PartIsMbrEntry(r)) {
    if (r.entry.raw.mbr.type == kMbrTypeLdm) return "LDM";
    if (r.entry.raw.mbr.type == kMbrTypeGptProtective) return "GPT";
  }
  return nullptr;
}

// The entry's name, its module's identification, or the type's name.
int VolumeName(const PartitionModel& m, const PartitionRecord& r, int width, char16_t* out) {
  const int32_t v = r.volume.volumeIndex;
  if (v >= 0 && v < int32_t(m.volumes.size())) {
    const VolumeEntry& e = m.volumes[v];
    if (e.callerWord1) return TextCopyWide(out, e.callerWord1, kFsNameUnits);
    if (e.params) {
      if (PartFsModule* module = FsModuleByType(e.match.fsType)) {
        char id[kIdTextBytes + 1] = {};
        const int n = module->IdText(e.params, m.containerDetail, id, kIdTextBytes);
        if (n > 0) {
          // The length a module returns is capped at 31, the index of the spare last byte.
          id[n < kIdTextBytes ? n : kIdTextBytes] = 0;
          return Utf8Into(id, out);
        }
      }
    }
  }
  const FsTypeCode type = PartFsType(m, r);
  const char* name = width > 0 ? FsTypeDisplayName(type, true) : nullptr;
  if (!name) name = TypeName(m, r);
  if (name) return Utf8Into(name, out);
  return TextCopyWide(out, kMsgUnknown, kFsNameUnits);
}

}  // namespace

const char* PartStyleName(const PartitionModel& m) { return PartStyleNameOf(m.style); }

int PartFsTypeName(const PartitionModel& m, const PartitionRecord* r, int width, char16_t* out) {
  out[0] = 0;
  if (!r) {
    const char* style = PartStyleName(m);
    return style ? Utf8Into(style, out) : 0;
  }
  if (!PartHasVolume(*r)) return 0;
  int n = VolumeName(m, *r, width, out);
  // Padding leaves four units for the suffix: with width 12 a shorter name is filled to 8 units
  // and "(07)" ends at 12. Longer names are not cut to the width.
  if (width > 0)
    while (n + kTypeSuffixUnits < width && n + kTypeSuffixUnits < kFsNameUnits) out[n++] = u' ';
  out[n] = 0;
  const VolumeMatch& vm = r->volume.match;
  // An MBR entry that is not listed still shows its type byte when neither copy has a valid rating
  // and no volume entry belongs to it.
  const bool unrated = !CopyStateValid(vm.primary) && !CopyStateValid(vm.backup) && r->volume.volumeIndex < 0;
  if (n + kTypeSuffixUnits <= kFsNameUnits && PartIsMbrEntry(*r) && (PartIsListed(*r) || unrated)) {
    ArgRecord args;
    args.u32(r->entry.raw.mbr.type);
    if (width > 0) {
      n += FormatWide(out + n, "(%02X)", args, kFsNameUnits - n);
    } else if (n + kTypeSuffixUnits + 1 <= kFsNameUnits) {
      n += FormatWide(out + n, " (%02X)", args, kFsNameUnits - n);
    }
  }
  return n;
}

}  // namespace zova
