/*
 * Maps built-in view types to templates and back by comparing GUIDs. The GUID strings are parsed
 * into a binary table once, on first use, and both directions go through that table. Going back is
 * ambiguous where several types share one GUID, so the caller's current type is tried first.
 */
#include "editor/template_lookup.h"

#include <cstring>

#include "editor/template_files.h"
#include "editor/template_ops.h"
#include "editor/view_modes.h"

namespace zova {
namespace {

constexpr int32_t kViewTypeCount = kViewTypeLast - kViewTypeFirst + 1;

// In order of view type, starting at kViewTypeFirst, since the type minus kViewTypeFirst is the
// index. A missing entry would be a null pointer handed to the parser.
constexpr const char* kViewTypeGuids[kViewTypeCount] = {
    "{E753E591-7808-EB38-A7D0-42CACE180382}", "{E753E591-7808-EB38-A7D0-42CACE180382}",
    "{F377E6DF-E06C-7909-922E-90D58C09259D}", "{D3F3136D-FE00-3FFD-5CFB-EEF922C334A3}",
    "{E39B26A7-C80D-8DB3-ADAC-4251831FD053}", "{8A4DBD31-8A3A-0AA6-B095-58C6F3416FED}",
    "{69AFF35A-367B-8D25-22D2-2DFB6664AD4F}", "{69AFF35A-367B-8D25-22D2-2DFB6664AD4F}",
    "{4496390B-27F1-A0F9-35BD-E144918E7ED0}", "{1DF5EF71-7AE4-B176-C967-F94C63C5FB7A}",
    "{451037AF-3415-2B8F-A8E9-B3B9D72CD284}", "{27731DAC-F9AB-8526-2EA2-55622ACBBE12}",
    "{8D3AD335-7279-D9C2-7C82-1D013C3DA08E}", "{F40F1A35-FE5D-19C5-3E94-A10992273292}",
    "{F40F1A35-FE5D-19C5-3E94-A10992273292}", "{8C5BE8BC-D060-0D6D-D76F-FC081E1D9187}",
    "{95B010BD-E409-FD86-764A-EA95E78BF763}", "{B0E7A24D-7796-1E8F-C782-FB752E970447}",
    "{B0E7A24D-7796-1E8F-C782-FB752E970447}", "{9B4D6F1E-5D3D-924D-C220-2CCE1C7F9173}",
    "{CDB0FA46-17BB-D839-15C5-8B7D9F75E0E2}", "{650E7E87-71AD-6B45-52FC-FF29F7EE07BB}",
    "{2BF504CD-5185-FF23-A9BC-929A1ABDCF79}", "{D9E4FB83-4991-9AA6-7D0E-929EDDE456ED}",
    "{FC37BA87-D054-DA55-3646-6A896B7E761D}", "{99E01878-19B8-D05C-58F9-C0BCF3210FAF}",
};

struct GuidTable {
  uint8_t guids[kViewTypeCount][kTemplateGuidBytes] = {};
  GuidTable() {
    for (int32_t i = 0; i < kViewTypeCount; ++i) TemplateParseGuid(kViewTypeGuids[i], guids[i]);
  }
};

bool IsViewType(int32_t type) { return type >= kViewTypeFirst && type <= kViewTypeLast; }

}  // namespace

const uint8_t* TemplateViewTypeGuid(int32_t viewType) {
  // A function-local static, so the parsing happens at the first call and not at program start;
  // the returned pointer stays valid until exit.
  static const GuidTable table;
  return IsViewType(viewType) ? table.guids[viewType - kViewTypeFirst] : nullptr;
}

int32_t TemplateIndexForViewType(int32_t viewType) {
  const uint8_t* guid = TemplateViewTypeGuid(viewType);
  if (!guid) return -1;
  TemplatesEnsureLoaded(false);
  return TemplateIndexForGuid(guid);
}

int32_t TemplateViewTypeForIndex(int32_t viewType, int32_t templateIndex) {
  const TemplateRecord* t = TemplateAt(templateIndex);
  if (!t) return 0;
  // The first two entries are equal: called with the second type this returns the second type,
  // while the loop below would stop at the first.
  if (IsViewType(viewType) && std::memcmp(TemplateViewTypeGuid(viewType), t->guid, kTemplateGuidBytes) == 0)
    return viewType;
  for (int32_t type = kViewTypeFirst; type <= kViewTypeLast; ++type)
    if (std::memcmp(TemplateViewTypeGuid(type), t->guid, kTemplateGuidBytes) == 0) return type;
  return 0;
}

}  // namespace zova
