#pragma once
// Test support for the NTFS structure views: the NTFS fixture image as the
// machine's disk with an NTFS reader on it, streams of its records as open
// objects, and a navigator that records the links it is handed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/command_ids.h"
#include "editor/ui/editor_view_test_support.h"
#include "fs/ntfs/editor/ui/ntfs_editor_ui.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_boot.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_nav_request.h"
#include "fs/ntfs/ntfs_reader.h"
#include "ui/screen_view.h"
#include "volume/editor_link.h"
#include "volume/navigator.h"

namespace zova::test {

// Keeps the last link a view handed over.
class RecordingReader : public NavigatingReader<FsReader> {
 public:
  explicit RecordingReader(DeviceObject* device) : NavigatingReader(device, 0) {}
  void FsReaderCommand(View*, const ReaderCommand& command) override {
    commands.push_back(command.id());
    if (command.id() == kCmdNtfsNavigate) {
      request = *command.Payload<kCmdNtfsNavigate>();
      if (request.value) std::memcpy(value, request.value, sizeof value);
    } else {
      offsetRequest = *command.Payload<kCmdOpenAtFileOffset>();
    }
  }
  std::vector<int16_t> commands;
  NtfsNavRequest request;
  FileOffsetRequest offsetRequest;
  uint8_t value[96] = {};
};

class NtfsViewTest : public FixtureImage, public EditorDeviceTest {
 protected:
  NtfsViewTest() : FixtureImage("local/ntfs.img.xz"), EditorDeviceTest(MachineOptions()) {
    InstallNtfsEditorUi();
    std::vector<uint8_t> boot = Shown(0, 512);
    NtfsParams p;
    NtfsParamsFromBoot(boot, NtfsBootTest(boot, 512, true), kNtfsVerdictNone, p, 0, 0);
    reader = std::make_unique<NtfsReader>(&device(), p);
  }
  ~NtfsViewTest() override {
    screen.Close();
    for (FileRef& r : refs_) FileRefClose(r);
  }

  // The stream of record n with this type and name, in blocks of blockSize,
  // its $BITMAP of the same name telling the blocks in use.
  FileRef& Stream(int64_t n, uint32_t type, std::u16string_view name, uint32_t blockSize, int32_t viewMode) {
    FileRef& ref = refs_.emplace_back();
    NtfsFileRefInit(ref, &device(), reader.get(), false);
    ref.viewMode = viewMode;
    auto* h = static_cast<NtfsFileHandle*>(ref.handle);
    FsStatus status = kFsOk;
    EXPECT_TRUE(NtfsAttrTableOpen(h->table, *reader, NtfsRecordRef{-1, uint32_t(n)}, status, ReadOptions{}, 0));
    int32_t head = -1;
    EXPECT_NE(NtfsAttrOpen(h->table, type, name, status, ReadOptions{}, &head), nullptr);
    h->stream = head;
    h->blockSize = blockSize;
    h->blockCount = (reader->GetFileSize(h, false) + blockSize - 1) / blockSize;
    int32_t bitmap = -1;
    if (NtfsAttrOpen(h->table, kNtfsAttrBitmap, name, status, ReadOptions{}, &bitmap)) h->bitmapStream = bitmap;
    return ref;
  }
  FileRef& Device(int32_t viewMode) { return refs_.emplace_back(WholeDevice(viewMode)); }
  static int Find(const std::vector<std::string>& rows, const std::string& text) {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].find(text) != std::string::npos) return int(i);
    return -1;
  }

  std::unique_ptr<NtfsReader> reader;
  EditorViewOnScreen screen;

 private:
  std::deque<FileRef> refs_;  // the views point at them
};

}  // namespace zova::test
