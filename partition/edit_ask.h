#pragma once
// The questions and notices of partition edits. The partitions' user
// interface installs the hooks that show them; without hooks every question
// is answered Cancel, so an edit stops before it stores anything.
#include <cstdint>
#include <functional>
#include <string>

namespace zova {

struct DeviceObject;

// Answers, as the message boxes give them.
constexpr int32_t kPartAnswerOk = 1;
constexpr int32_t kPartAnswerCancel = 2;
constexpr int32_t kPartAnswerYes = 6;
constexpr int32_t kPartAnswerNo = 7;

// DialogFlags of the boxes the edits show.
constexpr uint32_t kPartNotice = 0x2;
constexpr uint32_t kPartError = 0x402;
constexpr uint32_t kPartAttention = 0x411;
constexpr uint32_t kPartConfirm = 0x300;     // Yes and No
constexpr uint32_t kPartQuestion = 0x311;    // Yes and No, a warning
constexpr uint32_t kPartYesNoCancel = 0xB01;
constexpr uint32_t kPartWithRow = 0x20000;  // the record's row text goes above the message
constexpr uint32_t kPartRowQuestion = kPartWithRow | kPartQuestion;
constexpr uint32_t kPartRowNotice = kPartWithRow | kPartNotice;

struct PartMessage {
  const char* text = nullptr;         // UTF-8; "%~I" takes the sector
  const char16_t* rowText = nullptr;  // with kPartWithRow
  const char* argument = nullptr;     // a further line: a path
  const char* description = nullptr;  // text below, such as the MBR limits ("~" a fixed blank)
  int64_t sector = -1;
  uint32_t flags = kPartError;
  const char* captions = nullptr;  // e.g. "&Remove\0&Cancel\0": the first answers Yes
};

// A choice box: the index of the item taken, -1 when cancelled.
struct PartChoice {
  const char* text = nullptr;
  const char* const* items = nullptr;
  int32_t count = 0;
  uint32_t enabledMask = 0;  // bit i: item i may be taken
  int32_t preset = 0;
  const char* limits = nullptr;  // shown as a description below the items
  uint16_t helpId = 0;
};

struct PartEditHooks {
  std::function<int32_t(const PartMessage&)> ask;
  std::function<int32_t(const PartChoice&)> choose;
  // The sector range of a new partition on a device (null: none to show),
  // offered to the user to change; true on OK.
  std::function<bool(DeviceObject* device, int64_t& firstSector, int64_t& sectorCount)> selectSectors;
  // A file chosen in an open dialog with a title, a mask and an initial name.
  std::function<bool(const char* title, const char* mask, std::string& path)> openFile;
};

// The hooks stay installed until replaced; null removes them.
void SetPartEditHooks(const PartEditHooks* hooks);

int32_t PartAsk(const PartMessage& message);
int32_t PartAskText(const char* text, uint32_t flags);
// A notice or error box with the sector as the argument of "%~I".
void PartNoticeSector(const char* text, int64_t sector);
// "Error reading sector" asked as a question: Yes goes on without the sector.
bool PartContinueAfterReadError(int64_t sector);
// Yes to a question, optionally shown with a row text.
bool PartYes(const char* text, uint32_t flags, const char16_t* rowText = nullptr);
int32_t PartChoose(const PartChoice& choice);
bool PartSelectSectors(DeviceObject* device, int64_t& firstSector, int64_t& sectorCount);
bool PartOpenFile(const char* title, const char* mask, std::string& path);

}  // namespace zova
