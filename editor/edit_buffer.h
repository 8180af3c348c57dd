#pragma once
// The editor's only way to change a device: edited bytes at a file offset
// of an open object become virtual changes of the device's overlay, in the
// object's own change set, and reach the disk only when the user applies
// them. Also the program's clipboard block of copied bytes.
#include <cstdint>
#include <vector>

#include "base/format.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "device/io_flags.h"
#include "volume/file_ref.h"

namespace zova {

constexpr int64_t kClipboardMaxBytes = 0x40000;

// Change kinds handed to the overlay.
constexpr uint16_t kChangeKindFill = 0x301;
constexpr uint16_t kChangeKindPaste = 0x302;
constexpr uint16_t kChangeKindTyped = 0x303;
constexpr uint16_t kChangeKindFile = 0x304;

// "Block is too big. Use "Copy sectors" or "Fill sectors" functions for large blocks."

struct EditorClipboard {
  std::vector<uint8_t> data;
  uint32_t generation = 0;  // raised by every copy
};
EditorClipboard& EditorClipboardBlock();

// How the buffer's messages reach the user: the editor's windows install
// it; owner is the window the edit came from. args null: no arguments.
using EditBufferMessageHook = void (*)(void* owner, TextArg message, const ArgRecord* args);
void SetEditBufferMessageHook(EditBufferMessageHook hook);

// True when every byte went into the overlay. Nothing is written when a
// byte of the range has no device position. apply: the write is one undo
// level of its own.
bool EditBufferWrite(void* owner, FileRef& ref, const uint8_t* data, bool apply, uint16_t changeKind, int64_t length,
                     int64_t offset);
// end - start zero bytes at start.
bool EditBufferFillRange(void* owner, FileRef& ref, int64_t start, int64_t end);
// The range into the clipboard block.
bool EditBufferCopyRange(void* owner, const FileRef& ref, ReadOptions flags, int64_t start, int64_t end,
                         int32_t readArgument);
// False when the clipboard block is empty.
bool EditBufferPasteClip(void* owner, FileRef& ref, int64_t offset);

}  // namespace zova
