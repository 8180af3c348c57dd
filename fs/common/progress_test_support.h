#pragma once
// Test support: the walk-progress texts ("Reading: %s (%l%%)\ndirectories:
// %~l, files: %~I") a volume shows while it is assembled, with their
// arguments decoded, and an abort requested at a chosen poll.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "fs/common/volume_tree_test_support.h"
#include "volume/volume_views_test_support.h"

namespace zova::test {

struct WalkProgressText {
  std::string title;
  uint32_t percent = 0;
  uint32_t directories = 0;
  uint64_t files = 0;
};

class ProgressViews : public RecordingViews {
 public:

  void ProgressText(Progress*, TextArg text, const ArgRecord* args, int32_t) override {
    if (text != kMsgWalkProgress || !args || args->size() < 24) return;
    WalkProgressText t;
    uint64_t title = 0;
    std::memcpy(&title, args->data(), 8);
    std::memcpy(&t.percent, args->data() + 8, 4);
    std::memcpy(&t.directories, args->data() + 12, 4);
    std::memcpy(&t.files, args->data() + 16, 8);
    t.title = Utf8(reinterpret_cast<const char16_t*>(uintptr_t(title)));
    texts.push_back(t);
  }
  // Polls answer "abort" from poll number abortAt on (0: never).
  bool ProgressAbort(Progress*, bool) override { return abortAt != 0 && ++polls >= abortAt; }

  std::vector<WalkProgressText> texts;
  int abortAt = 0;
  int polls = 0;
};

inline bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The progress views that also record the menu commands a volume enables.
class CommandViews : public test::ProgressViews {
 public:
  void EnableCommands(Menu*, uint16_t first, uint16_t last, bool on) override {
    for (uint32_t c = first; c <= last; ++c) enabled[uint16_t(c)] = on;
  }
  std::map<uint16_t, bool> enabled;
};

}  // namespace zova::test
