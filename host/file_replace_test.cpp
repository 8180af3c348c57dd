/*
 * Replaces files through the DOS harness and checks the host folder afterwards, by contents and by
 * complete listings that would show a temporary file left behind. Each FileReplace goes through
 * prepareReplace, Write and Commit in that order, and its destructor removes a temporary that
 * never took the target's place. Failures are brought about by refused names, by a file size
 * limit, and by folders that take a name after it was prepared.
 */
#include "host/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "host/dos_errors.h"
#include "host/dos_test_harness.h"
#include "host/file_identity.h"
#include "host/test_file_size_limit.h"

namespace zova {
namespace {

namespace fs = std::filesystem;
using dostest::DosHarness;
using test::FileSizeLimit;

// longNames keeps its default of true, and an empty backup means the old file is not kept.
FileReplaceNames Names(const std::string& target, std::vector<std::string> temporaries, std::string backup = {}) {
  FileReplaceNames n;
  n.target = target;
  n.temporaries = std::move(temporaries);
  n.backup = std::move(backup);
  return n;
}

// A set, because directory_iterator gives the entries in no particular order.
std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

const std::string kNew = "new log\r\n";

TEST(FileReplaceTest, TheNewContentsTakeTheOldFilesPlaceUnderItsOwnName) {
  DosHarness h;
  h.writeHost("Scan.Log", "old");
  h.writeHost("scan.tmp", "someone's");  // passed over, untouched
  FileReplace r;
  // Preparation finds SCAN.TMP taken and SCAN.TM0 free, and stops there without looking up
  // SCAN.TM1. The taken name has to be kept in its host spelling, scan.tmp: on a case-sensitive
  // file system, making SCAN.TMP would succeed.
  ASSERT_EQ(h.dos->prepareReplace(Names("C:\\SCAN.LOG", {"C:\\SCAN.TMP", "C:\\SCAN.TM0", "C:\\SCAN.TM1"}), r), 0);
  EXPECT_EQ(r.TemporaryIndex(), -1);
  ASSERT_EQ(r.Write(kNew.data(), kNew.size()), FileReplaceStep::kDone);
  // Write gets EEXIST for index 0 and makes index 1.
  EXPECT_EQ(r.TemporaryIndex(), 1);
  EXPECT_EQ(h.readHost("Scan.Log"), "old");  // written, not yet in place
  ASSERT_EQ(r.Commit(true), FileReplaceStep::kDone);
  EXPECT_EQ(h.readHost("Scan.Log"), kNew);
  EXPECT_EQ(h.readHost("scan.tmp"), "someone's");
  // The new file has the old one's spelling, Scan.Log, and no SCAN.LOG stands beside it.
  EXPECT_EQ(Listing(h.root()), (std::set<std::string>{"Scan.Log", "scan.tmp"}));
}

// Saves follow one another far within a tick of the file system's clock,
// each renaming in the folder; a name another program makes between two
// of them is still seen.
TEST(FileReplaceTest, ANameMadeElsewhereBetweenTwoSavesIsPassedOver) {
  DosHarness h;
  const FileReplaceNames names = Names("C:\\SCAN.LOG", {"C:\\SCAN.TMP", "C:\\SCAN.TM0"}, "C:\\SCAN.~");
  for (int save = 0; save < 3; ++save) {
    // The first two saves have made SCAN.TMP and renamed it away. If the third relied on what they
    // knew of the folder, it would take index 0 again instead of passing over Scan.Tmp.
    if (save == 2) h.writeHost("Scan.Tmp", "someone's");
    FileReplace r;
    ASSERT_EQ(h.dos->prepareReplace(names, r), 0);
    ASSERT_EQ(r.Write(kNew.data(), kNew.size()), FileReplaceStep::kDone);
    EXPECT_EQ(r.TemporaryIndex(), save == 2 ? 1 : 0);
    ASSERT_EQ(r.Commit(false), FileReplaceStep::kDone);
  }
  EXPECT_EQ(h.readHost("Scan.Tmp"), "someone's");
  // The target didn't exist before the first save, so it has the spelling of the DOS path. The
  // second save is the first to leave a backup.
  EXPECT_EQ(Listing(h.root()), (std::set<std::string>{"SCAN.LOG", "SCAN.~", "Scan.Tmp"}));
}

TEST(FileReplaceTest, TheOldFileKeptUnderTheBackupName) {
  DosHarness h;
  h.writeHost("keep.log", "one");
  h.writeHost("keep.~", "zero");
  FileReplace r;
  ASSERT_EQ(h.dos->prepareReplace(Names("C:\\keep.log", {"C:\\keep.tmp"}, "C:\\keep.~"), r), 0);
  ASSERT_EQ(r.Write(kNew.data(), kNew.size()), FileReplaceStep::kDone);
  ASSERT_EQ(r.Commit(false), FileReplaceStep::kDone);
  EXPECT_EQ(h.readHost("keep.log"), kNew);
  // The old contents replace the older backup, so "zero" is gone.
  EXPECT_EQ(h.readHost("keep.~"), "one");
  // The first save has nothing to keep.
  FileReplace first;
  ASSERT_EQ(h.dos->prepareReplace(Names("C:\\fresh.log", {"C:\\fresh.tmp"}, "C:\\fresh.~"), first), 0);
  ASSERT_EQ(first.Write(kNew.data(), kNew.size()), FileReplaceStep::kDone);
  // Moving the missing target to the backup name fails with ENOENT, which Commit takes as nothing
  // to keep before it goes on.
  ASSERT_EQ(first.Commit(false), FileReplaceStep::kDone);
  EXPECT_EQ(h.readHost("fresh.log"), kNew);
  EXPECT_FALSE(fs::exists(h.host("fresh.~")));
}

TEST(FileReplaceTest, NamesDosWouldNotChangeAreRefusedBeforeAnythingIsWritten) {
  FileIdentity image;
  DosHarness h([&](DosConfig& c, const fs::path& root) {
    std::ofstream(root / "disk.img") << "image";
    ASSERT_TRUE(IdentityOfPath((root / "disk.img").string(), image));
    // The configuration holds only a pointer, so the list must outlive this lambda. Being static,
    // it is emptied first in case the test runs more than once in a process.
    static ReadOnlyFiles attached;
    attached = ReadOnlyFiles();
    attached.add(image);
    c.readOnlyFiles = &attached;
    c.writeFolders[2] = (root / "w").string();
  });
  h.mkdirHost("w/folder.log");
  h.writeHost("w/ro.log", "old");
  // The read-only attribute is worked out from the mode bits, so the refusal doesn't depend on
  // which user runs the test.
  chmod(h.host("w/ro.log").c_str(), 0444);
  h.writeHost("w/taken.tmp", "a");
  h.writeHost("w/taken.tm0", "b");
  // Renamed over, a device node or a pipe would become a regular file; a
  // pipe stands in for the node where nodes cannot be made.
  ASSERT_EQ(mkfifo(h.host("w/pipe.log").c_str(), 0644), 0);
  if (mknod(h.host("w/null.log").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    ASSERT_EQ(mkfifo(h.host("w/null.log").c_str(), 0644), 0);
  }
  struct Case {
    const char* what;
    FileReplaceNames names;
  };
  // The targets b.log to g.log don't exist, which is allowed, so those cases are refused for their
  // temporary or backup name. A folder as the temporary fails as a name already taken, with no
  // free one after it.
  const Case cases[] = {
      {"a folder", Names("C:\\w\\folder.log", {"C:\\w\\folder.tmp"})},
      {"a read-only file", Names("C:\\w\\ro.log", {"C:\\w\\ro.tmp"})},
      {"outside the write folder", Names("C:\\out.log", {"C:\\out.tmp"})},
      {"an attached image", Names("C:\\disk.img", {"C:\\disk.tmp"})},
      {"a missing folder", Names("C:\\w\\gone\\x.log", {"C:\\w\\gone\\x.tmp"})},
      {"a device", Names("C:\\w\\NUL", {"C:\\w\\NUL.tmp"})},
      {"every temporary name taken", Names("C:\\w\\taken.log", {"C:\\w\\taken.tmp", "C:\\w\\taken.tm0"})},
      {"a backup in another folder", Names("C:\\w\\b.log", {"C:\\w\\b.tmp"}, "C:\\b.~")},
      {"a read-only backup", Names("C:\\w\\c.log", {"C:\\w\\c.tmp"}, "C:\\w\\ro.log")},
      {"a device as temporary", Names("C:\\w\\d.log", {"C:\\w\\NUL"})},
      {"a folder as temporary", Names("C:\\w\\f.log", {"C:\\w\\folder.log"})},
      {"a temporary in another folder", Names("C:\\w\\e.log", {"C:\\w\\folder.log\\e.tmp"})},
      {"a device node", Names("C:\\w\\null.log", {"C:\\w\\null.tmp"})},
      {"a pipe", Names("C:\\w\\pipe.log", {"C:\\w\\pipe.tmp"})},
      {"a pipe as backup", Names("C:\\w\\g.log", {"C:\\w\\g.tmp"}, "C:\\w\\pipe.log")},
  };
  const std::set<std::string> before = Listing(h.host("w"));
  for (const Case& c : cases) {
    FileReplace r;
    EXPECT_NE(h.dos->prepareReplace(c.names, r), 0) << c.what;
    // A refused preparation leaves the replacement without a plan, and Write then returns kCreate
    // before it opens anything.
    EXPECT_EQ(r.Write(kNew.data(), kNew.size()), FileReplaceStep::kCreate) << c.what;
  }
  EXPECT_EQ(Listing(h.host("w")), before);
  EXPECT_EQ(h.readHost("disk.img"), "image");
  EXPECT_EQ(h.readHost("w/ro.log"), "old");
  EXPECT_FALSE(fs::is_regular_file(h.host("w/null.log")));
  EXPECT_TRUE(fs::is_fifo(h.host("w/pipe.log")));
}

// The names beside the target are looked up in the folder its walk found;
// written another way they are walked to again (refused alike: above).
TEST(FileReplaceTest, NamesBesideTheTargetWrittenEitherWay) {
  DosHarness h;
  h.mkdirHost("sub");
  h.writeHost("sub/x.log", "old");
  // Only the first spelling has the same folder text as the target and is looked up in the folder
  // already found. The others differ in case, separator or dots, so they take the full walk and
  // must still compare as the same folder.
  for (const char* temporary : {"C:\\sub\\x.tmp", "C:\\SUB\\x.tmp", "C:/sub/x.tmp", "C:\\sub\\..\\sub\\x.tmp"}) {
    FileReplace r;
    ASSERT_EQ(h.dos->prepareReplace(Names("C:\\sub\\x.log", {temporary}, "C:\\sub\\x.~"), r), 0) << temporary;
    ASSERT_EQ(r.Write(kNew.data(), kNew.size()), FileReplaceStep::kDone) << temporary;
    ASSERT_EQ(r.Commit(false), FileReplaceStep::kDone) << temporary;
  }
  EXPECT_EQ(h.readHost("sub/x.log"), kNew);
  // Each round renames x.tmp to x.log and the old x.log over x.~, so four rounds still leave two
  // names.
  EXPECT_EQ(Listing(h.host("sub")), (std::set<std::string>{"x.log", "x.~"}));
}

TEST(FileReplaceTest, AFailedWriteOrRenameLeavesTheOldFileAndNoTemporary) {
  DosHarness h;
  h.writeHost("full.log", "old");
  // Both limits are below the nine bytes of kNew. With 4, the failure can come after part of the
  // contents has been written.
  for (rlim_t room : {rlim_t(0), rlim_t(4)}) {
    FileReplace r;
    ASSERT_EQ(h.dos->prepareReplace(Names("C:\\full.log", {"C:\\full.tmp"}), r), 0);
    FileSizeLimit full(room);
    EXPECT_EQ(r.Write(kNew.data(), kNew.size()), FileReplaceStep::kWrite) << room;
  }
  // Looked at after the loop, because the temporary file stays until r is destroyed at the end of
  // each round.
  EXPECT_EQ(Listing(h.root()), (std::set<std::string>{"full.log"}));
  EXPECT_EQ(h.readHost("full.log"), "old");
  // Names taken by folders meanwhile: the old file is not kept, or not
  // replaced, and stays as it was; the temporary file goes with the
  // replacement.
  h.writeHost("moved.log", "old");
  // With keep, a folder holds the backup name and the first rename fails, giving kKeep. Without
  // it, the folder holds the target's own name and the only rename fails, giving kReplace.
  for (const bool keep : {true, false}) {
    const std::string taken = keep ? "moved.~" : "moved.log";
    {
      FileReplace r;
      ASSERT_EQ(h.dos->prepareReplace(Names("C:\\moved.log", {"C:\\moved.tmp"}, keep ? "C:\\moved.~" : ""), r), 0);
      ASSERT_EQ(r.Write(kNew.data(), kNew.size()), FileReplaceStep::kDone);
      // The old file has to move away first, so that a folder can be made under its name.
      if (!keep) fs::rename(h.host("moved.log"), h.host("aside"));
      h.writeHost(taken + "/inside", "x");
      EXPECT_EQ(r.Commit(false), keep ? FileReplaceStep::kKeep : FileReplaceStep::kReplace) << taken;
      // A failed Commit leaves the temporary file alone; removing it is left to the destructor.
      EXPECT_TRUE(fs::exists(h.host("moved.tmp")));
    }
    // The inner block has ended, so r is gone and its temporary file with it.
    EXPECT_FALSE(fs::exists(h.host("moved.tmp"))) << taken;
    EXPECT_EQ(h.readHost(taken + "/inside"), "x");
    fs::remove_all(h.host(taken));
    if (!keep) fs::rename(h.host("aside"), h.host("moved.log"));
    EXPECT_EQ(h.readHost("moved.log"), "old");
  }
}

TEST(FileReplaceTest, WrittenAndCommittedOnAnotherThread) {
  DosHarness h;
  h.writeHost("beside.log", "old");
  // On the heap, so that the worker can destroy the replacement as well as use it.
  auto r = std::make_unique<FileReplace>();
  ASSERT_EQ(h.dos->prepareReplace(Names("C:\\beside.log", {"C:\\beside.tmp"}), *r), 0);
  FileReplaceStep step = FileReplaceStep::kCreate;
  std::thread([&] {
    step = r->Write(kNew.data(), kNew.size());
    // Commit checks that a temporary file was made, not that all its contents were written, so it
    // is called only after kDone.
    if (step == FileReplaceStep::kDone) step = r->Commit(false);
    r.reset();
  }).join();
  // The join comes before this read, so step needs no lock.
  EXPECT_EQ(step, FileReplaceStep::kDone);
  EXPECT_EQ(h.readHost("beside.log"), kNew);
  EXPECT_EQ(Listing(h.root()), (std::set<std::string>{"beside.log"}));
}

}  // namespace
}  // namespace zova
