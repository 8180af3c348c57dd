/*
 * Runs an assembly of the virtual file system from the first question to the finished tree.
 * VolumeAssembleVfs either resumes a stopped walk or has a mode chosen, takes the found fragments
 * for it, resets the view, lets the MFT walk fill the tree and then tidies it. The steps share
 * walk, vfsOptions and the found fragment tables, which have to be settled before the walk starts.
 * Tidying follows a stopped walk too, but what a resumed walk could still change is left alone
 * until walkComplete is set.
 */
#include "fs/ntfs/ntfs_volume.h"

#include <string>

#include "fs/ntfs/ntfs_found_choice.h"
#include "fs/ntfs/ntfs_reader_nav.h"
#include "fs/ntfs/ntfs_tree_words.h"
#include "volume/panel_commands.h"
#include "volume/scan_results.h"
#include "volume/vfs_content.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

// Built at the first call, so questions get an answer even when no UI has installed its own.
NtfsVolumeQuestions& DefaultQuestions() {
  static NtfsVolumeQuestions neutral;
  return neutral;
}
// Not owned: an installed object has to stay alive until it is replaced. Null brings back the
// defaults.
NtfsVolumeQuestions* g_questions = nullptr;

// The placing of lost records and folders after a walk: a placeholder keyed
// by a record (its nameless items) goes to $MetaData or $NonameFiles, a lost
// folder under the volume.
bool KeyedByRecord(const VfsTree& tree, int32_t node) {
  // The gathered bit alone would not do, as IsBracketFolder finds the same bit on named folders.
  return VfsIsPlaceholder(tree.Attr(node).code) && (tree.Node(node).key2 & kNtfsGatheredKey);
}

// Records 0 to kNtfsLastMetaRecord inclusive belong to $MetaData. A negative number, which stands
// for no known record, goes with the nameless ones.
int32_t LostTarget(int32_t record) {
  return record >= 0 && record <= kNtfsLastMetaRecord ? kVfsMetaDataNode : kVfsNonameNode;
}

// The removed and found flags of a placeholder from what it holds.
void PlaceholderStateFromGroups(VfsTree& tree, int32_t node) {
  // Flags are only added here, never cleared. With kVfsGroupFoundRemoved alone, found is true and
  // normal false, so the placeholder becomes both found and removed. With kVfsGroupRemoved beside
  // it, normal is true as well, so it becomes removed but not found. A kVfsGroupNormal item rules
  // out both ways to the removed flag.
  uint32_t& f = tree.Attr(node).flags;
  const bool found = f & (kVfsGroupFound | kVfsGroupFoundRemoved);
  const bool normal = f & (kVfsGroupNormal | kVfsGroupRemoved);
  if (found && !normal) f |= kVfsFound;
  const bool removedOnly = !found && !(f & kVfsGroupNormal) && (f & kVfsGroupRemoved);
  const bool foundRemovedOnly = found && !(f & (kVfsGroupNormal | kVfsGroupFound)) &&
                                (f & (kVfsGroupRemoved | kVfsGroupFoundRemoved));
  if (removedOnly || foundRemovedOnly) f |= kVfsRemoved;
}

// A folder "[name]" of a record that is not whole: the node that gathers
// the record's items, given the record's name.
bool IsBracketFolder(const VfsTree& tree, int32_t node) {
  return (tree.Node(node).key2 & kNtfsGatheredKey) && tree.Node(node).name != 0;
}

// The lifted copy of a bracket folder's item: removed, nameless, showing
// the record's first data segment (1) or its clusters (2).
void LiftEntry(VfsTree& tree, int32_t target, const VfsListEntry& e, uint32_t nameRef) {
  // nameRef carries one of the kNtfsItem marks here and not the name of the item, so the copy
  // shows nothing of the folder's name. The source and value stay, so the copy still leads to the
  // same data.
  VfsEntryListAdd(tree, target, (e.word & ~kVfsEntryInvalid) | kVfsEntryRemoved, e.value, nameRef,
                  VfsEntryCaption(), nullptr);
}

}  // namespace

NtfsVolumeQuestions& NtfsQuestions() { return g_questions ? *g_questions : DefaultQuestions(); }
void SetNtfsQuestions(NtfsVolumeQuestions* questions) { g_questions = questions; }

void NtfsVfsOptionsInit(NtfsVfsOptions& options) { options = NtfsVfsOptions(); }

NtfsVolume::NtfsVolume(NtfsReader& reader) : NtfsVolumeBase(reader) { NtfsVfsOptionsInit(vfsOptions); }

// Gives null for a reader of another file system. The volume keeps a reference to the reader, so
// the reader must outlive it.
std::unique_ptr<FsVolume> MakeNtfsVolume(FsReader& reader) {
  auto* ntfs = dynamic_cast<NtfsReader*>(&reader);
  if (!ntfs) return nullptr;
  return std::make_unique<NtfsVolume>(*ntfs);
}

void NtfsVolume::VfsClearTree() {
  NtfsVolumeBase::VfsClearTree();
  // In the assembled view the options and found runs stay, because VolumeAssembleVfs fills them
  // before it resets the view for the new walk.
  if (PlainView()) {
    NtfsVfsOptionsInit(vfsOptions);
    // No item names the found records any more; a volume of unknown start
    // finds its runs again at its next walk.
    foundTable = NtfsFoundFragments{};
    foundTablePresent = false;
    foundRuns.clear();
    restRuns.clear();
  }
  // The walk state goes in both views. With recordsDone back at 0, VolumeAssembleVfs does not
  // offer to continue a walk whose tree is gone.
  walk = MftWalkState();
  extraStream_ = -1;
  ownClusterMap.reset();
}

void NtfsVolume::VolumeGetVfsOptions(VfsAssemblyOptions& options) {
  options = VfsAssemblyOptions();
  NtfsReader& reader = Reader();
  options.volume = this;
  options.pureResultsAvailable = reader.mftRecordCount > 0;
  options.params = &reader.params;
  options.firstKey = reader.params.startOffset;
  options.secondKey = reader.params.clusterSize;
  options.scanKind = kNtfsScanKind;
  // Scan results are looked up by device, so without one the module stays null.
  options.scanModule = device ? ScanResults().FindModule(device, kNtfsScanKind) : nullptr;
  options.foundViewMode = NtfsTemplateForKind(kNtfsViewMftRecord);
}

// False means that the user cancelled or that kNtfsModeScan was picked, and the options are then
// as before. True does not promise a full tree: it is also returned when the busy mode is refused
// and when the walk stops early.
bool NtfsVolume::VolumeAssembleVfs(View* owner, uint32_t modeFlags) {
  const bool quick = modeFlags & kAssembleUpdate;
  const bool pureFs = modeFlags & kAssembleQuickScan;
  // ChooseAssemblyMode writes to vfsOptions while the user is still choosing, so a cancelled
  // choice needs this copy to go back to.
  const NtfsVfsOptions saved = vfsOptions;
  bool resume = false;
  // A resumed walk keeps its old mode, so continuing is offered only where that mode fits the
  // request: for an ordinary assembly, for a pure one if the last choice was 0, and for an
  // outdated one if the last choice was 1 and assemblyOption is set.
  const bool offerContinue = (!quick && !pureFs) || (pureFs && vfsOptions.foundFragmentChoice == 0) ||
                             ((modeFlags & kAssembleOutdated) && assemblyOption && vfsOptions.foundFragmentChoice == 1);
  if (!walk.walkComplete && walk.recordsDone > 0 && vfsAssembled && !VfsIsBusy(*this) && offerContinue) {
    const int32_t answer = NtfsQuestions().ContinueAssembly(owner);
    if (answer == kAnswerCancel) return false;
    resume = answer == kAnswerYes;
  }
  if (resume) {
    // Resuming keeps the options, the walk state and the tree, and empties only these two folders.
    // TidyTree attaches the parentless nodes again at the end.
    VfsDropChildren(*this, kVfsVolumeNode);
    VfsDropChildren(*this, kVfsNonameNode);
  } else {
    const int32_t mode = ChooseAssemblyMode(owner, quick, pureFs);
    if (mode < 0 || mode == kNtfsModeScan) {
      vfsOptions = saved;
      return false;
    }
    // This has to come before releaseTableAfterWalk is worked out, which looks at the found and
    // rest runs of the new choice.
    TakeFoundFragments(mode);
    vfsOptions.foundFragmentChoice = mode;
    // A quick assembly keeps the found fragments only when the MFT alone
    // left records to find.
    vfsOptions.releaseTableAfterWalk = quick && mode != kNtfsModeQuick && (!foundRuns.empty() || !restRuns.empty());
    walk = MftWalkState();
    VfsAssemblyOptions assembly;
    VolumeGetVfsOptions(assembly);
    assembly.quickAssembly = quick;
    VolumeResetView(*this, 0, assembly);
  }
  if (!VfsSetBusyMode(*this, true)) return true;
  if (device)
    Views().RunGuarded(*device, [&] {
      NtfsWalkMft(owner);
      return int32_t(1);
    }, &progressWindow);
  // Also done after a user abort, so that the nodes gathered so far hang under the volume and can
  // be seen.
  TidyTree();
  VfsSetBusyMode(*this, false);
  return true;
}

// Works out which modes the volume can offer and asks until an answer is final. A quick assembly
// asks nothing: it takes the default mode with found results and the quick mode without them.
int32_t NtfsVolume::ChooseAssemblyMode(View* owner, bool quick, bool pureFs) {
  NtfsScanResultsFor(*this);
  // Found fragments can join only a volume whose start is known; one of
  // unknown start is made of its found records alone.
  const bool found = !pureFs && vfsOptions.foundResults && Reader().volumeStart != kNtfsUnknownStart;
  if (found && !hasScanResults) vfsOptions.includeShifted = 1;
  if (quick) return found ? kNtfsModeDefault : kNtfsModeQuick;
  NtfsAssemblyChoice choice;
  choice.mftHasRecords = Reader().mftRecordCount > 0;
  choice.foundResults = found;
  // Each mode is the bit at its own number. A volume with MFT records but no found results offers
  // the quick mode alone.
  choice.availableModes = (choice.mftHasRecords ? 1u << kNtfsModeQuick : 0) | (found ? 1u << kNtfsModeDefault : 0);
  choice.mode = found ? kNtfsModeDefault : kNtfsModeQuick;
  // A mode above the quick one that was used last time is suggested again, but only while there
  // are found results to merge.
  if (found && vfsOptions.foundFragmentChoice > kNtfsModeQuick) choice.mode = vfsOptions.foundFragmentChoice;
  choice.availableClasses = vfsOptions.availableClasses;
  choice.classes = vfsOptions.chosenClasses;
  if (choice.classes && vfsOptions.includeExtraFound) choice.classes |= kNtfsFragSmall;
  choice.tableBuilt = vfsOptions.fragmentTableBuilt;
  choice.values = NtfsOptionBits(vfsOptions);
  choice.enabledOptions = kNtfsOptAutoIndx | kNtfsOptFullIndx | kNtfsOptTechRecords;
  if (found) choice.enabledOptions |= kNtfsOptAdvancedMerge | kNtfsOptShifted | kNtfsOptExtraFound;
  // The custom mode without acceptedWithOk means that fragments are to be chosen first, after
  // which the options come up again. Other answers, a cancel included, end the loop.
  for (;;) {
    NtfsChoiceLevel(choice);
    const int32_t mode = NtfsQuestions().AssemblyOptions(owner, vfsOptions, choice, pureFs);
    // The dialog may clear tableBuilt. Passing that on makes ChooseCustomFragments ask for the
    // fragments anew.
    if (!choice.tableBuilt) vfsOptions.fragmentTableBuilt = 0;
    if (mode != kNtfsModeCustom || choice.acceptedWithOk) {
      if (mode == kNtfsModeCustom && choice.classes) vfsOptions.chosenClasses = choice.classes;
      return mode;
    }
    ChooseCustomFragments(owner, choice);
  }
}

// The custom mode chosen in the mode choice or through the fragments
// button: the fragments are chosen, then the options are offered again
// with what the choice left.
void NtfsVolume::ChooseCustomFragments(View* owner, NtfsAssemblyChoice& choice) {
  // When no choice of fragments is made, the mode and classes on offer stay as they were. An empty
  // class set is replaced by the default classes before asking.
  vfsOptions.includeExtraFound = (choice.classes & kNtfsFragSmall) != 0;
  const uint32_t classes = choice.classes ? choice.classes : kNtfsFragDefaultClasses;
  if (!NtfsQuestions().ChooseFragments(owner, *this, classes, !vfsOptions.fragmentTableBuilt)) return;
  // Shifted and extra records come from the rest fragments alone.
  constexpr uint32_t kRestOptions = kNtfsOptShifted | kNtfsOptExtraFound;
  const bool rest = foundTablePresent && !foundTable.rest.empty();
  if (rest) {
    // Shifted records are switched on when the option first becomes available. If it was enabled
    // already, the user's own setting stands.
    if (!(choice.enabledOptions & kNtfsOptShifted)) choice.values |= kNtfsOptShifted;
    choice.enabledOptions |= kRestOptions;
  } else {
    choice.enabledOptions &= ~kRestOptions;
    choice.values &= ~kRestOptions;
  }
  vfsOptions.includeShifted = (choice.values & kNtfsOptShifted) != 0;
  vfsOptions.includeExtraFound = (choice.values & kNtfsOptExtraFound) != 0;
  // A choice that left neither found nor rest fragments has nothing to merge, so the offer falls
  // back to the quick mode.
  if (foundTablePresent && (!foundTable.found.empty() || rest)) {
    choice.mode = kNtfsModeCustom;
    choice.classes = (vfsOptions.chosenClasses & ~kNtfsFragSmall) | (vfsOptions.includeExtraFound ? kNtfsFragSmall : 0);
    choice.availableClasses = vfsOptions.availableClasses;
    choice.tableBuilt = true;
    vfsOptions.fragmentTableBuilt = 1;
  } else {
    choice.mode = kNtfsModeQuick;
    choice.classes = 0;
  }
}

// Readies the found fragments for the mode. The quick mode and a volume of unknown start use no
// table, so the table is emptied; the run list is then rebuilt only if the start is known, and
// otherwise foundRuns and restRuns are left as they are.
void NtfsVolume::TakeFoundFragments(int32_t mode) {
  if (mode == kNtfsModeQuick || Reader().volumeStart == kNtfsUnknownStart) {
    foundTable = NtfsFoundFragments{};
    foundTablePresent = false;
    vfsOptions.chosenClasses = 0;
    vfsOptions.fragmentTableBuilt = 0;
    if (mode == kNtfsModeQuick) vfsOptions.includeExtraFound = 0;
    if (Reader().volumeStart != kNtfsUnknownStart) NtfsBuildFoundList(*this);
    return;
  }
  // The default mode ignores the classes the user chose earlier. Only the other modes read
  // chosenClasses.
  const uint32_t classes = mode == kNtfsModeDefault ? kNtfsFragDefaultClasses : vfsOptions.chosenClasses;
  NtfsChooseFoundFragments(*this, classes, !vfsOptions.fragmentTableBuilt);
  NtfsBuildFoundList(*this);
}

void NtfsVolume::TidyTree() {
  VfsUpdate update(*this);
  if (NodeCount() == 0) return;
  Attr(kVfsVolumeNode).flags |= kVfsEmpty;
  const bool complete = walk.walkComplete;
  // Taken once, because linking can add nodes during the loop and those are not to be tidied
  // themselves.
  const int32_t count = NodeCount();
  for (int32_t i = 1; i < count; ++i) {
    if (i == kVfsAllFoundNode) {
      if (Node(i).parent == -1) VfsAttachChild(*this, kVfsVolumeNode, i);
      Attr(i).flags = (Flags(i) & ~kVfsEmpty) | kVfsNotLoaded;
      continue;
    }
    if (i == kVfsMetaDataNode || i == kVfsNonameNode) {
      if (Node(i).parent == -1) VfsAttachChild(*this, kVfsVolumeNode, i);
      continue;
    }
    if (i < kVfsRootNode || (Flags(i) & kVfsVirtual)) continue;
    if (i == kVfsRootNode && VfsNodeState(*this, i) >= 1) Attr(i).flags |= kVfsExpanded;
    if (Node(i).parent == -1) {
      const VfsNodeRow& row = Row(i);
      if (KeyedByRecord(*this, i)) {
        // Until the walk is complete the placeholder stays without a parent, as a resumed walk may
        // still find the name and folder of its record.
        if (!complete || row.entries.Count() == 0) continue;
        // The record's items go into the folder of lost records; more than
        // one are reached through the node itself.
        const int32_t target = LostTarget(Node(i).key1);
        // Copied by value, since adding to the target below changes the tree that holds this
        // entry.
        const VfsListEntry first = row.entries.At(0);
        // NtfsAddFileEntry takes this as the folder to fill. As it is not negative and the parent
        // record is -1, neither a root rule nor a key search applies.
        int32_t node = target;
        NtfsPlacement p;
        p.parentRecord = -1;
        p.record = Node(i).key1;
        p.key2 = Node(i).key2;
        p.word = first.word & ~kVfsEntryInvalid;
        p.value = first.value;
        p.nameRef = first.name;
        NtfsAddFileEntry(*this, node, p);
        // A placeholder with one item and no children is fully shown by the copied item. With two
        // items the first is copied and the node itself is linked, so that the second can be
        // reached.
        if (Row(i).entries.Count() > 1 || Row(i).children.Count() > 0) VfsLinkFoundNodeSimple(*this, target, i);
        continue;
      }
      const bool hasContent = row.children.Count() > 0 || row.entries.Count() > 0 || row.node.name != 0;
      // An empty, nameless node is shown only when technical records are wanted, and not if it was
      // superseded.
      if (hasContent || (vfsOptions.includeTechRecords && !(Flags(i) & kVfsSuperseded))) {
        const int32_t record = Node(i).key1;
        const int32_t target =
            record >= 0 && record <= kNtfsLastMetaRecord && i != kVfsRootNode ? kVfsMetaDataNode : kVfsVolumeNode;
        VfsAttachChild(*this, target, i);
        if (VfsNodeState(*this, i) == 1) Attr(i).flags |= kVfsExpanded;
      }
    }
    // Follows the attaching above, so a bracket folder that was loose has its parent by now. The
    // parent is read again afterwards because the tidying may detach the node.
    if (complete && i > kVfsRootNode && IsBracketFolder(*this, i)) TidyBracketFolder(i);
    const int32_t parent = Node(i).parent;
    if (i > kVfsRootNode && VfsIsPlaceholder(Attr(i).code) &&
        (parent == kVfsVolumeNode || parent == kVfsMetaDataNode || parent == kVfsNonameNode))
      PlaceholderStateFromGroups(*this, i);
  }
  if (!complete) return;
  // These folders go only after a complete walk, as a resumed one could still fill them.
  for (const int32_t n : {kVfsMetaDataNode, kVfsNonameNode}) {
    if (!InRange(n)) continue;
    const VfsNodeRow& row = Row(n);
    if (row.children.Count() == 0 && row.entries.Count() == 0 && row.node.parent == kVfsVolumeNode)
      VfsDetachNode(*this, kVfsVolumeNode, n);
  }
}

// Both passes that send items up need the folder still attached, since they find their target
// through its parent. Only then is the folder replaced by a link under the same parent. With
// technical records shown, or with no parent, it stays where it is.
void NtfsVolume::TidyBracketFolder(int32_t node) {
  const int32_t parent = Node(node).parent;
  if ((Flags(node) & kVfsCarried) && Row(node).entries.Count() > 0)
    NtfsCopyStreamsUp(node, parent >= 0 ? parent : LostTarget(Node(node).key1));
  NtfsBracketFolderUp(node);
  if (vfsOptions.includeTechRecords || parent < 0) return;
  // The link shows the folder's own name; copies, as linking grows the
  // tree's arrays.
  const VfsName stored = Names().VfsNameAt(Node(node).name);
  const std::u16string text(stored.chars ? stored.chars : u"", stored.length);
  const VfsName name{text.data(), stored.length, stored.nameSpace};
  const VfsDatePair dates = Attr(node).dates;
  VfsLinkDetails link;
  link.name = &name;
  link.dates = &dates;
  VfsDetachNode(*this, parent, node);
  VfsLinkFoundNode(*this, parent, node, link);
}

// Copies only the stream items. A copy whose removed state equals the folder's is marked invalid
// if the folder has a parent; a copy of differing state keeps its word.
void NtfsVolume::NtfsCopyStreamsUp(int32_t node, int32_t target) {
  const bool removed = Flags(node) & kVfsRemoved;
  const bool hasParent = Node(node).parent >= 0;
  for (int32_t k = 0; k < Row(node).entries.Count(); ++k) {
    const VfsListEntry e = Row(node).entries.At(k);
    if (!(e.word & kNtfsEntryStream)) continue;
    const bool sameState = bool(e.word & kVfsEntryRemoved) == removed;
    VfsEntryListAdd(*this, target, e.word | (sameState && hasParent ? kVfsEntryInvalid : 0), e.value, e.name,
                    VfsEntryCaption(), nullptr);
  }
  // TidyBracketFolder tests this mark, so clearing it keeps the streams from being copied a second
  // time.
  Attr(node).flags &= ~kVfsCarried;
}

// The record's items that show nothing of its name go up to the folder's
// parent as removed nameless items: those of a data segment, and one with
// clusters for each state when no such item went up otherwise.
void NtfsVolume::NtfsBracketFolderUp(int32_t node) {
  // Lifted items count as removed, so a selection of records in use gets none.
  if (vfsOptions.recordSelection == kNtfsSelectInUse || Row(node).entries.Count() == 0) return;
  const int32_t parent = Node(node).parent;
  const int32_t target = parent >= 0 ? parent : kVfsNonameNode;
  const bool lostTarget = target == kVfsNonameNode;
  const int32_t count = Row(node).entries.Count();
  auto removedAt = [&](int32_t k) { return bool(Row(node).entries.At(k).word & kVfsEntryRemoved); };
  bool allRemoved = true;
  // Holds back one first-segment item from lifting. It is set for a folder without a known parent,
  // or when a live named item lies outside the first segments.
  bool keepOne = lostTarget;
  for (int32_t k = 0; k < count; ++k) {
    const uint32_t ref = Row(node).entries.At(k).name;
    allRemoved = allRemoved && removedAt(k);
    if (!(ref & kNtfsItemFirstSegment) && (ref & kNtfsItemNamed) && !removedAt(k)) keepOne = true;
  }
  // Indexed by the removed state of the item. The first array remembers the first nameless item
  // with clusters in each state, the second whether a first-segment item already stands for that
  // state.
  int32_t unnamedWithClusters[2] = {-1, -1};  // not removed, removed
  bool clustersUp[2] = {false, false};
  for (int32_t k = lostTarget ? 1 : 0; k < count; ++k) {
    const VfsListEntry e = Row(node).entries.At(k);
    const bool removed = removedAt(k);
    const bool named = e.name & kNtfsItemNamed;
    if (!(e.name & kNtfsItemFirstSegment)) {
      if (!named && (e.name & kNtfsItemHasClusters) && unnamedWithClusters[removed] < 0) unnamedWithClusters[removed] = k;
      continue;
    }
    // A named first segment is lifted only if it is removed while another item is live.
    if (named && !(removed && !allRemoved)) continue;
    // Noted before the keepOne test, so an item held back counts too. Example: a folder with a
    // parent has two live nameless items, one a first segment with clusters, the other with
    // clusters only. The first is lifted and sets clustersUp[0], so the loop at the end does not
    // lift the second.
    if (e.name & kNtfsItemHasClusters) clustersUp[removed] = true;
    if ((allRemoved || !removed) && keepOne) {
      keepOne = false;
      continue;
    }
    LiftEntry(*this, target, e, kNtfsItemFirstSegment);
  }
  for (const int state : {0, 1})
    if (!clustersUp[state] && unnamedWithClusters[state] >= 0)
      LiftEntry(*this, target, Row(node).entries.At(unnamedWithClusters[state]), kNtfsItemHasClusters);
}

}  // namespace zova
