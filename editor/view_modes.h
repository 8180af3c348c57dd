#pragma once
// The view modes an open object's editor words name, and the resolution of
// a view request: a built-in view type asks for the user template that
// describes its structure, and falls back to the default raw view.
#include <cstdint>

#include "volume/editor_link.h"
#include "volume/file_ref.h"

namespace zova {

constexpr int32_t kViewModeHex = 3;
constexpr int32_t kViewModeText = 4;
constexpr int32_t kViewModeGpt = 5;
constexpr int32_t kViewModeGptCopy = 6;
constexpr int32_t kViewModeMbr = 7;
constexpr int32_t kViewModeBootFirst = 8;
constexpr int32_t kViewModeBootNtfs = 11;
constexpr int32_t kViewModeBootLast = 12;
constexpr int32_t kViewModeFatDir = 13;
constexpr int32_t kViewModeFatTableFirst = 14;
constexpr int32_t kViewModeFat32Table = 16;
constexpr int32_t kViewModeMftRecord = 17;
constexpr int32_t kViewModeNtfsDir = 18;
constexpr int32_t kViewModeNtfsList = 19;
constexpr int32_t kViewModeTemplate = kEditorViewTemplate;
constexpr int32_t kViewModeClusterMap = 21;
constexpr int32_t kViewTypeFirst = 128;
constexpr int32_t kViewTypeLast = 153;

// Normalises the request in place: a template mode keeps the built-in type
// its template stands for; any mode without a view of its own takes the
// template of its built-in type, else the default raw mode.
void EditorViewRequestResolve(FileRef& ref);

}  // namespace zova
