/*
 * Runs the edit buffer against a pattern-filled test disk and a reader whose file lies in two
 * pieces with an unmapped tail. The fixture records the messages through the hook and reads the
 * device back with pending changes included. Tests that need a plain range open the disk itself as
 * a FileRef and close it at the end. The hook, the message list and the clipboard are shared by
 * the whole process, so the fixture resets them around each test.
 */
#include "editor/edit_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/change_levels.h"
#include "device/device.h"
#include "device/transfer.h"
#include "volume/sector_range_reader.h"
#include "volume/test_device.h"

namespace zova {
namespace {

using test::PatternBytes;

// A file of clusters of two sectors: [0, 1024) at device byte 2048,
// [1024, 2048) at 8192, and [2048, 2560) not mapped at all.
class FragmentReader : public FsReader {
 public:
  explicit FragmentReader(DeviceObject* device) : FsReader(device, kFsRaw) {}
  int64_t GetFileSize(FsHandle*, bool) override { return kSize; }
  int32_t GetBlockSize(FsHandle*) override { return 512; }
  // Offset 900 maps to 2948 and offset 1500 to 8668. kSize is larger than 2048, so the tail
  // belongs to the file and still has no device position.
  int64_t FsReaderOffsetToLba(FsHandle*, int64_t offset) override {
    if (offset < 0 || offset >= 2048) return -1;
    return offset < 1024 ? 2048 + offset : 8192 + offset - 1024;
  }
  static constexpr int64_t kSize = 2560;
};

struct Message {
  TextArg text;
  std::vector<uint8_t> args;
};
std::vector<Message> g_messages;

// The argument bytes are copied, because the record is a local of the function that sends the
// message.
void Record(void*, TextArg text, const ArgRecord* args) {
  g_messages.push_back({text, args ? std::vector<uint8_t>(args->data(), args->data() + args->size())
                                   : std::vector<uint8_t>{}});
}

class EditBufferTest : public ::testing::Test {
 protected:
  EditBufferTest() : disk(1 << 20), reader(disk.device()) {
    g_messages.clear();
    SetEditBufferMessageHook(Record);
    file.device = disk.device();
    file.reader = &reader;
    file.handle = new FsHandle;
  }
  ~EditBufferTest() override {
    SetEditBufferMessageHook(nullptr);
    delete file.handle;
    // This also puts generation back to 0, which the clipboard test relies on when it expects 1
    // after its first copy.
    EditorClipboardBlock() = EditorClipboard{};
  }
  std::vector<uint8_t> DeviceBytes(int64_t at, uint32_t n) {
    std::vector<uint8_t> out(n);
    EXPECT_EQ(DevReadWrite(*disk.device(), out.data(), n, at, nullptr, kIoNone, 0), kDevOk);
    return out;
  }

  // The order of the members matters: reader is built from disk.device(), so disk must come first.
  test::PatternDisk disk;
  FragmentReader reader;
  FileRef file;
};

TEST_F(EditBufferTest, AWriteAcrossAFragmentBorderIsSplitWhereTheFileLeavesTheDevice) {
  ASSERT_NE(disk.device(), nullptr);
  const std::vector<uint8_t> data(300, 0x5A);
  // The first fragment takes 1024 - 900 = 124 bytes at 2948, and the other 176 bytes go to 8192.
  ASSERT_TRUE(EditBufferWrite(nullptr, file, data.data(), true, kChangeKindTyped, 300, 900));
  EXPECT_NE(file.changeLevel, 0);
  EXPECT_TRUE(HasPendingChanges(*disk.device()));
  EXPECT_EQ(DeviceBytes(2948, 124), std::vector<uint8_t>(124, 0x5A));
  EXPECT_EQ(DeviceBytes(8192, 176), std::vector<uint8_t>(176, 0x5A));
  EXPECT_EQ(DeviceBytes(3072, 100), PatternBytes(3072, 100)) << "nothing past the first fragment";
  EXPECT_EQ(DeviceBytes(8092, 100), PatternBytes(8092, 100));
  EXPECT_EQ(DeviceBytes(8368, 100), PatternBytes(8368, 100));
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(EditBufferTest, AWriteOverAnUnmappedPartWritesNothing) {
  const std::vector<uint8_t> data(100, 0x77);
  // The first 48 bytes, offsets 2000 to 2047, do have a device position; they stay unwritten
  // because offset 2048 has none.
  EXPECT_FALSE(EditBufferWrite(nullptr, file, data.data(), false, kChangeKindTyped, 100, 2000));
  EXPECT_FALSE(HasPendingChanges(*disk.device())) << "no byte of the write stays";
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0].text, kMsgSectorError);
  ArgRecord minusOne;
  minusOne.u64(uint64_t(-1));
  EXPECT_EQ(g_messages[0].args, std::vector<uint8_t>(minusOne.data(), minusOne.data() + minusOne.size()));
}

TEST_F(EditBufferTest, TheClipboardTakesAtMost256KiB) {
  FileRef whole;
  FileRefInitSectors(whole, disk.device(), nullptr, 512);
  EXPECT_TRUE(EditBufferCopyRange(nullptr, whole, ReadOptions{}, 0, kClipboardMaxBytes, 0));
  EXPECT_EQ(EditorClipboardBlock().data, PatternBytes(0, kClipboardMaxBytes));
  EXPECT_EQ(EditorClipboardBlock().generation, 1u);
  EXPECT_FALSE(EditBufferCopyRange(nullptr, whole, ReadOptions{}, 0, kClipboardMaxBytes + 1, 0));
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0].text, kMsgBlockTooBig);
  EXPECT_EQ(EditorClipboardBlock().generation, 1u);
  FileRefClose(whole);
}

TEST_F(EditBufferTest, APasteIsOneChangeAndAnEmptyClipboardPastesNothing) {
  FileRef whole;
  FileRefInitSectors(whole, disk.device(), nullptr, 512);
  EXPECT_FALSE(EditBufferPasteClip(nullptr, whole, 0));
  ASSERT_TRUE(EditBufferCopyRange(nullptr, whole, ReadOptions{}, 4096, 8192, 0));
  // Device byte 20000 lies 32 bytes into a sector, so the 4096 bytes touch nine sectors, and the
  // single undo below has to restore them all.
  ASSERT_TRUE(EditBufferPasteClip(nullptr, whole, 20000));
  EXPECT_EQ(DeviceBytes(20000, 4096), PatternBytes(4096, 4096));
  DevUndoRedoTo(*disk.device(), whole.changeLevel, true);
  EXPECT_EQ(DeviceBytes(20000, 4096), PatternBytes(20000, 4096)) << "one undo takes the whole paste back";
  FileRefClose(whole);
}

TEST_F(EditBufferTest, AFillTooBigForTheOverlayIsRefused) {
  FileRef whole;
  FileRefInitSectors(whole, disk.device(), nullptr, 512);
  // The capacity counts sectors. One sector more than an empty overlay can hold is refused before
  // any buffer is allocated.
  const int64_t capacity = int64_t(disk.device()->overlay.Counters().capacity) * 512;
  EXPECT_FALSE(EditBufferFillRange(nullptr, whole, 0, capacity + 512));
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0].text, kMsgBlockTooBig);
  EXPECT_FALSE(HasPendingChanges(*disk.device()));
  // This range begins and ends inside a sector: byte 100 lies in sector 0 and the last byte, 4195,
  // in sector 8.
  ASSERT_TRUE(EditBufferFillRange(nullptr, whole, 100, 4196));
  EXPECT_EQ(DeviceBytes(100, 4096), std::vector<uint8_t>(4096, 0));
  FileRefClose(whole);
}

}  // namespace
}  // namespace zova
