/*
 * Runs the Recover command on a small synthetic volume whose file contents lie in a real FAT
 * image, with scripted dialogs and questions in place of the user. FrontRun builds the volume and
 * the request; a step of the scripted dialog changes the run's options before the command goes on.
 * The tests then compare the destination's tree, the report or list text and the recorded
 * summaries. Hooks, the event policy and the remembered dialog values are program-wide, so tests
 * that change them set what they rely on or put it back.
 */
#include "recovery/recovery_front.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>

#include "base/message_ids.h"
#include "recovery/fs_recovery_volume.h"
#include "recovery/recovery_actions.h"
#include "recovery/recovery_event_policy.h"
#include "recovery/recovery_output.h"
#include "base/default_dir.h"
#include "recovery/recovery_partition_row.h"
#include "recovery/recovery_report.h"
#include "recovery/recovery_sector_list.h"
#include "recovery/recovery_selection_text.h"
#include "recovery/recovery_source.h"
#include "recovery/recovery_front_test_support.h"
#include "recovery/recovery_test_support.h"
#include "volume/item_entries.h"
#include "volume/item_filter.h"
#include "volume/synthetic_volume_test_support.h"
#include "volume/vfs_marks.h"
#include "volume/volume_views_test_support.h"
#include "host/test_tools.h"

namespace zova {
namespace {

using test::RecoveryMachine;
using test::ScriptedAsker;
using test::ScriptedFront;
using test::SynthDisk;
using test::SyntheticVolume;
using test::Tree;

// Characters outside ASCII become '?', so texts can be searched with plain string literals.
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (const char16_t c : s) out += c < 0x80 ? char(c) : '?';
  return out;
}

// A UTF-16LE file as text (ASCII; anything else as '?').
std::string ReadUtf16(const std::filesystem::path& p) {
  const std::string bytes = RecoveryMachine::Read(p);
  std::u16string wide;
  // The low byte comes first: 41 00 gives the letter A. An odd byte at the end is ignored.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) wide += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
  return Narrow(wide);
}

// A synthetic volume whose files lie in the bytes of a real FAT image: the
// root holds two files and a folder with a file and a deleted one.
struct FrontRun {
  // Disk() is called while the volume is being initialised and fills the member disk, so it must
  // run once per object; a second call would add the files again. Just the root is opened, which
  // leaves docs unread.
  FrontRun() : image(Image()), machine(image), volume(Disk(), machine.device()) {
    VolumeOpenNode(volume, kVfsRootNode, 0);
    VfsSelectRoots(volume, VfsMarkMode::Mark);
  }
  static std::vector<uint8_t> Image() {
    test::TempFolder folder;
    const std::filesystem::path p = folder.Unpack("local/fat16.img.xz", "fat16.img");
    EXPECT_FALSE(p.empty());
    // A missing image has already failed the expectation above; the zeroed buffer of 1 MiB only
    // lets the constructors finish.
    return p.empty() ? std::vector<uint8_t>(1 << 20) : test::ReadBytes(p);
  }
  SynthDisk& Disk() {
    const auto file = [&](int32_t parent, const char16_t* name, int64_t size, int64_t at, bool removed = false) {
      const int32_t n = disk.File(parent, name, size, test::kTestTime, removed);
      // The position is a byte offset into the image: sector 98 becomes 50176.
      disk.items[size_t(n)].position = at;
      return n;
    };
    file(0, u"first.bin", 70000, 98 * 512);
    // Starts 7 bytes into a sector, at offset 102407, so a reader that assumes files begin on
    // sector boundaries returns the wrong bytes.
    file(0, u"README.TXT", 68, 200 * 512 + 7);
    const int32_t docs = disk.Folder(0, u"docs");
    file(docs, u"report.md", 6000, 400 * 512);
    // The one deleted file. It brings the total from 76068 to 77092 bytes and from 3 to 4 files
    // when removed files are selected.
    file(docs, u"old.tmp", 1024, 600 * 512, true);
    return disk;
  }
  // The options as the volume's request leaves them: the marked root.
  RecoveryOptions Request() {
    RecoveryOptions o;
    o.volume = &volume;
    o.valid = o.sourceSet = 1;
    o.filterCheck = 1;
    o.directoryWalk = 1;
    o.selection = kStateMaskMarkedOnly | kDisplayNormal;
    o.present = kRecoveryBaseCategories;
    o.scope = kRecoveryScopeAllFrom;
    o.sourceItem = {kVfsRootNode, kNodeItself};
    volume.VolumeReadItemEntry(o.sourceItem, 0, &o.sourceEntry, 0, nullptr, &o);
    // Marks the source as a directory whatever the entry read above says; otherwise the pre-count
    // could take the root for a single file.
    o.sourceEntry.attributes |= 0x10;
    return o;
  }

  // Members are built in the order of declaration: the image has to exist before the machine that
  // uses it, and disk and machine before the volume.
  std::vector<uint8_t> image;
  SynthDisk disk;
  test::RecordingViews views;
  RecoveryMachine machine;
  SyntheticVolume volume;
};

// Works as a dialog step because the command overwrites createReport with its remembered value
// before each dialog; set in the request, it would be lost.
void WithReport(RecoveryRun& run) {
  run.options->createReport = 1;
  run.options->selection |= kRecoveryBaseCategories;  // the removed ones too
}

TEST(RecoverFilesCommandTest, TheReportsDigestsAreThoseOfTheToolsAndItsRowsSayOk) {
  FrontRun f;
  ScriptedAsker asker;
  asker.questionAnswer = kRecoveryAnswerYes;  // the destination lies on another disk
  ScriptedFront front;
  front.steps.push_back({kRecoverDialogRecover, WithReport});
  front.reportPaths.push_back(u"T:\\rreport.txt");
  RecoveryOptions o = f.Request();
  EXPECT_FALSE(RecoverFilesCommand(o));
  const auto tree = Tree(f.machine.u());
  // The destination holds docs as an entry of its own beside the four files.
  ASSERT_EQ(tree.size(), 5u) << "four files and a folder";
  const std::string report = ReadUtf16(f.machine.t() / "rreport.txt");
  for (const char* name : {"first.bin", "README.TXT", "docs/report.md", "docs/old.tmp"}) {
    const std::filesystem::path out = f.machine.u() / name;
    const std::string md5 = test::ToolDigest("md5sum", out), sha256 = test::ToolDigest("sha256sum", out);
    // Searching for an empty string succeeds at position 0, so a digest tool that printed nothing
    // must stop the test here.
    ASSERT_EQ(md5.size(), 32u) << name;
    const size_t row = report.find(md5);
    ASSERT_NE(row, std::string::npos) << name << "\n" << report;
    // Cuts out the digest's own row, from behind the previous newline to the next one, so that OK,
    // size and both digests must stand together for the same file.
    const size_t start = report.rfind('\n', row) + 1;
    const std::string line = report.substr(start, report.find('\n', row) - start);
    EXPECT_NE(line.find("\tOK\t" + std::to_string(std::filesystem::file_size(out)) + "\t" + md5 + "\t" + sha256),
              std::string::npos)
        << line;
  }
  // The range ends at 75, which is the 7 bytes of offset plus the file's 68.
  EXPECT_EQ(RecoveryMachine::Read(f.machine.u() / "README.TXT"),
            std::string(f.image.begin() + 200 * 512 + 7, f.image.begin() + 200 * 512 + 75));
  EXPECT_NE(report.find("Source \r\n"), std::string::npos) << "a label keeps its space";
  EXPECT_NE(report.find("Destination: \r\nU:\\\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("LOG\tCREATION TIME"), std::string::npos) << "the CSV header";
  EXPECT_NE(report.find("Completed."), std::string::npos);
  EXPECT_NE(report.find("Total files recovered: 4\t\r\n"), std::string::npos) << report;
  // 77092 is 70000 + 68 + 6000 + 1024. The last match is taken because the next check needs the
  // row that closes the report.
  const size_t last = report.rfind("Total volume recovered: 77092 (");
  ASSERT_NE(last, std::string::npos) << report;
  // The row's line end must be the final two characters, so nothing may follow the total.
  EXPECT_EQ(report.find("\r\n", last), report.size() - 2) << "the last line";
  ASSERT_EQ(front.summaries.size(), 1u);
  EXPECT_EQ(front.summaries[0].status, 0u);
  EXPECT_EQ(Narrow(front.Value("Total files recovered:")), "4");
}

// The source volume is named by its partition's row when the partitions
// list holds it, else by its extent and label.
TEST(RecoverFilesCommandTest, TheReportNamesThePartitionWhenTheListHasIt) {
  // Static, so that the lambda below can write to it without a capture; a lambda with captures
  // would not convert to the plain function pointer the hook takes.
  static int64_t asked[2];
  const auto listed = [](DeviceObject&, int64_t start, int64_t size, std::u16string& row) {
    asked[0] = start;
    asked[1] = size;
    row = u"Partition 1  FAT16  1 MB";
    return true;
  };
  const auto unlisted = [](DeviceObject&, int64_t, int64_t, std::u16string&) { return false; };
  // The unary plus turns both lambdas into function pointers of one type, which the braced list
  // needs and which lets the loop compare hook with +listed.
  for (const RecoveryPartitionRowHook hook : {+listed, +unlisted}) {
    FrontRun f;
    ScriptedAsker asker;
    asker.questionAnswer = kRecoveryAnswerYes;
    ScriptedFront front;
    front.steps.push_back({kRecoverDialogRecover, WithReport});
    front.reportPaths.push_back(u"T:\\rreport.txt");
    SetRecoveryPartitionRowHook(hook);
    RecoveryOptions o = f.Request();
    RecoverFilesCommand(o);
    // The hook is program-wide and is removed before the checks, so a failure below cannot leave
    // it set for another test.
    SetRecoveryPartitionRowHook(nullptr);
    const std::string report = ReadUtf16(f.machine.t() / "rreport.txt");
    const ByteSpan extent = VfsReaderVolumeExtent(f.volume, false);
    // The hook must have been asked with the same start and size that the volume reports as its
    // extent.
    if (hook == +listed) {
      EXPECT_NE(report.find("\r\nPartition 1  FAT16  1 MB\r\n"), std::string::npos) << report;
      EXPECT_EQ(report.find("Label:"), std::string::npos) << report;
      EXPECT_EQ(asked[0], extent.start);
      EXPECT_EQ(asked[1], extent.size);
    } else {
      EXPECT_EQ(report.find("Partition 1"), std::string::npos);
      EXPECT_NE(report.find("\r\nLabel:"), std::string::npos) << report;
    }
  }
}

// Answers No to the overwrite question (and Yes to the destination's).
struct NoToOverwrite : ScriptedAsker {
  int32_t Question(uint16_t m, const char16_t* a, uint16_t e) override {
    // The scripted asker still handles the question; its answer is dropped in favour of the one
    // below.
    ScriptedAsker::Question(m, a, e);
    return m == kMsgOverwrite ? kRecoveryAnswerNo : kRecoveryAnswerYes;
  }
};

TEST(RecoverFilesCommandTest, AnExistingReportIsReplacedOnlyWhenTheUserSaysSo) {
  FrontRun f;
  std::ofstream(f.machine.t() / "rreport.txt") << "old report";
  NoToOverwrite asker;
  ScriptedFront front;
  front.steps = {{kRecoverDialogRecover, WithReport}, {kRecoverDialogRecover, WithReport}};
  front.reportPaths = {u"T:\\rreport.txt"};
  RecoveryOptions o = f.Request();
  // No to the question brings the report dialog back; its Cancel goes back
  // to the Recover dialog; nothing is recovered or replaced.
  RecoverFilesCommand(o);
  EXPECT_EQ(RecoveryMachine::Read(f.machine.t() / "rreport.txt"), "old report");
  // The first pass shows the report dialog twice: once with the path, which the No refuses, and
  // once with no path left, which cancels. The second pass cancels at once, making three.
  EXPECT_EQ(front.reportDialogs, 3);
  // Two scripted steps and a third call that finds no step left and ends the command as cancelled.
  EXPECT_EQ(front.dialogs, 3);
  EXPECT_EQ(front.guarded, 0);
  EXPECT_TRUE(front.summaries.empty());
  // Yes replaces it.
  ScriptedAsker yes;
  // The same request is used again; since nothing was recovered before, the second command starts
  // from an untouched destination.
  front.steps = {{kRecoverDialogRecover, WithReport}};
  front.reportPaths = {u"T:\\rreport.txt"};
  RecoverFilesCommand(o);
  EXPECT_NE(ReadUtf16(f.machine.t() / "rreport.txt").find("Completed."), std::string::npos);
}

// Esc in the progress window once a file is out: the action menu's Abort.
// As the progress window does, its abort button opens the run's action
// menu and reports an abort only when the menu chose one.
class AbortOnceAFileIsOut : public test::TestProgress {
 public:
  AbortOnceAFileIsOut(std::filesystem::path folder, ScriptedFront& front) : folder_(std::move(folder)), front_(front) {}
  bool QueryAbort() override {
    // The abort fires at most once, and not before something lies in the destination, so the run
    // is always stopped part of the way through.
    if (asked_ || Tree(folder_).empty()) return false;
    asked_ = true;
    return RecoverAbortConfirm(*front_.lastRun);
  }

 private:
  std::filesystem::path folder_;
  ScriptedFront& front_;
  bool asked_ = false;
};

TEST(RecoverFilesCommandTest, AbortingTheRunKeepsWhatWasWrittenAndTheReportSaysSo) {
  FrontRun f;
  ScriptedAsker asker;
  asker.questionAnswer = kRecoveryAnswerYes;
  ScriptedFront front;
  AbortOnceAFileIsOut esc(f.machine.u(), front);
  front.progressInUse = &esc;
  front.steps.push_back({kRecoverDialogRecover, WithReport});
  front.reportPaths.push_back(u"T:\\rreport.txt");
  RecoveryOptions o = f.Request();
  RecoverFilesCommand(o);
  EXPECT_GE(asker.Count(kMsgChooseAction), 1);
  const auto tree = Tree(f.machine.u());
  EXPECT_FALSE(tree.empty());
  // A complete run leaves five entries, the four files and docs.
  EXPECT_LT(tree.size(), 5u) << "the run stopped";
  for (const auto& [name, contents] : tree) {
    // Tree gives folders the contents "<dir>", so the check fails just for a file that was created
    // and left empty.
    EXPECT_TRUE(contents == "<dir>" || !contents.empty()) << name << " stays as written";
  }
  const std::string report = ReadUtf16(f.machine.t() / "rreport.txt");
  EXPECT_NE(report.find("Aborted."), std::string::npos) << report;
  EXPECT_EQ(report.find("Completed."), std::string::npos) << report;
  // The report is closed after the guarded run whatever its outcome, so an aborted run still gets
  // its totals.
  EXPECT_NE(report.find("Total volume recovered:"), std::string::npos) << "closed with its totals";
  ASSERT_EQ(front.summaries.size(), 1u);
  ASSERT_NE(front.summaries[0].status, 0u);
  // The walk returned normally after the abort, so completed is set and the status names the user
  // rather than an abnormal end.
  EXPECT_EQ(ScriptedFront::LabelText(front.summaries[0].status), "Operation aborted by user");
}

// Answers given for all cases and raised rename limits end with their
// command; a request copied from the previous one keeps them.
TEST(RecoverFilesCommandTest, EachCommandStartsWithTheEventPolicyReset) {
  // Word 10 belongs to event 7, as event k is word k + 3.
  constexpr int32_t kFileExistsWord = 10, kLineAutoRenameAll = 5;
  FrontRun f;
  ScriptedAsker asker;
  asker.questionAnswer = kRecoveryAnswerYes;
  ScriptedFront front;
  RecoveryEventPolicy& policy = RecoveryEventPolicyInForce();
  // Both leftovers would show if they survived: the remembered Skip would suppress the question,
  // and the limit would stay 0 instead of the default.
  policy[kFileExistsWord] = int32_t(RecoveryAnswer::kSkip);  // "Skip all" of an earlier command
  policy[kPolicyFileRenameLimit] = 0;
  // A file of the same name in the destination forces the question; its contents show later that
  // it was not overwritten.
  std::ofstream(f.machine.u() / "README.TXT") << "kept";
  asker.Answer(kMsgFileExists, {kLineAutoRenameAll});
  // Both switches are set explicitly because the remembered dialog values last for the whole
  // program and an earlier test may have left them on.
  const auto longNames = [](RecoveryRun& run) { run.options->substituteNames = run.options->createReport = 0; };
  front.steps.push_back({kRecoverDialogRecover, longNames});
  RecoveryOptions o = f.Request();
  RecoverFilesCommand(o);
  EXPECT_EQ(asker.Count(kMsgFileExists), 1) << "asked again";
  EXPECT_EQ(asker.Count(kMsgFileRenameLimit), 1) << "renames allowed up to the limit of the settings";
  EXPECT_EQ(policy[kPolicyFileRenameLimit], kDefaultRenameLimit);
  EXPECT_EQ(RecoveryMachine::Read(f.machine.u() / "README.TXT"), "kept");
  // The recovered file arrives under the new name with README.TXT's full 68 bytes.
  EXPECT_EQ(RecoveryMachine::Read(f.machine.u() / "README(1).TXT").size(), 68u);

  // Removes the renamed copy so that its return would be noticed; README.TXT stays and causes the
  // same clash again.
  std::filesystem::remove_all(f.machine.u() / "README(1).TXT");
  policy[kFileExistsWord] = int32_t(RecoveryAnswer::kSkip);
  front.steps.push_back({kRecoverDialogRecover, longNames});
  RecoveryOptions copied = f.Request();
  // The flag makes the command skip both the policy reset and the source update, so the Skip
  // stored above is still in force.
  copied.copiedFromPrevious = 1;
  RecoverFilesCommand(copied);
  // The count is still the 1 of the first command, so the second asked nothing.
  EXPECT_EQ(asker.Count(kMsgFileExists), 1) << "the remembered Skip answers";
  EXPECT_FALSE(std::filesystem::exists(f.machine.u() / "README(1).TXT"));
  // The record is shared by the whole program; later tests must not inherit the Skip.
  RecoveryEventPolicyReset(policy);
}

// The volume's request names the source; the dialog opens it and chooses
// its live files by default, the removed ones only when asked for.
TEST(RecoverFilesCommandTest, TheSourceOpensWithItsLiveFilesChosen) {
  FrontRun f;
  // Item 3 is docs, the third item that Disk() adds. It holds the only deleted file, so opening it
  // puts that file among those already read.
  const int32_t docs = f.volume.FolderNode(3);
  VolumeOpenNode(f.volume, docs, 0);
  RecoveryOptions o;
  o.volume = &f.volume;
  o.recoverMode = 1;
  o.selection = kStateMaskMarkedOnly;
  o.sourceItem = {kVfsRootNode, kNodeItself};
  RecoverSourceUpdate(o);
  ASSERT_EQ(o.sourceSet, 1);
  EXPECT_TRUE(o.sourceEntry.attributes & 0x10);
  EXPECT_EQ(o.present & 0x03u, 0x03u) << std::hex << o.present;
  // The removed category is present but not added to the selection; the marked-only bit of the
  // request survives.
  EXPECT_EQ(o.selection, kStateMaskMarkedOnly | kDisplayNormal);
  EXPECT_EQ(RecoverDefaultSelection(0x0A, true), 0x0Au) << "nothing but removed files: those";
  EXPECT_EQ(RecoverDefaultSelection(0x0F, false), 0x0Fu) << "a search takes all";
}

// The groups of a folder count what was read below it: while a folder
// below the source is unread, removed files may lie there on a volume that
// shows them, and the removed category is offered (not chosen); where a
// removed folder passes its state down (as here), also the found removed
// files such a folder holds.
TEST(RecoverFilesCommandTest, RemovedFilesAreOfferedWhileFoldersBelowAreUnread) {
  SynthDisk disk;
  disk.File(0, u"live.txt", 10, test::kTestTime);
  const int32_t folder = disk.Folder(0, u"sub");
  disk.File(folder, u"inner.txt", 10, test::kTestTime);
  test::RecordingViews views;
  SyntheticVolume volume(disk);
  VolumeOpenNode(volume, kVfsRootNode, 0);
  VfsSelectRoots(volume, VfsMarkMode::Mark);
  // Builds a new request on each call, so the results differ just by the two arguments and by what
  // the volume has read so far. The default choice is checked on every call as well: offering more
  // categories must not select them.
  const auto present = [&](bool removedView, bool markedOnly) {
    volume.removedView = removedView ? 1 : 0;
    RecoveryOptions o;
    o.volume = &volume;
    o.recoverMode = 1;
    o.selection = markedOnly ? kStateMaskMarkedOnly : 0;
    o.sourceItem = {kVfsRootNode, kNodeItself};
    RecoverSourceUpdate(o);
    EXPECT_EQ(o.selection & kRecoveryBaseCategories, kDisplayNormal) << "the live files chosen";
    return o.present & kRecoveryBaseCategories;
  };
  // 0x0B is the live category 0x01 with 0x02 and 0x08 added. Once sub has been read, 0x01 alone is
  // left.
  EXPECT_EQ(present(true, false), 0x0Bu) << "sub is not read yet";
  EXPECT_EQ(present(true, true), 0x0Bu) << "the marked root, sub not read";
  EXPECT_EQ(present(false, false), 0x01u) << "a volume that shows no removed files";
  // From here on nothing below the root is unread, so removed files are no longer merely possible
  // and the offer shrinks to what was found.
  VolumeOpenNode(volume, volume.FolderNode(folder), 0);
  EXPECT_EQ(present(true, false), 0x01u) << "everything read, nothing removed";
  EXPECT_EQ(present(true, true), 0x01u);
}

// For the files in the current panel the categories are those of the
// files it shows, not of the folder they lie in.
TEST(RecoverFilesCommandTest, ThePanelScopeOffersTheCategoriesOfItsFiles) {
  SynthDisk disk;
  disk.File(0, u"live.txt", 10, test::kTestTime);
  disk.File(0, u"gone.txt", 10, test::kTestTime, true);
  test::RecordingViews views;
  SyntheticVolume volume(disk);
  VolumeOpenNode(volume, kVfsRootNode, 0);
  test::FakePanel panel(volume, kPanelKindFileList);
  // The deleted entry is found by its flag, not by its place, so the order of the root's entries
  // does not matter.
  const VfsEntryList& entries = volume.Row(kVfsRootNode).entries;
  for (int32_t e = 0; e < entries.Count(); ++e)
    if (entries.At(e).word & kVfsEntryRemoved) panel.rows.push_back({kVfsRootNode, e});
  ASSERT_EQ(panel.rows.size(), 1u);
  RecoveryOptions o;
  o.volume = &volume;
  o.panel = &panel;
  o.recoverMode = 1;
  o.sourceItem = {kVfsRootNode, kNodeItself};
  o.scope = kRecoveryScopeAllFrom;
  RecoverSourceUpdate(o);
  EXPECT_EQ(o.present & kRecoveryBaseCategories, 0x03u) << "the folder holds both";
  EXPECT_EQ(o.selection & kRecoveryBaseCategories, kDisplayNormal);
  // Only the scope changes on the same options, so the second update has to work out present and
  // selection anew instead of adding to the first result.
  o.scope = kRecoveryScopePanelFiles;
  RecoverSourceUpdate(o);
  EXPECT_EQ(o.present & kRecoveryBaseCategories, kDisplayRemovedGroup) << "the panel shows the deleted file";
  EXPECT_EQ(o.selection & kRecoveryBaseCategories, kDisplayRemovedGroup) << "chosen, as nothing else is there";
}

// The classes of the raw results are offered for the whole volume once the
// results hang in its tree, after the live files in the default choice.
TEST(RecoverFilesCommandTest, TheVolumeOffersTheRawResultsClasses) {
  SynthDisk disk;
  disk.File(0, u"live.txt", 10, test::kTestTime);
  test::RecordingViews views;
  SyntheticVolume volume(disk);
  VolumeOpenNode(volume, kVfsRootNode, 0);
  const auto present = [&](VfsItemId source) {
    RecoveryOptions o;
    o.volume = &volume;
    o.recoverMode = 1;
    o.sourceItem = source;
    RecoverSourceUpdate(o);
    EXPECT_EQ(o.selection & kRecoveryExtendedCategories, 0u) << "live files come first";
    return o.present & kRecoveryExtendedCategories;
  };
  const VfsItemId wholeVolume{kVfsVolumeNode, kNodeItself}, root{kVfsRootNode, kNodeItself};
  EXPECT_EQ(present(wholeVolume), 0u) << "no raw results";
  // Linking the raw node below the volume is the one change between the two checks of the whole
  // volume.
  volume.Node(kVfsRawNode).parent = kVfsVolumeNode;
  EXPECT_EQ(present(wholeVolume), kRecoveryExtendedCategories);
  EXPECT_EQ(present(root), 0u) << "a folder of the file system holds none";
}

// Without the front end's hooks the count runs under the device's guard:
// folders not opened yet are read all the same.
TEST(RecoverFilesCommandTest, TheGuardedCountReadsFoldersNotOpenedYet) {
  FrontRun f;
  // No ScriptedFront is created here, which leaves the hooks unset and sends the count through
  // DevRunGuarded.
  ScriptedAsker asker;
  RecoveryOptions o;
  o.volume = &f.volume;
  o.recoverMode = 1;
  o.filterCheck = 1;
  o.sourceItem = {kVfsRootNode, kNodeItself};
  o.scope = kRecoveryScopeDirectoryOrVolume;
  RecoverSourceUpdate(o);
  EXPECT_EQ(o.directoryWalk, 1);
  FsRecoveryVolume volume(f.volume);
  RecoveryRun run;
  run.options = &o;
  run.volume = &volume;
  EXPECT_TRUE(RecoverPrecount(run, false, false, 0));
  // The three live files; docs was not opened by FrontRun, so report.md is found only if the count
  // reads the folder itself. The deleted old.tmp is not selected.
  EXPECT_EQ(run.precount.files, 3) << "docs\\report.md too";
  EXPECT_EQ(run.precount.directories, 1);
}

// The program's last-used directory, as a test keeps it.
std::u16string g_lastDir;
// Joins directory and name, cuts the result at maximum units and ends it with a zero, so the
// buffer needs room for one unit more than maximum.
int LastDirPath(const char* name, char16_t* out, int maximum) {
  const std::u16string path = g_lastDir + std::u16string(name, name + std::strlen(name));
  const int n = std::min(int(path.size()), maximum);
  std::copy(path.begin(), path.begin() + n, out);
  out[n] = 0;
  return n;
}
void RememberDir(const char16_t* chosen) {
  const std::u16string path(chosen);
  // Keeps the path up to and including its last backslash: T:\rreport.txt gives T:\. Without a
  // backslash the position wraps to 0 and the directory becomes empty.
  g_lastDir = path.substr(0, path.find_last_of(u'\\') + 1);
}

// The report and both lists are offered in the last-used directory, and the
// directory of each name chosen becomes the last-used one.
TEST(RecoverFilesCommandTest, TheFilesAreOfferedInTheLastUsedDirectory) {
  g_lastDir = u"T:\\last\\";
  SetDefaultDirHooks({LastDirPath, RememberDir});
  FrontRun f;
  ScriptedAsker asker;
  asker.questionAnswer = kRecoveryAnswerYes;
  ScriptedFront front;
  front.steps.push_back({kRecoverDialogRecover, WithReport});
  front.reportPaths.push_back(u"T:\\rreport.txt");
  RecoveryOptions o = f.Request();
  RecoverFilesCommand(o);
  ASSERT_EQ(front.offeredPaths.size(), 1u);
  EXPECT_EQ(front.offeredPaths[0], u"T:\\last\\rreport.txt");
  EXPECT_EQ(g_lastDir, u"T:\\") << "the report's directory";
  // The lists are made with a run built by hand, since the command returned after its recovery.
  FsRecoveryVolume volume(f.volume);
  RecoveryRun run;
  run.options = &o;
  run.volume = &volume;
  // A directory different from the report's, so the next offer proves that the value is read
  // afresh.
  g_lastDir = u"T:\\lists\\";
  front.listPath = u"T:\\filelist.txt";
  EXPECT_TRUE(RecoverPrecount(run, true, false, 0));
  EXPECT_TRUE(SectorListExport(run));
  // The export leaves its list open, as the command closes it only after the walk. The file list
  // above needs no such call because the count closes it.
  RecoveryListClose(run);
  ASSERT_EQ(front.offeredPaths.size(), 3u);
  EXPECT_EQ(front.offeredPaths[1], u"T:\\lists\\filelist.txt");
  EXPECT_EQ(front.offeredPaths[2], u"T:\\filelist.txt") << "the file list's directory came next";
  // Empty hooks take the test's directory functions away again.
  SetDefaultDirHooks({});
}

TEST(RecoverFilesCommandTest, TheSectorListHasTheRunsOfEachFileAndRecoversNothing) {
  FrontRun f;
  ScriptedAsker asker;
  ScriptedFront front;
  // No change to the options is needed: the request already selects the live files, which is why
  // old.tmp must be absent from the list.
  front.steps.push_back({kRecoverDialogSectorList, nullptr});
  front.listPath = u"T:\\sectors.txt";
  front.sectorList.paths = true;
  RecoveryOptions o = f.Request();
  RecoverFilesCommand(o);
  const std::string list = RecoveryMachine::Read(f.machine.t() / "sectors.txt");
  // 70000 bytes from sector 98; 68 bytes 7 into sector 200; 6000 from 400.
  EXPECT_NE(list.find("first.bin\r\n98 137\r\n"), std::string::npos) << list;
  EXPECT_NE(list.find("README.TXT\r\n200 1\r\n"), std::string::npos) << list;
  EXPECT_NE(list.find("docs\\report.md\r\n400 12\r\n"), std::string::npos) << list;
  EXPECT_EQ(list.find("old.tmp"), std::string::npos) << "deleted files were not chosen";
  EXPECT_TRUE(Tree(f.machine.u()).empty());
  EXPECT_TRUE(front.summaries.empty()) << "a list has no summary";
}

TEST(RecoverFilesCommandTest, NothingToRecoverKeepsTheDialogOpen) {
  FrontRun f;
  ScriptedAsker asker;
  ScriptedFront front;
  RecoveryOptions o = f.Request();
  o.selection = kStateMaskMarkedOnly;  // no category
  FsRecoveryVolume volume(f.volume);
  RecoveryRun run;
  run.options = &o;
  run.volume = &volume;
  // The count ends before any walk with zero files and zero directories, and the accept turns that
  // into a message and a refusal.
  EXPECT_FALSE(RecoverDialogAccept(run));
  EXPECT_EQ(asker.Count(1686), 1);
  EXPECT_EQ(front.guarded, 0) << "no categories: nothing is walked";
}

TEST(RecoverFilesCommandTest, ThePrecountCountsAllOrStopsAtTheFirstFile) {
  FrontRun f;
  ScriptedAsker asker;
  ScriptedFront front;
  RecoveryOptions o = f.Request();
  // Adds the removed files, so a full count finds four files instead of three.
  o.selection |= kRecoveryBaseCategories;
  FsRecoveryVolume volume(f.volume);
  RecoveryRun run;
  run.options = &o;
  run.volume = &volume;
  // Without counting in advance the accept uses a limit of 1, which ends the walk early and leaves
  // the count invalid.
  o.calcInAdvance = 0;
  EXPECT_TRUE(RecoverDialogAccept(run));
  EXPECT_EQ(run.precount.files, 1) << "the first file found is enough";
  EXPECT_FALSE(run.precount.valid);
  // Limit 0 replaces the partial count with a full one. This is the first call that asks for the
  // summary, hence exactly one box.
  EXPECT_TRUE(RecoverPrecount(run, false, true, 0));
  EXPECT_EQ(run.precount.files, 4);
  EXPECT_EQ(run.precount.directories, 1);
  EXPECT_EQ(run.precount.totalBytes, 77092);
  EXPECT_TRUE(run.precount.valid);
  ASSERT_EQ(front.summaries.size(), 1u);
  EXPECT_EQ(Narrow(front.Value("Total files:")), "4");
  // A single file is its own count; nothing is walked.
  o.sourceItem = {kVfsRootNode, 0};
  f.volume.VolumeReadItemEntry(o.sourceItem, 0, &o.sourceEntry, 0, nullptr, &o);
  o.scope = kRecoveryScopeDirectory;
  // The number of guarded runs is noted so that the check below can prove that the file's size
  // came from its entry, with no walk.
  const int32_t walks = front.guarded;
  EXPECT_TRUE(RecoverPrecount(run, false, false, 0));
  EXPECT_EQ(run.precount.files, 1);
  EXPECT_EQ(run.precount.totalBytes, o.sourceEntry.size);
  EXPECT_EQ(front.guarded, walks);
}

TEST(RecoverFilesCommandTest, TheFileListHasARowPerItemAndTheTotals) {
  FrontRun f;
  ScriptedAsker asker;
  ScriptedFront front;
  front.listPath = u"T:\\filelist.txt";
  RecoveryOptions o = f.Request();
  FsRecoveryVolume volume(f.volume);
  RecoveryRun run;
  run.options = &o;
  run.volume = &volume;
  // The count ends and closes the list itself, so the file can be read as soon as the call
  // returns.
  EXPECT_TRUE(RecoverPrecount(run, true, false, 0));
  const std::string list = ReadUtf16(f.machine.t() / "filelist.txt");
  EXPECT_NE(list.find("first.bin"), std::string::npos) << list;
  EXPECT_NE(list.find("docs\\report.md"), std::string::npos) << list;
  EXPECT_EQ(list.find("old.tmp"), std::string::npos) << "deleted files were not chosen";
  EXPECT_NE(list.find("File Categories:  . \r\n"), std::string::npos) << list;
  // The request offers all the base categories but selects the live files alone, so the others are
  // named as excluded.
  EXPECT_NE(list.find("Excluded Categories:  x , f , xf\r\n"), std::string::npos) << list;
  EXPECT_NE(list.find("Total files: 3"), std::string::npos) << list;
  EXPECT_TRUE(Tree(f.machine.u()).empty()) << "a list recovers nothing";
}

}  // namespace
}  // namespace zova
