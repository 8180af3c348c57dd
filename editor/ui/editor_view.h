#pragma once
// The base of every disk editor view. It shows one object (an open-file
// record) divided into numbered blocks, holds the block at the cursor in
// memory, lays each block out as rows of fields, keeps a cursor and a
// selection, draws the current block with its neighbours, and turns edits
// into pending changes of the device's overlay. What a view shows
// differently it supplies by replacing the virtual operations below.
#include <cstdint>
#include <memory>
#include <vector>

#include "base/command_ids.h"
#include "base/text_layout.h"
#include "editor/edit_formats.h"
#include "editor/editor_field.h"
#include "editor/value_text.h"
#include "ui/rect.h"
#include "ui/scroller.h"
#include "volume/file_ref.h"
#include "volume/reader_command.h"

namespace zova {

class EditorCellSink;
class TextLine;

using EditorBuffer = std::shared_ptr<uint8_t[]>;

constexpr int32_t kEditorBlockMax = 0x10000;
constexpr int kEditorNavAreaBytes = 32;
constexpr int32_t kEditorLineCells = 256;

// Read statuses of a block beyond a read's own: busy device, not loaded.
constexpr int32_t kBlockBusy = int32_t(kFsBusy);
constexpr int32_t kBlockNotLoaded = int32_t(kFsNoMemory);

// Read flags of the views.
constexpr ReadOptions kReadFull{};
// Quiet; kIoNeverAsk also marks the block not reusable.
constexpr ReadOptions kReadScrolledIn = kIoNeverAsk | kIoNoAskIoErrors | kIoNoRetry | kIoQuiet | kIoFast;
constexpr ReadOptions kReadReread = kIoBypassCache | kIoRefresh;  // past the cache
constexpr ReadOptions kReadDeviceChanged = kIoCacheOnly;          // from the cache only
constexpr ReadOptions kReadWholeBlock = kTransferNegativeRuns;    // the block also past the object's end
constexpr ReadOptions kReadUnchanged = kIoVisible;                // without the pending changes
static_assert(TransferDeviceFlags(kReadFull).Bits() == 0);
static_assert(TransferDeviceFlags(kReadScrolledIn).Bits() == 55);
static_assert(TransferDeviceFlags(kReadReread).Bits() == 0xA000);
static_assert(TransferDeviceFlags(kReadDeviceChanged).Bits() == 0x1000);
static_assert(TransferDeviceFlags(kReadWholeBlock).Bits() == 0x1000000);
static_assert(TransferDeviceFlags(kReadUnchanged).Bits() == 0x10000);

// Row codes of a move.
constexpr int32_t kRowPrevField = 0x1FFFFFFD;
constexpr int32_t kRowNextField = 0x1FFFFFFE;
constexpr int32_t kRowLast = 0x1FFFFFFF;
constexpr int32_t kRowFromEnd = 0x20000000;  // plus n: row n from the end
constexpr int32_t kRowAtOffset = 0x40000000;  // the field is a byte offset
constexpr int32_t kRowAtOffsetKeep = 0x40000001;  // and an existing selection is kept
// Field codes.
constexpr int32_t kFieldLastData = 0x7FFF;
constexpr int32_t kFieldAtColumn = 0x8000;  // plus a screen column

// How the screen follows a move.
enum class MoveMode : uint8_t { kNoScroll = 0, kMinimal = 1, kBottom = 2, kCentre = 3, kKeepLine = 4 };

// Notifications to the owner and commands to the application.
constexpr uint16_t kNoteCursorMoved = 16420;
constexpr uint16_t kNoteViewSwitched = 8193;
constexpr uint16_t kNoteViewChanged = 0x4000;

// Editor commands of the Edit and Mode menus.

// One loaded block. Copies share the buffers.
struct EditorBlock {
  int64_t number = -1;
  uint32_t length = 0;
  EditorBuffer data;    // as the device shows it with the pending changes
  EditorBuffer onDisk;  // without them; none for a block loaded with a given length
  int32_t status = 0;
  bool inObject = true;
  int32_t rangeStart = 0;  // the part of the block that belongs to the object
  int32_t rangeEnd = 0;
  EditorBuffer extra;
  uint8_t navArea[kEditorNavAreaBytes] = {};
};

struct RowField {
  int32_t row = 0;
  int32_t field = 0;
};

struct RowInBlock {
  int64_t block = 0;
  int32_t row = 0;
};

struct MoveTarget {
  int64_t block = 0;
  int32_t row = 0;
  int32_t field = 0;
};

struct BlockPoint {
  int64_t block = 0;
  int32_t offset = 0;
  bool operator==(const BlockPoint&) const = default;
};

struct SelectionAnchor {
  int64_t block = 0;
  int32_t offset = 0;
  int32_t length = 0;
};

// The in-place editor of one field.
struct FieldEditState {
  EditorField field;
  int32_t textLength = 0;
  char16_t text[kFieldTextMax + 1] = {};
  bool wide = false;
  FieldEditFormats formats;
  uint8_t value[kEditorValueMax] = {};
  uint8_t startValue[kEditorValueMax] = {};
  bool modified = false;
  bool invalid = false;
};

class EditorView : public Scroller {
 public:
  // ref: the object (owned by the window); target: the window's record that
  // a followed link fills.
  EditorView(FileRef* ref, FileRef* target, int32_t headerRows, TextArg columnHeader);
  ~EditorView() override;

  void Draw(Canvas& canvas) override;
  void SetBounds(const Rect& bounds) override;
  intptr_t HandleCommand(uint16_t command, uintptr_t info) override;
  void OnEvent(UiEvent& event) override;
  void OnFocusChange(bool gained) override;
  void GetSizeLimits(Point& min, Point& max) override;
  void Setup() override;
  // The argument is "force": without it nothing is done.
  void UpdateScrollBar(bool force) override;
  void ScrollVertical(int part, int32_t value) override;

  virtual bool GetBackground(uint8_t& attribute);
  virtual std::vector<uint8_t> SaveState();
  virtual void RestoreState(const std::vector<uint8_t>& state, uint32_t length);
  virtual int64_t BlockCount();
  // The neighbours of a block (-1: none before the first); a view whose
  // blocks span several of the object's units steps over them.
  virtual int64_t NextBlock(int64_t block);
  virtual int64_t PreviousBlock(int64_t block);
  // -1 when the offset has no device position.
  virtual int64_t OffsetToLba(int64_t offset);
  virtual int32_t BlockLength(ReadOptions flags, int64_t block);
  virtual int32_t ReadBlock(EditorBlock& block, ReadOptions flags, int32_t readOffset);
  // The byte range of a field: its offset, and its length (0 none).
  virtual int32_t FieldExtent(const EditorBlock& block, int32_t row, int32_t field, int32_t* length);
  virtual RowField FindField(int32_t offset);
  virtual void BeforeWriteBack();
  virtual bool EnterOnField(View* window, bool ctrl);
  virtual bool ToggleField(int32_t row, int32_t* rowOut);
  virtual void HandleBroadcast(uint16_t command);
  virtual void SettingsChanged();
  virtual RowInBlock ScrollValueToPosition(int32_t value, int32_t maximum);
  virtual int32_t PositionToScrollValue(int32_t firstRow, int32_t maximum);
  virtual void BlockLoaded(bool edited);
  virtual void PlaceCursor();
  virtual bool IsRowSelectable(int32_t row);
  virtual int32_t FieldAtColumn(int32_t row, int32_t column);
  virtual bool BlocksArePages();
  virtual int32_t UnitsInBlock(const EditorBlock& block);
  virtual int32_t RowCount(const EditorBlock& block);
  virtual int32_t FieldCount(const EditorBlock& block, int32_t row);
  virtual bool BeginFieldEdit();
  virtual bool LoadEditValue(bool fromData);
  virtual void FormatEditValue();
  virtual void UpdateEditState();
  virtual bool GetFieldValue(const uint8_t* data, const EditorBlock& block, int32_t row, int32_t field,
                             const EditorField& desc, int32_t* colorIndex, uint8_t* value);
  virtual bool SetFieldValue(uint8_t* data, int32_t length, int64_t block, const EditorField& desc,
                             const uint8_t* value);
  virtual bool StartFieldEditor();
  virtual bool ParseEditText();
  virtual bool StoreEditValue(View* window, bool writeNow);
  virtual bool CommitFieldEdit(View* window);
  virtual bool GetFieldDesc(int32_t row, const EditorBlock& block, int32_t field, EditorField& out);
  // The column header text; *wide tells its form. Null for none.
  virtual const void* ColumnHeader(bool* wide);
  virtual int32_t HeaderRows();
  virtual int32_t TitleText(char16_t* buffer, int32_t capacity);
  virtual const uint8_t* ColorTable();
  virtual void DrawFieldValue(const EditorBlock& block, int32_t row, int32_t field, const EditorField& desc,
                              uint8_t attr, const uint8_t* value, Cell* cells);
  virtual void DrawRow(const EditorBlock& block, int32_t row, uint8_t headerAttr, uint8_t attr, Cell* cells,
                       int32_t width);
  virtual uint32_t StatusHint();

  int32_t viewMode = 0;
  bool confirmGuard = false;
  bool editMode = false;
  bool editModeToRestore = false;
  bool byteEditor = false;
  int32_t headerRowCount = 0;
  TextArg columnHeaderText = 0;
  FieldEditState edit;
  uint32_t editValueLength = 0;  // 0: no in-place edit open
  FileRef* positionRef = nullptr;
  FileRef* dataRef = nullptr;
  bool loaded = false;
  bool reusable = false;
  EditorBlock currentBlock;
  int32_t cursorOffset = 0;
  bool restoreOnFocus = false;
  bool drawing = false;
  SelectionAnchor selAnchor;
  BlockPoint selectionStart;
  BlockPoint selectionEnd;
  int32_t objectTopLine = kUnknownLine;
  int32_t savedCursorLine = -1;
  int32_t topOffset = 0;
  bool scrollBarPending = false;
  int32_t cursorRow = 0;
  int32_t cursorField = 0;
  FileRef* targetObject = nullptr;
  int32_t cellsPerRow = 1;
  int32_t bytesPerLine = 0;
  int32_t cellWidth = 0;
  int32_t dataColumn = 0;
  bool recordView = false;
  bool continuous = true;
  bool blockSelectMode = false;
  bool extendSelection = false;
  bool dragging = false;
  Point lastMouseCell;
  bool focusLost = false;
  Rect deferred1;
  Rect deferred2;
  int32_t reloadDepth = 0;
  int32_t changeSequence = 0;
  bool positionLock = false;
  FsReader* navReader = nullptr;

  static constexpr int32_t kUnknownLine = 0x7FFFFFFF;
};

// Enter on a field without a link.
template <>
struct CommandPayload<kCmdEnterOnField> { using Type = EditorView; };

// Blocks.
bool EditorViewLoadBlock(EditorView* view, EditorBlock& block, ReadOptions flags, bool force);
bool EditorViewLoadBlockFresh(EditorView* view, EditorBlock& block, ReadOptions flags, bool force);
void EditorViewInstallBlock(EditorView* view, EditorBlock& block, ReadOptions flags, bool resetOffset);
bool EditorViewReloadBlock(EditorView* view, ReadOptions flags);
bool EditorViewRefreshBlock(EditorView* view);
bool EditorViewWriteBack(EditorView* view, View* window);
bool EditorViewHasPosition(const EditorView* view);
bool EditorViewFieldHasData(EditorView* view, const EditorField& field, const EditorBlock& block);
RowField EditorViewRecordFind(EditorView* view, int32_t offset);
// The union of the row's field ranges: start and length.
RowField EditorViewRowExtent(EditorView* view, const EditorBlock& block, int32_t row);
int32_t EditorViewFirstDataField(EditorView* view, int32_t row, int32_t from);
int32_t EditorViewLastDataField(EditorView* view, int32_t row, int32_t last);
void EditorViewSavePosition(EditorView* view);
void EditorViewIdle(EditorView* view);

// Geometry.
int32_t EditorViewDataRows(EditorView* view);
int32_t EditorViewUsableRows(EditorView* view);
int32_t EditorViewContentWidth(EditorView* view);
int32_t EditorViewRowToScreen(const EditorView* view, int32_t row);
int32_t EditorViewRowScreenLine(EditorView* view, int32_t row);
void EditorViewSaveScreenRow(EditorView* view);
View* EditorViewTopWindow(EditorView* view);

// Moves.
void EditorViewSetPosition(EditorView* view, View* window, int32_t row, int64_t block, int32_t field, MoveMode mode);
void EditorViewRefreshAtCursor(EditorView* view, bool keepSelection);
void EditorViewResize(EditorView* view, const Rect& bounds);
void EditorViewScrollTo(EditorView* view, int32_t top, int64_t block);
void EditorViewScrollBy(EditorView* view, int32_t lines);
void EditorViewScrollToCursor(EditorView* view, MoveMode mode);
bool EditorViewShowBlock(EditorView* view, int32_t top, ReadOptions flags, int64_t block);
void EditorViewNormalizeRow(EditorView* view, int64_t& block, int32_t& row, bool upward);
RowInBlock EditorViewRowAtScreen(EditorView* view, int32_t line, bool upward);
bool EditorViewKeyToPosition(EditorView* view, uint16_t key, MoveTarget& target);
void EditorViewSelectBlock(EditorView* view, View* window);
void EditorViewSelectAll(EditorView* view, View* window);
bool EditorViewSelectionEmpty(const EditorView* view);
// The object offset of the cursor byte.
int64_t EditorViewCursorFileOffset(EditorView* view);

// Commands.
bool EditorViewCommandEnabled(EditorView* view, uint16_t command);
bool EditorViewMayChange(EditorView* view, View* window, uint16_t reason);
bool EditorViewConfirmChanges(EditorView* view, View* window);
void EditorViewSetEditMode(EditorView* view, View* window, bool on);
void EditorViewToggleHideChanges(EditorView* view, View* window);
void EditorViewToggleView(EditorView* view, View* window);
void EditorViewCopyBlock(EditorView* view, View* window);
void EditorViewPasteBlock(EditorView* view, View* window);
void EditorViewFillZero(EditorView* view, View* window);
void EditorViewPasteFile(EditorView* view, View* window);
void EditorViewExportText(EditorView* view, View* window);
bool EditorViewCommitPending(EditorView* view, View* window);

// Links.
bool EditorPostOpenObject(EditorView* view, bool followed);
void EditorViewSetOwnerLink(EditorView* view, FsReader* reader);
FsReader* EditorViewGetOwnerLink(const EditorView* view);
bool EditorViewFollowLink(EditorView* view, View* window, const ReaderCommand& command, const uint8_t* viewArea,
                          int32_t value, int32_t templateIndex);
bool EditorViewFollowLinkSimple(EditorView* view, View* window, const ReaderCommand& command);
// The go-to commands to an owner (Directory Entry, FS Entry, File Data):
// through the view's reader, or, on raw sectors of a device, through the
// reader of the volume open on that device, asked when the command runs.
bool EditorViewFollowOwner(EditorView* view, View* window, const ReaderCommand& command);
// Who answers for a device's raw sectors; the shell installs it, none
// answers null.
using EditorSectorOwnerLookup = FsReader* (*)(const DeviceObject& device);
void SetEditorSectorOwnerLookup(EditorSectorOwnerLookup lookup);
bool FileRefNamesObject(const FileRef& ref);

// Events and the field editor.
bool EditorViewToggleAtCursor(EditorView* view, View* window);
Point EditorViewCellAtPoint(EditorView* view, Point screen);
bool EditorFieldEditKey(EditorView* view, UiEvent& event);
void EditorFieldEditRevert(EditorView* view);
bool EditorFieldEditRestore(EditorView* view, int32_t& position);
int32_t EditorFieldTextColumn(const EditorField& field, int32_t position);

// Drawing.
bool EditorViewRenderBlock(EditorView* view, EditorCellSink& sink, const Rect& clip, Cell* cells, ReadOptions flags,
                           int64_t block, bool forward, int32_t& line, Rect& deferred);
void EditorViewBlockHeader(EditorView* view, uint8_t& attr, Cell* cells, bool draw, int64_t block);
uint8_t EditorViewCellColor(EditorView* view, uint8_t attr, bool isCursor, bool invalid);
void EditorViewRedrawRows(EditorView* view, int32_t first, int32_t last);
void EditorViewRedrawBlockRows(EditorView* view);
void EditorViewTrimDeferred(EditorView* view, const Rect& drawn);
void EditorViewPutFieldText(EditorView* view, const EditorField& field, int32_t blockLength, Cell* cells,
                            const char16_t* text, int32_t length, bool rightAlign, uint8_t attr);
// The row's attribute, the selection's colour when the selection holds the
// whole row (views of one field per row).
uint8_t EditorViewRowSelectionAttr(EditorView* view, const EditorBlock& block, int32_t row, uint8_t attr);
// A structure view's line of text over the row's cells.
void EditorViewDrawTextLine(Cell* cells, const TextLine& line, uint8_t attr, int32_t width);
// The attribute with the foreground of colour k.
uint8_t EditorForegroundOf(EditorView* view, uint8_t attr, int k);

// The menu of the whole program is rebuilt at the next idle time.
void EditorRequestMenuRefresh();

}  // namespace zova
