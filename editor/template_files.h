#pragma once
// The table of all loaded templates: the files named by "editortemplates="
// (one name or a wildcard mask), loaded on first need and reloaded on
// request; the rows of the templates menu; and the templates that stand for
// the built-in view types of the record navigations, found by GUID.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/command_ids.h"
#include "editor/template_compile.h"
#include "editor/template_program.h"

namespace zova {

struct TemplateTable {
  std::vector<std::unique_ptr<TemplateRecord>> templates;
  TemplateDefineTable defines;
  bool menuBuilt = false;
  // A file whose macros expanded past the budget; its template was dropped.
  bool expansionError = false;
  std::string expansionErrorFile;
};

TemplateTable& TemplateTableInForce();

// The settings value as a path: "%appres%" and the like expanded, UTF-16.
using TemplatePathExpander = int (*)(const char* path, char16_t* destination, int maximum);
void SetTemplatePathExpander(TemplatePathExpander expander);

void TemplateFilesLoad();
// Every template of the source appended to the table.
void TemplateFileParse(TemplateLineSource& source, const char* fileName);
void TemplatesFreeAll();
void TemplatesEnsureLoaded(bool force);

int32_t TemplateCount();
// Null for an index outside the table.
const TemplateRecord* TemplateAt(int32_t index);
// The first loaded template with this GUID, -1 none.
int32_t TemplateIndexForGuid(const uint8_t* guid);

// The templates menu: one row per listed template, then "Update templates".
struct TemplateMenuRow {
  int32_t command = 0;  // table index + 1; count + 1 for "Update templates"
  std::string text;
  std::string hint;
};
// Builds the rows (and the templates' hot keys) once per load.
const std::vector<TemplateMenuRow>& TemplatesMenuRows();
// The template index of a chosen row, -1 none; *command the editor window's
// next command, 0 none.
int32_t TemplatesMenuCommand(int32_t item, uint16_t* command);

}  // namespace zova
