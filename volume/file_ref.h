#pragma once
// The value record that names one open file of one volume: device, reader
// and the reader's file handle, with the disk editor's state for the file
// and the change level its edits are held under. Copies share the handle;
// a copy that must outlive its source is made with FileRefDuplicate. A
// record without a reader is valid and answers every query with a default.
#include <cstdint>

#include "base/command_payload.h"

#include "volume/reader.h"

namespace zova {

constexpr int kEditorViewStateBytes = 32;

struct FileRef {
  DeviceObject* device = nullptr;
  FsReader* reader = nullptr;  // null: no file open
  FsHandle* handle = nullptr;  // owned; freed through the reader
  int32_t changeLevel = 0;     // 0: none yet
  bool previousAnswered = false;  // the question about earlier unapplied changes was answered
  int64_t editorPosition = 0;
  int32_t editorField = 0;
  int32_t viewMode = 0;
  int32_t requestedViewType = 0;  // a built-in view type the opener asked for, 0 none
  int32_t templateIndex = -1;     // -1 none
  int32_t templateParam = 0;
  uint8_t editorViewState[kEditorViewStateBytes] = {};  // the editor's own
};

// The object the shell opens in the editor (the view's link, the panel's
// item), and the place a template link goes to in the current object.
template <>
struct CommandPayload<kCmdOpenObject> { using Type = FileRef; };
template <>
struct CommandPayload<kCmdOpenLinkedObject> { using Type = FileRef; };
template <>
struct CommandPayload<kCmdOpenPanelObject> { using Type = FileRef; };
template <>
struct CommandPayload<kCmdGotoInObject> { using Type = const FileRef; };

// unit 0: the record names volumeReader (may be null) without a handle.
// unit > 0: sectors of unit bytes over the whole device, or over the clamped
// extent of volumeReader's volume ("Volume sectors"), read through the
// device's whole-device reader.
void FileRefInitSectors(FileRef& ref, DeviceObject* device, FsReader* volumeReader, int32_t unit);
// Forgets the handle and the view mode; frees nothing.
FileRef& FileRefClear(FileRef& ref);
// Frees the handle through the reader, then clears.
FileRef& FileRefClose(FileRef& ref);
// dst gets a copy with its own handle; false with dst untouched when src has
// no reader, false with dst emptied when the handle cannot be duplicated.
bool FileRefDuplicate(FileRef& dst, const FileRef& src);
bool FileRefIsWholeDevice(const FileRef& ref);
// The whole device in its own sectors, without a name of its own.
bool FileRefIsPlainDevice(const FileRef& ref);
bool FileRefHasPendingChanges(const FileRef& ref);
// Gives the record a change level on first use and asks whether editing
// under it may go on.
bool FileRefChangeSetOp(FileRef& ref);

bool FileRefIsDirectory(const FileRef& ref);
int32_t FileRefGetName(const FileRef& ref, char16_t* buffer, int32_t capacity, bool displayForm,
                       bool emptyForWholeDevice);
int64_t FileRefGetSize(const FileRef& ref, bool allocated);
int64_t FileRefGetBlockCount(const FileRef& ref);
bool FileRefIsBlockInUse(const FileRef& ref, ReadOptions flags, int32_t setId, int64_t block);
bool FileRefHasPlainBlocks(const FileRef& ref);
// -1 for a block before 0 or past the count; the count itself (remainder 0)
// is the end of the file.
int64_t FileRefBlockOffset(const FileRef& ref, int32_t remainder, int64_t block);
BlockPosition FileRefSplitOffset(const FileRef& ref, int64_t offset);
int32_t FileRefBytesInBlock(const FileRef& ref, int64_t block);
int64_t FileRefOffsetToLba(const FileRef& ref, int64_t offset);
// The file offset of a device position, -1 for none.
int64_t FileRefBlockToLba(const FileRef& ref, int64_t position);
RunValidity FileRefRunInfo(const FileRef& ref, int32_t length, bool flag1, bool flag2);
FsRead FileRefReadData(const FileRef& ref, int32_t count, uint8_t* buffer, int64_t offset, ReadOptions flags,
                       int32_t setId);
FsRead FileRefReadBlock(const FileRef& ref, uint8_t* buffer, int32_t count, int64_t block, ReadOptions flags,
                        uint8_t byte, int32_t setId);

}  // namespace zova
