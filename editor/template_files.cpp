// Loading the template files, the table they fill and the rows of the
// templates menu.
#include "editor/template_files.h"

#include <cstring>

#include "base/dos_file.h"
#include "base/dos_find.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/paths.h"
#include "base/utf.h"
#include "editor/editor_settings.h"

namespace zova {
namespace {

constexpr uint16_t kTemplateFileAttributes = 0x27;  // read-only, hidden, system, archive
constexpr int kTemplatePathUnits = 259;
constexpr int kPathUtf8Bytes = kTemplatePathUnits * 3;
constexpr int kDigitHotkeys = 9;
constexpr int kLetterHotkeys = 26;
constexpr char kUpdateText[] = "Update templates";
constexpr char kUpdateHint[] = "&0";

int ExpandAsIs(const char* path, char16_t* destination, int maximum) {
  return Utf8ToWideN(path, destination, -1, maximum);
}

TemplatePathExpander gExpander = ExpandAsIs;
std::vector<TemplateMenuRow> gMenuRows;

void ParseOneFile(const char* path) {
  char16_t wide[kTemplatePathUnits + 1] = {};
  if (Utf8ToWideN(path, wide, -1, kTemplatePathUnits) <= 0) return;
  const int handle = DosOpenExWide(wide, kDosModeRead, kDosActionOpen, 0);
  if (handle < 0) return;
  TemplateFileSource source{uint16_t(handle)};
  TemplateFileParse(source, path);
  DosCloseHandle(uint16_t(handle));
}

void HotkeyText(int k, char* out) {
  out[0] = 0;
  if (k < kDigitHotkeys) {
    out[0] = '&';
    out[1] = char('1' + k);
  } else if (k < kDigitHotkeys + kLetterHotkeys) {
    out[0] = '&';
    out[1] = char('A' + (k - kDigitHotkeys));
  }
  out[2] = 0;
}

}  // namespace

TemplateTable& TemplateTableInForce() {
  static TemplateTable table;
  return table;
}

void SetTemplatePathExpander(TemplatePathExpander expander) { gExpander = expander ? expander : ExpandAsIs; }

void TemplateFileParse(TemplateLineSource& source, const char* fileName) {
  TemplateTable& table = TemplateTableInForce();
  TemplateParseState state;
  state.source = &source;
  state.defines = &table.defines;
  bool more = true;
  while (more) {
    auto record = std::make_unique<TemplateRecord>();
    more = TemplateParseText(state, *record);
    if (record->hasProgram) table.templates.push_back(std::move(record));
  }
  if (state.budgetExceeded && !table.expansionError) {
    table.expansionError = true;
    table.expansionErrorFile = fileName ? fileName : "";
  }
}

void TemplateFilesLoad() {
  const char* value = EditorSettingsInForce().templateFiles;
  if (!value[0]) return;
  char16_t wide[kTemplatePathUnits + 1] = {};
  if (gExpander(value, wide, kTemplatePathUnits) <= 0) return;
  char mask[kPathUtf8Bytes + 1] = {};
  if (WideToUtf8(wide, mask, -1, kPathUtf8Bytes) <= 0) return;
  const size_t folder = size_t(PathFileName(mask) - mask);
  FindData find;
  if (!DosFindFirst(mask, kTemplateFileAttributes, &find)) return;
  do {
    std::string path(mask, folder);
    path += FindDataName(&find);
    ParseOneFile(path.c_str());
  } while (DosFindNext(&find));
  DosFindClose(&find);
}

void TemplatesFreeAll() {
  TemplateTable& table = TemplateTableInForce();
  table.templates.clear();
  table.defines.defines.clear();
  table.menuBuilt = false;
  table.expansionError = false;
  table.expansionErrorFile.clear();
  gMenuRows.clear();
}

void TemplatesEnsureLoaded(bool force) {
  if (!force && !TemplateTableInForce().templates.empty()) return;
  TemplatesFreeAll();
  TemplateFilesLoad();
}

int32_t TemplateCount() { return int32_t(TemplateTableInForce().templates.size()); }

const TemplateRecord* TemplateAt(int32_t index) {
  const TemplateTable& table = TemplateTableInForce();
  if (index < 0 || index >= int32_t(table.templates.size())) return nullptr;
  return table.templates[size_t(index)].get();
}

int32_t TemplateIndexForGuid(const uint8_t* guid) {
  const TemplateTable& table = TemplateTableInForce();
  for (size_t i = 0; i < table.templates.size(); ++i)
    if (std::memcmp(table.templates[i]->guid, guid, kTemplateGuidBytes) == 0) return int32_t(i);
  return -1;
}

const std::vector<TemplateMenuRow>& TemplatesMenuRows() {
  TemplateTable& table = TemplateTableInForce();
  if (table.menuBuilt) return gMenuRows;
  gMenuRows.clear();
  int listed = 0;
  for (size_t i = 0; i < table.templates.size(); ++i) {
    TemplateRecord& t = *table.templates[i];
    if (!(t.useFlags & 1)) continue;
    HotkeyText(listed++, t.menuHotkey);
    gMenuRows.push_back(TemplateMenuRow{int32_t(i) + 1, t.name, t.menuHotkey});
  }
  gMenuRows.push_back(TemplateMenuRow{int32_t(table.templates.size()) + 1, kUpdateText, kUpdateHint});
  table.menuBuilt = true;
  return gMenuRows;
}

int32_t TemplatesMenuCommand(int32_t item, uint16_t* command) {
  *command = 0;
  if (item <= 0) return -1;
  const int32_t count = TemplateCount();
  if (item == count + 1) {
    TemplatesEnsureLoaded(true);
    *command = kCmdTemplates;
    return -1;
  }
  if (item <= count) return item - 1;
  *command = kCmdTemplateOther;
  return -1;
}

}  // namespace zova
